/*
 * Keeps the single live balloon in s_currentBalloon. balloon() measures the laid-out contents,
 * picks which corner the arrow sits at, and traces one outline path. That path serves both as the
 * window mask and as the drawing cached in _pixmap, which paintEvent copies. A press anywhere in
 * the application closes the balloon. WA_DeleteOnClose then deletes it and the destructor clears
 * the static pointer, so close() and hideBalloon() both leave the pointer valid.
 */
#include "zrcballoontip.h"

#include "zrcscreenplacement.h"

#include <QApplication>
#include <QBitmap>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>

namespace {

ZrCBalloonTip *s_currentBalloon = nullptr;

// Pixel sizes. kArrowOffset is the distance from the balloon's side to the arrow's near edge.
// kBorder is the outline's pen width.
constexpr int kArrowHeight = 18;
constexpr int kArrowOffset = 18;
constexpr int kArrowWidth = 18;
constexpr int kCornerRadius = 7;
constexpr int kBorder = 1;

} // namespace

void ZrCBalloonTip::showBalloon(QSystemTrayIcon::MessageIcon icon, const QString &title,
                                const QString &message, const QPoint &pos, bool showArrow)
{
    // Removing the old balloon first keeps at most one alive.
    hideBalloon();
    if (title.isEmpty() && message.isEmpty())
        return;
    s_currentBalloon = new ZrCBalloonTip(icon, title, message);
    s_currentBalloon->balloon(pos, showArrow);
}

void ZrCBalloonTip::hideBalloon()
{
    if (!s_currentBalloon)
        return;
    s_currentBalloon->hide();
    delete s_currentBalloon;
    s_currentBalloon = nullptr;
}

bool ZrCBalloonTip::isVisible() { return s_currentBalloon != nullptr; }

ZrCBalloonTip::ZrCBalloonTip(QSystemTrayIcon::MessageIcon icon, const QString &title,
                             const QString &message)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) // its outline is its own frame
{
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    // Watches events for the whole application, so a press inside the balloon or anywhere else
    // closes it.
    qApp->installEventFilter(this);

    auto *titleLabel = new QLabel;
    titleLabel->setTextFormat(Qt::PlainText);
    QFont titleFont = titleLabel->font();
    titleFont.setWeight(QFont::Bold);
    titleLabel->setFont(titleFont);
    titleLabel->setText(title);

    auto *messageLabel = new QLabel;
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    messageLabel->setText(message);
    // A message wider than a third of the primary screen's available width wraps at that width,
    // with the height it needs there. For a 1920-pixel screen that limit is 640.
    const int limit = QGuiApplication::primaryScreen()->availableGeometry().width() / 3;
    if (messageLabel->sizeHint().width() > limit) {
        messageLabel->setWordWrap(true);
        messageLabel->setFixedSize(limit, messageLabel->heightForWidth(limit));
    }

    QIcon standardIcon;
    switch (icon) {
    case QSystemTrayIcon::Information:
        standardIcon = style()->standardIcon(QStyle::SP_MessageBoxInformation);
        break;
    case QSystemTrayIcon::Warning:
        standardIcon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
        break;
    case QSystemTrayIcon::Critical:
        standardIcon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
        break;
    default:
        break;
    }

    auto *layout = new QGridLayout;
    // NoIcon leaves the icon null, and the title then spans both top cells.
    if (!standardIcon.isNull()) {
        auto *iconLabel = new QLabel;
        iconLabel->setPixmap(standardIcon.pixmap(18, 18));
        iconLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        iconLabel->setMargin(2);
        layout->addWidget(iconLabel, 0, 0);
        layout->addWidget(titleLabel, 0, 1);
    } else {
        layout->addWidget(titleLabel, 0, 0, 1, 2);
    }
    layout->addWidget(messageLabel, 1, 0, 1, 3);
    // The widget's size follows the layout's hint, so sizeHint() in balloon() reflects the
    // contents.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(3, 0, 0, 0);
    setLayout(layout);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 225));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
}

ZrCBalloonTip::~ZrCBalloonTip()
{
    // The check keeps a balloon being deleted from clearing the pointer to a newer one.
    if (s_currentBalloon == this)
        s_currentBalloon = nullptr;
}

