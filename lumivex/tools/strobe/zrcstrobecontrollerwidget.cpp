/*
 * Builds the strobe window. It finds the selector, duration, delay, polarity and exposure
 * features, then walks the selector entries, selecting each one to read it, and fills up to four
 * rows of boxes plus one plot waveform per channel, with the exposure as the first waveform. Each
 * box edit goes through _writeChannel (select, then write); a refused write puts the box back to
 * the value kept in _shown, and an accepted one is passed on to the plot. featureInvalidated for
 * the three strobe features is read back for the selected channel and shown without writing. Line
 * style and colour change only the plot.
 */
#include "strobe/zrcstrobecontrollerwidget.h"

#include "ui_zrcstrobecontrollerwidget.h"

#include "zrcfeaturemanager.h"
#include "zrcsliderbox.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// Rows in the form. Selector entries past the fourth are still selected and read, but they get no
// row, no waveform and no _channelValues entry.
constexpr int ChannelCount = 4;

// Style sheet for a colour button; red gives "background-color:rgb(255, 0, 0);".
QString colourStyle(const QColor &colour)
{
    return QStringLiteral("background-color:rgb(%1, %2, %3);")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue());
}

// Value and floating-point maximum of a feature, both 0 when its information cannot be
// read; for an enumeration the name of its current entry, "negative" when there is none.
struct FeatureReading {
    QString name;
    double value = 0;
    double maximum = 0;
    QString entry = QStringLiteral("negative");
};

// A null feature or a failed GetData returns the defaults. entry keeps "negative" when enumIndex
// is outside the entry list, so an unreadable polarity shows as inverted.
FeatureReading read(ZrCFeatureManager *manager, void *feature)
{
    FeatureReading reading;
    ZrCFeatureData data;
    if (!feature || !manager->GetData(feature, data, false, false))
        return reading;
    reading.name = QString::fromUtf8(data.info.name);
    reading.value = data.value.toDouble();
    reading.maximum = data.info.floatMax;
    const int index = data.info.enumIndex;
    if (index >= 0 && index < data.enumEntries.size())
        reading.entry = data.enumEntries.at(index);
    return reading;
}

} // namespace

// Qt::Window makes this a top-level window even with a parent, and WA_DeleteOnClose deletes it
// when it is closed.
ZrCStrobeControllerWidget::ZrCStrobeControllerWidget(ZrCFeatureManager *featureManager,
                                                     const QString &cameraName, QWidget *parent)
    : QWidget(parent, Qt::Window), ui(new Ui::ZrCStrobeControllerWidget),
      _featureManager(featureManager)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Strobe Controller (") + cameraName + QLatin1Char(')'));
    setAttribute(Qt::WA_DeleteOnClose);

    // Each list is indexed by row 0–3, matching the labels lblStrobe0–3 and the entries of _shown.
    _durationBoxes = {ui->sbDuration0, ui->sbDuration1, ui->sbDuration2, ui->sbDuration3};
    _delayBoxes = {ui->sbDelay0, ui->sbDelay1, ui->sbDelay2, ui->sbDelay3};
    _invBoxes = {ui->cmbInv0, ui->cmbInv1, ui->cmbInv2, ui->cmbInv3};
    const QList<QComboBox *> lineStyles = {ui->cmbLineStyle0, ui->cmbLineStyle1, ui->cmbLineStyle2,
                                           ui->cmbLineStyle3};
    const QList<QToolButton *> colours = {ui->btnColor0, ui->btnColor1, ui->btnColor2,
                                          ui->btnColor3};
    // A typed number reaches the camera once confirmed (Enter, Tab, focus leaving), as in
    // the feature tree: never the digits on the way to it.
    for (ZrCDoubleSliderBox *box : qAsConst(_delayBoxes)) {
        box->setKeyboardTracking(false);
        connect(box, SIGNAL(valueChanged(double)), this, SLOT(_onDelayValueChange(double)));
    }
    for (ZrCDoubleSliderBox *box : qAsConst(_durationBoxes)) {
        box->setKeyboardTracking(false);
        connect(box, SIGNAL(valueChanged(double)), this, SLOT(_onDurationValueChange(double)));
    }
    // Check boxes have no keyboard tracking; each toggle is written at once.
    for (QCheckBox *box : qAsConst(_invBoxes))
        connect(box, SIGNAL(toggled(bool)), this, SLOT(_onInvCheckBoxChange(bool)));
    // Combo boxes and colour buttons are not kept in lists; _channelOf finds their row by object
    // name.
    for (QComboBox *combo : lineStyles)
        connect(combo, SIGNAL(currentIndexChanged(int)), this,
                SLOT(_onLineStyleCheckBoxChange(int)));
    for (QToolButton *button : colours)
        connect(button, SIGNAL(clicked(bool)), this, SLOT(_onColorButtonClicked(bool)));
    connect(ui->StrobeControlPlot, SIGNAL(lineHovered(QString, QString, QString)), this,
            SLOT(_onLineHovered(QString, QString, QString)));
    // Lets a change made on the camera side be shown again; only the three strobe features are
    // handled.
    connect(_featureManager, SIGNAL(featureInvalidated(QString)), this,
            SLOT(_onFeatureInvalidated(QString)));

    // Must run before the two setups below: they address plot waveforms by the row label text,
    // which _init fills in.
    _init();
    _setupLineStyleComboBox();
    _setupColorBtn();
}

