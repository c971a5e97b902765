// Zipped GenICam XML as a camera serves it.
#include "fuzzcheck.h"
#include "zipxml.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string xml;
    std::string why;
    if (trelvik::unzipXml(std::string_view(reinterpret_cast<const char *>(data), size), &xml, &why))
        FUZZ_CHECK(xml.size() <= trelvik::kMaxXmlSize);
    else
        FUZZ_CHECK(!why.empty() && xml.empty());
    return 0;
}
