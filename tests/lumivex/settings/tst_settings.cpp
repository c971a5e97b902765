// The settings store: folders, the default files, validation and repair of
// lumivex.ini, and Get/Set.

#include "testsupport.h"
#include "zrcsettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Returns an empty string when the file cannot be opened, so a missing file reads the same as an
// empty one.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Truncate drops any earlier content. A failed open makes QVERIFY record the failure and return
// from this helper only, so the calling test keeps running.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The defect patterns as the file must hold them: rows "a" to "e", then "f".
struct DefMatch {
    // Five space-separated tokens per row. defectPatterns splits each row on ' ' and compares it
    // with keys "a" to "e" of the matching group.
    const char *rows[5];
    // Compared with key "f" as the decimal text given by QString::number.
    int code;
};

// Entry i belongs to group "DefMatch%02d" with the same i, so entry 0 is DefMatch00 and entry 33
// is DefMatch33. The count of 34 must match the group count checked in firstStartInEmptyHome and
// defectPatterns.
const DefMatch kDefMatch[34] = {
    {{"-1 -1 -1 -1 -1", "-1 0 0 0 -1", "-1 0 1 0 -1", "-1 0 0 0 -1", "-1 -1 -1 -1 -1"}, 111},
    {{"-1 -1 -1 -1 -1", "-1 0 0 0 -1", "-1 0 1 0 -1", "-1 1 0 0 -1", "-1 -1 -1 -1 -1"}, 111},
    {{"-1 -1 -1 -1 -1", "-1 0 0 1 -1", "-1 0 1 0 -1", "-1 0 0 0 -1", "-1 -1 -1 -1 -1"}, 111},
    {{"-1 -1 -1 -1 -1", "-1 0 0 0 -1", "-1 0 1 0 -1", "-1 0 0 1 -1", "-1 -1 -1 -1 -1"}, 111},
    {{"-1 -1 -1 -1 -1", "-1 1 0 0 -1", "-1 0 1 0 -1", "-1 0 0 0 -1", "-1 -1 -1 -1 -1"}, 111},
    {{"-1 -1 -1 -1 -1", "-1 0 0 0 -1", "-1 0 1 1 -1", "-1 0 0 0 -1", "-1 -1 -1 -1 -1"}, 112},
    {{"-1 -1 -1 -1 -1", "-1 0 0 0 -1", "-1 1 1 0 -1", "-1 0 0 0 -1", "-1 -1 -1 -1 -1"}, 112},
    {{"-1 -1 -1 -1 -1", "-1 0 0 0 -1", "-1 1 1 1 -1", "-1 0 0 0 -1", "-1 -1 -1 -1 -1"}, 112},
    {{"-1 -1 -1 -1 -1", "-1 0 0 0 -1", "-1 0 1 0 -1", "-1 0 1 0 -1", "-1 -1 -1 -1 -1"}, 111},
    {{"-1 -1 -1 -1 -1", "-1 0 1 0 -1", "-1 0 1 0 -1", "-1 0 0 0 -1", "-1 -1 -1 -1 -1"}, 111},
    {{"-1 -1 -1 -1 -1", "-1 0 1 0 -1", "-1 0 1 0 -1", "-1 0 1 0 -1", "-1 -1 -1 -1 -1"}, 111},
    {{"-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1", "-1 0 1 0 -1", "-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1"}, 111},
    {{"-1 -1 -1 -1 -1", "-1 -1 0 -1 -1", "-1 -1 1 -1 -1", "-1 -1 0 -1 -1", "-1 -1 -1 -1 -1"}, 112},
    {{"-1 -1 -1 -1 -1", "-1 -1 1 0 -1", "-1 1 1 0 -1", "-1 0 0 0 -1", "-1 -1 -1 -1 -1"}, 106},
    {{"-1 -1 -1 -1 -1", "-1 0 1 -1 -1", "-1 0 1 1 -1", "-1 0 0 0 -1", "-1 -1 -1 -1 -1"}, 108},
    {{"-1 -1 -1 -1 -1", "-1 0 0 0 -1", "-1 0 1 1 -1", "-1 0 1 -1 -1", "-1 -1 -1 -1 -1"}, 102},
    {{"-1 -1 -1 -1 -1", "-1 0 0 0 -1", "-1 1 1 0 -1", "-1 -1 1 0 -1", "-1 -1 -1 -1 -1"}, 104},
    {{"-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1", "0 0 1 1 -1", "-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1"}, 101},
    {{"-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1", "-1 1 1 0 0", "-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1"}, 105},
    {{"-1 -1 -1 -1 -1", "-1 0 1 0 -1", "-1 1 1 1 -1", "-1 1 1 1 -1", "-1 -1 -1 -1 -1"}, 102},
    {{"-1 -1 -1 -1 -1", "-1 1 1 1 -1", "-1 1 1 1 -1", "-1 0 1 0 -1", "-1 -1 -1 -1 -1"}, 108},
    {{"-1 -1 -1 -1 -1", "-1 1 1 0 -1", "-1 1 1 1 -1", "-1 1 1 0 -1", "-1 -1 -1 -1 -1"}, 104},
    {{"-1 -1 -1 -1 -1", "-1 0 1 1 -1", "-1 1 1 1 -1", "-1 0 1 1 -1", "-1 -1 -1 -1 -1"}, 102},
    {{"-1 -1 -1 -1 -1", "-1 0 -1 -1 -1", "-1 -1 1 -1 -1", "-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1"}, 102},
    {{"-1 -1 -1 -1 -1", "-1 -1 0 -1 -1", "-1 -1 1 -1 -1", "-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1"}, 103},
    {{"-1 -1 -1 -1 -1", "-1 -1 -1 0 -1", "-1 -1 1 -1 -1", "-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1"}, 104},
    {{"-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1", "-1 -1 1 0 -1", "-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1"}, 105},
    {{"-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1", "-1 -1 1 -1 -1", "-1 -1 -1 0 -1", "-1 -1 -1 -1 -1"}, 106},
    {{"-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1", "-1 -1 1 -1 -1", "-1 -1 0 -1 -1", "-1 -1 -1 -1 -1"}, 107},
    {{"-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1", "-1 -1 1 -1 -1", "-1 0 -1 -1 -1", "-1 -1 -1 -1 -1"}, 108},
    {{"-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1", "-1 0 1 -1 -1", "-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1"}, 101},
    {{"-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1", "0 1 1 1 1", "-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1"}, 109},
    {{"-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1", "1 1 1 1 0", "-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1"}, 110},
    {{"-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1", "0 1 1 1 0", "-1 -1 -1 -1 -1", "-1 -1 -1 -1 -1"}, 113},
};

