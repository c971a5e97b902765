#pragma once
// A spin box paired with a slider, for integers and for floating-point values.
// Every change reaches the outside once, through the spin box's value.

#include <QWidget>

class QSlider;
class ZrCDoubleSpinBox;
class ZrCSlider;
class ZrCSpinBox;

class ZrCSliderBox : public QWidget
{
    Q_OBJECT
public:
    explicit ZrCSliderBox(QWidget *parent = nullptr, bool sliderFirst = true);

    void setRange(int minimum, int maximum);
    void setSingleStep(int step);
    void setValue(int value);
    void setSuffix(const QString &suffix);
    void setKeyboardTracking(bool enable);
    int minimum() const;
    int maximum() const;
    int value() const;

signals:
    void valueChanged(int value);
    // The focus left both children, and Return or Enter was never pressed; what was typed
    // is the value by then.
    void focusOut();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void _onSliderValueChanged(int value);
    void _onSpinBoxChanged(int value);

private:
    ZrCSpinBox *_spinBox = nullptr;
    QSlider *_slider = nullptr;
    bool _emitFocusOut = true;
};

class ZrCDoubleSliderBox : public QWidget
{
    Q_OBJECT
public:
    explicit ZrCDoubleSliderBox(QWidget *parent = nullptr, bool sliderFirst = true);

    // Set the step before the range: the slider works in units of the step.
    void setSingleStep(double step);
    // Position bounds of 0 and 0 give a linear slider, others a logarithmic one.
    void setRange(double minimum, double maximum, double positionMin, double positionMax);
    void setValue(double value);
    void setSuffix(const QString &suffix);
    void setKeyboardTracking(bool enable);
    double minimum() const;
    double maximum() const;
    double value() const;

signals:
    void valueChanged(double value);
    void focusOut();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void _onSliderValueChanged(int value);
    void _onDoubleSpinBoxChanged(double value);

private:
    ZrCDoubleSpinBox *_spinBox = nullptr;
    ZrCSlider *_slider = nullptr;
    double _scale = 1.0;
    bool _emitFocusOut = true;
};
