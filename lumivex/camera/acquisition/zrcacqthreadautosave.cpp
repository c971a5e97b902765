#include "acquisition/zrcacqthreadautosave.h"

#include "logtrace.h"
#include "zrchandover.h"
#include "zrcsettings.h"
#include "zrcutil.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <cstring>

ZrCAcqThreadAutoSave::ZrCAcqThreadAutoSave(QObject *parent) : QThread(parent) {}

ZrCAcqThreadAutoSave::~ZrCAcqThreadAutoSave()
{
    requestExit();
    ZrCHandOver::Join(this);
    _queue.clear(_free);
}

QString ZrCAcqThreadAutoSave::SafeFileName(const QString &name)
{
    QString safe = name;
    for (QChar &c : safe)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')
            || c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('"')
            || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('|')
            || c.unicode() < 0x20)
            c = QLatin1Char('_');
    // A name of dots alone would name a folder.
    if (!safe.isEmpty() && safe.count(QLatin1Char('.')) == safe.size())
        safe.fill(QLatin1Char('_'));
    return safe;
}

QString ZrCAcqThreadAutoSave::WriteFailureReason(const QString &folder, unsigned long long bytes)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return QStringLiteral("the folder no longer exists");
    if (!info.isWritable())
        return QStringLiteral("the folder is read-only");
    // Headers and chunks add a little to the pixels.
    constexpr unsigned long long Overhead = 64 * 1024;
    const qint64 available = QStorageInfo(folder).bytesAvailable();
    if (available >= 0 && (unsigned long long)available < bytes + Overhead)
        return QStringLiteral("the disk is full");
    return QStringLiteral("the file system refused the file");
}

bool ZrCAcqThreadAutoSave::start(unsigned int count, const QString &prefix,
                                 QThread::Priority priority)
{
    if (isRunning())
        return false;
    ZrCHandOver::Acquire(this);
    _queue.clear(_free);
    // The series is written where and as it was started: Save and every camera's auto-save
    // store their own choice under the same keys meanwhile.
    ZrCSettings &settings = ZrCSettings::getInstance();
    QString folder =
        settings.Get(QStringLiteral("Directory"), QStringLiteral("SaveImageDir"), QVariant())
            .toString();
    // An empty folder would put the files at the file-system root.
    if (folder.isEmpty())
        folder = settings.dataDir;
    const QString format = settings
                               .Get(QStringLiteral("Settings"), QStringLiteral("AutoSaveFormat"),
                                    QStringLiteral("PNG"))
                               .toString();
    {
        std::lock_guard<std::mutex> lock(_exitMutex);
        _queuedBytes = 0;
        _folder = folder;
        _format = format;
        _prefix = prefix;
        _limit = count;
        _submitted = 0;
        _saved = 0;
        _skipped = 0;
        _nextIndex = 0;
        _exit = false;
    }
    QThread::start(priority);
    return true;
}

void ZrCAcqThreadAutoSave::submit(const _ZR_BUFFER_INFO &info)
{
    {
        std::lock_guard<std::mutex> lock(_exitMutex);
        if (_exit || _submitted >= _limit)
            return;
        if (_queuedBytes + info.imageSize > _memoryBudget) {
            ++_skipped;
            return;
        }
    }
    // The copy is made outside the lock; the thread may end meanwhile.
    _ZR_BUFFER_INFO copy;
    std::memset(&copy, 0, sizeof copy);
    if (!ZrCUtil::BufferInfoDeepCopy(copy, info))
        return;
    std::lock_guard<std::mutex> lock(_exitMutex);
    if (_exit) {
        _free(copy);
        return;
    }
    _queuedBytes += copy.imageSize;
    ++_submitted;
    _queue.push(copy);
}

void ZrCAcqThreadAutoSave::requestExit()
{
    std::lock_guard<std::mutex> lock(_exitMutex);
    if (_exit)
        return;
    _exit = true;
    _ZR_BUFFER_INFO endMark;
    std::memset(&endMark, 0, sizeof endMark);
    _queue.push(endMark);
}

bool ZrCAcqThreadAutoSave::_exitRequested()
{
    std::lock_guard<std::mutex> lock(_exitMutex);
    return _exit;
}

void ZrCAcqThreadAutoSave::_free(_ZR_BUFFER_INFO &record)
{
    delete[] static_cast<unsigned char *>(record.imageData);
    record.imageData = nullptr;
}

QString ZrCAcqThreadAutoSave::_nextFreePath()
{
    QString path;
    do {
        path = _folder + QLatin1Char('/') + _prefix + QString::number(_nextIndex)
            + QLatin1Char('.') + _format;
    } while (QFileInfo::exists(path) && ++_nextIndex != 0);
    return path;
}

void ZrCAcqThreadAutoSave::run()
{
    logTrace(0x20, "%s Entry!", "run");
    while (_saved < _limit && !_exitRequested()) {
        _ZR_BUFFER_INFO record = _queue.waitAndPop();
        if (!record.imageData)
            break;
        _queuedBytes -= record.imageSize;
        const QString path = _nextFreePath();
        ZR_RESULT code = ZR_ERR_SUCCESS;
        const bool written = ZrCUtil::SaveImageToFile(path, record, &code);
        // A colour frame's file holds up to three bytes a pixel.
        const unsigned long long fileBytes =
            qMax(record.imageSize, record.width * record.height * 3);
        _free(record);
        if (!written) {
            // The next frames would fail alike (a full disk stays full), and a series with a
            // gap would not be the series asked for: it ends here.
            logTrace(0x2, "%s SaveImageToFile Failed!", "run");
            emit saveFailed(path, code == ZR_ERR_INVALID_PARAMETER
                                ? QStringLiteral("the frame cannot be encoded as ") + _format
                                : WriteFailureReason(_folder, fileBytes));
            break;
        }
        ++_nextIndex;
        ++_saved;
        emit imageSaved();
    }
    {
        // From here on submit queues nothing, so what is drained now is all there is.
        std::lock_guard<std::mutex> lock(_exitMutex);
        _exit = true;
        _queue.clear([this](_ZR_BUFFER_INFO &record) {
            _queuedBytes -= record.imageSize * (record.imageData ? 1 : 0);
            _free(record);
        });
    }
    if (_skipped)
        logTrace(0x8, "%s %u frames skipped: copies over the memory budget", "run",
                 (unsigned int)_skipped);
    logTrace(0x20, "%s Exit!", "run");
    ZrCHandOver::Release(this);
}
