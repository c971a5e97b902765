/*
 * Lets the user pick up to eight camera lines, one per graph selector, and plots their states over
 * time. _init reads the line names and entry values from the selector, fills each combo with Off
 * followed by the names, and restores each graph's last choice from settings. Only then does it
 * connect the combos; a change shows or hides the trace, relabels it and stores the choice. Start
 * runs a polling timer that reads the combined status word once per interval and feeds each chosen
 * line's bit to its trace; Pause and Reset stop it.
 */
#include "linestatus/zrclinestatuswidget.h"

#include "ui_zrclinestatuswidget.h"

#include "zrcfeaturemanager.h"
#include "zrclinestatusbit.h"
#include "zrcsettings.h"

#include <QComboBox>
#include <QVariant>

namespace {

constexpr int GraphCount = 8;

// Settings keys are 1-based, so graph 1 is stored under LSGraph1.
QString settingsKey(int k) { return QStringLiteral("LSGraph%1").arg(k); }

bool isOff(const QString &name)
{
    // Case-insensitive, so the combo's Off entry matches.
    return name.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0;
}

} // namespace

ZrCLineStatusWidget::ZrCLineStatusWidget(ZrCFeatureManager *featureManager,
                                         const QString &cameraName, QWidget *parent)
    : QWidget(parent, Qt::Window), ui(new Ui::ZrCLineStatusWidget), _featureManager(featureManager),
      _pollingTimer(this)
{
    ui->setupUi(this);
    _pollingTimer.setObjectName(QStringLiteral("pollingTimer"));
    setWindowTitle(QStringLiteral("Line Status (") + cameraName + QLatin1Char(')'));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::ClickFocus);

    _init();

    connect(ui->LineStatusPlot, &ZrCLineStatusPlot::lineHovered, this,
            &ZrCLineStatusWidget::_onLineHovered);
    // The timer runs only after Start, so nothing is polled before then.
    connect(&_pollingTimer, &QTimer::timeout, this, &ZrCLineStatusWidget::_onTimeOut);
}

ZrCLineStatusWidget::~ZrCLineStatusWidget()
{
    _pollingTimer.stop();
    delete ui;
}

void ZrCLineStatusWidget::_init()
{
    _selector = _featureManager->FindByName("LineSelector");
    _status = _featureManager->FindByName("LineStatusAll");
    // Without either feature no names are read and the combos are left empty.
    if (!_selector || !_status)
        return;

    QString name;
    long long value = 0;
    for (int i = 0; _featureManager->EnumSubFeatures(_selector, i, name, value); ++i) {
        _lineNames << name;
        _lineValues << value;
    }

    const QList<QComboBox *> selectors = {ui->cmbGraph1, ui->cmbGraph2, ui->cmbGraph3,
                                          ui->cmbGraph4, ui->cmbGraph5, ui->cmbGraph6,
                                          ui->cmbGraph7, ui->cmbGraph8};
    for (QComboBox *selector : selectors) {
        // Index 0 is Off, so line i of the selector sits at combo index i + 1.
        selector->addItem(QStringLiteral("Off"));
        selector->addItems(_lineNames);
    }
    for (int k = 1; k <= GraphCount; ++k) {
        const QString stored = ZrCSettings::getInstance()
                                   .Get(QStringLiteral("Settings"), settingsKey(k), QString())
                                   .toString();
        // A stored name that is not among the lines, such as Off or a line this camera lacks,
        // leaves the combo at Off.
        const int position = _lineNames.indexOf(stored);
        if (position >= 0)
            selectors[k - 1]->setCurrentIndex(position + 1);
    }
    for (int k = 1; k <= GraphCount; ++k) {
        const QString text = selectors[k - 1]->currentText();
        // Only hidden traces need a call, since graphs start visible; every trace still gets its
        // label or an empty one.
        if (isOff(text))
            ui->LineStatusPlot->setLineVisible(unsigned(k - 1), false);
        ui->LineStatusPlot->updateLineLabel(unsigned(k - 1), isOff(text) ? QString() : text);
    }

    using Handler = void (ZrCLineStatusWidget::*)(QString);
    const Handler handlers[GraphCount] = {
        &ZrCLineStatusWidget::_onCmbGraph1Changed, &ZrCLineStatusWidget::_onCmbGraph2Changed,
        &ZrCLineStatusWidget::_onCmbGraph3Changed, &ZrCLineStatusWidget::_onCmbGraph4Changed,
        &ZrCLineStatusWidget::_onCmbGraph5Changed, &ZrCLineStatusWidget::_onCmbGraph6Changed,
        &ZrCLineStatusWidget::_onCmbGraph7Changed, &ZrCLineStatusWidget::_onCmbGraph8Changed};
    // Connected after restoring, so the restore neither triggers the handlers nor rewrites the
    // settings.
    for (int k = 0; k < GraphCount; ++k) {
        QComboBox *selector = selectors[k];
        const Handler handler = handlers[k];
        connect(
            selector, &QComboBox::currentIndexChanged, this,
            [this, selector, handler](int index) { (this->*handler)(selector->itemText(index)); });
    }
}

