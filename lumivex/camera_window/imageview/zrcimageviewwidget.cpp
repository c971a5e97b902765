/*
 * Builds the camera image view. ZrCImageViewWidget lays out a label, the renderer and two scroll
 * bars, owns the context menu and the zoom percentage, and forwards frames and settings to a
 * controller. The controller keeps the frame size and zoom factor, sets the scroll bar ranges from
 * them, and turns the scroll position into per-widget-pixel column and row tables for the
 * renderer. It caches those tables until the zoom, scroll, frame size or target size changes. It
 * also watches the renderer's mouse events to report the frame pixel under the cursor, or (-1, -1)
 * when there is none. Many menu entries only re-emit a signal; the zoom, grid and correction
 * entries change state here.
 */
#include "imageview/zrcimageviewwidget.h"

#include "acquisition/zrcacqbuffer.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Zoom bounds in percent; zooming in or out clamps to them and disables that action at the bound.
constexpr double MinZoomPercentage = 1.25;
constexpr double MaxZoomPercentage = 10000.0;

// Nearest integer, halves away from zero.
int roundInt(double x) { return int(std::round(x)); }

// Shared by the main menu and each submenu; _buildContextMenu sets it on every submenu separately.
const char *const MenuStyleSheet =
    "QMenu { background-color: white; margin: 2px; }"
    "QMenu::item { width: 160px; height: 30px; padding: 2px 10px 2px 40px;"
    " background-color: transparent; spacing: 10px; }"
    "QMenu::item:selected { border-color: darkblue; color: white;"
    " background: rgba(53, 120, 191, 150); }";

} // namespace

// --- ZrCMenuStyle ---

int ZrCMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                              const QWidget *widget) const
{
    // 30-pixel icons and check indicators, the same as the 30-pixel item height in MenuStyleSheet.
    if (metric == QStyle::PM_SmallIconSize || metric == QStyle::PM_IndicatorWidth)
        return 30;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

// --- ZrCImageViewController ---

ZrCImageViewController::ZrCImageViewController(QScrollBar *vertical, QScrollBar *horizontal,
                                               ZrCImageViewRenderer *renderer, QLabel *label,
                                               QObject *parent)
    : QObject(parent), _vertical(vertical), _horizontal(horizontal), _label(label),
      _renderer(renderer)
{
    // A value change on either bar re-renders and re-reports the cursor; a range change only
    // re-reports the cursor.
    for (QScrollBar *bar : {_vertical, _horizontal}) {
        connect(bar, &QScrollBar::valueChanged, this,
                &ZrCImageViewController::_onScrollBarValueChanged);
        connect(bar, &QScrollBar::rangeChanged, this,
                &ZrCImageViewController::_onScrollBarRangeChanged);
    }
    // Sends the renderer's mouse moves and leave events through eventFilter.
    _renderer->installEventFilter(this);
}

void ZrCImageViewController::init(int width, int height, double zoom)
{
    // A zero size shows the label instead and keeps the previous size and zoom.
    if (width == 0 || height == 0) {
        _renderer->hide();
        _label->show();
        return;
    }
    _width = width;
    _height = height;
    // _shown starts at the full size, and _frameShown compares later frames against it.
    _shown = QSize(width, height);
    _zoom = zoom;
    // The target is truncated to whole pixels: 1000 at a zoom of 1.25 gives 1250.
    _renderer->init(int(width * zoom), int(height * zoom));
    _renderer->show();
    _label->hide();
}

bool ZrCImageViewController::_acceptFrame(const _ZR_BUFFER_INFO &info)
{
    if (info.width != 0 && info.height != 0)
        return true;
    // The acquisition could not convert the frame's pixel format.
    if (_label->isHidden()) {
        _renderer->hide();
        _label->setText(QStringLiteral("PIXEL FORMAT NOT SUPPORTED"));
        _label->show();
    }
    return false;
}

void ZrCImageViewController::drawImage(const _ZR_BUFFER_INFO &info)
{
    if (!_acceptFrame(info))
        return;
    _renderer->onUpdate(info);
    // Runs after onUpdate, so the paint that update() schedules uses the new frame.
    _frameShown(info);
}

void ZrCImageViewController::drawImage(const ZrCAcqBuffer *display)
{
    _ZR_BUFFER_INFO info;
    {
        // The lock is held only for the copy; the renderer's onUpdate takes the lock again itself.
        std::lock_guard<const ZrCAcqBuffer> lock(*display);
        info = display->GetInfo();
    }
    if (!_acceptFrame(info))
        return;
    _renderer->onUpdate(display);
    _frameShown(info);
}

void ZrCImageViewController::_frameShown(const _ZR_BUFFER_INFO &info)
{
    // Runs for every frame; the tables are rebuilt only if their inputs changed.
    update();
    const QSize shown(int(info.width), int(info.height));
    // Same size as before: the pixel under the mouse is unchanged, so nothing is re-reported.
    if (shown == _shown)
        return;
    // The picture now ends elsewhere under a mouse that has not moved.
    _shown = shown;
    // (-1, -1) stands for a mouse outside the renderer.
    if (_mouse.x() != -1 && _mouse.y() != -1)
        _emitCursorPos(_mouse);
}

void ZrCImageViewController::update()
{
    _updateScrollBar();
    _requestRender();
}

void ZrCImageViewController::zoom(double zoom, QRect)
{
    _zoom = zoom;
    // The grid spacing in widget pixels is the frame spacing times the zoom, truncated: 32 at 1.5
    // gives 48, and 8 at 0.1 gives 0, which _drawGrid skips.
    _renderer->setGridLineSpace(int(_gridSpace * _zoom));
    update();
    // Another frame pixel is under a mouse that has not moved.
    if (_mouse.x() != -1 && _mouse.y() != -1)
        _emitCursorPos(_mouse);
}

// The point is ignored; both overloads do the same thing.
void ZrCImageViewController::zoom(double zoom, QPoint) { this->zoom(zoom, QRect()); }

void ZrCImageViewController::enableViewerGridLine(bool enable)
{
    _renderer->setGridLineEnable(enable);
    update();
}

void ZrCImageViewController::setViewerGridLineSpace(int space)
{
    _gridSpace = space;
    // Uses the same scaling as zoom(), so the grid follows frame pixels.
    _renderer->setGridLineSpace(int(space * _zoom));
    update();
}

void ZrCImageViewController::setViewerGridLineColor(ZRC_GRID_LINE_COLOR color)
{
    _renderer->setGridLineColor(color);
    update();
}

QSize ZrCImageViewController::getImageSize(bool scaled) const
{
    if (!scaled)
        return QSize(_width, _height);
    // Rounded to the nearest pixel: 1001 at 0.5 gives 500.5, which rounds to 501.
    return QSize(roundInt(_width * _zoom), roundInt(_height * _zoom));
}

void ZrCImageViewController::_updateScrollBar()
{
    // Scrolling exists only when the scaled picture is larger than the renderer: 2000 in 800 gives
    // a range of 0 to 1200 with a page of 800. Otherwise the range is 0 to 0, which clamps the
    // value to 0.
    const auto fit = [](QScrollBar *bar, int scaled, int area) {
        if (area < scaled) {
            bar->setRange(0, scaled - area);
            bar->setPageStep(area);
        } else {
            bar->setRange(0, 0);
        }
    };
    fit(_horizontal, roundInt(_width * _zoom), _renderer->width());
    fit(_vertical, roundInt(_height * _zoom), _renderer->height());
}

void ZrCImageViewController::_requestRender()
{
    const int w = _renderer->width();
    const int h = _renderer->height();
    const QPoint scroll(_horizontal->value(), _vertical->value());
    // The target is the visible part of the picture, at most the renderer's size, with its corner
    // at (0, 0).
    const QRect target(0, 0, std::min(roundInt(_width * _zoom), w),
                       std::min(roundInt(_height * _zoom), h));
    const QSize frame(_width, _height);
    // The tables are rebuilt only when one of these four inputs differs, and the zoom is compared
    // exactly.
    if (_tables.zoom != _zoom || _tables.scroll != scroll || _tables.frame != frame
        || _tables.picture != target.size()) {
        // Entry p holds the frame pixel at scaled position from + p, or -1 beyond the scaled
        // picture.
        const auto table = [this](int count, int from, int size) {
            QList<int> pixels(std::max(count, 0));
            for (int p = 0; p < pixels.size(); ++p)
                pixels[p] = _framePixel(from + p, size);
            return pixels;
        };
        _tables = {_zoom,
                   scroll,
                   frame,
                   target.size(),
                   table(target.width(), scroll.x(), _width),
                   table(target.height(), scroll.y(), _height)};
    }
    _renderer->requestRender(target, _tables.columns, _tables.rows);
}

int ZrCImageViewController::_framePixel(int position, int size) const
{
    // Outside the scaled picture the result is -1; inside, division truncates: at zoom 2,
    // positions 6 and 7 both give 3, and at zoom 0.5 position 3 gives 6.
    if (position < 0 || position >= roundInt(size * _zoom))
        return -1;
    return int(position / _zoom);
}

bool ZrCImageViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _renderer) {
        if (event->type() == QEvent::MouseMove) {
            // The position is in renderer coordinates; _emitCursorPos adds the scroll offset.
            _mouse = static_cast<QMouseEvent *>(event)->position().toPoint();
            _emitCursorPos(_mouse);
        } else if (event->type() == QEvent::Leave) {
            _mouse = QPoint(-1, -1);
            _emitCursorPos(_mouse);
        }
    }
    // The events are passed on, not consumed.
    return QObject::eventFilter(watched, event);
}

