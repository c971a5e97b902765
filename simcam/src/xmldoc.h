// Assembly of the GenICam documents that the modules' ports serve.
#pragma once

#include "registers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace simcam {

enum class ModuleKind { System, Interface, Device, Stream, Remote };

// The document of one module kind for one transport-layer type: the kind's
// template with every fragment of that kind (file "<kind>_*.xml") that applies to
// the transport layer merged in, in build order. A fragment's first category joins
// the root category; a line "<!-- transports: GEV U3V -->" limits a fragment; a line
// "<!-- selected: A B -->" names features of the fragment that the template's selector
// selects (they join it at "<!--@SELECTED@-->"); the fragment named `leftOut` is not
// merged (a camera without those features).
std::string buildDocument(ModuleKind kind, const std::string &tlType, bool bigEndian,
                          const std::string &leftOut = std::string());

// Replaces every occurrence of `from` in text (placeholders such as "@ENDIANESS@").
void replaceAll(std::string &text, const std::string &from, const std::string &to);

// Declares in map every register (IntReg, MaskedIntReg, FloatReg, StringReg,
// Register) that the document places at a fixed address.
void declareRegisters(const std::string &xml, RegisterMap &map);

// A zip archive holding one deflated file.
std::vector<uint8_t> zipSingleFile(const std::string &name, const std::string &data);

// Address in every port's register space where its document is served.
constexpr uint64_t kDocumentAddress = 0xF0000000u;

// Places the document (zipped when asked) in map and returns its "Local:" URL.
std::string serveDocument(RegisterMap &map, const std::string &baseName, const std::string &xml,
                          bool zipped);

} // namespace simcam