ZrCStrobeControllerWidget::~ZrCStrobeControllerWidget() { delete ui; }

void ZrCStrobeControllerWidget::_init()
{
    _selector = _featureManager->FindByName("StrobeSelector");
    _duration = _featureManager->FindByName("StrobeDuration");
    _delay = _featureManager->FindByName("StrobeDelay");
    _polarity = _featureManager->FindByName("StrobePolarity");
    _exposure = _featureManager->FindByName("ExposureTime");

    // The exposure becomes waveform 0 with no row: a positive pulse from 0 lasting the exposure
    // value, with no delay. The display range spans exactly that pulse.
    FeatureReading exposure = read(_featureManager, _exposure);
    // Keeps a usable waveform name when the exposure cannot be read.
    if (exposure.name.isEmpty())
        exposure.name = QStringLiteral("ExposureTime");
    _addStrobeControl(0, exposure.name, exposure.value, exposure.maximum, 0, 0,
                      QStringLiteral("positive"));
    ui->StrobeControlPlot->setStrobeColor(exposure.name, Qt::white);
    ui->StrobeControlPlot->setStrobePenStyle(exposure.name, Qt::SolidLine);
    ui->StrobeControlPlot->setDisplayRange(0, exposure.value);

    // Selecting each channel to read it is the only write of the walk.
    QString entry;
    long long entryValue = 0;
    // Stops at the first entry EnumSubFeatures does not give or the first refused selection. The
    // selector is written with the entry's position i, while _onFeatureInvalidated reads it back
    // as an entry value and maps it through _channelValues.
    for (int i = 0; _selector && _featureManager->EnumSubFeatures(_selector, i, entry, entryValue);
         ++i) {
        if (!_featureManager->SetValue(_selector, QVariant(i)))
            break;
        const FeatureReading duration = read(_featureManager, _duration);
        const FeatureReading delay = read(_featureManager, _delay);
        const FeatureReading polarity = read(_featureManager, _polarity);
        // Only rows that have widgets get a value, so the index in _channelValues is the row
        // number.
        if (i < ChannelCount)
            _channelValues << entryValue;
        // Index i + 1 because index 0 is taken by the exposure waveform.
        _addStrobeControl(i + 1, entry, duration.value, duration.maximum, delay.value,
                          delay.maximum, polarity.entry);
    }
}

void ZrCStrobeControllerWidget::_addStrobeControl(int index, const QString &name, double duration,
                                                  double maxDuration, double delay, double maxDelay,
                                                  const QString &polarity)
{
    // Anything but "positive" counts as inverted, including the "negative" default of an
    // unreadable polarity.
    const bool inverted = polarity != QLatin1String("positive");
    if (index > ChannelCount)
        return;
    if (index >= 1) {
        // Filled with their signals blocked: showing a camera value writes nothing back.
        const int row = index - 1;
        // The entry name shown in the label is the key later used by _channelName to address this
        // row's waveform in the plot.
        findChild<QLabel *>(QStringLiteral("lblStrobe%1").arg(row))->setText(name);
        ZrCDoubleSliderBox *durationBox = _durationBoxes[row];
        ZrCDoubleSliderBox *delayBox = _delayBoxes[row];
        {
            const QSignalBlocker blockDuration(durationBox);
            const QSignalBlocker blockDelay(delayBox);
            const QSignalBlocker blockInv(_invBoxes[row]);
            durationBox->setRange(0, maxDuration, 0, 0);
            durationBox->setValue(duration);
            delayBox->setRange(0, maxDelay, 0, 0);
            delayBox->setValue(delay);
            _invBoxes[row]->setChecked(inverted);
        }
        // Taken back from the boxes after setValue, so that a later refused write restores exactly
        // what the boxes showed.
        _shown[row] = {durationBox->value(), delayBox->value(), inverted};
    }
    ZrCStrobeControlPlot *plot = ui->StrobeControlPlot;
    plot->addStrobe(name);
    // Each maximum is set before its value because the plot ignores a duration or delay above the
    // stored maximum.
    plot->setMaxDuration(name, maxDuration);
    plot->setStrobeDuration(name, duration);
    plot->setMaxDelay(name, maxDelay);
    plot->setStrobeDelay(name, delay);
    // The plot takes "positive", the opposite of inverted.
    plot->setStrobePolarity(name, !inverted);
}

