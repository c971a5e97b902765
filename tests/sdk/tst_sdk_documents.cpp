// The SDK against cameras that serve broken or hostile documents: zip archives whose
// offsets and sizes lie, "File:" URLs of things that are not files, producers that answer
// fewer bytes than asked, file-access buffers larger than any transfer. Each gets an
// error code and a log line; nothing crashes, hangs or leaves a file behind. The camera is
// the document camera, a producer that serves what the test hands it.

#include "doccam/doccamhost.h"
#include "zipxml.h"

#include "testsupport.h"

#include <Trelvik/Trelvik.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <limits>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// A register description around body, the way cameras write them.
QByteArray document(const QByteArray &body)
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="DocCam" VendorName="Test" StandardNameSpace="None"
    SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0"
    MajorVersion="1" MinorVersion="0" SubMinorVersion="0"
    ProductGuid="6A1C6F2E-1D4B-4C55-9F6A-0B7E2D8C4A11" VersionGuid="8D2E9B40-5A3C-4E8F-A1B2-C3D4E5F60718"
    xmlns="http://www.genicam.org/GenApi/Version_1_1">
)" + body
        + R"(
<Port Name="Device"/>
</RegisterDescription>
)";
}

// One unsigned 4-byte register at 0x30300000.
const QByteArray kOneRegister =
    document(R"(<Category Name="Root"><pFeature>Value</pFeature></Category>
<IntReg Name="Value"><Address>0x30300000</Address><Length>4</Length><AccessMode>RO</AccessMode>
  <pPort>Device</pPort><Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>LittleEndian</Endianess></IntReg>)");

// The standard file-access features over plain memory: status Success (0) always, the
// result of a transfer is the length asked, and the file is 200000 bytes long. The
// buffer register's length is `lengthElement` (a Length, or a pLength of BufferLength,
// which reads INT64_MAX).
QByteArray fileAccessDocument(const QByteArray &lengthElement)
{
    auto reg = [](const char *name, const char *address, const char *access) {
        return QByteArray("<IntReg Name=\"") + name + "\"><Address>" + address
            + "</Address><Length>4</Length><AccessMode>" + access
            + "</AccessMode><pPort>Device</pPort><Cachable>NoCache</Cachable>"
              "<Sign>Unsigned</Sign><Endianess>LittleEndian</Endianess></IntReg>\n";
    };
    auto enumeration = [](const char *name, const char *reg,
                          std::initializer_list<const char *> entries) {
        QByteArray text = QByteArray("<Enumeration Name=\"") + name + "\">";
        int value = 0;
        for (const char *entry : entries)
            text += QByteArray("<EnumEntry Name=\"") + entry + "\"><Value>"
                + QByteArray::number(value++) + "</Value></EnumEntry>";
        return text + "<pValue>" + reg + "</pValue></Enumeration>\n";
    };
    QByteArray body = "<Category Name=\"Root\"><pFeature>FileSelector</pFeature></Category>\n";
    body += enumeration("FileSelector", "FileSelectorReg", {"File1"});
    body += enumeration("FileOperationSelector", "FileOperationSelectorReg",
                        {"Open", "Close", "Read", "Write", "Delete"});
    body += enumeration("FileOpenMode", "FileOpenModeReg", {"Read", "Write"});
    body += enumeration("FileOperationStatus", "FileOperationStatusReg", {"Success", "Failure"});
    body += "<Command Name=\"FileOperationExecute\"><pValue>FileOperationExecuteReg</pValue>"
            "<CommandValue>1</CommandValue></Command>\n";
    body += "<Integer Name=\"FileAccessOffset\"><pValue>FileAccessOffsetReg</pValue></Integer>\n";
    body += "<Integer Name=\"FileAccessLength\"><pValue>FileAccessLengthReg</pValue></Integer>\n";
    body +=
        "<Integer Name=\"FileOperationResult\"><pValue>FileAccessLengthReg</pValue></Integer>\n";
    body += "<Integer Name=\"FileSize\"><Value>200000</Value></Integer>\n";
    body += "<Register Name=\"FileAccessBuffer\"><Address>0x100000</Address>" + lengthElement
        + "<AccessMode>RW</AccessMode><pPort>Device</pPort><Cachable>NoCache</Cachable></"
          "Register>\n";
    body += "<Integer Name=\"BufferLength\"><Value>9223372036854775807</Value></Integer>\n";
    body += reg("FileSelectorReg", "0x1000", "RW");
    body += reg("FileOperationSelectorReg", "0x1004", "RW");
    body += reg("FileOpenModeReg", "0x1008", "RW");
    body += reg("FileOperationExecuteReg", "0x100C", "WO");
    body += reg("FileOperationStatusReg", "0x1010", "RO");
    body += reg("FileAccessOffsetReg", "0x1014", "RW");
    body += reg("FileAccessLengthReg", "0x1018", "RW");
    return document(body);
}

