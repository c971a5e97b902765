/*
 * Builds the configuration folder and the data folder from Qt standard locations, creates the
 * folder tree, then opens the main INI file, writing defaults when it is absent or validating and
 * repairing its tested keys when present. Two more INI files, colour-correction profiles and
 * defect-match patterns, are written with built-in contents only when missing. Get and Set reach
 * the main file under one mutex, and SerializedSettings takes the same mutex for Qt's deferred
 * write. The other two stores are plain QSettings without that lock.
 */
#include "zrcsettings.h"

#include "zrcutil.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <array>

namespace {

// The organisation folder appears only in the configuration path; the data folder uses just the
// application name.
const QString kOrganisationFolder = QStringLiteral("Korvane GmbH");
const QString kApplicationFolder = QStringLiteral("Lumivex");

const QString kGroupMainWindow = QStringLiteral("MainWindow");
const QString kGroupSettings = QStringLiteral("Settings");
const QString kGroupDirectory = QStringLiteral("Directory");

// QSettings writes its pending changes from the event loop of its thread; this
// takes the store's lock for that write, so that it never runs beside a Get or Set
// of another thread.
class SerializedSettings : public QSettings
{
public:
    // Holds a reference to the mutex; the owning ZrCSettings destroys this object before the mutex
    // it owns.
    SerializedSettings(const QString &fileName, std::mutex &mutex)
        : QSettings(fileName, QSettings::IniFormat), m_mutex(mutex)
    {}

protected:
    bool event(QEvent *event) override
    {
        // UpdateRequest is the event QSettings posts to itself to write pending changes back to
        // the file.
        if (event->type() == QEvent::UpdateRequest) {
            std::lock_guard<std::mutex> lock(m_mutex);
            return QSettings::event(event);
        }
        return QSettings::event(event);
    }

private:
    std::mutex &m_mutex;
};

void makePath(const QString &path)
{
    // Failure shows later: the folder keys are repaired to what exists.
    QDir().mkpath(path);
}

} // namespace

// A function-local static, made on the first call; C++ makes that initialisation thread-safe.
ZrCSettings &ZrCSettings::getInstance()
{
    static ZrCSettings instance(defaultConfigDir(), defaultDataDir());
    return instance;
}

// Gives <generic config location>/<organisation>/<application>.
QString ZrCSettings::defaultConfigDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QLatin1Char('/') + kOrganisationFolder + QLatin1Char('/') + kApplicationFolder;
}

QString ZrCSettings::defaultDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/')
        + kApplicationFolder;
}

// The folders are created before any INI file is opened, so the folder strings used as defaults
// and repairs already exist.
ZrCSettings::ZrCSettings(const QString &configFolder, const QString &dataFolder)
    : dataDir(dataFolder), configDir(configFolder)
{
    makePath(configDir);
    makePath(dataDir);
    // Example: a data folder D gives D/images, D/logs, D/ShadingCorr, D/DefectPixelCorr and
    // D/FileAccess.
    imagesDir = dataDir + QStringLiteral("/images");
    logsDir = dataDir + QStringLiteral("/logs");
    shadingDir = dataDir + QStringLiteral("/ShadingCorr");
    defectPixelDir = dataDir + QStringLiteral("/DefectPixelCorr");
    fileAccessDir = dataDir + QStringLiteral("/FileAccess");
    for (const QString *dir : {&imagesDir, &logsDir, &shadingDir, &defectPixelDir, &fileAccessDir})
        makePath(*dir);

    const QString mainFile = configDir + QStringLiteral("/lumivex.ini");
    mainSettings = std::make_unique<SerializedSettings>(mainFile, _mutex);
    // An existing file is repaired key by key; a missing one gets a full set of defaults.
    if (QFileInfo::exists(mainFile))
        _validate();
    else
        _createDefault();

    const QString ccFile = configDir + QStringLiteral("/ccprofiles.ini");
    ccProfileSettings = new QSettings(ccFile, QSettings::IniFormat);
    if (!QFileInfo::exists(ccFile))
        _createDefaultCCM();

    const QString deffFile = configDir + QStringLiteral("/deffmatch.ini");
    deffMatchSettings = new QSettings(deffFile, QSettings::IniFormat);
    if (!QFileInfo::exists(deffFile))
        _createDefaultDeffMatch();
}

