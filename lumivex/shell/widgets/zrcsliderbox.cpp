#include "zrcsliderbox.h"

#include "zrcslider.h"
#include "zrcspinbox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace {

// Layout of both boxes: always 22 pixels high, the slider or the spin box first.
void layOut(QWidget *box, QWidget *spinBox, QWidget *slider, bool sliderFirst)
{
    box->setAutoFillBackground(true);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    box->setMinimumSize(0, 22);
    box->setMaximumSize(16777215, 22);
    for (QWidget *child : {spinBox, slider}) {
        child->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        child->setMinimumWidth(60);
        child->setFocusPolicy(Qt::StrongFocus);
        child->installEventFilter(box);
    }
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 2, 0);
    layout->setSpacing(6);
    QWidget *first = sliderFirst ? slider : spinBox;
    QWidget *second = sliderFirst ? spinBox : slider;
    layout->addWidget(first);
    layout->addWidget(second);
    QWidget::setTabOrder(first, second);
    box->setFocusProxy(first);
}

// Focus moving between the two children is no focus-out of the box; Return or
// Enter ends its focus-out reports for good. Returns whether to emit focusOut(); what
// was typed is the value by then (keyboard tracking may be off, and the spin box's own
// focus-out, which would take it, comes only after this filter).
bool isBoxFocusOut(QEvent *event, QAbstractSpinBox *spinBox, const QWidget *slider,
                   bool &emitFocusOut)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            emitFocusOut = false;
    } else if (event->type() == QEvent::FocusOut) {
        if (!emitFocusOut || spinBox->hasFocus() || slider->hasFocus())
            return false;
        spinBox->interpretText();
        return true;
    }
    return false;
}

} // namespace

// --- ZrCSliderBox ---

ZrCSliderBox::ZrCSliderBox(QWidget *parent, bool sliderFirst) : QWidget(parent)
{
    // Children are made in tab order: the focus chain keeps it when the box moves
    // to another parent.
    if (sliderFirst)
        _slider = new QSlider(Qt::Horizontal, this);
    _spinBox = new ZrCSpinBox(this);
    if (!sliderFirst)
        _slider = new QSlider(Qt::Horizontal, this);
    layOut(this, _spinBox, _slider, sliderFirst);
    _spinBox->setSingleStep(1);
    _slider->setSingleStep(1);
    connect(_slider, &QSlider::valueChanged, this, &ZrCSliderBox::_onSliderValueChanged);
    connect(_spinBox, &QSpinBox::valueChanged, this, &ZrCSliderBox::_onSpinBoxChanged);
}

void ZrCSliderBox::setRange(int minimum, int maximum)
{
    _spinBox->setRange(minimum, maximum);
    _slider->setRange(minimum, maximum);
}

void ZrCSliderBox::setSingleStep(int step)
{
    _slider->setSingleStep(step);
    _spinBox->setSingleStep(step);
}

void ZrCSliderBox::setValue(int value) { _spinBox->setValue(value); }
void ZrCSliderBox::setSuffix(const QString &suffix) { _spinBox->setSuffix(suffix); }
void ZrCSliderBox::setKeyboardTracking(bool enable) { _spinBox->setKeyboardTracking(enable); }
int ZrCSliderBox::minimum() const { return _spinBox->minimum(); }
int ZrCSliderBox::maximum() const { return _spinBox->maximum(); }
int ZrCSliderBox::value() const { return _spinBox->value(); }

bool ZrCSliderBox::eventFilter(QObject *watched, QEvent *event)
{
    if (isBoxFocusOut(event, _spinBox, _slider, _emitFocusOut))
        emit focusOut();
    return QWidget::eventFilter(watched, event);
}

void ZrCSliderBox::_onSliderValueChanged(int value)
{
    // Snap to the step grid counted from the minimum.
    const int minimum = _slider->minimum();
    const int step = qMax(1, _slider->singleStep());
    _spinBox->setValue(((value - minimum) + step / 2) / step * step + minimum);
}

void ZrCSliderBox::_onSpinBoxChanged(int value)
{
    {
        const QSignalBlocker blocker(_slider);
        _slider->setValue(value);
    }
    emit valueChanged(value);
}

// --- ZrCDoubleSliderBox ---

ZrCDoubleSliderBox::ZrCDoubleSliderBox(QWidget *parent, bool sliderFirst) : QWidget(parent)
{
    if (sliderFirst)
        _slider = new ZrCSlider(Qt::Horizontal, this);
    _spinBox = new ZrCDoubleSpinBox(this);
    if (!sliderFirst)
        _slider = new ZrCSlider(Qt::Horizontal, this);
    layOut(this, _spinBox, _slider, sliderFirst);
    _spinBox->setSingleStep(1.0);
    _slider->setSingleStep(1);
    connect(_slider, &ZrCSlider::ValueChanged, this, &ZrCDoubleSliderBox::_onSliderValueChanged);
    connect(_spinBox, &QDoubleSpinBox::valueChanged, this,
            &ZrCDoubleSliderBox::_onDoubleSpinBoxChanged);
}

void ZrCDoubleSliderBox::setSingleStep(double step)
{
    if (step == 0.0)
        step = 0.01;
    // Steps above 2 would round the scale to 0; the slider then moves in whole units
    // and its values snap to the step. A key press moves it by one step.
    _scale = qMax(1, zrcRoundToInt(1.0 / step));
    _spinBox->setSingleStep(step);
    _slider->SetSingleStep(qMax(1, zrcRoundToInt(step * _scale)));
}

void ZrCDoubleSliderBox::setRange(double minimum, double maximum, double positionMin,
                                  double positionMax)
{
    _slider->SetRange(zrcRoundToInt(minimum * _scale), zrcRoundToInt(maximum * _scale),
                      int(positionMin), int(positionMax));
    _spinBox->setRange(minimum, maximum);
}

void ZrCDoubleSliderBox::setValue(double value) { _spinBox->setValue(value); }
void ZrCDoubleSliderBox::setSuffix(const QString &suffix) { _spinBox->setSuffix(suffix); }
void ZrCDoubleSliderBox::setKeyboardTracking(bool enable) { _spinBox->setKeyboardTracking(enable); }
double ZrCDoubleSliderBox::minimum() const { return _spinBox->minimum(); }
double ZrCDoubleSliderBox::maximum() const { return _spinBox->maximum(); }
double ZrCDoubleSliderBox::value() const { return _spinBox->value(); }

bool ZrCDoubleSliderBox::eventFilter(QObject *watched, QEvent *event)
{
    if (isBoxFocusOut(event, _spinBox, _slider, _emitFocusOut))
        emit focusOut();
    return QWidget::eventFilter(watched, event);
}

void ZrCDoubleSliderBox::_onSliderValueChanged(int value)
{
    double number = value / _scale;
    // A step wider than a slider unit: only values on the step grid counted from the
    // minimum are set (a camera refuses the others).
    const double step = _spinBox->singleStep();
    if (step * _scale > 1.0) {
        const double minimum = _spinBox->minimum();
        number = minimum + std::round((number - minimum) / step) * step;
    }
    _spinBox->setValue(number);
}

void ZrCDoubleSliderBox::_onDoubleSpinBoxChanged(double value)
{
    {
        const QSignalBlocker blocker(_slider);
        _slider->SetValue(zrcRoundToInt(value * _scale));
    }
    emit valueChanged(value);
}
