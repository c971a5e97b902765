#include "zrcutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QTemporaryFile>

#include <array>
#include <utility>

double ZrCUtil::StringToDouble(const QString &text, bool *ok)
{
    bool parsed = false;
    double value = QLocale(QLocale::German).toDouble(text, &parsed);
    if (!parsed) {
        value = QLocale(QLocale::English).toDouble(text, &parsed);
        if (!parsed)
            value = 0.0;
    }
    if (ok)
        *ok = parsed;
    return value;
}

int ZrCUtil::GetRepresentationFromSettings(QSettings *settings, QString featureName)
{
    const QVariant value =
        settings->value(QStringLiteral("Feature.Representation/") + featureName, QVariant());
    return value.isValid() ? value.toInt() : 7;
}

// --- Pixel formats ---

namespace {

enum : quint64 {
    Mono8 = 0x01080001,
    Mono10 = 0x01100003,
    Mono10Packed = 0x010C0004,
    Mono12 = 0x01100005,
    Mono12Packed = 0x010C0006,
    Mono16 = 0x01100007,
    BayerGR8 = 0x01080008,
    BayerBG8 = 0x0108000B,
    BayerGR10 = 0x0110000C,
    BayerBG10 = 0x0110000F,
    BayerGR12 = 0x01100010,
    BayerBG12 = 0x01100013,
    BayerGR16 = 0x0110002E,
    BayerBG16 = 0x01100031,
    BayerGR12Packed = 0x010C002A,
    BayerBG12Packed = 0x010C002D,
    Rgb24Display = 0x02180000,
};

bool inRange(quint64 code, quint64 first, quint64 last)
{
    return code >= first && code <= last;
}

} // namespace

quint64 ZrCUtil::GetStandardPixelFormat(quint64 code)
{
    // Short code 0xHOD: H 1 mono / 3 Bayer, O the Bayer order, D the depth digit.
    static constexpr std::array<std::pair<quint64, quint64>, 20> table{{
        {0x101, Mono8},      {0x102, Mono10},     {0x103, Mono12},     {0x105, Mono16},
        {0x311, 0x01080008}, {0x312, 0x0110000C}, {0x313, 0x01100010}, {0x315, 0x0110002E},
        {0x321, 0x01080009}, {0x322, 0x0110000D}, {0x323, 0x01100011}, {0x325, 0x0110002F},
        {0x331, 0x0108000A}, {0x332, 0x0110000E}, {0x333, 0x01100012}, {0x335, 0x01100030},
        {0x341, 0x0108000B}, {0x342, 0x0110000F}, {0x343, 0x01100013}, {0x345, 0x01100031},
    }};
    for (const auto &[shortCode, standard] : table) {
        if (shortCode == code)
            return standard;
    }
    return code;
}

bool ZrCUtil::IsFormatSupported(quint64 code)
{
    switch (code) {
    case Mono8:
    case Mono10:
    case Mono12:
    case Mono16:
    case Mono12Packed:
    case Rgb24Display:
        return true;
    default:
        return inRange(code, BayerGR8, BayerBG8) || inRange(code, BayerGR10, BayerBG10)
            || inRange(code, BayerGR12, BayerBG12) || inRange(code, BayerGR16, BayerBG16)
            || inRange(code, BayerGR12Packed, BayerBG12Packed);
    }
}

bool ZrCUtil::IsColoredFormat(quint64 code)
{
    const quint32 low = quint32(code);
    return (low >> 24) == 0x02 || (low & 0xFFF8u) != 0;
}

int ZrCUtil::GetEffectivePixelSize(quint64 code)
{
    return int((code >> 16) & 0xFF);
}

int ZrCUtil::GetMaxPixelValue(quint64 code)
{
    if (GetEffectivePixelSize(code) == 8)
        return 255;
    if (code == Mono10 || code == Mono10Packed || inRange(code, BayerGR10, BayerBG10))
        return 1023;
    if (code == Mono12 || code == Mono12Packed || inRange(code, BayerGR12, BayerBG12)
        || inRange(code, BayerGR12Packed, BayerBG12Packed))
        return 4095;
    if (code == Mono16 || inRange(code, BayerGR16, BayerBG16))
        return 65535;
    return 0;
}

quint64 ZrCUtil::CalculateBufferSize(quint64 width, quint64 height, quint64 code)
{
    return IsColoredFormat(code) ? width * height * 4 : width * height;
}