// The main store is released under the lock, so its final write cannot run beside a Get or Set
// still in progress.
ZrCSettings::~ZrCSettings()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        mainSettings.reset();
    }
    delete ccProfileSettings;
    delete deffMatchSettings;
}

// The group prefix is state of the QSettings object, so beginGroup, value and endGroup must run
// under one lock, or another thread's group would mix in.
QVariant ZrCSettings::Get(const QString &group, const QString &key, const QVariant &defaultValue)
{
    std::lock_guard<std::mutex> lock(_mutex);
    mainSettings->beginGroup(group);
    QVariant value = mainSettings->value(key, defaultValue);
    mainSettings->endGroup();
    return value;
}

void ZrCSettings::Set(const QString &group, const QString &key, const QVariant &value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    mainSettings->beginGroup(group);
    mainSettings->setValue(key, value);
    mainSettings->endGroup();
}

// --- lumivex.ini ---

namespace {

// Any value that converts to unsigned passes for these keys; FeatureVisibility, which is not
// listed, gets its own range check.
const QStringList kUnsignedKeys = {
    QStringLiteral("LogEnabled"),  QStringLiteral("DebugLevel"), QStringLiteral("DebugLevelZrF"),
    QStringLiteral("FileLogging"), QStringLiteral("WinDbg"),     QStringLiteral("SPEnabled"),
};

// Tested keys of group "Directory", in the order of the validation walk.
const QStringList kFolderKeys = {
    QStringLiteral("SaveImageDir"),       QStringLiteral("LogFileDir"),
    QStringLiteral("SettingsFileDir"),    QStringLiteral("SPSettingsFileDir"),
    QStringLiteral("SeqSettingsFileDir"), QStringLiteral("LutSettingsFileDir"),
    QStringLiteral("PDCSettingsFileDir"), QStringLiteral("SHCSettingsFileDir"),
};

// defaultValue is written into a new file, and repairValue replaces a value that fails validation.
// They can differ: FeatureVisibility starts at 2 but is repaired to 0.
struct SettingsKey {
    const char *key;
    QVariant defaultValue;
    QVariant repairValue;
};

// Tested keys of group "Settings", in the order of the validation walk.
const std::array<SettingsKey, 10> &testedSettingsKeys()
{
    static const std::array<SettingsKey, 10> keys{{
        {"LogEnabled", 0, 0},
        {"DebugLevel", 0, 0},
        {"DebugLevelZrF", 0, 0},
        {"FileLogging", 0, 0},
        {"WinDbg", 0, 0},
        {"FeatureVisibility", 2, 0},
        {"LastUsedTLType", QStringLiteral("GEV"), QStringLiteral("GEV")},
        {"SPEnabled", 0, 0},
        {"AutoSaveCount", 16, 16},
        {"AutoSaveFormat", QStringLiteral("PNG"), QStringLiteral("PNG")},
    }};
    return keys;
}

} // namespace

// Only the keys in testedSettingsKeys are checked later. LastUsedCLPort, LSGraph1..8 and
// fileAccessFileDir are written here once and never validated.
void ZrCSettings::_createDefault()
{
    mainSettings->beginGroup(kGroupMainWindow);
    mainSettings->setValue(QStringLiteral("OffsetX"), 0);
    mainSettings->setValue(QStringLiteral("OffsetY"), 0);
    mainSettings->setValue(QStringLiteral("Width"), 800);
    mainSettings->setValue(QStringLiteral("Height"), 600);
    mainSettings->endGroup();

    mainSettings->beginGroup(kGroupSettings);
    for (const SettingsKey &entry : testedSettingsKeys())
        mainSettings->setValue(QLatin1String(entry.key), entry.defaultValue);
    mainSettings->setValue(QStringLiteral("LastUsedCLPort"), QString());
    for (int graph = 1; graph <= 8; ++graph)
        mainSettings->setValue(QStringLiteral("LSGraph%1").arg(graph), QString());
    mainSettings->endGroup();

    mainSettings->beginGroup(kGroupDirectory);
    for (const QString &key : kFolderKeys)
        mainSettings->setValue(key, key == QLatin1String("LogFileDir") ? logsDir : dataDir);
    mainSettings->setValue(QStringLiteral("fileAccessFileDir"), dataDir);
    mainSettings->endGroup();

    // The defaults are written to disk at once instead of waiting for the deferred write.
    mainSettings->sync();
}

