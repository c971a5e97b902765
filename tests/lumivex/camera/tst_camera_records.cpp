// Camera-information records, camera keys and the module registry.
#include "zrccamerainfo.h"
#include "zrctlmodule.h"

#include "testsupport.h"

#include <QMetaType>
#include <QPointer>
#include <QtTest>

#include <cstring>

namespace {

// Builds a record with only the producer path, interface id and device id set. memcpy copies the
// bytes without adding a terminating zero, so each text must fit its field, and a text as long as
// its field leaves that field with no zero at all, which the unterminated-id row depends on.
ZrCCameraInfo record(const QByteArray &interfaceId, const QByteArray &deviceId,
                     const QByteArray &producerPath = "/opt/cti/zr_gev_tl.cti")
{
    ZrCCameraInfo info;
    std::memcpy(info.tlInfo.path, producerPath.constData(), size_t(producerPath.size()));
    std::memcpy(info.interfaceInfo.id, interfaceId.constData(), size_t(interfaceId.size()));
    std::memcpy(info.deviceInfo.id, deviceId.constData(), size_t(deviceId.size()));
    return info;
}

// Two distinct addresses used as opaque module handles; the registry tests compare only these
// addresses, never the ints behind them.
int handleA = 1, handleB = 2;

} // namespace

class TestCameraRecords : public QObject
{
    Q_OBJECT

private slots:
    // Each expected key is the producer path, a bar, the interface id, a slash and the device id;
    // the producer part is fixed because record() is called with its default path.
    void cameraKey_data()
    {
        QTest::addColumn<QByteArray>("interfaceId");
        QTest::addColumn<QByteArray>("deviceId");
        QTest::addColumn<QString>("key");
        const QString producer = QStringLiteral("/opt/cti/zr_gev_tl.cti|");
        QTest::newRow("plain") << QByteArray("SIM-GEV-IF0") << QByteArray("SIM-GEV-0001")
                               << producer + QStringLiteral("SIM-GEV-IF0/SIM-GEV-0001");
        // An empty device id still leaves the slash, so the key ends right after the interface id.
        QTest::newRow("empty device id") << QByteArray("SIM-GEV-IF0") << QByteArray()
                                         << producer + QStringLiteral("SIM-GEV-IF0/");
        // The ids are UTF-8 bytes and the expected key decodes them with QString::fromUtf8, so the
        // key must read the fields as UTF-8 rather than one character per byte.
        QTest::newRow("utf-8 ids")
            << QByteArray("Schnittstelle-\xc3\xa4") << QByteArray("Kamera-\xe6\x97\xa5")
            << producer + QString::fromUtf8("Schnittstelle-\xc3\xa4/Kamera-\xe6\x97\xa5");
        // An SDK text that fills its field without a terminating zero is read within it.
        QTest::newRow("unterminated id") << QByteArray(512, 'I') << QByteArray(512, 'D')
                                         << producer + QString(512, QLatin1Char('I'))
                + QLatin1Char('/') + QString(512, QLatin1Char('D'));
    }
    void cameraKey()
    {
        QFETCH(QByteArray, interfaceId);
        QFETCH(QByteArray, deviceId);
        QFETCH(QString, key);
        QCOMPARE(ZrCCameraKey(record(interfaceId, deviceId)), key);
    }

    // The same device id on two interfaces: the two keys differ only in their interface part, so
    // each camera gets a key of its own.
    void oneDeviceOnTwoInterfacesGivesTwoKeys()
    {
        const QString first = ZrCCameraKey(record("IF0", "CAM-1"));
        const QString second = ZrCCameraKey(record("IF1", "CAM-1"));
        QCOMPARE(first, QStringLiteral("/opt/cti/zr_gev_tl.cti|IF0/CAM-1"));
        QCOMPARE(second, QStringLiteral("/opt/cti/zr_gev_tl.cti|IF1/CAM-1"));
    }

