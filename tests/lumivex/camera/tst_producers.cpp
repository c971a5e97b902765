// The producer configuration files (tl_settings.xml, tl_preferred.xml, tl_opening.txt) and
// the producer manager window. The configuration objects exist once per process, so the
// first-start cases run this executable again as a child with a configuration folder of
// their own; the opening cases run it again as another copy of the program beside this one.
#include "producers/zrcproducerfailures.h"
#include "producers/zrctlmanagerwidget.h"
#include "producers/zrctlsettings.h"
#include "zrcsettings.h"

#include "accessiblewalk.h"
#include "dialoganswerer.h"
#include "modelchecks.h"
#include "simproducers.h"
#include "testsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

using TestSupport::DialogAnswerer;

namespace {

// When this variable is set, main runs runChild instead of the tests, and the process is a child
// used for a first start.
const char *const kChildVariable = "TST_PRODUCERS_CHILD";

// The child: builds both objects and prints what they hold.
int runChild(int argc, char **argv)
{
    // The child is a fresh process whose configuration folder is set by runChildProcess, so both
    // configuration objects are built for the first time here. It prints "load N", "search path X"
    // and one "preferred vendor|file" line per entry, and the parent matches these lines.
    QApplication app(argc, argv);
    ZrCTLSettings &settings = ZrCTLSettings::getInstance();
    QString searchPath;
    QList<_ZrCTLItem> items;
    const bool loaded = settings.LoadDefault(searchPath, items);
    QTextStream out(stdout);
    out << "load " << (loaded ? 1 : 0) << '\n';
    out << "search path " << searchPath << '\n';
    // Preferred entries are printed in the order the object holds them; preferredFileAtFirstStart
    // compares that order.
    for (const _ZrCTLPreferredItem &item : ZrCTLSettingsPreferred::getInstance().items)
        out << "preferred " << item.vendor << '|' << item.fileName << '\n';
    return 0;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that is absent or cannot be opened reads as an empty array, and the opening cases
    // take that to mean that nothing is noted.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// main checks this variable only after kChildVariable, so a process is either a first-start child
// or another copy, never both.
const char *const kOpenerVariable = "TST_PRODUCERS_OPENER"; // "hold" or "repeat"

QString openingFile()
{
    // Every copy that runs with the same home reads and writes this one notes file, which is what
    // lets the copies see each other's opens.
    return ZrCSettings::getInstance().configDir + QStringLiteral("/tl_opening.txt");
}

// Opens the producer at `path` over and over, as starts of the program do, until another
// copy's open of `other` has been seen noted 100 times meanwhile or `stop` says so; false
// when a minute went by first.
bool openRepeatedly(const QString &path, const QString &other, const std::function<bool()> &stop)
{
    // Gives up after one minute, so two copies that never overlap cannot hang the case.
    const QDeadlineTimer deadline(60000);
    // seen counts the passes in which the other copy's path was in the notes while this copy held
    // its own open. Reaching 100 means the two opens overlapped at least that many times. stop is
    // checked before every pass.
    for (int seen = 0; seen < 100 && !stop();) {
        if (deadline.hasExpired())
            return false;
        // The open lasts for one pass: it is made here and ends when opening goes out of scope at
        // the end of the loop body, so the read below happens while it is held.
        const ZrCProducerOpening opening(path);
        seen += readAll(openingFile()).contains(other.toUtf8()) ? 1 : 0;
    }
    // Returns true both when 100 overlaps were seen and when stop asked to end early; the caller
    // tells these apart.
    return true;
}

// Another copy of the program, opening the producer at TST_PRODUCERS_PATH. "hold": says
// "noted" once in the open and stays in it until its input ends. "repeat": opens it over
// and over (openRepeatedly, the other copy's being TST_PRODUCERS_OTHER) until its input
// says stop.
int runOpener(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString path = qEnvironmentVariable("TST_PRODUCERS_PATH");
    // The "hold" mode keeps a single open for as long as the parent keeps this copy's input open.
    if (qgetenv(kOpenerVariable) == "hold") {
        const ZrCProducerOpening opening(path);
        // The parent waits for this line with canReadLine before it looks at the notes, so the
        // open is noted by the time the parent reads them.
        std::puts("noted");
        std::fflush(stdout);
        // Blocks until the parent closes the write channel, which is what ends the open.
        while (std::getchar() != EOF) {}
        return 0;
    }
    const auto told = [] {
        // A zero timeout makes the poll return at once. Any readable input, including end of
        // input, counts as the parent's request to stop.
        pollfd input{STDIN_FILENO, POLLIN, 0};
        return ::poll(&input, 1, 0) > 0;
    };
    // The exit code is 1 when the minute ran out before the copies overlapped;
    // twoCopiesOpeningAtOnceLeaveNothingNoted checks for 0.
    return openRepeatedly(path, qEnvironmentVariable("TST_PRODUCERS_OTHER"), told) ? 0 : 1;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // Truncates any earlier content. It is true only when the file opened and every byte was
    // written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(content) == content.size();
}

// Builds a producer description for the window. Both id and fileName take fileName, the version is
// always "1.2.3", and displayName falls back to fileName when none is given.
ZR_TL_INFO makeTL(const char *type, const char *vendor, const char *model, const char *fileName,
                  const char *path, const char *displayName = nullptr)
{
    ZR_TL_INFO info;
    // Zeroes the whole struct, so every field, including those qstrncpy fills only partly, ends
    // with a terminator.
    std::memset(&info, 0, sizeof info);
    qstrncpy(info.id, fileName, sizeof info.id);
    qstrncpy(info.tlType, type, sizeof info.tlType);
    qstrncpy(info.vendor, vendor, sizeof info.vendor);
    qstrncpy(info.model, model, sizeof info.model);
    qstrncpy(info.version, "1.2.3", sizeof info.version);
    qstrncpy(info.fileName, fileName, sizeof info.fileName);
    qstrncpy(info.path, path, sizeof info.path);
    qstrncpy(info.displayName, displayName ? displayName : fileName, sizeof info.displayName);
    return info;
}

// Every producer row of the window's tree: display text and checked.
QMap<QString, bool> checkStates(ZrCTLManagerWidget &window)
{
    // Walks two levels: the top rows are type groups and their children are producers. Rows are
    // keyed by display text, so two producers shown alike would collapse into one key, the later
    // one winning.
    QMap<QString, bool> states;
    const QAbstractItemModel *model =
        window.findChild<QTreeView *>(QStringLiteral("treeView"))->model();
    for (int t = 0; t < model->rowCount(); ++t) {
        const QModelIndex type = model->index(t, 0);
        for (int p = 0; p < model->rowCount(type); ++p) {
            const QModelIndex row = model->index(p, 0, type);
            states.insert(row.data().toString(),
                          row.data(Qt::CheckStateRole).toInt() == Qt::Checked);
        }
    }
    return states;
}

QModelIndex producerRow(ZrCTLManagerWidget &window, const QString &text)
{
    const QAbstractItemModel *model =
        window.findChild<QTreeView *>(QStringLiteral("treeView"))->model();
    // Searches the whole tree for the first row whose display text matches exactly.
    const QModelIndexList hits = model->match(model->index(0, 0), Qt::DisplayRole, text, 1,
                                              Qt::MatchExactly | Qt::MatchRecursive);
    // value(0) gives an invalid index when nothing matched, which the cases use to assert that a
    // row is absent.
    return hits.value(0);
}

void setChecked(ZrCTLManagerWidget &window, const QString &text, bool checked)
{
    QAbstractItemModel *model = window.findChild<QTreeView *>(QStringLiteral("treeView"))->model();
    // Goes through the model's setData with the check-state role, the same route a user's tick
    // takes, so the window reacts to it as it would to a user.
    model->setData(producerRow(window, text), checked ? Qt::Checked : Qt::Unchecked,
                   Qt::CheckStateRole);
}

void click(ZrCTLManagerWidget &window, const char *button)
{
    window.findChild<QPushButton *>(QLatin1String(button))->click();
}

QList<_ZrCTLItem> storedItems(QString *searchPath = nullptr)
{
    QString path;
    QList<_ZrCTLItem> items;
    // Reads the default settings file through the singleton. The search path is handed back only
    // when the caller passes a place for it.
    ZrCTLSettings::getInstance().LoadDefault(path, items);
    if (searchPath)
        *searchPath = path;
    return items;
}

// Whether tl_settings.xml holds the producer of that file name enabled.
bool storedEnabled(const QString &fileName)
{
    // The first entry with that file name decides. A producer that is not stored at all reads as
    // false, the same as one stored disabled.
    for (const _ZrCTLItem &item : storedItems())
        if (item.fileName == fileName)
            return item.enabled;
    return false;
}

} // namespace

// Covers reading and writing tl_settings.xml, the first-start defaults (each in a child process),
// the producer manager window, and the notes that copies keep about producers they are opening.
class TestProducers : public QObject
{
    Q_OBJECT

    QList<ZR_TL_INFO> producers;
    // An empty folder that initTestCase sets as this process's producer path for the whole run.
    QTemporaryDir ownFolder;

    // Runs the child over a configuration folder and a producer folder; its output.
    QStringList runChildProcess(const QString &configHome, const QString &producerDir)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Makes the child take the runChild branch of main.
        env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        // Both variables point at the temporary home, so the child's configuration lands under it,
        // where configDir() looks for it.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        env.insert(QStringLiteral("HOME"), configHome);
        env.insert(QStringLiteral("GENICAM_GENTL64_PATH"), producerDir);
        // The offscreen platform lets the child build its QApplication without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        // A timeout or a non-zero exit yields a single "child failed:" line holding the child's
        // error output. The callers' checks for "load 1" then fail and print that line.
        if (!child.waitForFinished(30000) || child.exitCode() != 0)
            return {QStringLiteral("child failed: ")
                    + QString::fromLocal8Bit(child.readAllStandardError())};
        return QString::fromUtf8(child.readAllStandardOutput())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Starts another copy of the program over this one's home (see runOpener).
    static void startOpener(QProcess &copy, const char *mode, const QString &path,
                            const QString &other = QString())
    {
        // HOME is left as it is, so the copy shares this process's configuration folder and
        // therefore its notes file.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kOpenerVariable), QString::fromLatin1(mode));
        env.insert(QStringLiteral("TST_PRODUCERS_PATH"), path);
        // Always set, possibly to an empty string, which the "hold" mode does not read.
        env.insert(QStringLiteral("TST_PRODUCERS_OTHER"), other);
        copy.setProcessEnvironment(env);
        copy.start(QCoreApplication::applicationFilePath(), {});
    }