void ZrCImageViewController::_emitCursorPos(QPoint position)
{
    if (position.x() == -1 || position.y() == -1) {
        emit cursorPosChange(position);
        return;
    }
    // Widget position plus scroll value gives the position in the scaled picture, which is then
    // mapped to a frame pixel.
    const QPoint pixel(_framePixel(_horizontal->value() + position.x(), _width),
                       _framePixel(_vertical->value() + position.y(), _height));
    // A frame smaller than the size the view was given is drawn only as far as it reaches.
    if (pixel.x() < 0 || pixel.y() < 0 || pixel.x() >= _shown.width()
        || pixel.y() >= _shown.height()) {
        // The arrow cursor shows outside the frame and the cross cursor over it.
        _renderer->setCursor(Qt::ArrowCursor);
        emit cursorPosChange(QPoint(-1, -1));
        return;
    }
    _renderer->setCursor(Qt::CrossCursor);
    emit cursorPosChange(pixel);
}

void ZrCImageViewController::_onScrollBarValueChanged(int)
{
    // Scrolling under a mouse that has not moved brings a different pixel under it.
    if (_mouse.x() != -1 && _mouse.y() != -1)
        _emitCursorPos(_mouse);
    // The scroll position is part of the table key, so the tables may be rebuilt.
    _requestRender();
}

void ZrCImageViewController::_onScrollBarRangeChanged(int, int)
{
    if (_mouse.x() != -1 && _mouse.y() != -1)
        _emitCursorPos(_mouse);
}

// --- ZrCImageViewWidget ---

ZrCImageViewWidget::ZrCImageViewWidget(QWidget *parent) : QWidget(parent)
{
    // _buildForm must create the bars, the renderer and the label before the controller takes
    // them.
    _buildForm();
    // The controller has no parent; the destructor deletes it.
    _controller = new ZrCImageViewController(_vertical, _horizontal, _renderer, _label);
    _buildContextMenu();
    // Forwarded from signal to signal, with no change to the point.
    connect(_controller, &ZrCImageViewController::cursorPosChange, this,
            &ZrCImageViewWidget::cursorPosChange);
}

ZrCImageViewWidget::~ZrCImageViewWidget()
{
    delete _controller;
    // setStyle does not take ownership of the style, so it is deleted here.
    delete _menuStyle;
}

void ZrCImageViewWidget::_buildForm()
{
    setObjectName(QStringLiteral("ZrCImageViewWidget"));
    resize(565, 443);
    // The Ignored policy lets the layout make the view smaller than its contents would ask for.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // Strong focus lets keyPressEvent receive the Ctrl shortcuts after a click.
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral(
        "QScrollBar{ background:white;}QScrollBar::handle {background: rgb(205, 205, "
        "205);}QScrollBar::handle:hover { background: rgb(150, 150, 150);}QScrollBar::handle:"
        "pressed { background: rgb(100, 100, 100);}"));
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto *container = new QHBoxLayout;
    container->setObjectName(QStringLiteral("renderWidgetContainer"));
    _label = new QLabel(QStringLiteral("Streaming not available"), this);
    _label->setObjectName(QStringLiteral("lblNoStreaming"));
    _label->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Calibri"), 24);
    font.setBold(true);
    _label->setFont(font);
    _label->setStyleSheet(
        QStringLiteral("color: rgb(255, 255, 255);\nbackground-color: rgb(128, 128, 128);"));
    container->addWidget(_label);
    _vertical = new QScrollBar(Qt::Vertical, this);
    _vertical->setObjectName(QStringLiteral("verticalScrollBar"));
    _horizontal = new QScrollBar(Qt::Horizontal, this);
    _horizontal->setObjectName(QStringLiteral("horizontalScrollBar"));
    grid->addLayout(container, 0, 0);
    grid->addWidget(_vertical, 0, 1);
    grid->addWidget(_horizontal, 1, 0);
    // Sits beside the label in the same row; init() and _acceptFrame decide which of the two is
    // visible.
    _renderer = new ZrCImageViewRendererQt(this);
    container->addWidget(_renderer);
}

