#pragma once
// Static utilities shared by every part of the viewer: feature access by feature
// type, number parsing, pixel-format facts, image saving, paths and names.

#include <QString>
#include <QVariant>

#include <Trelvik/Trelvik.h>

class QSettings;

class ZrCUtil
{
public:
    ZrCUtil() = delete;

    // --- Feature access by feature type ---
    // Values travel in a QVariant whose kind follows the feature type: integer and
    // enumeration as qint64 (the entry's integer value), boolean, float as double,
    // string as text. Commands execute on write; registers and categories are
    // neither read nor written. Failures are logged and give false.

    // A feature that cannot be read now gives true and a null value.
    static bool GetFeatureValue(void *module, const char *name, QVariant &value,
                                bool verify = false, bool ignoreCache = false);
    static bool GetFeatureValue(void *module, void *feature, QVariant &value, bool verify = false,
                                bool ignoreCache = false);
    // The current entry's name of an enumeration feature.
    static bool GetFeatureValueEnum(void *module, const char *name, QVariant &value,
                                    bool verify = false, bool ignoreCache = false);
    // A float is written from a number as it stands and from text (what a user
    // typed) through StringToDouble; text that is no number is refused.
    static bool SetFeatureValue(void *module, const char *name, const QVariant &value,
                                bool verify = false);
    static bool SetFeatureValue(void *module, void *feature, const QVariant &value,
                                bool verify = false);

    // --- Numbers and representation overrides ---

    // Reads a number written with German conventions (decimal comma, point as group
    // separator), else with English ones. 0.0 and *ok false when neither reads it.
    static double StringToDouble(const QString &text, bool *ok = nullptr);
    // Representation code of "Feature.Representation/<name>" in `settings`, 7 when
    // there is no override.
    static int GetRepresentationFromSettings(QSettings *settings, QString featureName);

    // --- Pixel formats ---

    // Turns the SDK's short monochrome and Bayer codes into standard codes.
    static quint64 GetStandardPixelFormat(quint64 code);
    // Whether the display conversion handles the (standard) code.
    static bool IsFormatSupported(quint64 code);
    // Colour class, or a format number of 8 and up (every Bayer format).
    static bool IsColoredFormat(quint64 code);
    // Bits one pixel occupies in the buffer.
    static int GetEffectivePixelSize(quint64 code);
    static int GetMaxPixelValue(quint64 code);
    // Size of a display buffer: 32-bit pixels for colour and Bayer, else 8-bit.
    static quint64 CalculateBufferSize(quint64 width, quint64 height, quint64 code);
    // Copies the image bytes into a new array (the caller frees it with delete[])
    // and the description fields; false when there is no image or no memory.
    static bool BufferInfoDeepCopy(_ZR_BUFFER_INFO &destination, const _ZR_BUFFER_INFO &source);
    // Saves through the SDK as PNG, BMP or RAW by the file name's suffix (PNG for
    // any other), with a standard pixel-format code. `result`, when given, takes the SDK's
    // code: ZR_ERR_INVALID_PARAMETER for a frame it cannot encode (a pixel format it
    // lacks, fewer bytes than the size needs), ZR_ERR_IO where the file was refused.
    static bool SaveImageToFile(const QString &fileName, const _ZR_BUFFER_INFO &image,
                                ZR_RESULT *result = nullptr);
    // Mean of `count` values, accumulated as value / count to avoid an integer sum.
    static double MathAverage(const int *values, int count);

    // --- Folders, paths and names ---

    // An existing, writable folder in which a file can be created. Any file the
    // folder already holds is left alone.
    static bool ValidateDir(QString dir);
    // Backslashes become slashes, doubled slashes collapse (one pass each).
    static QString MakeUniformPath(const QString &path);
    // Same path after MakeUniformPath, letter case ignored.
    static bool CompareDir(QString first, QString second);
    // The index-th file matching `nameFilter` in the ':'-separated folder list,
    // counted across the folders in order. Empty list elements are skipped.
    static bool EnumFiles(int index, const QString &folderList, const QString &nameFilter,
                          QString &filePath, QString &fileName);
    // GENICAM_GENTL64_PATH (when set, even empty) or the program's producer folder, the
    // application folder's parent and "/Frameworks/Trelvik.framework/Libraries/cti",
    // followed by ":" and `additionalPath` when that is not empty.
    static QString GetGenTLSearchPath(const QString &additionalPath);
    static QString GetEventName(int eventId);
    static QString GetSignalName(int signal);
    static QString GetTlTypeDisplayName(const QString &type);
    static bool IsValidTLType(const QString &type);

    // --- Log files ---

    // `prefix` ("Lumivex" when empty), "_", the local time as MMddyyyy(hhmmss), ".log".
    static QString GenerateLogFileName(QString prefix = QString());
    // Deletes the oldest of the viewer's own log files in `folder` (names as
    // GenerateLogFileName makes them with the default prefix) until keep - 1 remain,
    // so that the file the caller opens next makes `keep`. Other files stay.
    static void DeleteOldLogFile(const QString &folder, int keep);

    // --- Memory ---

    // Blocks of 1 MiB and more (frame buffers) get mappings of their own, so that freeing
    // one gives its memory back at once. By default glibc raises that threshold to the
    // largest block freed so far, and the arenas of the acquisition threads then keep the
    // buffers of every camera ever closed. Called once at the start of a program.
    static void MapLargeBlocks();
};
