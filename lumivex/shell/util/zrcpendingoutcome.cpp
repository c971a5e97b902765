/*
 * A pending flag owned by its tool window; end(), which the destructor also runs, emits told()
 * only when begin() left the flag set.
 */
#include "zrcpendingoutcome.h"

#include <QWidget>

ZrCPendingOutcome::ZrCPendingOutcome(QWidget *tool) : QObject(tool) {}

ZrCPendingOutcome::~ZrCPendingOutcome() { end(); }

QWidget *ZrCPendingOutcome::tool() const { return static_cast<QWidget *>(parent()); }

void ZrCPendingOutcome::begin() { _pending = true; }

void ZrCPendingOutcome::end()
{
    if (!_pending)
        return;
    _pending = false;
    emit told();
}
