// Fetching a module's GenICam XML through its port's URL.
#pragma once

#include "producer.h"

#include <string>

namespace trelvik {

// The XML of the port's first URL, unzipped. ZR_ERR_NO_DATA when the port names no
// XML; *why tells what failed otherwise.
ZR_RESULT fetchGenICamXml(const Producer &producer, gentl::PORT_HANDLE port, std::string *xml,
                          std::string *why);

// Reads the XML of a "File:" URL: a regular file of at most kMaxXmlSize bytes.
ZR_RESULT readXmlFile(const std::string &path, std::string *data, std::string *why);

} // namespace trelvik
