// Software polling: the polling file, the manager's entries and timers, the panel
// with its model, interval editor and add dialog, and the condition dialog.

#include "dialoganswerer.h"
#include "testsupport.h"

#include "polling/zrcconditiondialog.h"
#include "polling/zrcsoftwarepollingadddialog.h"
#include "polling/zrcsoftwarepollingmanager.h"
#include "polling/zrcsoftwarepollingmodel.h"
#include "polling/zrcsoftwarepollingsettings.h"
#include "polling/zrcsoftwarepollingwidget.h"
#include "sfncfeaturenames.h"
#include "zrcballoontip.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

#include <csignal>
#include <sys/resource.h>

using Info = ZrCSoftwarePollingItemInfo;
using InfoList = QList<ZrCSoftwarePollingItemInfo>;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// Builds the Info the tests compare against whole lists. A left-out condition is a null QString,
// and QString's equality treats null and empty as equal, so it still matches an entry read with an
// empty condition.
Info entry(const QString &name, int pollTime, bool enabled, const QString &condition = QString())
{
    Info info;
    info.name = name;
    info.pollTime = pollTime;
    info.enabled = enabled;
    info.condition = condition;
    return info;
}

// Pastes `features` in raw between the FeatureList tags, so rows can add malformed, unnamed or
// extra elements. polling("") gives an empty FeatureList, which is the "empty list" row.
QString polling(const QString &features)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SPSetting>\n<FeatureList>\n" + features
        + "</FeatureList>\n</SPSetting>\n";
}

// Takes all four values as text, so callers can pass intervals such as "0" or "-1" without
// conversion. The multi-argument QString::arg fills %1 to %4 in one pass, so a name containing
// "%2" is not substituted again.
QString feature(const QString &name, const QString &pollTime, const QString &enable,
                const QString &condition = QString())
{
    return QString("<Feature name=\"%1\"><PollingTime>%2</PollingTime><Enable>%3</Enable>"
                   "<Condition><![CDATA[%4]]></Condition></Feature>\n")
        .arg(name, pollTime, enable, condition);
}

// Reads names straight from the DOM instead of through LoadFromFile. An unnamed Feature therefore
// shows up as "" (attribute() returns an empty string when the attribute is missing), and
// duplicate names are listed once each.
QStringList savedNames(const ZrCSoftwarePollingSettings &doc)
{
    QStringList names;
    const QDomNodeList features = doc.elementsByTagName("Feature");
    for (int i = 0; i < features.size(); ++i)
        names << features.at(i).toElement().attribute("name");
    return names;
}

// requestInvalidate counts per feature name.
QMap<QString, int> firesByName(const QSignalSpy &spy)
{
    // Each recorded emission carries the feature name as its first argument. QMap keeps its keys
    // sorted, so keys() can be compared with a fixed list.
    QMap<QString, int> fires;
    for (const QList<QVariant> &args : spy)
        ++fires[args.at(0).toString()];
    return fires;
}

// The view row (through the panel's sorting) that shows `name`.
QModelIndex viewIndex(QTableView *view, const QString &name, int column)
{
    // Searches linearly and returns the first row whose column 0 text equals `name`. It returns an
    // invalid index when no row matches, and the row number is in the view's model order, not the
    // list order.
    QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data().toString() == name)
            return model->index(row, column);
    }
    return QModelIndex();
}

InfoList tableEntries(QTableView *view)
{
    // Reads rows in view order. The enabled flag comes from the column 2 check state rather than
    // its "Enabled"/"Disabled" text, so the result can be compared directly with entry() values.
    InfoList list;
    QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row)
        list << entry(model->index(row, 0).data().toString(), model->index(row, 1).data().toInt(),
                      model->index(row, 2).data(Qt::CheckStateRole).toInt() == Qt::Checked,
                      model->index(row, 3).data().toString());
    return list;
}

// Fills and accepts the add dialog; a null condition leaves the condition button alone.
TestSupport::DialogAnswerer::Handler fillAddDialog(const QString &name, int pollTime, bool enabled)
{
    // Captures by value so the strings outlive the call until the answerer runs the handler. It
    // clicks OK instead of calling accept(), so the dialog's own checks on the name and interval
    // still apply. A failing QVERIFY here returns only from the lambda.
    return [=](QWidget *dialog) {
        QVERIFY(qobject_cast<ZrCSoftwarePollingAddDialog *>(dialog));
        dialog->findChild<QLineEdit *>("txtName")->setText(name);
        dialog->findChild<QSpinBox *>("spinBoxPollTime")->setValue(pollTime);
        dialog->findChild<QCheckBox *>("chkEnabled")->setChecked(enabled);
        dialog->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    };
}

// The panel is declared before `view`, so it is fully built before the constructor looks up its
// table. The panel is shown and made active because the keyboard, focus and editor tests need a
// real focused window.
struct ShownPanel {
    ZrCSoftwarePollingWidget panel;
    QTableView *view;

    ShownPanel(bool enabled, const InfoList &list) : panel(enabled, list)
    {
        view = panel.findChild<QTableView *>("tableView");
        panel.show();
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
    }
};

} // namespace