// A chain of n references: integers V0 .. Vn, each taking its value from the next; Vn
// holds 7.
QByteArray chain(int n)
{
    QByteArray body;
    for (int i = 0; i < n; ++i)
        body += "<Integer Name=\"V" + QByteArray::number(i) + "\"><pValue>V"
            + QByteArray::number(i + 1) + "</pValue></Integer>";
    return body + "<Integer Name=\"V" + QByteArray::number(n) + "\"><Value>7</Value></Integer>";
}

void le(QByteArray &out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A zip archive of one member, with every field of its records open to a lie.
struct Zip {
    QByteArray name = "doc.xml";
    QByteArray content = kOneRegister;
    bool deflated = true;
    qint64 method = -1; // else the member's method
    qint64 flags = 0;
    qint64 crc = -1;         // else the stated checksum
    qint64 packedSize = -1;  // else the stated packed size
    qint64 size = -1;        // else the stated unpacked size
    qint64 localOffset = -1; // else where the directory says the local header is
    qint64 localNameLength = -1;
    qint64 entries = -1; // else the directory's count of entries
    qint64 directorySize = -1;
    qint64 directoryOffset = -1;
    QByteArray comment;

    QByteArray build() const
    {
        QByteArray packed = content;
        if (deflated) {
            z_stream z{};
            deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            packed = QByteArray(int(compressBound(uLong(content.size())) + 64), '\0');
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(content.data()));
            z.avail_in = uInt(content.size());
            z.next_out = reinterpret_cast<Bytef *>(packed.data());
            z.avail_out = uInt(packed.size());
            deflate(&z, Z_FINISH);
            packed.resize(int(z.total_out));
            deflateEnd(&z);
        }
        const quint64 realCrc =
            crc32(0, reinterpret_cast<const Bytef *>(content.data()), uInt(content.size()));
        const quint64 m = method >= 0 ? quint64(method) : deflated ? 8 : 0;
        const quint64 c = crc >= 0 ? quint64(crc) : realCrc;
        const quint64 p = packedSize >= 0 ? quint64(packedSize) : quint64(packed.size());
        const quint64 s = size >= 0 ? quint64(size) : quint64(content.size());
        QByteArray zip;
        le(zip, 0x04034b50, 4);
        le(zip, 20, 2);
        le(zip, quint64(flags), 2);
        le(zip, m, 2);
        le(zip, 0, 4);
        le(zip, c, 4);
        le(zip, p, 4);
        le(zip, s, 4);
        le(zip, localNameLength >= 0 ? quint64(localNameLength) : quint64(name.size()), 2);
        le(zip, 0, 2);
        zip += name + packed;
        const quint64 central = quint64(zip.size());
        le(zip, 0x02014b50, 4);
        le(zip, 20, 2);
        le(zip, 20, 2);
        le(zip, quint64(flags), 2);
        le(zip, m, 2);
        le(zip, 0, 4);
        le(zip, c, 4);
        le(zip, p, 4);
        le(zip, s, 4);
        le(zip, quint64(name.size()), 2);
        le(zip, 0, 2);
        le(zip, 0, 2);
        le(zip, 0, 2);
        le(zip, 0, 2);
        le(zip, 0, 4);
        le(zip, localOffset >= 0 ? quint64(localOffset) : 0, 4);
        zip += name;
        const quint64 centralSize = quint64(zip.size()) - central;
        const quint64 n = entries >= 0 ? quint64(entries) : 1;
        le(zip, 0x06054b50, 4);
        le(zip, 0, 2);
        le(zip, 0, 2);
        le(zip, n, 2);
        le(zip, n, 2);
        le(zip, directorySize >= 0 ? quint64(directorySize) : centralSize, 4);
        le(zip, directoryOffset >= 0 ? quint64(directoryOffset) : central, 4);
        le(zip, quint64(comment.size()), 2);
        return zip + comment;
    }
};

} // namespace

