/*
 * Wraps QSlider so that its integer positions either equal the values (linear) or map
 * exponentially onto a positive value range. SetValue, GetValue and ValueChanged all speak in
 * values, while the underlying slider works in positions. SetRange chooses the mode and stores the
 * bounds that both conversions read, so it must come before SetValue.
 */
#include "zrcslider.h"

#include <climits>
#include <cmath>

int zrcRoundToInt(double value)
{
    const double rounded = std::round(value);
    // Written as a negated comparison so that NaN also yields INT_MIN.
    if (!(rounded > double(INT_MIN)))
        return INT_MIN;
    if (rounded >= double(INT_MAX))
        return INT_MAX;
    return int(rounded);
}

ZrCSlider::ZrCSlider(Qt::Orientation orientation, QWidget *parent) : QSlider(orientation, parent)
{
    connect(this, &QSlider::valueChanged, this, &ZrCSlider::_onSliderValueChanged);
}

void ZrCSlider::SetRange(int valueMin, int valueMax, int positionMin, int positionMax)
{
    // Any non-zero position bound asks for logarithmic mode. When a value bound is not positive or
    // the position bounds are equal, the position bounds are zeroed and the slider falls back to
    // linear.
    const bool logarithmic = positionMin != 0 || positionMax != 0;
    // ln(0) and a zero-width position range have no mapping: stay linear.
    const bool mappable = valueMin > 0 && valueMax > 0 && positionMin != positionMax;
    if (logarithmic && !mappable) {
        positionMin = 0;
        positionMax = 0;
    }
    if (positionMin != 0 || positionMax != 0)
        setRange(positionMin, positionMax);
    else
        setRange(valueMin, valueMax);
    _valueMin = valueMin;
    _valueMax = valueMax;
    _positionMin = positionMin;
    _positionMax = positionMax;
}

// In logarithmic mode one position is the smallest move, so the requested step is ignored.
void ZrCSlider::SetSingleStep(int step) { setSingleStep(_isLogarithmic() ? 1 : step); }

void ZrCSlider::SetValue(int value) { setValue(_positionOf(value)); }

int ZrCSlider::GetValue() const { return _valueAt(value()); }

void ZrCSlider::_onSliderValueChanged(int position) { emit ValueChanged(_valueAt(position)); }

int ZrCSlider::_valueAt(int position) const
{
    if (!_isLogarithmic())
        return position;
    const double lnMin = std::log(double(_valueMin));
    // value = valueMin · e^((position − positionMin) · k). For example, values 1..1000 over
    // positions 0..3 give k = ln(1000)/3, so position 1 yields 10.
    const double k = (std::log(double(_valueMax)) - lnMin) / (_positionMax - _positionMin);
    return zrcRoundToInt(std::exp((position - _positionMin) * k + lnMin));
}

int ZrCSlider::_positionOf(int value) const
{
    if (!_isLogarithmic())
        return value;
    const double lnMin = std::log(double(_valueMin));
    const double k = (std::log(double(_valueMax)) - lnMin) / (_positionMax - _positionMin);
    // Equal value bounds give k = 0: every value maps to the first position instead of dividing by
    // zero.
    if (k == 0.0)
        return _positionMin;
    // Values below the range sit at its first position, as the slider would clamp.
    const double lnValue = value > 0 ? std::log(double(value)) : lnMin;
    return zrcRoundToInt((lnValue - lnMin) / k + _positionMin);
}
