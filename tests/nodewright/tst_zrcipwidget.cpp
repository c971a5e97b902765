/*
 * Tests ZrCIPWidget, an address entry made of four ZrIPLineEdit children, against rows of data
 * that each test slot fetches. SetIP text is read back through GetIP and through each octet's own
 * text. Keys, clicks and pastes go to the widget shown as the active window, where they decide
 * both the address and which octet keeps the focus. Rows that change the default QLocale put the
 * previous one back through a scope guard, so later rows see the usual locale. Every slot builds a
 * fresh widget, so no state passes from one row to the next.
 */
#include "testsupport.h"
#include "zrcipwidget.h"

#include <QClipboard>
#include <QLocale>
#include <QScopeGuard>

using Texts = QStringList;
using Keys = QList<int>;

// Data-driven Qt tests: each *_data slot adds rows whose columns the slot of the same name
// fetches.
class TestZrCIPWidget : public QObject
{
    Q_OBJECT
private slots:
    // Rows are lists of SetIP calls applied in order, with the GetIP result and the four octet
    // texts expected after the last call.
    void setAndGet_data();
    void setAndGet();
    // Rows set up a focused octet and a cursor position, then give the keys to press, the address
    // expected, the octet focused afterwards and its selected text.
    void keys_data();
    void keys();
    // Rows type a whole address character by character, some of them under another default locale.
    void typedAddress_data();
    void typedAddress();
    // Rows paste text or type non-ASCII digits under a given locale.
    void pastedOrForeignText_data();
    void pastedOrForeignText();
    // Checks that the click that gives an octet the focus selects its text, and that a later click
    // does not.
    void firstClickSelectsOctet();

private:
    // The tests use index i of this list as the i-th octet, from left to right, and check the
    // count where it matters.
    static QList<ZrIPLineEdit *> octets(ZrCIPWidget &w) { return w.findChildren<ZrIPLineEdit *>(); }
    // Shows the widget as the active window, so that it takes keys.
    static bool showActive(ZrCIPWidget &w)
    {
        // Key clicks go to QApplication::focusWidget(), so the widget must be the active window
        // before any input.
        w.show();
        w.activateWindow();
        // This returns false on timeout, so callers wrap it in QVERIFY rather than sending keys to
        // no window.
        return QTest::qWaitForWindowActive(&w);
    }
};

void TestZrCIPWidget::setAndGet_data()
{
    QTest::addColumn<QStringList>("sets");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<Texts>("octetTexts");

    QTest::newRow("new widget") << QStringList() << "0.0.0.0" << Texts{"", "", "", ""};
    QTest::newRow("dotted") << QStringList{"192.168.1.20"} << "192.168.1.20"
                            << Texts{"192", "168", "1", "20"};
    // A text with three or five parts leaves the earlier address in place, so the row sets a valid
    // one first and expects it unchanged.
    QTest::newRow("three parts ignored")
        << QStringList{"1.2.3.4", "10.0.0"} << "1.2.3.4" << Texts{"1", "2", "3", "4"};
    QTest::newRow("five parts ignored")
        << QStringList{"1.2.3.4", "1.2.3.4.5"} << "1.2.3.4" << Texts{"1", "2", "3", "4"};
    // "1..2.3" still has four parts, so it is taken: the empty one is shown empty and read as 0.
    QTest::newRow("empty part") << QStringList{"9.9.9.9", "1..2.3"} << "1.0.2.3"
                                << Texts{"1", "", "2", "3"};
    // The octet keeps "010" as its text, but GetIP gives 10, and the empty third part gives 0.
    QTest::newRow("leading zero and empty")
        << QStringList{"192.168..010"} << "192.168.0.10" << Texts{"192", "168", "", "010"};
    // SetIP takes any text: "300" is shown and read back as 300, while "x" is shown and read as 0.
    QTest::newRow("unchecked range")
        << QStringList{"300.1.x.4"} << "300.1.0.4" << Texts{"300", "1", "x", "4"};
}

