// The logger through its C interface: filtering, line format, file output, the
// switches of the outputs, the system-log records (captured in this program), the
// queue bound and the reference count.
#include "quillettestutil.h"
#include "syslogcapture.h"
#include "testsupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <pthread.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>

using QuilletTest::readLines;
using QuilletTest::startFileLogger;

namespace {

// Matches times of the form 2000-01-31.12:00:00, 19 characters long.
const char TimePattern[] = R"(\d{4}-\d{2}-\d{2}\.\d{2}:\d{2}:\d{2})";

// "%T" in the expected text stands for the time of the line.
QRegularExpression linePattern(const QString &expected)
{
    // Splits on "%T", escapes each literal piece and joins the pieces with the time pattern,
    // anchored at both ends. For example "[Cam] %T [ERROR] x" becomes ^\[Cam\] <time> \[ERROR\]
    // x$.
    const QStringList parts = expected.split(QStringLiteral("%T"));
    QStringList escaped;
    for (const QString &part : parts)
        escaped << QRegularExpression::escape(part);
    return QRegularExpression(QLatin1Char('^') + escaped.join(QLatin1String(TimePattern))
                              + QLatin1Char('$'));
}

// Whether this process has a descriptor open on the file.
bool isOpenHere(const QString &path)
{
    // A path that does not exist gives an empty canonical path, which no descriptor link matches,
    // so the result is false.
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Descriptor entries are links; QDir::System also lists those that point at sockets or pipes
    // rather than files.
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System))
        if (QFile::symLinkTarget(fds.filePath(fd)) == target)
            return true;
    return false;
}

// The messages of the lines, without their prefixes ("... [ERROR] ").
QStringList messages(const QStringList &lines)
{
    QStringList result;
    // Keeps the text after the last "] ". "[Cam] <time> [ERROR] earlier 3" gives "earlier 3", and
    // a line without "] " is kept whole.
    for (const QString &line : lines)
        result << line.section(QLatin1String("] "), -1);
    return result;
}

// numbered("earlier", 3) gives "earlier 0", "earlier 1", "earlier 2".
QStringList numbered(const QString &text, int count)
{
    QStringList result;
    for (int i = 0; i < count; ++i)
        result << QStringLiteral("%1 %2").arg(text).arg(i);
    return result;
}

// The captured system-log records of logged lines: those after the three of the
// start banner.
QList<SyslogCapture::Record> loggedRecords()
{
    // The banner is three notice records, as systemLogOpening checks.
    return SyslogCapture::records().mid(3);
}

// The thread sanitizer's own pthread_mutex_lock must stay in place in its build.
#if defined(__SANITIZE_THREAD__)
#define QUILLET_TEST_COUNTS_LOCKS 0
#else
#define QUILLET_TEST_COUNTS_LOCKS 1
// Per thread, so only the test thread's locks are counted, never those of the logger's writer
// thread.
thread_local bool t_countLocks = false;
thread_local int t_locks = 0;
#endif

} // namespace

#if QUILLET_TEST_COUNTS_LOCKS
// The program's pthread_mutex_lock, in place of the C library's (a symbol of the
// executable comes first): counts the locks this thread takes while t_countLocks.
extern "C" int pthread_mutex_lock(pthread_mutex_t *mutex)
{
    using Lock = int (*)(pthread_mutex_t *);
    // Resolved on first use, because any thread may lock. Racing threads store the same pointer,
    // so relaxed ordering is enough.
    static std::atomic<Lock> next{nullptr};
    Lock lock = next.load(std::memory_order_relaxed);
    if (!lock) {
        lock = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        next.store(lock, std::memory_order_relaxed);
    }
    // Counts the lock before passing it on, so the count holds even if the lock then blocks.
    if (t_countLocks)
        ++t_locks;
    return lock(mutex);
}
#endif