double ZrCUtil::MathAverage(const int *values, int count)
{
    if (count <= 0)
        return 0.0;
    double total = 0.0;
    for (int i = 0; i < count; ++i)
        total += double(values[i]) / count;
    return total;
}

// --- Folders, paths and names ---

bool ZrCUtil::ValidateDir(QString dir)
{
    const QFileInfo info(dir);
    if (!info.isDir() || !info.isWritable())
        return false;
    // A probe of a name not yet taken, removed again when it goes out of scope.
    QTemporaryFile probe(dir + QStringLiteral("/Empty.XXXXXX.txt"));
    return probe.open();
}

QString ZrCUtil::MakeUniformPath(const QString &path)
{
    QString uniform = path;
    uniform.replace(QStringLiteral("\\\\"), QStringLiteral("/"));
    uniform.replace(QLatin1Char('\\'), QLatin1Char('/'));
    uniform.replace(QStringLiteral("//"), QStringLiteral("/"));
    return uniform;
}

bool ZrCUtil::CompareDir(QString first, QString second)
{
    return MakeUniformPath(first).compare(MakeUniformPath(second), Qt::CaseInsensitive) == 0;
}

bool ZrCUtil::EnumFiles(int index, const QString &folderList, const QString &nameFilter,
                        QString &filePath, QString &fileName)
{
    // An empty element would list the working folder: it is no producer folder.
    const QStringList folders = folderList.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    int counter = 0;
    for (const QString &folder : folders) {
        const QDir dir(folder, nameFilter, QDir::Unsorted, QDir::Files);
        const QStringList names = dir.entryList();
        if (index < counter + names.size()) {
            fileName = names.at(index - counter);
            filePath = folder + QLatin1Char('/') + fileName;
            return true;
        }
        counter += names.size();
    }
    return false;
}

QString ZrCUtil::GetGenTLSearchPath(const QString &additionalPath)
{
    QString path = qEnvironmentVariableIsSet("GENICAM_GENTL64_PATH")
        ? qEnvironmentVariable("GENICAM_GENTL64_PATH")
        : QCoreApplication::applicationDirPath()
            + QStringLiteral("/../Frameworks/Trelvik.framework/Libraries/cti");
    if (!additionalPath.isEmpty())
        path += QLatin1Char(':') + additionalPath;
    return path;
}

QString ZrCUtil::GetEventName(int eventId)
{
    switch (eventId) {
    case 0x9000: return QStringLiteral("Sequence Done");
    case 0x9001: return QStringLiteral("Acquisition Error");
    case 0x9002: return QStringLiteral("Frame Transfer Start");
    case 0x9003: return QStringLiteral("Frame Transfer End");
    case 0x9004: return QStringLiteral("Frame Trigger");
    case 0x9005: return QStringLiteral("Frame Start");
    case 0x9006: return QStringLiteral("Frame End");
    case 0x9007: return QStringLiteral("Exposure Start");
    case 0x9008: return QStringLiteral("Exposure End");
    default: return QStringLiteral("Unknown");
    }
}

QString ZrCUtil::GetSignalName(int signal)
{
    switch (signal) {
    case 0: return QStringLiteral("None");
    case 1: return QStringLiteral("Frame Completed");
    case 2: return QStringLiteral("Frame Abandoned");
    case 3: return QStringLiteral("Start of Transfer");
    case 4: return QStringLiteral("Bandwidth exceeded");
    case 7: return QStringLiteral("Frame Incomplete");
    default: return QStringLiteral("Unknown");
    }
}

namespace {

struct TlType
{
    const char *name;
    const char *displayName;
};

constexpr std::array<TlType, 10> tlTypes{{
    {"GEV", "GigE Vision"},
    {"CL", "Camera Link"},
    {"IIDC", "IIDC 1394"},
    {"UVC", "USB Video Class"},
    {"CXP", "CoaXPress"},
    {"CLHS", "Camera Link HS"},
    {"U3V", "USB3 Vision"},
    {"Ethernet", "Generic Ethernet"},
    {"PCI", "PCI/PCIe"},
    {"Mixed", "Mixed"},
}};

const TlType *findTlType(const QString &type)
{
    for (const TlType &entry : tlTypes) {
        if (type.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

} // namespace

QString ZrCUtil::GetTlTypeDisplayName(const QString &type)
{
    const TlType *entry = findTlType(type);
    return entry ? QString::fromLatin1(entry->displayName) : QStringLiteral("Custom");
}

bool ZrCUtil::IsValidTLType(const QString &type)
{
    return findTlType(type) != nullptr;
}