class TestPolling : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test function. The later tests pass Info through QSignalSpy
    // arguments, QVariant::value and QFETCH columns.
    void initTestCase()
    {
        ZrCRegisterSoftwarePollingTypes();
        // Float conditions are written in the locale's format.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Runs after every test function and every data row. A handler or message-box answer left
    // queued would answer a dialog in a later test, so none may remain. The locale is reset
    // because conditionValues changes it per row.
    void cleanup()
    {
        QCOMPARE(TestSupport::DialogAnswerer::instance().pending(), 0);
        TestSupport::DialogAnswerer::instance().clear();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // --- The polling file ---

    void defaultDocument()
    {
        // Checks the exact text of a fresh document: a declaration, the root, a self-closed
        // FeatureList indented four spaces, and the closing root.
        QTemporaryDir dir;
        const QString path = dir.filePath("default.spsetting");
        QVERIFY(ZrCSoftwarePollingSettings().SaveToFile(path));
        const QStringList lines = QString::fromUtf8(readFile(path)).split('\n');
        // The saved text ends in a newline, so split() yields four lines plus an empty fifth
        // element.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.at(0), QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        const QString xsd = "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";
        const QString xsi = "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
        // Both orders of the two namespace attributes are accepted, because the order in which the
        // DOM writes them is not fixed by this code.
        QVERIFY2(lines.at(1) == "<SPSetting " + xsd + " " + xsi + ">"
                     || lines.at(1) == "<SPSetting " + xsi + " " + xsd + ">",
                 qPrintable(lines.at(1)));
        QCOMPARE(lines.at(2), QString("    <FeatureList/>"));
        QCOMPARE(lines.at(3), QString("</SPSetting>"));
        QCOMPARE(lines.at(4), QString());
    }

    void loadRules_data()
    {
        // `content` is written as UTF-8 bytes, `loads` is the expected LoadFromFile result, and
        // `names` lists the entries appended on success.
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QStringList>("names");
        const QString one = feature("Gain", "100", "True");
        QTest::newRow("polling list") << polling(one) << true << QStringList{"Gain"};
        // The root element name is compared case-sensitively, so "SPsetting" is refused.
        QTest::newRow("root in other letter case")
            << QString(polling(one)).replace("SPSetting", "SPsetting") << false << QStringList();
        QTest::newRow("other root")
            << QString(polling(one)).replace("SPSetting", "SequencerSetting") << false
            << QStringList();
        // chopped(3) removes "g>\n" from the closing tag, leaving "</SPSettin", so the parser
        // fails on a not well-formed document.
        QTest::newRow("not well-formed") << polling(one).chopped(3) << false << QStringList();
        // The root alone is not enough: a FeatureList element is required.
        QTest::newRow("no FeatureList")
            << "<SPSetting>" + one + "</SPSetting>" << false << QStringList();
        // Exactly one FeatureList may exist anywhere in the document. The next row shows that a
        // second one nested inside a Feature also counts.
        QTest::newRow("two FeatureLists")
            << "<SPSetting><FeatureList>" + one + "</FeatureList><FeatureList/></SPSetting>"
            << false << QStringList();
        QTest::newRow("second FeatureList nested in a Feature")
            << polling("<Feature name=\"Gain\"><FeatureList/></Feature>") << false << QStringList();
        // The depth of the FeatureList does not matter, as long as it is the only one.
        QTest::newRow("FeatureList nested deeper")
            << "<SPSetting><Group><FeatureList>" + one + "</FeatureList></Group></SPSetting>"
            << true << QStringList{"Gain"};
        // A Feature with an empty name attribute and a Feature with no name attribute are both
        // skipped, while the named feature after them is still read.
        QTest::newRow("unnamed and empty-named features skipped")
            << polling(feature("", "100", "True") + "<Feature><Enable>1</Enable></Feature>" + one)
            << true << QStringList{"Gain"};
        // An empty FeatureList still loads and appends nothing.
        QTest::newRow("empty list") << polling("") << true << QStringList();
        // A name or condition that decodes to a lone surrogate could not be written back.
        const QString utf7 = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n<SPSetting>\n"
                             "<FeatureList>\n%1</FeatureList>\n</SPSetting>\n";
        // The content is plain ASCII, so its UTF-8 bytes are also its UTF-7 text, and the parser
        // decodes it by the declared encoding.
        QTest::newRow("UTF-7, name a lone surrogate")
            << utf7.arg(feature("Gain+2N0-", "100", "True")) << false << QStringList();
        QTest::newRow("UTF-7, condition a lone surrogate")
            << utf7.arg("<Feature name=\"Gain\"><Condition>+2N0-</Condition></Feature>\n") << false
            << QStringList();
        QTest::newRow("UTF-7, name a character pair")
            << utf7.arg(feature("Gain+2DTdHg-", "100", "True")) << true
            << QStringList{QString::fromUtf8("Gain\xf0\x9d\x84\x9e")};
        // A zero-byte file is refused like any other unparsable file.
        QTest::newRow("empty file") << QString() << false << QStringList();
    }

    // A refused file changes neither the document nor the list; an accepted one
    // replaces the document and appends to the list.
    void loadRules()
    {
        QFETCH(QString, content);
        QFETCH(bool, loads);
        QFETCH(QStringList, names);
        QTemporaryDir dir;
        const QString path = dir.filePath("in.spsetting");
        QVERIFY(writeFile(path, content.toUtf8()));

        // The document and the list are both pre-filled, so a refused load can be seen to leave
        // each one exactly as it was.
        ZrCSoftwarePollingSettings doc;
        doc.Add(entry("Unsaved", 50, true));
        InfoList list{entry("Kept", 20, false)};
        QCOMPARE(doc.LoadFromFile(path, list), loads);
        QStringList listed;
        for (const Info &info : list)
            listed << info.name;
        if (loads) {
            // On success the file's names are appended after "Kept" rather than replacing it, and
            // the document's own unsaved entry is gone.
            QCOMPARE(listed, QStringList{"Kept"} + names);
            QVERIFY(!savedNames(doc).contains("Unsaved"));
        } else {
            QCOMPARE(listed, QStringList{"Kept"});
            QCOMPARE(savedNames(doc), QStringList{"Unsaved"});
        }
    }

    void loadMissingFile()
    {
        // The QTemporaryDir temporary is destroyed at the end of the full expression, so the path
        // names a file in a directory that no longer exists.
        ZrCSoftwarePollingSettings doc;
        InfoList list;
        QVERIFY(!doc.LoadFromFile(QTemporaryDir().filePath("none.spsetting"), list));
        QVERIFY(list.isEmpty());
    }

    void values_data()
    {
        // Each row loads one feature named Gain. A missing child gives the defaults: 1000 ms,
        // disabled and an empty condition.
        QTest::addColumn<QString>("featureXml");
        QTest::addColumn<int>("pollTime");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("condition");
        const QString f = "<Feature name=\"Gain\">%1</Feature>";
        QTest::newRow("no children") << f.arg("") << 1000 << false << "";
        QTest::newRow("interval not a number")
            << f.arg("<PollingTime>fast</PollingTime>") << 1000 << false << "";
        // 4294967295 does not fit in an int, so the conversion fails and the default 1000 is used
        // rather than the 1000000 upper clamp.
        QTest::newRow("interval beyond 32 bits")
            << f.arg("<PollingTime>4294967295</PollingTime>") << 1000 << false << "";
        QTest::newRow("interval 250")
            << f.arg("<PollingTime>250</PollingTime>") << 250 << false << "";
        // Readable intervals are clamped into 10..1000000. For example, 0, -40 and 9 all become
        // 10, while 2000000000 becomes 1000000.
        QTest::newRow("interval 0 read as 10")
            << f.arg("<PollingTime>0</PollingTime>") << 10 << false << "";
        QTest::newRow("negative interval read as 10")
            << f.arg("<PollingTime>-40</PollingTime>") << 10 << false << "";
        QTest::newRow("interval 9 read as 10")
            << f.arg("<PollingTime>9</PollingTime>") << 10 << false << "";
        QTest::newRow("interval 1000000 kept")
            << f.arg("<PollingTime>1000000</PollingTime>") << 1000000 << false << "";
        QTest::newRow("interval above 1000000 read as 1000000")
            << f.arg("<PollingTime>2000000000</PollingTime>") << 1000000 << false << "";
        // Enable is true only for "true" in any letter case or for "1". "False", "0" and an empty
        // element all read as disabled.
        QTest::newRow("Enable True") << f.arg("<Enable>True</Enable>") << 1000 << true << "";
        QTest::newRow("Enable tRUE") << f.arg("<Enable>tRUE</Enable>") << 1000 << true << "";
        QTest::newRow("Enable 1") << f.arg("<Enable>1</Enable>") << 1000 << true << "";
        QTest::newRow("Enable False") << f.arg("<Enable>False</Enable>") << 1000 << false << "";
        QTest::newRow("Enable FALSE") << f.arg("<Enable>FALSE</Enable>") << 1000 << false << "";
        QTest::newRow("Enable 0") << f.arg("<Enable>0</Enable>") << 1000 << false << "";
        QTest::newRow("Enable empty") << f.arg("<Enable></Enable>") << 1000 << false << "";
        // The condition is the element's text, so plain escaped text works as well as CDATA.
        QTest::newRow("condition as plain text")
            << f.arg("<Condition>Gain &gt; 3</Condition>") << 1000 << false << "Gain > 3";
        // Two adjacent CDATA sections, "a]]" and ">b", are joined into one condition, "a]]>b".
        // This is how a "]]>" can be stored.
        QTest::newRow("condition in two sections")
            << f.arg("<Condition><![CDATA[a]]]]><![CDATA[>b]]></Condition>") << 1000 << false
            << "a]]>b";
        // Children are found by name, not by position.
        QTest::newRow("children in any order")
            << f.arg("<Condition><![CDATA[X == 1]]></Condition><Enable>True</Enable>"
                     "<PollingTime>30</PollingTime>")
            << 30 << true << "X == 1";
    }

    void values()
    {
        QFETCH(QString, featureXml);
        QFETCH(int, pollTime);
        QFETCH(bool, enabled);
        QFETCH(QString, condition);
        QTemporaryDir dir;
        const QString path = dir.filePath("in.spsetting");
        // The single feature is wrapped by polling(), so every row shares the same valid root and
        // FeatureList.
        QVERIFY(writeFile(path, polling(featureXml).toUtf8()));
        ZrCSoftwarePollingSettings doc;
        InfoList list;
        QVERIFY(doc.LoadFromFile(path, list));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first(), entry("Gain", pollTime, enabled, condition));
    }

    // Conditions chosen to stress CDATA writing: "]]>" alone, repeated, surrounded by brackets, or
    // at the end, plus markup characters and blanks-only text.
    void conditionRoundTrip_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::newRow("empty") << "";
        QTest::newRow("plain") << "Gain >= 12.50";
        QTest::newRow("markup") << "DeviceUserID == <a href=\"x\">&amp;'</a>";
        QTest::newRow("section end") << "DeviceUserID == a]]>b";
        QTest::newRow("only the section end") << "]]>";
        QTest::newRow("section ends in a row") << "]]>]]>";
        QTest::newRow("brackets around it") << "x == ]]]>>";
        QTest::newRow("ends in brackets") << "x == a]]";
        QTest::newRow("blanks") << "  ";
    }

    // Written by Add and by Update, read back whole: the file stays readable.
    void conditionRoundTrip()
    {
        QFETCH(QString, condition);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.spsetting");
        ZrCSoftwarePollingSettings doc;
        // One entry gets its condition through Add and the other through Update, so both writing
        // paths are checked.
        doc.Add(entry("Added", 100, true, condition));
        doc.Add(entry("Updated", 100, true));
        // The lower-case name matches "Updated" case-insensitively, and the expected list shows
        // that the stored name is kept.
        doc.Update(entry("updated", 200, false, condition));
        QVERIFY(doc.SaveToFile(path));

        ZrCSoftwarePollingSettings loaded;
        InfoList list;
        // The saved file's text is printed as the failure message when it cannot be read back.
        QVERIFY2(loaded.LoadFromFile(path, list), readFile(path).constData());
        QCOMPARE(list,
                 InfoList({entry("Added", 100, true, condition),
                           entry("Updated", 200, false, condition)}));
    }

    // Elements and attributes the reader does not know, and unnamed entries, are
    // written back; Update keeps the stored name and Remove takes every match.
    void editsKeepTheRest()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath("in.spsetting");
        const QString out = dir.filePath("out.spsetting");
        // The input mixes an unknown attribute ("note"), an unknown child ("Extra"), an empty
        // Condition, an unnamed feature, three case variants of Gain and a Comment element beside
        // the features.
        QVERIFY(
            writeFile(in,
                      polling("<Feature name=\"GAIN\" note=\"mine\"><PollingTime>100</PollingTime>"
                              "<Enable>True</Enable><Condition/><Extra>keep</Extra></Feature>\n"
                              + feature("", "300", "True") + feature("Gain", "400", "False")
                              + feature("ExposureTime", "500", "True")
                              + feature("gain", "600", "True") + "<Comment>notes</Comment>\n")
                          .toUtf8()));
        ZrCSoftwarePollingSettings doc;
        InfoList list;
        QVERIFY(doc.LoadFromFile(in, list));
        // The settings reader skips only the unnamed feature. It does not merge the three Gain
        // variants, so four entries load.
        QCOMPARE(list.size(), 4);

        // Update matches case-insensitively but changes only the first match, "GAIN". The later
        // "Gain" and "gain" keep their values in the expected list.
        doc.Update(entry("gain", 20, false, "Gain > 1"));
        QVERIFY(doc.SaveToFile(out));
        ZrCSoftwarePollingSettings reread;
        list.clear();
        QVERIFY(reread.LoadFromFile(out, list));
        QCOMPARE(list,
                 InfoList({entry("GAIN", 20, false, "Gain > 1"), entry("Gain", 400, false),
                           entry("ExposureTime", 500, true), entry("gain", 600, true)}));
        // The rewritten first feature keeps its "note" attribute and its Extra child, and the
        // Comment element survives beside the features.
        const QDomElement first = reread.elementsByTagName("Feature").at(0).toElement();
        QCOMPARE(first.attribute("note"), QString("mine"));
        QCOMPARE(first.firstChildElement("Extra").text(), QString("keep"));
        QCOMPARE(reread.elementsByTagName("Comment").size(), 1);
        QCOMPARE(savedNames(reread), QStringList({"GAIN", "", "Gain", "ExposureTime", "gain"}));

        // Unlike Update, Remove drops every case-insensitive match, so all three Gain variants go
        // and only the unnamed feature and ExposureTime stay.
        reread.Remove("gAIn");
        QCOMPARE(savedNames(reread), QStringList({"", "ExposureTime"}));
        // Update never adds, and leaves out a value whose element is missing.
        reread.Update(entry("Missing", 10, true));
        QCOMPARE(savedNames(reread), QStringList({"", "ExposureTime"}));
    }

    void editsNeedOneFeatureList()
    {
        ZrCSoftwarePollingSettings doc;
        // A fresh document already holds one FeatureList, so appending another makes two. Add then
        // writes nothing, as with a loaded file that has two.
        doc.documentElement().appendChild(doc.createElement("FeatureList"));
        doc.Add(entry("Gain", 100, true));
        QCOMPARE(doc.elementsByTagName("Feature").size(), 0);
    }

    void saveFailures()
    {
        QTemporaryDir dir;
        ZrCSoftwarePollingSettings doc;
        doc.Add(entry("Gain", 100, true));
        // Saving fails into a directory that does not exist and onto a path that is itself a
        // directory.
        QVERIFY(!doc.SaveToFile(dir.filePath("missing/out.spsetting")));
        QVERIFY(!doc.SaveToFile(dir.path()));
        // A default-constructed document is not null, because it already has its root.
        QVERIFY(!ZrCSoftwarePollingSettings().isNull());
        // The document is unchanged: it still saves.
        QVERIFY(doc.SaveToFile(dir.filePath("out.spsetting")));
        QCOMPARE(savedNames(doc), QStringList{"Gain"});
    }

    // A write that fails part-way reports failure and leaves the previous file as it
    // was (a plain write would have truncated it and reported success).
    void saveFailingWriteKeepsFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("list.spsetting");
        const QByteArray previous = "previous list\n";
        QVERIFY(writeFile(path, previous));
        ZrCSoftwarePollingSettings doc;
        // Twenty features make the file far longer than the 256-byte limit set below.
        for (int i = 0; i < 20; ++i)
            doc.Add(entry(QString("Feature%1").arg(i), 100, true));

        // Lowers the process's soft file-size limit to 256 bytes, so a write past that point
        // fails. SIGXFSZ is ignored so that the kernel returns an error instead of ending the
        // process. Both are restored before any assertion, because a failing QVERIFY returns at
        // once.
        struct rlimit saved;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        auto *oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 256;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool saved1 = doc.SaveToFile(path);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!saved1);
        QCOMPARE(readFile(path), previous);
        // After the failed save no other file is left in the directory, only the untouched
        // original.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"list.spsetting"});
    }

    // --- The manager ---

    void addIgnoresCase()
    {
        ZrCSoftwarePollingManager manager;
        // The second Add differs from the first only in letter case. It is ignored: the first
        // entry keeps its values, only one timer child exists, and the saved file holds one
        // Feature.
        manager.Add(entry("Gain", 100, true, "Gain > 1"));
        manager.Add(entry("GAIN", 200, false));
        QCOMPARE(manager.GetList(), InfoList{entry("Gain", 100, true, "Gain > 1")});
        QCOMPARE(manager.findChildren<QTimer *>().size(), 1);
        QTemporaryDir dir;
        QVERIFY(manager.SaveToFile(dir.filePath("out.spsetting")));
        // "<Feature " with its trailing space counts only Feature start tags, not "<FeatureList".
        QCOMPARE(readFile(dir.filePath("out.spsetting")).count("<Feature "), 1);
    }

    void timers_data()
    {
        // The four combinations of the entry's flag and the manager's switch. Timeouts are
        // expected only when both are on.
        QTest::addColumn<bool>("entryEnabled");
        QTest::addColumn<bool>("pollingEnabled");
        QTest::newRow("both on") << true << true;
        QTest::newRow("entry off") << false << true;
        QTest::newRow("polling off") << true << false;
        QTest::newRow("both off") << false << false;
    }

    // A timer fires exactly while its entry and the switch are on; each timeout asks
    // for the entry's feature with its condition exactly as stored.
    void timers()
    {
        QFETCH(bool, entryEnabled);
        QFETCH(bool, pollingEnabled);
        ZrCSoftwarePollingManager manager;
        QSignalSpy spy(&manager, &ZrCSoftwarePollingManager::requestInvalidate);
        // The switch is set before the entries are added, so each entry starts in the switch's
        // state.
        manager.SetEnable(pollingEnabled);
        manager.Add(entry("Gain", 20, entryEnabled, "Gain >= 1.50"));
        manager.Add(entry("Width", 20, entryEnabled));
        if (!(entryEnabled && pollingEnabled)) {
            // 250 ms is over twelve 20 ms intervals, so any running timer would have fired by
            // then.
            QTest::qWait(250);
            QCOMPARE(spy.count(), 0);
            return;
        }
        // The generous timeout allows for slow machines. Only at least three timeouts per name are
        // required, not an exact count.
        QTRY_VERIFY_WITH_TIMEOUT(
            firesByName(spy).value("Gain") >= 3 && firesByName(spy).value("Width") >= 3, 10000);
        for (const QList<QVariant> &args : spy) {
            // The second argument is the stored condition. Width has none, so its timeouts carry
            // an empty string.
            QCOMPARE(args.at(1).toString(),
                     args.at(0).toString() == "Gain" ? QString("Gain >= 1.50") : QString());
        }
        // After switching off, the spy is cleared and five more intervals pass with no timeout.
        manager.SetEnable(false);
        spy.clear();
        QTest::qWait(100);
        QCOMPARE(spy.count(), 0);
    }

    void updateAndSwitch()
    {
        ZrCSoftwarePollingManager manager;
        QSignalSpy spy(&manager, &ZrCSoftwarePollingManager::requestInvalidate);
        manager.SetEnable(false);
        // Added disabled with a long interval, so neither value can cause a timeout during the
        // checks below.
        manager.Add(entry("Gain", 5000, false));
        // Enabled while polling is off: stored, no timeouts.
        manager.Update(entry("gain", 20, true, "Gain == 3"));
        // The lower-case name in Update matched, but the stored name stays "Gain", while interval,
        // flag and condition take the new values.
        QCOMPARE(manager.GetList(), InfoList{entry("Gain", 20, true, "Gain == 3")});
        QTest::qWait(120);
        QCOMPARE(spy.count(), 0);
        // Switching on starts it with the new interval.
        manager.SetEnable(true);
        QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 3, 10000);
        // The first timeout after switching on carries the stored name and the updated condition.
        QCOMPARE(spy.first(), QVariantList({"Gain", "Gain == 3"}));
        // Disabling the entry stops it.
        manager.Update(entry("Gain", 20, false, "Gain == 3"));
        spy.clear();
        QTest::qWait(100);
        QCOMPARE(spy.count(), 0);
        // Update of a name not listed changes nothing.
        manager.Update(entry("Width", 20, true));
        QCOMPARE(manager.GetList().size(), 1);
        QTest::qWait(60);
        QCOMPARE(spy.count(), 0);
    }

    void restartsInterval_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("switch on again") << "SetEnable";
        QTest::newRow("condition changed") << "Update";
    }

    // Switching on and updating restart a running timer's interval.
    void restartsInterval()
    {
        QFETCH(QString, action);
        // No SetEnable call is made before Add, yet the entry fires, so polling is on in a new
        // manager.
        ZrCSoftwarePollingManager manager;
        QElapsedTimer clock;
        QList<qint64> fires;
        // The lambda's context is the manager, so the connection ends with it. Each timeout
        // records the clock time at which it came.
        connect(&manager, &ZrCSoftwarePollingManager::requestInvalidate, &manager,
                [&] { fires << clock.elapsed(); });
        clock.start();
        manager.Add(entry("Gain", 400, true));
        // 300 ms into a 400 ms interval, so about 100 ms remain before the unrestarted timeout.
        QTest::qWait(300);
        fires.clear();
        const qint64 restartedAt = clock.elapsed();
        // SetEnable(true) is called while polling is already on, and it still restarts the timer.
        if (action == "SetEnable")
            manager.SetEnable(true);
        else
            manager.Update(entry("Gain", 400, true, "Gain > 1"));
        QTRY_VERIFY_WITH_TIMEOUT(!fires.isEmpty(), 10000);
        // A whole interval after the restart (a coarse timer may be 5 % early, and the clock
        // reads whole milliseconds: 379 was seen); without the restart the first timeout came
        // 400 ms after the Add, some 100 ms after this.
        if (restartedAt < 370)
            QVERIFY2(fires.first() - restartedAt >= 370,
                     qPrintable(QString::number(fires.first() - restartedAt)));
    }

    void removeAndClear()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath("in.spsetting");
        // The file holds two names that differ only in case. The manager keeps the first, so only
        // "Gain" and "Width" are listed.
        QVERIFY(writeFile(in,
                          polling(feature("Gain", "20", "True") + feature("GAIN", "20", "True")
                                  + feature("Width", "20", "True"))
                              .toUtf8()));
        ZrCSoftwarePollingManager manager;
        QSignalSpy spy(&manager, &ZrCSoftwarePollingManager::requestInvalidate);
        QVERIFY(manager.LoadFromFile(in, true));
        QCOMPARE(manager.GetList(), InfoList({entry("Gain", 20, true), entry("Width", 20, true)}));

        // Remove matches "gain" case-insensitively and stops Gain's timer as well as dropping the
        // entry.
        manager.Remove("gain");
        QCOMPARE(manager.GetList(), InfoList{entry("Width", 20, true)});
        // Cleared after the removal, so the spy holds only timeouts that came later.
        spy.clear();
        // Width polls at the same interval: three of its timeouts and none of the removed.
        QTRY_VERIFY_WITH_TIMEOUT(firesByName(spy).value("Width") >= 3, 10000);
        QCOMPARE(firesByName(spy).keys(), QStringList{"Width"});
        QVERIFY(manager.SaveToFile(dir.filePath("out.spsetting")));
        ZrCSoftwarePollingSettings saved;
        InfoList list;
        QVERIFY(saved.LoadFromFile(dir.filePath("out.spsetting"), list));
        QCOMPARE(list, InfoList{entry("Width", 20, true)});

        // Clear stops everything; the document keeps its content.
        manager.Clear();
        QVERIFY(manager.GetList().isEmpty());
        // Events are processed once, so any timeout already queued is delivered and then discarded
        // before the 100 ms silence check.
        QTest::qWait(10);
        spy.clear();
        QTest::qWait(100);
        QCOMPARE(spy.count(), 0);
        // Clear empties the list and stops the timers, but the saved document still holds Width.
        QVERIFY(manager.SaveToFile(dir.filePath("cleared.spsetting")));
        list.clear();
        QVERIFY(saved.LoadFromFile(dir.filePath("cleared.spsetting"), list));
        QCOMPARE(list, InfoList{entry("Width", 20, true)});
    }

    // A file's interval of 0 or below polls every 10 ms, not without pause or never.
    void loadClampsIntervals()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath("in.spsetting");
        QVERIFY(writeFile(
            in,
            polling(feature("Zero", "0", "True") + feature("Negative", "-1", "True")).toUtf8()));
        ZrCSoftwarePollingManager manager;
        QSignalSpy spy(&manager, &ZrCSoftwarePollingManager::requestInvalidate);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(manager.LoadFromFile(in, true));
        // Both file intervals read as 10 in the manager's list.
        QCOMPARE(manager.GetList(),
                 InfoList({entry("Zero", 10, true), entry("Negative", 10, true)}));
        QTRY_VERIFY_WITH_TIMEOUT(
            firesByName(spy).value("Zero") >= 3 && firesByName(spy).value("Negative") >= 3, 10000);
        const qint64 elapsed = clock.elapsed();
        const QMap<QString, int> fires = firesByName(spy);
        // A 10 ms timer can fire at most about once per 10 ms, so the count is capped at elapsed /
        // 10 + 1. For example, 45 ms allows 5. A timer with no pause would exceed that.
        QVERIFY2(fires.value("Zero") >= 3 && fires.value("Zero") <= elapsed / 10 + 1,
                 qPrintable(QString::number(fires.value("Zero"))));
        QVERIFY(fires.value("Negative") >= 3 && fires.value("Negative") <= elapsed / 10 + 1);
    }

    void loadKeepsOrMerges()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath("in.spsetting");
        const QString broken = dir.filePath("broken.spsetting");
        QVERIFY(writeFile(
            in, polling(feature("gain", "50", "False") + feature("Width", "60", "True")).toUtf8()));
        // An unclosed document, so parsing fails.
        QVERIFY(writeFile(broken, "<SPSetting><FeatureList>"));
        ZrCSoftwarePollingManager manager;
        QSignalSpy spy(&manager, &ZrCSoftwarePollingManager::requestInvalidate);
        manager.Add(entry("Gain", 20, true));

        // A failed load with clearing leaves the running entries untouched.
        QVERIFY(!manager.LoadFromFile(broken, true));
        QVERIFY(!manager.LoadFromFile(dir.filePath("none.spsetting"), true));
        QCOMPARE(manager.GetList(), InfoList{entry("Gain", 20, true)});
        spy.clear();
        // Gain's timer keeps running after both failed loads.
        QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 3, 10000);

        // Without clearing, existing names win; the document holds only the file's.
        QVERIFY(manager.LoadFromFile(in, false));
        QCOMPARE(manager.GetList(), InfoList({entry("Gain", 20, true), entry("Width", 60, true)}));
        QVERIFY(manager.SaveToFile(dir.filePath("out.spsetting")));
        ZrCSoftwarePollingSettings saved;
        InfoList list;
        QVERIFY(saved.LoadFromFile(dir.filePath("out.spsetting"), list));
        // The saved document is the file's content, "gain" at 50 disabled, not the Gain 20 entry
        // that runs in the manager.
        QCOMPARE(list, InfoList({entry("gain", 50, false), entry("Width", 60, true)}));
    }

    // A list whose condition holds "]]>" is saved and loaded back whole.
    void managerRoundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("SoftwarePolling_Version_1_0.spsetting");
        const InfoList entries{entry("DeviceUserID", 1000, true, "DeviceUserID == a]]>b"),
                               entry("Gain", 100000, false, "Gain <= 7.25"),
                               entry("Width", 10, true)};
        {
            ZrCSoftwarePollingManager manager;
            for (const Info &info : entries)
                manager.Add(info);
            // The last entry's values come from Update, so the saved file holds the updated values
            // rather than the ones given to Add.
            manager.Update(entry("Width", 1000000, false, "Width > 640"));
            QVERIFY(manager.SaveToFile(path));
        }
        ZrCSoftwarePollingManager manager;
        QVERIFY(manager.LoadFromFile(path, true));
        QCOMPARE(manager.GetList(),
                 InfoList({entries.at(0), entries.at(1),
                           entry("Width", 1000000, false, "Width > 640")}));
    }

    // A list imported from a file the parser accepts is written back in a form that loads
    // again at the next start, whatever declaration the file had; a refused file leaves
    // the list as it was.
    void importedListReadsBack_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<InfoList>("entries");
        // Control bytes right after "<?xml" (81 bytes in all).
        const QByteArray controlBytes = QByteArray("<?xml\x01\x00", 7)
            + "e?><SPSetting><FeatureList><Feature name=\"Xyz\"/></FeatureList></SPSetting>";
        QTest::newRow("declaration with control bytes")
            << controlBytes << InfoList{entry("Xyz", 1000, false)};
        // Both declaration values are put in single quotes and the rest of the file is unchanged.
        QTest::newRow("single-quoted declaration")
            << polling(feature("Gain", "250", "True", "Gain > 2"))
                   .replace("\"1.0\"", "'1.0'")
                   .replace("\"UTF-8\"", "'UTF-8'")
                   .toUtf8()
            << InfoList{entry("Gain", 250, true, "Gain > 2")};
        // A file with no declaration at all. The feature has no PollingTime, so it reads as the
        // 1000 ms default.
        QTest::newRow("no declaration")
            << QByteArray("<SPSetting><FeatureList><Feature name=\"Width\"><Enable>1</Enable>"
                          "</Feature></FeatureList></SPSetting>")
            << InfoList{entry("Width", 1000, true)};
    }
    void importedListReadsBack()
    {
        QFETCH(QByteArray, file);
        QFETCH(InfoList, entries);
        QTemporaryDir dir;
        const QString in = dir.filePath("in.spsetting");
        const QString out = dir.filePath("SoftwarePolling_Version_1_0.spsetting");
        QVERIFY(writeFile(in, file));
        ZrCSoftwarePollingManager manager;
        // A pre-existing entry that the clearing load must drop, since `entries` does not contain
        // it.
        manager.Add(entry("ExposureTime", 500, false));
        QVERIFY(manager.LoadFromFile(in, true));
        QCOMPARE(manager.GetList(), entries);
        QVERIFY(manager.SaveToFile(out));
        // Whatever declaration the imported file had, the saved file starts with the standard
        // UTF-8 declaration followed by the root.
        QVERIFY(readFile(out).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SPSetting"));

        ZrCSoftwarePollingManager next;
        // The saved bytes are printed in hex on failure, so control bytes stay visible.
        QVERIFY2(next.LoadFromFile(out, true), readFile(out).toHex().constData());
        QCOMPARE(next.GetList(), entries);
        const QString refused = dir.filePath("refused.spsetting");
        // The same control-byte declaration, but the root has no FeatureList, so this load is
        // refused and the list stays as loaded.
        QVERIFY(writeFile(refused, QByteArray("<?xml\x01\x00", 7) + "e?><SPSetting/>"));
        QVERIFY(!next.LoadFromFile(refused, true));
        QCOMPARE(next.GetList(), entries);
        // Saving after the refused load still writes `entries`.
        QVERIFY(next.SaveToFile(out));
        ZrCSoftwarePollingSettings saved;
        InfoList list;
        QVERIFY(saved.LoadFromFile(out, list));
        QCOMPARE(list, entries);
    }

    // --- The panel's model ---

    void modelRoles()
    {
        // The testers check the model's consistency rules on construction and on every change
        // while they live, for both an empty and a filled model.
        ZrCSoftwarePollingModel empty({});
        QAbstractItemModelTester emptyTester(&empty);
        ZrCSoftwarePollingModel model(
            {entry("Gain", 500, true, "Gain > 1"), entry("Width", 20, false)});
        QAbstractItemModelTester tester(&model);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 4);
        QStringList headers;
        for (int c = 0; c < 4; ++c)
            headers << model.headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers,
                 QStringList({"Feature Name", "Polling Time(ms)", "Enable/Disable", "Condition"}));
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
        // Column 1 returns the interval as a number. Column 2 returns text for display and the
        // check state for CheckStateRole.
        QCOMPARE(model.index(0, 0).data(), QVariant("Gain"));
        QCOMPARE(model.index(0, 1).data(), QVariant(500));
        QCOMPARE(model.index(0, 2).data(), QVariant("Enabled"));
        QCOMPARE(model.index(1, 2).data(), QVariant("Disabled"));
        QCOMPARE(model.index(0, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model.index(1, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(model.index(0, 3).data(), QVariant("Gain > 1"));
        // Only column 2 has a check state, and a row past the end returns an invalid QVariant.
        QVERIFY(!model.index(0, 0).data(Qt::CheckStateRole).isValid());
        QVERIFY(!model.index(2, 0).data().isValid());
        // Only the interval is editable in place and only the enable column is checkable. Name and
        // condition are selectable but not editable.
        QCOMPARE(model.flags(model.index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        QCOMPARE(model.flags(model.index(0, 1)),
                 Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
        QCOMPARE(model.flags(model.index(0, 2)),
                 Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        QCOMPARE(model.flags(model.index(0, 3)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        // An invalid index has no flags, as the model tester expects.
        QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    }

    void modelSetData_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<Info>("result");
        // Each row starts from this entry and gives the entry expected afterwards.
        const Info start = entry("Gain", 500, true, "Gain > 1");
        // setData accepts a new name even though flags() does not mark column 0 editable.
        QTest::newRow("name") << 0 << int(Qt::EditRole) << QVariant("Width") << true
                              << entry("Width", 500, true, "Gain > 1");
        QTest::newRow("interval") << 1 << int(Qt::EditRole) << QVariant(40) << true
                                  << entry("Gain", 40, true, "Gain > 1");
        QTest::newRow("unchecked") << 2 << int(Qt::CheckStateRole) << QVariant(int(Qt::Unchecked))
                                   << true << entry("Gain", 500, false, "Gain > 1");
        // Partly checked counts as on. The edit is accepted and reported, but the entry does not
        // change.
        QTest::newRow("partly checked counts as on")
            << 2 << int(Qt::CheckStateRole) << QVariant(int(Qt::PartiallyChecked)) << true << start;
        // In column 2 an EditRole value is read as the enabled flag.
        QTest::newRow("enabled by edit") << 2 << int(Qt::EditRole) << QVariant(false) << true
                                         << entry("Gain", 500, false, "Gain > 1");
        QTest::newRow("condition cleared") << 3 << int(Qt::EditRole) << QVariant(QString()) << true
                                           << entry("Gain", 500, true, "");
        // A check state is refused outside column 2, and a display-role write is refused in every
        // column here.
        QTest::newRow("check state on the name")
            << 0 << int(Qt::CheckStateRole) << QVariant(int(Qt::Unchecked)) << false << start;
        QTest::newRow("display role")
            << 1 << int(Qt::DisplayRole) << QVariant(40) << false << start;
    }

    // Every accepted edit reports the row's whole entry.
    void modelSetData()
    {
        QFETCH(int, column);
        QFETCH(int, role);
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        QFETCH(Info, result);
        ZrCSoftwarePollingModel model({entry("Gain", 500, true, "Gain > 1")});
        QSignalSpy spy(&model, &ZrCSoftwarePollingModel::itemUpdated);
        QCOMPARE(model.setData(model.index(0, column), value, role), accepted);
        // One itemUpdated emission per accepted edit, carrying the whole entry.
        QCOMPARE(spy.count(), accepted ? 1 : 0);
        if (accepted)
            QCOMPARE(spy.first().first().value<Info>(), result);
        // The model's values must match `result` whether the edit was accepted or not. A refused
        // edit leaves the start values.
        QCOMPARE(model.index(0, 0).data().toString(), result.name);
        QCOMPARE(model.index(0, 1).data().toInt(), result.pollTime);
        QCOMPARE(model.index(0, 3).data().toString(), result.condition);
        // Row 1 does not exist, so setData refuses it.
        QVERIFY(!model.setData(model.index(1, 0), "x"));
    }

    void modelRows()
    {
        ZrCSoftwarePollingModel model({entry("Gain", 500, true)});
        QAbstractItemModelTester tester(&model);
        // Inserted rows start with an empty name, interval 0 and disabled.
        QVERIFY(model.insertRows(1, 2));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(2, 0).data(), QVariant(""));
        QCOMPARE(model.index(2, 1).data(), QVariant(0));
        QCOMPARE(model.index(2, 2).data(), QVariant("Disabled"));
        // Row 5 is past the three existing rows, so the insert is refused.
        QVERIFY(!model.insertRows(5, 1));
        QVERIFY(model.removeRows(0, 2));
        QCOMPARE(model.rowCount(), 1);
        // Removing two rows when one remains is refused.
        QVERIFY(!model.removeRows(0, 2));
        // One ZrCSoftwarePollingItem child remains under the model for the one remaining row, so
        // removed rows leave none behind.
        QCOMPARE(model.findChildren<ZrCSoftwarePollingItem *>().size(), 1);
    }

    // --- The panel ---

    void panelForm()
    {
        // Built with polling off: the group is unchecked, and the table and Add button are
        // disabled.
        ZrCSoftwarePollingWidget panel(false, {entry("Gain", 500, true)});
        QCOMPARE(panel.windowTitle(), QString("Software Polling"));
        QCOMPARE(panel.minimumSize(), QSize(600, 400));
        auto *group = panel.findChild<QGroupBox *>("groupBox");
        QVERIFY(group->isCheckable());
        QVERIFY(!group->isChecked());
        auto *view = panel.findChild<QTableView *>("tableView");
        QVERIFY(!view->isEnabled());
        QVERIFY(!panel.findChild<QPushButton *>("btnAdd")->isEnabled());
        QCOMPARE(view->model()->rowCount(), 1);
        QVERIFY(view->verticalHeader()->isHidden());
        QVERIFY(view->isSortingEnabled());
        QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(view->selectionMode(), QAbstractItemView::SingleSelection);
        // The Delete key is the Delete Entry button's shortcut.
        QCOMPARE(panel.findChild<QPushButton *>("btnDelete")->shortcut(),
                 QKeySequence(Qt::Key_Delete));

        auto *tool = panel.findChild<QToolButton *>("toolBtnImportExport");
        QCOMPARE(tool->popupMode(), QToolButton::MenuButtonPopup);
        QCOMPARE(tool->actions().size(), 2);
        QCOMPARE(tool->actions().at(0)->text(), QString("Import..."));
        QCOMPARE(tool->actions().at(1)->text(), QString("Export..."));
        // Import is the default action, so a plain click on the tool button imports (see
        // importExport).
        QCOMPARE(tool->defaultAction(), tool->actions().at(0));

        QSignalSpy enable(&panel, &ZrCSoftwarePollingWidget::enable);
        // Checking the group emits enable(true) once and enables the table and Delete Entry.
        // Delete Entry is enabled only when the list has rows, as the empty panel shows.
        group->setChecked(true);
        QCOMPARE(enable.count(), 1);
        QCOMPARE(enable.first().first().toBool(), true);
        QVERIFY(view->isEnabled());
        QVERIFY(panel.findChild<QPushButton *>("btnDelete")->isEnabled());
        QVERIFY(
            !ZrCSoftwarePollingWidget(true, {}).findChild<QPushButton *>("btnDelete")->isEnabled());
    }

    // The table shows the list in its order, and no header claims a sort until the
    // user sorts by a column.
    void panelOrder()
    {
        const InfoList list{entry("Width", 40, true), entry("ExposureTime", 50, false),
                            entry("Gain", 30, true)};
        ZrCSoftwarePollingWidget panel(true, list);
        auto *view = panel.findChild<QTableView *>("tableView");
        QCOMPARE(tableEntries(view), list);
        // -1 means no section shows a sort indicator.
        QCOMPARE(view->horizontalHeader()->sortIndicatorSection(), -1);
        view->sortByColumn(0, Qt::AscendingOrder);
        // Sorting by name puts ExposureTime, Gain, Width, which is list positions 1, 2, 0.
        QCOMPARE(tableEntries(view), InfoList({list.at(1), list.at(2), list.at(0)}));
        QCOMPARE(view->horizontalHeader()->sortIndicatorSection(), 0);
    }

    void icons_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("action");
        // Resource paths, and the index of the tool button action that shows each icon.
        QTest::newRow("import") << ":/res/icon/loadsettings.ico" << 0;
        QTest::newRow("export") << ":/res/icon/savesettings.ico" << 1;
    }

    // Both icons are embedded, readable at 16 and 32 pixels, drawn (not blank), and
    // shown by their actions.
    void icons()
    {
        QFETCH(QString, path);
        QFETCH(int, action);
        QImageReader reader(path);
        QList<QSize> sizes;
        // An .ico file can hold several images. Every one is read until jumpToNextImage fails.
        do {
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            sizes << image.size();
            int opaque = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    opaque += qAlpha(image.pixel(x, y)) > 128;
            }
            // More than a quarter but not all of the pixels must be opaque, alpha above 128. For
            // 16x16 that is more than 64 and fewer than 256 of 256, so a blank or fully filled
            // square fails.
            QVERIFY(opaque > image.width() * image.height() / 4);
            QVERIFY(opaque < image.width() * image.height());
        } while (reader.jumpToNextImage());
        QVERIFY(sizes.contains(QSize(16, 16)));
        QVERIFY(sizes.contains(QSize(32, 32)));

        ZrCSoftwarePollingWidget panel(true, {});
        const QIcon icon =
            panel.findChild<QToolButton *>("toolBtnImportExport")->actions().at(action)->icon();
        // The 16-pixel rendering of the action's icon must equal the resource's.
        QCOMPARE(icon.pixmap(16).toImage(), QIcon(path).pixmap(16).toImage());
    }

    void importExport()
    {
        ZrCSoftwarePollingWidget panel(true, {});
        QSignalSpy imports(&panel, &ZrCSoftwarePollingWidget::importActionTriggered);
        QSignalSpy exports(&panel, &ZrCSoftwarePollingWidget::exportActionTriggered);
        auto *tool = panel.findChild<QToolButton *>("toolBtnImportExport");
        // click() on a MenuButtonPopup tool button triggers its default action, Import.
        tool->click();
        QCOMPARE(imports.count(), 1);
        // Triggering Export emits only the export signal.
        tool->actions().at(1)->trigger();
        QCOMPARE(exports.count(), 1);
        QCOMPARE(imports.count(), 1);
    }

    void addDialogOk_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ok");
        // A blanks-only name keeps OK disabled. Surrounding blanks are allowed, and the name is
        // returned as typed.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << "   " << false;
        QTest::newRow("name") << "Gain" << true;
        QTest::newRow("name with blanks") << " Gain " << true;
    }

    void addDialogOk()
    {
        QFETCH(QString, name);
        QFETCH(bool, ok);
        // The standard feature names feed the name completer.
        ZrCSoftwarePollingAddDialog dialog(SFNC_FEATURE_NAMES);
        QCOMPARE(dialog.windowTitle(), QString("Add New Entry"));
        QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
        QPushButton *okButton =
            dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok);
        QVERIFY(!okButton->isEnabled());
        // Typing key by key fires the line edit's change signals, which decide whether OK is
        // enabled.
        QTest::keyClicks(dialog.findChild<QLineEdit *>("txtName"), name);
        QCOMPARE(okButton->isEnabled(), ok);
        QCOMPARE(dialog.getFeatureName(), name);
        // Completion offers the standard names that hold the typed text, in any case.
        QCompleter *completer = dialog.findChild<QLineEdit *>("txtName")->completer();
        // The prefix lacks the first letter of "ExposureTime", yet it is offered. Completion
        // matches text contained anywhere in the name, in any case.
        completer->setCompletionPrefix("xposuretim");
        QStringList offered;
        // setCurrentRow returns false past the last completion, which ends the loop.
        for (int i = 0; completer->setCurrentRow(i); ++i)
            offered << completer->currentCompletion();
        QVERIFY(offered.contains("ExposureTime"));
        QCOMPARE(offered.filter("xposuretim", Qt::CaseInsensitive), offered);
        auto *spin = dialog.findChild<QSpinBox *>("spinBoxPollTime");
        // The spin box range comes from Info's limits, with a step of 10 and a starting value of
        // 1000 ms.
        QCOMPARE(spin->minimum(), Info::MinPollTime);
        QCOMPARE(spin->maximum(), Info::MaxPollTime);
        QCOMPARE(spin->singleStep(), 10);
        QCOMPARE(dialog.getPollingTime(), 1000);
        QVERIFY(dialog.isEnabled());
        // The condition field is filled only through the condition button (see
        // addDialogCondition).
        QVERIFY(!dialog.findChild<QLineEdit *>("txtCondition")->isEnabled());
    }

    // A poll time typed out of range is clamped into it, and OK first shows the clamp with
    // the range: the entry never takes a value the user has not seen.
    void addDialogPollTimeOutOfRange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pressReturn"); // else OK is clicked
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("refusedOnce");
        // 5 is below the minimum of 10 and 2000000 is above the maximum of 1000000, so both are
        // refused once and clamped. 250 lies inside the range and is accepted at once.
        QTest::newRow("5, OK clicked") << "5" << false << 10 << true;
        QTest::newRow("5, Return") << "5" << true << 10 << true;
        QTest::newRow("2000000, OK clicked") << "2000000" << false << 1000000 << true;
        QTest::newRow("250, OK clicked") << "250" << false << 250 << false;
    }
    void addDialogPollTimeOutOfRange()
    {
        QFETCH(QString, typed);
        QFETCH(bool, pressReturn);
        QFETCH(int, value);
        QFETCH(bool, refusedOnce);
        // Hides any balloon left from an earlier test, so visibility checks see only this one.
        ZrCBalloonTip::hideBalloon();
        ZrCSoftwarePollingAddDialog dialog({});
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        TestSupport::DialogAnswerer::instance().ignore(&dialog); // the test answers it
        // The dialog must be shown and active for the typed keys, focus and Return to reach its
        // widgets.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClicks(dialog.findChild<QLineEdit *>("txtName"), "Gain");
        auto *spin = dialog.findChild<QSpinBox *>("spinBoxPollTime");
        spin->setFocus();
        QTRY_VERIFY(spin->hasFocus());
        // Select the default 1000 so that the typed text replaces it.
        spin->selectAll();
        QTest::keyClicks(spin, typed);
        QPushButton *okButton =
            dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok);
        // Return goes to the focused widget, here the spin box. Otherwise the mouse clicks OK.
        const auto confirm = [&] {
            if (pressReturn)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else
                QTest::mouseClick(okButton, Qt::LeftButton);
        };
        confirm();
        // The first confirm is refused. The spin box now holds and displays the clamped value, and
        // the balloon shows "Invalid Value" with the range.
        if (refusedOnce) {
            QCOMPARE(accepted.count(), 0);
            QVERIFY(dialog.isVisible());
            QCOMPARE(spin->value(), value);
            QCOMPARE(spin->text(), QString::number(value));
            QVERIFY(ZrCBalloonTip::isVisible());
            QStringList texts;
            // The balloon is a top-level widget, and its texts are read from its labels.
            for (QWidget *top : QApplication::topLevelWidgets())
                if (qobject_cast<ZrCBalloonTip *>(top))
                    for (QLabel *label : top->findChildren<QLabel *>())
                        texts << label->text();
            QVERIFY2(texts.contains("Invalid Value"), qPrintable(texts.join('|')));
            QVERIFY2(texts.contains(QString("Minimum:10 Maximum:1000000")),
                     qPrintable(texts.join('|')));
            // The value is now inside the range, so the second confirm is accepted.
            confirm();
        }
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(dialog.getPollingTime(), value);
        // Hide the balloon so it does not carry over to the next row.
        ZrCBalloonTip::hideBalloon();
    }

    // The condition button opens an empty condition dialog and shows its result.
    void addDialogCondition()
    {
        ZrCSoftwarePollingAddDialog dialog({});
        auto *condition = dialog.findChild<QLineEdit *>("txtCondition");
        // The existing text does not prefill the condition dialog, whose feature name is checked
        // to be empty.
        condition->setText("Old == 1");
        auto &answerer = TestSupport::DialogAnswerer::instance();
        answerer.answer([](QWidget *d) {
            QVERIFY(qobject_cast<ZrCConditionDialog *>(d));
            QCOMPARE(d->findChild<QLineEdit *>("txtFeatureName")->text(), QString());
            d->findChild<QLineEdit *>("txtFeatureName")->setText("Width");
            // Index 3 is Greater Than or Equal, so with the int 640 the result is "Width >= 640".
            d->findChild<QComboBox *>("cmbCondition")->setCurrentIndex(3);
            d->findChild<QSpinBox *>("spinBoxInt")->setValue(640);
            qobject_cast<QDialog *>(d)->accept();
        });
        dialog.findChild<QPushButton *>("btnCondition")->click();
        QCOMPARE(condition->text(), QString("Width >= 640"));
        // Rejecting the dialog leaves the condition field unchanged.
        answerer.answer([](QWidget *d) { qobject_cast<QDialog *>(d)->reject(); });
        dialog.findChild<QPushButton *>("btnCondition")->click();
        QCOMPARE(condition->text(), QString("Width >= 640"));
    }

    void panelAdd()
    {
        ShownPanel shown(true, {entry("Gain", 500, true)});
        ZrCSoftwarePollingWidget &panel = shown.panel;
        QSignalSpy added(&panel, &ZrCSoftwarePollingWidget::entryAdded);
        auto &answerer = TestSupport::DialogAnswerer::instance();
        auto *add = panel.findChild<QPushButton *>("btnAdd");

        // Cancelled: nothing.
        answerer.answer([](QWidget *d) { qobject_cast<QDialog *>(d)->reject(); });
        add->click();
        QCOMPARE(added.count(), 0);

        // Another letter case of a listed name is refused.
        answerer.answer(fillAddDialog("gAIN", 100, true));
        // Queues the answer for the warning box that the duplicate name raises, and the message's
        // text is recorded for the check below.
        answerer.answerMessageBox(QMessageBox::Ok);
        add->click();
        QCOMPARE(added.count(), 0);
        // The name is compared case-insensitively, and the message names it as typed.
        QCOMPARE(answerer.messages(), QStringList{"Already Exist: gAIN is already on the list"});
        QCOMPARE(shown.view->model()->rowCount(), 1);

        // Surrounding blanks make another name; the values go into the row.
        answerer.answer(fillAddDialog(" Gain", 600000, false));
        // 600000 ms is within the add dialog's range, though above the table editor's 100000
        // maximum.
        add->click();
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.first().first().value<Info>(), entry(" Gain", 600000, false));
        // The added entry appears in the table with exactly the values reported by entryAdded.
        QVERIFY(tableEntries(shown.view).contains(entry(" Gain", 600000, false)));
        QCOMPARE(shown.view->model()->rowCount(), 2);
    }

    void panelAddEnablesDelete()
    {
        ShownPanel shown(true, {});
        auto *del = shown.panel.findChild<QPushButton *>("btnDelete");
        // Delete Entry is disabled while the list is empty, is enabled by the first Add, and is
        // disabled again once the last row is deleted.
        QVERIFY(!del->isEnabled());
        TestSupport::DialogAnswerer::instance().answer(fillAddDialog("Width", 100, true));
        shown.panel.findChild<QPushButton *>("btnAdd")->click();
        QVERIFY(del->isEnabled());
        shown.view->selectRow(0);
        QSignalSpy removed(&shown.panel, &ZrCSoftwarePollingWidget::entryRemoved);
        del->click();
        QCOMPARE(removed.count(), 1);
        // entryRemoved carries the name of the deleted entry.
        QCOMPARE(removed.first().first().toString(), QString("Width"));
        QVERIFY(!del->isEnabled());
    }

    void deleteWithSorting_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("viewRow");
        QTest::addColumn<QString>("removed");
        // With Gain 300, Width 900 and ExposureTime 100: by name ascending the first row is
        // ExposureTime, and descending it is Width. By interval ascending the rows are
        // ExposureTime, Gain, Width, so the last row is Width and the middle one is Gain.
        QTest::newRow("by name, first") << 0 << int(Qt::AscendingOrder) << 0 << "ExposureTime";
        QTest::newRow("by name descending, first") << 0 << int(Qt::DescendingOrder) << 0 << "Width";
        QTest::newRow("by interval, last") << 1 << int(Qt::AscendingOrder) << 2 << "Width";
        QTest::newRow("by interval, middle") << 1 << int(Qt::AscendingOrder) << 1 << "Gain";
    }

    // The entry deleted is the one the user selected in the sorted view.
    void deleteWithSorting()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(int, viewRow);
        QFETCH(QString, removed);
        const InfoList list{entry("Gain", 300, true), entry("Width", 900, false),
                            entry("ExposureTime", 100, true)};
        ShownPanel shown(true, list);
        // Checks the view's model consistency through the sort and the removal.
        QAbstractItemModelTester tester(shown.view->model());
        shown.view->sortByColumn(column, Qt::SortOrder(order));
        shown.view->selectRow(viewRow);
        // Confirms which name the selected view row shows before Delete Entry is clicked.
        QCOMPARE(shown.view->model()->index(viewRow, 0).data().toString(), removed);
        QSignalSpy removedSpy(&shown.panel, &ZrCSoftwarePollingWidget::entryRemoved);
        shown.panel.findChild<QPushButton *>("btnDelete")->click();
        QCOMPARE(removedSpy.count(), 1);
        QCOMPARE(removedSpy.first().first().toString(), removed);
        InfoList rest = list;
        // The remaining rows are compared without regard to order, because the view is sorted.
        rest.removeIf([&](const Info &i) { return i.name == removed; });
        InfoList shownRest = tableEntries(shown.view);
        QCOMPARE(shownRest.size(), 2);
        for (const Info &info : rest)
            QVERIFY(shownRest.contains(info));
    }

    // The Delete key deletes the selected row; without a selection it does nothing,
    // and inside the interval editor it edits the number.
    void deleteKey()
    {
        ShownPanel shown(true, {entry("Gain", 300, true), entry("Width", 900, false)});
        QSignalSpy removed(&shown.panel, &ZrCSoftwarePollingWidget::entryRemoved);
        shown.view->setFocus();
        // With no row selected, the Delete key removes nothing. The wait leaves time for any
        // queued removal to happen.
        QTest::keyClick(shown.view, Qt::Key_Delete);
        QTest::qWait(200);
        QCOMPARE(removed.count(), 0);

        // Making an interval cell current opens its spin box editor in the viewport.
        shown.view->setCurrentIndex(viewIndex(shown.view, "Width", 1));
        auto *editor = shown.view->viewport()->findChild<QSpinBox *>();
        QVERIFY(editor);
        QTRY_VERIFY(editor->hasFocus());
        // Backspace at the end and Delete at the start each remove a digit in the editor. Neither
        // removes a row.
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Home);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::qWait(200);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(shown.view->model()->rowCount(), 2);

        // Both current index and selection are set on the Gain row, and focus returns to the view
        // before Delete is pressed.
        shown.view->setCurrentIndex(viewIndex(shown.view, "Gain", 0));
        shown.view->selectRow(viewIndex(shown.view, "Gain", 0).row());
        shown.view->setFocus();
        QTest::keyClick(shown.view, Qt::Key_Delete);
        QTRY_COMPARE(removed.count(), 1);
        QCOMPARE(removed.first().first().toString(), QString("Gain"));
    }

    void intervalEdit_data()
    {
        // `typed` empty means nothing is typed. `shown` is the editor's first value, and `result`
        // is the table value after leaving the editor.
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("leaveTable");
        // 500000 exceeds the editor's 100000 maximum, so the editor shows 100000. Because nothing
        // was typed, the stored 500000 is kept.
        QTest::newRow("moved over, larger stored interval kept")
            << 500000 << "" << 100000 << 500000 << false;
        QTest::newRow("left for a button, larger stored interval kept")
            << 500000 << "" << 100000 << 500000 << true;
        QTest::newRow("moved over, interval kept") << 300 << "" << 300 << 300 << false;
        QTest::newRow("typed") << 300 << "2500" << 300 << 2500 << false;
        QTest::newRow("typed, left for a button") << 300 << "2500" << 300 << 2500 << true;
        // The editor's maximum is 100000, so its validator refuses the sixth digit of "999999",
        // leaving 99999.
        QTest::newRow("typed above the editor's range") << 300 << "999999" << 300 << 99999 << false;
        QTest::newRow("larger stored interval, typed")
            << 500000 << "70000" << 100000 << 70000 << false;
    }

    // Moving onto an interval cell opens its editor; leaving it writes back only a
    // value the user typed.
    void intervalEdit()
    {
        QFETCH(int, stored);
        QFETCH(QString, typed);
        QFETCH(int, shown);
        QFETCH(int, result);
        QFETCH(bool, leaveTable);
        ShownPanel panel(true,
                         {entry("Gain", stored, true, "Gain > 1"), entry("Width", 20, false)});
        QSignalSpy updated(&panel.panel, &ZrCSoftwarePollingWidget::entryUpdated);
        panel.view->setFocus();
        // Moving onto Gain's interval cell opens its editor.
        panel.view->setCurrentIndex(viewIndex(panel.view, "Gain", 1));
        auto *editor = panel.view->viewport()->findChild<QSpinBox *>();
        QVERIFY(editor);
        QCOMPARE(editor->value(), shown);
        QCOMPARE(editor->minimum(), 10);
        QCOMPARE(editor->maximum(), 100000);
        if (!typed.isEmpty()) {
            QTRY_VERIFY(editor->hasFocus());
            editor->selectAll();
            QTest::keyClicks(editor, typed);
        }
        // Leaving either moves focus to the Add button, which must close the editor, or moves to
        // Width's name cell.
        if (leaveTable) {
            QTRY_VERIFY(editor->hasFocus());
            panel.panel.findChild<QPushButton *>("btnAdd")->setFocus();
            QTRY_VERIFY(!panel.view->viewport()->findChild<QSpinBox *>());
        } else {
            panel.view->setCurrentIndex(viewIndex(panel.view, "Width", 0));
        }
        QCOMPARE(viewIndex(panel.view, "Gain", 1).data().toInt(), result);
        // entryUpdated fires only when the stored interval changed, and then once with the whole
        // entry.
        if (result == stored) {
            QCOMPARE(updated.count(), 0);
        } else {
            QCOMPARE(updated.count(), 1);
            QCOMPARE(updated.first().first().value<Info>(),
                     entry("Gain", result, true, "Gain > 1"));
        }
    }

    void enableCheckBox()
    {
        ShownPanel shown(true, {entry("Gain", 300, true, "Gain > 1")});
        QSignalSpy updated(&shown.panel, &ZrCSoftwarePollingWidget::entryUpdated);
        shown.view->setFocus();
        shown.view->setCurrentIndex(viewIndex(shown.view, "Gain", 2));
        // Space on the current check cell toggles it. The update keeps the interval and condition
        // and turns only the flag off.
        QTest::keyClick(shown.view, Qt::Key_Space);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(updated.first().first().value<Info>(), entry("Gain", 300, false, "Gain > 1"));
        QCOMPARE(viewIndex(shown.view, "Gain", 2).data().toString(), QString("Disabled"));
    }

    void conditionCell_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("result");
        // Each row changes only the feature name in the condition dialog. Operator and value are
        // kept from the parsed "Gain > 7".
        QTest::newRow("changed") << "Width" << true << "Width > 7";
        QTest::newRow("name cleared: polls always") << "" << true << "";
        QTest::newRow("cancelled") << "Width" << false << "Gain > 7";
    }

    void conditionCell()
    {
        QFETCH(QString, newName);
        QFETCH(bool, accept);
        QFETCH(QString, result);
        ShownPanel shown(true, {entry("Gain", 300, true, "Gain > 7")});
        QSignalSpy updated(&shown.panel, &ZrCSoftwarePollingWidget::entryUpdated);
        QString prefilled;
        // The handler records the name prefilled from the cell's condition before replacing it.
        TestSupport::DialogAnswerer::instance().answer([&](QWidget *d) {
            prefilled = d->findChild<QLineEdit *>("txtFeatureName")->text();
            d->findChild<QLineEdit *>("txtFeatureName")->setText(newName);
            if (accept)
                qobject_cast<QDialog *>(d)->accept();
            else
                qobject_cast<QDialog *>(d)->reject();
        });
        const QModelIndex cell = viewIndex(shown.view, "Gain", 3);
        // A click on the condition cell opens the condition dialog for that row.
        QTest::mouseClick(shown.view->viewport(), Qt::LeftButton, {},
                          shown.view->visualRect(cell).center());
        // The dialog was prefilled by parsing the cell's "Gain > 7".
        QCOMPARE(prefilled, QString("Gain"));
        QCOMPARE(viewIndex(shown.view, "Gain", 3).data().toString(), result);
        // A cancelled dialog changes neither the cell nor sends an update.
        QCOMPARE(updated.count(), accept ? 1 : 0);
        if (accept)
            QCOMPARE(updated.first().first().value<Info>(), entry("Gain", 300, true, result));
    }

    // After an import the new list is shown, edits still reach the owner, and
    // "Delete Entry" follows the list.
    void resetList()
    {
        ShownPanel shown(true, {entry("Gain", 300, true)});
        auto *del = shown.panel.findChild<QPushButton *>("btnDelete");
        // An empty list empties the table and disables Delete Entry. A non-empty list enables it
        // again.
        shown.panel.ResetList({});
        QCOMPARE(shown.view->model()->rowCount(), 0);
        QVERIFY(!del->isEnabled());
        shown.panel.ResetList({entry("Width", 40, true), entry("Height", 50, false)});
        QVERIFY(del->isEnabled());
        QCOMPARE(tableEntries(shown.view).size(), 2);
        QSignalSpy updated(&shown.panel, &ZrCSoftwarePollingWidget::entryUpdated);
        shown.view->setFocus();
        shown.view->setCurrentIndex(viewIndex(shown.view, "Height", 1));
        auto *editor = shown.view->viewport()->findChild<QSpinBox *>();
        QVERIFY(editor);
        QTRY_VERIFY(editor->hasFocus());
        editor->selectAll();
        QTest::keyClicks(editor, "70");
        // Return commits the editor, so the update comes at once with the new interval and the
        // row's other values.
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(updated.first().first().value<Info>(), entry("Height", 70, false));
    }

    // --- The condition dialog ---

    void conditionForm()
    {
        ZrCConditionDialog dialog{QString()};
        QCOMPARE(dialog.windowTitle(), QString("Condition Dialog"));
        // Equal minimum and maximum sizes make the dialog a fixed 320 by 280.
        QCOMPARE(dialog.minimumSize(), QSize(320, 280));
        QCOMPARE(dialog.maximumSize(), QSize(320, 280));
        auto *ops = dialog.findChild<QComboBox *>("cmbCondition");
        QStringList labels;
        for (int i = 0; i < ops->count(); ++i)
            labels << ops->itemText(i);
        // The combo indices 0 to 5 map to ==, !=, >, >=, < and <=, as conditionOperators checks.
        QCOMPARE(labels,
                 QStringList({"Equal", "Not Equal", "Greater Than", "Greater Than or Equal",
                              "Less Than", "Less Than or Equal"}));
        QCOMPARE(dialog.findChild<QSpinBox *>("spinBoxInt")->maximum(), 999999999);
        QCOMPARE(dialog.findChild<QDoubleSpinBox *>("spinBoxFloat")->decimals(), 2);
        QVERIFY(dialog.findChild<QLineEdit *>("txtFeatureName")->completer());
        // Without a feature name the dialog produces an empty condition.
        QCOMPARE(dialog.getCondition(), QString());
    }

    void conditionOperators_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("op");
        QTest::newRow("Equal") << 0 << "==";
        QTest::newRow("Not Equal") << 1 << "!=";
        QTest::newRow("Greater Than") << 2 << ">";
        QTest::newRow("Greater Than or Equal") << 3 << ">=";
        QTest::newRow("Less Than") << 4 << "<";
        QTest::newRow("Less Than or Equal") << 5 << "<=";
    }

    void conditionOperators()
    {
        QFETCH(int, index);
        QFETCH(QString, op);
        ZrCConditionDialog dialog{QString()};
        dialog.findChild<QLineEdit *>("txtFeatureName")->setText("Gain");
        dialog.findChild<QComboBox *>("cmbCondition")->setCurrentIndex(index);
        dialog.findChild<QSpinBox *>("spinBoxInt")->setValue(12);
        // The text is name, operator and value separated by single spaces.
        QCOMPARE(dialog.getCondition(), "Gain " + op + " 12");
        // Read back, the operator is selected again.
        ZrCConditionDialog reread(dialog.getCondition());
        QCOMPARE(reread.findChild<QComboBox *>("cmbCondition")->currentIndex(), index);
    }

    void conditionValues_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        // `value` is set in the editor for `type`, and `text` is the condition expected back.
        QTest::newRow("int") << "en_US"
                             << "Int"
                             << "1234567"
                             << "Gain == 1234567";
        // Floats are written with two decimals in the default locale's format. For example, 1.5
        // gives "1.50" in en_US and "1,50" in de_DE, and 2.345678 rounds to 2.35.
        QTest::newRow("float") << "en_US"
                               << "Float"
                               << "1.5"
                               << "Gain == 1.50";
        QTest::newRow("float, decimal comma") << "de_DE"
                                              << "Float"
                                              << "1.5"
                                              << "Gain == 1,50";
        QTest::newRow("float, rounded") << "en_US"
                                        << "Float"
                                        << "2.345678"
                                        << "Gain == 2.35";
        QTest::newRow("bool false") << "en_US"
                                    << "Bool"
                                    << "False"
                                    << "Gain == False";
        QTest::newRow("string") << "en_US"
                                << "String"
                                << "abc"
                                << "Gain == abc";
        // An empty string value still leaves the space after the operator.
        QTest::newRow("empty string") << "en_US"
                                      << "String"
                                      << ""
                                      << "Gain == ";
    }

    void conditionValues()
    {
        QFETCH(QString, locale);
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QString, text);
        // The default locale must be set before the dialog is built. cleanup restores en_US.
        QLocale::setDefault(QLocale(locale));
        ZrCConditionDialog dialog{QString()};
        dialog.findChild<QLineEdit *>("txtFeatureName")->setText("Gain");
        // The type radio buttons are named "rd" followed by the type.
        dialog.findChild<QRadioButton *>("rd" + type)->setChecked(true);
        if (type == "Int")
            dialog.findChild<QSpinBox *>("spinBoxInt")->setValue(value.toInt());
        else if (type == "Float")
            dialog.findChild<QDoubleSpinBox *>("spinBoxFloat")->setValue(value.toDouble());
        else if (type == "Bool")
            dialog.findChild<QComboBox *>("chkBool")->setCurrentText(value);
        else
            dialog.findChild<QLineEdit *>("txtString")->setText(value);
        // Only the editor belonging to the chosen type is enabled. The other three are disabled.
        for (const char *editor : {"spinBoxInt", "spinBoxFloat", "chkBool", "txtString"}) {
            const bool own = QString(editor)
                == (type == "Int"         ? "spinBoxInt"
                        : type == "Float" ? "spinBoxFloat"
                        : type == "Bool"  ? "chkBool"
                                          : "txtString");
            QCOMPARE(dialog.findChild<QWidget *>(editor)->isEnabled(), own);
        }
        QCOMPARE(dialog.getCondition(), text);
        // The dialog reads its own text back as it wrote it.
        QCOMPARE(ZrCConditionDialog(text).getCondition(), text);
    }

    void conditionParse_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("boolAndStringEnabled");
        QTest::addColumn<QString>("result");
        // `op` is the combo index, and `boolAndStringEnabled` is whether the Bool and String
        // radios can be chosen. An empty condition gives the initial state: no name, Equal and
        // Int.
        QTest::newRow("empty") << ""
                               << "" << 0 << "Int" << true << "";
        QTest::newRow("int") << "Width != 640"
                             << "Width" << 1 << "Int" << true << "Width != 640";
        // Less Than is an ordering operator, so Bool and String are disabled. -3 shows as 0 in the
        // int editor, and the produced text says 0.
        QTest::newRow("negative int shows 0") << "Gain < -3"
                                              << "Gain" << 4 << "Int" << false << "Gain < 0";
        // 2000000000 exceeds the int editor's 999999999 maximum, so it is clamped.
        QTest::newRow("int above the range") << "Gain == 2000000000"
                                             << "Gain" << 0 << "Int" << true << "Gain == 999999999";
        QTest::newRow("float") << "Gain >= 1.5"
                               << "Gain" << 3 << "Float" << false << "Gain >= 1.50";
        // Bool values are read in any letter case and written as "True" or "False".
        QTest::newRow("bool in capitals")
            << "ReverseX == TRUE"
            << "ReverseX" << 0 << "Bool" << true << "ReverseX == True";
        QTest::newRow("bool false") << "ReverseX != false"
                                    << "ReverseX" << 1 << "Bool" << true << "ReverseX != False";
        // A Bool value with an ordering operator stays Bool, while the Bool and String radios are
        // disabled.
        QTest::newRow("ordering with bool keeps bool")
            << "ReverseX > True"
            << "ReverseX" << 2 << "Bool" << false << "ReverseX > True";
        QTest::newRow("string") << "DeviceUserID == cam1"
                                << "DeviceUserID" << 0 << "String" << true
                                << "DeviceUserID == cam1";
        QTest::newRow("empty string")
            << "DeviceUserID == "
            << "DeviceUserID" << 0 << "String" << true << "DeviceUserID == ";
        // An unknown operator falls back to Equal, but the name and value are kept.
        QTest::newRow("unknown operator") << "Gain =< 5"
                                          << "Gain" << 0 << "Int" << true << "Gain == 5";
        // Splitting on single spaces gives four parts here because of the double space, and two
        // parts for "Gain ==". Either way the initial state is shown, while "DeviceUserID == "
        // splits into three parts with an empty value.
        QTest::newRow("four parts: initial state") << "Gain  == 5"
                                                   << "" << 0 << "Int" << true << "";
        QTest::newRow("two parts: initial state") << "Gain =="
                                                  << "" << 0 << "Int" << true << "";
    }

    void conditionParse()
    {
        QFETCH(QString, condition);
        QFETCH(QString, name);
        QFETCH(int, op);
        QFETCH(QString, type);
        QFETCH(bool, boolAndStringEnabled);
        QFETCH(QString, result);
        ZrCConditionDialog dialog(condition);
        QCOMPARE(dialog.findChild<QLineEdit *>("txtFeatureName")->text(), name);
        QCOMPARE(dialog.findChild<QComboBox *>("cmbCondition")->currentIndex(), op);
        // The radio for the parsed type is checked, and the produced condition is compared with
        // `result`.
        QVERIFY(dialog.findChild<QRadioButton *>("rd" + type)->isChecked());
        QCOMPARE(dialog.findChild<QRadioButton *>("rdBool")->isEnabled(), boolAndStringEnabled);
        QCOMPARE(dialog.findChild<QRadioButton *>("rdString")->isEnabled(), boolAndStringEnabled);
        QCOMPARE(dialog.getCondition(), result);
    }

    // Choosing an ordering operator moves a Bool or String choice to Int; Equal
    // enables them again and leaves Int checked.
    void conditionOrdering_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("bool") << "Bool";
        QTest::newRow("string") << "String";
        // Float is allowed with ordering operators, so it stays checked. Bool and String move to
        // Int.
        QTest::newRow("float stays") << "Float";
    }

    void conditionOrdering()
    {
        QFETCH(QString, type);
        ZrCConditionDialog dialog{QString()};
        auto *ops = dialog.findChild<QComboBox *>("cmbCondition");
        dialog.findChild<QRadioButton *>("rd" + type)->setChecked(true);
        // Index 2 is Greater Than, an ordering operator.
        ops->setCurrentIndex(2);
        const QString after = type == "Float" ? "Float" : "Int";
        QVERIFY(dialog.findChild<QRadioButton *>("rd" + after)->isChecked());
        QVERIFY(!dialog.findChild<QRadioButton *>("rdBool")->isEnabled());
        QVERIFY(!dialog.findChild<QRadioButton *>("rdString")->isEnabled());
        ops->setCurrentIndex(0);
        QVERIFY(dialog.findChild<QRadioButton *>("rdBool")->isEnabled());
        QVERIFY(dialog.findChild<QRadioButton *>("rdString")->isEnabled());
        QVERIFY(dialog.findChild<QRadioButton *>("rd" + after)->isChecked());
    }

    void conditionBlankName()
    {
        ZrCConditionDialog dialog("Gain == 5");
        dialog.findChild<QLineEdit *>("txtFeatureName")->setText("   ");
        // A blanks-only name gives an empty condition.
        QCOMPARE(dialog.getCondition(), QString());
        dialog.findChild<QLineEdit *>("txtFeatureName")->setText(" Gain");
        // The name is not trimmed. The operator and value kept from the parsed "Gain == 5" follow
        // the leading blank.
        QCOMPARE(dialog.getCondition(), QString(" Gain == 5"));
    }
};

LUMIVEX_TEST_MAIN(TestPolling)
#include "tst_polling.moc"
