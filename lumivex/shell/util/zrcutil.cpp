/*
 * Parses numbers through two locales, normalises and compares paths, walks a ':'-separated folder
 * list, maps event, signal and transport-layer codes to display text, and names and prunes log
 * files. The functions share no state: each works from its arguments, the environment, the clock
 * or the file system. GetGenTLSearchPath builds a list in the same ':'-separated form that
 * EnumFiles reads, and GenerateLogFileName with the default prefix makes exactly the names
 * DeleteOldLogFile recognises. MapLargeBlocks changes an allocator setting for the whole process.
 */
#include "zrcutil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryFile>

#include <array>
#include <malloc.h>

double ZrCUtil::StringToDouble(const QString &text, bool *ok)
{
    bool parsed = false;
    // German is tried first, so text that both locales accept takes its German meaning: "2,5"
    // reads as 2.5 here. English is only the fallback.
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
    // A stored value that does not convert to a number gives toInt's 0, not 7.
    return value.isValid() ? value.toInt() : 7;
}

double ZrCUtil::MathAverage(const int *values, int count)
{
    // No values and a negative count both give 0.0, so nothing is ever divided by zero.
    if (count <= 0)
        return 0.0;
    double total = 0.0;
    // Each term is divided before it is added: for {1, 2, 3} and count 3 this gives 1/3 + 2/3 +
    // 3/3 = 2.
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
    // Opening the probe actually creates a file, so the answer reflects a real create in the
    // folder rather than the permission bits alone.
    return probe.open();
}

QString ZrCUtil::MakeUniformPath(const QString &path)
{
    QString uniform = path;
    // The C++ literal is two backslashes, so they are replaced before single ones; otherwise
    // "a\\b" would become "a//b" before the collapse.
    uniform.replace(QStringLiteral("\\\\"), QStringLiteral("/"));
    uniform.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // This is a single pass, so "a///b" becomes "a//b", not "a/b".
    uniform.replace(QStringLiteral("//"), QStringLiteral("/"));
    return uniform;
}

bool ZrCUtil::CompareDir(QString first, QString second)
{
    // Letter case is ignored even on file systems where it matters.
    return MakeUniformPath(first).compare(MakeUniformPath(second), Qt::CaseInsensitive) == 0;
}

bool ZrCUtil::EnumFiles(int index, const QString &folderList, const QString &nameFilter,
                        QString &filePath, QString &fileName)
{
    // Files are counted from 0: a negative index names none.
    if (index < 0)
        return false;
    // An empty element would list the working folder: it is no producer folder.
    const QStringList folders = folderList.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // counter holds how many files the earlier folders held. For folders of 2 and 3 files, index 3
    // skips the first (counter becomes 2) and picks entry 1 of the second.
    int counter = 0;
    for (const QString &folder : folders) {
        // The listing is Unsorted, so which file an index names follows the file system's order
        // and may change between listings.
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
    // Written without "..": paths are compared as text, and this is how a user names the
    // same folder.
    QString path = qEnvironmentVariableIsSet("GENICAM_GENTL64_PATH")
        ? qEnvironmentVariable("GENICAM_GENTL64_PATH")
        : QDir::cleanPath(QCoreApplication::applicationDirPath()
                          + QStringLiteral("/../Frameworks/Trelvik.framework/Libraries/cti"));
    // An empty base path still gets the separator, giving ":extra"; EnumFiles skips the empty
    // element.
    if (!additionalPath.isEmpty())
        path += QLatin1Char(':') + additionalPath;
    return path;
}

QString ZrCUtil::GetEventName(int eventId)
{
    switch (eventId) {
    case 0x9000:
        return QStringLiteral("Sequence Done");
    case 0x9001:
        return QStringLiteral("Acquisition Error");
    case 0x9002:
        return QStringLiteral("Frame Transfer Start");
    case 0x9003:
        return QStringLiteral("Frame Transfer End");
    case 0x9004:
        return QStringLiteral("Frame Trigger");
    case 0x9005:
        return QStringLiteral("Frame Start");
    case 0x9006:
        return QStringLiteral("Frame End");
    case 0x9007:
        return QStringLiteral("Exposure Start");
    case 0x9008:
        return QStringLiteral("Exposure End");
    default:
        // Any code not listed here gives "Unknown".
        return QStringLiteral("Unknown");
    }
}

QString ZrCUtil::GetSignalName(int signal)
{
    switch (signal) {
    case 0:
        return QStringLiteral("None");
    case 1:
        return QStringLiteral("Frame Completed");
    case 2:
        return QStringLiteral("Frame Abandoned");
    case 3:
        return QStringLiteral("Start of Transfer");
    case 4:
        return QStringLiteral("Bandwidth exceeded");
    case 7:
        return QStringLiteral("Frame Incomplete");
    // Codes 5 and 6 are not listed and give "Unknown", like any other unlisted value.
    default:
        return QStringLiteral("Unknown");
    }
}

namespace {

// name is what a caller passes in, matched without regard to case; displayName is the text shown
// for it.
struct TlType {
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

// A linear search over the ten entries, so "gev" finds the "GEV" entry. Returns null for anything
// else.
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
    // A type that is not in the table is shown as "Custom", and IsValidTLType returns false for
    // that same type.
    return entry ? QString::fromLatin1(entry->displayName) : QStringLiteral("Custom");
}

bool ZrCUtil::IsValidTLType(const QString &type) { return findTlType(type) != nullptr; }

QString ZrCUtil::GenerateLogFileName(QString prefix)
{
    // An empty prefix falls back to the one that DeleteOldLogFile's pattern matches.
    if (prefix.isEmpty())
        prefix = QStringLiteral("Lumivex");
    // Eight date digits, then six time digits in parentheses, taken from the local clock. Two
    // calls within the same second give the same name.
    return prefix + QLatin1Char('_')
        + QDateTime::currentDateTime().toString(QStringLiteral("MMddyyyy(hhmmss)"))
        + QStringLiteral(".log");
}

void ZrCUtil::DeleteOldLogFile(const QString &folder, int keep)
{
    // Sorting by time, reversed, lists the oldest file first, so takeFirst below removes the
    // oldest.
    QDir dir(folder, QStringLiteral("*.log"), QDir::Time | QDir::Reversed, QDir::Files);
    // The empty check matters because a QDir with an empty path refers to the working folder.
    if (folder.isEmpty() || !dir.exists())
        return;
    // Only names this viewer makes: a folder the user picks may hold other logs.
    static const QRegularExpression own(QStringLiteral("^Lumivex_\\d{8}\\(\\d{6}\\)\\.log$"));
    QStringList names;
    for (const QString &name : dir.entryList()) {
        if (own.match(name).hasMatch())
            names << name;
    }
    // With keep 5 and seven of the viewer's own files, the three oldest go and four remain. A keep
    // of 0 or less deletes them all, and the isEmpty test ends the loop.
    while (names.size() > keep - 1 && !names.isEmpty())
        dir.remove(names.takeFirst());
}

void ZrCUtil::MapLargeBlocks()
{
    // 1 << 20 bytes is 1 MiB. Setting the threshold explicitly also stops glibc from adjusting it
    // on its own.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}