    // tl_settings.xml with an entry for each of `producers`, all enabled or none.
    bool storeEveryProducer(bool enabled) const
    {
        // One entry per producer in list order, from its file name and path, with an empty search
        // path.
        QList<_ZrCTLItem> items;
        for (const ZR_TL_INFO &info : producers)
            items.append({ZrCFieldText(info.fileName), ZrCFieldText(info.path), enabled});
        return ZrCTLSettings::getInstance().SaveDefault(QString(), items);
    }

    static QString configDir(const QString &home)
    {
        // The folder under a home where the child is expected to write its configuration files.
        return home + QStringLiteral("/Korvane GmbH/Lumivex");
    }

    // File name -> enabled of a written tl_settings.xml.
    static QMap<QString, bool> enabledByName(const QString &file)
    {
        QString searchPath;
        QList<_ZrCTLItem> items;
        QMap<QString, bool> result;
        // A file that fails to load gives an empty map, so a comparison with an expected map fails
        // visibly.
        if (!ZrCTLSettings::getInstance().LoadFromFile(file, searchPath, items))
            return result;
        for (const _ZrCTLItem &item : items)
            result.insert(item.fileName, item.enabled);
        return result;
    }

private slots:
    void initTestCase()
    {
        ZrCRegisterCameraInfoTypes();
        // The program's own producer folder, empty: stored entries of the made-up own
        // producers below are not taken from it (a case of its own does that).
        QVERIFY(ownFolder.isValid());
        // Set for this process only; the children and copies inherit it unless runChildProcess
        // replaces it.
        qputenv("GENICAM_GENTL64_PATH", QFile::encodeName(ownFolder.path()));
        // The first and third producers use "GEV" and "gev" to check that grouping ignores case.
        // The first path's double slash is kept in what is stored but shown collapsed in the tree.
        producers = {
            makeTL("GEV", "Lumivex", "GEV", "zr_gev_tl.cti", "/opt/cti//zr_gev_tl.cti",
                   "GigE producer"),
            makeTL("U3V", "Lumivex", "U3V", "zr_u3v_tl.cti", "/opt/cti/zr_u3v_tl.cti",
                   "USB producer"),
            makeTL("gev", "Other", "X", "other.cti", "/usr/lib/other.cti", "Other GigE producer"),
        };
    }

    void cleanup()
    {
        // Runs after every case: queued dialog answers are dropped and the default settings file
        // is removed, so each case starts with nothing stored.
        DialogAnswerer::instance().clear();
        QFile::remove(ZrCTLSettings::defaultPath());
    }

    // --- files ----------------------------------------------------------------------------

    void saveWritesTheFormAndLoadsBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tl.xml"));
        const QList<_ZrCTLItem> items = {
            {QStringLiteral("a.cti"), QStringLiteral("/x/a.cti"), true},
            {QStringLiteral("b c.cti"), QStringLiteral("/y/b c.cti"), false},
        };
        QVERIFY(ZrCTLSettings::getInstance().SaveToFile(path, QString(), items));
        const QByteArray text = readAll(path);
        // The exact declaration and root start are checked, not only the parsed content.
        QVERIFY2(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TLSetting "), text);
        QVERIFY(text.contains("xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""));
        QVERIFY(text.contains("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""));
        QVERIFY2(text.contains("\n    <AdditionalSearchPath></AdditionalSearchPath>\n"), text);
        // Checks the indentation of four, eight and twelve blanks per level and the capitalised
        // "True".
        QVERIFY2(text.contains("\n        <TransportLayer name=\"a.cti\">\n"
                               "            <Path>/x/a.cti</Path>\n"
                               "            <Enabled>True</Enabled>\n"),
                 text);
        QVERIFY(text.contains("<Enabled>False</Enabled>"));

        // Both out parameters are given prior content. The search path is replaced by the file's
        // (empty here), while entries are appended after the one already in the list, giving 3.
        QString searchPath = QStringLiteral("old");
        QList<_ZrCTLItem> loaded = {{QStringLiteral("kept.cti"), QStringLiteral("/k"), true}};
        QVERIFY(ZrCTLSettings::getInstance().LoadFromFile(path, searchPath, loaded));
        QCOMPARE(searchPath, QString());
        QCOMPARE(loaded.size(), 3); // appended to what the list held
        QCOMPARE(loaded[1].fileName, QStringLiteral("a.cti"));
        QCOMPARE(loaded[1].fullPath, QStringLiteral("/x/a.cti"));
        QVERIFY(loaded[1].enabled);
        QCOMPARE(loaded[2].fileName, QStringLiteral("b c.cti"));
        QVERIFY(!loaded[2].enabled);

        // loaded already holds entries at this point; only the search path is checked after this
        // load.
        QVERIFY(ZrCTLSettings::getInstance().SaveToFile(path, QStringLiteral("/extra/cti"), items));
        QVERIFY(ZrCTLSettings::getInstance().LoadFromFile(path, searchPath, loaded));
        QCOMPARE(searchPath, QStringLiteral("/extra/cti"));

        // No producer: the empty list reads back with its search path.
        QVERIFY(ZrCTLSettings::getInstance().SaveToFile(path, QStringLiteral("/more/cti"), {}));
        // An empty producer list is written as a self-closing element.
        QVERIFY2(readAll(path).contains("<TransportLayerList/>"), readAll(path));
        loaded.clear();
        QVERIFY(ZrCTLSettings::getInstance().LoadFromFile(path, searchPath, loaded));
        QCOMPARE(searchPath, QStringLiteral("/more/cti"));
        QVERIFY(loaded.isEmpty());
    }

    void loadRejects_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QByteArray layer =
            "<TransportLayer "
            "name=\"a.cti\"><Path>/a</Path><Enabled>True</Enabled></TransportLayer>";
        // Truncated XML that does not parse.
        QTest::newRow("not XML") << QByteArray("<TLSetting><AdditionalSearchPath>");
        // The root name is compared with its case.
        QTest::newRow("root in lower case")
            << "<tlsetting><AdditionalSearchPath/><TransportLayerList>" + layer
                + "</TransportLayerList></tlsetting>";
        // A duplicate search path or a duplicate producer list rejects the whole file.
        QTest::newRow("two search paths")
            << "<TLSetting><AdditionalSearchPath/><AdditionalSearchPath/><TransportLayerList>"
                + layer + "</TransportLayerList></TLSetting>";
        QTest::newRow("two producer lists")
            << "<TLSetting><AdditionalSearchPath/><TransportLayerList>" + layer
                + "</TransportLayerList><TransportLayerList/></TLSetting>";
        // The search path element is required even when the producer list is valid.
        QTest::newRow("no search path")
            << "<TLSetting><TransportLayerList>" + layer + "</TransportLayerList></TLSetting>";
        QTest::newRow("empty file") << QByteArray();
    }
    void loadRejects()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tl.xml"));
        QVERIFY(writeFile(path, content));
        QString searchPath = QStringLiteral("untouched");
        QList<_ZrCTLItem> items = {{QStringLiteral("x.cti"), QStringLiteral("/x"), true}};
        // On a rejected file neither out parameter changes: the search path keeps "untouched" and
        // the list keeps its one entry, so nothing is partly appended.
        QVERIFY(!ZrCTLSettings::getInstance().LoadFromFile(path, searchPath, items));
        QCOMPARE(searchPath, QStringLiteral("untouched"));
        QCOMPARE(items.size(), 1);
    }

    void loadReadsEntries_data()
    {
        QTest::addColumn<QByteArray>("layer");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("fullPath");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("plain") << QByteArray(
            "<TransportLayer "
            "name=\"a.cti\"><Path>/a/a.cti</Path><Enabled>True</Enabled></TransportLayer>")
                               << "a.cti"
                               << "/a/a.cti" << true;
        // Only the exact text "True" enables an entry; "true" reads as disabled.
        QTest::newRow("true in lower case reads as disabled")
            << QByteArray("<TransportLayer "
                          "name=\"a.cti\"><Path>/a</Path><Enabled>true</Enabled></TransportLayer>")
            << "a.cti"
            << "/a" << false;
        // Unlike the root, the child tag names match without regard to case.
        QTest::newRow("child tags in any case")
            << QByteArray("<TransportLayer "
                          "name=\"a.cti\"><PATH>/p</PATH><eNaBlEd>True</eNaBlEd></TransportLayer>")
            << "a.cti"
            << "/p" << true;
        // An entry without a name attribute is still read, with an empty file name.
        QTest::newRow("no name attribute") << QByteArray(
            "<TransportLayer><Path>/n</Path><Enabled>False</Enabled></TransportLayer>")
                                           << ""
                                           << "/n" << false;
        // When a child appears twice, the later value wins: "/2" here.
        QTest::newRow("later child overrides") << QByteArray(
            "<TransportLayer "
            "name=\"b\"><Path>/1</Path><Path>/2</Path><Enabled>True</Enabled></TransportLayer>")
                                               << "b"
                                               << "/2" << true;
    }
    void loadReadsEntries()
    {
        QFETCH(QByteArray, layer);
        QFETCH(QString, fileName);
        QFETCH(QString, fullPath);
        QFETCH(bool, enabled);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tl.xml"));
        // Wraps the row's entry in a valid root with search path "/s", so the only thing that
        // varies is the entry itself.
        QVERIFY(writeFile(
            path,
            "<?xml version=\"1.0\"?><TLSetting><AdditionalSearchPath>/s</AdditionalSearchPath>"
            "<TransportLayerList>"
                + layer + "</TransportLayerList></TLSetting>"));
        QString searchPath;
        QList<_ZrCTLItem> items;
        QVERIFY(ZrCTLSettings::getInstance().LoadFromFile(path, searchPath, items));
        QCOMPARE(searchPath, QStringLiteral("/s"));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].fileName, fileName);
        QCOMPARE(items[0].fullPath, fullPath);
        QCOMPARE(items[0].enabled, enabled);
    }

