#pragma once
// Spin boxes that accept any number while it is typed and clamp it into the range
// when editing finishes, announcing the clamp with a balloon tip.

#include <QDoubleSpinBox>
#include <QSpinBox>

class ZrCSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    explicit ZrCSpinBox(QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

private slots:
    void _onEditingFinished();

private:
    mutable bool _clamped = false;
};

class ZrCDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit ZrCDoubleSpinBox(QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

private slots:
    void _onEditingFinished();

private:
    mutable bool _clamped = false;
};