// Entry i is the first list item under key "%02d" (for example "07") in both profiles.
const char *const kProfileColours[24] = {
    "#745143", "#c79381", "#5b7a9c", "#5a6c40", "#8280b0", "#5cbeac", "#e07c2f", "#445baa",
    "#c65261", "#5e3a6a", "#9fbd3f", "#e6a227", "#233f93", "#43954a", "#b43139", "#eec614",
    "#c15497", "#0088aa", "#f5f5f3", "#c8caca", "#a1a3a3", "#79797a", "#525456", "#313133",
};
// Second list item of the weighted profile only; the plain profile holds "1" there. The values are
// compared as text, so "1.033" must come back exactly as written, not just as an equal number.
const char *const kProfileWeights[24] = {
    "0.2176", "0.6475", "0.3846", "0.2937", "0.4757", "0.7803", "0.6027", "0.2507",
    "0.3915", "0.1426", "0.7993", "0.7869", "0.1327", "0.4616", "0.2732", "1.033",
    "0.3969", "0.3921", "1.415",  "1.032",  "0.6992", "0.4026", "0.1984", "0.06659",
};

} // namespace

// Most tests build a ZrCSettings on folders under m_root inside an inner scope and end that scope
// before opening the files with a plain QSettings. The file contents are only checked after the
// store is gone.
class TestSettings : public QObject
{
    Q_OBJECT

private:
    // Created once for the whole object. init() empties it before every test function and every
    // data row, so no test sees files left by another.
    QTemporaryDir m_root;
    // Handed to the ZrCSettings constructor as its config folder; lumivex.ini, ccprofiles.ini and
    // deffmatch.ini are looked for here.
    QString configDir() const
    {
        return m_root.path() + QStringLiteral("/config/Korvane GmbH/Lumivex");
    }
    // Handed to the constructor as the data folder; the repaired folder keys point here or into
    // its subfolders.
    QString dataDir() const { return m_root.path() + QStringLiteral("/docs/Lumivex"); }
    QString mainFile() const { return configDir() + QStringLiteral("/lumivex.ini"); }

private slots:
    // Qt Test runs this before each test function and before each row of a data-driven test.
    void init()
    {
        // Removing the root and creating it again leaves an empty folder that still has the same
        // path that m_root reports.
        QDir(m_root.path()).removeRecursively();
        QDir().mkpath(m_root.path());
    }

