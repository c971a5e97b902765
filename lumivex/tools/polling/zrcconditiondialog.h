#pragma once
// Composes one polling condition: a feature name, an operator and a value of one
// of four kinds, written as the three texts joined by single blanks.

#include <QDialog>

namespace Ui {
class ZrCConditionDialog;
}

class ZrCConditionDialog : public QDialog
{
    Q_OBJECT

public:
    // A non-empty `condition` fills the form when it reads as three parts.
    explicit ZrCConditionDialog(const QString &condition, QWidget *parent = nullptr);
    ~ZrCConditionDialog() override;

    // "Name Op Value", or an empty text when the name is blank.
    QString getCondition() const;

private slots:
    void on_rdInt_toggled(bool checked);
    void on_rdFloat_toggled(bool checked);
    void on_rdBool_toggled(bool checked);
    void on_rdString_toggled(bool checked);
    void on_cmbCondition_currentIndexChanged(int index);

private:
    void _populateConditionComboBox();
    void _parseData(const QString &condition);
    void _setConditionComboBox(const QString &op);
    void _setFeatureType(const QString &value);
    void _enableEditorOnly(QWidget *editor);
    QString _getConditionOperator() const;
    QString _getCondition() const;

    Ui::ZrCConditionDialog *ui;
};
