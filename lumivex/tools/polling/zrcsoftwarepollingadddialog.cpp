#include "polling/zrcsoftwarepollingadddialog.h"

#include "ui_zrcsoftwarepollingadddialog.h"

#include "polling/zrcconditiondialog.h"
#include "zrcspinbox.h"

#include <QCompleter>
#include <QPushButton>

ZrCSoftwarePollingAddDialog::ZrCSoftwarePollingAddDialog(const QStringList &featureNames,
                                                         QWidget *parent)
    : QDialog(parent), ui(new Ui::ZrCSoftwarePollingAddDialog)
{
    ui->setupUi(this);
    auto *completer = new QCompleter(featureNames, this);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    ui->txtName->setCompleter(completer);
    _onFeatureNameTextChange(ui->txtName->text());
    // The clamp's own value change comes first, then the clamp.
    connect(ui->spinBoxPollTime, &QSpinBox::valueChanged, this,
            [this] { _pollTimeClamped = false; });
    connect(ui->spinBoxPollTime, &ZrCSpinBox::clamped, this, [this] { _pollTimeClamped = true; });
}

ZrCSoftwarePollingAddDialog::~ZrCSoftwarePollingAddDialog() { delete ui; }

QString ZrCSoftwarePollingAddDialog::getFeatureName() const { return ui->txtName->text(); }

int ZrCSoftwarePollingAddDialog::getPollingTime() const { return ui->spinBoxPollTime->value(); }

void ZrCSoftwarePollingAddDialog::accept()
{
    // The first OK after a clamp shows the range again and stays: a click on OK that
    // clamped the typed interval closes the clamp's balloon at once, and the entry would
    // take a value the user has not seen.
    if (_pollTimeClamped) {
        _pollTimeClamped = false;
        ui->spinBoxPollTime->showRange();
        return;
    }
    QDialog::accept();
}

bool ZrCSoftwarePollingAddDialog::isEnabled() const { return ui->chkEnabled->isChecked(); }

QString ZrCSoftwarePollingAddDialog::getCondition() const { return ui->txtCondition->text(); }

void ZrCSoftwarePollingAddDialog::_onFeatureNameTextChange(const QString &text)
{
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!text.trimmed().isEmpty());
}

void ZrCSoftwarePollingAddDialog::on_txtName_textChanged(const QString &text)
{
    _onFeatureNameTextChange(text);
}

void ZrCSoftwarePollingAddDialog::on_btnCondition_clicked()
{
    ZrCConditionDialog dialog(QString(), nullptr);
    if (dialog.exec() == QDialog::Accepted)
        ui->txtCondition->setText(dialog.getCondition());
}
