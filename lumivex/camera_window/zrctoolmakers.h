#pragma once
// The camera tool windows a camera window opens live in a library that the camera window
// may not include. The program registers one maker per kind at start, before any camera
// window exists; the camera window makes its tools through them.
//
// Threads: GUI thread only; the makers are registered before they are first used.

#include <QString>

class QWidget;
class ZrCFeatureManager;

enum class ZrCToolKind { LUTEditor, LineStatus, Sequencer, StrobeController, IOConfig, FileAccess };

// Makes one tool window with `parent` as its parent. `name` is the text its caption
// carries; the device-module manager is used only by file access.
using ZrCToolMaker = QWidget *(*)(ZrCFeatureManager *deviceModule, ZrCFeatureManager *remoteDevice,
                                  const QString &name, QWidget *parent);

namespace ZrCToolMakers {

// Registers (or with null removes) the maker of `kind`.
void setMaker(ZrCToolKind kind, ZrCToolMaker maker);
// A new tool window of `kind`; null, logged, when no maker is registered or it made none.
QWidget *make(ZrCToolKind kind, ZrCFeatureManager *deviceModule, ZrCFeatureManager *remoteDevice,
              const QString &name, QWidget *parent);

} // namespace ZrCToolMakers