class TestQuillet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void filtering_data();
    void filtering();
    void filteredLineTakesNoLock_data();
    void filteredLineTakesNoLock();
    void lineFormat_data();
    void lineFormat();
    void registeringTwiceKeepsFirstMask();
    void withoutLoggerNothingHappens();
    void defaultFileName_data();
    void defaultFileName();
    void switchingFileClosesPrevious_data();
    void switchingFileClosesPrevious();
    void switchLetsEarlierLinesOut_data();
    void switchLetsEarlierLinesOut();
    void systemLogOpening();
    void systemLogPriority_data();
    void systemLogPriority();
    void linesQueuedWithoutOutputWaitForNextLine();
    void fullQueueDropsOldestAndCountsThem();
    void overflowCountedOnceWhenWriterCatchesUp();
    void closeWithoutOutputDiscardsQueue();
    void referenceCountBeyondSixteenBits();

private:
    // Lives in the temporary folder that init makes current.
    QString logPath() const { return m_dir->filePath(QStringLiteral("test.log")); }

    // A new folder for each test function; cleanup deletes it after leaving it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousDir;
};

// Makes the new temporary folder current, so a default file name such as zrlog.txt lands there.
void TestQuillet::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // Each test must start without a logger, which also shows that the previous cleanup closed
    // everything.
    QVERIFY(!g_pLogger);
    SyslogCapture::clear();
}

// A writer held in syslog is released first, so that the closes below can write what is queued;
// the old folder is made current again before the temporary one is deleted.
void TestQuillet::cleanup()
{
    SyslogCapture::holdAfter(-1);
    QuilletTest::closeAll();
    QDir::setCurrent(m_previousDir);
    m_dir.reset();
}

// An empty registered column means no module is registered, an empty module column logs with a
// null module, and setGlobal false keeps the default global mask.
void TestQuillet::filtering_data()
{
    QTest::addColumn<bool>("setGlobal");
    QTest::addColumn<qulonglong>("globalMask");
    QTest::addColumn<QByteArray>("registered"); // empty: none
    QTest::addColumn<uint>("moduleMask");
    QTest::addColumn<QByteArray>("module"); // empty: null
    QTest::addColumn<qulonglong>("level");
    QTest::addColumn<bool>("written");

    QTest::newRow("default mask drops info")
        << false << 0ull << QByteArray() << 0u << QByteArray("App") << 0x8ull << false;
    QTest::newRow("default mask passes error")
        << false << 0ull << QByteArray() << 0u << QByteArray("App") << 0x2ull << true;
    QTest::newRow("default mask passes critical")
        << false << 0ull << QByteArray() << 0u << QByteArray("App") << 0x1ull << true;
    QTest::newRow("wider global mask passes info")
        << true << 0xFull << QByteArray() << 0u << QByteArray("App") << 0x8ull << true;
    QTest::newRow("module mask drops info the global passes")
        << true << 0xFull << QByteArray("App") << 0x2u << QByteArray("App") << 0x8ull << false;
    QTest::newRow("module mask passes its own level")
        << true << 0xFull << QByteArray("App") << 0x2u << QByteArray("App") << 0x2ull << true;
    // The module mask allows 0xFF, but the default global mask still drops INFO: a line must pass
    // both.
    QTest::newRow("module mask cannot widen the global")
        << false << 0ull << QByteArray("App") << 0xFFu << QByteArray("App") << 0x8ull << false;
    // Only the registered name is checked against a module mask; any other name is filtered by the
    // global mask alone.
    QTest::newRow("unregistered name passes on the global")
        << true << 0xFull << QByteArray("App") << 0x2u << QByteArray("Other") << 0x8ull << true;
    QTest::newRow("names compare case-sensitively")
        << true << 0xFull << QByteArray("App") << 0x2u << QByteArray("app") << 0x8ull << true;
    // App allows CRITICAL only, yet an ERROR line without a module passes, because a null module
    // meets the global mask alone.
    QTest::newRow("null module passes on the global")
        << false << 0ull << QByteArray("App") << 0x1u << QByteArray() << 0x2ull << true;
    // Bit 32 is lost, leaving a global mask of 0 that passes nothing.
    QTest::newRow("global mask keeps its low 32 bits")
        << true << 0x100000000ull << QByteArray() << 0u << QByteArray("App") << 0x2ull << false;
    // 0x100000002 filters as 0x2 (ERROR), which the default mask passes.
    QTest::newRow("filter uses the level's low 32 bits")
        << false << 0ull << QByteArray() << 0u << QByteArray("App") << 0x100000002ull << true;
    QTest::newRow("zero level never passes")
        << true << 0xFFFFFFFFull << QByteArray() << 0u << QByteArray("App") << 0x0ull << false;
}