void ZrCLineStatusWidget::_onGraphChanged(int k, const QString &name)
{
    const unsigned int graph = unsigned(k - 1);
    if (isOff(name)) {
        ui->LineStatusPlot->setLineVisible(graph, false);
        ui->LineStatusPlot->updateLineLabel(graph, QString());
    } else {
        ui->LineStatusPlot->setLineVisible(graph, true);
        ui->LineStatusPlot->updateLineLabel(graph, name);
    }
    // The text is stored as chosen, Off included, and _init reads it back next time.
    ZrCSettings::getInstance().Set(QStringLiteral("Settings"), settingsKey(k), name);
}

void ZrCLineStatusWidget::_onCmbGraph1Changed(QString name) { _onGraphChanged(1, name); }
void ZrCLineStatusWidget::_onCmbGraph2Changed(QString name) { _onGraphChanged(2, name); }
void ZrCLineStatusWidget::_onCmbGraph3Changed(QString name) { _onGraphChanged(3, name); }
void ZrCLineStatusWidget::_onCmbGraph4Changed(QString name) { _onGraphChanged(4, name); }
void ZrCLineStatusWidget::_onCmbGraph5Changed(QString name) { _onGraphChanged(5, name); }
void ZrCLineStatusWidget::_onCmbGraph6Changed(QString name) { _onGraphChanged(6, name); }
void ZrCLineStatusWidget::_onCmbGraph7Changed(QString name) { _onGraphChanged(7, name); }
void ZrCLineStatusWidget::_onCmbGraph8Changed(QString name) { _onGraphChanged(8, name); }

void ZrCLineStatusWidget::_onTimeOut()
{
    QVariant value;
    if (!_featureManager->GetValue(_status, value, false, true) || !value.isValid())
        return;
    const quint64 bits = quint64(value.toLongLong());
    const QComboBox *selectors[GraphCount] = {ui->cmbGraph1, ui->cmbGraph2, ui->cmbGraph3,
                                              ui->cmbGraph4, ui->cmbGraph5, ui->cmbGraph6,
                                              ui->cmbGraph7, ui->cmbGraph8};
    for (int k = 0; k < GraphCount; ++k) {
        const int entry = selectors[k]->currentIndex();
        // Index 0 is Off and indexes beyond _lineValues are skipped, so entry - 1 is always a
        // valid position.
        if (entry <= 0 || entry > _lineValues.size())
            continue;
        ui->LineStatusPlot->updateLineStatus(unsigned(k),
                                             ZrCLineStatusBit(bits, _lineValues[entry - 1]));
    }
}

void ZrCLineStatusWidget::_onLineHovered(const QString &lineId, const QString &state,
                                         const QString &timeStamp)
{
    ui->statusBar->Update(lineId, state, timeStamp);
}

void ZrCLineStatusWidget::on_btnStart_clicked()
{
    // Dragging is off while polling because each new point slides the x range to the newest time.
    ui->LineStatusPlot->enableDrag(false);
    ui->btnStart->setEnabled(false);
    ui->btnPause->setEnabled(true);
    // The interval comes from the spin box, in milliseconds.
    _pollingTimer.start(ui->spinInterval->value());
}

void ZrCLineStatusWidget::on_btnPause_clicked()
{
    ui->LineStatusPlot->enableDrag(true);
    _pollingTimer.stop();
    ui->btnPause->setEnabled(false);
    ui->btnStart->setEnabled(true);
}

void ZrCLineStatusWidget::on_btnReset_clicked()
{
    _pollingTimer.stop();
    ui->btnPause->setEnabled(false);
    ui->btnStart->setEnabled(true);
    // Also clears the traces and restarts the time base at the next point.
    ui->LineStatusPlot->reset();
}

void ZrCLineStatusWidget::on_spinInterval_valueChanged(int value)
{
    _pollingTimer.setInterval(value);
}