void ZrCBalloonTip::balloon(const QPoint &pos, bool showArrow)
{
    const QScreen *at = QGuiApplication::screenAt(pos);
    const QRect screen = (at ? at : QGuiApplication::primaryScreen())->availableGeometry();
    const QSize hint = sizeHint();
    // The arrow goes at the top (balloon below `pos`) when body and arrow fit above the screen
    // bottom; otherwise the balloon sits above `pos`. Example: bottom 1039, pos.y 1000 and height
    // 60 give 1078, so the arrow goes at the bottom.
    const bool arrowAtTop = pos.y() + hint.height() + kArrowHeight <= screen.bottom();
    const bool arrowAtLeft = pos.x() + hint.width() - kArrowOffset <= screen.right();
    // The margins reserve the arrow's strip above or below the contents.
    if (arrowAtTop)
        setContentsMargins(kBorder + 3, kBorder + kArrowHeight + 2, kBorder + 3, kBorder + 2);
    else
        setContentsMargins(kBorder + 3, kBorder + 2, kBorder + 3, kBorder + kArrowHeight + 2);
    // The size hint is read again because the new margins change it.
    updateGeometry();
    const QSize size = sizeHint();

    // mt, mr and mb are the body's top, right and bottom edges in widget coordinates; the arrow
    // fills the strip outside mt or mb.
    const int mt = arrowAtTop ? kArrowHeight : 0;
    const int mr = size.width() - 1;
    const int mb = arrowAtTop ? size.height() - 1 : size.height() - kArrowHeight - 1;
    const int diameter = 2 * kCornerRadius;
    // Chosen so the arrow tip lands on `pos`. With the arrow at the left, the tip sits at x =
    // kArrowOffset, so the window starts kArrowOffset left of pos.x. Both origins are held 2
    // pixels inside the screen.
    const int leftX = qMax(pos.x() - kArrowOffset, screen.left() + 2);
    const int rightX =
        qMin(pos.x() - size.width() + kArrowOffset, screen.right() - size.width() - 2);

    QPoint topLeft;
    QPainterPath path;
    // The outline runs clockwise from the top-left corner, with a quarter arc at each corner and
    // the arrow inserted into the top or bottom edge. The four arrow cases together always set
    // topLeft.
    path.moveTo(kCornerRadius, mt);
    if (arrowAtTop && arrowAtLeft) {
        if (showArrow) {
            path.lineTo(kArrowOffset, mt);
            path.lineTo(kArrowOffset, mt - kArrowHeight);
            path.lineTo(kArrowOffset + kArrowWidth, mt);
        }
        topLeft = QPoint(leftX, pos.y());
    } else if (arrowAtTop) {
        if (showArrow) {
            path.lineTo(mr - kArrowOffset - kArrowWidth, mt);
            path.lineTo(mr - kArrowOffset, mt - kArrowHeight);
            path.lineTo(mr - kArrowOffset, mt);
        }
        topLeft = QPoint(rightX, pos.y());
    }
    path.lineTo(mr - kCornerRadius, mt);
    path.arcTo(QRect(mr - diameter, mt, diameter, diameter), 90, -90);
    path.lineTo(mr, mb - kCornerRadius);
    path.arcTo(QRect(mr - diameter, mb - diameter, diameter, diameter), 0, -90);
    if (!arrowAtTop && !arrowAtLeft) {
        if (showArrow) {
            path.lineTo(mr - kArrowOffset, mb);
            path.lineTo(mr - kArrowOffset, mb + kArrowHeight);
            path.lineTo(mr - kArrowOffset - kArrowWidth, mb);
        }
        topLeft = QPoint(rightX, pos.y() - size.height());
    } else if (!arrowAtTop) {
        if (showArrow) {
            path.lineTo(kArrowOffset + kArrowWidth, mb);
            path.lineTo(kArrowOffset, mb + kArrowHeight);
            path.lineTo(kArrowOffset, mb);
        }
        topLeft = QPoint(leftX, pos.y() - size.height());
    }
    path.lineTo(kCornerRadius, mb);
    path.arcTo(QRect(0, mb - diameter, diameter, diameter), -90, -90);
    path.lineTo(0, mt + kCornerRadius);
    path.arcTo(QRect(0, mt, diameter, diameter), 180, -90);
    move(ZrCFitOnScreen(QRect(topLeft, size)));

    // Mask pixels inside the path, its border included, are set; the rest of the window is cut
    // away.
    QBitmap mask(size);
    mask.fill(Qt::color0);
    QPainter maskPainter(&mask);
    maskPainter.setPen(QPen(Qt::color1, kBorder));
    maskPainter.setBrush(QBrush(Qt::color1));
    maskPainter.drawPath(path);
    maskPainter.end();
    setMask(mask);

    _pixmap = QPixmap(size);
    // Outside the outline nothing is drawn, also where window masks are unsupported.
    _pixmap.fill(Qt::transparent);
    QPainter painter(&_pixmap);
    const QColor fill = palette().color(QPalette::Window);
    // The border is the fill colour darkened, with each channel divided by 1.6.
    painter.setPen(QPen(fill.darker(160), kBorder));
    painter.setBrush(fill);
    painter.drawPath(path);
    painter.end();

    show();
}

// close(), not hide(), so WA_DeleteOnClose destroys the balloon.
void ZrCBalloonTip::hideTipImmediately() { close(); }

bool ZrCBalloonTip::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress)
        close();
    // The base filter does not consume the press, so the click still reaches its target.
    return QWidget::eventFilter(watched, event);
}

void ZrCBalloonTip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), _pixmap);
}