    void saveFailureIsReportedAndKeepsTheFile_data()
    {
        QTest::addColumn<bool>("pathIsFolder");
        QTest::newRow("missing folder") << false;
        QTest::newRow("path is a folder") << true;
    }
    void saveFailureIsReportedAndKeepsTheFile()
    {
        QFETCH(bool, pathIsFolder);
        QTemporaryDir dir;
        // A file inside a folder that does not exist; the save is expected to fail rather than
        // create the folder.
        QString path = dir.filePath(QStringLiteral("missing/tl.xml"));
        if (pathIsFolder) {
            path = dir.filePath(QStringLiteral("tl.xml"));
            // In the second row the target path is itself a folder.
            QVERIFY(QDir().mkpath(path));
        }
        const QList<_ZrCTLItem> items = {{QStringLiteral("a.cti"), QStringLiteral("/a"), true}};
        QVERIFY(!ZrCTLSettings::getInstance().SaveToFile(path, QString(), items));
        // In either row the path is left as it was: no folder appears for the first row, and the
        // folder of the second row is not replaced.
        QCOMPARE(QFileInfo(path).isDir(), pathIsFolder);
    }

    // --- first start, in a child process each -------------------------------------------

    void firstStartWritesTheDefaults()
    {
        QTemporaryDir home;
        QTemporaryDir cti;
        // The names vary in case, suffix and extension; notes.txt is not a producer file.
        for (const char *name :
             {"zr_gev_tl.cti", "zr_u3v_tl.cti", "zr_cl_tl.cti", "zr_gev_tl_v2.cti", "ZR_GEV_TL.cti",
              "coaxlink.cti", "Coaxlink.cti", "other.cti", "notes.txt"})
            QVERIFY(writeFile(cti.filePath(QLatin1String(name)), "x"));
        const QStringList output = runChildProcess(home.path(), cti.path());
        QVERIFY2(output.contains(QStringLiteral("load 1")), qPrintable(output.join('\n')));
        // With no tl_preferred.xml present, exactly one preferred entry exists: the one built into
        // the program.
        QCOMPARE(output.filter(QStringLiteral("preferred ")),
                 QStringList{QStringLiteral("preferred Euresys|coaxlink.cti")});

        const QString settingsFile = configDir(home.path()) + QStringLiteral("/tl_settings.xml");
        // The lower-case own names and their suffixed variant are enabled, while the upper-case
        // and capitalised variants are disabled, so matching is case-sensitive. The preferred file
        // is enabled and other.cti is not. notes.txt has no entry at all.
        QMap<QString, bool> expected;
        expected.insert(QStringLiteral("zr_gev_tl.cti"), true);
        expected.insert(QStringLiteral("zr_u3v_tl.cti"), true);
        expected.insert(QStringLiteral("zr_cl_tl.cti"), true);
        expected.insert(QStringLiteral("zr_gev_tl_v2.cti"), true);
        expected.insert(QStringLiteral("ZR_GEV_TL.cti"), false);
        expected.insert(QStringLiteral("coaxlink.cti"), true);
        expected.insert(QStringLiteral("Coaxlink.cti"), false);
        expected.insert(QStringLiteral("other.cti"), false);
        QCOMPARE(enabledByName(settingsFile), expected);
        // A stored path is the producer folder joined with the file name by a single slash.
        QVERIFY(readAll(settingsFile)
                    .contains("<Path>" + QFile::encodeName(cti.path()) + "/zr_cl_tl.cti</Path>"));

        const QByteArray preferred =
            readAll(configDir(home.path()) + QStringLiteral("/tl_preferred.xml"));
        // tl_preferred.xml is created at first start with the same kind of XML header as
        // tl_settings.xml.
        QVERIFY2(preferred.startsWith(
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TLSettingPreferred "),
                 preferred);
        QVERIFY(preferred.contains("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""));
    }

    // Without producers the program writes an empty list; it reads back, and a search
    // path stored in it meanwhile is still there at the next start.
    void noProducerWritesAnEmptyListThatReadsBack()
    {
        QTemporaryDir home;
        QTemporaryDir cti;
        QStringList output = runChildProcess(home.path(), cti.path());
        QVERIFY2(output.contains(QStringLiteral("load 1")), qPrintable(output.join('\n')));
        const QString settingsFile = configDir(home.path()) + QStringLiteral("/tl_settings.xml");
        const QByteArray text = readAll(settingsFile);
        // Even with no producer found, the first start writes a file, and its list is empty.
        QVERIFY2(text.contains("<TransportLayerList/>"), text);

        // As "OK" of the manager window over an empty tree stores it.
        QVERIFY(
            ZrCTLSettings::getInstance().SaveToFile(settingsFile, QStringLiteral("/more/cti"), {}));
        output = runChildProcess(home.path(), cti.path());
        QVERIFY2(output.contains(QStringLiteral("load 1")), qPrintable(output.join('\n')));
        QVERIFY2(output.contains(QStringLiteral("search path /more/cti")),
                 qPrintable(output.join('\n')));
        // The second start, again with no producers, loads the file and keeps it with the search
        // path that was stored in between.
        QVERIFY(readAll(settingsFile).contains("<AdditionalSearchPath>/more/cti<"));
    }

    void storedFileAtFirstStart_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("replaced");
        // A valid file with at least one entry is left byte for byte as it was.
        QTest::newRow("valid file kept") << QByteArray(
            "<TLSetting><AdditionalSearchPath>/mine</AdditionalSearchPath><TransportLayerList>"
            "<TransportLayer name=\"mine.cti\"><Path>/mine/mine.cti</Path><Enabled>True</Enabled>"
            "</TransportLayer></TransportLayerList></TLSetting>")
                                         << false;
        QTest::newRow("not XML replaced") << QByteArray("<TLSetting") << true;
        // A well-formed file with an empty list is replaced as if it were absent.
        QTest::newRow("empty list replaced")
            << QByteArray("<TLSetting><AdditionalSearchPath/><TransportLayerList/></TLSetting>")
            << true;
        // It is replaced as well, but the search path it held is carried into the new file.
        QTest::newRow("empty list replaced, its search path kept")
            << QByteArray("<TLSetting><AdditionalSearchPath>/mine</AdditionalSearchPath>"
                          "<TransportLayerList/></TLSetting>")
            << true;
        // Every row except the first expects the file to be replaced.
        QTest::newRow("wrong root replaced")
            << QByteArray("<TLSettings><AdditionalSearchPath/><TransportLayerList><TransportLayer/>"
                          "</TransportLayerList></TLSettings>")
            << true;
    }
    void storedFileAtFirstStart()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, replaced);
        QTemporaryDir home;
        QTemporaryDir cti;
        QVERIFY(writeFile(cti.filePath(QStringLiteral("zr_gev_tl.cti")), "x"));
        QVERIFY(QDir().mkpath(configDir(home.path())));
        const QString settingsFile = configDir(home.path()) + QStringLiteral("/tl_settings.xml");
        QVERIFY(writeFile(settingsFile, content));
        const QStringList output = runChildProcess(home.path(), cti.path());
        QVERIFY2(output.contains(QStringLiteral("load 1")), qPrintable(output.join('\n')));
        if (replaced) {
            QMap<QString, bool> expected;
            // After a replacement, the only entry is the one producer in the producer folder,
            // enabled.
            expected.insert(QStringLiteral("zr_gev_tl.cti"), true);
            QCOMPARE(enabledByName(settingsFile), expected);
            // The child prints the carried search path only for the rows whose content held one.
            QCOMPARE(output.contains(QStringLiteral("search path /mine")),
                     content.contains("/mine"));
        } else {
            QCOMPARE(readAll(settingsFile), content);
        }
    }