// Starts a file-only logger, applies the row's masks, logs one line and checks whether it reached
// the file.
void TestQuillet::filtering()
{
    QFETCH(bool, setGlobal);
    QFETCH(qulonglong, globalMask);
    QFETCH(QByteArray, registered);
    QFETCH(uint, moduleMask);
    QFETCH(QByteArray, module);
    QFETCH(qulonglong, level);
    QFETCH(bool, written);

    QVERIFY(startFileLogger(logPath()));
    if (setGlobal)
        ZrLSetGlobalDebugLevel(globalMask);
    if (!registered.isEmpty())
        QVERIFY(ZrLRegisterModule(registered.constData(), moduleMask));
    quilletTrace(module.isEmpty() ? nullptr : module.constData(), level, "probe %d", 42);
    // The close writes what is queued, so the file is complete before it is read.
    ZrLClose();

    const QStringList lines = readLines(logPath());
    QCOMPARE(lines.size(), written ? 1 : 0);
    if (written)
        QVERIFY2(lines.first().endsWith(QLatin1String("probe 42")), qPrintable(lines.first()));
}

void TestQuillet::filteredLineTakesNoLock_data()
{
    QTest::addColumn<bool>("setGlobal");
    QTest::addColumn<qulonglong>("globalMask");
    QTest::addColumn<qulonglong>("level");

    QTest::newRow("default mask, debug line") << false << 0ull << 0x20ull;
    QTest::newRow("info and error, debug line") << true << 0xAull << 0x20ull;
    QTest::newRow("zero level") << true << 0xFFFFFFFFull << 0x0ull;
}

// Counts the pthread_mutex_lock calls of the test thread itself while lines are logged.
void TestQuillet::filteredLineTakesNoLock()
{
    // Hosts leave debug lines in hot paths: a line the global mask drops must cost
    // next to nothing, so it takes no lock that other threads' lines contend for.
#if !QUILLET_TEST_COUNTS_LOCKS
    QSKIP("the thread sanitizer's build keeps its own pthread_mutex_lock");
#else
    QFETCH(bool, setGlobal);
    QFETCH(qulonglong, globalMask);
    QFETCH(qulonglong, level);

    QVERIFY(startFileLogger(logPath()));
    ZrLRegisterModule("Cam", 0xFF);
    if (setGlobal)
        ZrLSetGlobalDebugLevel(globalMask);
    // Switches counting on around the lines only, so locks taken while setting up are not counted.
    const auto locksTaken = [](unsigned long lineLevel, int lines) {
        t_locks = 0;
        t_countLocks = true;
        for (int i = 0; i < lines; ++i)
            quilletTrace("Cam", lineLevel, "line %d", i);
        t_countLocks = false;
        return t_locks;
    };
    // 1000 filtered lines must take no lock at all.
    QCOMPARE(locksTaken(level, 1000), 0);
    // The count sees the library's locks: a line that is written takes some.
    QVERIFY(locksTaken(ZRLOG_LEVEL_ERROR, 1) > 0);
    ZrLClose();
    // Only the single ERROR line reached the file; the filtered ones left nothing.
    QCOMPARE(readLines(logPath()).size(), 1);
#endif
}