QString ZrCStrobeControllerWidget::_channelName(int channel) const
{
    return findChild<QLabel *>(QStringLiteral("lblStrobe%1").arg(channel))->text();
}

// Boxes and check boxes are matched by pointer; the combo and colour buttons are matched by object
// name. A null sender or an unknown widget gives -1.
int ZrCStrobeControllerWidget::_channelOf(QObject *sender) const
{
    for (int c = 0; c < ChannelCount; ++c)
        if (sender == _durationBoxes[c] || sender == _delayBoxes[c] || sender == _invBoxes[c])
            return c;
    const QString name = sender ? sender->objectName() : QString();
    for (int c = 0; c < ChannelCount; ++c)
        if (name == QStringLiteral("cmbLineStyle%1").arg(c)
            || name == QStringLiteral("btnColor%1").arg(c))
            return c;
    return -1;
}

// The row number is the selector value. Because of &&, the feature is not written when the
// selection is refused.
bool ZrCStrobeControllerWidget::_writeChannel(int channel, void *feature, const QVariant &value)
{
    // A value written after a refused selection would land in another channel.
    return _featureManager->SetValue(_selector, QVariant(channel))
        && _featureManager->SetValue(feature, value);
}

// sender() is set only when this runs as a slot; a direct call finds no row and does nothing.
void ZrCStrobeControllerWidget::_onDurationValueChange(double value)
{
    const int channel = _channelOf(sender());
    if (channel >= 0)
        _updateStrobeDuration(channel, value, true);
}

void ZrCStrobeControllerWidget::_onDelayValueChange(double value)
{
    const int channel = _channelOf(sender());
    if (channel >= 0)
        _updateStrobeDelay(channel, value, true);
}

void ZrCStrobeControllerWidget::_onInvCheckBoxChange(bool bChecked)
{
    const int channel = _channelOf(sender());
    if (channel >= 0)
        _updateStrobePolarity(channel, bChecked, true);
}

void ZrCStrobeControllerWidget::_updateStrobeDuration(int channel, double value, bool write)
{
    _updateStrobeTime(channel, value, write, false);
}

void ZrCStrobeControllerWidget::_updateStrobeDelay(int channel, double value, bool write)
{
    _updateStrobeTime(channel, value, write, true);
}

// shown refers into _shown. With write false (a camera-side change), the box value is taken as is.
// On a refused write, the box is restored with signals blocked so the restore does not trigger
// another write, and the plot is left alone.
void ZrCStrobeControllerWidget::_updateStrobeTime(int channel, double value, bool write, bool delay)
{
    ZrCDoubleSliderBox *box = delay ? _delayBoxes[channel] : _durationBoxes[channel];
    double &shown = delay ? _shown[channel].delay : _shown[channel].duration;
    if (write && !_writeChannel(channel, delay ? _delay : _duration, value)) {
        // Refused: the box and the plot keep what the camera holds.
        const QSignalBlocker blocker(box);
        box->setValue(shown);
        return;
    }
    // Stores what the box holds, which becomes the value to restore after a later refusal.
    shown = box->value();
    if (delay)
        ui->StrobeControlPlot->setStrobeDelay(_channelName(channel), value);
    else
        ui->StrobeControlPlot->setStrobeDuration(_channelName(channel), value);
}

// Polarity is written as 1 for inverted and 0 otherwise; a refusal restores the check box silently
// from _shown.
void ZrCStrobeControllerWidget::_updateStrobePolarity(int channel, bool inverted, bool write)
{
    if (write && !_writeChannel(channel, _polarity, QVariant(inverted ? 1 : 0))) {
        const QSignalBlocker blocker(_invBoxes[channel]);
        _invBoxes[channel]->setChecked(_shown[channel].inverted);
        return;
    }
    _shown[channel].inverted = inverted;
    ui->StrobeControlPlot->setStrobePolarity(_channelName(channel), !inverted);
}

// Combo item 0 is Qt::SolidLine (value 1), so the pen style is the index + 1.
void ZrCStrobeControllerWidget::_onLineStyleCheckBoxChange(int index)
{
    const int channel = _channelOf(sender());
    if (channel >= 0)
        ui->StrobeControlPlot->setStrobePenStyle(_channelName(channel), Qt::PenStyle(index + 1));
}

void ZrCStrobeControllerWidget::_onColorButtonClicked(bool)
{
    auto *button = qobject_cast<QToolButton *>(sender());
    const int channel = _channelOf(button);
    if (channel < 0)
        return;
    // An invalid colour means the dialog was cancelled; the button and the plot keep their colour.
    const QColor colour = QColorDialog::getColor();
    if (!colour.isValid())
        return;
    button->setStyleSheet(colourStyle(colour));
    ui->StrobeControlPlot->setStrobeColor(_channelName(channel), colour);
}

