// The GenICam engine's device: an ArvDevice whose memory is one of our ports.
#pragma once

#include "port.h"

#include <arv.h>

namespace trelvik {

// A new device reading and writing through port (kept alive by the device). The GError
// of a failed access carries the port's result code.
ArvDevice *newPortDevice(std::shared_ptr<Port> port);

// The result code of the last failed port access on this thread, 0 when none; cleared
// by the call.
ZR_RESULT takeLastPortError();

// The code of the first read on this thread that the camera did not answer (ZR_ERR_IO or
// ZR_ERR_TIMEOUT) since the last call, 0 when none; cleared by the call. Unlike a refused
// feature, such a read means that what was read is incomplete.
ZR_RESULT takeUnansweredRead();

} // namespace trelvik
