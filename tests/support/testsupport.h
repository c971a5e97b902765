#pragma once
// Shared main and environment of every test executable.

#include <QApplication>
#include <QtTest/QtTest>
#include <cstdio>
#include <sys/types.h>

namespace TestSupport {

// Exit status that CTest reports as "skipped".
constexpr int SkipExitCode = 77;

// An optimised build without a sanitizer: the build that bounds on how long the code under
// test takes are set for. A sanitizer build runs the same code several times slower.
constexpr bool ReleaseTimings = LUMIVEX_RELEASE_TIMINGS;

// Gives this process an empty temporary HOME with XDG folders pointing into it,
// removed when the process ends, and the offscreen platform unless one is set.
void prepareEnvironment();

// Starts DialogAnswerer (dialoganswerer.h) once the application exists: from then on a
// modal dialog that no answer waits for fails the running case instead of hanging the test.
void startDialogAnswerer();

// Root, and able to create network and mount namespaces.
bool canUseNamespaces();

// Records that a fixture the test needs is missing (the simulated producers, say):
// the test's main then ends with SkipExitCode unless a case failed, so that CTest
// shows the test as skipped, never as passed.
void noteMissingFixture();
// The process's exit status after Qt Test reported `failures` failed cases.
int exitStatus(int failures);

// A fixture file: true when all its bytes were written.
bool writeFile(const QString &path, const QByteArray &bytes);
// A file's bytes; empty when it cannot be read.
QByteArray readFile(const QString &path);

// True while thread `tid` of this process sleeps, as it does blocked in a wait.
bool threadSleeps(pid_t tid);

// With LUMIVEX_KEEP_WINDOWS_OPEN set to a number of seconds, shows `window` that long, so
// that it can be looked at (on a real display, in a screenshot); otherwise does nothing.
void keepWindowOpen(QWidget &window);

} // namespace TestSupport

// Skips the current test function (all of them from initTestCase) because a fixture
// it needs is missing; `what` says which.
#define LUMIVEX_SKIP_MISSING_FIXTURE(what)                                                         \
    do {                                                                                           \
        TestSupport::noteMissingFixture();                                                         \
        QSKIP(what);                                                                               \
    } while (false)

#define LUMIVEX_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        TestSupport::prepareEnvironment();                                                         \
        QApplication app(argc, argv);                                                              \
        TestSupport::startDialogAnswerer();                                                        \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return TestSupport::exitStatus(QTest::qExec(&tc, argc, argv));                             \
    }

// For executables whose every case needs root and namespaces: skipped as a whole
// where they cannot run, so that CTest says "skipped" instead of "passed".
#define LUMIVEX_PRIVILEGED_TEST_MAIN(TestObject)                                                   \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        if (!TestSupport::canUseNamespaces()) {                                                    \
            std::fprintf(stderr, "SKIP: needs root and namespaces\n");                             \
            return TestSupport::SkipExitCode;                                                      \
        }                                                                                          \
        TestSupport::prepareEnvironment();                                                         \
        QApplication app(argc, argv);                                                              \
        TestSupport::startDialogAnswerer();                                                        \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return TestSupport::exitStatus(QTest::qExec(&tc, argc, argv));                             \
    }