// The expected text uses %T for the time. The level prefix is written only when the level is
// exactly one of the named bits; any other value gives the bare message.
void TestQuillet::lineFormat_data()
{
    QTest::addColumn<QByteArray>("module"); // empty: null
    QTest::addColumn<qulonglong>("level");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("expected"); // %T: the time

    const QByteArray msg("disk at 97%");
    QTest::newRow("critical") << QByteArray("Cam") << 0x1ull << msg
                              << QStringLiteral("[Cam] %T [CRITICAL] disk at 97%");
    QTest::newRow("error") << QByteArray("Cam") << 0x2ull << msg
                           << QStringLiteral("[Cam] %T [ERROR] disk at 97%");
    QTest::newRow("warning") << QByteArray("Cam") << 0x4ull << msg
                             << QStringLiteral("[Cam] %T [WARNING] disk at 97%");
    QTest::newRow("info") << QByteArray("Cam") << 0x8ull << msg
                          << QStringLiteral("[Cam] %T [INFO] disk at 97%");
    QTest::newRow("camera") << QByteArray("Cam") << 0x10ull << msg
                            << QStringLiteral("[Cam] %T [CAMERA] disk at 97%");
    QTest::newRow("debug") << QByteArray("Cam") << 0x20ull << msg
                           << QStringLiteral("[Cam] %T [DEBUG] disk at 97%");
    QTest::newRow("reserved") << QByteArray("Cam") << 0x10000000ull << msg
                              << QStringLiteral("[Cam] %T [RESERVED] disk at 97%");
    QTest::newRow("null module") << QByteArray() << 0x8ull << msg
                                 << QStringLiteral("\t %T [INFO] disk at 97%");
    QTest::newRow("two bits: no prefix")
        << QByteArray("Cam") << 0x3ull << msg << QStringLiteral("disk at 97%");
    QTest::newRow("other bit: no prefix")
        << QByteArray("Cam") << 0x40ull << msg << QStringLiteral("disk at 97%");
    QTest::newRow("high bit set: no prefix")
        << QByteArray("Cam") << 0x100000001ull << msg << QStringLiteral("disk at 97%");

    const QByteArray longName(100, 'm');
    // The prefix is cut to 79 characters, "[" and 78 'm', and the message follows with no
    // separator.
    QTest::newRow("prefix cut at 79 characters")
        << longName << 0x2ull << msg
        << QStringLiteral("[") + QString(78, QLatin1Char('m')) + QStringLiteral("disk at 97%");
    const QByteArray longMessage(9000, 'x');
    QTest::newRow("line cut at 8191 characters")
        << QByteArray() << 0x3ull << longMessage << QString(8191, QLatin1Char('x'));
    // Prefix length 6 + 9 = 15 for "[Cam] " and " [ERROR] ", plus 19 for the time, leaves 8191 −
    // 34 = 8157 'x'.
    QTest::newRow("prefixed line cut at 8191 characters")
        << QByteArray("Cam") << 0x2ull << longMessage
        << QStringLiteral("[Cam] %T [ERROR] ") + QString(8191 - 15 - 19, QLatin1Char('x'));
}

void TestQuillet::lineFormat()
{
    QFETCH(QByteArray, module);
    QFETCH(qulonglong, level);
    QFETCH(QByteArray, message);
    QFETCH(QString, expected);

    QVERIFY(startFileLogger(logPath()));
    // All 32 bits are set, so every row's level passes the filter and only the format is tested.
    ZrLSetGlobalDebugLevel(0xFFFFFFFFul);
    // Passed through "%s" so that the message's '%' is not read as a format directive.
    quilletTrace(module.isEmpty() ? nullptr : module.constData(), level, "%s", message.constData());
    ZrLClose();

    const QStringList lines = readLines(logPath());
    QCOMPARE(lines.size(), 1);
    QVERIFY2(linePattern(expected).match(lines.first()).hasMatch(),
             qPrintable(lines.first().left(200)));
}

void TestQuillet::registeringTwiceKeepsFirstMask()
{
    QVERIFY(startFileLogger(logPath()));
    ZrLSetGlobalDebugLevel(0xF);
    QVERIFY(ZrLRegisterModule("Cam", 0x2));
    // The second registration returns false and Cam keeps 0x2, so the INFO line below is dropped.
    QVERIFY(!ZrLRegisterModule("Cam", 0x8));
    QVERIFY(!ZrLRegisterModule(nullptr, 0x8));
    quilletTrace("Cam", 0x8, "info");
    quilletTrace("Cam", 0x2, "error");
    ZrLClose();

    const QStringList lines = readLines(logPath());
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().endsWith(QLatin1String("[ERROR] error")));
}

