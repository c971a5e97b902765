// Everything the camera library may include, from its own subfolders down to the
// SDK's C header: this must build, so a failing probe fails for its include alone.
#include "acquisition/zrcacqengine.h"
#include "discovery/zrcdiscoverythread.h"
#include "logtrace.h"
#include "zrccamera.h"
#include "zrcsettings.h"
#include "zrcspinbox.h"
#include "zrcutil.h"

#include <Trelvik/Trelvik.h>