void ZrCImageViewWidget::_buildContextMenu()
{
    const QString sheet = QString::fromLatin1(MenuStyleSheet);
    _menu = new QMenu(QStringLiteral("Main Context"), this);
    _menu->setStyleSheet(sheet);
    _menuStyle = new ZrCMenuStyle;
    _menu->setStyle(_menuStyle);

    QAction *tree = _menu->addAction(QIcon(QStringLiteral(":/res/icon/treeview.png")),
                                     QStringLiteral("Show Feature Tree"));
    connect(tree, &QAction::triggered, this, &ZrCImageViewWidget::actionFeatureTreeShow);

    _menu->addSeparator();
    _zoomIn = _menu->addAction(QIcon(QStringLiteral(":/res/icon/zoom_in.png")),
                               QStringLiteral("Zoom In\t Ctrl+Wheel++, Ctrl++"));
    connect(_zoomIn, &QAction::triggered, this, &ZrCImageViewWidget::_onZoomIn);
    _zoomOut = _menu->addAction(QIcon(QStringLiteral(":/res/icon/zoom_out.png")),
                                QStringLiteral("Zoom Out\t Ctrl+Wheel--, Ctrl+-"));
    connect(_zoomOut, &QAction::triggered, this, &ZrCImageViewWidget::_onZoomOut);
    QAction *reset = _menu->addAction(QIcon(QStringLiteral(":/res/icon/zoom_reset.png")),
                                      QStringLiteral("Reset Zoom Level\t Ctrl+0"));
    connect(reset, &QAction::triggered, this, &ZrCImageViewWidget::_onResetZoom);
    QAction *fit = _menu->addAction(QStringLiteral("Fit To Screen"));
    connect(fit, &QAction::triggered, this, &ZrCImageViewWidget::_onZoomFitToScreen);

    _menu->addSeparator();
    QMenu *gridMenu =
        _menu->addMenu(QIcon(QStringLiteral(":/res/icon/grid.png")), QStringLiteral("Grid Lines"));
    gridMenu->setStyleSheet(sheet);
    QAction *gridEnable = gridMenu->addAction(QStringLiteral("Enable Grid Lines"));
    gridEnable->setCheckable(true);
    gridMenu->addSeparator();
    // Both groups are exclusive, so only one size and one colour stay checked.
    auto *sizes = new QActionGroup(this);
    auto *colours = new QActionGroup(this);
    const auto addChoice = [&](QActionGroup *group, const QString &text, bool checked,
                               void (ZrCImageViewWidget::*slot)(bool)) {
        QAction *action = gridMenu->addAction(text);
        action->setCheckable(true);
        action->setChecked(checked);
        group->addAction(action);
        // toggled fires for both check and uncheck; the grid slots act only on checked, so a
        // change within a group applies only the new choice.
        connect(action, &QAction::toggled, this, slot);
    };
    addChoice(sizes, QStringLiteral("8 Pixels"), false, &ZrCImageViewWidget::_onGridSize8);
    addChoice(sizes, QStringLiteral("16 Pixels"), false, &ZrCImageViewWidget::_onGridSize16);
    // The 32-pixel and white entries start checked, matching the renderer's initial spacing and
    // colour.
    addChoice(sizes, QStringLiteral("32 Pixels"), true, &ZrCImageViewWidget::_onGridSize32);
    addChoice(sizes, QStringLiteral("64 Pixels"), false, &ZrCImageViewWidget::_onGridSize64);
    gridMenu->addSeparator();
    addChoice(colours, QStringLiteral("White"), true, &ZrCImageViewWidget::_onGridColorWhite);
    addChoice(colours, QStringLiteral("Black"), false, &ZrCImageViewWidget::_onGridColorBlack);
    addChoice(colours, QStringLiteral("Red"), false, &ZrCImageViewWidget::_onGridColorRed);
    addChoice(colours, QStringLiteral("Green"), false, &ZrCImageViewWidget::_onGridColorGreen);
    addChoice(colours, QStringLiteral("Blue"), false, &ZrCImageViewWidget::_onGridColorBlue);
    // The size and colour entries stay disabled until Enable Grid Lines is checked, and are
    // disabled again when it is unchecked.
    sizes->setEnabled(false);
    colours->setEnabled(false);
    connect(gridEnable, &QAction::toggled, sizes, &QActionGroup::setEnabled);
    connect(gridEnable, &QAction::toggled, colours, &QActionGroup::setEnabled);
    connect(gridEnable, &QAction::toggled, this, &ZrCImageViewWidget::_onGridLineEnable);

    _menu->addSeparator();
    QMenu *assistant =
        _menu->addMenu(QIcon(QStringLiteral(":/res/icon/tools.png")), QStringLiteral("Assistant"));
    assistant->setStyleSheet(sheet);
    _toolGroup = new QActionGroup(this);
    // The group is not exclusive; it only lets SetAssistantEnable enable or disable its tools
    // together.
    _toolGroup->setExclusive(false);
    const auto addTool = [&](QMenu *menu, const QString &text,
                             void (ZrCImageViewWidget::*signal)()) {
        QAction *action = menu->addAction(text);
        connect(action, &QAction::triggered, this, signal);
        return action;
    };
    _toolGroup->addAction(addTool(assistant, QStringLiteral("LUT Widget..."),
                                  &ZrCImageViewWidget::actionShowLUTWidget));
    _toolGroup->addAction(addTool(assistant, QStringLiteral("Line Status Visualizer..."),
                                  &ZrCImageViewWidget::actionShowLineStatusWidget));
    _toolGroup->addAction(addTool(assistant, QStringLiteral("Strobe Controller..."),
                                  &ZrCImageViewWidget::actionShowStrobeControllerWidget));
    _toolGroup->addAction(addTool(assistant, QStringLiteral("Sequencer..."),
                                  &ZrCImageViewWidget::actionShowSequencerWidget));
    _toolGroup->addAction(addTool(assistant, QStringLiteral("IO Config..."),
                                  &ZrCImageViewWidget::actionShowIOConfigWidget));
    _toolGroup->addAction(addTool(assistant, QStringLiteral("Event Viewer..."),
                                  &ZrCImageViewWidget::actionShowEventViewerWidget));
    _toolGroup->addAction(addTool(assistant, QStringLiteral("Pixel Histogram..."),
                                  &ZrCImageViewWidget::actionShowPixelHistogramWidget));

    // The defect submenu stays disabled until _onViewerInitDefectPixelCorection runs.
    _defectMenu = assistant->addMenu(QStringLiteral("Defect Pixel Correction"));
    _defectMenu->setStyleSheet(sheet);
    _defectMenu->setEnabled(false);
    QMenu *defectSelect = _defectMenu->addMenu(QStringLiteral("          Select Map"));
    defectSelect->setStyleSheet(sheet);
    // An exclusive group, so custom and factory map can never both be checked.
    _defectMapGroup = new QActionGroup(this);
    _customMap = defectSelect->addAction(QStringLiteral("    Custom Map..."));
    _factoryMap = defectSelect->addAction(QStringLiteral("    Factory Map..."));
    for (QAction *map : {_customMap, _factoryMap}) {
        map->setCheckable(true);
        _defectMapGroup->addAction(map);
    }
    connect(_customMap, &QAction::triggered, this, &ZrCImageViewWidget::_onViewerSelectCustomMap);
    connect(_factoryMap, &QAction::triggered, this, &ZrCImageViewWidget::_onViewerSelectFactory);
    // Generate and Save are in no group, so a parameter lock does not disable them.
    addTool(_defectMenu, QStringLiteral("          Generate Map..."),
            &ZrCImageViewWidget::actionViewerActionGenerateMap);
    _defectLoadMap = addTool(_defectMenu, QStringLiteral("          Load Map..."),
                             &ZrCImageViewWidget::actionViewerActionsLoadMap);
    addTool(_defectMenu, QStringLiteral("          Save Map..."),
            &ZrCImageViewWidget::actionViewerActionsSaveMap);
    _defectEnable = _defectMenu->addAction(QStringLiteral("Enable Correction"));
    _defectEnable->setCheckable(true);
    connect(_defectEnable, &QAction::triggered, this,
            &ZrCImageViewWidget::_onViewerActionEnableCorrection);

    _shadingMenu = assistant->addMenu(QStringLiteral("Shading Correction"));
    _shadingMenu->setStyleSheet(sheet);
    _shadingMenu->setEnabled(false);
    QMenu *shadingSelect = _shadingMenu->addMenu(QStringLiteral("         Select Map"));
    shadingSelect->setStyleSheet(sheet);
    _shadingMapGroup = new QActionGroup(this);
    // One slot per shading map, in the same order as the map actions.
    void (ZrCImageViewWidget::*const mapSlots[3])(bool) = {
        &ZrCImageViewWidget::_onViewerSelectMap0, &ZrCImageViewWidget::_onViewerSelectMap1,
        &ZrCImageViewWidget::_onViewerSelectMap2};
    for (int i = 0; i < 3; ++i) {
        _shadingMaps[i] = shadingSelect->addAction(QStringLiteral("Map %1 ").arg(i));
        _shadingMaps[i]->setCheckable(true);
        _shadingMapGroup->addAction(_shadingMaps[i]);
        connect(_shadingMaps[i], &QAction::triggered, this, mapSlots[i]);
    }
    addTool(_shadingMenu, QStringLiteral("         Generate Map..."),
            &ZrCImageViewWidget::actionViewerActionGenerateShadingMap);
    _shadingLoadMap = addTool(_shadingMenu, QStringLiteral("         Load Map..."),
                              &ZrCImageViewWidget::actionViewerActionsLoadShadingMap);
    _shadingEnable = _shadingMenu->addAction(QStringLiteral("Enable Correction"));
    _shadingEnable->setCheckable(true);
    connect(_shadingEnable, &QAction::triggered, this,
            &ZrCImageViewWidget::_onViewerActionShadingEnableCorrection);

    // Not in _toolGroup, so SetAssistantEnable leaves it alone; _onViewerEnableColorCorrection
    // decides whether it is enabled.
    _colorCorrection = addTool(assistant, QStringLiteral("Color Correction..."),
                               &ZrCImageViewWidget::actionShowColorCorrectionWidget);
    _colorCorrection->setEnabled(false);
    _fileAccess = addTool(assistant, QStringLiteral("File Access Control..."),
                          &ZrCImageViewWidget::actionShowFileAccess);
    // File access is enabled both by the tool group and by _onViewerEnableFileAccess.
    _toolGroup->addAction(_fileAccess);

    _menu->addSeparator();
    QAction *close = _menu->addAction(QIcon(QStringLiteral(":/res/icon/close.png")),
                                      QStringLiteral("Close Camera"));
    connect(close, &QAction::triggered, this, &ZrCImageViewWidget::actionViewerClose);
}

