/*
 * Builds the GenICam document that each module port serves and places it in a port's register
 * space. buildDocument scans the embedded table for the kind's template and its "<kind>_"
 * fragments, filters the fragments by their marker comments, and fills the template's placeholders
 * with the fragments' categories, selections and nodes. declareRegisters then scans the finished
 * text for register elements that have an Address and a Length and adds each one to a RegisterMap.
 * serveDocument stores the document at kDocumentAddress, either raw or as a one-file zip from
 * zipSingleFile, and returns the matching Local: URL.
 */
#include "xmldoc.h"
#include "xmlresources.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace simcam {
namespace {

// Maps a module kind to the file-name prefix of its template and fragments: Device gives "device",
// which selects "device.xml" and the "device_*.xml" files. A value outside the switch gives an
// empty prefix.
const char *kindPrefix(ModuleKind kind)
{
    switch (kind) {
    case ModuleKind::System:
        return "system";
    case ModuleKind::Interface:
        return "interface";
    case ModuleKind::Device:
        return "device";
    case ModuleKind::Stream:
        return "stream";
    case ModuleKind::Remote:
        return "remote";
    }
    return "";
}

// The words of a fragment's line "<!-- key: A B -->"; false when it has no such line.
bool markerWords(const std::string &text, const std::string &key, std::vector<std::string> *words)
{
    const std::string marker = "<!-- " + key + ":";
    size_t at = text.find(marker);
    if (at == std::string::npos)
        return false;
    at += marker.size();
    const size_t end = text.find("-->", at);
    // Splits the text between the colon and the next "-->" on spaces, so "<!-- transports: GEV U3V
    // -->" yields "GEV" and "U3V". Each word starts at the next non-space, so runs of spaces
    // produce no empty words.
    for (size_t word = text.find_first_not_of(' ', at); word < end;
         word = text.find_first_not_of(' ', word)) {
        // A word ends at the next space or at the closing marker, whichever comes first, so the
        // last word is cut before "-->" even when no space precedes it.
        const size_t stop = std::min(text.find(' ', word), end);
        words->push_back(text.substr(word, stop - word));
        word = stop;
    }
    return true;
}

// A fragment without a transports line applies to every transport-layer type. A fragment with one
// applies only when tlType is among its words, compared exactly.
bool fragmentApplies(const std::string &text, const std::string &tlType)
{
    std::vector<std::string> transports;
    return !markerWords(text, "transports", &transports)
        || std::find(transports.begin(), transports.end(), tlType) != transports.end();
}

// The features a fragment's nodes add to the selections of the template's selector, from
// its line "<!-- selected: A B -->", as pSelected elements.
std::string selectedBy(const std::string &text)
{
    // The return value is ignored: a fragment without a selected line leaves features empty, and
    // the result is an empty string.
    std::vector<std::string> features;
    markerWords(text, "selected", &features);
    std::string out;
    // For "selected: A B" this gives one pSelected element for A and one for B. Each is followed
    // by a newline and the template's indentation.
    for (const std::string &feature : features)
        out += "<pSelected>" + feature + "</pSelected>\n    ";
    return out;
}

// Returns the Name attribute of the fragment's first Category element, or an empty string when
// there is none. buildDocument adds this name to the root category's features.
std::string firstCategory(const std::string &text)
{
    const std::string marker = "<Category Name=\"";
    size_t at = text.find(marker);
    if (at == std::string::npos)
        return {};
    at += marker.size();
    return text.substr(at, text.find('"', at) - at);
}

// Returns the text between the first "<tag>" and the next "</tag>", or an empty string when either
// is missing. An opening tag that carries attributes does not match.
std::string elementText(const std::string &body, const std::string &tag)
{
    std::string open = "<" + tag + ">";
    size_t at = body.find(open);
    if (at == std::string::npos)
        return {};
    at += open.size();
    size_t end = body.find("</" + tag + ">", at);
    return end == std::string::npos ? std::string() : body.substr(at, end - at);
}

// Appends the low 16 bits of v in little-endian order, as zip headers require. put32 writes its
// low half first, so 0x04034b50 becomes the bytes 50 4b 03 04.
void put16(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t> &out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

} // namespace

void replaceAll(std::string &text, const std::string &from, const std::string &to)
{
    // Each search resumes after the inserted text, so a replacement that itself contains `from` is
    // not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string buildDocument(ModuleKind kind, const std::string &tlType, bool bigEndian,
                          const std::string &leftOut)
{
    const std::string prefix = kindPrefix(kind);
    std::string document;
    std::string categories;
    std::string selected;
    std::string nodes;
    // Fragments are merged in table order. If no file is named "<prefix>.xml", document stays
    // empty and the replacements below leave it empty.
    for (size_t i = 0; i < kEmbeddedXmlCount; ++i) {
        const std::string name = kEmbeddedXml[i].name;
        const std::string text = kEmbeddedXml[i].text;
        if (name == prefix + ".xml") {
            document = text;
        } else if (name.rfind(prefix + "_", 0) == 0 && name != leftOut
                   && fragmentApplies(text, tlType)) {
            std::string category = firstCategory(text);
            if (!category.empty())
                categories += "<pFeature>" + category + "</pFeature>\n    ";
            selected += selectedBy(text);
            nodes += text;
        }
    }
    // Collected text lands wherever the template has each marker. A template without a marker
    // simply drops that text.
    replaceAll(document, "<!--@CATEGORIES@-->", categories);
    replaceAll(document, "<!--@SELECTED@-->", selected);
    replaceAll(document, "<!--@NODES@-->", nodes);
    replaceAll(document, "@ENDIANESS@", bigEndian ? "BigEndian" : "LittleEndian");
    return document;
}

void declareRegisters(const std::string &xml, RegisterMap &map)
{
    static const char *const tags[] = {"IntReg", "MaskedIntReg", "FloatReg", "StringReg",
                                       "Register"};
    for (const char *tag : tags) {
        const std::string open = std::string("<") + tag;
        const std::string close = std::string("</") + tag + ">";
        // The scan runs once per tag name, so registers are added grouped by tag rather than in
        // document order.
        for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
            // The character after the tag name must be a space or '>', so a longer element name
            // that merely begins with the same letters is skipped.
            char next = xml[at + open.size()];
            if (next != ' ' && next != '>')
                continue;
            // If this element has no closing tag, no later element of the same tag can have one
            // either, so the scan for this tag ends.
            size_t end = xml.find(close, at);
            if (end == std::string::npos)
                break;
            const std::string element = xml.substr(at, end - at);
            size_t nameAt = element.find("Name=\"");
            if (nameAt == std::string::npos)
                continue;
            nameAt += 6;
            const std::string name = element.substr(nameAt, element.find('"', nameAt) - nameAt);
            const std::string address = elementText(element, "Address");
            const std::string length = elementText(element, "Length");
            // Only elements that state both Address and Length are declared.
            if (address.empty() || length.empty())
                continue;
            const std::string access = elementText(element, "AccessMode");
            // strtoull with base 0 accepts both "0x1000" and "4096". A register is readable unless
            // AccessMode is WO and writable unless it is RO, so a missing AccessMode gives both.
            map.add(name, std::strtoull(address.c_str(), nullptr, 0),
                    std::strtoull(length.c_str(), nullptr, 0), access != "WO", access != "RO");
        }
    }
}

