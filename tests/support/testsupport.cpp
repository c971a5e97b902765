/*
 * Helpers behind each test executable's main and its fixtures. prepareEnvironment() points HOME
 * and the XDG folders into a temporary folder held by a static for the whole process;
 * LUMIVEX_TEST_MAIN calls it before QApplication exists, so Qt reads the new variables.
 * noteMissingFixture() and exitStatus() together turn a run that skipped for a missing fixture and
 * failed nothing into SkipExitCode. The remaining functions read and write files, probe root and
 * namespaces in a child process, and check a thread's state through /proc.
 */
#include "testsupport.h"

#include "dialoganswerer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool threadSleeps(pid_t tid)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (tid == 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The name may itself contain ')', so the last one is used: in "1234 (worker) S 1" it is at 12
    // and the state 'S' at 14. Only 'S' counts.
    const int name = text.lastIndexOf(')'); // the state follows the name in parentheses
    return name > 0 && text.mid(name + 2, 1) == "S";
}

void prepareEnvironment()
{
    // Static, so it is created once per process and its folder is removed when statics are
    // destroyed at exit.
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/lumivex-test-XXXXXX"));
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot create a temporary HOME: %s\n",
                     qPrintable(home.errorString()));
        std::abort();
    }
    const QByteArray root = QFile::encodeName(home.path());
    // HOME stays empty: code under test must create the folders it needs.
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/.config");
    qputenv("XDG_DATA_HOME", root + "/.local/share");
    qputenv("XDG_CACHE_HOME", root + "/.cache");
    qputenv("XDG_STATE_HOME", root + "/.local/state");
    qunsetenv("XDG_CONFIG_DIRS");
    qunsetenv("XDG_DATA_DIRS");
    const QByteArray runtime = root + "/.runtime";
    QDir().mkpath(QString::fromLocal8Bit(runtime));
    // Owner-only access, as a runtime folder is expected to have.
    QFile::setPermissions(QString::fromLocal8Bit(runtime),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void startDialogAnswerer() { DialogAnswerer::instance(); }

namespace {
// Atomic, since a fixture may be noted from any thread.
std::atomic<bool> missingFixture{false};
} // namespace

void noteMissingFixture() { missingFixture = true; }

// Zero failures with a missing fixture gives 77; two failures give 2 whatever was skipped; zero
// and nothing missing give 0.
int exitStatus(int failures) { return failures == 0 && missingFixture ? SkipExitCode : failures; }

bool canUseNamespaces()
{
    if (geteuid() != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    // Only the child unshares, so the test process keeps its namespaces; _exit skips the atexit
    // handlers the child inherited.
    if (pid == 0)
        _exit(unshare(CLONE_NEWNET | CLONE_NEWNS) == 0 ? 0 : 1);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void keepWindowOpen(QWidget &window)
{
    // Unset or not a number reads as 0, which leaves the window alone.
    const int seconds = qEnvironmentVariableIntValue("LUMIVEX_KEEP_WINDOWS_OPEN");
    if (seconds <= 0)
        return;
    window.show();
    QTest::qWait(seconds * 1000);
}

} // namespace TestSupport