// A key that is absent reads as an invalid QVariant, fails validation and is replaced. Keys
// outside the two lists, such as the MainWindow group, are left as they are.
void ZrCSettings::_validate()
{
    mainSettings->beginGroup(kGroupSettings);
    for (const SettingsKey &entry : testedSettingsKeys()) {
        const QString key = QLatin1String(entry.key);
        if (!_isKeyValid(key, mainSettings->value(key, QVariant())))
            mainSettings->setValue(key, entry.repairValue);
    }
    mainSettings->endGroup();

    mainSettings->beginGroup(kGroupDirectory);
    for (const QString &key : kFolderKeys) {
        if (_isKeyValid(key, mainSettings->value(key, QVariant())))
            continue;
        // Repairs send the defect-pixel and shading keys to their own subfolders, although new
        // files point them at dataDir.
        if (key == QLatin1String("LogFileDir"))
            mainSettings->setValue(key, logsDir);
        else if (key == QLatin1String("PDCSettingsFileDir"))
            mainSettings->setValue(key, defectPixelDir);
        else if (key == QLatin1String("SHCSettingsFileDir"))
            mainSettings->setValue(key, shadingDir);
        else
            mainSettings->setValue(key, dataDir);
    }
    mainSettings->endGroup();

    mainSettings->sync();
}