class TestSdkDocuments : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_logPath;
    QString m_mark;

    QString wholeLog() const
    {
        QFile file(m_logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // What the SDK logged since this case began. Lines reach the file from the logger's
    // own thread, a moment later.
    QString log() const
    {
        const QString text = wholeLog();
        const int at = text.lastIndexOf(m_mark);
        return at < 0 ? QString() : text.mid(at + m_mark.size());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        DocCam camera;
        QVERIFY2(camera.control, dlerror());
        m_logPath = m_dir.filePath("sdk.log");
        ZrLogSetGlobalDebugLevel(ZR_LOG_CRITICAL | ZR_LOG_ERROR | ZR_LOG_WARNING);
        QCOMPARE(ZrLogEnableFileLogging(true, QFile::encodeName(m_logPath).constData()),
                 ZR_ERR_SUCCESS);
    }

    void init()
    {
        m_mark =
            QStringLiteral("--- %1 %2").arg(QTest::currentTestFunction(), QTest::currentDataTag());
        ZrLogTraceA("test", ZR_LOG_ERROR, "%s", m_mark.toUtf8().constData());
        QTRY_VERIFY_WITH_TIMEOUT(wholeLog().contains(m_mark), 5000);
    }

    void zipArchives_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QByteArray>("unpacked"); // empty: refused
        QTest::addColumn<QString>("reason");

        Zip zip;
        QTest::newRow("deflated") << zip.build() << kOneRegister << QString();
        zip.deflated = false;
        QTest::newRow("stored") << zip.build() << kOneRegister << QString();
        zip = Zip();
        zip.name = "DOC.XML";
        zip.comment = "written by a camera";
        QTest::newRow("capital name and a comment") << zip.build() << kOneRegister << QString();

        // The member's bytes run past the archive: the heap behind it became "XML".
        zip = Zip();
        zip.deflated = false;
        zip.content = "<RegisterDescription/>";
        zip.packedSize = zip.size = 4096;
        QTest::newRow("stored member claims 4096 bytes")
            << zip.build() << QByteArray() << "outside the archive";
        // Only an end record whose directory claims a gigabyte.
        QByteArray bare("PK\x03\x04", 4);
        le(bare, 0x06054b50, 4);
        le(bare, 0, 4);
        le(bare, 1, 2);
        le(bare, 1, 2);
        le(bare, 0x40000000, 4);
        le(bare, 0, 4);
        le(bare, 0, 2);
        QTest::newRow("26 bytes, directory of a gigabyte")
            << bare << QByteArray() << "directory lies outside";
        zip = Zip();
        zip.directoryOffset = 0xFFFFFF00;
        QTest::newRow("directory offset past the end")
            << zip.build() << QByteArray() << "directory lies outside";
        zip = Zip();
        zip.name = "readme.txt";
        zip.entries = 100;
        QTest::newRow("more entries than the directory holds")
            << zip.build() << QByteArray() << "directory is damaged";
        zip = Zip();
        zip.localOffset = 0x7FFFFFF0;
        QTest::newRow("local header past the end") << zip.build() << QByteArray() << "local header";
        zip = Zip();
        zip.localNameLength = 0xFFFF;
        QTest::newRow("local name past the end")
            << zip.build() << QByteArray() << "outside the archive";
        zip = Zip();
        zip.packedSize = 0x7FFFFFFF;
        QTest::newRow("packed size past the end")
            << zip.build() << QByteArray() << "outside the archive";
        zip = Zip();
        zip.size = 0x10000000;
        QTest::newRow("unpacks beyond the XML limit") << zip.build() << QByteArray() << "XML limit";
        zip = Zip();
        zip.size = 0x1000000;
        QTest::newRow("more than deflate can unpack to")
            << zip.build() << QByteArray() << "stated size";
        zip = Zip();
        zip.size = kOneRegister.size() - 1;
        QTest::newRow("unpacks to more than stated")
            << zip.build() << QByteArray() << "stated size";
        zip = Zip();
        zip.size = kOneRegister.size() + 1;
        QTest::newRow("unpacks to less than stated")
            << zip.build() << QByteArray() << "stated size";
        zip = Zip();
        zip.deflated = false;
        zip.size = kOneRegister.size() + 1;
        QTest::newRow("stored sizes differ") << zip.build() << QByteArray() << "sizes differ";
        zip = Zip();
        zip.crc = 0x12345678;
        QTest::newRow("wrong checksum") << zip.build() << QByteArray() << "checksum";
        zip = Zip();
        zip.flags = 1;
        QTest::newRow("encrypted") << zip.build() << QByteArray() << "encrypted";
        zip = Zip();
        zip.method = 12;
        QTest::newRow("unknown method") << zip.build() << QByteArray() << "unknown method";
        zip = Zip();
        zip.name = "readme.txt";
        QTest::newRow("no XML member") << zip.build() << QByteArray() << "no .xml file";
        const QByteArray whole = Zip().build();
        QTest::newRow("cut before its end record")
            << whole.left(whole.size() - 5) << QByteArray() << "end-of-directory";
        QTest::newRow("only a signature")
            << QByteArray("PK\x03\x04 broken", 11) << QByteArray() << "end-of-directory";
    }

    void zipArchives()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QByteArray, unpacked);
        QFETCH(QString, reason);
        std::string xml = "untouched";
        std::string why;
        const bool ok = trelvik::unzipXml(
            std::string_view(archive.constData(), size_t(archive.size())), &xml, &why);
        QCOMPARE(ok, !unpacked.isEmpty());
        if (ok) {
            QCOMPARE(QByteArray::fromStdString(xml), unpacked);
            return;
        }
        QCOMPARE(xml, std::string("untouched"));
        QVERIFY2(QString::fromStdString(why).contains(reason), why.c_str());

        // Served by a camera, the archive fails the open with a reason in the log.
        DocCam camera;
        camera.serve(DOCCAM_SYSTEM, archive.toStdString());
        QCOMPARE(camera.openSystem(), ZR_ERR_INVALID_PARAMETER);
        QTRY_VERIFY2_WITH_TIMEOUT(log().contains("cannot be unpacked") && log().contains(reason),
                                  qPrintable(log()), 5000);
    }

    void fileUrls_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("logged");
        QTest::newRow("regular file") << "doc.xml" << int(ZR_ERR_SUCCESS) << QString();
        QTest::newRow("endless device")
            << "/dev/zero" << int(ZR_ERR_INVALID_PARAMETER) << "not a regular file";
        QTest::newRow("FIFO without a writer")
            << "fifo" << int(ZR_ERR_INVALID_PARAMETER) << "not a regular file";
        QTest::newRow("folder") << "." << int(ZR_ERR_INVALID_PARAMETER) << "not a regular file";
        QTest::newRow("larger than the XML limit")
            << "huge.xml" << int(ZR_ERR_INVALID_PARAMETER) << "larger than the XML limit";
        QTest::newRow("missing") << "missing.xml" << int(ZR_ERR_IO) << "cannot read";
    }

    void fileUrls()
    {
        QFETCH(QString, path);
        QFETCH(int, result);
        QFETCH(QString, logged);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile xml(dir.filePath("doc.xml"));
        QVERIFY(xml.open(QIODevice::WriteOnly));
        xml.write(kOneRegister);
        xml.close();
        QVERIFY(mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600) == 0);
        QFile huge(dir.filePath("huge.xml"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(qint64(trelvik::kMaxXmlSize) + 1)); // sparse: no disk used
        huge.close();

        DocCam camera;
        camera.setUrl(
            DOCCAM_SYSTEM,
            ("File://" + QFile::encodeName(QDir(dir.path()).absoluteFilePath(path))).constData());
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(int(camera.openSystem()), result);
        QVERIFY(timer.elapsed() < 5000); // a FIFO does not hold the open
        if (result == ZR_ERR_SUCCESS) {
            ZR_FEATURE_HANDLE value = nullptr;
            QCOMPARE(ZrFeatureGetByName(camera.system, "Value", &value), ZR_ERR_SUCCESS);
            return;
        }
        QTRY_VERIFY2_WITH_TIMEOUT(log().contains(logged), qPrintable(log()), 5000);
    }

    // Memory that runs out inside a C function gives its code; nothing aborts the process.
    void outOfMemoryIsAnError()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer reserves more address space than any limit allows");
