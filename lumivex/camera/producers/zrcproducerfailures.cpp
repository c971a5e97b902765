#include "producers/zrcproducerfailures.h"

#include "logtrace.h"
#include "zrccamerainfo.h"
#include "zrcsettings.h"
#include "zrcutil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QThread>

#include <Trelvik/Trelvik.h>

#include <algorithm>
#include <functional>

namespace {

QString openingPath()
{
    return ZrCSettings::getInstance().configDir + QStringLiteral("/tl_opening.txt");
}

// A process among all processes, its number reused or not: number, start time (clock
// ticks after boot) and boot id; empty when no such process runs.
QString processIdentity(qint64 pid)
{
    static const QByteArray boot = [] {
        QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }();
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    // The fields after the command name, which may hold blanks: state first, start time 20th.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X")
        return {};
    return QStringLiteral("%1 %2 %3")
        .arg(pid)
        .arg(QString::fromLatin1(fields[19]), QString::fromLatin1(boot));
}

QString ownIdentity()
{
    static const QString identity = processIdentity(QCoreApplication::applicationPid());
    return identity;
}

// An open under way, a line of the file: the producer's path, a tab and the identity of
// the process that opens it. Older versions wrote the path alone.
struct Note {
    QString path;
    QString opener;

    bool openerRuns() const
    {
        return !opener.isEmpty()
            && processIdentity(opener.section(QLatin1Char(' '), 0, 0).toLongLong()) == opener;
    }
};

// The notes; false when the file exists but cannot be read.
bool readNotes(QList<Note> &notes)
{
    QFile file(openingPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return !file.exists();
    const QStringList lines =
        QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const qsizetype tab = line.lastIndexOf(QLatin1Char('\t'));
        notes.append(tab < 0 ? Note{line, QString()} : Note{line.left(tab), line.mid(tab + 1)});
    }
    return true;
}

// Writes the notes; none removes the file.
bool writeNotes(const QList<Note> &notes)
{
    if (notes.isEmpty())
        return QFile::remove(openingPath()) || !QFileInfo::exists(openingPath());
    QByteArray text;
    for (const Note &note : notes)
        text += (note.opener.isEmpty() ? note.path : note.path + QLatin1Char('\t') + note.opener)
                    .toUtf8()
            + '\n';
    QSaveFile file(openingPath());
    return file.open(QIODevice::WriteOnly | QIODevice::Text) && file.write(text) == text.size()
        && file.commit();
}

// Changes the notes under the lock that every copy of the program takes for it; `edit`
// returns whether it changed them. False when they could not be read or written.
bool editNotes(const std::function<bool(QList<Note> &)> &edit)
{
    // Held for one read and write: tried again every few milliseconds, as QLockFile's own
    // wait, growing to seconds between tries, could miss every moment it is free.
    QLockFile lock(openingPath() + QStringLiteral(".lock"));
    const QDeadlineTimer deadline(5000);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    QList<Note> notes;
    return readNotes(notes) && (!edit(notes) || writeNotes(notes));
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
    m_noted = editNotes([this](QList<Note> &notes) {
        notes.append({m_path, ownIdentity()});
        return true;
    });
    // Opened all the same: only a crash in this open would then cost another start.
    if (!m_noted)
        logTrace(0x2, "%s Failed! cannot note %s in %s", "ZrCProducerOpening",
                 m_path.toUtf8().constData(), openingPath().toUtf8().constData());
}

ZrCProducerOpening::~ZrCProducerOpening()
{
    if (!m_noted)
        return;
    const bool written = editNotes([this](QList<Note> &notes) {
        const auto mine = std::find_if(notes.begin(), notes.end(), [this](const Note &note) {
            return note.path == m_path && note.opener == ownIdentity();
        });
        if (mine == notes.end())
            return false;
        notes.erase(mine);
        return true;
    });
    if (!written)
        logTrace(0x2, "%s Failed! cannot take %s out of %s", "~ZrCProducerOpening",
                 m_path.toUtf8().constData(), openingPath().toUtf8().constData());
}

ZrCProducerFailureList ZrCGetHeldBackProducers()
{
    // Written whole by each change: read without the lock.
    QList<Note> notes;
    readNotes(notes);
    ZrCProducerFailureList held;
    for (const Note &note : std::as_const(notes))
        if (!note.openerRuns() && !ZrCFindProducerFailure(held, note.path))
            held.append({QFileInfo(note.path).fileName(), note.path,
                         QStringLiteral("did not finish opening last time; not opened until "
                                        "ticked again"),
                         true});
    return held;
}

void ZrCReleaseHeldBackProducer(const QString &path)
{
    const bool written = editNotes([&path](QList<Note> &notes) {
        const qsizetype before = notes.size();
        notes.removeIf([&path](const Note &note) {
            return ZrCUtil::CompareDir(note.path, path) && !note.openerRuns();
        });
        return notes.size() != before;
    });
    if (!written)
        logTrace(0x2, "%s Failed! cannot take %s out of %s", "ZrCReleaseHeldBackProducer",
                 path.toUtf8().constData(), openingPath().toUtf8().constData());
}
