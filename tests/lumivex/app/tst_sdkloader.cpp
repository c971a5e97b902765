// The SDK loader: the folders it hands to the SDK, its messages, and that it
// initialises and closes the SDK once.

#include "dialoganswerer.h"
#include "testsupport.h"
#include "zrcsdkloader.h"

#include <QTemporaryDir>

namespace {

// Records each call that reaches the init function installed by the tests. The one global instance
// is shared by recordingInit and the test slots, and cleanup resets it after every test, so a
// count or a failure result never carries into the next test.
struct InitCall {
    int count = 0;
    QStringList arguments;
    // Zero is what recordingInit returns unless a test sets a code first. loadPassesArguments and
    // secondLoadDoesNothing rely on a zero result making load succeed.
    ZR_RESULT result = 0;
};
InitCall g_call;

// Installed through setInitFunction in place of ZrLibInit. It counts calls and keeps the four
// arguments decoded as UTF-8, so a test can see whether paths with non-ASCII letters were encoded
// correctly.
ZR_RESULT recordingInit(const char *path, const char *root, const char *cache, const char *cl)
{
    ++g_call.count;
    // Kept in call order: the producer path, the root, the cache, then the fourth argument.
    // loadPassesArguments reads index 0 and index 2.
    g_call.arguments = {QString::fromUtf8(path), QString::fromUtf8(root), QString::fromUtf8(cache),
                        QString::fromUtf8(cl)};
    return g_call.result;
}

// Sets or unsets one variable for the life of the object.
class ScopedVariable
{
public:
    // Saves whether the variable existed, and its old bytes, before touching it. An invalid
    // QVariant unsets the variable; any valid value, even an empty string, sets it.
    ScopedVariable(const char *name, const QVariant &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isValid())
            qputenv(name, value.toString().toUtf8());
        else
            qunsetenv(name);
    }
    ~ScopedVariable()
    {
        // Restores the earlier state exactly. A variable that was absent is removed again rather
        // than left set but empty, which matters because set-but-empty is a case of its own in
        // initArguments.
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept. Every name passed in this file is a string literal, which outlives
    // the object.
    const char *m_name;
    bool m_wasSet;
    QByteArray m_old;
};

} // namespace

