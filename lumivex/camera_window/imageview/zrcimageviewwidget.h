#pragma once
// The live-image area of a camera window: frames at a zoom from 1.25 % to 10000 %,
// scroll bars when the zoomed frame is larger than the area, a grid, the mouse
// position in frame pixels and the context menu of the window's tools.

#include "imageview/zrcimageviewrenderer.h"

#include <QList>
#include <QPoint>
#include <QProxyStyle>
#include <QRect>
#include <QWidget>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QScrollBar;
class ZrCAcqBuffer;

// Icons of the context menu at 30 pixels.
class ZrCMenuStyle : public QProxyStyle
{
    Q_OBJECT

public:
    ZrCMenuStyle() : QProxyStyle(static_cast<QStyle *>(nullptr)) {}
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
};

// Maps scroll position, zoom and mouse between the view and its renderer.
class ZrCImageViewController : public QObject
{
    Q_OBJECT

public:
    ZrCImageViewController(QScrollBar *vertical, QScrollBar *horizontal,
                           ZrCImageViewRenderer *renderer, QLabel *label,
                           QObject *parent = nullptr);

    void init(int width, int height, double zoom);
    void drawImage(const _ZR_BUFFER_INFO &info);
    void drawImage(const ZrCAcqBuffer *display);
    void update();
    void zoom(double zoom, QRect = QRect());
    void zoom(double zoom, QPoint);
    double zoomFactor() const { return _zoom; }
    void enableViewerGridLine(bool enable);
    void setViewerGridLineSpace(int space);
    void setViewerGridLineColor(ZRC_GRID_LINE_COLOR color);
    QSize getImageSize(bool scaled) const;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void cursorPosChange(QPoint cursorPos);

public slots:
    void _onScrollBarValueChanged(int value);
    void _onScrollBarRangeChanged(int minimum, int maximum);

private:
    bool _acceptFrame(const _ZR_BUFFER_INFO &info);
    void _frameShown(const _ZR_BUFFER_INFO &info);
    void _updateScrollBar();
    void _requestRender();
    void _emitCursorPos(QPoint position);
    // The frame pixel drawn at `position` along an axis of `size` frame pixels, the
    // position counted in zoomed pixels from the frame's edge (scroll value plus widget
    // position); -1 off the picture. The drawing and the mouse read-out both use it.
    int _framePixel(int position, int size) const;

    QScrollBar *_vertical;
    QScrollBar *_horizontal;
    QLabel *_label;
    int _width = -1;
    int _height = -1;
    // The size of the frame last shown; the picture ends at the smaller of it and the above.
    QSize _shown{-1, -1};
    double _zoom = 1.0;
    int _gridSpace = 32;
    ZrCImageViewRenderer *_renderer;
    // Last mouse position over the renderer in its own pixels; (-1, -1) outside.
    QPoint _mouse{-1, -1};
    // The frame column and row drawn at each widget column and row of the picture, and
    // the zoom, scroll position, frame size and picture size they were made for.
    struct PixelTables {
        double zoom = 0;
        QPoint scroll;
        QSize frame;
        QSize picture;
        QList<int> columns;
        QList<int> rows;
    } _tables;
};

class ZrCImageViewWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZrCImageViewWidget(QWidget *parent = nullptr);
    ~ZrCImageViewWidget() override;

    void ResizeViewer(int width, int height, int = 0);
    void DrawImage(const _ZR_BUFFER_INFO &info);
    // A display buffer of the acquisition, painted under its lock.
    void DrawImage(const ZrCAcqBuffer *display);
    void SetAssistantEnable(bool enable);
    QRect GetRenderWidgetRect() const;

    double zoomPercentage() const { return _zoomPercentage; }
    ZrCImageViewRenderer *renderer() const { return _renderer; }
    ZrCImageViewController *controller() const { return _controller; }
    QMenu *contextMenu() const { return _menu; }

