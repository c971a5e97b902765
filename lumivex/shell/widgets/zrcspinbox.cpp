#include "zrcspinbox.h"

#include "zrcballoontip.h"
#include "zrcutil.h"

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

void ZrCSpinBox::_onEditingFinished()
{
    if (!_clamped)
        return;
    // Once shown, the clamp is told: leaving the box again says nothing more.
    _clamped = false;
    showRangeBalloon(this, QString::number(minimum()), QString::number(maximum()));
}

// --- ZrCDoubleSpinBox ---

ZrCDoubleSpinBox::ZrCDoubleSpinBox(QWidget *parent) : QDoubleSpinBox(parent)
{
    connect(this, &QDoubleSpinBox::editingFinished, this, &ZrCDoubleSpinBox::_onEditingFinished);
}

QValidator::State ZrCDoubleSpinBox::validate(QString &input, int &pos) const
{
    const QValidator::State state = QDoubleSpinBox::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;
    const QString rest = numberPart(input, prefix(), suffix());
    bool ok = false;
    ZrCUtil::StringToDouble(rest, &ok);
    if (ok || rest == QLatin1String("-") || rest == QLatin1String(".") || rest == QLatin1String(","))
        return QValidator::Intermediate;
    return QValidator::Invalid;
}

void ZrCDoubleSpinBox::fixup(QString &input) const
{
    const QString rest = numberPart(input, prefix(), suffix());
    bool ok = false;
    const double number = ZrCUtil::StringToDouble(rest, &ok);
    const auto text = [this](double v) { return locale().toString(v, 'g', 6); };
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