// The checks run in order and a key matching none of them is invalid. For example,
// FeatureVisibility "3" passes, while "4" and "abc" fail.
bool ZrCSettings::_isKeyValid(const QString &key, const QVariant &value)
{
    if (!value.isValid())
        return false;
    bool ok = false;
    if (kUnsignedKeys.contains(key)) {
        value.toUInt(&ok);
        return ok;
    }
    if (key == QLatin1String("FeatureVisibility"))
        return value.toUInt(&ok) < 4 && ok;
    if (key == QLatin1String("LastUsedTLType"))
        return ZrCUtil::IsValidTLType(value.toString());
    if (key == QLatin1String("AutoSaveCount")) {
        const int count = value.toInt(&ok);
        // A count of 0, 10001 or one that does not parse is rejected and repaired to 16.
        return ok && count >= 1 && count <= 10000;
    }
    if (key == QLatin1String("AutoSaveFormat")) {
        const QString format = value.toString();
        // Matching ignores case, so "png" passes and is kept as stored.
        for (const char *accepted : {"PNG", "BMP", "RAW"}) {
            if (format.compare(QLatin1String(accepted), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
    if (kFolderKeys.contains(key))
        return ZrCUtil::ValidateDir(value.toString());
    return false;
}

// --- ccprofiles.ini ---

void ZrCSettings::_createDefaultCCM()
{
    struct Patch {
        const char *colour;
        const char *weight;
    };
    // Each entry becomes a two-element list stored under keys "00" to "23". For example, index 5
    // gives ["#5cbeac", "1"] in Profile SRGB and ["#5cbeac", "0.7803"] in Profile SRGB Weighted.
    static constexpr std::array<Patch, 24> patches{{
        {"#745143", "0.2176"}, {"#c79381", "0.6475"}, {"#5b7a9c", "0.3846"}, {"#5a6c40", "0.2937"},
        {"#8280b0", "0.4757"}, {"#5cbeac", "0.7803"}, {"#e07c2f", "0.6027"}, {"#445baa", "0.2507"},
        {"#c65261", "0.3915"}, {"#5e3a6a", "0.1426"}, {"#9fbd3f", "0.7993"}, {"#e6a227", "0.7869"},
        {"#233f93", "0.1327"}, {"#43954a", "0.4616"}, {"#b43139", "0.2732"}, {"#eec614", "1.033"},
        {"#c15497", "0.3969"}, {"#0088aa", "0.3921"}, {"#f5f5f3", "1.415"},  {"#c8caca", "1.032"},
        {"#a1a3a3", "0.6992"}, {"#79797a", "0.4026"}, {"#525456", "0.1984"}, {"#313133", "0.06659"},
    }};
    for (const bool weighted : {false, true}) {
        ccProfileSettings->beginGroup(weighted ? QStringLiteral("Profile SRGB Weighted")
                                               : QStringLiteral("Profile SRGB"));
        for (int i = 0; i < int(patches.size()); ++i) {
            const QString weight =
                weighted ? QLatin1String(patches[i].weight) : QStringLiteral("1");
            ccProfileSettings->setValue(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')),
                                        QStringList{QLatin1String(patches[i].colour), weight});
        }
        ccProfileSettings->endGroup();
    }
    ccProfileSettings->sync();
}

// --- deffmatch.ini ---

void ZrCSettings::_createDefaultDeffMatch()
{
    // Rows "b", "c" and "d" of each pattern (columns left to right), then its code;
    // rows "a" and "e" are "-1" throughout. 'x' stands for "-1".
    struct Pattern {
        const char *b;
        const char *c;
        const char *d;
        int code;
    };
    static constexpr std::array<Pattern, 34> patterns{{
        {"x000x", "x010x", "x000x", 111}, {"x000x", "x010x", "x100x", 111},
        {"x001x", "x010x", "x000x", 111}, {"x000x", "x010x", "x001x", 111},
        {"x100x", "x010x", "x000x", 111}, {"x000x", "x011x", "x000x", 112},
        {"x000x", "x110x", "x000x", 112}, {"x000x", "x111x", "x000x", 112},
        {"x000x", "x010x", "x010x", 111}, {"x010x", "x010x", "x000x", 111},
        {"x010x", "x010x", "x010x", 111}, {"xxxxx", "x010x", "xxxxx", 111},
        {"xx0xx", "xx1xx", "xx0xx", 112}, {"xx10x", "x110x", "x000x", 106},
        {"x01xx", "x011x", "x000x", 108}, {"x000x", "x011x", "x01xx", 102},
        {"x000x", "x110x", "xx10x", 104}, {"xxxxx", "0011x", "xxxxx", 101},
        {"xxxxx", "x1100", "xxxxx", 105}, {"x010x", "x111x", "x111x", 102},
        {"x111x", "x111x", "x010x", 108}, {"x110x", "x111x", "x110x", 104},
        {"x011x", "x111x", "x011x", 102}, {"x0xxx", "xx1xx", "xxxxx", 102},
        {"xx0xx", "xx1xx", "xxxxx", 103}, {"xxx0x", "xx1xx", "xxxxx", 104},
        {"xxxxx", "xx10x", "xxxxx", 105}, {"xxxxx", "xx1xx", "xxx0x", 106},
        {"xxxxx", "xx1xx", "xx0xx", 107}, {"xxxxx", "xx1xx", "x0xxx", 108},
        {"xxxxx", "x01xx", "xxxxx", 101}, {"xxxxx", "01111", "xxxxx", 109},
        {"xxxxx", "11110", "xxxxx", 110}, {"xxxxx", "01110", "xxxxx", 113},
    }};
    // Turns five cells into five strings. For example, "x010x" gives ["-1", "0", "1", "0", "-1"].
    const auto row = [](const char *cells) {
        QStringList list;
        for (int i = 0; i < 5; ++i)
            list << (cells[i] == 'x' ? QStringLiteral("-1") : QString(QLatin1Char(cells[i])));
        return list;
    };
    const QStringList any = row("xxxxx");
    for (int i = 0; i < int(patterns.size()); ++i) {
        const Pattern &pattern = patterns[i];
        // Group names run from DefMatch00 to DefMatch33, one per pattern.
        deffMatchSettings->beginGroup(QStringLiteral("DefMatch%1").arg(i, 2, 10, QLatin1Char('0')));
        deffMatchSettings->setValue(QStringLiteral("a"), any);
        deffMatchSettings->setValue(QStringLiteral("b"), row(pattern.b));
        deffMatchSettings->setValue(QStringLiteral("c"), row(pattern.c));
        deffMatchSettings->setValue(QStringLiteral("d"), row(pattern.d));
        deffMatchSettings->setValue(QStringLiteral("e"), any);
        // The code is stored as an int under key "f", after the five rows "a" to "e".
        deffMatchSettings->setValue(QStringLiteral("f"), pattern.code);
        deffMatchSettings->endGroup();
    }
    // Every group closed and the file on disk, so readers of this run see the patterns.
    deffMatchSettings->sync();
}