void ZrCImageViewWidget::ResizeViewer(int width, int height, int)
{
    // A zero width or height is ignored here, so the controller keeps its current size.
    if (width != 0 && height != 0)
        _controller->init(width, height, _zoomPercentage / 100.0);
}

void ZrCImageViewWidget::DrawImage(const _ZR_BUFFER_INFO &info) { _controller->drawImage(info); }

void ZrCImageViewWidget::DrawImage(const ZrCAcqBuffer *display) { _controller->drawImage(display); }

void ZrCImageViewWidget::SetAssistantEnable(bool enable) { _toolGroup->setEnabled(enable); }

QRect ZrCImageViewWidget::GetRenderWidgetRect() const { return _renderer->rect(); }

void ZrCImageViewWidget::_zoomKeepingMouse(double percentage)
{
    // Going from 100 to 112.5 gives a ratio of 1.125.
    const double ratio = percentage / _zoomPercentage;
    _zoomPercentage = percentage;
    // Zooming first widens the scroll ranges, so the new values below are not clamped to the old
    // ranges.
    _controller->zoom(percentage / 100.0);
    const QPoint mouse = _renderer->mapFromGlobal(QCursor::pos());
    const int h = _horizontal->value();
    const int v = _vertical->value();
    // Keeps the point under the mouse in place: h = 100 with the mouse at x = 200 and a ratio of
    // 1.125 gives 100 + int(0.125 × 300) = 137.
    _horizontal->setValue(h + int((ratio - 1.0) * (h + mouse.x())));
    _vertical->setValue(v + int((ratio - 1.0) * (v + mouse.y())));
    emit zoomEvent(percentage);
}

