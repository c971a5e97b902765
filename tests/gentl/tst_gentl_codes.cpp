// The numbers the GenTL standard and the pixel-format naming convention fix, pinned
// against our declarations: the SDK and the simulated producers share those headers,
// so a wrong constant would pass every test in which they talk to each other.

#include "testsupport.h"

#include <gentl.h>
#include <pfnc.h>

#include <cstddef>

using namespace gentl;

// One row: the declaration's name and value, and the number the standard gives it.
#define PIN(name, standard) QTest::newRow(#name) << qint64(name) << qint64(standard)
// Pixel formats are compared as unsigned 64-bit values, so they need their own macro and columns
// instead of PIN's signed ones.
#define PIN_FORMAT(name, standard) QTest::newRow(#name) << quint64(pfnc::name) << quint64(standard)

// A data-driven Qt test. Each *_data slot adds one row per constant, named after it. The slot of
// the same name without the suffix then runs once per row and compares the declared value with the
// standard's.
class TestGentlCodes : public QObject
{
    Q_OBJECT

private:
    // Shared by the signed tables. Rows can be added only after the columns exist, so each signed
    // _data slot calls this first.
    static void columns()
    {
        QTest::addColumn<qint64>("declared");
        QTest::addColumn<qint64>("standard");
    }
    // QFETCH reads the current row's columns by name and type, so they must match those set up in
    // columns().
    static void compare()
    {
        QFETCH(qint64, declared);
        QFETCH(qint64, standard);
        QCOMPARE(declared, standard);
    }

private slots:
    void errorCodes_data()
    {
        columns();
        // Success is 0, and each error is one below the previous, running from -1001 down to
        // -1022.
        PIN(GC_ERR_SUCCESS, 0);
        PIN(GC_ERR_ERROR, -1001);
        PIN(GC_ERR_NOT_INITIALIZED, -1002);
        PIN(GC_ERR_NOT_IMPLEMENTED, -1003);
        PIN(GC_ERR_RESOURCE_IN_USE, -1004);
        PIN(GC_ERR_ACCESS_DENIED, -1005);
        PIN(GC_ERR_INVALID_HANDLE, -1006);
        PIN(GC_ERR_INVALID_ID, -1007);
        PIN(GC_ERR_NO_DATA, -1008);
        PIN(GC_ERR_INVALID_PARAMETER, -1009);
        PIN(GC_ERR_IO, -1010);
        PIN(GC_ERR_TIMEOUT, -1011);
        PIN(GC_ERR_ABORT, -1012);
        PIN(GC_ERR_INVALID_BUFFER, -1013);
        PIN(GC_ERR_NOT_AVAILABLE, -1014);
        PIN(GC_ERR_INVALID_ADDRESS, -1015);
        PIN(GC_ERR_BUFFER_TOO_SMALL, -1016);
        PIN(GC_ERR_INVALID_INDEX, -1017);
        PIN(GC_ERR_PARSING_CHUNK_DATA, -1018);
        PIN(GC_ERR_INVALID_VALUE, -1019);
        PIN(GC_ERR_RESOURCE_EXHAUSTED, -1020);
        PIN(GC_ERR_OUT_OF_MEMORY, -1021);
        PIN(GC_ERR_BUSY, -1022);
    }
    // Runs compare() once per row of errorCodes_data. infoCommands, values and records work the
    // same way.
    void errorCodes() { compare(); }

