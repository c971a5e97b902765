#pragma once
// Shared main and environment of every test executable.

#include <QApplication>
#include <QtTest/QtTest>
#include <cstdio>

namespace TestSupport {

// Exit status that CTest reports as "skipped".
constexpr int SkipExitCode = 77;

// Gives this process an empty temporary HOME with XDG folders pointing into it,
// removed when the process ends, and the offscreen platform unless one is set.
void prepareEnvironment();

// Root, and able to create network and mount namespaces.
bool canUseNamespaces();

} // namespace TestSupport

#define LUMIVEX_TEST_MAIN(TestObject)                                                  \
    int main(int argc, char **argv)                                                    \
    {                                                                                  \
        TestSupport::prepareEnvironment();                                             \
        QApplication app(argc, argv);                                                  \
        TestObject tc;                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                     \
        return QTest::qExec(&tc, argc, argv);                                          \
    }

// For executables whose every case needs root and namespaces: skipped as a whole
// where they cannot run, so that CTest says "skipped" instead of "passed".
#define LUMIVEX_PRIVILEGED_TEST_MAIN(TestObject)                                       \
    int main(int argc, char **argv)                                                    \
    {                                                                                  \
        if (!TestSupport::canUseNamespaces()) {                                        \
            std::fprintf(stderr, "SKIP: needs root and namespaces\n");                \
            return TestSupport::SkipExitCode;                                          \
        }                                                                              \
        TestSupport::prepareEnvironment();                                             \
        QApplication app(argc, argv);                                                  \
        TestObject tc;                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                     \
        return QTest::qExec(&tc, argc, argv);                                          \
    }
