// The feature browser over the remote device of a simulated GigE Vision camera: the
// tree model built from the SDK's walk, its values and writes, and re-reads.
#include "cameratest.h"
#include "zrccamera.h"
#include "zrccameramanager.h"
#include "zrcfeaturemanager.h"

#include "features/zrcfeaturetreemodel.h"

#include "testsupport.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace CameraTest;

namespace {

QModelIndex findIndex(const QAbstractItemModel &model, const QString &name,
                      const QModelIndex &parent = QModelIndex())
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex child = model.index(row, 0, parent);
        if (child.data(ZrCFeatureTreeModel::FeatureNameRole).toString() == name)
            return child;
        const QModelIndex found = findIndex(model, name, child);
        if (found.isValid())
            return found;
    }
    return QModelIndex();
}

QModelIndex valueIndex(const QAbstractItemModel &model, const QString &name)
{
    const QModelIndex index = findIndex(model, name);
    return index.isValid() ? index.siblingAtColumn(1) : QModelIndex();
}

} // namespace

class TestFeatureBrowser : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZrCCameraManager> manager;
    std::unique_ptr<Control> control;
    ZrCCamera *camera = nullptr;
    ZrCFeatureManager *remote = nullptr;
    QString key;

    // Port writes the simulated camera saw since the journal was last cleared.
    QStringList portWrites() const
    {
        QStringList writes;
        for (const QString &line : control->journalText().split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("GCWritePort")))
                writes << line;
        return writes;
    }
    void set(const char *name, const QVariant &value) { QVERIFY(remote->SetValue(name, value)); }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(initSdk());
        control.reset(new Control("gev"));
        QVERIFY(control->ok());
        const int index = systemIndex("GEV");
        QVERIFY(index >= 0);
        manager.reset(new ZrCCameraManager(unsigned(index)));
        const ZrCCameraInfo info = findCamera(*manager, QStringLiteral("SIM-GEV-0001"));
        QVERIFY(info.system);
        key = ZrCCameraKey(info);
        camera = manager->OpenCamera(info, ZR_DEVICE_ACCESS_CONTROL);
        QVERIFY(camera);
        remote = camera->remoteDeviceFeatureManager;
        QVERIFY(remote);
    }
    void cleanupTestCase()
    {
        if (manager)
            manager->CloseCamera(key);
        manager.reset();
        ZrLibClose();
    }

    // --- The tree model ---

    void treeFollowsVisibilityAndLevels_data()
    {
        QTest::addColumn<int>("visibility");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("beginnerChildParent");
        const QStringList never = {"TestInvisible", "TestUnavailable", "TestHiddenRoot", "TestHiddenFeature"};
        QTest::newRow("beginner") << 0 << QStringList{"TestBeginner", "TestNestedInteger", "TestBeginnerChild"}
                                  << (QStringList{"TestExpert", "TestGuru", "TestGuruCategory"} + never)
                                  << "TestBeginner";
        QTest::newRow("expert") << 1 << QStringList{"TestBeginner", "TestExpert", "TestBeginnerChild"}
                                << (QStringList{"TestGuru", "TestGuruCategory"} + never) << "TestExpert";
        QTest::newRow("guru") << 2
                              << QStringList{"TestBeginner", "TestExpert", "TestGuru", "TestGuruCategory",
                                             "TestBeginnerChild"}
                              << never << "TestGuruCategory";
    }
    // The Guru-only category's Beginner child goes where the level rule puts it when
    // the category is dropped: under the last feature kept before it.
    void treeFollowsVisibilityAndLevels()
    {
        QFETCH(int, visibility);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        QFETCH(QString, beginnerChildParent);
        ZrCFeatureTreeModel model(remote, visibility, false);
        QVERIFY(model.rowCount() > 0);
        for (const QString &name : shown)
            QVERIFY2(findIndex(model, name).isValid(), qPrintable(name));
        for (const QString &name : hidden)
            QVERIFY2(!findIndex(model, name).isValid(), qPrintable(name));
        const QModelIndex child = findIndex(model, QStringLiteral("TestBeginnerChild"));
        QCOMPARE(child.parent().data(ZrCFeatureTreeModel::FeatureNameRole).toString(), beginnerChildParent);
        // Nested categories keep their depth; the root category is never a row.
        const QModelIndex nested = findIndex(model, QStringLiteral("TestNestedInteger"));
        QCOMPARE(nested.parent().data(ZrCFeatureTreeModel::FeatureNameRole).toString(), QString("TestNestedLevel3"));
        QCOMPARE(nested.parent().parent().parent().data(ZrCFeatureTreeModel::FeatureNameRole).toString(),
                 QString("TestNested"));
        QVERIFY(!findIndex(model, QStringLiteral("Root")).isValid());
        const QModelIndex control = findIndex(model, QStringLiteral("TestControl"));
        QCOMPARE(control.data(Qt::FontRole).value<QFont>().weight(), QFont::Bold);
        QVERIFY(!control.siblingAtColumn(1).data(Qt::DisplayRole).isValid());
        QVERIFY(!control.siblingAtColumn(1).data(Qt::FontRole).isValid());
    }

    void valueText_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<QVariant>("text");
        QTest::newRow("integer") << QByteArray("TestInteger") << QVariant(48) << QVariant("48");
        QTest::newRow("integer 64") << QByteArray("TestInteger64") << QVariant(qint64(-1099511627776))
                                    << QVariant("-1099511627776");
        QTest::newRow("hexadecimal") << QByteArray("TestHex") << QVariant(31) << QVariant("0x1F");
        QTest::newRow("ipv4") << QByteArray("TestIPv4Address") << QVariant(qint64(0xC0A80001))
                              << QVariant("192.168.0.1");
        QTest::newRow("mac") << QByteArray("TestMACAddress") << QVariant(qint64(0x001A2B3C4D5E))
                             << QVariant("00-1A-2B-3C-4D-5E");
        QTest::newRow("mac override") << QByteArray("GevMACAddress") << QVariant() << QVariant("00-0C-DF-00-00-01");
        QTest::newRow("boolean on") << QByteArray("TestBoolean") << QVariant(true) << QVariant("On");
        QTest::newRow("float fixed") << QByteArray("TestFloatFixed") << QVariant(-999.5) << QVariant("-999.500 mm");
        QTest::newRow("float scientific") << QByteArray("TestFloatScientific") << QVariant(0.00123)
                                          << QVariant("1.23E-03 s");
        QTest::newRow("string") << QByteArray("TestString") << QVariant("hello") << QVariant("hello");
        QTest::newRow("enumeration") << QByteArray("TestEnumeration") << QVariant(1) << QVariant("Beta");
        QTest::newRow("enumeration without entry") << QByteArray("TestEnumOrphan") << QVariant() << QVariant("");
        QTest::newRow("command") << QByteArray("TestCommand") << QVariant() << QVariant("(command)");
        QTest::newRow("register") << QByteArray("TestRegister") << QVariant() << QVariant();
    }
    void valueText()
    {
        QFETCH(QByteArray, name);
        QFETCH(QVariant, written);
        QFETCH(QVariant, text);
        if (written.isValid())
            set(name.constData(), written);
        ZrCFeatureTreeModel model(remote, 2, false);
        const QModelIndex value = valueIndex(model, QString::fromLatin1(name));
        QVERIFY(value.isValid());
        if (QByteArray(QTest::currentDataTag()) == "mac override") {
            // The camera reports no representation: the embedded override gives the MAC form.
            ZrCFeatureData raw;
            QVERIFY(remote->GetData(name.constData(), raw));
            QVERIFY(raw.info.representation != 6);
            QVERIFY(QRegularExpression("^([0-9A-F]{2}-){5}[0-9A-F]{2}$")
                        .match(value.data().toString())
                        .hasMatch());
            return;
        }
        QCOMPARE(value.data(), text);
        const QString tooltip = value.data(Qt::ToolTipRole).toString();
        QVERIFY2(tooltip.endsWith(QStringLiteral("\nGenICam Name: ") + QString::fromLatin1(name) + "\n"),
                 qPrintable(tooltip));
    }

    // Floats in the default locale's notation, without its group separators, the
    // blank before the unit kept when there is none.
    void floatText_data()
    {
        QTest::addColumn<int>("notation");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("text");
        QTest::newRow("fixed") << 1 << 2 << "us" << "1234567.50 us";
        QTest::newRow("general, no unit") << 0 << 8 << "" << "1234567.5 ";
    }
    void floatText()
    {
        QFETCH(int, notation);
        QFETCH(int, precision);
        QFETCH(QString, unit);
        QFETCH(QString, text);
        ZrCFeatureData data;
        data.info.interfaceType = ZR_FEATURE_FLOAT;
        data.info.notation = uint8_t(notation);
        data.info.precision = precision;
        qstrncpy(data.info.unit, unit.toUtf8().constData(), sizeof data.info.unit);
        data.value = 1234567.5;
        QCOMPARE(ZrCFeatureTreeModel::ValueText(data).toString(), text);
        const QLocale german(QLocale::German, QLocale::Germany);
        QLocale::setDefault(german);
        const QString grouped = ZrCFeatureTreeModel::ValueText(data).toString();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(grouped, QString(text).replace('.', ','));
    }

    void flagsFollowLockAndAccess_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("flags");
        QTest::newRow("integer") << "TestInteger" << false << 35;
        QTest::newRow("boolean") << "TestBoolean" << false << 51;
        QTest::newRow("locked") << "TestLocked" << false << 1;
        QTest::newRow("read-only integer") << "TestInteger" << true << 1;
        QTest::newRow("read-only boolean") << "TestBoolean" << true << 17;
    }
    void flagsFollowLockAndAccess()
    {
        QFETCH(QString, name);
        QFETCH(bool, readOnly);
        QFETCH(int, flags);
        ZrCFeatureTreeModel model(remote, 2, readOnly);
        QCOMPARE(int(model.flags(valueIndex(model, name))), flags);
        QCOMPARE(int(model.flags(findIndex(model, name))), 33);
    }

    // Writing what the cell holds reaches no register; a command runs only for true.
    void setDataWritesOnlyChanges()
    {
        set("TestInteger", 48);
        ZrCFeatureTreeModel model(remote, 2, false);
        QSignalSpy commands(&model, &ZrCFeatureTreeModel::commandFeatureClicked);
        const QModelIndex integer = valueIndex(model, QStringLiteral("TestInteger"));
        const QModelIndex command = valueIndex(model, QStringLiteral("TestCommand"));
        control->journalClear();
        QVERIFY(model.setData(integer, qint64(48)));
        QVERIFY(model.setData(command, false));
        QVERIFY(!model.setData(integer, qint64(52), Qt::CheckStateRole));
        QCOMPARE(portWrites(), QStringList());
        QVERIFY(model.setData(integer, qint64(52)));
        QCOMPARE(portWrites().size(), 1);
        QCOMPARE(integer.data().toString(), QString("52"));
        QVERIFY(model.setData(command, true));
        QCOMPARE(commands.size(), 1);
        const QModelIndex boolean = valueIndex(model, QStringLiteral("TestBoolean"));
        const bool was = boolean.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        QVERIFY(model.setData(boolean, was ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole));
        QVariant now;
        QVERIFY(remote->GetValue("TestBoolean", now, false, true));
        QCOMPARE(now.toBool(), !was);
    }

    // An invalidation re-reads the whole record: value, range and lock follow the camera.
    void invalidationRereadsRecord()
    {
        set("TLParamsLocked", 0);
        set("OffsetX", 0);
        QVariant fullWidth;
        QVERIFY(remote->GetValue("Width", fullWidth));
        set("Width", 320);
        ZrCFeatureTreeModel model(remote, 2, false);
        const QModelIndex width = valueIndex(model, QStringLiteral("Width"));
        const qint64 maxBefore = width.data(ZrCFeatureTreeModel::FeatureDataRole).value<ZrCFeatureData>().info.intMax;
        QVERIFY(model.flags(width) & Qt::ItemIsEditable);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        set("OffsetX", 64);
        set("TLParamsLocked", 1);
        emit remote->featureInvalidated(QStringLiteral("Width"));
        const ZrCFeatureData after = width.data(ZrCFeatureTreeModel::FeatureDataRole).value<ZrCFeatureData>();
        QCOMPARE(after.info.intMax, maxBefore - 64);
        QVERIFY(!(model.flags(width) & Qt::ItemIsEditable));
        QCOMPARE(changed.size(), 1);
        set("TLParamsLocked", 0);
        set("OffsetX", 0);
        set("Width", fullWidth);
        // A changed value is shown; an unknown name changes nothing.
        set("TestInteger", 100);
        model.OnFeatureInvalidated(QStringLiteral("TestInteger"));
        QCOMPARE(valueIndex(model, QStringLiteral("TestInteger")).data().toString(), QString("100"));
        model.OnFeatureInvalidated(QStringLiteral("NoSuchFeature"));
    }
};

LUMIVEX_TEST_MAIN(TestFeatureBrowser)
#include "tst_featurebrowser.moc"