std::vector<uint8_t> zipSingleFile(const std::string &name, const std::string &data)
{
    // The output room is zlib's worst-case bound plus slack, so the single deflate call with
    // Z_FINISH has space to complete.
    std::vector<uint8_t> packed(compressBound(uLong(data.size())) + 64);
    z_stream zs{};
    // Negative window bits select raw deflate with no zlib header or trailer, which is what zip
    // method 8 stores. The CRC-32 that zip needs is computed separately below.
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = packed.data();
    zs.avail_out = uInt(packed.size());
    deflate(&zs, Z_FINISH);
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    const uint32_t crc =
        uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data.data()), uInt(data.size())));

    std::vector<uint8_t> out;
    // Writes the local header (central false) or the central-directory entry (central true) from
    // the same fields. The local header sits at offset 0, which is why the central entry's offset
    // field is 0.
    auto header = [&](bool central) {
        put32(out, central ? 0x02014b50 : 0x04034b50);
        if (central)
            put16(out, 20); // made by
        put16(out, 20);     // needed to extract
        put16(out, 0);      // flags
        put16(out, 8);      // deflate
        put16(out, 0);      // time
        put16(out, 0x21);   // date 1980-01-01
        put32(out, crc);
        put32(out, uint32_t(packed.size()));
        put32(out, uint32_t(data.size()));
        put16(out, uint16_t(name.size()));
        put16(out, 0); // extra
        if (central) {
            put16(out, 0); // comment
            put16(out, 0); // disk
            put16(out, 0); // internal attributes
            put32(out, 0); // external attributes
            put32(out, 0); // offset of the local header
        }
        out.insert(out.end(), name.begin(), name.end());
    };
    header(false);
    out.insert(out.end(), packed.begin(), packed.end());
    // The central directory starts right after the compressed data.
    const uint32_t centralAt = uint32_t(out.size());
    header(true);
    const uint32_t centralSize = uint32_t(out.size()) - centralAt;
    // End-of-central-directory record: disk numbers 0, one entry on this disk and one in total,
    // the directory's size and offset, and no comment.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, 1);
    put16(out, 1);
    put32(out, centralSize);
    put32(out, centralAt);
    put16(out, 0);
    return out;
}

std::string serveDocument(RegisterMap &map, const std::string &baseName, const std::string &xml,
                          bool zipped)
{
    // The served file is named ".zip" when zipped, while the member inside the archive keeps the
    // ".xml" name.
    const std::string fileName = baseName + (zipped ? ".zip" : ".xml");
    std::vector<uint8_t> file = zipped ? zipSingleFile(baseName + ".xml", xml)
                                       : std::vector<uint8_t>(xml.begin(), xml.end());
    // The document is registered readable but not writable, with the file's length; its bytes are
    // then moved in.
    Register &reg = map.add("GenICamDocument", kDocumentAddress, file.size(), true, false);
    reg.bytes = std::move(file);
    char url[256];
    // Address and size are written in hex with no 0x prefix. For example, a 1234-byte device.xml
    // gives "Local:device.xml;F0000000;4D2".
    std::snprintf(url, sizeof url, "Local:%s;%llX;%zX", fileName.c_str(),
                  static_cast<unsigned long long>(kDocumentAddress), reg.bytes.size());
    return url;
}

} // namespace simcam
