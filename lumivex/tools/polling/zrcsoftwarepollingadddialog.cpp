#include "polling/zrcsoftwarepollingadddialog.h"

#include "ui_zrcsoftwarepollingadddialog.h"

#include "polling/zrcconditiondialog.h"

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
}

ZrCSoftwarePollingAddDialog::~ZrCSoftwarePollingAddDialog() { delete ui; }

QString ZrCSoftwarePollingAddDialog::getFeatureName() const { return ui->txtName->text(); }

int ZrCSoftwarePollingAddDialog::getPollingTime() const { return ui->spinBoxPollTime->value(); }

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
