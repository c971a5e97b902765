#pragma once
// A tool-tip window shaped as a speech balloon whose arrow points at a spot on
// the screen. At most one exists; a mouse press anywhere in the application
// closes it.

#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

class ZrCBalloonTip : public QWidget
{
    Q_OBJECT
public:
    // Replaces any balloon by a new one; empty title and message only remove it.
    static void showBalloon(QSystemTrayIcon::MessageIcon icon, const QString &title,
                            const QString &message, const QPoint &pos, bool showArrow = true);
    static void hideBalloon();
    // Whether a balloon object exists (not necessarily on screen yet).
    static bool isVisible();

    ZrCBalloonTip(QSystemTrayIcon::MessageIcon icon, const QString &title, const QString &message);
    ~ZrCBalloonTip() override;

    // Shapes, places and shows the balloon with its arrow tip at `pos`.
    void balloon(const QPoint &pos, bool showArrow);
    void hideTipImmediately();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap _pixmap;
};
