// A second unit with its own copy of the standard names.
#include "sfncfeaturenames.h"

QStringList otherUnitSfncNames() { return SFNC_FEATURE_NAMES; }