    // Every info command the SDK asks a producer.
    void infoCommands_data()
    {
        // Each module's info commands count from 0 within their own group, so the same number
        // recurs across TL_, INTERFACE_, DEVICE_ and the later groups.
        columns();
        PIN(TL_INFO_ID, 0);
        PIN(TL_INFO_VENDOR, 1);
        PIN(TL_INFO_MODEL, 2);
        PIN(TL_INFO_VERSION, 3);
        PIN(TL_INFO_TLTYPE, 4);
        PIN(TL_INFO_NAME, 5);
        PIN(TL_INFO_PATHNAME, 6);
        PIN(TL_INFO_DISPLAYNAME, 7);
        PIN(TL_INFO_CHAR_ENCODING, 8);
        PIN(TL_INFO_GENTL_VER_MAJOR, 9);
        PIN(TL_INFO_GENTL_VER_MINOR, 10);
        PIN(INTERFACE_INFO_ID, 0);
        PIN(INTERFACE_INFO_DISPLAYNAME, 1);
        PIN(INTERFACE_INFO_TLTYPE, 2);
        PIN(DEVICE_INFO_ID, 0);
        PIN(DEVICE_INFO_VENDOR, 1);
        PIN(DEVICE_INFO_MODEL, 2);
        PIN(DEVICE_INFO_TLTYPE, 3);
        PIN(DEVICE_INFO_DISPLAYNAME, 4);
        PIN(DEVICE_INFO_ACCESS_STATUS, 5);
        PIN(DEVICE_INFO_USER_DEFINED_NAME, 6);
        PIN(DEVICE_INFO_SERIAL_NUMBER, 7);
        PIN(DEVICE_INFO_VERSION, 8);
        PIN(DEVICE_INFO_TIMESTAMP_FREQUENCY, 9);
        PIN(STREAM_INFO_ID, 0);
        PIN(STREAM_INFO_NUM_DELIVERED, 1);
        PIN(STREAM_INFO_NUM_UNDERRUN, 2);
        PIN(STREAM_INFO_NUM_ANNOUNCED, 3);
        PIN(STREAM_INFO_NUM_QUEUED, 4);
        PIN(STREAM_INFO_NUM_AWAIT_DELIVERY, 5);
        PIN(STREAM_INFO_NUM_STARTED, 6);
        PIN(STREAM_INFO_PAYLOAD_SIZE, 7);
        PIN(STREAM_INFO_IS_GRABBING, 8);
        PIN(STREAM_INFO_DEFINES_PAYLOADSIZE, 9);
        PIN(STREAM_INFO_TLTYPE, 10);
        PIN(STREAM_INFO_NUM_CHUNKS_MAX, 11);
        PIN(STREAM_INFO_BUF_ANNOUNCE_MIN, 12);
        PIN(STREAM_INFO_BUF_ALIGNMENT, 13);
        PIN(BUFFER_INFO_BASE, 0);
        PIN(BUFFER_INFO_SIZE, 1);
        PIN(BUFFER_INFO_USER_PTR, 2);
        PIN(BUFFER_INFO_TIMESTAMP, 3);
        PIN(BUFFER_INFO_NEW_DATA, 4);
        PIN(BUFFER_INFO_IS_QUEUED, 5);
        PIN(BUFFER_INFO_IS_ACQUIRING, 6);
        PIN(BUFFER_INFO_IS_INCOMPLETE, 7);
        PIN(BUFFER_INFO_TLTYPE, 8);
        PIN(BUFFER_INFO_SIZE_FILLED, 9);
        PIN(BUFFER_INFO_WIDTH, 10);
        PIN(BUFFER_INFO_HEIGHT, 11);
        PIN(BUFFER_INFO_XOFFSET, 12);
        PIN(BUFFER_INFO_YOFFSET, 13);
        PIN(BUFFER_INFO_XPADDING, 14);
        PIN(BUFFER_INFO_YPADDING, 15);
        PIN(BUFFER_INFO_FRAMEID, 16);
        PIN(BUFFER_INFO_IMAGEPRESENT, 17);
        PIN(BUFFER_INFO_IMAGEOFFSET, 18);
        PIN(BUFFER_INFO_PAYLOADTYPE, 19);
        PIN(BUFFER_INFO_PIXELFORMAT, 20);
        PIN(BUFFER_INFO_PIXELFORMAT_NAMESPACE, 21);
        PIN(BUFFER_INFO_DELIVERED_IMAGEHEIGHT, 22);
        PIN(BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE, 23);
        PIN(BUFFER_INFO_CHUNKLAYOUTID, 24);
        PIN(BUFFER_INFO_FILENAME, 25);
        PIN(BUFFER_INFO_PIXEL_ENDIANNESS, 26);
        PIN(BUFFER_INFO_DATA_SIZE, 27);
        PIN(BUFFER_INFO_TIMESTAMP_NS, 28);
        PIN(PORT_INFO_ID, 0);
        PIN(PORT_INFO_VENDOR, 1);
        PIN(PORT_INFO_MODEL, 2);
        PIN(PORT_INFO_TLTYPE, 3);
        PIN(PORT_INFO_MODULE, 4);
        PIN(PORT_INFO_LITTLE_ENDIAN, 5);
        PIN(PORT_INFO_BIG_ENDIAN, 6);
        PIN(PORT_INFO_ACCESS_READ, 7);
        PIN(PORT_INFO_ACCESS_WRITE, 8);
        PIN(PORT_INFO_ACCESS_NA, 9);
        PIN(PORT_INFO_ACCESS_NI, 10);
        PIN(PORT_INFO_VERSION, 11);
        PIN(PORT_INFO_PORTNAME, 12);
        PIN(URL_INFO_URL, 0);
        PIN(URL_INFO_SCHEMA_VER_MAJOR, 1);
        PIN(URL_INFO_SCHEMA_VER_MINOR, 2);
        PIN(URL_INFO_FILE_VER_MAJOR, 3);
        PIN(URL_INFO_FILE_VER_MINOR, 4);
        PIN(URL_INFO_FILE_VER_SUBMINOR, 5);
        // The URL info numbers skip 6, so URL_INFO_FILE_REGISTER_ADDRESS and the commands after it
        // are pinned from 7 on, not continuing from 5.
        PIN(URL_INFO_FILE_REGISTER_ADDRESS, 7);
        PIN(URL_INFO_FILE_SIZE, 8);
        PIN(URL_INFO_SCHEME, 9);
        PIN(URL_INFO_FILENAME, 10);
        // EVENT_ info commands and EVENT_DATA_ commands are separate groups, each starting at 0.
        PIN(EVENT_EVENT_TYPE, 0);
        PIN(EVENT_NUM_IN_QUEUE, 1);
        PIN(EVENT_NUM_FIRED, 2);
        PIN(EVENT_SIZE_MAX, 3);
        PIN(EVENT_INFO_DATA_SIZE_MAX, 4);
        PIN(EVENT_DATA_ID, 0);
        PIN(EVENT_DATA_VALUE, 1);
        PIN(EVENT_DATA_NUMID, 2);
    }
    void infoCommands() { compare(); }

