// The feature manager over the remote device of a simulated GigE Vision camera:
// every feature type, enumeration entries, invalidation signals, memory, registers
// and device files.
#include "viewercamera.h"
#include "zrccamera.h"
#include "zrccameramanager.h"
#include "zrcfeaturemanager.h"

#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <memory>

// Every slot works on the one camera opened in initTestCase, so feature values written by one slot
// are still there in the next. Slots that need a known starting value write it first. Slots run in
// declaration order, which noCallbackIntoADeletedManager relies on.
class TestFeatureManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZrCCameraManager> manager;
    // Opened with control access in initTestCase and closed through the manager by key in
    // cleanupTestCase.
    ZrCCamera *camera = nullptr;
    // The camera's remote-device feature manager, taken from the camera rather than created here;
    // most slots go through it.
    ZrCFeatureManager *remote = nullptr;
    // The camera key from ZrCCameraKey, kept because CloseCamera takes the key and not the
    // pointer.
    QString key;

    // Waits for `count` signals at most `ms` long, then lets queued ones arrive.
    static void settle(int ms = 300) { QTest::qWait(ms); }

private slots:
    void initTestCase()
    {
        // Registered by name so Qt's meta-type system can carry ZrCFeatureData in QVariant and
        // queued calls.
        qRegisterMetaType<ZrCFeatureData>("ZrCFeatureData");
        QVERIFY(initSdk());
        // The SDK must be initialised before systemIndex can find the GEV system. A negative index
        // means it was not found, and the QVERIFY below stops there, before unsigned() would turn
        // -1 into a huge index.
        const int index = systemIndex("GEV");
        QVERIFY(index >= 0);
        manager.reset(new ZrCCameraManager(unsigned(index)));
        const ZrCCameraInfo info = findCamera(*manager, QStringLiteral("SIM-GEV-0001"));
        // A null system means findCamera did not find that serial number.
        QVERIFY(info.system);
        key = ZrCCameraKey(info);
        camera = manager->OpenCamera(info, ZR_DEVICE_ACCESS_CONTROL);
        QVERIFY(camera);
        remote = camera->remoteDeviceFeatureManager;
    }
    void cleanupTestCase()
    {
        // Undoes initTestCase in reverse order: the camera is closed by key, then the manager
        // goes, and the library is closed last.
        manager->CloseCamera(key);
        manager.reset();
        ZrLibClose();
    }

    void featuresAreListedByIndexUntilNoData()
    {
        void *feature = nullptr;
        unsigned int index = 0;
        int code = 0;
        // Indexes are walked from 0 until Enum fails, so index ends as the feature count. The loop
        // must end with NO_DATA rather than some other error code.
        while ((code = remote->Enum(index, &feature)) == ZR_ERR_SUCCESS)
            ++index;
        QCOMPARE(code, int(ZR_ERR_NO_DATA));
        QVERIFY(index > 50);
        // Index 0 is expected to be the root, a category.
        QVERIFY(remote->Enum(0, &feature) == ZR_ERR_SUCCESS && feature);
        ZrCFeatureData root;
        QVERIFY(remote->GetData(feature, root));
        QCOMPARE(root.info.interfaceType, uint8_t(ZR_FEATURE_CATEGORY));
    }

    void getDataByType_data()
    {
        // A row whose written column holds no value skips the write. A row whose value column
        // holds no value expects GetData to return no value either, as for command, register,
        // category, unavailable and unreadable features.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("integer") << QByteArray("TestInteger") << QVariant(qint64(48)) << 2
                                 << QVariant(qint64(48)) << QStringList();
        QTest::newRow("boolean") << QByteArray("TestBoolean") << QVariant(true) << 3
                                 << QVariant(true) << QStringList();
        QTest::newRow("command") << QByteArray("TestCommand") << QVariant() << 4 << QVariant()
                                 << QStringList();
        QTest::newRow("float") << QByteArray("TestFloat") << QVariant(2.5) << 5 << QVariant(2.5)
                               << QStringList();
        QTest::newRow("string") << QByteArray("TestString")
                                << QVariant(QStringLiteral("h\xc3\xa9llo")) << 6
                                << QVariant(QStringLiteral("h\xc3\xa9llo")) << QStringList();
        QTest::newRow("register") << QByteArray("TestRegister") << QVariant() << 7 << QVariant()
                                  << QStringList();
        QTest::newRow("category") << QByteArray("TestControl") << QVariant() << 8 << QVariant()
                                  << QStringList();
        // An enumeration gives its entry index, not the entry's integer value.
        QTest::newRow("enumeration") << QByteArray("TestEnumeration") << QVariant(2) << 9
                                     << QVariant(2) << QStringList{"Alpha", "Beta", "Gamma"};
        // Unavailable and unreadable features still report their name and interface type; only the
        // value is missing.
        QTest::newRow("unavailable")
            << QByteArray("TestUnavailable") << QVariant() << 2 << QVariant() << QStringList();
        QTest::newRow("unreadable")
            << QByteArray("TestUnreadable") << QVariant() << 2 << QVariant() << QStringList();
    }
    void getDataByType()
    {
        QFETCH(QByteArray, name);
        QFETCH(QVariant, written);
        QFETCH(int, type);
        QFETCH(QVariant, value);
        QFETCH(QStringList, entries);
        // Writing first makes the expected value independent of what earlier slots left behind.
        if (written.isValid())
            QVERIFY(remote->SetValue(name.constData(), written));
        ZrCFeatureData data;
        QVERIFY(remote->GetData(name.constData(), data, true, true));
        QCOMPARE(int(data.info.interfaceType), type);
        QCOMPARE(ZrCFieldText(data.info.name), QString::fromLatin1(name));
        // QVariant equality compares numbers across types, so the typeId check is what pins the
        // type. For example, it is what checks that the enumeration's 2 comes back as int and not
        // qint64.
        QCOMPARE(data.value.isValid(), value.isValid());
        if (value.isValid()) {
            QCOMPARE(data.value.typeId(), value.typeId());
            QCOMPARE(data.value, value);
        }
        // Checked on every row, so non-enumerations must give an empty entry list.
        QCOMPARE(data.enumEntries, entries);
    }

    void getValueBySetValue_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<QVariant>("read");
        QTest::newRow("integer") << QByteArray("TestInteger") << QVariant(qint64(400))
                                 << QVariant(qint64(400));
        // -1099511627776 is -2^40, too wide for 32 bits, so any truncation on the write or read
        // path would fail this row.
        QTest::newRow("64-bit integer")
            << QByteArray("TestInteger64") << QVariant(qint64(-1099511627776))
            << QVariant(qint64(-1099511627776));
        QTest::newRow("boolean") << QByteArray("TestBoolean") << QVariant(false) << QVariant(false);
        QTest::newRow("float") << QByteArray("TestFloat") << QVariant(-12.25) << QVariant(-12.25);
        QTest::newRow("string") << QByteArray("TestString") << QVariant(QStringLiteral("abc"))
                                << QVariant(QStringLiteral("abc"));
        // Written by entry index, read as the entry's integer value.
        QTest::newRow("enumeration")
            << QByteArray("TestEnumeration") << QVariant(1) << QVariant(qint64(20));
    }
    // The same type check applies as in getDataByType. In the enumeration row, 1 is written as an
    // int index and read back as qint64 20.
    void getValueBySetValue()
    {
        QFETCH(QByteArray, name);
        QFETCH(QVariant, written);
        QFETCH(QVariant, read);
        QVERIFY(remote->SetValue(name.constData(), written, true));
        QVariant value;
        QVERIFY(remote->GetValue(name.constData(), value, true, true));
        QCOMPARE(value.typeId(), read.typeId());
        QCOMPARE(value, read);
    }

    void refusedWritesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<QVariant>("kept");
        // Index 3 names Delta, which is never available; 7 names no entry at all.
        QTest::newRow("enumeration index of an unavailable entry")
            << QByteArray("TestEnumeration") << QVariant(3) << QVariant(qint64(10));
        QTest::newRow("enumeration index past the end")
            << QByteArray("TestEnumeration") << QVariant(7) << QVariant(qint64(10));
        QTest::newRow("integer out of range")
            << QByteArray("TestInteger") << QVariant(qint64(5000)) << QVariant(qint64(16));
        QTest::newRow("locked") << QByteArray("TestLocked") << QVariant(qint64(5))
                                << QVariant(qint64(0));
    }
    // The resets on the next two lines give every row the same starting point whatever ran before.
    // Enumeration index 0 reads back as 10, and TestInteger holds 16, which are the kept values of
    // the data rows.
    void refusedWritesChangeNothing()
    {
        QFETCH(QByteArray, name);
        QFETCH(QVariant, written);
        QFETCH(QVariant, kept);
        QVERIFY(remote->SetValue("TestEnumeration", QVariant(0)));
        QVERIFY(remote->SetValue("TestInteger", QVariant(qint64(16))));
        // The refused write must fail, and the read after it must show the value unchanged.
        QVERIFY(!remote->SetValue(name.constData(), written, true));
        QVariant value;
        QVERIFY(remote->GetValue(name.constData(), value, true, true));
        QCOMPARE(value, kept);
    }

    // On an unknown name every call returns false and leaves the caller's output objects exactly
    // as they were.
    void unknownFeaturesLeaveOutputsAlone()
    {
        QVERIFY(!remote->FindByName("NoSuchFeature"));
        QVariant value(QStringLiteral("untouched"));
        QVERIFY(!remote->GetValue("NoSuchFeature", value));
        QCOMPARE(value.toString(), QStringLiteral("untouched"));
        ZrCFeatureData data;
        data.description = QStringLiteral("untouched");
        QVERIFY(!remote->GetData("NoSuchFeature", data));
        QCOMPARE(data.description, QStringLiteral("untouched"));
        QVERIFY(!remote->SetValue("NoSuchFeature", QVariant(1)));
        QVERIFY(!remote->SetValueEnum("NoSuchFeature", "Alpha"));
    }

    void commandRunsWhateverTheValue()
    {
        const SimProducers::Control control = SimProducers::control("GEV");
        QVERIFY(control.ok());
        // Cleared first so that register writes from earlier slots cannot satisfy the journal
        // check.
        control.journalClear();
        // The written value 0 still runs the command; the simulated producer's journal records the
        // write to its register.
        QVERIFY(remote->SetValue("TestCommand", QVariant(0)));
        QVERIFY(control.journalText().contains("TestCommandReg"));
    }

    void enumerationEntries_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("name");
        QTest::addColumn<long long>("value");
        QTest::newRow("first") << 0 << true << QStringLiteral("Alpha") << 10LL;
        QTest::newRow("last") << 2 << true << QStringLiteral("Gamma") << 30LL;
        // Both out-of-range rows expect the outputs to keep the sentinels "kept" and -1, which the
        // slot sets before the call.
        QTest::newRow("past the last") << 3 << false << QStringLiteral("kept") << -1LL;
        QTest::newRow("negative") << -1 << false << QStringLiteral("kept") << -1LL;
    }
    void enumerationEntries()
    {
        QFETCH(int, index);
        QFETCH(bool, found);
        QFETCH(QString, name);
        QFETCH(long long, value);
        void *feature = remote->FindByName("TestEnumeration");
        QVERIFY(feature);
        QString entry = QStringLiteral("kept");
        long long entryValue = -1;
        // The return value tells whether an entry exists at that index. Index 3 finds nothing even
        // though three entries are listed.
        QCOMPARE(remote->EnumSubFeatures(feature, index, entry, entryValue), found);
        QCOMPARE(entry, name);
        QCOMPARE(entryValue, value);
    }

    void setValueEnumByEntryName_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("Beta") << QByteArray("Beta") << true << qint64(20);
        QTest::newRow("unavailable Delta") << QByteArray("Delta") << false << qint64(10);
        QTest::newRow("unknown") << QByteArray("Omega") << false << qint64(10);
    }
    void setValueEnumByEntryName()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        // Starting from Alpha means that a refused entry name leaves the value at Alpha's 10.
        QVERIFY(remote->SetValueEnum("TestEnumeration", "Alpha"));
        QCOMPARE(remote->SetValueEnum("TestEnumeration", entry.constData(), true), ok);
        QVariant read;
        QVERIFY(remote->GetValue("TestEnumeration", read, true, true));
        QCOMPARE(read.toLongLong(), value);
    }

    void invalidationReachesTheGuiThreadQueued()
    {
        // Atomic because the direct connection writes it on the SDK's callback thread while this
        // thread reads it.
        std::atomic<QThread *> emitter{nullptr};
        QStringList names;
        QThread *receiver = nullptr;
        // A direct connection runs in the emitting thread, so it records where featureInvalidated
        // is emitted.
        auto direct = connect(
            remote, &ZrCFeatureManager::featureInvalidated, remote,
            [&](const QString &) { emitter = QThread::currentThread(); }, Qt::DirectConnection);
        // The default connection to this object is queued when the signal comes from another
        // thread. The lambda therefore records the thread the signal is delivered on, which must
        // be the GUI thread.
        auto queued =
            connect(remote, &ZrCFeatureManager::featureInvalidated, this, [&](const QString &name) {
                names << name;
                receiver = QThread::currentThread();
            });
        // Without this registration a write to TestInteger raises no invalidation for remote.
        remote->RegisterInvalidateCB("TestInteger");
        QVERIFY(remote->SetValue("TestInteger", QVariant(qint64(8))));
        QTRY_VERIFY(!names.isEmpty());
        QCOMPARE(names.first(), QStringLiteral("TestInteger"));
        QCOMPARE(receiver, QThread::currentThread());
        QVERIFY(emitter.load() && emitter.load() != QThread::currentThread());

        // A manager registered after it: the SDK runs the callbacks of a write in the order
        // of their registrations, so once the witness has heard of a write, the callback
        // for `remote` has run too.
        ZrCFeatureManager witness(camera->remoteDevice);
        // Counts the witness's invalidations; each rise proves that remote's callback for the same
        // write has already run.
        int witnessed = 0;
        connect(&witness, &ZrCFeatureManager::featureInvalidated, this, [&] { ++witnessed; });
        witness.RegisterInvalidateCB("TestInteger");

        // Off: callbacks are dropped, not kept for later.
        remote->EnableInvalidateCallback(false);
        names.clear();
        int heard = witnessed;
        QVERIFY(remote->SetValue("TestInteger", QVariant(qint64(12))));
        // By now remote's callback has run and, with callbacks switched off, has been dropped.
        QTRY_VERIFY(witnessed > heard);
        remote->EnableInvalidateCallback(true);
        // The pause gives any queued signal time to arrive. names must still be empty, so nothing
        // was held back and replayed after re-enabling.
        settle();
        QVERIFY(names.isEmpty());
        QVERIFY(remote->SetValue("TestInteger", QVariant(qint64(16))));
        QTRY_VERIFY(!names.isEmpty());

        // After unregistering, the witness still hears the write but remote must not.
        remote->UnregisterInvalidateCB("TestInteger");
        names.clear();
        heard = witnessed;
        QVERIFY(remote->SetValue("TestInteger", QVariant(qint64(20))));
        QTRY_VERIFY(witnessed > heard);
        QVERIFY(names.isEmpty());
        // Both lambdas capture locals by reference, and remote outlives this slot, so the
        // connections must go before the locals do.
        disconnect(direct);
        disconnect(queued);
    }

    // A manager unregisters its callbacks when it goes: none reaches it afterwards.
    void noCallbackIntoADeletedManager()
    {
        // Taken from remote so the SDK itself can be asked about registrations once temporary is
        // gone.
        void *feature = remote->FindByName("TestInteger");
        auto *temporary = new ZrCFeatureManager(camera->remoteDevice);
        temporary->RegisterInvalidateCB("TestInteger");
        // A duplicate registration on purpose: deletion must undo both.
        temporary->RegisterInvalidateCB("TestInteger");
        temporary->RegisterInvalidateCB("TestBoolean");
        // Keep the SDK's dispatcher busy while the manager goes.
        for (int i = 0; i < 20; ++i)
            QVERIFY(remote->SetValue("TestInteger", QVariant(qint64(4 * i))));
        // Deleted while the writes above may still have callbacks pending in the SDK.
        delete temporary;
        for (int i = 0; i < 20; ++i)
            QVERIFY(remote->SetValue("TestInteger", QVariant(qint64(4 * i))));
        settle();
        // Nothing of it stays registered.
        QCOMPARE(ZrFeatureUnRegisterInvalidateCB(camera->remoteDevice, feature),
                 int(ZR_ERR_NO_DATA));
        QCOMPARE(ZrFeatureUnRegisterInvalidateCB(camera->remoteDevice,
                                                 remote->FindByName("TestBoolean")),
                 int(ZR_ERR_NO_DATA));
    }

    void memoryReadsAndWrites()
    {
        // TestInteger's register: a 4-byte big-endian value on a GigE Vision camera.
        const uint32_t address = 0x50000;
        uchar bytes[4];
        // 36 is written as 4 big-endian bytes. length goes in as the byte count to write.
        qToBigEndian<quint32>(36, bytes);
        unsigned long length = sizeof bytes;
        QVERIFY(remote->SetRegisterValue(address, bytes, &length));
        QVariant value;
        QVERIFY(remote->GetValue("TestInteger", value, true, true));
        QCOMPARE(value.toLongLong(), 36);

        QVERIFY(remote->SetValue("TestInteger", QVariant(qint64(52))));
        uchar read[4] = {};
        length = sizeof read;
        // Read back through the camera's device feature manager, after writing through remote's
        // TestInteger feature.
        QVERIFY(camera->deviceFeatureManager->GetRegisterValue(address, read, &length));
        // On return, length holds the number of bytes actually read.
        QCOMPARE(length, 4ul);
        QCOMPARE(qFromBigEndian<quint32>(read), 52u);
    }

    void registerFeatureWrites_data()
    {
        QTest::addColumn<QByteArray>("feature");
        QTest::addColumn<uint32_t>("address");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("offset");
        // The address is the feature's base and the offset is added to it. Here 8 bytes written at
        // offset 4 of TestRegister are read back from 0x50504. In the next row, 512 bytes at
        // offset 1024 are read from 0x41400.
        QTest::newRow("part of a register") << QByteArray("TestRegister") << 0x50500u << 8 << 4;
        QTest::newRow("one 512-byte block")
            << QByteArray("FileAccessBuffer") << 0x41000u << 512 << 1024;
    }
    void registerFeatureWrites()
    {
        QFETCH(QByteArray, feature);
        QFETCH(uint32_t, address);
        QFETCH(int, length);
        QFETCH(int, offset);
        void *handle = remote->FindByName(feature.constData());
        QVERIFY(handle);
        QByteArray data(length, '\0');
        // i * 7 + 3 gives neighbouring bytes different values (3, 10, 17, …), so a shifted or
        // partial write shows up in the comparison.
        for (int i = 0; i < length; ++i)
            data[i] = char(i * 7 + 3);
        unsigned long size = ulong(length);
        QVERIFY(remote->SetDeviceRegisterValue(
            handle, reinterpret_cast<const uchar *>(data.constData()), &size, ulong(offset)));
        QByteArray read(length, '\0');
        size = ulong(length);
        // A raw memory read at base plus offset checks where the feature write actually landed.
        QVERIFY(remote->GetRegisterValue(address + uint32_t(offset), read.data(), &size));
        QCOMPARE(read, data);
    }

    void transferProgressTexts_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("operation");
        QTest::addColumn<bool>("nullOperation");
        QTest::newRow("both") << QByteArray("UserData1") << QByteArray("Write") << false;
        QTest::newRow("no operation") << QByteArray("UserData1") << QByteArray() << true;
    }
    void transferProgressTexts()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, operation);
        QFETCH(bool, nullOperation);
        QSignalSpy spy(remote, &ZrCFeatureManager::updateTransferProcess);
        long long remaining = 42;
        // The first argument is the object the progress is reported for. With remote, exactly one
        // updateTransferProcess is emitted; a null operation arrives as an empty string, matching
        // the empty QByteArray row.
        ZrCFeatureManager::GetTransferProgress(remote, &remaining, file.constData(),
                                               nullOperation ? nullptr : operation.constData());
        // With a null object nothing may be emitted, so the spy count stays at 1.
        ZrCFeatureManager::GetTransferProgress(nullptr, &remaining, file.constData(), nullptr);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toLongLong(), 42);
        QCOMPARE(spy[0][1].toString(), QString::fromLatin1(file));
        QCOMPARE(spy[0][2].toString(), QString::fromLatin1(operation));
    }

    void deviceFileUploadReportsProgress()
    {
        ZrCFeatureManager *device = camera->deviceFeatureManager;
        const int registered = device->RegisterZrCB();
        // The test is skipped, not failed, when the SDK reports that device files are not
        // implemented.
        if (registered == ZR_ERR_NOT_IMPLEMENTED)
            QSKIP("the SDK has no device files yet");
        QCOMPARE(registered, int(ZR_ERR_SUCCESS));

        QList<long long> remaining;
        QList<QThread *> threads;
        connect(device, &ZrCFeatureManager::updateTransferProcess, this,
                [&](long long left, const QString &, const QString &) {
                    remaining << left;
                    threads << QThread::currentThread();
                });
        QTemporaryDir dir;
        // The local name has non-ASCII characters, so the path is passed through QFile::encodeName
        // rather than as raw UTF-16.
        const QString local = dir.filePath(QString::fromUtf8("Datei \xc3\xbc.bin"));
        // 3000 bytes is not a multiple of 512. Values i % 251 repeat with a period that does not
        // divide 512, so a dropped or repeated block changes the content.
        QByteArray content(3000, '\0');
        for (int i = 0; i < content.size(); ++i)
            content[i] = char(i % 251);
        {
            QFile file(local);
            // Opened inside the inner block so the file is closed and flushed before the upload
            // reads it.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        long long progress = 0;
        QVERIFY(device->UploadLocalFile("upload.bin", QFile::encodeName(local).constData(),
                                        "UserData1", &progress));
        // Progress counts down the bytes remaining; a last report of 0 means the upload finished.
        QTRY_VERIFY(!remaining.isEmpty() && remaining.last() == 0);
        // Every progress signal must have been delivered on the GUI thread.
        for (QThread *thread : threads)
            QCOMPARE(thread, QThread::currentThread());

        const QString back = dir.filePath(QStringLiteral("back.bin"));
        // Downloading the file back and comparing whole bytes checks the upload's content, not
        // just its progress.
        QVERIFY(device->SaveDeviceFile(QFile::encodeName(back).constData(), "upload.bin",
                                       "UserData1", &progress));
        QFile file(back);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
        QVERIFY(device->DeleteDeviceFile("upload.bin", "UserData1"));
        // The file and the callbacks are removed so later runs start from the same device state.
        QCOMPARE(device->UnregisterZrCB(), int(ZR_ERR_SUCCESS));
    }
};

LUMIVEX_TEST_MAIN(TestFeatureManager)
#include "tst_feature_manager.moc"