    void preferredFileAtFirstStart_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<bool>("specialEnabled");
        const QString builtIn = QStringLiteral("preferred Euresys|coaxlink.cti");
        // Entries read from the file follow the built-in one. Tag names match without regard to
        // case, a copy of the built-in entry is listed again, and an entry without a file name
        // gives an empty file part. Listing special.cti makes its producer enabled.
        QTest::newRow("entries after the built-in one") << QByteArray(
            "<TLSettingPreferred><TransportLayer><vendor>Acme</vendor><TLNAME>special.cti</TLNAME>"
            "</TransportLayer><TransportLayer><Vendor>Euresys</Vendor><TLName>coaxlink.cti</TLName>"
            "</TransportLayer><TransportLayer><Vendor>NoName</Vendor></TransportLayer></"
            "TLSettingPreferred>")
                                                        << QStringList{builtIn,
                                                                       QStringLiteral(
                                                                           "preferred "
                                                                           "Acme|special.cti"),
                                                                       builtIn,
                                                                       QStringLiteral(
                                                                           "preferred NoName|")}
                                                        << true;
        // A lower-case root rejects the whole file, leaving only the built-in entry, so
        // special.cti stays disabled.
        QTest::newRow("wrong root: only the built-in entry") << QByteArray(
            "<tlsettingpreferred><TransportLayer><Vendor>Acme</Vendor><TLName>special.cti</TLName>"
            "</TransportLayer></tlsettingpreferred>") << QStringList{builtIn}
                                                             << false;
    }
    void preferredFileAtFirstStart()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, preferred);
        QFETCH(bool, specialEnabled);
        QTemporaryDir home;
        QTemporaryDir cti;
        // special.cti is the only producer file, and it is named by none of the program's own
        // rules.
        QVERIFY(writeFile(cti.filePath(QStringLiteral("special.cti")), "x"));
        QVERIFY(QDir().mkpath(configDir(home.path())));
        const QString preferredFile = configDir(home.path()) + QStringLiteral("/tl_preferred.xml");
        QVERIFY(writeFile(preferredFile, content));
        const QStringList output = runChildProcess(home.path(), cti.path());
        QCOMPARE(output.filter(QStringLiteral("preferred ")), preferred);
        QCOMPARE(enabledByName(configDir(home.path()) + QStringLiteral("/tl_settings.xml"))
                     .value(QStringLiteral("special.cti")),
                 specialEnabled);
        QCOMPARE(readAll(preferredFile), content); // never rewritten
    }

    // --- the window ---------------------------------------------------------------------

    void treeGroupsProducersByType()
    {
        ZrCTLManagerWidget window(producers);
        const QAbstractItemModel *model =
            window.findChild<QTreeView *>(QStringLiteral("treeView"))->model();
        // Three producers make two groups, because the "GEV" and "gev" producers share one.
        QCOMPARE(model->rowCount(), 2);
        const QModelIndex gev = model->index(0, 0);
        QCOMPARE(gev.data().toString(), QStringLiteral("GigE Vision"));
        // A type row can be neither checked nor selected; it only groups its producers.
        QCOMPARE(gev.flags(), Qt::ItemIsEnabled);
        QCOMPARE(gev.data(Qt::FontRole).value<QFont>().pointSize(), 10);
        QCOMPARE(model->rowCount(gev), 2); // "gev" joins "GEV", ignoring case
        // Producers keep their order in the given list within a group, so the "gev" producer comes
        // second.
        QCOMPARE(model->index(1, 0, gev).data().toString(), QStringLiteral("Other GigE producer"));
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("USB3 Vision"));
        const QModelIndex first = model->index(0, 0, gev);
        QCOMPARE(first.flags(), Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        // The path role holds the path with the double slash collapsed, unlike the stored path
        // checked in okSavesTheChoiceAndAppliesOnClose.
        QCOMPARE(first.data(Qt::UserRole + 2).toString(), QStringLiteral("/opt/cti/zr_gev_tl.cti"));
        QCOMPARE(window.windowTitle(), QStringLiteral("GenTL Manager"));
    }

    // A screen reader reads the window with and without producers, and with a producer
    // that could not be loaded; Qt's model checks watch the tree as the window changes it.
    void screenReaderReadsTheWindow_data()
    {
        QTest::addColumn<bool>("withProducers");
        QTest::newRow("no producer") << false;
        QTest::newRow("producers") << true;
    }
    void screenReaderReadsTheWindow()
    {
        QFETCH(bool, withProducers);
        // The first row builds the window with no producers, so its tree starts empty.
        ZrCTLManagerWidget window(withProducers ? producers : QList<ZR_TL_INFO>());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The model testers are kept alive through the changes below, so every change the window
        // makes to its models is checked as it happens.
        const TestSupport::ModelTesters testers = TestSupport::checkModelsOf(&window);
        QVERIFY(!testers.empty());
        TestSupport::AccessibleReading reading;
        LUMIVEX_READ_ACCESSIBLE(reading, &window);
        QVERIFY(reading.names.contains(window.windowTitle()));
        // A type group's name is heard only when there are producers to group.
        QCOMPARE(reading.names.contains(QStringLiteral("GigE Vision")), withProducers);

        // A load failure is set after the first reading, so the tree changes while the testers
        // watch it.
        window.SetProducerFailures({{QStringLiteral("bad.cti"), QStringLiteral("/opt/cti/bad.cti"),
                                     QStringLiteral("cannot be loaded: file too short"), false}});
        if (withProducers)
            setChecked(window, QStringLiteral("USB producer"), true);
        LUMIVEX_READ_ACCESSIBLE(reading, &window);
        // The "Not Loaded" group appears once a failure is set, even in the window that has no
        // producers.
        QVERIFY(reading.names.contains(QStringLiteral("Not Loaded")));
        window.hide();
    }

    void checkingARowChangesItsFont()
    {
        ZrCTLManagerWidget window(producers);
        setChecked(window, QStringLiteral("USB producer"), true);
        QFont font =
            producerRow(window, QStringLiteral("USB producer")).data(Qt::FontRole).value<QFont>();
        // A ticked producer row is shown bold and italic; unticking returns it to normal weight,
        // not italic.
        QVERIFY(font.italic());
        QCOMPARE(font.weight(), QFont::Bold);
        setChecked(window, QStringLiteral("USB producer"), false);
        font =
            producerRow(window, QStringLiteral("USB producer")).data(Qt::FontRole).value<QFont>();
        QVERIFY(!font.italic());
        QCOMPARE(font.weight(), QFont::Normal);
    }

    void storedEntriesCheckTheirOwnRows_data()
    {
        QTest::addColumn<QString>("storedPath");
        QTest::addColumn<bool>("shortChecked");
        QTest::addColumn<bool>("longChecked");
        // The stored path equals the short row's path, which the long row's path contains. Only an
        // exact comparison of whole paths ticks the short row alone.
        QTest::newRow("path contained in another") << "/lib/cti/gev.cti" << true << false;
        // Paths are compared without regard to case.
        QTest::newRow("other letter case") << "/LIB/cti/GEV.cti" << true << false;
        // Backslashes in a stored path are compared as slashes.
        QTest::newRow("backslashes") << "\\lib\\cti\\gev.cti" << true << false;
        QTest::newRow("the longer path") << "/usr/lib/cti/gev.cti" << false << true;
        // The stored path lacks the ".cti" suffix, so it matches neither row.
        QTest::newRow("no such row") << "/lib/cti/gev" << false << false;
    }
    void storedEntriesCheckTheirOwnRows()
    {
        QFETCH(QString, storedPath);
        QFETCH(bool, shortChecked);
        QFETCH(bool, longChecked);
        // Both rows share the file name gev.cti, so the file name alone cannot pick the row; only
        // the path can.
        QVERIFY(ZrCTLSettings::getInstance().SaveDefault(
            QString(), {{QStringLiteral("gev.cti"), storedPath, true}}));
        // The longer path comes first in the tree, where a containment test would land.
        const QList<ZR_TL_INFO> list = {
            makeTL("GEV", "A", "M", "gev.cti", "/usr/lib/cti/gev.cti", "long"),
            makeTL("GEV", "A", "M", "gev.cti", "/lib/cti/gev.cti", "short"),
        };
        ZrCTLManagerWidget window(list);
        const QMap<QString, bool> states = checkStates(window);
        QCOMPARE(states.value(QStringLiteral("short")), shortChecked);
        QCOMPARE(states.value(QStringLiteral("long")), longChecked);
    }

    void clickShowsTheDescription_data()
    {
        QTest::addColumn<bool>("typeRow");
        QTest::newRow("producer") << false;
        QTest::newRow("type row: captions only") << true;
    }
    void clickShowsTheDescription()
    {
        QFETCH(bool, typeRow);
        ZrCTLManagerWidget window(producers);
        auto *tree = window.findChild<QTreeView *>(QStringLiteral("treeView"));
        const QModelIndex index = typeRow ? tree->model()->index(0, 0)
                                          : producerRow(window, QStringLiteral("USB producer"));
        // Calls the private slot by name, as a click on that row would.
        QMetaObject::invokeMethod(&window, "_onTreeviewItemClicked", Q_ARG(QModelIndex, index));
        const auto text = [&](const char *name) {
            return window.findChild<QLabel *>(QLatin1String(name))->text();
        };
        if (typeRow) {
            // A type row fills the labels with their captions and no values.
            QCOMPARE(text("txtTLID"), QStringLiteral("ID: "));
            QCOMPARE(text("txtTLVersion"), QStringLiteral("Version: "));
        } else {
            // ID and Name both show the file name, because makeTL sets id from it; the display
            // text "USB producer" appears in neither.
            QCOMPARE(text("txtTLID"), QStringLiteral("ID: zr_u3v_tl.cti"));
            QCOMPARE(text("txtTLName"), QStringLiteral("Name: zr_u3v_tl.cti"));
            QCOMPARE(text("txtTLPath"), QStringLiteral("Full Path: /opt/cti/zr_u3v_tl.cti"));
            QCOMPARE(text("txtTLVendor"), QStringLiteral("Vendor: Lumivex"));
            // The version is the fixed "1.2.3" that makeTL writes.
            QCOMPARE(text("txtTLVersion"), QStringLiteral("Version: 1.2.3"));
        }
    }

    void okSavesTheChoiceAndAppliesOnClose()
    {
        ZrCTLManagerWidget window(producers);
        QSignalSpy apply(&window, &ZrCTLManagerWidget::applySettings);
        QSignalSpy revert(&window, &ZrCTLManagerWidget::revertSettings);
        window.show();
        setChecked(window, QStringLiteral("GigE producer"), true);
        window.findChild<QLineEdit *>(QStringLiteral("lineGenTLPath"))
            ->setText(QStringLiteral("/more"));
        // "OK" writes the file, hides the window and emits applySettings once; revertSettings is
        // not emitted.
        click(window, "btnSaveAndExit");
        QVERIFY(!window.isVisible());
        QCOMPARE(apply.count(), 1);
        QCOMPARE(revert.count(), 0);
        QString searchPath;
        // Entries follow the window's producer order with the tick state of each row.
        const QList<_ZrCTLItem> items = storedItems(&searchPath);
        QCOMPARE(searchPath, QStringLiteral("/more"));
        QCOMPARE(items.size(), 3);
        // The path is stored exactly as the producer reported it, double slash included.
        QCOMPARE(items[0].fullPath, QStringLiteral("/opt/cti//zr_gev_tl.cti"));
        QVERIFY(items[0].enabled);
        QVERIFY(!items[1].enabled && !items[2].enabled);

        // A close without changes does not apply again.
        window.show();
        window.close();
        QCOMPARE(apply.count(), 1);
    }

    void closeWithoutOkDiscardsChanges()
    {
        // Stores only the second producer as enabled, so the changes below both differ from what
        // is stored.
        QVERIFY(ZrCTLSettings::getInstance().SaveDefault(
            QString(),
            {{QStringLiteral("zr_u3v_tl.cti"), QStringLiteral("/opt/cti/zr_u3v_tl.cti"), true}}));
        const QByteArray before = readAll(ZrCTLSettings::defaultPath());
        ZrCTLManagerWidget window(producers);
        QSignalSpy apply(&window, &ZrCTLManagerWidget::applySettings);
        window.show();
        setChecked(window, QStringLiteral("USB producer"), false);
        setChecked(window, QStringLiteral("Other GigE producer"), true);
        // Closing without "OK" emits nothing, leaves the file alone and puts every tick back to
        // its stored state.
        window.close();
        QCOMPARE(apply.count(), 0);
        QCOMPARE(readAll(ZrCTLSettings::defaultPath()), before);
        QMap<QString, bool> expected;
        expected.insert(QStringLiteral("GigE producer"), false);
        expected.insert(QStringLiteral("USB producer"), true);
        expected.insert(QStringLiteral("Other GigE producer"), false);
        QCOMPARE(checkStates(window), expected);
    }

    void okWithOpenCamerasAsksBeforeWriting()
    {
        QVERIFY(ZrCTLSettings::getInstance().SaveDefault(
            QString(),
            {{QStringLiteral("zr_u3v_tl.cti"), QStringLiteral("/opt/cti/zr_u3v_tl.cti"), true}}));
        const QByteArray before = readAll(ZrCTLSettings::defaultPath());
        ZrCTLManagerWidget window(producers);
        QSignalSpy apply(&window, &ZrCTLManagerWidget::applySettings);
        // With cameras open, "OK" asks for confirmation before it writes anything.
        window.UpdateOpenCamCounter(2);
        window.show();
        setChecked(window, QStringLiteral("GigE producer"), true);

        // The answer is queued before the click that shows the message box.
        DialogAnswerer::instance().answerMessageBox(QMessageBox::No);
        click(window, "btnSaveAndExit");
        QCOMPARE(DialogAnswerer::instance().messages(),
                 QStringList{QStringLiteral(
                     ": This will close all the cameras. Are you sure you want to continue?")});
        // Declining leaves the file and the window as they were, and nothing is applied.
        QCOMPARE(readAll(ZrCTLSettings::defaultPath()),
                 before); // the declined choice is not written
        QVERIFY(window.isVisible());
        QCOMPARE(apply.count(), 0);

        DialogAnswerer::instance().answerMessageBox(QMessageBox::Yes);
        click(window, "btnSaveAndExit");
        QVERIFY(!window.isVisible());
        QCOMPARE(apply.count(), 1); // asked once: the close does not ask again
        // One message per click: the earlier refusal and this confirmation.
        QCOMPARE(DialogAnswerer::instance().messages().size(), 2);
        // The first stored entry is the first producer, now ticked.
        QVERIFY(storedItems().at(0).enabled);
    }

    void failedSaveWarnsAndKeepsTheWindowOpen()
    {
        ZrCTLManagerWidget window(producers);
        QSignalSpy apply(&window, &ZrCTLManagerWidget::applySettings);
        window.show();
        // A folder where the file should be: the save cannot be committed.
        QVERIFY(QDir().mkpath(ZrCTLSettings::defaultPath()));
        // Acknowledges the warning that the failed save shows.
        DialogAnswerer::instance().answerMessageBox(QMessageBox::Ok);
        click(window, "btnSaveAndExit");
        QCOMPARE(DialogAnswerer::instance().messages(),
                 QStringList{
                     QStringLiteral("TL Settings: Failed to save the transport layer settings!")});
        // After the failed save the window stays open and applies nothing.
        QVERIFY(window.isVisible());
        QCOMPARE(apply.count(), 0);
        // The folder is taken away here so that cleanup's remove of the file is not blocked by it.
        QVERIFY(QDir().rmdir(ZrCTLSettings::defaultPath()));
        // Not marked saved: closing discards instead of applying.
        window.close();
        QCOMPARE(apply.count(), 0);
    }

    void reload_data()
    {
        QTest::addColumn<int>("openCameras");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("reloads");
        // An answer of 0 means that no question is expected and none is queued.
        QTest::newRow("no camera open: no question") << 0 << 0 << true;
        QTest::newRow("cameras open, yes") << 1 << int(QMessageBox::Yes) << true;
        QTest::newRow("cameras open, no") << 1 << int(QMessageBox::No) << false;
    }
    void reload()
    {
        QFETCH(int, openCameras);
        QFETCH(int, answer);
        QFETCH(bool, reloads);
        ZrCTLManagerWidget window(producers);
        QSignalSpy reloadSpy(&window, &ZrCTLManagerWidget::reload);
        QSignalSpy revert(&window, &ZrCTLManagerWidget::revertSettings);
        QSignalSpy apply(&window, &ZrCTLManagerWidget::applySettings);
        window.UpdateOpenCamCounter(openCameras);
        window.show();
        // The edited search path is what the reload signal must carry.
        window.findChild<QLineEdit *>(QStringLiteral("lineGenTLPath"))
            ->setText(QStringLiteral("/new/cti"));
        if (answer)
            DialogAnswerer::instance().answerMessageBox(QMessageBox::StandardButton(answer));
        click(window, "btnReload");
        QCOMPARE(DialogAnswerer::instance().messages().size(), answer ? 1 : 0);
        // Reload is emitted only when no question was asked or the answer was Yes, and it carries
        // the text of the search path field.
        QCOMPARE(reloadSpy.count(), reloads ? 1 : 0);
        if (reloads)
            QCOMPARE(reloadSpy.at(0).at(0).toString(), QStringLiteral("/new/cti"));
        window.close();
        // A reload makes the next close emit revertSettings once; apply is never emitted in these
        // rows.
        QCOMPARE(revert.count(), reloads ? 1 : 0);
        QCOMPARE(apply.count(), 0);
    }

    // "Reload" then "OK" reverts at once and leaves the choice to be applied at the next
    // close, which asks first when cameras have been opened since.
    void reloadThenOkAppliesAtTheNextClose_data()
    {
        QTest::addColumn<int>("openCameras");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("applies");
        QTest::newRow("no camera open: no question") << 0 << 0 << true;
        QTest::newRow("camera open, yes") << 1 << int(QMessageBox::Yes) << true;
        QTest::newRow("camera open, no") << 1 << int(QMessageBox::No) << false;
    }
    void reloadThenOkAppliesAtTheNextClose()
    {
        QFETCH(int, openCameras);
        QFETCH(int, answer);
        QFETCH(bool, applies);
        ZrCTLManagerWidget window(producers);
        QSignalSpy revert(&window, &ZrCTLManagerWidget::revertSettings);
        QSignalSpy apply(&window, &ZrCTLManagerWidget::applySettings);
        window.show();
        // A reload first puts the window in the state in which its next "OK" reverts rather than
        // applies.
        click(window, "btnReload");
        setChecked(window, QStringLiteral("USB producer"), true);
        // This "OK" writes the file, as checked below, but emits revertSettings, and the apply
        // waits for the next close.
        click(window, "btnSaveAndExit");
        QCOMPARE(revert.count(), 1);
        QCOMPARE(apply.count(), 0);
        QVERIFY(storedEnabled(QStringLiteral("zr_u3v_tl.cti")));

        // Cameras opened since "OK" make that close ask first.
        window.UpdateOpenCamCounter(openCameras);
        window.show();
        if (answer)
            DialogAnswerer::instance().answerMessageBox(QMessageBox::StandardButton(answer));
        window.close();
        QCOMPARE(DialogAnswerer::instance().messages(),
                 answer ? QStringList{QStringLiteral(
                     ": This will close all the cameras. Are you sure you want to continue?")}
                        : QStringList());
        // The close does not revert a second time; it applies only when it did not ask or was told
        // Yes.
        QCOMPARE(revert.count(), 1);
        QCOMPARE(apply.count(), applies ? 1 : 0);
        // Declined: the file keeps what "OK" wrote, which the revert has loaded, and the
        // tree shows it.
        QVERIFY(checkStates(window).value(QStringLiteral("USB producer")));
        QVERIFY(storedEnabled(QStringLiteral("zr_u3v_tl.cti")));

        // Asked once: the next close neither asks nor applies.
        window.show();
        window.close();
        // The counts stay as they were after the close above.
        QCOMPARE(DialogAnswerer::instance().messages().size(), answer ? 1 : 0);
        QCOMPARE(apply.count(), applies ? 1 : 0);
    }

    // The window reopened in the same run shows what "OK" stored, also after a "Reload"
    // whose revert rebuilt the tree (rows: with and without the reload), and an unchanged
    // "OK" then writes the file as it is.
    void sameRunReopenShowsTheStoredChoice_data()
    {
        QTest::addColumn<bool>("reloadFirst");
        QTest::newRow("producer of an added folder, after Reload") << true;
        QTest::newRow("producer listed from the start") << false;
    }
    void sameRunReopenShowsTheStoredChoice()
    {
        QFETCH(bool, reloadFirst);
        const ZR_TL_INFO added =
            makeTL("GEV", "Acme", "A", "added.cti", "/extra/added.cti", "Added producer");
        const QList<ZR_TL_INFO> withAdded = producers + QList<ZR_TL_INFO>{added};
        // In the first row the added producer is not in the starting list; only the reload
        // handler's UpdateTLList brings it in.
        ZrCTLManagerWidget window(reloadFirst ? producers : withAdded);
        // As the main window answers: a reload or a revert hands over the SDK's new list.
        connect(&window, &ZrCTLManagerWidget::reload, &window,
                [&] { window.UpdateTLList(withAdded); });
        connect(&window, &ZrCTLManagerWidget::revertSettings, &window,
                [&] { window.UpdateTLList(withAdded); });
        window.show();
        window.findChild<QLineEdit *>(QStringLiteral("lineGenTLPath"))
            ->setText(QStringLiteral("/extra"));
        if (reloadFirst)
            click(window, "btnReload");
        // The added producer's row exists here in both rows: in the first only because the reload
        // added it.
        setChecked(window, QStringLiteral("Added producer"), true);
        click(window, "btnSaveAndExit");
        QVERIFY(storedEnabled(QStringLiteral("added.cti")));

        window.show();
        // The reopened window shows the stored tick instead of rebuilding without it.
        QVERIFY(checkStates(window).value(QStringLiteral("Added producer")));
        const QByteArray stored = readAll(ZrCTLSettings::defaultPath());
        // "OK" with nothing changed must write the same bytes that the previous "OK" stored.
        click(window, "btnSaveAndExit");
        QCOMPARE(readAll(ZrCTLSettings::defaultPath()), stored);
    }

    // "OK" without a change writes tl_settings.xml byte for byte as it was: the entries in
    // their stored order, and stored producers that are not loaded kept, each shown under
    // "Not Loaded" with its path and stored check state.
    void unchangedOkKeepsTheFile_data()
    {
        QTest::addColumn<QString>("notLoadedPath");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("shownAs");
        // No extra entry: only the stored order, the reverse of the tree's, is checked.
        QTest::newRow("stored in another order than the tree") << QString() << false << QString();
        // "LAYOUT" is a marker, not a path: it selects the rewrite of the file into another layout
        // below.
        QTest::newRow("written in another layout") << "LAYOUT" << false << QString();
        QTest::newRow("missing producer, enabled")
            << "/gone/vendor.cti" << true << "vendor.cti (missing: /gone/vendor.cti)";
        QTest::newRow("missing producer, disabled")
            << "/gone/vendor.cti" << false << "vendor.cti (missing: /gone/vendor.cti)";
        // "HERE" is replaced by a temporary folder where a real file is written, so the producer
        // exists but lies off the producer search path.
        QTest::newRow("producer file off the search path")
            << "HERE/vendor.cti" << true << "vendor.cti (not on the producer search path)";
    }
    void unchangedOkKeepsTheFile()
    {
        QFETCH(QString, notLoadedPath);
        QFETCH(bool, enabled);
        QFETCH(QString, shownAs);
        QTemporaryDir dir;
        notLoadedPath.replace(QStringLiteral("HERE"), dir.path());
        // The file is written only in the row whose path pointed into the temporary folder.
        if (notLoadedPath.startsWith(dir.path()))
            QVERIFY(writeFile(notLoadedPath, "a producer"));
        // The reverse of the tree's order, the missing producer between the others.
        QList<_ZrCTLItem> items = {
            {QStringLiteral("zr_u3v_tl.cti"), QStringLiteral("/opt/cti/zr_u3v_tl.cti"), true},
            {QStringLiteral("other.cti"), QStringLiteral("/usr/lib/other.cti"), false},
            {QStringLiteral("zr_gev_tl.cti"), QStringLiteral("/opt/cti//zr_gev_tl.cti"), true},
        };
        const bool otherLayout = notLoadedPath == QLatin1String("LAYOUT");
        // The not-loaded entry goes at index 1, between the loaded entries.
        if (!notLoadedPath.isEmpty() && !otherLayout)
            items.insert(1, {QStringLiteral("vendor.cti"), notLoadedPath, enabled});
        QVERIFY(ZrCTLSettings::getInstance().SaveDefault(QStringLiteral("/extra"), items));
        if (otherLayout) {
            // As another writer or a hand puts it: one blank of indentation, attributes in
            // the other order, no line break at the end.
            QByteArray content = readAll(ZrCTLSettings::defaultPath());
            // Turns each four-blank indentation step into one blank.
            content.replace("    ", " ");
            const QByteArray xsi = "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
            const QByteArray xsd = "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";
            // Swaps the two namespace attributes through a placeholder, since replacing one with
            // the other directly would merge them.
            content.replace(xsi, "XSI").replace(xsd, xsi).replace("XSI", xsd);
            // trimmed drops the final line break as well.
            QVERIFY(writeFile(ZrCTLSettings::defaultPath(), content.trimmed()));
        }
        // The reference is taken after any layout rewrite, so the unchanged "OK" must keep even a
        // layout the program does not write itself.
        const QByteArray before = readAll(ZrCTLSettings::defaultPath());

        ZrCTLManagerWidget window(producers);
        // Only rows with a not-loaded entry check its row; it must sit under "Not Loaded" with the
        // stored tick.
        if (!shownAs.isEmpty()) {
            const QModelIndex row = producerRow(window, shownAs);
            QVERIFY(row.isValid());
            QCOMPARE(row.parent().data().toString(), QStringLiteral("Not Loaded"));
            QCOMPARE(row.data(Qt::CheckStateRole).toInt() == Qt::Checked, enabled);
        }
        window.show();
        click(window, "btnSaveAndExit");
        QCOMPARE(readAll(ZrCTLSettings::defaultPath()), before);
    }

    // A stored producer that is not loaded leaves the stored list only when the user removes
    // it ("Remove From List" of its row) and confirms with "OK"; loaded producers cannot be
    // removed.
    void notLoadedProducerLeavesOnlyWhenRemoved()
    {
        QVERIFY(ZrCTLSettings::getInstance().SaveDefault(
            QString(),
            {{QStringLiteral("vendor.cti"), QStringLiteral("/gone/vendor.cti"), true},
             {QStringLiteral("zr_u3v_tl.cti"), QStringLiteral("/opt/cti/zr_u3v_tl.cti"), true}}));
        ZrCTLManagerWidget window(producers);
        window.show();
        auto *tree = window.findChild<QTreeView *>(QStringLiteral("treeView"));
        const QString missing = QStringLiteral("vendor.cti (missing: /gone/vendor.cti)");

        // The remove action is the tree's first action, shown as its context menu.
        QAction *remove = tree->actions().value(0);
        QVERIFY(remove);
        QCOMPARE(remove->text(), QStringLiteral("Remove From List"));
        QCOMPARE(tree->contextMenuPolicy(), Qt::ActionsContextMenu);

        // For a loaded producer the action is disabled, and triggering it anyway leaves the row in
        // place.
        tree->setCurrentIndex(producerRow(window, QStringLiteral("USB producer")));
        QVERIFY(!remove->isEnabled());
        remove->trigger();
        QVERIFY(producerRow(window, QStringLiteral("USB producer")).isValid());

        tree->setCurrentIndex(producerRow(window, missing));
        QVERIFY(remove->isEnabled());
        remove->trigger();
        // Removing takes the row out of the tree only; nothing is written until "OK".
        QVERIFY(!producerRow(window, missing).isValid());
        // Closed without "OK": the entry is still stored and listed again.
        window.close();
        QVERIFY(producerRow(window, missing).isValid());
        // Both stored entries are still in the file.
        QCOMPARE(storedItems().size(), 2);

        window.show();
        tree->setCurrentIndex(producerRow(window, missing));
        remove->trigger();
        click(window, "btnSaveAndExit");
        const QList<_ZrCTLItem> items = storedItems();
        // The file now holds the three loaded producers and no longer the removed entry.
        QCOMPARE(items.size(), 3);
        for (const _ZrCTLItem &item : items)
            QVERIFY2(item.fileName != QLatin1String("vendor.cti"), qPrintable(item.fullPath));
    }

    // The program was moved or copied: stored entries of its own producers name another
    // folder, gone or still holding the first copy; they take the file of the same name in
    // the program's producer folder, are shown checked there, and an unchanged "OK" stores
    // the new paths. Others stay as stored, and so does a copy that the additional search
    // path holds (the user chose it).
    void ownProducersFollowAMovedProgram_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("inOwnFolder");
        QTest::addColumn<bool>("firstCopyStands");
        QTest::addColumn<bool>("firstCopySearched");
        QTest::addColumn<bool>("follows");
        // Columns: the producer file name, whether that file exists in the program's folder,
        // whether the stored path still exists, whether the search path is the stored path's
        // folder, and whether the entry should follow.
        QTest::newRow("own producer") << "zr_gev_tl.cti" << true << false << false << true;
        QTest::newRow("own producer, named with a suffix")
            << "zr_u3v_tl_v2.cti" << true << false << false << true;
        QTest::newRow("own producer, the first copy still there")
            << "zr_gev_tl.cti" << true << true << false << true;
        QTest::newRow("own producer, a copy on the additional search path")
            << "zr_gev_tl.cti" << true << true << true << false;
        // An own producer that is absent from the program's folder has nothing to follow, so the
        // stored entry stays.
        QTest::newRow("own producer not in the program's folder")
            << "zr_cl_tl.cti" << false << false << false << false;
        // Another vendor's file stays as stored even when a file of that name is in the program's
        // folder.
        QTest::newRow("another vendor's producer")
            << "vendor.cti" << true << false << false << false;
        QTest::newRow("another vendor's producer, still there")
            << "vendor.cti" << true << true << false << false;
    }
    void ownProducersFollowAMovedProgram()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, inOwnFolder);
        QFETCH(bool, firstCopyStands);
        QFETCH(bool, firstCopySearched);
        QFETCH(bool, follows);
        // This local folder hides the member of the same name and stands for the program's
        // producer folder after the move.
        QTemporaryDir ownFolder;
        const QString moved = ownFolder.path() + QLatin1Char('/') + fileName;
        if (inOwnFolder)
            QVERIFY(writeFile(moved, "a producer"));
        QTemporaryDir firstCopy;
        // The stored path is either in a temporary folder that still holds a copy or in a folder
        // that does not exist.
        const QString stored = firstCopyStands
            ? firstCopy.path() + QLatin1Char('/') + fileName
            : QStringLiteral("/gone/Frameworks/cti/") + fileName;
        if (firstCopyStands)
            QVERIFY(writeFile(stored, "a producer"));
        const QByteArray searchPath = qgetenv("GENICAM_GENTL64_PATH");
        // The window reads the producer folder while it is built, so the variable is set only
        // around the construction and restored right after.
        qputenv("GENICAM_GENTL64_PATH", QFile::encodeName(ownFolder.path()));
        // The row in which the copy is searched stores that copy's folder as the additional search
        // path, which makes the stored copy the user's choice.
        QVERIFY(ZrCTLSettings::getInstance().SaveDefault(
            firstCopySearched ? firstCopy.path() : QString(), {{fileName, stored, true}}));

        const QByteArray name = fileName.toUtf8();
        const QByteArray path = QFile::encodeName(moved);
        // The one loaded producer is the copy in the program's folder.
        ZrCTLManagerWidget window(
            {makeTL("GEV", "Korvane", "GEV", name.constData(), path.constData(), "producer")});
        qputenv("GENICAM_GENTL64_PATH", searchPath);
        QCOMPARE(checkStates(window).value(QStringLiteral("producer")), follows);
        const QString why = firstCopyStands ? QStringLiteral("not on the producer search path")
                                            : QStringLiteral("missing: ") + stored;
        // A separate "Not Loaded" row with its reason exists exactly when the entry does not
        // follow.
        QCOMPARE(producerRow(window, fileName + QStringLiteral(" (") + why + QLatin1Char(')'))
                     .isValid(),
                 !follows);
        window.show();
        click(window, "btnSaveAndExit");
        const QList<_ZrCTLItem> items = storedItems();
        // When the entry follows, "OK" stores one entry at the new path. Otherwise the stored
        // entry is kept first and the loaded producer is added, giving 2.
        QCOMPARE(items.size(), follows ? 1 : 2);
        QCOMPARE(items[0].fullPath, follows ? moved : stored);
        QVERIFY(items[0].enabled);
    }

    // A .cti file that the SDK cannot load is listed under "Not Loaded" with its reason.
    void unloadableProducerIsNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // The ".*" allows any text before the loader's message.
        QTest::newRow("empty file") << "empty"
                                    << "cannot be loaded: .*file too short";
        QTest::newRow("text file") << "text"
                                   << "cannot be loaded: .*invalid ELF header";
        QTest::newRow("library without the GenTL functions")
            << "library"
            << "cannot be loaded: no GenTL entry point GCGetInfo";
        QTest::newRow("GCInitLib fails") << "initfails"
                                         << "cannot be loaded: GCInitLib answered -1001";
    }
    void unloadableProducerIsNamed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("bad.cti"));
        if (kind == QLatin1String("empty")) {
            QVERIFY(writeFile(file, QByteArray()));
        } else if (kind == QLatin1String("text")) {
            QVERIFY(writeFile(file, QByteArray("[producer]\nname = not a library\n").repeated(8)));
        } else if (kind == QLatin1String("library")) {
            // The C maths library: a shared library with nothing of GenTL.
            Dl_info info{};
            // Finds the file of the library that defines cos, so the copy is a real shared
            // library.
            QVERIFY(dladdr(dlsym(RTLD_DEFAULT, "cos"), &info) && info.dli_fname);
            QVERIFY(QFile::copy(QFile::decodeName(info.dli_fname), file));
        } else {
            // Without the simulated producers this row is skipped, not failed.
            if (!SimProducers::built())
                LUMIVEX_SKIP_MISSING_FIXTURE("simulated producers not built");
            QVERIFY(QFile::copy(QFile::decodeName(SimProducers::path("GEV")), file));
            // The copy stays loaded with its failure for the SDK's load of it.
            const SimProducers::Control control(
                dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL));
            // The control must find the failure hook in the loaded copy.
            QVERIFY(control.failCall);
            QCOMPARE(control.failCall("GCInitLib", -1001, 0, -1), 0);
        }
        // The SDK is started over the folder that holds only bad.cti.
        QCOMPARE(ZrLibInit(QFile::encodeName(dir.path()).constData(), "", "", ""), 0);
        // The failures are read before the SDK is closed.
        const ZrCProducerFailureList failures = ZrCGetProducerLoadFailures();
        // 99 is a value the count cannot reach here, so a count that was not written cannot pass
        // as 0.
        uint32_t loaded = 99;
        ZrLibSystemGetCount(&loaded);
        ZrLibClose();
        QCOMPARE(loaded, 0u);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures[0].path, file);

        // The window has no producers, so the failure's row and its group are the whole tree.
        ZrCTLManagerWidget window({});
        window.SetProducerFailures(failures);
        const QAbstractItemModel *model =
            window.findChild<QTreeView *>(QStringLiteral("treeView"))->model();
        QCOMPARE(model->rowCount(), 1);
        const QModelIndex group = model->index(0, 0);
        QCOMPARE(group.data().toString(), QStringLiteral("Not Loaded"));
        QCOMPARE(model->rowCount(group), 1);
        const QString text = model->index(0, 0, group).data().toString();
        // The reason is put into the pattern as a regular expression, and the anchors require the
        // whole text to match.
        const QRegularExpression expected(QStringLiteral("^bad\\.cti \\(") + reason
                                          + QStringLiteral("\\)$"));
        QVERIFY2(expected.match(text).hasMatch(), qPrintable(text));
    }

    // A producer file that cannot be loaded and is not stored: an unchanged "OK" leaves
    // tl_settings.xml as it was; ticked, it is stored enabled.
    void unloadableProducerIsStoredOnlyWhenTicked_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::newRow("unchanged OK") << false;
        QTest::newRow("ticked") << true;
    }
    void unloadableProducerIsStoredOnlyWhenTicked()
    {
        QFETCH(bool, tick);
        // Every producer is stored disabled, and bad.cti is not stored at all.
        QVERIFY(storeEveryProducer(false));
        const QByteArray before = readAll(ZrCTLSettings::defaultPath());
        ZrCTLManagerWidget window(producers);
        window.SetProducerFailures({{QStringLiteral("bad.cti"), QStringLiteral("/opt/cti/bad.cti"),
                                     QStringLiteral("cannot be loaded: file too short")}});
        const QString shown = QStringLiteral("bad.cti (cannot be loaded: file too short)");
        // The unloadable file is listed although it is neither loaded nor stored.
        QVERIFY(producerRow(window, shown).isValid());
        window.show();
        if (tick)
            setChecked(window, shown, true);
        click(window, "btnSaveAndExit");
        // Ticked, it is stored enabled; left alone, the file keeps its bytes.
        if (tick)
            QVERIFY(storedEnabled(QStringLiteral("bad.cti")));
        else
            QCOMPARE(readAll(ZrCTLSettings::defaultPath()), before);
    }

    // A producer whose open never finished is listed unticked under "Not Loaded" though it
    // is stored ticked (its type row goes with it when it was the only one); "OK" keeps it
    // held back unless it is ticked again.
    void heldBackProducerWaitsForATick_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::newRow("OK without a tick") << false;
        QTest::newRow("ticked again") << true;
    }
    void heldBackProducerWaitsForATick()
    {
        QFETCH(bool, tick);
        // Every producer is stored enabled, including the one that is about to be held back.
        QVERIFY(storeEveryProducer(true));
        const QString opening = ZrCSettings::getInstance().configDir + "/tl_opening.txt";
        const auto removeNote = qScopeGuard([&opening] { QFile::remove(opening); });
        // A note written by hand carries only the path and no copy's process number, so no running
        // copy owns it.
        QVERIFY(writeFile(opening, "/opt/cti/zr_u3v_tl.cti\n"));

        ZrCTLManagerWidget window(producers);
        // The window gets the held-back producers as failures.
        window.SetProducerFailures(ZrCGetHeldBackProducers());
        const QString shown = QStringLiteral(
            "zr_u3v_tl.cti (did not finish opening last time; not opened until ticked again)");
        const QModelIndex row = producerRow(window, shown);
        QVERIFY(row.isValid());
        QCOMPARE(row.parent().data().toString(), QStringLiteral("Not Loaded"));
        QCOMPARE(row.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // The held-back producer leaves its type group, and the group goes too because that was
        // its only producer.
        QVERIFY(!producerRow(window, QStringLiteral("USB producer")).isValid());
        QVERIFY(!producerRow(window, QStringLiteral("USB3 Vision")).isValid());
        // The other stored producers keep their ticks.
        QVERIFY(checkStates(window).value(QStringLiteral("GigE producer")));

        window.show();
        if (tick)
            setChecked(window, shown, true);
        click(window, "btnSaveAndExit");
        QCOMPARE(storedEnabled(QStringLiteral("zr_u3v_tl.cti")), tick);
        // A tick stores it enabled and releases it from being held back; without one it stays held
        // back.
        QCOMPARE(ZrCGetHeldBackProducers().size(), tick ? 0 : 1);
    }

    // Two copies started at once open their producers over the same notes: each open is
    // noted and taken out again whatever the other copy does meanwhile.
    void twoCopiesOpeningAtOnceLeaveNothingNoted()
    {
        const auto removeNote = qScopeGuard([] { QFile::remove(openingFile()); });
        const QString mine = QStringLiteral("/opt/cti/zr_gev_tl.cti");
        const QString theirs = QStringLiteral("/usr/lib/cti/zr_gev_tl.cti");
        QProcess other;
        // The other copy opens its own path over and over and counts the times it sees this copy's
        // path noted.
        startOpener(other, "repeat", theirs, mine);
        const auto ended = [&other](int milliseconds) {
            // With 0 milliseconds this only checks whether the copy has ended, without waiting.
            return other.state() == QProcess::NotRunning || other.waitForFinished(milliseconds);
        };
        // This copy opens its path until it has seen the other copy's 100 times or the other copy
        // has ended.
        const bool overlapped = openRepeatedly(mine, theirs, [&ended] { return ended(0); });
        // Any input ends the other copy's loop; closing the channel also ends it if it is not yet
        // reading.
        other.write("stop\n");
        other.closeWriteChannel();
        QVERIFY(ended(60000));
        // Both copies must have seen the overlap, this copy by its count and the other by its exit
        // code 0.
        QVERIFY2(overlapped && other.exitCode() == 0,
                 "the two copies did not open at the same time within a minute");
        // Once both are done the notes file is empty: every open took out its own note.
        QCOMPARE(readAll(openingFile()), QByteArray());
    }

    // An open noted by a copy that is gone holds its producer back: the copy ended during
    // it (killed here), it is an older version's note without its copy, or the copy's
    // process number belongs to another process now. A tick releases it. A copy still in
    // its open holds nothing back, stays noted through a tick in another copy, and leaves
    // nothing noted when its open is over.
    void heldBackWhenItsOpenerIsGone_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<bool>("heldBack");
        QTest::newRow("copy still opening") << QStringLiteral("runs") << false;
        QTest::newRow("copy killed while opening") << QStringLiteral("killed") << true;
        QTest::newRow("its process number now another's") << QStringLiteral("reused") << true;
        QTest::newRow("older version's note") << QStringLiteral("older") << true;
    }
    void heldBackWhenItsOpenerIsGone()
    {
        QFETCH(QString, opener);
        QFETCH(bool, heldBack);
        const auto removeNote = qScopeGuard([] { QFile::remove(openingFile()); });
        const QString path = QStringLiteral("/opt/cti/zr_gev_tl.cti");
        QProcess copy;
        if (opener == QLatin1String("older")) {
            // A note of only the path and a line break, without the process details that a copy
            // adds.
            QVERIFY(writeFile(openingFile(), path.toUtf8() + '\n'));
        } else {
            startOpener(copy, "hold", path);
            // Waits for the copy's "noted" line, so its open is in the notes before they are read.
            QTRY_VERIFY_WITH_TIMEOUT(copy.canReadLine(), 30000);
            const QByteArray number = QByteArray::number(copy.processId());
            if (opener != QLatin1String("runs")) {
                // Killing the copy means its open never ends, so its note stays behind.
                copy.kill();
                QVERIFY(copy.waitForFinished(30000));
            }
            if (opener == QLatin1String("reused")) {
                // This process has the copy's number now.
                QByteArray note = readAll(openingFile());
                // In the note the copy's process number is set off by a tab before it and a blank
                // after it.
                const QByteArray copyNumber = '\t' + number + ' ';
                QVERIFY2(note.contains(copyNumber), note);
                // Puts this live process's number in place of the dead copy's; this process is
                // running but is not in that open.
                note.replace(copyNumber,
                             '\t' + QByteArray::number(QCoreApplication::applicationPid()) + ' ');
                QVERIFY(writeFile(openingFile(), note));
            }
        }
        QStringList held;
        for (const ZrCProducerFailure &failure : ZrCGetHeldBackProducers())
            held << failure.path;
        // Only the running copy's open is not held back.
        QCOMPARE(held, heldBack ? QStringList{path} : QStringList());
        ZrCReleaseHeldBackProducer(path);
        // After the release nothing is held back in any row.
        QVERIFY(ZrCGetHeldBackProducers().isEmpty());
        // The release takes out a held-back producer's note; the running copy's note stays.
        QCOMPARE(readAll(openingFile()).contains(path.toUtf8()), !heldBack);
        // Only in the "runs" row is the copy still running. Ending its input ends its open, and
        // its note goes.
        if (copy.state() == QProcess::Running) {
            copy.closeWriteChannel();
            QVERIFY(copy.waitForFinished(30000));
            QCOMPARE(copy.exitCode(), 0);
            QCOMPARE(readAll(openingFile()), QByteArray());
        }
    }

    // Two copies open the same producer; the one whose open ends takes out its own note
    // only, whichever was noted first: the other copy's open stays noted, and a third copy,
    // which reads a note left by a copy that is gone as an open that never finished, holds
    // nothing back.
    void anEndedOpenTakesOutItsOwnNoteOnly_data()
    {
        QTest::addColumn<bool>("thisCopyFirst");
        QTest::newRow("this copy noted first") << true;
        QTest::newRow("the other copy noted first") << false;
    }
    void anEndedOpenTakesOutItsOwnNoteOnly()
    {
        QFETCH(bool, thisCopyFirst);
        const auto removeNote = qScopeGuard([] { QFile::remove(openingFile()); });
        const QString path = QStringLiteral("/opt/cti/zr_gev_tl.cti");
        // The optional lets this copy's open begin before or after the other copy's, depending on
        // the row.
        std::optional<ZrCProducerOpening> mine;
        if (thisCopyFirst)
            mine.emplace(path);
        QProcess other;
        startOpener(other, "hold", path);
        QTRY_VERIFY_WITH_TIMEOUT(other.canReadLine(), 30000);
        if (!thisCopyFirst)
            mine.emplace(path);
        // Both opens are noted, one line each.
        QCOMPARE(readAll(openingFile()).count(path.toUtf8()), 2);

        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(30000));
        QCOMPARE(other.exitCode(), 0);
        const QByteArray notes = readAll(openingFile());
        // Only this process's note remains, whichever copy noted first.
        QCOMPARE(notes.count(path.toUtf8()), 1);
        QVERIFY2(notes.contains('\t' + QByteArray::number(QCoreApplication::applicationPid()) + ' '),
                 notes.constData());
        // A note of a process that is still running is never held back.
        QVERIFY(ZrCGetHeldBackProducers().isEmpty());
        // Ending this copy's open empties the notes file.
        mine.reset();
        QCOMPARE(readAll(openingFile()), QByteArray());
    }

    void updateTLListRebuildsFromTheStoredEntries()
    {
        QVERIFY(ZrCTLSettings::getInstance().SaveDefault(
            QString(),
            {{QStringLiteral("zr_u3v_tl.cti"), QStringLiteral("/opt/cti/zr_u3v_tl.cti"), true}}));
        ZrCTLManagerWidget window(producers);
        // The tick is not saved, so the rebuild below drops it.
        setChecked(window, QStringLiteral("GigE producer"), true);
        // The rebuild takes the ticks from the stored entries: the stored producer comes back
        // ticked, and the producer with no stored entry comes back unticked, shown by its file
        // name.
        window.UpdateTLList(
            {producers[1], makeTL("CL", "Lumivex", "CL", "zr_cl_tl.cti", "/opt/cti/zr_cl_tl.cti")});
        QMap<QString, bool> expected;
        expected.insert(QStringLiteral("USB producer"), true);
        expected.insert(QStringLiteral("zr_cl_tl.cti"), false);
        QCOMPARE(checkStates(window), expected);
    }

    void restoreDefault_data()
    {
        QTest::addColumn<QByteArray>("vendor");
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QByteArray>("fileName");
        QTest::addColumn<bool>("checked");
        // The maker's name matches as a prefix of the vendor without regard to case, as the next
        // row shows.
        QTest::newRow("maker's producer")
            << QByteArray("Korvane GmbH") << QByteArray("GEV") << QByteArray("a.cti") << true;
        QTest::newRow("maker's name in other case")
            << QByteArray("KORVANE") << QByteArray("U3V") << QByteArray("b.cti") << true;
        // The maker's ULX model is not ticked by default.
        QTest::newRow("maker's ULX model")
            << QByteArray("Korvane") << QByteArray("cam-ulx") << QByteArray("c.cti") << false;
        // A preferred file matches without regard to case when the vendor matches too.
        QTest::newRow("preferred")
            << QByteArray("euresys") << QByteArray("X") << QByteArray("Coaxlink.cti") << true;
        QTest::newRow("preferred file, other vendor")
            << QByteArray("Acme") << QByteArray("X") << QByteArray("coaxlink.cti") << false;
        // An empty vendor matches every preferred vendor.
        QTest::newRow("empty vendor matches every preferred vendor")
            << QByteArray("") << QByteArray("X") << QByteArray("coaxlink.cti") << true;
        // The file name of the maker's producer alone does not tick a producer of another vendor.
        QTest::newRow("another vendor, file name of the maker's producer")
            << QByteArray("Lumivex") << QByteArray("GEV") << QByteArray("zr_gev_tl.cti") << false;
    }
    void restoreDefault()
    {
        QFETCH(QByteArray, vendor);
        QFETCH(QByteArray, model);
        QFETCH(QByteArray, fileName);
        QFETCH(bool, checked);
        const QByteArray path = "/cti/" + fileName;
        ZrCTLManagerWidget window({makeTL("GEV", vendor.constData(), model.constData(),
                                          fileName.constData(), path.constData(), "row")});
        // The row starts in the opposite state, so the restore must change it.
        setChecked(window, QStringLiteral("row"), !checked);
        const QByteArray before = readAll(ZrCTLSettings::defaultPath());
        click(window, "btnRestoreDefault");
        QCOMPARE(checkStates(window).value(QStringLiteral("row")), checked);
        // Restoring the defaults only changes the ticks; the file is not written.
        QCOMPARE(readAll(ZrCTLSettings::defaultPath()), before);
    }

    // Shown over the window that asked for it (rows: that window's frame, none when
    // empty), the window lies inside the screen's available area; also when it is shown
    // again after being moved off the screen (closing only hides it).
    void shownInsideTheScreen_data()
    {
        QTest::addColumn<QRect>("anchor");
        // The anchors lie partly outside the available area, so placement over them must be pulled
        // back inside.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::newRow("no active window") << QRect();
        QTest::newRow("centre") << QRect(area.center() - QPoint(200, 150), QSize(400, 300));
        QTest::newRow("bottom right corner")
            << QRect(area.bottomRight() - QPoint(150, 100), QSize(400, 300));
        QTest::newRow("top left corner")
            << QRect(area.topLeft() - QPoint(300, 250), QSize(400, 300));
        QTest::newRow("maximised") << area;
    }
    void shownInsideTheScreen()
    {
        QFETCH(QRect, anchor);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget asking;
        if (anchor.isValid()) {
            asking.setGeometry(anchor);
            asking.show();
            // Activates the asking window and waits for that, since placement follows the active
            // window.
            QApplication::setActiveWindow(&asking);
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &asking, 5000);
        }
        ZrCTLManagerWidget window(producers);
        window.show();
        // Inside: the united rectangle is the area itself (a failure prints both).
        QCOMPARE(area.united(window.frameGeometry()), area);
        // Closing only hides the window, so it is shown again from the off-screen position set
        // next.
        window.close();
        // Leaves 100 by 100 of the window on the area, so showing it must pull it back inside.
        window.move(area.bottomRight() - QPoint(100, 100));
        window.show();
        QCOMPARE(area.united(window.frameGeometry()), area);
    }

    void browseFillsTheSearchPath()
    {
        QTemporaryDir dir;
        ZrCTLManagerWidget window(producers);
        window.show();
        DialogAnswerer::instance().answerFileDialog(dir.path());
        click(window, "btnBrowse");
        QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("lineGenTLPath"))->text(),
                 dir.path());
        // A cancelled dialog leaves the field as the earlier answer set it.
        DialogAnswerer::instance().cancelFileDialog();
        click(window, "btnBrowse");
        QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("lineGenTLPath"))->text(),
                 dir.path());
    }
};

int main(int argc, char **argv)
{
    // The variables are checked before any QApplication exists, so a child or copy builds its own
    // instead of the tests' one.
    if (qEnvironmentVariableIsSet(kChildVariable))
        return runChild(argc, argv);
    if (qEnvironmentVariableIsSet(kOpenerVariable))
        return runOpener(argc, argv);
    TestSupport::prepareEnvironment();
    QApplication app(argc, argv);
    TestSupport::startDialogAnswerer();
    TestProducers tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return TestSupport::exitStatus(QTest::qExec(&tc, argc, argv));
}

#include "tst_producers.moc"