// This test sends no input events, so it never shows the widget.
void TestZrCIPWidget::setAndGet()
{
    QFETCH(QStringList, sets);
    QFETCH(QString, expected);
    QFETCH(Texts, octetTexts);

    ZrCIPWidget w;
    for (const QString &s : sets)
        w.SetIP(s);
    QCOMPARE(w.GetIP(), expected);
    const auto edits = octets(w);
    // The count is checked before the loop indexes four edits.
    QCOMPARE(edits.size(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(edits[i]->text(), octetTexts[i]);
}

// The cursor column is a position within the focused octet's text, and an empty selectedAfter
// means nothing is selected.
void TestZrCIPWidget::keys_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("focusAfter");
    QTest::addColumn<QString>("selectedAfter");

    // The third digit makes "192" full, so the focus moves to field 1, which is empty and so has
    // nothing to select.
    QTest::newRow("third digit moves on")
        << "..7." << 0 << 0 << Keys{Qt::Key_1, Qt::Key_9, Qt::Key_2} << "192.0.7.0" << 1 << "";
    QTest::newRow("typing a whole address")
        << "..." << 0 << 0 << Keys{Qt::Key_1, Qt::Key_0, Qt::Key_Space, Qt::Key_2, Qt::Key_5,
                                   Qt::Key_5, Qt::Key_3, Qt::Key_Space, Qt::Key_4}
        << "10.255.3.4" << 3 << "";
    // A blank at the end of "10" moves to field 1 and selects its "20", and adds no character.
    QTest::newRow("space inserts nothing")
        << "10.20.." << 0 << 2 << Keys{Qt::Key_Space} << "10.20.0.0" << 1 << "20";
    // Backspace in an empty field goes back to the previous one and selects its "192".
    QTest::newRow("backspace in empty field goes back")
        << "192..." << 1 << 0 << Keys{Qt::Key_Backspace} << "192.0.0.0" << 0 << "192";
    // At position 0 of "23", Backspace moves back to "1" and selects it, and "23" stays.
    QTest::newRow("backspace at start deletes nothing")
        << "1.23.." << 1 << 0 << Keys{Qt::Key_Backspace} << "1.23.0.0" << 0 << "1";
    QTest::newRow("left at start of first field")
        << "12..." << 0 << 0 << Keys{Qt::Key_Left} << "12.0.0.0" << 0 << "";
    QTest::newRow("right at end of last field")
        << "...7" << 3 << 1 << Keys{Qt::Key_Right} << "0.0.0.7" << 3 << "";
    // Right at the end of "5" moves to field 2 and selects its "66".
    QTest::newRow("right at end moves on")
        << "1.5.66." << 1 << 1 << Keys{Qt::Key_Right} << "1.5.66.0" << 2 << "66";
    QTest::newRow("left inside moves the cursor")
        << "1.55.." << 1 << 1 << Keys{Qt::Key_Left} << "1.55.0.0" << 1 << "";
    // "123" is full and the cursor is at its end: the 4 is refused and the focus moves on with "9"
    // selected.
    QTest::newRow("fourth digit refused, focus moves")
        << "123.9.." << 0 << 3 << Keys{Qt::Key_4} << "123.9.0.0" << 1 << "9";
    QTest::newRow("shift alone at a full octet stays")
        << "255..." << 0 << 3 << Keys{Qt::Key_Shift} << "255.0.0.0" << 0 << "";
    // "192" already moved the focus to field 1, so the period reaches an empty field and does not
    // move the focus again.
    QTest::newRow("shifted separator after a full octet")
        << "..." << 0 << 0 << Keys{Qt::Key_1, Qt::Key_9, Qt::Key_2, Qt::Key_Shift, Qt::Key_Period}
        << "192.0.0.0" << 1 << "";
    QTest::newRow("comma moves on")
        << "1..." << 0 << 1 << Keys{Qt::Key_Comma} << "1.0.0.0" << 1 << "";
    // A and Minus change nothing; only the 7 is taken into field 2.
    QTest::newRow("letters refused")
        << "..." << 2 << 0 << Keys{Qt::Key_A, Qt::Key_Minus, Qt::Key_7} << "0.0.7.0" << 2 << "";
}

// Each row starts from SetIP(initial), then focuses one octet with a known cursor before sending
// keys.
void TestZrCIPWidget::keys()
{
    QFETCH(QString, initial);
    QFETCH(int, field);
    QFETCH(int, cursor);
    QFETCH(Keys, keys);
    QFETCH(QString, expected);
    QFETCH(int, focusAfter);
    QFETCH(QString, selectedAfter);

    ZrCIPWidget w;
    w.SetIP(initial);
    QVERIFY(showActive(w));
    const auto edits = octets(w);
    // Focus comes through the event loop, so QTRY_VERIFY polls until the edit has it.
    edits[field]->setFocus();
    QTRY_VERIFY(edits[field]->hasFocus());
    // Deselecting and setting the cursor makes the start state independent of whatever taking the
    // focus selected.
    edits[field]->deselect();
    edits[field]->setCursorPosition(cursor);

    // Each key goes to the widget that has the focus at that moment, so a focus move made by one
    // key sends the next keys to the new octet.
    for (int key : keys)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));

    QCOMPARE(w.GetIP(), expected);
    QVERIFY(edits[focusAfter]->hasFocus());
    QCOMPARE(edits[focusAfter]->selectedText(), selectedAfter);
    // The cursor is checked only for one key that left the focus in place. Left moves it back by
    // one, stopping at 0: cursor 1 gives 0, cursor 0 stays 0. Any other key leaves it where it
    // was.
    if (focusAfter == field && keys.size() == 1 && keys.first() != Qt::Key_Backspace)
        QCOMPARE(edits[field]->cursorPosition(),
                 keys.first() == Qt::Key_Left ? qMax(cursor - 1, 0) : cursor);
}