signals:
    void cursorPosChange(QPoint cursorPos);
    void actionFeatureTreeShow();
    void actionViewerClose();
    void actionShowLUTWidget();
    void actionShowLineStatusWidget();
    void actionShowStrobeControllerWidget();
    void actionShowSequencerWidget();
    void actionShowIOConfigWidget();
    void zoomEvent(double zoomPercentage);
    void actionViewerActionsLoadMap();
    void actionViewerActionsSaveMap();
    void actionViewerActionGenerateMap();
    void actionViewerInitDefectPixelCorrection();
    void actionViewerSelectCustomMap(bool checked);
    void actionViewerSelectFactory(bool checked);
    void actionViewerActionEnableCorrection(bool checked);
    void actionViewerActionsLoadShadingMap();
    void actionViewerActionGenerateShadingMap();
    void actionViewerInitShadingCorrection();
    void actionViewerInitColorCorrection();
    void actionViewerSelectMap0(bool checked);
    void actionViewerSelectMap1(bool checked);
    void actionViewerSelectMap2(bool checked);
    void actionViewerActionShadingEnableCorrection(bool checked);
    void actionShowEventViewerWidget();
    void actionShowPixelHistogramWidget();
    void actionShowColorCorrectionWidget();
    void actionShowFileAccess();

public slots:
    void _onZoomIn();
    void _onZoomOut();
    void _onResetZoom();
    void _onZoomFitToScreen();
    void _onViewerInitDefectPixelCorection(bool CorrectionEnabled, bool isCustomMap,
                                           bool isParamlocked);
    void _onViewerInitShadingCorection(bool CorrectionEnabled, int mapIndex, bool isParamlocked);
    void _onViewerEnableColorCorrection(bool enable);
    void _onViewerEnableFileAccess(bool fileAccessEnabled);
    void _onViewerSelectCustomMap(bool checked);
    void _onViewerSelectFactory(bool checked);
    void _onViewerActionEnableCorrection(bool checked);
    void _onViewerSelectMap0(bool checked);
    void _onViewerSelectMap1(bool checked);
    void _onViewerSelectMap2(bool checked);
    void _onViewerActionShadingEnableCorrection(bool checked);
    void _onGridSize8(bool checked);
    void _onGridSize16(bool checked);
    void _onGridSize32(bool checked);
    void _onGridSize64(bool checked);
    void _onGridColorWhite(bool checked);
    void _onGridColorBlack(bool checked);
    void _onGridColorRed(bool checked);
    void _onGridColorBlue(bool checked);
    void _onGridColorGreen(bool checked);
    void _onGridLineEnable(bool enable);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void _buildForm();
    void _buildContextMenu();
    // Zooms to `percentage` from the current one, keeping the point under the mouse.
    void _zoomKeepingMouse(double percentage);

    double _zoomPercentage = 100.0;
    QMenu *_menu = nullptr;
    QAction *_zoomIn = nullptr;
    QAction *_zoomOut = nullptr;
    QMenu *_defectMenu = nullptr;
    QAction *_customMap = nullptr;
    QAction *_factoryMap = nullptr;
    QAction *_defectLoadMap = nullptr;
    QAction *_defectEnable = nullptr;
    QActionGroup *_defectMapGroup = nullptr;
    QMenu *_shadingMenu = nullptr;
    QAction *_shadingMaps[3] = {nullptr, nullptr, nullptr};
    QAction *_shadingEnable = nullptr;
    QAction *_shadingLoadMap = nullptr;
    QActionGroup *_shadingMapGroup = nullptr;
    QAction *_colorCorrection = nullptr;
    QAction *_fileAccess = nullptr;
    QActionGroup *_toolGroup = nullptr;
    ZrCMenuStyle *_menuStyle = nullptr;

    ZrCImageViewController *_controller = nullptr;
    ZrCImageViewRenderer *_renderer = nullptr;
    QLabel *_label = nullptr;
    QScrollBar *_vertical = nullptr;
    QScrollBar *_horizontal = nullptr;
};