class TestSdkLoader : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function. It unloads so the next load starts from nothing, gives
    // setInitFunction nullptr, forgets queued answers and recorded messages, and resets the call
    // record.
    void cleanup()
    {
        ZrCSDKLoader::getInstance().unload();
        ZrCSDKLoader::setInitFunction(nullptr);
        TestSupport::DialogAnswerer::instance().clear();
        g_call = InitCall();
    }

    // Each variable: unset gives the folder beside the program, set gives its value,
    // set but empty gives an empty folder.
    void initArguments_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("useDefault");
        QTest::newRow("unset") << QVariant() << true;
        QTest::newRow("set") << QVariant(QStringLiteral("/opt/genicam äö")) << false;
        QTest::newRow("set empty") << QVariant(QString()) << false;
    }
    void initArguments()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, useDefault);
        // QVariant(QString()) is valid and holds an empty text: set but empty.
        const QVariant setting = value.isValid() ? QVariant(value.toString()) : QVariant();
        const char *names[] = {"KORVANE_GENICAM_ROOT", "KORVANE_GENICAM_CACHE",
                               "KORVANE_GENICAM_CLPROTOCOL"};
        const QString defaults[] = {"/GeniCam", "/cache", "/CLProtocol"};
        // Each pass sets only one variable; the other two are forced unset, so their defaults
        // beside the program are expected. tested is declared last, so it is destroyed first,
        // returning its variable to the unset state. The three before it then restore what the
        // environment held before the test.
        for (int which = 0; which < 3; ++which) {
            ScopedVariable root(names[0], QVariant());
            ScopedVariable cache(names[1], QVariant());
            ScopedVariable cl(names[2], QVariant());
            ScopedVariable tested(names[which], setting);
            const ZrCSDKLoader::InitArguments arguments =
                ZrCSDKLoader::initArguments(QStringLiteral("/producers:/more"));
            QCOMPARE(arguments.producerPath, QStringLiteral("/producers:/more"));
            const QString folders[] = {arguments.genicamRoot, arguments.genicamCache,
                                       arguments.clProtocol};
            const QString appDir = QCoreApplication::applicationDirPath();
            for (int i = 0; i < 3; ++i) {
                // For example, in the "set" row with which = 1, folders[1] must be "/opt/genicam
                // äö". folders[0] must be appDir + "/GeniCam" and folders[2] must be appDir +
                // "/CLProtocol".
                const QString expected =
                    (i == which && !useDefault) ? value.toString() : appDir + defaults[i];
                QCOMPARE(folders[i], expected);
            }
        }
    }

    // The arguments reach ZrLibInit as UTF-8.
    void loadPassesArguments()
    {
        ScopedVariable cache("KORVANE_GENICAM_CACHE", QStringLiteral("/tmp/Käse"));
        ZrCSDKLoader::setInitFunction(&recordingInit);
        QVERIFY(ZrCSDKLoader::getInstance().load(QStringLiteral("/cti/ünï")));
        QVERIFY(ZrCSDKLoader::getInstance().isLoaded());
        QCOMPARE(g_call.count, 1);
        QCOMPARE(g_call.arguments.at(0), QStringLiteral("/cti/ünï"));
        QCOMPARE(g_call.arguments.at(2), QStringLiteral("/tmp/Käse"));
    }

    void failureMessages_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        // Each row pairs a result code that recordingInit returns with the text the loader must
        // show. The trailing spaces are part of the expected text.
        QTest::newRow("-2009") << -2009 << "Invalid Genicam cache dir !   ";
        QTest::newRow("-1004") << -1004 << "Failed to load SDK: Resource in use !    ";
        QTest::newRow("-2008") << -2008 << "Failed to load Genicam !   ";
        QTest::newRow("-1001") << -1001 << "Failed to load SDK !     ";
    }
    void failureMessages()
    {
        QFETCH(int, result);
        QFETCH(QString, message);
        g_call.result = result;
        ZrCSDKLoader::setInitFunction(&recordingInit);
        auto &answerer = TestSupport::DialogAnswerer::instance();
        answerer.answerMessageBox(QMessageBox::Ok);
        // One Ok answer is queued, and pending() of 0 then shows exactly one message box came up.
        // Messages are recorded as title, colon, text, so the ": " prefix means the box had an
        // empty title.
        QVERIFY(!ZrCSDKLoader::getInstance().load(QString()));
        QVERIFY(!ZrCSDKLoader::getInstance().isLoaded());
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.messages(), QStringList() << QStringLiteral(": ") + message);
    }

    void secondLoadDoesNothing()
    {
        ZrCSDKLoader::setInitFunction(&recordingInit);
        QVERIFY(ZrCSDKLoader::getInstance().load(QString()));
        // The second load returns false without calling init again and without showing any box.
        QVERIFY(!ZrCSDKLoader::getInstance().load(QString()));
        QCOMPARE(g_call.count, 1);
        QVERIFY(TestSupport::DialogAnswerer::instance().messages().isEmpty());
    }

    // Against the real SDK: initialised elsewhere first, and a cache that is a file.
    void realSdkFailures()
    {
        auto &answerer = TestSupport::DialogAnswerer::instance();
        // Initialising the SDK directly first makes the loader's own initialisation fail. That
        // failure gives the "Resource in use" message, the first of the two expected at the end.
        QCOMPARE(ZrLibInit("", "", "", ""), 0);
        answerer.answerMessageBox(QMessageBox::Ok);
        QVERIFY(!ZrCSDKLoader::getInstance().load(QString()));
        ZrLibClose();

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("cache"));
        // Creates a plain file named cache, so the cache path exists but is not a folder.
        QFile(file).open(QIODevice::WriteOnly);
        ScopedVariable cache("KORVANE_GENICAM_CACHE", file);
        answerer.answerMessageBox(QMessageBox::Ok);
        QVERIFY(!ZrCSDKLoader::getInstance().load(QString()));
        // No clear happens between the two failed loads, so both messages accumulate in order.
        QCOMPARE(answerer.messages(),
                 QStringList({QStringLiteral(": Failed to load SDK: Resource in use !    "),
                              QStringLiteral(": Invalid Genicam cache dir !   ")}));

        // Unset again: loads, and unload closes what it loaded.
        qunsetenv("KORVANE_GENICAM_CACHE");
        QVERIFY(ZrCSDKLoader::getInstance().load(QString()));
        ZrCSDKLoader::getInstance().unload();
        QVERIFY(!ZrCSDKLoader::getInstance().isLoaded());
        // The first half showed that init fails while the SDK is already initialised. Success here
        // therefore means unload closed it.
        QCOMPARE(ZrLibInit("", "", "", ""), 0); // closed: it can be initialised again
        ZrLibClose();
    }
};

LUMIVEX_TEST_MAIN(TestSdkLoader)
#include "tst_sdkloader.moc"
