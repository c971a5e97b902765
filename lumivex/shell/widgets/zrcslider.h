#pragma once
// A slider whose positions can map logarithmically onto a value range.

#include <QSlider>

// Rounds half away from zero into the int range (values beyond it are clamped).
int zrcRoundToInt(double value);

class ZrCSlider : public QSlider
{
    Q_OBJECT
public:
    ZrCSlider(Qt::Orientation orientation, QWidget *parent);

    // Logarithmic when either position bound is non-zero (positive values and two
    // different positions needed; otherwise the slider stays linear).
    void SetRange(int valueMin, int valueMax, int positionMin, int positionMax);
    void SetSingleStep(int step);
    void SetValue(int value);
    int GetValue() const;
    int Minimum() const { return _valueMin; }
    int Maximum() const { return _valueMax; }

signals:
    void ValueChanged(int value);

private slots:
    void _onSliderValueChanged(int position);

private:
    bool _isLogarithmic() const { return _positionMin != 0 || _positionMax != 0; }
    int _valueAt(int position) const;
    int _positionOf(int value) const;

    int _valueMin = 0;
    int _valueMax = 0;
    int _positionMin = 0;
    int _positionMax = 0;
};
