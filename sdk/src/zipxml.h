// Unpacking a camera's zipped GenICam XML. The archive comes from the camera, so every
// offset and size in it is checked against the bytes at hand before it is used.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trelvik {

// The largest GenICam XML accepted, packed or not; real documents stay far below it.
constexpr size_t kMaxXmlSize = size_t(64) << 20;

// Unpacks the first member whose name ends in ".xml" (stored or deflated) of a zip
// archive held in memory. False, with the reason in *why when given, for anything else:
// a damaged or cut archive, sizes that leave the buffer or pass kMaxXmlSize, a method,
// encryption or size the reader does not handle, a checksum that does not match.
bool unzipXml(std::string_view zip, std::string *xml, std::string *why = nullptr);

} // namespace trelvik