void ZrCImageViewWidget::_onZoomIn()
{
    // Both actions are enabled again first; only the one at a bound is then disabled.
    _zoomIn->setEnabled(true);
    _zoomOut->setEnabled(true);
    // Moves to the next multiple of the step: 100 and 105 both give 112.5, and 10 gives 11.25.
    const double step = _zoomPercentage < 12.5 ? 1.25 : 12.5;
    double p = _zoomPercentage + step - std::fmod(_zoomPercentage, step);
    // At the top bound the action is disabled, but keys and the wheel still call this, and it
    // returns 10000 again.
    if (p >= MaxZoomPercentage) {
        p = MaxZoomPercentage;
        _zoomIn->setEnabled(false);
    }
    _zoomKeepingMouse(p);
}

void ZrCImageViewWidget::_onZoomOut()
{
    _zoomIn->setEnabled(true);
    _zoomOut->setEnabled(true);
    // An off-step value snaps down to the step (105 gives 100); an on-step value drops one step
    // (100 gives 87.5, and 12.5 gives 11.25).
    const double step = _zoomPercentage > 12.5 ? 12.5 : 1.25;
    const double r = std::fmod(_zoomPercentage, step);
    double p = r > 0 ? _zoomPercentage - r : _zoomPercentage - step;
    if (p <= MinZoomPercentage) {
        p = MinZoomPercentage;
        _zoomOut->setEnabled(false);
    }
    _zoomKeepingMouse(p);
}