// Before ZrLInit, every call returns false or does nothing, and no file is created.
void TestQuillet::withoutLoggerNothingHappens()
{
    QVERIFY(!ZrLRegisterModule("Cam", 0x2));
    QVERIFY(!ZrLEnableFileLogging(true, logPath().toUtf8().constData()));
    QVERIFY(!ZrLEnableWindbg(false));
    ZrLSetGlobalDebugLevel(0xF);
    quilletTrace("Cam", 0x2, "nowhere");
    ZrLClose();
    QVERIFY(!g_pLogger);
    QVERIFY(!QFile::exists(logPath()));

    // More closes than inits: the extra ones do nothing, and a new logger starts fresh.
    QVERIFY(ZrLInit());
    ZrLClose();
    ZrLClose();
    QVERIFY(!g_pLogger);
    QVERIFY(startFileLogger(logPath()));
    // The fresh logger has the default mask again, not the 0xF set earlier, so INFO is dropped.
    quilletTrace("Cam", 0x8, "filtered by the fresh default mask");
    quilletTrace("Cam", 0x2, "kept");
    ZrLClose();
    QCOMPARE(readLines(logPath()).size(), 1);
}

void TestQuillet::defaultFileName_data()
{
    QTest::addColumn<bool>("nullPath");
    QTest::newRow("null path") << true;
    QTest::newRow("empty path") << false;
}

// The default file already holds a line, and afterwards only the new line remains, so enabling
// with a null or empty path empties zrlog.txt.
void TestQuillet::defaultFileName()
{
    QFETCH(bool, nullPath);
    const QString defaultFile = m_dir->filePath(QStringLiteral("zrlog.txt"));
    {
        QFile old(defaultFile);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("left from an earlier run\n");
    }

    ZrLInit();
    ZrLEnableWindbg(false);
    QVERIFY(ZrLEnableFileLogging(true, nullPath ? nullptr : ""));
    quilletTrace("Cam", 0x2, "fresh");
    ZrLClose();

    const QStringList lines = readLines(defaultFile);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().endsWith(QLatin1String("fresh")));
}

void TestQuillet::switchingFileClosesPrevious_data()
{
    QTest::addColumn<bool>("enable");
    QTest::addColumn<QString>("target"); // relative to the test's folder
    QTest::addColumn<bool>("result");

    QTest::newRow("disable") << false << QString() << true;
    QTest::newRow("another file") << true << QStringLiteral("second.log") << true;
    // Root may write anywhere, but not under a folder that does not exist.
    QTest::newRow("file that cannot be opened")
        << true << QStringLiteral("missing/folder/x.log") << false;
}

// Switches the file output once the first line is on disk, then checks which file gets the second
// line and that neither file stays open.
void TestQuillet::switchingFileClosesPrevious()
{
    QFETCH(bool, enable);
    QFETCH(QString, target);
    QFETCH(bool, result);

    QVERIFY(startFileLogger(logPath()));
    quilletTrace("Cam", 0x2, "before");
    // The writer writes while the logger runs.
    QTRY_COMPARE(readLines(logPath()).size(), 1);
    const QString targetPath = target.isEmpty() ? QString() : m_dir->filePath(target);
    QCOMPARE(ZrLEnableFileLogging(
                 enable, target.isEmpty() ? nullptr : QFile::encodeName(targetPath).constData()),
             result);
    // The old file is closed in every row, including the one whose new file cannot be opened.
    QVERIFY(!isOpenHere(logPath()));
    quilletTrace("Cam", 0x2, "after");
    ZrLClose();

    const QStringList first = readLines(logPath());
    QCOMPARE(first.size(), 1);
    QVERIFY(first.first().endsWith(QLatin1String("before")));
    // A new file exists only when it was enabled and opened; in the failing row "after" is written
    // nowhere.
    const bool written = enable && result;
    if (!targetPath.isEmpty()) {
        QCOMPARE(QFile::exists(targetPath), written);
        QVERIFY(!isOpenHere(targetPath));
    }
    if (written) {
        const QStringList next = readLines(targetPath);
        QCOMPARE(next.size(), 1);
        QVERIFY(next.first().endsWith(QLatin1String("after")));
    }
}

namespace {
// Output switches made after many lines have been queued, one per row.
enum OutputChange { DisableFile, AnotherFile, FolderPath, SystemLogOff, SameFileAgain };
}