// Names are matched without regard to case; any other feature is ignored.
void ZrCStrobeControllerWidget::_onFeatureInvalidated(QString featureName)
{
    void *feature = nullptr;
    if (featureName.compare(QLatin1String("StrobePolarity"), Qt::CaseInsensitive) == 0)
        feature = _polarity;
    else if (featureName.compare(QLatin1String("StrobeDelay"), Qt::CaseInsensitive) == 0)
        feature = _delay;
    else if (featureName.compare(QLatin1String("StrobeDuration"), Qt::CaseInsensitive) == 0)
        feature = _duration;
    else
        return;

    // The selector names the channel by its entry's value; rows go by entry position. A
    // value that cannot be read changes nothing rather than showing a guess.
    QVariant selected;
    if (!feature || !_featureManager->GetValue(_selector, selected, false, false)
        || !selected.isValid())
        return;
    // With _channelValues {10, 11, 12, 13} and the selector reading 12, the row is 2. A value with
    // no row is ignored.
    const int channel = int(_channelValues.indexOf(selected.toLongLong()));
    if (channel < 0)
        return;
    QVariant value;
    if (!_featureManager->GetValue(feature, value, false, false) || !value.isValid())
        return;

    // A nonzero polarity counts as inverted. The check box is set silently, then the update runs
    // with write false to refresh _shown and the plot.
    if (feature == _polarity) {
        const bool inverted = value.toLongLong() != 0;
        {
            const QSignalBlocker blocker(_invBoxes[channel]);
            _invBoxes[channel]->setChecked(inverted);
        }
        _updateStrobePolarity(channel, inverted, false);
        return;
    }
    // The box is set silently first so that the update below, with write false, stores its value
    // in _shown without writing to the camera.
    ZrCDoubleSliderBox *box = feature == _delay ? _delayBoxes[channel] : _durationBoxes[channel];
    {
        const QSignalBlocker blocker(box);
        box->setValue(value.toDouble());
    }
    if (feature == _delay)
        _updateStrobeDelay(channel, value.toDouble(), false);
    else
        _updateStrobeDuration(channel, value.toDouble(), false);
}

void ZrCStrobeControllerWidget::_onLineHovered(const QString &lineId, const QString &state,
                                               const QString &timeStamp)
{
    ui->statusBar->Update(lineId, state, timeStamp);
}

// Builds one icon for each pen style from Qt::SolidLine to Qt::DashDotDotLine, five in all. Every
// combo gets all five in that order.
void ZrCStrobeControllerWidget::_setupLineStyleComboBox()
{
    const QList<QComboBox *> combos = {ui->cmbLineStyle0, ui->cmbLineStyle1, ui->cmbLineStyle2,
                                       ui->cmbLineStyle3};
    QList<QIcon> icons;
    for (int style = Qt::SolidLine; style <= Qt::DashDotDotLine; ++style) {
        QPixmap pixmap(50, 18);
        pixmap.fill(Qt::white);
        QPainter painter(&pixmap);
        painter.setPen(
            QPen(QBrush(Qt::black), 2.5, Qt::PenStyle(style), Qt::SquareCap, Qt::BevelJoin));
        painter.drawLine(2, 10, 46, 10);
        icons << QIcon(pixmap);
    }
    for (QComboBox *combo : combos) {
        combo->setEditable(false);
        combo->setIconSize(QSize(50, 22));
        combo->setMinimumWidth(60);
        for (const QIcon &icon : qAsConst(icons))
            combo->addItem(icon, QString());
    }
    // Start items per row. They map to pen styles 1, 5, 2 and 4: solid, dash-dot-dot, dash and
    // dash-dot.
    const int indexes[ChannelCount] = {0, 4, 1, 3};
    for (int c = 0; c < ChannelCount; ++c) {
        combos[c]->setCurrentIndex(indexes[c]);
        // Set directly as well, because a combo already at index 0 emits no change signal for
        // setCurrentIndex(0).
        ui->StrobeControlPlot->setStrobePenStyle(_channelName(c), Qt::PenStyle(indexes[c] + 1));
    }
}

// Rows 0–3 start red, blue, yellow and green, on both the button and the waveform.
void ZrCStrobeControllerWidget::_setupColorBtn()
{
    const QList<QToolButton *> buttons = {ui->btnColor0, ui->btnColor1, ui->btnColor2,
                                          ui->btnColor3};
    const QColor colours[ChannelCount] = {Qt::red, Qt::blue, Qt::yellow, Qt::green};
    for (int c = 0; c < ChannelCount; ++c) {
        buttons[c]->setStyleSheet(colourStyle(colours[c]));
        ui->StrobeControlPlot->setStrobeColor(_channelName(c), colours[c]);
    }
}
