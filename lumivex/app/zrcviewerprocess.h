#pragma once
// What the program entry does before and around the main window, as functions the
// tests call too.

#include <QStringList>

// The record types that travel through queued signals and variants, under their names.
void ZrCRegisterViewerTypes();
// Version, name, organisation and domain of the application.
void ZrCSetApplicationIdentity();
// Builds the main window and runs its start-up with `arguments`; -1 when start-up
// failed (nothing was shown), else the event loop's result once the window closed.
int ZrCRunViewer(const QStringList &arguments);
