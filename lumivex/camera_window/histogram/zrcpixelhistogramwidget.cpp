/*
 * Runs the pixel-histogram window. It owns a bin model for the counts, a stat model for the mean
 * and mode table, and a worker thread that counts the pixels of submitted frames. Update passes
 * each frame to the worker. When the size, format or bit depth changes, Update first writes the
 * shown format into both models' headers and resets the spin box ranges, and only then submits the
 * frame together with an area. The worker's counts come back through onPixelCountExtracted, on the
 * worker thread, into the bin model that the plot draws. The plot's statistics come back through
 * onPixelStatChanged into the stat table.
 */
#include "histogram/zrcpixelhistogramwidget.h"

#include "acquisition/zrcacqbuffer.h"
#include "histogram/zrcpixelextractionthread.h"
#include "histogram/zrcpixelhistogrammodel.h"
#include "ui_zrcpixelhistogramwidget.h"
#include "zrcutil.h"

#include <QHeaderView>
#include <QSignalBlocker>

namespace {

// The format the window shows for a 16-bit format whose camera uses fewer bits.
quint64 displayFormat(quint64 format, unsigned long long bitDepth)
{
    struct Narrowing {
        quint64 format, bits10, bits12;
    };
    // A lookup only: a listed 16-bit format with a depth of 10 or 12 becomes its narrower format,
    // and any other format or depth (0, 8 or 16) is returned unchanged.
    static constexpr Narrowing narrowings[] = {
        {0x01100007, 0x01100003, 0x01100005}, // Mono16: Mono10, Mono12
        {0x0110002E, 0x0110000C, 0x01100010}, // BayerGR16
        {0x0110002F, 0x0110000D, 0x01100011}, // BayerRG16
        {0x01100030, 0x0110000E, 0x01100012}, // BayerGB16
        {0x01100031, 0x0110000F, 0x01100013}, // BayerBG16
    };
    for (const Narrowing &n : narrowings) {
        if (n.format != format)
            continue;
        if (bitDepth == 10)
            return n.bits10;
        if (bitDepth == 12)
            return n.bits12;
    }
    return format;
}

void setupTable(QTableView *table)
{
    table->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color:rgb(240, 240, 240) }"));
    table->verticalHeader()->hide();
    table->horizontalHeader()->setHighlightSections(false);
    table->setSortingEnabled(false);
    // Clicking selects one whole row at a time.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
}

} // namespace

ZrCPixelHistogramWidget::ZrCPixelHistogramWidget(const QString &name, QWidget *parent)
    : QWidget(parent, Qt::Window), ui(new Ui::ZrCPixelHistogramWidget)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Pixel Histogram (") + name + QStringLiteral(")"));
    // Closing the window deletes the widget, which runs the destructor.
    setAttribute(Qt::WA_DeleteOnClose);

    // Each model is parented to its table, so Qt deletes it together with the form's widgets.
    _model = new ZrCPixelHistogramModel(ui->tableViewPixel);
    ui->tableViewPixel->setModel(_model);
    // The plot is bound before any header data is set, so it sees the first headerDataChanged that
    // _setup causes.
    ui->graphView->SetModel(_model);
    _statModel = new ZrCPixelHistogramStatModel(ui->tableViewStat);
    ui->tableViewStat->setModel(_statModel);
    setupTable(ui->tableViewPixel);
    setupTable(ui->tableViewStat);
    ui->tableViewStat->horizontalHeader()->setFixedHeight(28);
    // Both tables share their width out: counts grow far beyond their first width.
    ui->tableViewStat->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->tableViewPixel->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    // The worker has no parent; the destructor deletes it.
    _worker = new ZrCPixelExtractionThread();
    // Direct: the counts are copied on the worker thread before it reuses its arrays.
    connect(_worker, &ZrCPixelExtractionThread::pixelCountReady, this,
            &ZrCPixelHistogramWidget::onPixelCountExtracted, Qt::DirectConnection);
    _worker->start(QThread::InheritPriority);
    // Changes made by _setupSpinboxes are blocked there, so only user edits reach
    // onSpinBoxValueChanged.
    for (QSpinBox *spin : {ui->spinOffsetX, ui->spinOffsetY, ui->spinWidth, ui->spinHeight})
        connect(spin, &QSpinBox::valueChanged, this,
                &ZrCPixelHistogramWidget::onSpinBoxValueChanged);
    // Statistics computed by the plot go into the rows of the stat table.
    connect(ui->graphView, &ZrCPixelHistogramPlot::pixelStatChanged, this,
            &ZrCPixelHistogramWidget::onPixelStatChanged);
}

ZrCPixelHistogramWidget::~ZrCPixelHistogramWidget()
{
    // The worker goes first, while _model still exists, because its direct connection writes into
    // _model.
    delete _worker;
    delete ui;
}

