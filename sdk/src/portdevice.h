// The GenICam engine's device: an ArvDevice whose memory is one of our ports.
#pragma once

#include "port.h"

#include <arv.h>

namespace trelvik {

// A new device reading and writing through port (kept alive by the device). The GError
// of a failed access carries the port's result code.
ArvDevice* newPortDevice(std::shared_ptr<Port> port);

// The result code of the last failed port access on this thread, 0 when none; cleared
// by the call.
ZR_RESULT takeLastPortError();

} // namespace trelvik