    // A fresh HOME has neither ~/.config nor ~/Documents: both trees are made whole.
    void firstStartInEmptyHome()
    {
        // Uses the real HOME rather than m_root, because only getInstance() picks its own folders.
        // The next check requires that HOME has no Documents folder yet.
        const QString home = qEnvironmentVariable("HOME");
        QVERIFY(!QDir(home + QStringLiteral("/Documents")).exists());
        // The first call creates the singleton. That call is what must build both trees and the
        // three files checked below.
        ZrCSettings &store = ZrCSettings::getInstance();
        // A second call must return the same object, not a new store.
        QCOMPARE(&store, &ZrCSettings::getInstance());
        QCOMPARE(store.configDir, home + QStringLiteral("/.config/Korvane GmbH/Lumivex"));
        QCOMPARE(store.dataDir, home + QStringLiteral("/Documents/Lumivex"));
        // The empty entry checks the data folder itself; the others are its five subfolders.
        for (const char *sub :
             {"", "/images", "/logs", "/ShadingCorr", "/DefectPixelCorr", "/FileAccess"})
            QVERIFY2(QDir(store.dataDir + QLatin1String(sub)).exists(), sub);
        // All three default files must be written during construction, without waiting for the
        // store to be destroyed.
        for (const char *file : {"/lumivex.ini", "/ccprofiles.ini", "/deffmatch.ini"})
            QVERIFY2(QFile::exists(store.configDir + QLatin1String(file)), file);
        // The folder keys hold the real folders, not repaired ones.
        QCOMPARE(store.Get("Directory", "LogFileDir", QVariant()).toString(),
                 store.dataDir + QStringLiteral("/logs"));
        // The patterns are readable in the run that wrote them.
        QCOMPARE(store.deffMatchSettings->group(), QString());
        // 34 is the length of kDefMatch.
        QCOMPARE(store.deffMatchSettings->childGroups().size(), 34);
        QCOMPARE(store.ccProfileSettings->childGroups(),
                 QStringList({"Profile SRGB", "Profile SRGB Weighted"}));
    }