void ZrCPixelHistogramWidget::Update(ZrCAcqBuffer *frame, unsigned long long bitDepth)
{
    if (!frame)
        return;
    _ZR_BUFFER_INFO info;
    {
        // The frame is locked only long enough to copy its description.
        std::lock_guard<ZrCAcqBuffer> hold(*frame);
        info = frame->GetInfo();
    }
    const quint64 format = ZrCUtil::GetStandardPixelFormat(info.pixelFormat);
    // Same size, format and bit depth: the frame is submitted with a null QRect instead of an
    // area, and nothing is reset.
    if (info.width == quint64(_fullAoi.width()) && info.height == quint64(_fullAoi.height())
        && format == _pixelFormat && bitDepth == _bitDepth) {
        _worker->submit(frame, QRect());
        return;
    }
    // _setup runs before the frame goes out, so the models' format and the spin ranges match it.
    _setup(info.width, info.height, format, bitDepth);
    _pixelFormat = format;
    _bitDepth = bitDepth;
    // The first frame of a new shape goes out with the area chosen by the Full AOI box.
    _worker->submit(frame, ui->chkFullAOI->isChecked() ? _fullAoi : _spinBoxAoi());
}

void ZrCPixelHistogramWidget::_setup(quint64 width, quint64 height, quint64 pixelFormat,
                                     unsigned long long bitDepth)
{
    // The narrowed format goes to both models; the bin model's header change makes the plot
    // rebuild its curves and x axis.
    const QVariant shown = qulonglong(displayFormat(pixelFormat, bitDepth));
    _statModel->setHeaderData(0, Qt::Vertical, shown, ZrCPixelHistogramModel::PixelFormatRole);
    _model->setHeaderData(0, Qt::Horizontal, shown, ZrCPixelHistogramModel::PixelFormatRole);
    // The rectangle is built from corner points, so a width of 640 gives right = 639 and width() =
    // 640.
    _fullAoi = QRect(QPoint(0, 0), QPoint(int(width) - 1, int(height) - 1));
    _setupSpinboxes(_fullAoi);
}

void ZrCPixelHistogramWidget::_setupSpinboxes(const QRect &full)
{
    // Not tied to each other: an area reaching beyond the image is refused by the worker.
    ui->spinWidth->setRange(1, full.width());
    ui->spinHeight->setRange(1, full.height());
    ui->spinOffsetX->setRange(0, full.width());
    ui->spinOffsetY->setRange(0, full.height());
    // With "Full AOI" the boxes show the whole frame, so that unticking it measures that;
    // an area of the user's own stays (within the new ranges).
    if (ui->chkFullAOI->isChecked()) {
        // The blockers stop four valueChanged signals, each of which would submit an area set only
        // halfway.
        const QSignalBlocker blockX(ui->spinOffsetX), blockY(ui->spinOffsetY),
            blockWidth(ui->spinWidth), blockHeight(ui->spinHeight);
        ui->spinOffsetX->setValue(0);
        ui->spinOffsetY->setValue(0);
        ui->spinWidth->setValue(full.width());
        ui->spinHeight->setValue(full.height());
    }
}

QRect ZrCPixelHistogramWidget::_spinBoxAoi() const
{
    const int left = ui->spinOffsetX->value();
    const int top = ui->spinOffsetY->value();
    // Offset 10 with width 100 gives columns 10 to 109.
    return QRect(QPoint(left, top),
                 QPoint(left + ui->spinWidth->value() - 1, top + ui->spinHeight->value() - 1));
}

void ZrCPixelHistogramWidget::on_chkFullAOI_toggled(bool checked)
{
    // The spin boxes can only be edited while Full AOI is off.
    for (QSpinBox *spin : {ui->spinOffsetX, ui->spinOffsetY, ui->spinWidth, ui->spinHeight})
        spin->setEnabled(!checked);
    _worker->submit(checked ? _fullAoi : _spinBoxAoi());
}

// Any single box change submits the whole area the boxes now describe.
void ZrCPixelHistogramWidget::onSpinBoxValueChanged(int) { _worker->submit(_spinBoxAoi()); }

void ZrCPixelHistogramWidget::onPixelStatChanged(int color, double average, int modalPixel,
                                                 int modalPixelCount)
{
    // Colour 1 to 3 maps to stat rows 0 to 2; column 1 holds the mean, 2 the mode count and 3 the
    // mode value.
    const int row = color - 1;
    _statModel->setData(_statModel->index(row, 1), average);
    _statModel->setData(_statModel->index(row, 2), qulonglong(modalPixelCount));
    _statModel->setData(_statModel->index(row, 3), uint(modalPixel));
}

void ZrCPixelHistogramWidget::onPixelCountExtracted(QRect rect, qulonglong *pixelCountData0,
                                                    qulonglong *pixelCountData1,
                                                    qulonglong *pixelCountData2, int binCount)
{
    // Bundles the three band arrays, the area and the bin count into one value for the model's
    // HistogramDataRole, which takes no index.
    ZrCPixelHistogramData result;
    result.aoi = rect;
    result.counts0 = pixelCountData0;
    result.counts1 = pixelCountData1;
    result.counts2 = pixelCountData2;
    result.binCount = binCount;
    _model->setData(QModelIndex(), QVariant::fromValue(result),
                    ZrCPixelHistogramModel::HistogramDataRole);
}