void TestQuillet::switchLetsEarlierLinesOut_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("earlier"); // lines logged before the change
    QTest::addColumn<bool>("result");

    QTest::newRow("disable the file, then close") << int(DisableFile) << 1000 << true;
    QTest::newRow("another file") << int(AnotherFile) << 1000 << true;
    QTest::newRow("a folder's path fails") << int(FolderPath) << 1000 << false;
    QTest::newRow("system log off, the file stays") << int(SystemLogOff) << 1000 << true;
    // The earlier lines reach the file before it is opened again, and emptied: no
    // hole of zero bytes, no torn line.
    QTest::newRow("the same file again") << int(SameFileAgain) << 20000 << true;
}

// Queues many lines, switches an output at once, then checks that each line went to the outputs
// that were on when it was logged.
void TestQuillet::switchLetsEarlierLinesOut()
{
    // A line goes to the outputs that were on when it was logged, however far the
    // writer is behind when an output is switched.
    QFETCH(int, change);
    QFETCH(int, earlier);
    QFETCH(bool, result);
    const int later = 10;
    const QString other = m_dir->filePath(QStringLiteral("other.log"));

    ZrLInit();
    // The system log is on only in the row that turns it off, so that row has two outputs.
    ZrLEnableWindbg(change == SystemLogOff);
    QVERIFY(ZrLEnableFileLogging(true, QFile::encodeName(logPath()).constData()));
    for (int i = 0; i < earlier; ++i)
        quilletTrace("Cam", ZRLOG_LEVEL_ERROR, "earlier %d", i);
    switch (change) {
    case DisableFile:
        QCOMPARE(ZrLEnableFileLogging(false, nullptr), result);
        break;
    case AnotherFile:
        QCOMPARE(ZrLEnableFileLogging(true, QFile::encodeName(other).constData()), result);
        break;
    case FolderPath:
        QCOMPARE(ZrLEnableFileLogging(true, QFile::encodeName(m_dir->path()).constData()),
                 result);
        break;
    case SystemLogOff:
        QCOMPARE(ZrLEnableWindbg(false), result);
        break;
    case SameFileAgain:
        QCOMPARE(ZrLEnableFileLogging(true, QFile::encodeName(logPath()).constData()), result);
        break;
    }
    for (int i = 0; i < later; ++i)
        quilletTrace("Cam", ZRLOG_LEVEL_ERROR, "later %d", i);
    ZrLClose();

    const QStringList before = numbered(QStringLiteral("earlier"), earlier);
    const QStringList after = numbered(QStringLiteral("later"), later);
    QFile file(logPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // Reopening the same file must not leave a gap of zero bytes where earlier lines had been.
    QVERIFY2(!content.contains('\0'),
             qPrintable(QStringLiteral("%1 zero bytes").arg(content.count('\0'))));
    // The file keeps the earlier lines in most rows. With the system log off it also gets the
    // later ones. Reopened, it is emptied, so only the later lines stay.
    QStringList inFile = before;
    if (change == SystemLogOff)
        inFile = before + after;
    else if (change == SameFileAgain)
        inFile = after;
    QCOMPARE(messages(readLines(logPath())), inFile);
    QCOMPARE(messages(readLines(other)), change == AnotherFile ? after : QStringList());
    QStringList logged;
    for (const SyslogCapture::Record &record : loggedRecords())
        logged << record.message.chopped(1); // written with a blank after it
    QCOMPARE(messages(logged), change == SystemLogOff ? before : QStringList());
}

void TestQuillet::systemLogOpening()
{
    // Without a system log there is no console fallback; the start banner keeps
    // its notice records.
    ZrLInit();
    ZrLClose();
    const QList<SyslogCapture::Opening> openings = SyslogCapture::openings();
    QCOMPARE(openings.size(), 1);
    QCOMPARE(openings[0].ident, QByteArray("ZRLOG"));
    QCOMPARE(openings[0].option & LOG_CONS, 0);
    QCOMPARE(openings[0].facility, LOG_USER);

    // 56 dashes and a blank: like every captured record, it ends in a blank.
    const QString rule = QString(56, QLatin1Char('-')) + QLatin1Char(' ');
    // The banner names the running executable, read here from its /proc link.
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QList<SyslogCapture::Record> records = SyslogCapture::records();
    QCOMPARE(records.size(), 3);
    for (const SyslogCapture::Record &record : records)
        QCOMPARE(record.priority, LOG_NOTICE);
    QCOMPARE(records[0].message, rule);
    QCOMPARE(records[1].message, QStringLiteral("ModuleFileName:%1 ").arg(program));
    QCOMPARE(records[2].message, rule);
}

void TestQuillet::systemLogPriority_data()
{
    QTest::addColumn<qulonglong>("level");
    QTest::addColumn<int>("priority");

    // Every level without its own priority maps to LOG_DEBUG, and two bits give the more severe
    // one: 0x3 gives LOG_CRIT and 0x24 gives LOG_WARNING.
    QTest::newRow("critical") << 0x1ull << LOG_CRIT;
    QTest::newRow("error") << 0x2ull << LOG_ERR;
    QTest::newRow("warning") << 0x4ull << LOG_WARNING;
    QTest::newRow("info") << 0x8ull << LOG_INFO;
    QTest::newRow("camera") << 0x10ull << LOG_DEBUG;
    QTest::newRow("debug") << 0x20ull << LOG_DEBUG;
    QTest::newRow("reserved") << 0x10000000ull << LOG_DEBUG;
    QTest::newRow("other bit") << 0x40ull << LOG_DEBUG;
    QTest::newRow("critical and error: the more severe") << 0x3ull << LOG_CRIT;
    QTest::newRow("warning and debug: the more severe") << 0x24ull << LOG_WARNING;
}

// Two lines at the same level, with and without a module, must both get the row's priority.
void TestQuillet::systemLogPriority()
{
    QFETCH(qulonglong, level);
    QFETCH(int, priority);

    ZrLInit();
    ZrLSetGlobalDebugLevel(0xFFFFFFFFul);
    quilletTrace("Cam", level, "probe");
    quilletTrace(nullptr, level, "probe without module");
    ZrLClose();

    const QList<SyslogCapture::Record> records = loggedRecords();
    QCOMPARE(records.size(), 2);
    for (const SyslogCapture::Record &record : records)
        QCOMPARE(record.priority, priority);
    QVERIFY2(records[0].message.endsWith(QLatin1String("probe ")), qPrintable(records[0].message));
    QVERIFY2(records[1].message.endsWith(QLatin1String("probe without module ")),
             qPrintable(records[1].message));
}

void TestQuillet::linesQueuedWithoutOutputWaitForNextLine()
{
    ZrLInit();
    ZrLEnableWindbg(false);
    // No output is on, so both lines stay queued.
    quilletTrace("Cam", 0x2, "a");
    quilletTrace("Cam", 0x2, "b");
    // Switching an output on writes nothing by itself ...
    QVERIFY(ZrLEnableFileLogging(true, QFile::encodeName(logPath()).constData()));
    // Gives the writer time to act; the file is still empty because enabling an output writes
    // nothing by itself.
    QTest::qWait(100);
    QCOMPARE(readLines(logPath()).size(), 0);
    // ... the next line brings all of them out, in order.
    quilletTrace("Cam", 0x2, "c");
    QTRY_COMPARE(readLines(logPath()).size(), 3);
    ZrLClose();

    const QStringList lines = readLines(logPath());
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].endsWith(QLatin1String(" a")));
    QVERIFY(lines[1].endsWith(QLatin1String(" b")));
    QVERIFY(lines[2].endsWith(QLatin1String(" c")));
}