// An empty locale column keeps the default locale that the test process already has.
void TestZrCIPWidget::typedAddress_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("locale"); // empty: the test's own

    // Converts the Latin-1 literals so that each row takes one line, with the locale optional.
    auto row = [](const char *name, const char *initial, const char *typed, const char *expected,
                  const char *locale = "") {
        QTest::newRow(name) << QString::fromLatin1(initial) << QString::fromLatin1(typed)
                            << QString::fromLatin1(expected) << QString::fromLatin1(locale);
    };
    row("dotted", "", "192.168.77.1", "192.168.77.1");
    row("short octets", "", "10.0.0.5", "10.0.0.5");
    row("mask", "", "255.0.0.0", "255.0.0.0");
    row("mask over a mask", "255.255.255.0", "255.0.0.0", "255.0.0.0");
    row("blanks", "", "1 2 3 4", "1.2.3.4");
    row("blanks after full octets", "", "192 168 77 1", "192.168.77.1");
    row("dot and blank mixed", "", "1.2 3.4", "1.2.3.4");
    // After "255" the focus is already in field 1, so the first "." is swallowed, the second moves
    // to field 2 and "1" lands there.
    row("one separator swallowed", "", "255..1", "255.0.1.0");
    // Each third digit moves on by itself: 192, 168, then 077 read as 77 and 001 read as 1.
    row("full octets without separators", "", "192168077001", "192.168.77.1");
    // An octet takes digits only, whatever the locale's separators; "," moves on as "."
    // does (a number pad's decimal key gives either).
    row("C locale, commas", "", "10,0,0,5", "10.0.0.5", "C");
    row("C locale, comma after a full octet", "", "255,,1", "255.0.1.0", "C");
    row("C locale, dots", "", "10.0.0.5", "10.0.0.5", "C");
    row("German locale, commas", "", "10,0,0,5", "10.0.0.5", "de_DE");
    row("German locale, dots", "", "192.168.77.1", "192.168.77.1", "de_DE");
    row("German locale, full octets", "", "192168077001", "192.168.77.1", "de_DE");
    // "+" and "-" are refused, so "1" and "2" form "12" and "." moves on to "3".
    row("German locale, a sign refused", "", "+1-2.3", "12.3.0.0", "de_DE");
}

// Types the whole text into the first octet after a click, then compares GetIP.
void TestZrCIPWidget::typedAddress()
{
    QFETCH(QString, initial);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(QString, locale);

    // Captures the current default. The guard puts it back even when a QVERIFY or QCOMPARE returns
    // early.
    const QLocale previous;
    const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
    // Set before the widget is built, so that the widget is created under that locale.
    if (!locale.isEmpty())
        QLocale::setDefault(QLocale(locale));
    ZrCIPWidget w;
    w.SetIP(initial);
    QVERIFY(showActive(w));
    const auto edits = octets(w);
    // The click gives octet 0 the focus and selects it, as a user starts typing.
    QTest::mouseClick(edits[0], Qt::LeftButton); // selects the octet, as a user starts
    QVERIFY(edits[0]->hasFocus());

    // Key by key to the field that has the focus, as the keyboard delivers them.
    for (const QChar c : typed)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());

    QCOMPARE(w.GetIP(), expected);
}

