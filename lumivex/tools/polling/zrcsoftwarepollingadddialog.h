#pragma once
// Asks for a new polling entry: feature name (with completion), interval, enabled
// flag and an optional condition. OK stays disabled while the name is blank; an interval
// typed out of range is clamped into it, and the first OK after that shows the range
// instead of closing.

#include <QDialog>
#include <QStringList>

namespace Ui {
class ZrCSoftwarePollingAddDialog;
}

class ZrCSoftwarePollingAddDialog : public QDialog
{
    Q_OBJECT

public:
    // `featureNames` are offered as completion for the name.
    explicit ZrCSoftwarePollingAddDialog(const QStringList &featureNames,
                                         QWidget *parent = nullptr);
    ~ZrCSoftwarePollingAddDialog() override;

    // The name exactly as typed.
    QString getFeatureName() const;
    int getPollingTime() const;
    bool isEnabled() const;
    QString getCondition() const;

public slots:
    void accept() override;

private slots:
    void _onFeatureNameTextChange(const QString &text);
    void on_txtName_textChanged(const QString &text);
    void on_btnCondition_clicked();

private:
    Ui::ZrCSoftwarePollingAddDialog *ui;
    bool _pollTimeClamped = false; // no value since the last clamp
};