void TestQuillet::fullQueueDropsOldestAndCountsThem()
{
    const int bound = 100000;
    const int extra = 10;
    ZrLInit();
    ZrLEnableWindbg(false);
    for (int i = 0; i < bound + extra; ++i)
        quilletTrace(nullptr, 0x3, "line %d", i);
    QVERIFY(ZrLEnableFileLogging(true, QFile::encodeName(logPath()).constData()));
    quilletTrace(nullptr, 0x3, "last");
    ZrLClose();

    // extra + 1 lines did not fit; the newest lines come out, then the count.
    const QStringList lines = readLines(logPath());
    // The 100000 kept lines and the count line after them.
    QCOMPARE(lines.size(), bound + 1);
    QCOMPARE(lines[0], QStringLiteral("line %1").arg(extra + 1));
    QCOMPARE(lines[bound - 2], QStringLiteral("line %1").arg(bound + extra - 1));
    QCOMPARE(lines[bound - 1], QStringLiteral("last"));
    QVERIFY2(
        linePattern(QStringLiteral("[ZRLOG] %T [WARNING] 11 lines dropped: the log queue was full"))
            .match(lines.last())
            .hasMatch(),
        qPrintable(lines.last()));
}

// The system log is the only output, and holding its writer lets the queue fill at known points.
void TestQuillet::overflowCountedOnceWhenWriterCatchesUp()
{
    // The writer falls behind twice during one overflow: one line gives the total
    // dropped, after the last line, once the writer has caught up.
    const int bound = 100000;
    ZrLInit(); // the system log (captured here) is the only output
    SyslogCapture::holdAfter(0);
    quilletTrace(nullptr, 0x3, "line 0");
    QVERIFY(SyslogCapture::waitHeld());
    // The writer holds line 0; lines 1-10 do not fit.
    int next = 1;
    for (; next <= bound + 10; ++next)
        quilletTrace(nullptr, 0x3, "line %d", next);
    // Line 0 goes out, the writer takes line 11 and waits again; 12-20 do not fit.
    SyslogCapture::holdAfter(1);
    QVERIFY(SyslogCapture::waitHeld());
    for (const int last = next + 10; next < last; ++next)
        quilletTrace(nullptr, 0x3, "line %d", next);
    SyslogCapture::holdAfter(-1);
    ZrLClose();

    QStringList expected = {QStringLiteral("line 0"), QStringLiteral("line 11")};
    for (int i = 21; i < next; ++i)
        expected << QStringLiteral("line %1").arg(i);
    const QRegularExpression countLine = linePattern(
        QStringLiteral("[ZRLOG] %T [WARNING] 19 lines dropped: the log queue was full"));
    QStringList written;
    QStringList counts;
    int countPriority = -1;
    // Splits the records into written lines and count lines, noting how many lines came before
    // each count.
    for (const SyslogCapture::Record &record : loggedRecords()) {
        const QString message = record.message.chopped(1); // written with a blank after it
        if (message.contains(QLatin1String("lines dropped"))) {
            counts << QStringLiteral("after %1 lines: %2").arg(written.size()).arg(message);
            countPriority = record.priority;
        } else {
            written << message;
        }
    }
    // Exactly one count, written after all expected lines, giving 19.
    QVERIFY2(
        counts.size() == 1
            && counts.first().startsWith(QStringLiteral("after %1 lines: ").arg(expected.size()))
            && countLine.match(counts.first().section(QLatin1String(": "), 1)).hasMatch(),
        qPrintable(counts.join(QLatin1String("; "))));
    QCOMPARE(countPriority, LOG_WARNING);
    QCOMPARE(written, expected);
}