    // The values the SDK passes or reads back: answer types, access, queues, events.
    void values_data()
    {
        columns();
        PIN(INFO_DATATYPE_UNKNOWN, 0);
        PIN(INFO_DATATYPE_STRING, 1);
        PIN(INFO_DATATYPE_STRINGLIST, 2);
        PIN(INFO_DATATYPE_INT16, 3);
        PIN(INFO_DATATYPE_UINT16, 4);
        PIN(INFO_DATATYPE_INT32, 5);
        PIN(INFO_DATATYPE_UINT32, 6);
        PIN(INFO_DATATYPE_INT64, 7);
        PIN(INFO_DATATYPE_UINT64, 8);
        PIN(INFO_DATATYPE_FLOAT64, 9);
        PIN(INFO_DATATYPE_PTR, 10);
        PIN(INFO_DATATYPE_BOOL8, 11);
        PIN(INFO_DATATYPE_SIZET, 12);
        PIN(INFO_DATATYPE_BUFFER, 13);
        PIN(INFO_DATATYPE_PTRDIFF, 14);
        // The access a device is opened with and the access status it reports are separate groups.
        // Both start with UNKNOWN at 0.
        PIN(DEVICE_ACCESS_UNKNOWN, 0);
        PIN(DEVICE_ACCESS_NONE, 1);
        PIN(DEVICE_ACCESS_READONLY, 2);
        PIN(DEVICE_ACCESS_CONTROL, 3);
        PIN(DEVICE_ACCESS_EXCLUSIVE, 4);
        PIN(DEVICE_ACCESS_STATUS_UNKNOWN, 0);
        PIN(DEVICE_ACCESS_STATUS_READWRITE, 1);
        PIN(DEVICE_ACCESS_STATUS_READONLY, 2);
        PIN(DEVICE_ACCESS_STATUS_NOACCESS, 3);
        PIN(DEVICE_ACCESS_STATUS_BUSY, 4);
        PIN(DEVICE_ACCESS_STATUS_OPEN_READWRITE, 5);
        PIN(DEVICE_ACCESS_STATUS_OPEN_READONLY, 6);
        // Default start and stop flags are both 0; the kill flag is 1.
        PIN(ACQ_START_FLAGS_DEFAULT, 0);
        PIN(ACQ_STOP_FLAGS_DEFAULT, 0);
        PIN(ACQ_STOP_FLAGS_KILL, 1);
        PIN(ACQ_QUEUE_INPUT_TO_OUTPUT, 0);
        PIN(ACQ_QUEUE_OUTPUT_DISCARD, 1);
        PIN(ACQ_QUEUE_ALL_TO_INPUT, 2);
        PIN(ACQ_QUEUE_UNQUEUED_TO_INPUT, 3);
        PIN(ACQ_QUEUE_ALL_DISCARD, 4);
        PIN(EVENT_ERROR, 0);
        PIN(EVENT_NEW_BUFFER, 1);
        PIN(EVENT_FEATURE_INVALIDATE, 2);
        PIN(EVENT_FEATURE_CHANGE, 3);
        PIN(EVENT_REMOTE_DEVICE, 4);
        PIN(EVENT_MODULE, 5);
        PIN(PAYLOAD_TYPE_IMAGE, 1);
        PIN(PIXELFORMAT_NAMESPACE_PFNC_32BIT, 4);
        PIN(PIXELENDIANNESS_LITTLE, 1);
        PIN(URL_SCHEME_LOCAL, 0);
        PIN(TL_CHAR_ENCODING_UTF8, 1);
        // The declared value is converted to qint64, so a 64-bit all-ones value compares equal to
        // -1.
        PIN(GENTL_INFINITE, -1); // all 64 bits set
    }
    void values() { compare(); }

