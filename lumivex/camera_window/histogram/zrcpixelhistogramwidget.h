#pragma once
// The pixel-histogram window of one camera: the distribution of pixel values inside an
// area of interest of the live image as a graph, a table of counts and the mean and
// mode of each band. The counting runs on the window's own worker thread.

#include <QRect>
#include <QWidget>

class ZrCAcqBuffer;
class ZrCPixelExtractionThread;
class ZrCPixelHistogramModel;
class ZrCPixelHistogramStatModel;

namespace Ui {
class ZrCPixelHistogramWidget;
}

class ZrCPixelHistogramWidget : public QWidget
{
    Q_OBJECT

public:
    ZrCPixelHistogramWidget(const QString &name, QWidget *parent = nullptr);
    // Stops the worker before the form goes.
    ~ZrCPixelHistogramWidget() override;

    // A displayed frame: its display buffer (read by the worker under the buffer's lock;
    // it must outlive this window) and the camera's bit depth (8, 10, 12 or 16; 0 when
    // unknown). A new size, format or bit depth resets the ranges and the models.
    void Update(ZrCAcqBuffer *frame, unsigned long long bitDepth);

private slots:
    void on_chkFullAOI_toggled(bool checked);
    void onSpinBoxValueChanged(int value);
    void onPixelStatChanged(int color, double average, int modalPixel, int modalPixelCount);
    // Runs on the worker thread, inside its emission: copies the counts into the model.
    void onPixelCountExtracted(QRect rect, qulonglong *pixelCountData0, qulonglong *pixelCountData1,
                               qulonglong *pixelCountData2, int binCount);

private:
    void _setup(quint64 width, quint64 height, quint64 pixelFormat, unsigned long long bitDepth);
    void _setupSpinboxes(const QRect &full);
    QRect _spinBoxAoi() const;

    Ui::ZrCPixelHistogramWidget *ui;
    ZrCPixelHistogramModel *_model;
    ZrCPixelHistogramStatModel *_statModel;
    quint64 _pixelFormat = 0;
    unsigned long long _bitDepth = 0;
    QRect _fullAoi;
    ZrCPixelExtractionThread *_worker;
};
