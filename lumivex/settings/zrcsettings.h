#pragma once
// The viewer's process-wide settings store: lumivex.ini with its validation and
// repair, the default colour profiles and defect-matching patterns, and the
// configuration and data folders.

#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>

class QSettings;

class ZrCSettings
{
public:
    // The process-wide store, built on first use.
    static ZrCSettings &getInstance();

    // Opens the store over `configDir` and `dataDir`, creating both (with every
    // missing parent), the data subfolders and any missing settings file.
    // getInstance() passes the standard locations; tests pass their own folders.
    ZrCSettings(const QString &configDir, const QString &dataDir);
    ~ZrCSettings();
    ZrCSettings(const ZrCSettings &) = delete;
    ZrCSettings &operator=(const ZrCSettings &) = delete;

    // Reads `key` of `group` in lumivex.ini, `defaultValue` when absent. Safe from
    // any thread while others call Get or Set.
    QVariant Get(const QString &group, const QString &key, const QVariant &defaultValue);
    // Stores `value`; the file is written later by the settings object.
    void Set(const QString &group, const QString &key, const QVariant &value);

    // Standard folders: the generic configuration location + "/Korvane GmbH/Lumivex"
    // and the documents location + "/Lumivex".
    static QString defaultConfigDir();
    static QString defaultDataDir();

    // Colour profiles (ccprofiles.ini) and defect-matching patterns (deffmatch.ini):
    // read by the calibration assistants on the GUI thread; owned by the store.
    QSettings *ccProfileSettings = nullptr;
    QSettings *deffMatchSettings = nullptr;
    QString dataDir;
    QString configDir;

private:
    void _createDefault();
    void _validate();
    static bool _isKeyValid(const QString &key, const QVariant &value);
    void _createDefaultCCM();
    void _createDefaultDeffMatch();

    // Guards every use of mainSettings, its deferred writes included.
    std::mutex _mutex;
    std::unique_ptr<QSettings> mainSettings;
    QString imagesDir;
    QString logsDir;
    QString defectPixelDir;
    QString shadingDir;
    QString fileAccessDir;
};