    void defaultMainFile()
    {
        {
            // The scope ends at once, so the defaults reach lumivex.ini when the store is
            // destroyed.
            ZrCSettings store(configDir(), dataDir());
        }
        QSettings ini(mainFile(), QSettings::IniFormat);
        // Exactly these three groups; an extra group would fail here.
        QCOMPARE(ini.childGroups(), QStringList({"Directory", "MainWindow", "Settings"}));
        const QString d = dataDir();
        const QList<QPair<QString, QString>> expected = {
            {"MainWindow/OffsetX", "0"},
            {"MainWindow/OffsetY", "0"},
            {"MainWindow/Width", "800"},
            {"MainWindow/Height", "600"},
            {"Settings/LogEnabled", "0"},
            {"Settings/DebugLevel", "0"},
            {"Settings/DebugLevelZrF", "0"},
            {"Settings/FileLogging", "0"},
            {"Settings/WinDbg", "0"},
            {"Settings/FeatureVisibility", "2"},
            {"Settings/LastUsedTLType", "GEV"},
            {"Settings/SPEnabled", "0"},
            {"Settings/AutoSaveCount", "16"},
            {"Settings/AutoSaveFormat", "PNG"},
            {"Settings/LastUsedCLPort", ""},
            {"Settings/LSGraph1", ""},
            {"Settings/LSGraph2", ""},
            {"Settings/LSGraph3", ""},
            {"Settings/LSGraph4", ""},
            {"Settings/LSGraph5", ""},
            {"Settings/LSGraph6", ""},
            {"Settings/LSGraph7", ""},
            {"Settings/LSGraph8", ""},
            {"Directory/SaveImageDir", d},
            {"Directory/LogFileDir", d + "/logs"},
            {"Directory/SettingsFileDir", d},
            {"Directory/SPSettingsFileDir", d},
            {"Directory/SeqSettingsFileDir", d},
            {"Directory/LutSettingsFileDir", d},
            {"Directory/PDCSettingsFileDir", d},
            {"Directory/SHCSettingsFileDir", d},
            {"Directory/fileAccessFileDir", d},
        };
        // 4 MainWindow keys, 19 Settings keys and 9 Directory keys make 32. This count catches
        // extra keys that the per-key loop below would miss.
        QCOMPARE(ini.allKeys().size(), expected.size());
        for (const auto &[key, value] : expected) {
            QVERIFY2(ini.contains(key), qPrintable(key));
            // fileAccessFileDir is expected to be the data folder itself, not its FileAccess
            // subfolder.
            QCOMPARE(ini.value(key).toString(), value);
        }
    }