// With the file disabled there is no output, so the close drops the 1000 queued lines and the file
// stays empty.
void TestQuillet::closeWithoutOutputDiscardsQueue()
{
    QVERIFY(startFileLogger(logPath()));
    QVERIFY(ZrLEnableFileLogging(false, nullptr));
    for (int i = 0; i < 1000; ++i)
        quilletTrace("Cam", 0x2, "line %d", i);
    ZrLClose();
    QVERIFY(!g_pLogger);
    QCOMPARE(readLines(logPath()).size(), 0);
}

// 70000 users exceed 65535: after 69999 extra inits and closes the logger must still be there, and
// one more close ends it.
void TestQuillet::referenceCountBeyondSixteenBits()
{
    const int users = 70000;
    QVERIFY(startFileLogger(logPath()));
    for (int i = 1; i < users; ++i)
        QVERIFY(ZrLInit());
    for (int i = 1; i < users; ++i)
        ZrLClose();
    QVERIFY(g_pLogger);
    quilletTrace("Cam", 0x2, "still here");
    ZrLClose();
    QVERIFY(!g_pLogger);

    const QStringList lines = readLines(logPath());
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().endsWith(QLatin1String("still here")));
}

LUMIVEX_TEST_MAIN(TestQuillet)
#include "tst_quillet.moc"
