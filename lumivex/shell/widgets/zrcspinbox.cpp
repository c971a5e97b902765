#include "zrcspinbox.h"

#include "zrcballoontip.h"

#include <QLocale>
#include <QRegularExpression>

#include <cfloat>

namespace {

// The typed number without prefix and suffix (letter case ignored), trimmed.
QString numberPart(const QString &input, const QString &prefix, const QString &suffix)
{
    QString rest = input;
    if (!suffix.isEmpty())
        rest.remove(suffix, Qt::CaseInsensitive);
    if (!prefix.isEmpty())
        rest.remove(prefix, Qt::CaseInsensitive);
    return rest.trimmed();
}

// Puts `replacement` where the typed number stood, keeping prefix and suffix.
void replaceNumber(QString &input, const QString &rest, const QString &replacement)
{
    if (rest.isEmpty())
        input = replacement;
    else
        input.replace(rest, replacement);
}

// A number typed into a double box: read in the box's own locale first, then with a
// decimal comma and with a decimal point (the two readings of StringToDouble). No
// reading takes a group separator, so a number with one separator is a decimal
// number: 12,5 is never 125, nor 1.500 1500.
double typedNumber(const QString &text, const QLocale &boxLocale, bool *ok)
{
    for (QLocale locale : {boxLocale, QLocale(QLocale::German), QLocale(QLocale::English)}) {
        locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
        const double number = locale.toDouble(text, ok);
        if (*ok)
            return number;
    }
    return 0.0;
}

// The balloon under the box's lower-left corner that names the range.
void showRangeBalloon(QWidget *box, const QString &minimum, const QString &maximum)
{
    const QWidget *parent = box->parentWidget();
    const QPoint anchor = parent
        ? parent->mapToGlobal(QPoint(box->x() + 5, box->y() + box->height()))
        : box->mapToGlobal(QPoint(5, box->height()));
    ZrCBalloonTip::showBalloon(QSystemTrayIcon::Critical, QStringLiteral("Invalid Value"),
                               QStringLiteral("Minimum:%1").arg(minimum)
                                   + QStringLiteral(" Maximum:%1").arg(maximum),
                               anchor, true);
}

} // namespace

// --- ZrCSpinBox ---

ZrCSpinBox::ZrCSpinBox(QWidget *parent) : QSpinBox(parent)
{
    connect(this, &QSpinBox::editingFinished, this, &ZrCSpinBox::_onEditingFinished);
}

QValidator::State ZrCSpinBox::validate(QString &input, int &pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;
    const QString rest = numberPart(input, prefix(), suffix());
    bool ok = false;
    rest.toInt(&ok, 10);
    return ok || rest == QLatin1String("-") ? QValidator::Intermediate : QValidator::Invalid;
}

void ZrCSpinBox::fixup(QString &input) const
{
    const QString rest = numberPart(input, prefix(), suffix());
    bool ok = false;
    const int number = rest.toInt(&ok, 10);
    _clamped = false;
    if (!ok) {
        replaceNumber(input, rest, QString::number(value()));
    } else if (number > maximum()) {
        replaceNumber(input, rest, QString::number(maximum()));
        _clamped = true;
    } else if (number < minimum()) {
        replaceNumber(input, rest, QString::number(minimum()));
        _clamped = true;
    }
}

void ZrCSpinBox::showRange()
{
    showRangeBalloon(this, QString::number(minimum()), QString::number(maximum()));
}

void ZrCSpinBox::_onEditingFinished()
{
    if (!_clamped)
        return;
    // Once shown, the clamp is told: leaving the box again says nothing more.
    _clamped = false;
    showRange();
    emit clamped();
}

// --- ZrCDoubleSpinBox ---

ZrCDoubleSpinBox::ZrCDoubleSpinBox(QWidget *parent) : QDoubleSpinBox(parent)
{
    connect(this, &QDoubleSpinBox::editingFinished, this, &ZrCDoubleSpinBox::_onEditingFinished);
}

void ZrCDoubleSpinBox::setScientific(int digits)
{
    _scientificDigits = qMax(0, digits);
    // As many decimals as a double can have: rounding to them changes no value.
    setDecimals(DBL_MAX_10_EXP + DBL_DIG);
}

QString ZrCDoubleSpinBox::textFromValue(double value) const
{
    if (_scientificDigits < 0)
        return QDoubleSpinBox::textFromValue(value);
    // The shortest text that reads back as the value, padded to the digits asked for.
    const QString shortest = QString::number(value, 'e', QLocale::FloatingPointShortest);
    const qsizetype point = shortest.indexOf(QLatin1Char('.'));
    const int digits =
        point < 0 ? 0 : int(shortest.indexOf(QLatin1Char('e')) - point - 1);
    return locale().toString(value, 'e', qMax(digits, _scientificDigits));
}

double ZrCDoubleSpinBox::valueFromText(const QString &text) const
{
    if (_scientificDigits < 0)
        return QDoubleSpinBox::valueFromText(text);
    bool ok = false;
    const double number = typedNumber(numberPart(text, prefix(), suffix()), locale(), &ok);
    return ok ? number : value();
}

QValidator::State ZrCDoubleSpinBox::validate(QString &input, int &pos) const
{
    const QString rest = numberPart(input, prefix(), suffix());
    if (_scientificDigits >= 0) {
        bool ok = false;
        const double number = typedNumber(rest, locale(), &ok);
        if (ok)
            return number >= minimum() && number <= maximum() ? QValidator::Acceptable
                                                              : QValidator::Intermediate;
        // A number on its way: a sign, a mantissa, an exponent without its digits.
        static const QRegularExpression partial(
            QStringLiteral("^[-+]?[0-9]*[.,]?[0-9]*(?:[eE][-+]?)?$"));
        return partial.match(rest).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
    }
    // Qt's own reading would take the locale's group separator (12,5 as 125 once
    // the maximum reaches 1000): such text is left to the fix-up.
    const QString group = locale().groupSeparator();
    if (group.isEmpty() || !rest.contains(group)) {
        const QValidator::State state = QDoubleSpinBox::validate(input, pos);
        if (state != QValidator::Invalid)
            return state;
    }
    bool ok = false;
    typedNumber(rest, locale(), &ok);
    if (ok || rest == QLatin1String("-") || rest == QLatin1String(".")
        || rest == QLatin1String(","))
        return QValidator::Intermediate;
    return QValidator::Invalid;
}

void ZrCDoubleSpinBox::fixup(QString &input) const
{
    const QString rest = numberPart(input, prefix(), suffix());
    bool ok = false;
    const double number = typedNumber(rest, locale(), &ok);
    // Written as the box writes its values, with its own decimals, so that the box
    // reads the text back whatever the number's size.
    const auto text = [this](double v) { return textFromValue(v); };
    _clamped = false;
    if (!ok) {
        replaceNumber(input, rest, text(value()));
    } else if (number > maximum()) {
        replaceNumber(input, rest, text(maximum()));
        _clamped = true;
    } else if (number < minimum()) {
        replaceNumber(input, rest, text(minimum()));
        _clamped = true;
    } else {
        replaceNumber(input, rest, text(number));
    }
}

void ZrCDoubleSpinBox::_onEditingFinished()
{
    if (!_clamped)
        return;
    _clamped = false;
    showRangeBalloon(this, QString::number(minimum(), 'g', 6), QString::number(maximum(), 'g', 6));
}
