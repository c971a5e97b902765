#pragma once
// A simulated camera opened the way the main window opens it, with its camera window,
// for the camera window's tests.

#include "viewercamera.h"
#include "zrccamera.h"
#include "zrccameramanager.h"
#include "zrccamerawindow.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <memory>

// One camera opened through a camera manager on an SDK of its own, and its window.
struct CameraRig {
    std::unique_ptr<ZrCCameraManager> manager;
    ZrCCamera *camera = nullptr;
    QString key;
    SimProducers::Control control;
    QPointer<ZrCCameraWindow> window;

    bool open(const char *tlType, const QString &deviceId, int access = ZR_DEVICE_ACCESS_CONTROL,
              const QByteArray &dir = SimProducers::folder())
    {
        if (!initSdk(dir))
            return false;
        control = SimProducers::control(tlType, dir);
        const int index = systemIndex(tlType);
        if (index < 0 || !control.ok())
            return false;
        manager.reset(new ZrCCameraManager(unsigned(index)));
        const ZrCCameraInfo info = findCamera(*manager, deviceId);
        if (!info.system)
            return false;
        key = ZrCCameraKey(info);
        camera = manager->OpenCamera(info, access);
        return camera != nullptr;
    }
    ZrCCameraWindow *makeWindow(int access = ZR_DEVICE_ACCESS_CONTROL)
    {
        window = new ZrCCameraWindow(camera, access);
        return window;
    }
    ~CameraRig()
    {
        delete window.data();
        if (manager && camera)
            manager->CloseCamera(key);
        manager.reset();
        ZrLibClose();
    }
    void *remote() const { return camera->remoteDevice; }
    QStringList journal(const QString &prefix) const
    {
        QStringList lines;
        for (const QString &line : QString::fromUtf8(control.journalText()).split('\n'))
            if (line.startsWith(prefix))
                lines << line;
        return lines;
    }
};

inline QAction *menuAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction *found = menuAction(action->menu(), text))
                return found;
    }
    return nullptr;
}

// Opens the view's context menu as a right click does, and closes it again.
inline void openViewMenu(QWidget *view)
{
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
    closer.start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            view->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view, &event);
}

// The window in a sub-window of `area`, wired as the main window wires them: the
// sub-window deletes itself on close, and a window that deletes itself closes it.
inline QPointer<QMdiSubWindow> putInSubWindow(QMdiArea &area, ZrCCameraWindow *window)
{
    QMdiSubWindow *sub = area.addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(window, &QObject::destroyed, sub, &QWidget::close);
    area.show();
    sub->show();
    return sub;
}

inline QLabel *statusLabel(ZrCCameraWindow *window, const QString &startsWith)
{
    for (QLabel *label : window->statusBar()->findChildren<QLabel *>())
        if (label->text().startsWith(startsWith))
            return label;
    return nullptr;
}

// Waits until the window has shown at least `count` frames after this call.
inline bool waitForFrames(ZrCCameraWindow *window, int count, int timeoutMs = 10000)
{
    QLabel *id = statusLabel(window, QStringLiteral("Image ID: "));
    if (!id)
        return false;
    QString last = id->text();
    int seen = 0;
    QElapsedTimer timer;
    timer.start();
    while (seen < count && timer.elapsed() < timeoutMs) {
        QTest::qWait(10);
        if (id->text() != last) {
            last = id->text();
            ++seen;
        }
    }
    return seen >= count;
}
