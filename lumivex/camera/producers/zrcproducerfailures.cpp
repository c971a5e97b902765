#include "producers/zrcproducerfailures.h"

#include "logtrace.h"
#include "zrccamerainfo.h"
#include "zrcsettings.h"
#include "zrcutil.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <Trelvik/Trelvik.h>

namespace {

QString openingPath()
{
    return ZrCSettings::getInstance().configDir + QStringLiteral("/tl_opening.txt");
}

// The paths noted, one a line.
QStringList notedPaths()
{
    QFile file(openingPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Writes the paths; none removes the file.
bool writeNotedPaths(const QStringList &paths)
{
    if (paths.isEmpty())
        return QFile::remove(openingPath()) || !QFileInfo::exists(openingPath());
    QSaveFile file(openingPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const QByteArray text = paths.join(QLatin1Char('\n')).toUtf8() + '\n';
    return file.write(text) == text.size() && file.commit();
}

} // namespace

ZrCProducerFailureList ZrCGetProducerLoadFailures()
{
    ZrCProducerFailureList failures;
    uint32_t count = 0;
    if (ZrLibFailedProducerGetCount(&count) != 0)
        return failures;
    for (uint32_t index = 0; index < count; ++index) {
        ZR_TL_INFO info{};
        char reason[ZR_TEXT_SIZE] = {};
        if (ZrLibFailedProducerGetInfo(index, &info, reason, sizeof reason) != 0)
            continue;
        failures.append({ZrCFieldText(info.fileName), ZrCFieldText(info.path),
                         QStringLiteral("cannot be loaded: ") + QString::fromUtf8(reason)});
    }
    return failures;
}

const ZrCProducerFailure *ZrCFindProducerFailure(const ZrCProducerFailureList &failures,
                                                 const QString &path)
{
    for (const ZrCProducerFailure &failure : failures)
        if (ZrCUtil::CompareDir(failure.path, path))
            return &failure;
    return nullptr;
}

ZrCProducerOpening::ZrCProducerOpening(const QString &path) : m_path(path)
{
    m_noted = writeNotedPaths(notedPaths() << path);
    // Opened all the same: only a crash in this open would then cost another start.
    if (!m_noted)
        logTrace(0x2, "%s Failed! cannot note %s in %s", "ZrCProducerOpening",
                 path.toUtf8().constData(), openingPath().toUtf8().constData());
}

ZrCProducerOpening::~ZrCProducerOpening()
{
    if (!m_noted)
        return;
    QStringList paths = notedPaths();
    paths.removeOne(m_path);
    if (!writeNotedPaths(paths))
        logTrace(0x2, "%s Failed! cannot take %s out of %s", "~ZrCProducerOpening",
                 m_path.toUtf8().constData(), openingPath().toUtf8().constData());
}

ZrCProducerFailureList ZrCGetHeldBackProducers()
{
    ZrCProducerFailureList held;
    for (const QString &path : notedPaths())
        held.append({QFileInfo(path).fileName(), path,
                     QStringLiteral("did not finish opening last time; not opened until ticked "
                                    "again"),
                     true});
    return held;
}

void ZrCReleaseHeldBackProducer(const QString &path)
{
    QStringList paths = notedPaths();
    const qsizetype before = paths.size();
    paths.removeIf([&path](const QString &noted) { return ZrCUtil::CompareDir(noted, path); });
    if (paths.size() != before && !writeNotedPaths(paths))
        logTrace(0x2, "%s Failed! cannot take %s out of %s", "ZrCReleaseHeldBackProducer",
                 path.toUtf8().constData(), openingPath().toUtf8().constData());
}