    // Ids are unique only within their producer: two producers' cameras may share them.
    void oneIdPairOfTwoProducersGivesTwoKeys()
    {
        // Only the producer path differs here, and the inequality shows it takes part in the key.
        // QVERIFY2 prints the first key when the check fails.
        const QString first = ZrCCameraKey(record("IF0", "CAM-1", "/opt/a/zr_gev_tl.cti"));
        const QString second = ZrCCameraKey(record("IF0", "CAM-1", "/opt/b/zr_gev_tl.cti"));
        QVERIFY2(first != second, qPrintable(first));
    }

    // One row for each name that QMetaType must know after registration: the three list and record
    // types and the three ZR_ structs.
    void recordsTravelThroughVariantsByName_data()
    {
        QTest::addColumn<QByteArray>("name");
        for (const char *name : {"ZrCCameraInfo", "ZrCCameraInfoList", "ZrCInterfaceInfoList",
                                 "ZR_TL_INFO", "ZR_INTERFACE_INFO", "ZR_DEVICE_INFO"})
            QTest::newRow(name) << QByteArray(name);
    }
    void recordsTravelThroughVariantsByName()
    {
        QFETCH(QByteArray, name);
        // Called once per data row, so registering again must leave every name valid.
        ZrCRegisterCameraInfoTypes();
        QVERIFY(QMetaType::fromName(name).isValid());
    }

    // Add refuses a null handle by returning false and stores no entry, so a later lookup of the
    // id finds nothing.
    void registryRefusesNullHandle()
    {
        ZrCTLModuleList list;
        QVERIFY(!list.Add(QStringLiteral("IF0"), nullptr, nullptr));
        QVERIFY(!list.FindById(QStringLiteral("IF0"), false));
    }

    // Duplicate ids are accepted. FindById with false only looks and returns the earliest added
    // match; with true it also takes the module out of the list, and the test deletes it, so the
    // caller then owns it.
    void registryFindsFirstOfDuplicateIdsAndRemovesOnlyIt()
    {
        ZrCTLModuleList list;
        QVERIFY(list.Add(QStringLiteral("IF0"), &handleA, nullptr));
        QVERIFY(list.Add(QStringLiteral("IF0"), &handleB, nullptr));
        QCOMPARE(list.FindById(QStringLiteral("IF0"), false)->getHandle(),
                 static_cast<void *>(&handleA));
        QVERIFY(!list.FindById(QStringLiteral("if0"), false)); // case-sensitive

        ZrCTLModule *removed = list.FindById(QStringLiteral("IF0"), true);
        QVERIFY(removed);
        QCOMPARE(removed->getHandle(), static_cast<void *>(&handleA));
        delete removed;
        // Once the first duplicate is taken, the second becomes the match; taking it too leaves
        // nothing under the id.
        ZrCTLModule *left = list.FindById(QStringLiteral("IF0"), true);
        QVERIFY(left);
        QCOMPARE(left->getHandle(), static_cast<void *>(&handleB));
        delete left;
        QVERIFY(!list.FindById(QStringLiteral("IF0"), false));
    }

    // The user data given to Add is only held: Clear and the list's destructor must leave the
    // object alive, which the QPointer shows by staying non-null.
    void registryClearLeavesUserObjectsAlive()
    {
        QObject camera;
        QPointer<QObject> watch(&camera);
        {
            ZrCTLModuleList list;
            QVERIFY(list.Add(QStringLiteral("IF0/CAM-1"), &handleA, &camera));
            QCOMPARE(list.FindById(QStringLiteral("IF0/CAM-1"), false)->getUserData(), &camera);
            list.Clear();
            QVERIFY(!list.FindById(QStringLiteral("IF0/CAM-1"), false));
            // Add still works after Clear; this entry is left for the list's destructor to
            // discard.
            QVERIFY(list.Add(QStringLiteral("IF0/CAM-2"), &handleB, &camera));
        } // the destructor clears as well
        QVERIFY(!watch.isNull());
    }
};

LUMIVEX_TEST_MAIN(TestCameraRecords)
#include "tst_camera_records.moc"