void ZrCImageViewWidget::_onResetZoom()
{
    _zoomIn->setEnabled(true);
    _zoomOut->setEnabled(true);
    // The scroll bars are not moved; the controller's update clamps them to the new ranges.
    _zoomPercentage = 100.0;
    _controller->zoom(1.0);
    emit zoomEvent(_zoomPercentage);
}

void ZrCImageViewWidget::_onZoomFitToScreen()
{
    // Before the first frame size there is nothing to fit; the factor never drops to
    // zero, since the view's geometry divides by it.
    const QSize frame = _controller->getImageSize(false);
    if (frame.width() <= 0 || frame.height() <= 0)
        return;
    // A renderer of 800×600 with a 1920×1080 frame gives min(41.67, 55.56) = 41.67 %.
    const double f = 100.0
        * std::min(double(_renderer->width()) / frame.width(),
                   double(_renderer->height()) / frame.height());
    // Snaps down to a multiple of 1.25 (41.67 gives 41.25), but no lower than the minimum.
    const double p = std::max(f - std::fmod(f, 1.25), MinZoomPercentage);
    _zoomPercentage = p;
    _controller->zoom(p / 100.0);
    emit zoomEvent(p);
}

void ZrCImageViewWidget::_onViewerInitDefectPixelCorection(bool CorrectionEnabled, bool isCustomMap,
                                                           bool isParamlocked)
{
    _defectEnable->setChecked(CorrectionEnabled);
    (isCustomMap ? _customMap : _factoryMap)->setChecked(true);
    _defectMenu->setEnabled(true);
    // A lock disables the map choice, the enable entry and Load, while the submenu itself stays
    // enabled.
    _defectMapGroup->setEnabled(!isParamlocked);
    _defectEnable->setEnabled(!isParamlocked);
    _defectLoadMap->setEnabled(!isParamlocked);
}

void ZrCImageViewWidget::_onViewerInitShadingCorection(bool CorrectionEnabled, int mapIndex,
                                                       bool isParamlocked)
{
    _shadingEnable->setChecked(CorrectionEnabled);
    // An index outside 0 to 2 leaves the checked map as it was.
    if (mapIndex >= 0 && mapIndex <= 2)
        _shadingMaps[mapIndex]->setChecked(true);
    _shadingMenu->setEnabled(true);
    _shadingMapGroup->setEnabled(!isParamlocked);
    _shadingEnable->setEnabled(!isParamlocked);
    _shadingLoadMap->setEnabled(!isParamlocked);
}

void ZrCImageViewWidget::_onViewerEnableColorCorrection(bool enable)
{
    _colorCorrection->setEnabled(enable);
}

void ZrCImageViewWidget::_onViewerEnableFileAccess(bool fileAccessEnabled)
{
    _fileAccess->setEnabled(fileAccessEnabled);
}

