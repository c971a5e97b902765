#pragma once
// What a tool window has yet to tell the user of its camera: from the start of a transfer
// until the user has answered the box with its outcome, which may say what the camera now
// holds (a part of a file left under its name, an older file gone). When its camera is
// lost, the camera window leaves the boxes of a tool with an outcome pending open and says
// the loss only once every such outcome has been told, so that the loss never takes away
// the one message that says what the camera holds.
//
// Threads: GUI thread only.

#include <QObject>

class QWidget;

class ZrCPendingOutcome : public QObject
{
    Q_OBJECT

public:
    // Belongs to `tool`, the window whose boxes tell the outcome.
    explicit ZrCPendingOutcome(QWidget *tool);
    // An outcome still pending goes untold with its tool: told() all the same.
    ~ZrCPendingOutcome() override;

    QWidget *tool() const;
    bool isPending() const { return _pending; }
    // A transfer starts: its outcome is to come.
    void begin();
    // The outcome has been told, or there is none to tell.
    void end();

signals:
    // The outcome that was pending has been told.
    void told();

private:
    bool _pending = false;
};
