// The GenICam documents and fragments built into the producer (simcam/xml).
#pragma once

#include <cstddef>

namespace simcam {

struct EmbeddedXml {
    const char *name;
    const char *text;
};

extern const EmbeddedXml kEmbeddedXml[];
extern const size_t kEmbeddedXmlCount;

} // namespace simcam