#else
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("large.xml");
        QFile large(path);
        QVERIFY(large.open(QIODevice::WriteOnly));
        QVERIFY(large.resize(qint64(trelvik::kMaxXmlSize) - 1)); // within the XML limit, sparse
        large.close();
        DocCam camera;
        camera.setUrl(DOCCAM_SYSTEM, ("File://" + QFile::encodeName(path)).constData());
        QCOMPARE(ZrLibInit(DOCCAM_DIR, "", "", ""), ZR_ERR_SUCCESS);
        // The address space this process uses now and 48 MiB more: too little to read it.
        QFile statm("/proc/self/statm");
        QVERIFY(statm.open(QIODevice::ReadOnly));
        const rlim_t used = rlim_t(statm.readAll().split(' ').value(0).toULongLong())
            * rlim_t(sysconf(_SC_PAGESIZE));
        rlimit before{};
        QCOMPARE(getrlimit(RLIMIT_AS, &before), 0);
        rlimit tight = before;
        tight.rlim_cur = used + (rlim_t(48) << 20);
        QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
        const ZR_RESULT opened = ZrLibSystemOpen(0, &camera.system);
        QCOMPARE(setrlimit(RLIMIT_AS, &before), 0);
        QCOMPARE(int(opened), int(ZR_ERR_OUT_OF_MEMORY));
        QTRY_VERIFY2_WITH_TIMEOUT(log().contains("ZrLibSystemOpen failed: -1021"),
                                  qPrintable(log()), 5000);
