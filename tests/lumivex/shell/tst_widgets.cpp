// The common input widgets: clamping spin boxes and their balloon, slider boxes,
// the logarithmic slider, hexadecimal line edits, the balloon tip, the search
// field, the pixmap label, the combo box and the file dialog's save rule.

#include "dialoganswerer.h"
#include "testsupport.h"
#include "zrcballoontip.h"
#include "zrcclickablelabel.h"
#include "zrccombobox.h"
#include "zrcfiledialog.h"
#include "zrchexlineedit.h"
#include "zrcpixmaplabel.h"
#include "zrcsearchlineedit.h"
#include "zrcslider.h"
#include "zrcsliderbox.h"
#include "zrcspinbox.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Scans every top-level widget and returns the last visible ZrCBalloonTip, or null when none is
// shown; balloonLifecycle relies on the null to prove that an empty balloon hides it.
ZrCBalloonTip *currentBalloon()
{
    ZrCBalloonTip *found = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *balloon = qobject_cast<ZrCBalloonTip *>(widget); balloon && !balloon->isHidden())
            found = balloon;
    }
    return found;
}

// Collects the non-empty label texts in findChildren order, so spinBoxClamp can take the last two
// as the title and the message.
QStringList balloonTexts(ZrCBalloonTip *balloon)
{
    QStringList texts;
    for (QLabel *label : balloon->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

// Types `text` over the box's whole text, as a user does, and presses Return.
void typeOver(QAbstractSpinBox *box, const QString &text)
{
    box->setFocus();
    // Selecting first makes the typed text replace the whole value instead of being inserted into
    // it.
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// A shown, active window holding `widget` and a button that can take the focus.
struct Form {
    QWidget window;
    // Giving this button the focus is how the tests make the widget under test lose focus and run
    // its focus-out handling.
    QPushButton *other = new QPushButton("other", &window);

    explicit Form(QWidget *widget)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(widget);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        // Focus changes only take effect in an active window, so the tests wait for activation
        // before moving focus.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
};

} // namespace

class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function and data row, so a balloon left by one row cannot make
    // ZrCBalloonTip::isVisible true in the next.
    void cleanup() { ZrCBalloonTip::hideBalloon(); }

    // Each row starts from range 0..100 and value 50. "5000" ends at 100 with the balloon, "-20"
    // ends at 0 when focus leaves, "42" is taken as it is, a lone "-" keeps 50 silently, and
    // eleven digits end at 100 with the balloon.
    void spinBoxClamp_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pressReturn");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("balloon");
        QTest::newRow("far above, Return") << "5000" << true << 100 << true;
        QTest::newRow("below, focus leaves") << "-20" << false << 0 << true;
        QTest::newRow("inside") << "42" << true << 42 << false;
        QTest::newRow("lone minus keeps value") << "-" << false << 50 << false;
        QTest::newRow("digits beyond 32 bits refused") << "99999999999" << true << 100 << true;
    }

    void spinBoxClamp()
    {
        QFETCH(QString, typed);
        QFETCH(bool, pressReturn);
        QFETCH(int, value);
        QFETCH(bool, balloon);
        // The box has no parent here; Form's layout reparents it into the window, which then
        // deletes it.
        auto *spin = new ZrCSpinBox;
        spin->setRange(0, 100);
        spin->setValue(50);
        Form form(spin);
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, typed);
        // Rows cover both ways of committing: Return while the box keeps focus, or focus moving to
        // the other button.
        if (pressReturn)
            QTest::keyClick(spin, Qt::Key_Return);
        else
            form.other->setFocus();
        QCOMPARE(spin->value(), value);
        QCOMPARE(ZrCBalloonTip::isVisible(), balloon);
        if (!balloon)
            return;
        ZrCBalloonTip *tip = currentBalloon();
        QVERIFY(tip);
        // Only the last two label texts are compared, so labels before the title and message do
        // not matter.
        QCOMPARE(balloonTexts(tip).mid(balloonTexts(tip).size() - 2),
                 QStringList({"Invalid Value", "Minimum:0 Maximum:100"}));
        // The arrow points 5 pixels right of the box's lower-left corner.
        const QPoint anchor =
            spin->parentWidget()->mapToGlobal(QPoint(spin->x() + 5, spin->y() + spin->height()));
        // The tip starts 18 pixels left of the anchor but never left of x = 2. Example: an anchor
        // at global x 105 puts the tip at 87, while an anchor at x 15 gives max(-3, 2) = 2.
        QCOMPARE(tip->pos(), QPoint(qMax(anchor.x() - 18, 2), anchor.y()));
    }

    // Once the balloon has been shown, leaving the unedited box shows nothing more.
    void balloonNotRepeated()
    {
        auto *spin = new ZrCSpinBox;
        spin->setRange(0, 100);
        Form form(spin);
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, "500");
        QTest::keyClick(spin, Qt::Key_Return);
        QVERIFY(ZrCBalloonTip::isVisible());
        // After hiding, focus enters and leaves the box with no edit; the value is already clamped
        // to 100, so no new balloon is expected.
        ZrCBalloonTip::hideBalloon();
        spin->setFocus();
        form.other->setFocus();
        QCOMPARE(spin->value(), 100);
        QVERIFY(!ZrCBalloonTip::isVisible());
    }

    // In the C locale with range 0..10 and value 3, a comma is still read as the decimal
    // separator. "12,5" reads 12.5 and clamps to 10 with the balloon; "abc" keeps 3 without one.
    void doubleSpinBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("balloon");
        QTest::newRow("decimal comma") << "1,5" << 1.5 << false;
        QTest::newRow("decimal point") << "2.5" << 2.5 << false;
        QTest::newRow("comma above range") << "12,5" << 10.0 << true;
        QTest::newRow("no number") << "abc" << 3.0 << false;
    }

    void doubleSpinBox()
    {
        QFETCH(QString, typed);
        QFETCH(double, value);
        QFETCH(bool, balloon);
        auto *spin = new ZrCDoubleSpinBox;
        // The C locale makes the point the locale's decimal separator, so the comma rows check
        // that the box accepts a comma as well.
        spin->setLocale(QLocale::c());
        spin->setRange(0, 10);
        spin->setValue(3);
        Form form(spin);
        typeOver(spin, typed);
        QCOMPARE(spin->value(), value);
        QCOMPARE(ZrCBalloonTip::isVisible(), balloon);
        if (balloon)
            QVERIFY(balloonTexts(currentBalloon()).contains("Minimum:0 Maximum:10"));
    }

    // What a user types into a double box, in a box of each locale and range: a
    // number with one separator, comma or point, is a decimal number (a group
    // separator is never taken); it ends rounded to the box's decimals, clamped
    // into the range with the balloon, and text that is no number keeps the value.
    void doubleSpinBoxTyped_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("balloon");
        const QStringList texts{"12,5",  "12.5",      "1,500",     "1.500",    "2.126", "0.001",
                                "0,001", "9999999,5", "9999999.5", "99999999", "-3",    "abc"};
        // 3 locales × 4 maxima × 12 texts give 144 rows, named for example "de_DE 0..10.00 12,5".
        for (const char *name : {"C", "en_US", "de_DE"}) {
            for (double maximum : {10.0, 10000.0, 1e7, 1234567.89}) {
                for (const QString &typed : texts) {
                    bool number = false;
                    const double read =
                        QLocale::c().toDouble(QString(typed).replace(',', '.'), &number);
                    const double clamped = std::clamp(read, 0.0, maximum);
                    // Rounding to hundredths matches two decimals. "2.126" gives 2.13, "0.001"
                    // gives 0, "-3" clamps to 0, "9999999.5" stays with maximum 1e7 but becomes
                    // 1234567.89 with the last maximum, and "abc" keeps 3.0.
                    const double value = number ? std::round(clamped * 100) / 100 : 3.0;
                    QTest::addRow("%s 0..%s %s", name, qPrintable(QString::number(maximum, 'f', 2)),
                                  qPrintable(typed))
                        << QLocale(QString::fromLatin1(name)) << maximum << typed << value
                        << (number && clamped != read);
                }
            }
        }
    }

    void doubleSpinBoxTyped()
    {
        QFETCH(QLocale, locale);
        QFETCH(double, maximum);
        QFETCH(QString, typed);
        QFETCH(double, value);
        QFETCH(bool, balloon);
        auto *spin = new ZrCDoubleSpinBox;
        spin->setLocale(locale);
        spin->setRange(0, maximum);
        spin->setValue(3);
        spin->setKeyboardTracking(false); // a value is taken when editing finishes
        QSignalSpy changed(spin, &QDoubleSpinBox::valueChanged);
        Form form(spin);
        typeOver(spin, typed);
        QCOMPARE(spin->value(), value);
        QCOMPARE(ZrCBalloonTip::isVisible(), balloon);
        if (balloon)
            QVERIFY(balloonTexts(currentBalloon())
                        .contains("Minimum:0 Maximum:" + QString::number(maximum, 'g', 6)));
        // No other value was taken, so no other one would reach a camera.
        QCOMPARE(changed.size(), value == 3.0 ? 0 : 1);
        if (!changed.isEmpty())
            QCOMPARE(changed.first().first().toDouble(), value);
    }

    void sliderBoxSnaps()
    {
        ZrCSliderBox box;
        box.setRange(0, 100);
        box.setSingleStep(4);
        auto *slider = box.findChild<QSlider *>();
        QVERIFY(slider);
        QSignalSpy changed(&box, &ZrCSliderBox::valueChanged);
        // With step 4, 7 lies between 4 and 8 and is nearer 8, so the box takes 8 and moves the
        // slider there.
        slider->setValue(7);
        QCOMPARE(box.value(), 8);
        QCOMPARE(slider->value(), 8);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 8);
        // Snapping to the value already held changes nothing; the slider stays.
        slider->setValue(9);
        QCOMPARE(box.value(), 8);
        QCOMPARE(slider->value(), 9);
        QCOMPARE(changed.size(), 1);
        // The spin box moves the slider without a second report.
        box.setValue(40);
        QCOMPARE(slider->value(), 40);
        // The count rises by exactly one, from the box's own report of 40.
        QCOMPARE(changed.size(), 2);
    }

    void sliderBoxFocusOut_data()
    {
        QTest::addColumn<bool>("doubleBox");
        QTest::newRow("integer") << false;
        QTest::newRow("double") << true;
    }

    void sliderBoxFocusOut()
    {
        QFETCH(bool, doubleBox);
        QWidget *box = doubleBox ? static_cast<QWidget *>(new ZrCDoubleSliderBox)
                                 : static_cast<QWidget *>(new ZrCSliderBox);
        Form form(box);
        // The string-based connect works on the QWidget pointer whichever box class it holds.
        QSignalSpy focusOut(box, SIGNAL(focusOut()));
        QWidget *slider = box->findChild<QSlider *>();
        QWidget *spin = box->findChild<QAbstractSpinBox *>();
        // By default the slider is the focus proxy; spinBoxFirst checks the opposite constructor
        // choice.
        QCOMPARE(box->focusProxy(), slider);
        slider->setFocus();
        QVERIFY(slider->hasFocus());
        // Tab moves focus inside the same box, which must not count as leaving it.
        QTest::keyClick(slider, Qt::Key_Tab);
        // On failure the message names the class of the widget that got the focus instead.
        QVERIFY2(spin->hasFocus(), QApplication::focusWidget()->metaObject()->className());
        QCOMPARE(focusOut.size(), 0);
        form.other->setFocus();
        QCOMPARE(focusOut.size(), 1);
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_Enter);
        form.other->setFocus();
        slider->setFocus();
        form.other->setFocus();
        // After the first report, entering the spin box, pressing Enter and leaving, then entering
        // the slider and leaving, are expected to add no report.
        QCOMPARE(focusOut.size(), 1);
        QCOMPARE(box->height(), 22);
    }

    // Keyboard tracking off: the number typed is the box's value when the box reports
    // leaving, so that a commit on the report takes it.
    void sliderBoxFocusOutTakesTheTypedValue()
    {
        QFETCH(bool, doubleBox);
        // The false argument makes the spin box the focus proxy, as spinBoxFirst shows, so typing
        // goes straight into it.
        auto *integer = doubleBox ? nullptr : new ZrCSliderBox(nullptr, false);
        auto *number = doubleBox ? new ZrCDoubleSliderBox(nullptr, false) : nullptr;
        QWidget *box = integer ? static_cast<QWidget *>(integer) : number;
        if (integer) {
            integer->setRange(0, 100);
            integer->setKeyboardTracking(false);
        } else {
            number->setSingleStep(0.5);
            number->setRange(0, 100, 0, 0);
            number->setKeyboardTracking(false);
        }
        Form form(box);
        // Reads either box kind as a double, so one comparison serves both rows.
        const auto value = [&] { return integer ? double(integer->value()) : number->value(); };
        QList<double> seen;
        if (integer)
            connect(integer, &ZrCSliderBox::focusOut, &form.window, [&] { seen << value(); });
        else
            connect(number, &ZrCDoubleSliderBox::focusOut, &form.window, [&] { seen << value(); });
        QWidget *spin = box->findChild<QAbstractSpinBox *>();
        spin->setFocus();
        QVERIFY(spin->hasFocus());
        // Ctrl+A selects the current "0" so that "42" replaces it.
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(spin, QStringLiteral("42"));
        // With keyboard tracking off, typing alone leaves the value at 0.
        QCOMPARE(value(), 0.0);
        form.other->setFocus();
        // Exactly one report, already seeing 42, shows that the typed value was taken before
        // focusOut was emitted.
        QCOMPARE(seen, QList<double>{42.0});
        QCOMPARE(value(), 42.0);
    }
    // Reuses the integer and double rows of sliderBoxFocusOut.
    void sliderBoxFocusOutTakesTheTypedValue_data() { sliderBoxFocusOut_data(); }

    void spinBoxFirst()
    {
        ZrCSliderBox box(nullptr, false);
        // Constructed with false, the spin box rather than the slider takes the focus first.
        QCOMPARE(box.focusProxy(), box.findChild<QAbstractSpinBox *>());
    }

    // Every row uses range 0..100. The rows give the slider maximum expected for each step, for
    // example 10000 for 0.01, 300 for 0.3 and 100 for any step of 1 or more, and the value the
    // slider's midpoint should give.
    void doubleSliderBoxScale_data()
    {
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("sliderMaximum");
        QTest::addColumn<double>("middle"); // the value the slider's middle sets
        // A step of 0 is expected to behave like 0.01, giving 10000 slider units.
        QTest::newRow("0 taken as 0.01") << 0.0 << 10000 << 50.0;
        QTest::newRow("0.001") << 0.001 << 100000 << 50.0;
        QTest::newRow("0.3") << 0.3 << 300 << 50.0;
        QTest::newRow("2") << 2.0 << 100 << 50.0;
        QTest::newRow("5 keeps whole units") << 5.0 << 100 << 50.0;
        // 0 is the step grid's value nearest to 50: the box keeps it.
        QTest::newRow("1000 keeps whole units") << 1000.0 << 100 << 0.0;
    }

    void doubleSliderBoxScale()
    {
        QFETCH(double, step);
        QFETCH(int, sliderMaximum);
        QFETCH(double, middle);
        ZrCDoubleSliderBox box;
        box.setSingleStep(step);
        box.setRange(0.0, 100.0, 0.0, 0.0);
        auto *slider = box.findChild<ZrCSlider *>();
        QCOMPARE(slider->maximum(), sliderMaximum);
        // The slider drives the spin box, which reports a new value once.
        QSignalSpy changed(&box, &ZrCDoubleSliderBox::valueChanged);
        // Half the slider maximum uses integer division, for example 300 / 2 = 150.
        slider->setValue(sliderMaximum / 2);
        QCOMPARE(box.value(), middle);
        // In the 1000 row the value stays 0, so nothing is reported.
        QCOMPARE(changed.size(), middle != 0.0 ? 1 : 0);
        box.setValue(25.0);
        // 25 is a quarter of the range, so the slider should sit at a quarter of its maximum: 2500
        // of 10000, or 75 of 300.
        QCOMPARE(slider->value(), sliderMaximum / 4);
    }

    // The slider of a double box whose step is wider than a slider unit sets only
    // values on the step grid counted from the minimum, whether it is dragged or
    // moved with the keys.
    void doubleSliderBoxSnaps_data()
    {
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<int>("dragTo");
        QTest::addColumn<double>("dragged");
        QTest::addColumn<double>("afterRightKey");
        QTest::newRow("5 from 0") << 5.0 << 0.0 << 7 << 5.0 << 10.0;
        QTest::newRow("5 from 2") << 5.0 << 2.0 << 9 << 7.0 << 12.0;
        QTest::newRow("2.5 from 0") << 2.5 << 0.0 << 6 << 5.0 << 7.5;
        QTest::newRow("1000 from 0") << 1000.0 << 0.0 << 2600 << 3000.0 << 4000.0;
        QTest::newRow("1.5 from 0") << 1.5 << 0.0 << 4 << 4.5 << 7.5;
        QTest::newRow("0.5 from 0") << 0.5 << 0.0 << 3 << 1.5 << 2.0;
    }

    void doubleSliderBoxSnaps()
    {
        QFETCH(double, step);
        QFETCH(double, minimum);
        QFETCH(int, dragTo);
        QFETCH(double, dragged);
        QFETCH(double, afterRightKey);
        auto *box = new ZrCDoubleSliderBox;
        box->setSingleStep(step);
        // The range spans exactly 100 steps from the minimum, for example 2..502 for step 5.
        box->setRange(minimum, minimum + 100 * step, 0.0, 0.0);
        box->setValue(minimum);
        Form form(box);
        auto *slider = box->findChild<ZrCSlider *>();
        QSignalSpy changed(box, &ZrCDoubleSliderBox::valueChanged);
        // Holding the slider down around setValue makes the move a drag; the release must produce
        // exactly one report.
        slider->setSliderDown(true);
        slider->setValue(dragTo);
        slider->setSliderDown(false);
        QCOMPARE(box->value(), dragged);
        QCOMPARE(changed.size(), 1);
        slider->setFocus();
        // A Right key on the focused slider must produce a second report carrying afterRightKey.
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(box->value(), afterRightKey);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.last().first().toDouble(), afterRightKey);
    }

    // The expected values match a geometric scale from 10 to 100000 over positions 0..99. Position
    // 50 gives 10 × 10000^(50/99) ≈ 1047.6, which rounds to 1048. In the other direction, 50000
    // lies at (log10 50000 − 1) / 4 × 99 ≈ 91.6, which rounds to position 92.
    void logarithmicSlider_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("value");
        QTest::newRow("first") << 0 << 10;
        QTest::newRow("middle") << 50 << 1048;
        QTest::newRow("last") << 99 << 100000;
    }

    void logarithmicSlider()
    {
        QFETCH(int, position);
        QFETCH(int, value);
        ZrCSlider slider(Qt::Horizontal, nullptr);
        slider.SetRange(10, 100000, 0, 99);
        QCOMPARE(slider.minimum(), 0);
        QCOMPARE(slider.maximum(), 99);
        QSignalSpy changed(&slider, &ZrCSlider::ValueChanged);
        slider.setValue(position);
        QCOMPARE(slider.GetValue(), value);
        // The slider already sits at 0, and QSlider does not emit when the value is unchanged, so
        // the first row has no signal to check.
        if (position != 0)
            QCOMPARE(changed.value(0).value(0).toInt(), value);
        slider.SetValue(50000);
        QCOMPARE(slider.value(), 92);
    }

    // Ranges the logarithm cannot map stay linear instead of computing ln(0).
    void logarithmicSliderUnmappable()
    {
        ZrCSlider slider(Qt::Horizontal, nullptr);
        // A minimum of 0 has no logarithm, so the slider is expected to use the values directly,
        // with maximum 100 instead of the 99 positions asked for.
        slider.SetRange(0, 100, 0, 99);
        QCOMPARE(slider.maximum(), 100);
        slider.SetValue(0);
        QCOMPARE(slider.GetValue(), 0);
        slider.SetValue(70);
        QCOMPARE(slider.GetValue(), 70);
        QCOMPARE(slider.Maximum(), 100);
    }

    // Each row gives what the keystrokes leave. A refused character is dropped while later ones
    // still go in. For example, "0X1F" leaves "01" because X is refused and then F is not a
    // decimal digit. Also, "1.2.3" keeps only its first point, giving "1.23", and a ninth hex
    // digit is dropped.
    void hexLineEdit_data()
    {
        QTest::addColumn<bool>("doubleEdit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hex");
        QTest::newRow("hex") << false << "0x1F"
                             << "0x1F" << true;
        QTest::newRow("decimal") << false << "123"
                                 << "123" << false;
        QTest::newRow("capital X refused") << false << "0X1F"
                                           << "01" << false;
        QTest::newRow("nine hex digits") << false << "0x123456789"
                                         << "0x12345678" << true;
        QTest::newRow("sign refused") << false << "-5"
                                      << "5" << false;
        QTest::newRow("blank refused") << false << "1 2"
                                       << "12" << false;
        QTest::newRow("no point in integers") << false << "1.5"
                                              << "15" << false;
        QTest::newRow("double decimal") << true << "12.5"
                                        << "12.5" << false;
        QTest::newRow("double leading point") << true << ".5"
                                              << ".5" << false;
        QTest::newRow("double second point") << true << "1.2.3"
                                             << "1.23" << false;
        QTest::newRow("double hex") << true << "0xff"
                                    << "0xff" << true;
    }

    void hexLineEdit()
    {
        QFETCH(bool, doubleEdit);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(bool, hex);
        ZrCHexIntLineEdit intEdit;
        ZrCHexDoubleLineEdit doubleEditWidget;
        // Both edits are built for every row, but only the one the row selects is typed into and
        // checked.
        QLineEdit *edit = doubleEdit ? static_cast<QLineEdit *>(&doubleEditWidget) : &intEdit;
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), text);
        QCOMPARE(doubleEdit ? doubleEditWidget.isHex() : intEdit.isHex(), hex);
    }

    void balloonLifecycle()
    {
        ZrCBalloonTip::showBalloon(QSystemTrayIcon::Warning, "first", "one", QPoint(50, 50));
        ZrCBalloonTip::showBalloon(QSystemTrayIcon::Information, "second", "two", QPoint(60, 60));
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += qobject_cast<ZrCBalloonTip *>(widget) ? 1 : 0;
        // Counting hidden top-level widgets too, a single balloon shows that the second call
        // reused or replaced the first instead of adding another.
        QCOMPARE(count, 1);
        QVERIFY(balloonTexts(currentBalloon()).contains("second"));
        // An empty title and message hide the balloon instead of showing an empty one.
        ZrCBalloonTip::showBalloon(QSystemTrayIcon::NoIcon, "", "", QPoint(60, 60));
        QVERIFY(!ZrCBalloonTip::isVisible());
        QVERIFY(!currentBalloon());
    }

    void balloonPlacement_data()
    {
        QTest::addColumn<bool>("nearRight");
        QTest::addColumn<bool>("nearBottom");
        QTest::newRow("top left") << false << false;
        QTest::newRow("near right") << true << false;
        QTest::newRow("near bottom") << false << true;
        QTest::newRow("near both") << true << true;
    }

    void balloonPlacement()
    {
        QFETCH(bool, nearRight);
        QFETCH(bool, nearBottom);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Each anchor sits just inside a screen edge, or well away from it, to force the tip to
        // move.
        const QPoint anchor(nearRight ? screen.right() - 3 : screen.left() + 4,
                            nearBottom ? screen.bottom() - 3 : screen.top() + 40);
        ZrCBalloonTip::showBalloon(QSystemTrayIcon::Critical, "Invalid Value",
                                   "Minimum:0 Maximum:100", anchor);
        ZrCBalloonTip *tip = currentBalloon();
        QVERIFY(tip);
        const QRect r(tip->pos(), tip->size());
        // Near the bottom the tip is expected above the anchor, with its top one tip-height
        // higher; otherwise its top is at the anchor.
        QCOMPARE(r.top(), nearBottom ? anchor.y() - r.height() : anchor.y());
        if (nearRight)
            QCOMPARE(r.right(), screen.right() - 2 - 1);
        else
            QCOMPARE(r.left(), screen.left() + 2);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The union equals the available area only when the tip's frame lies entirely within it.
        QCOMPARE(area.united(tip->frameGeometry()), area);
    }

    void balloonWrapsLongMessage()
    {
        const int third = QGuiApplication::primaryScreen()->availableGeometry().width() / 3;
        // 400 letters with a blank after every seven give the label places to wrap.
        ZrCBalloonTip::showBalloon(QSystemTrayIcon::Critical, "Long",
                                   QString(400, 'w').replace(QRegularExpression("(w{7})"), "\\1 "),
                                   QPoint(20, 20));
        QLabel *message = nullptr;
        for (QLabel *label : currentBalloon()->findChildren<QLabel *>()) {
            // The title "Long" does not start with "www", so only the message label is picked.
            if (label->text().startsWith("www"))
                message = label;
        }
        QVERIFY(message);
        QVERIFY(message->wordWrap());
        // The wrapped message is expected to be exactly one third of the available screen width.
        QCOMPARE(message->width(), third);
    }

    void balloonClosedByClick()
    {
        QPushButton button("target");
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy clicked(&button, &QPushButton::clicked);
        ZrCBalloonTip::showBalloon(QSystemTrayIcon::Critical, "t", "m", QPoint(300, 300));
        QVERIFY(ZrCBalloonTip::isVisible());
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        // Polls until the balloon is hidden, so the close may happen after the click has been
        // delivered.
        QTRY_VERIFY(!ZrCBalloonTip::isVisible());
    }

    void searchField()
    {
        ZrCSearchLineEdit field;
        field.resize(200, 26);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        auto *button = field.findChild<QToolButton *>();
        QVERIFY(button);
        QCOMPARE(field.placeholderText(), QString("Search"));
        // An empty field shows its placeholder in italics and a plain search icon with no hover
        // image.
        QVERIFY(field.styleSheetForCurrentState().contains("font-style: italic;"));
        QVERIFY(field.buttonStyleSheetForCurrentState().contains("search_line_edit_search.png"));
        QVERIFY(!field.buttonStyleSheetForCurrentState().contains("hover"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClicks(&field, "gain");
        QCOMPARE(field.text(), QString("gain"));
        QCOMPARE(button->styleSheet(), field.buttonStyleSheetForCurrentState());
        // Once text is present, the button switches to the clear icon with hover and active
        // images, and the italic style goes away.
        QVERIFY(button->styleSheet().contains("search_line_edit_clear.png"));
        QVERIFY(button->styleSheet().contains("search_line_edit_hover.png"));
        QVERIFY(button->styleSheet().contains("search_line_edit_active.png"));
        QVERIFY(!field.styleSheet().contains("italic"));
        // Clicking the clear button empties the field and brings back the search icon.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(field.text(), QString());
        QVERIFY(button->styleSheet().contains("search_line_edit_search.png"));
        // The images are embedded.
        for (const char *name : {"search", "clear", "hover", "active"})
            QCOMPARE(QImage(QString(":/res/icon/customcontrols/search_line_edit_%1.png").arg(name))
                         .size(),
                     QSize(18, 18));
        // Loading through the ":/" resource paths proves the images are compiled into the binary.
        QCOMPARE(QImage(":/res/icon/customcontrols/search_line_edit_border.png").size(),
                 QSize(200, 24));
    }

    void pixmapLabel_data()
    {
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // The height keeps the image's aspect ratio and is truncated: 300 × 200 / 400 = 150, and 2
        // × 100 / 3 = 66.67, which becomes 66.
        QTest::newRow("4:3") << QSize(400, 300) << 200 << 150;
        QTest::newRow("truncated") << QSize(3, 2) << 100 << 66;
    }

    void pixmapLabel()
    {
        QFETCH(QSize, imageSize);
        QFETCH(int, width);
        QFETCH(int, height);
        ZrCPixmapLabel label;
        // The label is only 40 high, less than the height for its width, so the shown pixmap is
        // expected to be limited by height. For example, 53 × 40 would pass for the 4:3 image.
        label.resize(width, 40);
        QImage image(imageSize, QImage::Format_RGB32);
        image.fill(Qt::red);
        label.setImage(image);
        QCOMPARE(label.heightForWidth(width), height);
        QCOMPARE(label.sizeHint(), QSize(width, height));
        QCOMPARE(label.getImage(), image);
        // Scaled into the label with the aspect ratio kept.
        const QPixmap shown = label.pixmap();
        QVERIFY(shown.width() <= width && shown.height() <= 40);
        QVERIFY(shown.width() == width || shown.height() == 40);
    }

    void clickableLabel()
    {
        ZrCClickableLabel label;
        label.setText("link");
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QSignalSpy clicked(&label, &ZrCClickableLabel::clicked);
        QTest::mouseClick(&label, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        // Qt's enter event takes local, scene and global positions; sending it directly avoids
        // moving the real cursor.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), label.mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(&label, &enter);
        QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
    }

    void comboBoxWheel()
    {
        auto *combo = new ZrCComboBox;
        combo->addItems({"a", "b", "c"});
        combo->setCurrentIndex(1);
        Form form(combo);
        form.other->setFocus();
        const QPointF at(combo->width() / 2, combo->height() / 2);
        // −120 is one wheel notch downward.
        QWheelEvent down(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &down);
        // Without focus the combo box leaves the wheel event unaccepted and keeps its index, so
        // scrolling past it does not change it.
        QVERIFY(!down.isAccepted());
        QCOMPARE(combo->currentIndex(), 1);
        combo->setFocus();
        QWheelEvent again(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &again);
        // With focus, the same notch moves one item down, from "b" to "c".
        QCOMPARE(combo->currentIndex(), 2);
    }

    // --- File dialog: the name a save dialog gives back ---

    void savedFileName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filters"); // as the dialog is given them
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("saved");
        const QString images = QStringLiteral("BMP (*.BMP);;PNG (*.PNG);;RAW (*.RAW)");
        const auto row = [&](const char *name, const char *typed, const QString &filters,
                             int selected, const char *saved) {
            QTest::newRow(name) << QString::fromUtf8(typed) << filters << selected
                                << QString::fromUtf8(saved);
        };
        // The three image rows choose RAW, BMP and PNG in turn, and a name without an extension
        // gets the selected filter's extension in that filter's case.
        row("no extension, RAW", "/d/snap6", images, 2, "/d/snap6.RAW");
        row("no extension, BMP", "/d/snap1", images, 0, "/d/snap1.BMP");
        row("no extension, PNG", "/d/snap", images, 1, "/d/snap.PNG");
        // An extension offered by any filter is kept in the case typed, even when a different
        // filter is selected.
        row("offered extension kept", "/d/snap.png", images, 0, "/d/snap.png");
        row("offered extension, other case", "/d/snap.Raw", images, 1, "/d/snap.Raw");
        // An extension no filter offers is kept and the selected one is appended after it.
        row("other extension gets the filter's", "/d/snap.jpg", images, 0, "/d/snap.jpg.BMP");
        // Dots in folder names or inside the file name do not count as an extension unless they
        // end in an offered one.
        row("dotted folder", "/d/v1.2/snap", images, 2, "/d/v1.2/snap.RAW");
        row("dotted settings name", "/d/Mono_GEV_2.4.1", QStringLiteral("txt (*.txt)"), 0,
            "/d/Mono_GEV_2.4.1.txt");
        row("settings with .txt", "/d/cam.txt", QStringLiteral("txt (*.txt)"), 0, "/d/cam.txt");
        row("settings in other case", "/d/cam.TXT", QStringLiteral("txt (*.txt)"), 0, "/d/cam.TXT");
        row("LUT", "/d/lut", QStringLiteral("xml (*.xml)"), 0, "/d/lut.xml");
        row("sequencer", "/d/sets", QStringLiteral("seqsetting (*.seqsetting)"), 0,
            "/d/sets.seqsetting");
        row("polling", "/d/list", QStringLiteral("spsetting (*.spsetting)"), 0,
            "/d/list.spsetting");
        row("shading map", "/d/map", QStringLiteral("bin (*.bin)"), 0, "/d/map.bin");
        // With several patterns in a filter, the first supplies the extension, while a typed
        // second one is kept.
        row("several patterns", "/d/t", QStringLiteral("Text (*.txt *.csv)"), 0, "/d/t.txt");
        row("second pattern kept", "/d/t.csv", QStringLiteral("Text (*.txt *.csv)"), 0, "/d/t.csv");
        // A "*" filter or a wildcard extension adds nothing to the name.
        row("any file", "/d/camera.cfg", QStringLiteral("*"), 0, "/d/camera.cfg");
        row("any file, no extension", "/d/userset", QStringLiteral("*"), 0, "/d/userset");
        row("wildcard extension", "/d/x", QStringLiteral("Images (*.b?p)"), 0, "/d/x");
        row("non-Latin name", "/d/画像", images, 1, "/d/画像.PNG");
        // Nothing typed yields nothing, with no extension added.
        row("nothing typed", "", images, 0, "");
    }
    void savedFileName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, filters);
        QFETCH(int, selected);
        QFETCH(QString, saved);
        // Splitting on ";;" gives the filter list, and selected picks the active filter string
        // from it.
        const QStringList list = filters.split(QStringLiteral(";;"));
        QCOMPARE(ZrCFileDialog::savedFileName(typed, list.at(selected), list), saved);
    }

    void saveDialogAsksForTheFinalName_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");     // to the overwrite question; 0: none expected
        QTest::addColumn<QString>("chosen"); // empty: still open, then cancelled
        // The file dialog always answers with the RAW filter, so a typed "snap" becomes
        // "snap.RAW". An existing plain "snap" must therefore not raise the question.
        QTest::newRow("new file") << QStringList() << "snap" << 0 << "snap.RAW";
        QTest::newRow("typed name exists, final does not")
            << QStringList{"snap"} << "snap" << 0 << "snap.RAW";
        QTest::newRow("final exists, replaced")
            << QStringList{"snap.RAW"} << "snap" << int(QMessageBox::Yes) << "snap.RAW";
        QTest::newRow("final exists, kept")
            << QStringList{"snap.RAW"} << "snap" << int(QMessageBox::No) << "";
        QTest::newRow("typed with extension, exists")
            << QStringList{"snap.png"} << "snap.png" << int(QMessageBox::Yes) << "snap.png";
    }
    // The overwrite question names the file that would be written.
    void saveDialogAsksForTheFinalName()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(QString, chosen);
        QTemporaryDir temp;
        for (const QString &name : existing) {
            // Each listed file is created empty, and QFile closes it at the end of the loop body.
            QFile file(temp.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        using TestSupport::DialogAnswerer;
        DialogAnswerer &answerer = DialogAnswerer::instance();
        answerer.clear();
        // Queues the dialog's answer: the typed path together with the RAW filter.
        answerer.answerFileDialog(temp.filePath(typed), QStringLiteral("RAW (*.RAW)"));
        if (answer)
            answerer.answerMessageBox(QMessageBox::StandardButton(answer));
        // When the overwrite answer is No, the dialog is expected to ask again, so a cancel is
        // queued for the second round.
        if (chosen.isEmpty())
            answerer.cancelFileDialog();
        const QString result =
            ZrCFileDialog::getSaveFileName(nullptr, QStringLiteral("Save image"), temp.path(),
                                           QStringLiteral("BMP (*.BMP);;PNG (*.PNG);;RAW (*.RAW)"));
        // Every queued answer must have been consumed, neither more nor fewer dialogs than
        // expected.
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(result, chosen.isEmpty() ? QString() : temp.filePath(chosen));
        if (answer) {
            QCOMPARE(answerer.messages().size(), 1);
            // In the "kept" row the result is empty, so the question is checked for the name
            // snap.RAW that would have been written.
            const QString finalName = chosen.isEmpty() ? QStringLiteral("snap.RAW") : chosen;
            QVERIFY2(answerer.messages().first().contains(finalName),
                     qPrintable(answerer.messages().first()));
        } else {
            QVERIFY(answerer.messages().isEmpty());
        }
    }
};

LUMIVEX_TEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