void ZrCImageViewWidget::_onViewerSelectCustomMap(bool checked)
{
    emit actionViewerSelectCustomMap(checked);
}

void ZrCImageViewWidget::_onViewerSelectFactory(bool checked)
{
    emit actionViewerSelectFactory(checked);
}

void ZrCImageViewWidget::_onViewerActionEnableCorrection(bool checked)
{
    emit actionViewerActionEnableCorrection(checked);
}

void ZrCImageViewWidget::_onViewerSelectMap0(bool checked) { emit actionViewerSelectMap0(checked); }

void ZrCImageViewWidget::_onViewerSelectMap1(bool checked) { emit actionViewerSelectMap1(checked); }

void ZrCImageViewWidget::_onViewerSelectMap2(bool checked) { emit actionViewerSelectMap2(checked); }

void ZrCImageViewWidget::_onViewerActionShadingEnableCorrection(bool checked)
{
    emit actionViewerActionShadingEnableCorrection(checked);
}

void ZrCImageViewWidget::_onGridSize8(bool checked)
{
    // Unchecking is ignored; the newly checked size in the group sets the spacing.
    if (checked)
        _controller->setViewerGridLineSpace(8);
}

void ZrCImageViewWidget::_onGridSize16(bool checked)
{
    if (checked)
        _controller->setViewerGridLineSpace(16);
}

void ZrCImageViewWidget::_onGridSize32(bool checked)
{
    if (checked)
        _controller->setViewerGridLineSpace(32);
}

void ZrCImageViewWidget::_onGridSize64(bool checked)
{
    if (checked)
        _controller->setViewerGridLineSpace(64);
}

void ZrCImageViewWidget::_onGridColorWhite(bool checked)
{
    if (checked)
        _controller->setViewerGridLineColor(ZRC_GRID_LINE_WHITE);
}

void ZrCImageViewWidget::_onGridColorBlack(bool checked)
{
    if (checked)
        _controller->setViewerGridLineColor(ZRC_GRID_LINE_BLACK);
}

void ZrCImageViewWidget::_onGridColorRed(bool checked)
{
    if (checked)
        _controller->setViewerGridLineColor(ZRC_GRID_LINE_RED);
}

void ZrCImageViewWidget::_onGridColorGreen(bool checked)
{
    if (checked)
        _controller->setViewerGridLineColor(ZRC_GRID_LINE_GREEN);
}

void ZrCImageViewWidget::_onGridColorBlue(bool checked)
{
    if (checked)
        _controller->setViewerGridLineColor(ZRC_GRID_LINE_BLUE);
}

void ZrCImageViewWidget::_onGridLineEnable(bool enable)
{
    _controller->enableViewerGridLine(enable);
}

void ZrCImageViewWidget::wheelEvent(QWheelEvent *event)
{
    // Ctrl+wheel moves one zoom step per event, whatever the delta; a delta of 0 counts as zooming
    // out.
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->angleDelta().y() > 0)
            _onZoomIn();
        else
            _onZoomOut();
        event->accept();
        return;
    }
    // A plain wheel scrolls by the raw angle delta: one notch up (120) lowers the value by 120
    // scaled pixels, and the bar clamps the result.
    _vertical->setValue(_vertical->value() - event->angleDelta().y());
    QWidget::wheelEvent(event);
}

void ZrCImageViewWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_0:
            _onResetZoom();
            break;
        // Ctrl+= zooms in as well as Ctrl++.
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            _onZoomIn();
            break;
        case Qt::Key_Minus:
        case Qt::Key_hyphen:
            _onZoomOut();
            break;
        default:
            break;
        }
    }
    // The event is passed on even when it was handled as a zoom key.
    QWidget::keyPressEvent(event);
}

void ZrCImageViewWidget::resizeEvent(QResizeEvent *event)
{
    // A resize changes the renderer's size, so the scroll ranges and the target must be
    // recomputed.
    _controller->update();
    QWidget::resizeEvent(event);
}

void ZrCImageViewWidget::contextMenuEvent(QContextMenuEvent *event)
{
    // The three requests go out before exec, so any handler connected directly has already run
    // before the menu appears.
    emit actionViewerInitDefectPixelCorrection();
    emit actionViewerInitShadingCorrection();
    emit actionViewerInitColorCorrection();
    // exec blocks until the menu closes.
    _menu->exec(event->globalPos());
}
