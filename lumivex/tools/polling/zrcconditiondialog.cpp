/*
 * A dialog that composes a polling condition as "Name Op Value". The Operators table drives both
 * the combo entries, by position, and the operator text that is written and parsed. Each radio
 * button enables only its own value editor. Ordering operators turn off the bool and string kinds.
 * A condition passed in is split into three parts and spread over the form, and the feature name
 * completes from SFNC_FEATURE_NAMES.
 */
#include "polling/zrcconditiondialog.h"

#include "ui_zrcconditiondialog.h"

#include "sfncfeaturenames.h"

#include <QCompleter>

namespace {

// label is shown in the combo, and text is written into the condition.
struct Operator {
    const char *label;
    const char *text;
};

// In the order of the operator list; 2 to 5 order values and suit no text or bool.
constexpr Operator Operators[] = {
    {"Equal", "=="},       {"Not Equal", "!="},
    {"Greater Than", ">"}, {"Greater Than or Equal", ">="},
    {"Less Than", "<"},    {"Less Than or Equal", "<="},
};
constexpr int OperatorCount = int(sizeof Operators / sizeof Operators[0]);

// True for indices 2 to 5, from "Greater Than" to "Less Than or Equal".
bool isOrdering(int index) { return index >= 2 && index < OperatorCount; }

} // namespace

ZrCConditionDialog::ZrCConditionDialog(const QString &condition, QWidget *parent)
    : QDialog(parent), ui(new Ui::ZrCConditionDialog)
{
    ui->setupUi(this);
    ui->chkBool->addItems({QStringLiteral("True"), QStringLiteral("False")});
    ui->chkBool->setCurrentIndex(0);
    _populateConditionComboBox();
    // Int is the default kind when no condition is given or the given one does not parse.
    ui->rdInt->setChecked(true);
    if (!condition.isEmpty())
        _parseData(condition);

    auto *completer = new QCompleter(SFNC_FEATURE_NAMES, this);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    ui->txtFeatureName->setCompleter(completer);
}

ZrCConditionDialog::~ZrCConditionDialog() { delete ui; }

void ZrCConditionDialog::_populateConditionComboBox()
{
    for (const Operator &op : Operators)
        ui->cmbCondition->addItem(QString::fromLatin1(op.label));
    ui->cmbCondition->setCurrentIndex(0);
}

void ZrCConditionDialog::_enableEditorOnly(QWidget *editor)
{
    // Exactly one of the four editors stays enabled; a widget outside this list disables all four.
    for (QWidget *w :
         {static_cast<QWidget *>(ui->spinBoxInt), static_cast<QWidget *>(ui->spinBoxFloat),
          static_cast<QWidget *>(ui->chkBool), static_cast<QWidget *>(ui->txtString)})
        w->setEnabled(w == editor);
}

void ZrCConditionDialog::on_rdInt_toggled(bool checked)
{
    if (checked)
        _enableEditorOnly(ui->spinBoxInt);
}

void ZrCConditionDialog::on_rdFloat_toggled(bool checked)
{
    if (checked)
        _enableEditorOnly(ui->spinBoxFloat);
}

void ZrCConditionDialog::on_rdBool_toggled(bool checked)
{
    if (checked)
        _enableEditorOnly(ui->chkBool);
}

void ZrCConditionDialog::on_rdString_toggled(bool checked)
{
    if (checked)
        _enableEditorOnly(ui->txtString);
}

void ZrCConditionDialog::on_cmbCondition_currentIndexChanged(int index)
{
    // Before bool and string are disabled, the kind is moved to Int; choosing ">" while String is
    // checked leaves Int checked with its spin box enabled.
    if (isOrdering(index)) {
        if (ui->rdString->isChecked())
            ui->rdInt->setChecked(true);
        ui->rdString->setEnabled(false);
        if (ui->rdBool->isChecked())
            ui->rdInt->setChecked(true);
        ui->rdBool->setEnabled(false);
    } else if (index == 0 || index == 1) {
        ui->rdString->setEnabled(true);
        ui->rdBool->setEnabled(true);
    }
}

void ZrCConditionDialog::_parseData(const QString &condition)
{
    // Splitting on single blanks: "Gain > 2" parses. "Gain  > 2" with two blanks, or a string
    // value that contains a blank, gives more than three parts and is ignored.
    const QStringList parts = condition.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return;
    ui->txtFeatureName->setText(parts.at(0));
    _setConditionComboBox(parts.at(1));
    _setFeatureType(parts.at(2));
}

void ZrCConditionDialog::_setConditionComboBox(const QString &op)
{
    int index = 0;
    // Exact text match; an unknown operator falls back to index 0, "Equal".
    for (int i = 0; i < OperatorCount; ++i) {
        if (op == QLatin1String(Operators[i].text))
            index = i;
    }
    ui->cmbCondition->setCurrentIndex(index);
}

void ZrCConditionDialog::_setFeatureType(const QString &value)
{
    // Checked even where the operator disabled the button, so that a stored
    // condition shows as it was written.
    bool ok = false;
    // Tried in the order int, float, bool, string: "5" is Int, "5.5" is Float (read with the
    // widget's locale), "TRUE" is Bool, and anything else is String.
    const int intValue = value.toInt(&ok, 10);
    if (ok) {
        ui->rdInt->setChecked(true);
        ui->spinBoxInt->setValue(intValue);
        return;
    }
    const double floatValue = locale().toDouble(value, &ok);
    if (ok) {
        ui->rdFloat->setChecked(true);
        ui->spinBoxFloat->setValue(floatValue);
        return;
    }
    if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
        || value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        ui->rdBool->setChecked(true);
        ui->chkBool->setCurrentIndex(
            value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? 0 : 1);
        return;
    }
    ui->rdString->setChecked(true);
    ui->txtString->setText(value);
}

QString ZrCConditionDialog::_getConditionOperator() const
{
    const int index = ui->cmbCondition->currentIndex();
    // An empty combo (-1) yields an empty operator.
    if (index < 0 || index >= OperatorCount)
        return QString();
    return QString::fromLatin1(Operators[index].text);
}

QString ZrCConditionDialog::_getCondition() const
{
    // A blank name gives an empty condition; otherwise the name is written untrimmed.
    if (ui->txtFeatureName->text().trimmed().isEmpty())
        return QString();
    QString value;
    if (ui->rdInt->isChecked())
        value = ui->spinBoxInt->cleanText();
    else if (ui->rdFloat->isChecked())
        value = ui->spinBoxFloat->cleanText();
    else if (ui->rdBool->isChecked())
        value = ui->chkBool->currentText();
    else if (ui->rdString->isChecked())
        value = ui->txtString->text();
    // For example, "Gain", ">=" and an int of 5 give "Gain >= 5".
    return ui->txtFeatureName->text() + QLatin1Char(' ') + _getConditionOperator()
        + QLatin1Char(' ') + value;
}

QString ZrCConditionDialog::getCondition() const { return _getCondition(); }