    // Field offsets of the records as they cross the interface (packed).
    void records_data()
    {
        columns();
        // Pointer size differs between 32- and 64-bit builds, so expected offsets of fields that
        // follow a pointer are computed from it.
        const qint64 pointer = sizeof(void *);
        // pUserPointer is expected one pointer size into the record: offset 8 on a 64-bit build, 4
        // on a 32-bit one.
        QTest::newRow("EVENT_NEW_BUFFER_DATA.pUserPointer")
            << qint64(offsetof(EVENT_NEW_BUFFER_DATA, pUserPointer)) << pointer;
        QTest::newRow("PORT_REGISTER_STACK_ENTRY.pBuffer")
            << qint64(offsetof(PORT_REGISTER_STACK_ENTRY, pBuffer)) << qint64(8);
        // Size is expected right after pBuffer: offset 16 on a 64-bit build, 12 on a 32-bit one.
        QTest::newRow("PORT_REGISTER_STACK_ENTRY.Size")
            << qint64(offsetof(PORT_REGISTER_STACK_ENTRY, Size)) << 8 + pointer;
        QTest::newRow("SINGLE_CHUNK_DATA.ChunkOffset")
            << qint64(offsetof(SINGLE_CHUNK_DATA, ChunkOffset)) << qint64(8);
        // ChunkLength is expected sizeof(ptrdiff_t) after ChunkOffset: offset 16 on a 64-bit
        // build, 12 on a 32-bit one.
        QTest::newRow("SINGLE_CHUNK_DATA.ChunkLength")
            << qint64(offsetof(SINGLE_CHUNK_DATA, ChunkLength)) << 8 + qint64(sizeof(ptrdiff_t));
    }
    void records() { compare(); }

    // Every pixel format the SDK converts, the simulated cameras deliver and the viewer
    // maps.
    void pixelFormats_data()
    {
        // Unsigned columns, because PIN_FORMAT adds quint64 values. The QFETCH types in
        // pixelFormats() must match these.
        QTest::addColumn<quint64>("declared");
        QTest::addColumn<quint64>("standard");
        // Each row compares pfnc::<name> with the number the naming convention lists, written in
        // the same hex form.
        PIN_FORMAT(Mono8, 0x01080001);
        PIN_FORMAT(Mono10, 0x01100003);
        PIN_FORMAT(Mono10Packed, 0x010C0004);
        PIN_FORMAT(Mono12, 0x01100005);
        PIN_FORMAT(Mono12Packed, 0x010C0006);
        PIN_FORMAT(Mono16, 0x01100007);
        PIN_FORMAT(BayerGR8, 0x01080008);
        PIN_FORMAT(BayerRG8, 0x01080009);
        PIN_FORMAT(BayerGB8, 0x0108000A);
        PIN_FORMAT(BayerBG8, 0x0108000B);
        PIN_FORMAT(BayerGR10, 0x0110000C);
        PIN_FORMAT(BayerRG10, 0x0110000D);
        PIN_FORMAT(BayerGB10, 0x0110000E);
        PIN_FORMAT(BayerBG10, 0x0110000F);
        PIN_FORMAT(BayerGR12, 0x01100010);
        PIN_FORMAT(BayerRG12, 0x01100011);
        PIN_FORMAT(BayerGB12, 0x01100012);
        PIN_FORMAT(BayerBG12, 0x01100013);
        PIN_FORMAT(BayerGR16, 0x0110002E);
        PIN_FORMAT(BayerRG16, 0x0110002F);
        PIN_FORMAT(BayerGB16, 0x01100030);
        PIN_FORMAT(BayerBG16, 0x01100031);
        PIN_FORMAT(BayerGR12Packed, 0x010C002A);
        PIN_FORMAT(BayerRG12Packed, 0x010C002B);
        PIN_FORMAT(BayerGB12Packed, 0x010C002C);
        PIN_FORMAT(BayerBG12Packed, 0x010C002D);
        PIN_FORMAT(RGB8, 0x02180014);
    }
    // The same comparison as compare(), but on the unsigned columns.
    void pixelFormats()
    {
        QFETCH(quint64, declared);
        QFETCH(quint64, standard);
        QCOMPARE(declared, standard);
    }
};

// The .moc include that follows supplies the meta-object code that Q_OBJECT needs for a class
// defined in a .cpp file.
LUMIVEX_TEST_MAIN(TestGentlCodes)
#include "tst_gentl_codes.moc"