    // In "stored" and "expected", @ROOT stands for m_root and @DATA for dataDir(); repair() swaps
    // in the real paths before use.
    void repair_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        // FeatureVisibility keeps 3 and falls back to 0 for 4 or for text.
        QTest::newRow("visibility 3 stays") << "Settings/FeatureVisibility"
                                            << "3"
                                            << "3";
        QTest::newRow("visibility 4 -> 0") << "Settings/FeatureVisibility"
                                           << "4"
                                           << "0";
        QTest::newRow("visibility text -> 0") << "Settings/FeatureVisibility"
                                              << "high"
                                              << "0";
        QTest::newRow("count 1 stays") << "Settings/AutoSaveCount"
                                       << "1"
                                       << "1";
        QTest::newRow("count 10000 stays") << "Settings/AutoSaveCount"
                                           << "10000"
                                           << "10000";
        // AutoSaveCount keeps 1 and 10000 and falls back to 16 for 0 and 10001, just past each
        // end.
        QTest::newRow("count 0 -> 16") << "Settings/AutoSaveCount"
                                       << "0"
                                       << "16";
        QTest::newRow("count 10001 -> 16") << "Settings/AutoSaveCount"
                                           << "10001"
                                           << "16";
        // Lower-case "raw" and "png" stay as stored, while "JPG" and an empty value become "PNG".
        QTest::newRow("format raw stays") << "Settings/AutoSaveFormat"
                                          << "raw"
                                          << "raw";
        QTest::newRow("format png stays") << "Settings/AutoSaveFormat"
                                          << "png"
                                          << "png";
        QTest::newRow("format JPG -> PNG") << "Settings/AutoSaveFormat"
                                           << "JPG"
                                           << "PNG";
        QTest::newRow("format empty -> PNG") << "Settings/AutoSaveFormat"
                                             << ""
                                             << "PNG";
        // "u3v" stays in lower case, while an unknown type falls back to "GEV".
        QTest::newRow("tl type u3v stays") << "Settings/LastUsedTLType"
                                           << "u3v"
                                           << "u3v";
        QTest::newRow("tl type Custom -> GEV") << "Settings/LastUsedTLType"
                                               << "Custom"
                                               << "GEV";
        QTest::newRow("debug level camera bit stays") << "Settings/DebugLevel"
                                                      << "268435470"
                                                      << "268435470";
        QTest::newRow("debug level negative -> 0") << "Settings/DebugLevel"
                                                   << "-1"
                                                   << "0";
        QTest::newRow("log enabled text -> 0") << "Settings/LogEnabled"
                                               << "yes"
                                               << "0";
        QTest::newRow("sp enabled 1 stays") << "Settings/SPEnabled"
                                            << "1"
                                            << "1";
        // A missing folder is replaced with the data folder or with the subfolder that belongs to
        // that key.
        QTest::newRow("image dir missing -> D") << "Directory/SaveImageDir"
                                                << "@ROOT/gone"
                                                << "@DATA";
        QTest::newRow("log dir missing -> D/logs") << "Directory/LogFileDir"
                                                   << "@ROOT/gone"
                                                   << "@DATA/logs";
        // A path that names a regular file counts as missing; repair() creates file.txt for this
        // row.
        QTest::newRow("pdc dir is a file -> D/DefectPixelCorr") << "Directory/PDCSettingsFileDir"
                                                                << "@ROOT/file.txt"
                                                                << "@DATA/DefectPixelCorr";
        QTest::newRow("shc dir missing -> D/ShadingCorr") << "Directory/SHCSettingsFileDir"
                                                          << "@ROOT/gone"
                                                          << "@DATA/ShadingCorr";
        QTest::newRow("existing dir stays") << "Directory/LutSettingsFileDir"
                                            << "@ROOT"
                                            << "@ROOT";
        // fileAccessFileDir keeps a path that does not exist, so its value is not checked.
        QTest::newRow("file access dir never tested") << "Directory/fileAccessFileDir"
                                                      << "@ROOT/gone"
                                                      << "@ROOT/gone";
        // A key the store does not know is kept as written.
        QTest::newRow("user key untouched") << "Settings/MyOwnKey"
                                            << "anything"
                                            << "anything";
    }

    void repair()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        // Only @ROOT can occur in a stored value; expected values may also name @DATA.
        stored.replace("@ROOT", m_root.path());
        expected.replace("@ROOT", m_root.path()).replace("@DATA", dataDir());
        // Makes @ROOT/file.txt an existing regular file for the row that stores it as a folder.
        writeFile(m_root.path() + "/file.txt", "x");
        {
            ZrCSettings store(configDir(), dataDir());
            // section() splits "Settings/AutoSaveCount" into the group "Settings" and the key
            // "AutoSaveCount". The first store is destroyed at once, which writes the raw value to
            // the file.
            store.Set(key.section('/', 0, 0), key.section('/', 1), stored);
        }
        {
            // The second store reads the file back and must repair the value while it is being
            // constructed, before Get is called.
            ZrCSettings store(configDir(), dataDir());
            QCOMPARE(store.Get(key.section('/', 0, 0), key.section('/', 1), QVariant()).toString(),
                     expected);
        }
        // Checked after the second store is destroyed, so the repaired value must also have
        // reached the file.
        QSettings ini(mainFile(), QSettings::IniFormat);
        QCOMPARE(ini.value(key).toString(), expected);
    }

    // An empty lumivex.ini gets exactly the tested keys, with their repair values.
    void emptyFileGetsRepairValues()
    {
        // Unlike the other tests, the config folder is made by hand so that an existing, empty
        // lumivex.ini is in place before the store starts.
        QDir().mkpath(configDir());
        writeFile(mainFile(), "");
        {
            // Here the store only validates; since the file exists, it must not write the full
            // default set.
            ZrCSettings store(configDir(), dataDir());
        }
        QSettings ini(mainFile(), QSettings::IniFormat);
        // No MainWindow group: only the keys the store validates are added, each with its fallback
        // value.
        QCOMPARE(ini.childGroups(), QStringList({"Directory", "Settings"}));
        // The 18 added keys are the validated Settings and Directory keys; fileAccessFileDir is
        // not among them, as the last check confirms.
        QCOMPARE(ini.allKeys().size(), 18);
        QCOMPARE(ini.value("Settings/FeatureVisibility").toString(), QString("0"));
        QCOMPARE(ini.value("Settings/AutoSaveCount").toString(), QString("16"));
        QCOMPARE(ini.value("Settings/AutoSaveFormat").toString(), QString("PNG"));
        QCOMPARE(ini.value("Settings/LastUsedTLType").toString(), QString("GEV"));
        QCOMPARE(ini.value("Directory/SaveImageDir").toString(), dataDir());
        QCOMPARE(ini.value("Directory/PDCSettingsFileDir").toString(),
                 dataDir() + "/DefectPixelCorr");
        QCOMPARE(ini.value("Directory/SHCSettingsFileDir").toString(), dataDir() + "/ShadingCorr");
        QVERIFY(!ini.contains("Directory/fileAccessFileDir"));
    }

    // Damaged bytes in the file: the keys are repaired and the store still works.
    void damagedFile()
    {
        QDir().mkpath(configDir());
        // Stray bytes, a group header with no closing bracket, a doubled "=" and a key with no
        // value.
        writeFile(
            mainFile(),
            QByteArray("\x00\xff[Settings\nAutoSaveCount==\n\x01[Directory]\nSaveImageDir\n", 58));
        {
            // The store must start on this file and still answer Get with the repaired values.
            ZrCSettings store(configDir(), dataDir());
            QCOMPARE(store.Get("Settings", "AutoSaveCount", QVariant()).toInt(), 16);
            QCOMPARE(store.Get("Directory", "SaveImageDir", QVariant()).toString(), dataDir());
        }
        // The repairs reach the file.
        QSettings ini(mainFile(), QSettings::IniFormat);
        // A fresh QSettings sees the repairs once the store is destroyed.
        QCOMPARE(ini.value("Settings/AutoSaveCount").toString(), QString("16"));
        QCOMPARE(ini.value("Directory/SaveImageDir").toString(), dataDir());
    }

    void existingFilesAreKept()
    {
        // Both side files exist before the store starts; one is empty and one holds a group the
        // store does not know.
        QDir().mkpath(configDir());
        writeFile(configDir() + "/ccprofiles.ini", "");
        writeFile(configDir() + "/deffmatch.ini", "[Mine]\na=1\n");
        {
            ZrCSettings store(configDir(), dataDir());
            // An existing ccprofiles.ini is used as it is, even when it is empty, instead of being
            // filled with the two profiles.
            QVERIFY(store.ccProfileSettings->childGroups().isEmpty());
            QCOMPARE(store.deffMatchSettings->childGroups(), QStringList("Mine"));
        }
        // Byte for byte unchanged after the store is destroyed, so the store neither rewrote these
        // files nor added to them.
        QCOMPARE(readFile(configDir() + "/ccprofiles.ini"), QString());
        QCOMPARE(readFile(configDir() + "/deffmatch.ini"), QString("[Mine]\na=1\n"));
    }

    void subfolderComesBack()
    {
        {
            // The first store builds the whole data tree, including ShadingCorr.
            ZrCSettings store(configDir(), dataDir());
        }
        QVERIFY(QDir(dataDir() + "/ShadingCorr").removeRecursively());
        // A later construction must create the subfolder again, not only on the first start.
        ZrCSettings store(configDir(), dataDir());
        QVERIFY(QDir(dataDir() + "/ShadingCorr").exists());
    }

    void colourProfiles()
    {
        {
            ZrCSettings store(configDir(), dataDir());
        }
        QSettings ini(configDir() + "/ccprofiles.ini", QSettings::IniFormat);
        QCOMPARE(ini.childGroups(), QStringList({"Profile SRGB", "Profile SRGB Weighted"}));
        // Both profiles share the colours; only the second item differs, either the weight or "1".
        for (const bool weighted : {false, true}) {
            ini.beginGroup(weighted ? "Profile SRGB Weighted" : "Profile SRGB");
            QStringList keys;
            // Expected keys "00" to "23" in this order, matching the order childKeys() must
            // return.
            for (int i = 0; i < 24; ++i)
                keys << QString::asprintf("%02d", i);
            QCOMPARE(ini.childKeys(), keys);
            for (int i = 0; i < 24; ++i) {
                // Each key holds a two-item list, for example key "00" in the weighted profile
                // holds ["#745143", "0.2176"].
                const QStringList expected{kProfileColours[i], weighted ? kProfileWeights[i] : "1"};
                QCOMPARE(ini.value(keys[i]).toStringList(), expected);
            }
            ini.endGroup();
        }
        // The form in the file itself: list items joined by a comma and a blank.
        const QString text = readFile(configDir() + "/ccprofiles.ini");
        // QSettings writes a space in a section name as %20 and joins list items with ", ". This
        // pins the file's text to that form.
        QVERIFY(text.contains("[Profile%20SRGB%20Weighted]\n00=#745143, 0.2176\n"));
        QVERIFY(text.contains("23=#313133, 0.06659\n"));
    }

    void defectPatterns()
    {
        {
            ZrCSettings store(configDir(), dataDir());
        }
        QSettings ini(configDir() + "/deffmatch.ini", QSettings::IniFormat);
        QStringList groups;
        // Expected group names "DefMatch00" to "DefMatch33", in this order.
        for (int i = 0; i < 34; ++i)
            groups << QString::asprintf("DefMatch%02d", i);
        QCOMPARE(ini.childGroups(), groups);
        for (int i = 0; i < 34; ++i) {
            ini.beginGroup(groups[i]);
            // Exactly six keys per group: the five rows and "f".
            QCOMPARE(ini.childKeys(), QStringList({"a", "b", "c", "d", "e", "f"}));
            for (int row = 0; row < 5; ++row) {
                // 'a' + row gives the keys "a" to "e" for rows 0 to 4.
                const QString key(QChar('a' + row));
                QCOMPARE(ini.value(key).toStringList(), QString(kDefMatch[i].rows[row]).split(' '));
            }
            QCOMPARE(ini.value("f").toString(), QString::number(kDefMatch[i].code));
            ini.endGroup();
        }
    }

    void getAndSet()
    {
        ZrCSettings store(configDir(), dataDir());
        // A missing key gives back the default that was passed in.
        QCOMPARE(store.Get("Settings", "NoSuchKey", 42).toInt(), 42);
        const QVariant absent = store.Get("Settings", "NoSuchKey", QVariant());
        // With an invalid QVariant as the default, a missing key stays invalid, which is how other
        // tests tell "absent" from an empty value.
        QVERIFY(!absent.isValid());
        QCOMPARE(absent.toString(), QString());
        // Visible at once, before any write to disk.
        store.Set("Settings", "AutoSaveFormat", "BMP");
        QCOMPARE(store.Get("Settings", "AutoSaveFormat", "PNG").toString(), QString("BMP"));
        // No group stays open between calls.
        store.Set("Directory", "Nested", 1);
        // A Get on "Settings" after a Set on "Directory" must still find the key, so each call
        // names its own group.
        QCOMPARE(store.Get("Settings", "AutoSaveFormat", "x").toString(), QString("BMP"));
        // The same key name under another group is not found.
        QVERIFY(!store.Get("Directory", "AutoSaveFormat", QVariant()).isValid());
    }

    void changesReachFileAtDestruction()
    {
        {
            ZrCSettings store(configDir(), dataDir());
            // An unsigned value above the signed 16-bit range; after destruction it must read back
            // as the same number through toUInt().
            store.Set("Settings", "DebugLevel", 0x10000002u);
        }
        QSettings ini(mainFile(), QSettings::IniFormat);
        QCOMPARE(ini.value("Settings/DebugLevel").toUInt(), 0x10000002u);
    }
};

LUMIVEX_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
