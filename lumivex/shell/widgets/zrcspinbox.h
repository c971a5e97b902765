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

    // The balloon under the box that names its range.
    void showRange();

signals:
    // Editing finished on a number outside the range, now clamped into it.
    void clamped();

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

    // Exponent notation: a value shows with at least `digits` digits after the point and
    // with as many more as it needs to be read back unchanged, typed text may carry an
    // exponent, and values are kept unrounded (the decimals no longer apply).
    void setScientific(int digits);

    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    QString textFromValue(double value) const override;
    double valueFromText(const QString &text) const override;

private slots:
    void _onEditingFinished();

private:
    mutable bool _clamped = false;
    int _scientificDigits = -1; // -1: the spin box's own notation
};