// An octet takes only ASCII digits. Pasted text with a group separator is refused as a whole, and
// a foreign digit typed as a key is dropped while the ASCII digits around it stay.
void TestZrCIPWidget::pastedOrForeignText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("paste"); // else typed key by key
    QTest::addColumn<QString>("input");
    QTest::addColumn<Texts>("octetTexts");
    QTest::addColumn<QString>("expected");

    const Texts none{"", "", "", ""};
    // Single characters built from their Unicode code points, named by the variables.
    const QString arabicThree(QChar(0x0663)), fullwidthThree(QChar(0xff13));
    // A paste, and digits of other scripts: an octet takes ASCII digits only. A locale's
    // integer validator would take "1,0" in C, "1.0" in German and the Arabic locale's own
    // digits; GetIP reads such an octet as 0.
    QTest::newRow("paste, digits")
        << "C" << true << "100" << Texts{"100", "", "", ""} << "100.0.0.0";
    // "1,0" is refused whole, so all four octets stay empty and the address reads 0.0.0.0.
    QTest::newRow("paste, C locale, digit grouping") << "C" << true << "1,0" << none << "0.0.0.0";
    QTest::newRow("paste, German locale, 1,0") << "de_DE" << true << "1,0" << none << "0.0.0.0";
    QTest::newRow("paste, German locale, digit grouping")
        << "de_DE" << true << "1.0" << none << "0.0.0.0";
    QTest::newRow("type, C locale, Arabic-Indic digit")
        << "C" << false << QStringLiteral("1") + arabicThree << Texts{"1", "", "", ""} << "1.0.0.0";
    QTest::newRow("type, German locale, fullwidth digit")
        << "de_DE" << false << fullwidthThree + QStringLiteral("2") << Texts{"2", "", "", ""}
        << "2.0.0.0";
    QTest::newRow("type, Arabic locale, its own digit")
        << "ar_EG" << false << arabicThree + QStringLiteral("1") << Texts{"1", "", "", ""}
        << "1.0.0.0";
    QTest::newRow("type, Arabic locale, digits")
        << "ar_EG" << false << "12" << Texts{"12", "", "", ""} << "12.0.0.0";
}

// Either pastes the input into octet 0 or types it, then compares the texts shown and GetIP.
void TestZrCIPWidget::pastedOrForeignText()
{
    QFETCH(QString, locale);
    QFETCH(bool, paste);
    QFETCH(QString, input);
    QFETCH(Texts, octetTexts);
    QFETCH(QString, expected);

    const QLocale previous;
    const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
    // Unlike typedAddress, every row here names its locale, so the default is always set.
    QLocale::setDefault(QLocale(locale));
    ZrCIPWidget w;
    QVERIFY(showActive(w));
    const auto edits = octets(w);
    QTest::mouseClick(edits[0], Qt::LeftButton);
    QVERIFY(edits[0]->hasFocus());

    if (paste) {
        QGuiApplication::clipboard()->setText(input);
        // If the clipboard did not take the text, the row fails here rather than with a misleading
        // octet comparison.
        QCOMPARE(QGuiApplication::clipboard()->text(), input);
        // Ctrl+V goes to octet 0, which the click has just focused.
        QTest::keyClick(edits[0], Qt::Key_V, Qt::ControlModifier);
    } else {
        // sendKeyEvent carries the character itself as the event text, so a non-Latin-1 digit
        // arrives as typed; keyClick with a char would not carry it.
        for (const QChar c : input)
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(c.unicode()),
                                QString(c), Qt::NoModifier);
    }

    // Collecting all four texts lets a single comparison show every octet when a row fails.
    Texts shown;
    for (const ZrIPLineEdit *edit : edits)
        shown << edit->text();
    QCOMPARE(shown, octetTexts);
    QCOMPARE(w.GetIP(), expected);
}

// Focus is put on octet 0 first, so that the click on octet 2 is the one that brings the focus.
void TestZrCIPWidget::firstClickSelectsOctet()
{
    ZrCIPWidget w;
    w.SetIP(QStringLiteral("10.20.30.40"));
    QVERIFY(showActive(w));
    const auto edits = octets(w);
    edits[0]->setFocus();
    QTRY_VERIFY(edits[0]->hasFocus());

    // The click that brings the focus selects the whole octet...
    QTest::mouseClick(edits[2], Qt::LeftButton);
    QVERIFY(edits[2]->hasFocus());
    QCOMPARE(edits[2]->selectedText(), QStringLiteral("30"));
    // ...and a later click places the cursor as usual.
    QTest::mouseClick(edits[2], Qt::LeftButton, {}, QPoint(2, edits[2]->height() / 2));
    QVERIFY(edits[2]->selectedText().isEmpty());
}

LUMIVEX_TEST_MAIN(TestZrCIPWidget)
#include "tst_zrcipwidget.moc"