#endif
    }

    // A producer whose id size answers say 512 MB: the ids are refused, nothing of that size
    // is allocated; an interface opened by its id works.
    void oversizedIdsAreRefused()
    {
        const QByteArray dir = DOCCAM_VARIANTS_DIR "/doccam_huge_id_size";
        QCOMPARE(ZrLibInit(dir.constData(), "", "", ""), ZR_ERR_SUCCESS);
        const auto close = qScopeGuard([] { ZrLibClose(); });
        ZR_SYSTEM_HANDLE system = nullptr;
        QCOMPARE(ZrLibSystemOpen(0, &system), ZR_ERR_SUCCESS);
        char id[ZR_TEXT_SIZE] = {};
        uint64_t size = sizeof id;
        QCOMPARE(int(ZrSystemGetInterfaceId(system, 0, id, &size)), int(ZR_ERR_INVALID_ID));
        ZR_INTERFACE_HANDLE iface = nullptr;
        QCOMPARE(ZrSystemInterfaceOpen(system, "DocIF", &iface), ZR_ERR_SUCCESS);
        size = sizeof id;
        QCOMPARE(int(ZrInterfaceGetDeviceId(iface, 0, id, &size)), int(ZR_ERR_INVALID_ID));
        QTRY_VERIFY2_WITH_TIMEOUT(log().contains("ZrInterfaceGetDeviceId failed: -1007"),
                                  qPrintable(log()), 5000);
    }

    // The document camera exports none of the optional event functions: a camera window
    // registers for the camera's events and its loss all the same. The events are refused,
    // the loss is watched by the SDK itself.
    void producerWithoutEventFunctions()
    {
        DocCam camera;
        camera.serve(DOCCAM_CAMERA, kOneRegister.toStdString());
        QCOMPARE(camera.openCamera(), ZR_ERR_SUCCESS);
        ZR_EVENT_HANDLE event = nullptr;
        QCOMPARE(ZrEventRegister(camera.device, ZR_EVENT_DEVICE_CONNECTION, &event),
                 ZR_ERR_SUCCESS);
        QVERIFY(event);
        QCOMPARE(ZrEventUnRegister(camera.device, ZR_EVENT_DEVICE_CONNECTION), ZR_ERR_SUCCESS);
        QCOMPARE(ZrEventRegister(camera.device, ZR_EVENT_REMOTE_DEVICE, &event),
                 ZR_ERR_NOT_IMPLEMENTED);
    }

    // A producer that claims success for fewer bytes than asked: refused, and said.
    void shortRead()
    {
        DocCam camera;
        camera.serve(DOCCAM_SYSTEM, kOneRegister.toStdString());
        QCOMPARE(camera.call<int32_t (*)(int32_t, uint64_t, size_t)>("doccam_short_read")(
                     DOCCAM_SYSTEM, 0x30300000, 1),
                 0);
        QCOMPARE(camera.openSystem(), ZR_ERR_SUCCESS);
        ZR_FEATURE_HANDLE value = nullptr;
        QCOMPARE(ZrFeatureGetByName(camera.system, "Value", &value), ZR_ERR_SUCCESS);
        long long read = -1;
        QCOMPARE(ZrFeatureGetValueInt64(camera.system, value, &read, false, true), ZR_ERR_IO);
        QTRY_VERIFY2_WITH_TIMEOUT(log().contains("short read: 1 of 4 bytes at 0x30300000"),
                                  qPrintable(log()), 5000);
    }

    void saveFile_data()
    {
        QTest::addColumn<QByteArray>("length");
        QTest::addColumn<qint64>("shortReadAt"); // -1: none
        QTest::addColumn<int>("result");
        // Whatever the camera's buffer, one transfer moves at most 64 KiB.
        QTest::newRow("buffer of 1 MiB")
            << QByteArray("<Length>0x100000</Length>") << qint64(-1) << int(ZR_ERR_SUCCESS);
        QTest::newRow("buffer of 4 KiB")
            << QByteArray("<Length>4096</Length>") << qint64(-1) << int(ZR_ERR_SUCCESS);
        QTest::newRow("a transfer fails")
            << QByteArray("<Length>0x100000</Length>") << qint64(0x100000) << int(ZR_ERR_IO);
        // A length the camera computes as INT64_MAX is refused before anything is read.
        QTest::newRow("buffer of INT64_MAX") << QByteArray("<pLength>BufferLength</pLength>")
                                             << qint64(-1) << int(ZR_ERR_INVALID_VALUE);
    }

    void saveFile()
    {
        QFETCH(QByteArray, length);
        QFETCH(qint64, shortReadAt);
        QFETCH(int, result);
        DocCam camera;
        camera.serve(DOCCAM_CAMERA, fileAccessDocument(length).toStdString());
        if (shortReadAt >= 0)
            camera.call<int32_t (*)(int32_t, uint64_t, size_t)>("doccam_short_read")(
                DOCCAM_CAMERA, uint64_t(shortReadAt), 10);
        QCOMPARE(camera.openCamera(), ZR_ERR_SUCCESS);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath("file1.bin");
        long long progress = 0;
        QCOMPARE(int(ZrDeviceSaveFile(camera.device, QFile::encodeName(target).constData(), "File1",
                                      nullptr, &progress)),
                 result);
        QVERIFY(camera.call<uint64_t (*)(int32_t)>("doccam_largest_read")(DOCCAM_CAMERA) <= 65536);
        if (result == ZR_ERR_SUCCESS) {
            QCOMPARE(QFileInfo(target).size(), qint64(200000));
            QCOMPARE(progress, 200000LL);
        } else {
            // Neither the file nor a part of it stays.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
    }

    // Documents that cannot be read safely are refused when the module opens.
    void refusedDocuments_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        const QByteArray reg =
            "<Address>0</Address><AccessMode>RO</AccessMode><pPort>Device</pPort>";
        QTest::newRow("category without a name")
            << QByteArray("<Category/>") << "a Category node has no Name";
        QTest::newRow("entry without a name") << QByteArray(
            "<Enumeration Name=\"E\"><EnumEntry><Value>1</Value></EnumEntry><Value>1</Value>"
            "</Enumeration>") << "a EnumEntry node has no Name";
        // The entry's address is read through the entry itself.
        QTest::newRow("struct entry holds its own address")
            << QByteArray("<StructReg Comment=\"S\"><pAddress>Bit0</pAddress><Length>4</Length>"
                          "<AccessMode>RO</AccessMode><pPort>Device</pPort>"
                          "<StructEntry Name=\"Bit0\"><Bit>0</Bit></StructEntry></StructReg>")
            << "\"Bit0\" closes a cycle";
        QTest::newRow("struct entry holds its own length")
            << QByteArray("<StructReg Comment=\"S\"><Address>0</Address><pLength>Bit1</pLength>"
                          "<AccessMode>RO</AccessMode><pPort>Device</pPort>"
                          "<StructEntry Name=\"Bit0\"><Bit>0</Bit></StructEntry>"
                          "<StructEntry Name=\"Bit1\"><Bit>1</Bit></StructEntry></StructReg>")
            << "closes a cycle";
        // An address computed in place, from the register itself.
        QTest::newRow("register holds its own address") << QByteArray(
            "<IntReg Name=\"R\"><IntSwissKnife Name=\"A\"><pVariable Name=\"V\">R</pVariable>"
            "<Formula>V</Formula></IntSwissKnife><Length>4</Length><AccessMode>RO</AccessMode>"
            "<pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>LittleEndian</Endianess></"
            "IntReg>") << "closes a cycle";
        QTest::newRow("struct refers to a missing node")
            << QByteArray("<StructReg Comment=\"S\"><pAddress>Nowhere</pAddress><Length>4</Length>"
                          "<AccessMode>RO</AccessMode><pPort>Device</pPort>"
                          "<StructEntry Name=\"Bit0\"><Bit>0</Bit></StructEntry></StructReg>")
            << "Bit0 refers to the missing node \"Nowhere\"";
        QTest::newRow("length -1") << "<IntReg Name=\"R\">" + reg + "<Length>-1</Length></IntReg>"
                                   << "the IntReg \"R\" has a length of -1";
        QTest::newRow("length 0") << "<Register Name=\"R\">" + reg + "<Length>0</Length></Register>"
                                  << "has a length of 0";
        QTest::newRow("length INT64_MAX")
            << "<Register Name=\"R\">" + reg + "<Length>0x7FFFFFFFFFFFFFFF</Length></Register>"
            << "has a length of 0x7FFFFFFFFFFFFFFF";
        QTest::newRow("integer register of 9 bytes")
            << "<IntReg Name=\"R\">" + reg + "<Length>9</Length></IntReg>"
            << "has a length of 9";
        QTest::newRow("register of 32 MiB")
            << "<Register Name=\"R\">" + reg + "<Length>33554432</Length></Register>"
            << "has a length of 33554432";
        // The engine follows references recursively: a chain deeper than any camera's is
        // refused, one of the limit's depth is read.
        QTest::newRow("chain of 257 references")
            << chain(257) << "references nested deeper than 256";
    }

    void refusedDocuments()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        DocCam camera;
        camera.serve(DOCCAM_SYSTEM, document(body).toStdString());
        QCOMPARE(camera.openSystem(), ZR_ERR_INVALID_PARAMETER);
        QTRY_VERIFY2_WITH_TIMEOUT(log().contains(reason), qPrintable(log()), 5000);
    }

    // Documents that open, but whose registers a read must not reach: a length the camera
    // computes out of bounds, references as deep as allowed, categories nested deeper
    // than any walk would recurse.
    void readableDocuments_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("feature");
        QTest::addColumn<int>("result");
        QTest::addColumn<qint64>("value");
        const QByteArray reg =
            "<Address>0x30300000</Address><AccessMode>RO</AccessMode><pPort>Device</pPort>"
            "<Sign>Unsigned</Sign><Endianess>LittleEndian</Endianess>";
        QTest::newRow("computed length -1")
            << "<IntReg Name=\"R\">" + reg
                + "<pLength>L</pLength></IntReg>"
                  "<Integer Name=\"L\"><Value>-1</Value></Integer>"
            << QByteArray("R") << int(ZR_ERR_INVALID_VALUE) << qint64(0);
        QTest::newRow("computed length INT64_MAX behind a value")
            << "<Integer Name=\"I\"><pValue>R</pValue></Integer>"
               "<IntReg Name=\"R\">"
                + reg
                + "<pLength>L</pLength></IntReg>"
                  "<Integer Name=\"L\"><Value>9223372036854775807</Value></Integer>"
            << QByteArray("I") << int(ZR_ERR_INVALID_VALUE) << qint64(0);
        QTest::newRow("computed length 4")
            << "<IntReg Name=\"R\">" + reg
                + "<pLength>L</pLength></IntReg>"
                  "<Integer Name=\"L\"><Value>4</Value></Integer>"
            << QByteArray("R") << int(ZR_ERR_SUCCESS) << qint64(0x04030201);
        QTest::newRow("chain of 256 references")
            << chain(256) << QByteArray("V0") << int(ZR_ERR_SUCCESS) << qint64(7);
    }

    void readableDocuments()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, feature);
        QFETCH(int, result);
        QFETCH(qint64, value);
        DocCam camera;
        camera.serve(DOCCAM_SYSTEM, document(body).toStdString());
        QCOMPARE(camera.openSystem(), ZR_ERR_SUCCESS);
        const uint8_t bytes[] = {1, 2, 3, 4};
        unsigned long size = sizeof bytes;
        QCOMPARE(ZrDeviceWrite(camera.system, 0x30300000, bytes, &size), ZR_ERR_SUCCESS);
        ZR_FEATURE_HANDLE handle = nullptr;
        QCOMPARE(ZrFeatureGetByName(camera.system, feature.constData(), &handle), ZR_ERR_SUCCESS);
        long long read = 0;
        QCOMPARE(int(ZrFeatureGetValueInt64(camera.system, handle, &read, false, true)), result);
        if (result == ZR_ERR_SUCCESS)
            QCOMPARE(read, value);
        else
            QTRY_VERIFY2_WITH_TIMEOUT(log().contains("has a length of"), qPrintable(log()), 5000);
    }

    void deepCategories()
    {
        // 50000 categories, each holding the next: listed in order, one level deeper each,
        // the level held at 255.
        constexpr int Depth = 50000;
        QByteArray body = "<Category Name=\"Root\"><pFeature>C1</pFeature></Category>";
        for (int i = 1; i < Depth; ++i)
            body += "<Category Name=\"C" + QByteArray::number(i) + "\"><pFeature>C"
                + QByteArray::number(i + 1) + "</pFeature></Category>";
        body += "<Integer Name=\"C" + QByteArray::number(Depth) + "\"><Value>1</Value></Integer>";
        DocCam camera;
        camera.serve(DOCCAM_SYSTEM, document(body).toStdString());
        QCOMPARE(camera.openSystem(), ZR_ERR_SUCCESS);
        for (const int index : {0, 1, 254, 255, 256, Depth}) {
            ZR_FEATURE_HANDLE handle = nullptr;
            QCOMPARE(ZrFeatureGetByIndex(camera.system, uint32_t(index), &handle), ZR_ERR_SUCCESS);
            ZR_FEATURE_INFO info{};
            QCOMPARE(ZrFeatureGetInfo(camera.system, handle, &info), ZR_ERR_SUCCESS);
            QCOMPARE(QByteArray(info.name),
                     index ? "C" + QByteArray::number(index) : QByteArray("Root"));
            QCOMPARE(int(info.level), std::min(index, 255));
        }
        ZR_FEATURE_HANDLE end = nullptr;
        QCOMPARE(ZrFeatureGetByIndex(camera.system, Depth + 1, &end), ZR_ERR_NO_DATA);
    }

    // An increment is checked from the minimum without overflow, whatever the range.
    void incrementOverTheWholeRange_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("result");
        QTest::newRow("minimum") << std::numeric_limits<qint64>::min() << int(ZR_ERR_SUCCESS);
        QTest::newRow("minimum and 3")
            << std::numeric_limits<qint64>::min() + 3 << int(ZR_ERR_SUCCESS);
        QTest::newRow("between two steps")
            << std::numeric_limits<qint64>::min() + 4 << int(ZR_ERR_INVALID_VALUE);
        // 5 is 2^63 + 5 above the minimum: 1 past a step.
        QTest::newRow("5") << qint64(5) << int(ZR_ERR_INVALID_VALUE);
        QTest::newRow("4") << qint64(4) << int(ZR_ERR_SUCCESS);
        QTest::newRow("maximum") << std::numeric_limits<qint64>::max() << int(ZR_ERR_SUCCESS);
    }

    void incrementOverTheWholeRange()
    {
        QFETCH(qint64, value);
        QFETCH(int, result);
        DocCam camera;
        camera.serve(
            DOCCAM_SYSTEM,
            document("<Integer Name=\"I\"><pValue>R</pValue><Min>-9223372036854775808</Min>"
                     "<Max>9223372036854775807</Max><Inc>3</Inc></Integer>"
                     "<IntReg "
                     "Name=\"R\"><Address>0</Address><Length>8</Length><AccessMode>RW</AccessMode>"
                     "<pPort>Device</pPort><Sign>Signed</Sign><Endianess>LittleEndian</Endianess></"
                     "IntReg>")
                .toStdString());
        QCOMPARE(camera.openSystem(), ZR_ERR_SUCCESS);
        ZR_FEATURE_HANDLE handle = nullptr;
        QCOMPARE(ZrFeatureGetByName(camera.system, "I", &handle), ZR_ERR_SUCCESS);
        QCOMPARE(int(ZrFeatureSetValueInt64(camera.system, handle, value, true)), result);
    }

    // The settings of a selector at the top of the 64-bit range list its two values.
    void selectorAtTheTopOfItsRange()
    {
        DocCam camera;
        camera.serve(
            DOCCAM_CAMERA,
            document("<Integer Name=\"S\"><Streamable>Yes</Streamable><pValue>SR</pValue>"
                     "<Min>9223372036854775806</Min><Max>9223372036854775807</Max>"
                     "<pSelected>V</pSelected></Integer>"
                     "<IntReg "
                     "Name=\"SR\"><Address>0</Address><Length>8</Length><AccessMode>RW</AccessMode>"
                     "<pPort>Device</pPort><Sign>Signed</Sign><Endianess>LittleEndian</Endianess></"
                     "IntReg>"
                     "<Integer Name=\"V\"><Streamable>Yes</Streamable><pValue>VR</pValue></Integer>"
                     "<IntReg "
                     "Name=\"VR\"><Address>8</Address><Length>4</Length><AccessMode>RW</AccessMode>"
                     "<pPort>Device</pPort><Sign>Signed</Sign><Endianess>LittleEndian</Endianess></"
                     "IntReg>")
                .toStdString());
        QCOMPARE(camera.openCamera(), ZR_ERR_SUCCESS);
        ZR_FEATURE_HANDLE selector = nullptr;
        QCOMPARE(ZrFeatureGetByName(camera.remote, "S", &selector), ZR_ERR_SUCCESS);
        QCOMPARE(ZrFeatureSetValueInt64(camera.remote, selector, std::numeric_limits<qint64>::max(),
                                        false),
                 ZR_ERR_SUCCESS);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("settings.txt");
        QCOMPARE(ZrDeviceSaveSettings(camera.device, QFile::encodeName(path).constData()),
                 ZR_ERR_SUCCESS);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // The selector's own line, its block of two values and the line that sets it back.
        QCOMPARE(lines.count("S\t9223372036854775806"), 1);
        QCOMPARE(lines.count("S\t9223372036854775807"), 3);
        QCOMPARE(lines.count("V\t0"), 2);
    }
};

LUMIVEX_TEST_MAIN(TestSdkDocuments)
#include "tst_sdk_documents.moc"
