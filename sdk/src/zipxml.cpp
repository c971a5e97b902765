/*
 * Pulls the first .xml member out of a zip archive held in memory. unzipXml scans back from the
 * end for the end-of-directory record and walks the central directory to the first matching name.
 * It then follows that record's local-header offset to the member's bytes, which it copies when
 * stored or inflates with zlib when deflated. Sizes, flags and the checksum come from the
 * directory record, and each offset is checked against the buffer before it is read.
 */
#include "zipxml.h"

#include <zlib.h>

#include <cctype>
#include <cstdint>

namespace trelvik {

namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr size_t kLocalSize = 30;
constexpr size_t kCentralSize = 46;
constexpr size_t kEndSize = 22;
// Deflate packs at most 1032 bytes into one; a member claiming more cannot be whole.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Reads two bytes little-endian at at, and callers check the bounds first. Going through uint8_t
// keeps a negative char from sign-extending into the high byte.
uint16_t le16(std::string_view data, size_t at)
{
    return uint16_t(uint8_t(data[at]) | uint8_t(data[at + 1]) << 8);
}

uint32_t le32(std::string_view data, size_t at)
{
    return uint32_t(le16(data, at)) | uint32_t(le16(data, at + 2)) << 16;
}

// Always returns false, so a failure can record its reason and return in one statement.
bool refuse(std::string *why, const char *reason)
{
    if (why)
        *why = reason;
    return false;
}

// Suffix test that ignores case, so NAME.XML matches, and names under four bytes never do.
bool isXmlName(std::string_view name)
{
    if (name.size() < 4)
        return false;
    std::string suffix(name.substr(name.size() - 4));
    for (char &c : suffix)
        c = char(std::tolower(uint8_t(c)));
    return suffix == ".xml";
}

// Offset of the end-of-directory record: the last signature whose record, comment
// included, lies within the data.
bool findEnd(std::string_view zip, size_t *end)
{
    if (zip.size() < kEndSize)
        return false;
    // A trailing comment is at most 0xFFFF bytes. The scan starts where a bare record would end
    // the data and goes back no further than that. For 100 bytes it tries offsets 78 down to 0,
    // nearest the end first.
    const size_t last = zip.size() - kEndSize;
    const size_t first = last > 0xFFFF ? last - 0xFFFF : 0;
    for (size_t at = last + 1; at-- > first;) {
        if (le32(zip, at) == kEndSignature && kEndSize + le16(zip, at + 20) <= zip.size() - at) {
            *end = at;
            return true;
        }
    }
    return false;
}

struct Member {
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t packed = 0;
    uint32_t size = 0;
    uint32_t local = 0;
};

// The directory record of the first XML member.
bool findXmlMember(std::string_view zip, size_t end, Member *member, std::string *why)
{
    // Offsets within the end record: disk numbers at 4 and 6, entry count at 10, directory size at
    // 12 and directory start at 16.
    const uint16_t entries = le16(zip, end + 10);
    const uint32_t directorySize = le32(zip, end + 12);
    const uint32_t directoryOffset = le32(zip, end + 16);
    if (le16(zip, end + 4) != 0 || le16(zip, end + 6) != 0)
        return refuse(why, "the archive spans several disks");
    if (uint64_t(directoryOffset) + directorySize > end)
        return refuse(why, "the archive's directory lies outside it");
    size_t at = directoryOffset;
    const size_t directoryEnd = size_t(directoryOffset) + directorySize;
    for (uint16_t i = 0; i < entries; ++i) {
        // at never passes directoryEnd, since each record's full length was checked before
        // stepping over it.
        if (directoryEnd - at < kCentralSize || le32(zip, at) != kCentralSignature)
            return refuse(why, "the archive's directory is damaged");
        // A record is the fixed 46 bytes plus its name, extra and comment lengths, and the name
        // begins right after the fixed part.
        const size_t record =
            kCentralSize + le16(zip, at + 28) + le16(zip, at + 30) + le16(zip, at + 32);
        if (record > directoryEnd - at)
            return refuse(why, "the archive's directory is damaged");
        if (isXmlName(zip.substr(at + kCentralSize, le16(zip, at + 28)))) {
            member->flags = le16(zip, at + 8);
            member->method = le16(zip, at + 10);
            member->crc = le32(zip, at + 16);
            member->packed = le32(zip, at + 20);
            member->size = le32(zip, at + 24);
            member->local = le32(zip, at + 42);
            return true;
        }
        at += record;
    }
    return refuse(why, "the archive holds no .xml file");
}

bool inflateRaw(std::string_view packed, size_t size, std::string *out, std::string *why)
{
    // One spare byte shows a member that unpacks to more than it claims.
    out->assign(size + 1, '\0');
    z_stream z{};
    // Negative window bits select raw deflate, with no zlib header or trailer around the data.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return refuse(why, "the unpacker cannot start");
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
    z.avail_in = uInt(packed.size());
    z.next_out = reinterpret_cast<Bytef *>(out->data());
    z.avail_out = uInt(out->size());
    const int result = inflate(&z, Z_FINISH);
    const uLong produced = z.total_out;
    inflateEnd(&z);
    // Z_FINISH with all input must end the stream in one call. A member that unpacks to more than
    // it claims fills the spare byte, so produced exceeds size.
    if (result != Z_STREAM_END || produced != size)
        return refuse(why, "the XML does not unpack to its stated size");
    out->resize(size);
    return true;
}

} // namespace

bool unzipXml(std::string_view zip, std::string *xml, std::string *why)
{
    size_t end = 0;
    if (!findEnd(zip, &end))
        return refuse(why, "the archive has no end-of-directory record");
    Member member;
    if (!findXmlMember(zip, end, &member, why))
        return false;
    if (member.flags & 0x1)
        return refuse(why, "the XML is encrypted");
    if (member.method != 0 && member.method != Z_DEFLATED)
        return refuse(why, "the XML is packed with an unknown method");
    if (member.size > kMaxXmlSize)
        return refuse(why, "the XML unpacks to more than the XML limit");

    const uint64_t local = member.local;
    // The local header must fit and carry its signature. Its own name and extra lengths at 26 and
    // 28 then place the data.
    if (local > zip.size() || zip.size() - local < kLocalSize
        || le32(zip, size_t(local)) != kLocalSignature)
        return refuse(why, "the XML's local header lies outside the archive");
    const uint64_t data =
        local + kLocalSize + le16(zip, size_t(local) + 26) + le16(zip, size_t(local) + 28);
    if (data > zip.size() || member.packed > zip.size() - data)
        return refuse(why, "the XML's data lies outside the archive");
    const std::string_view packed = zip.substr(size_t(data), member.packed);

    std::string unpacked;
    if (member.method == 0) {
        if (member.packed != member.size)
            return refuse(why, "the stored XML's sizes differ");
        unpacked.assign(packed);
    } else {
        // This is checked before inflating, so no buffer is allocated for a claim deflate cannot
        // meet: 10 packed bytes allow at most 10320.
        if (member.size > kMaxDeflateRatio * member.packed)
            return refuse(why, "the XML does not unpack to its stated size");
        if (!inflateRaw(packed, member.size, &unpacked, why))
            return false;
    }
    // The checksum covers the unpacked bytes for both methods.
    if (crc32(0, reinterpret_cast<const Bytef *>(unpacked.data()), uInt(unpacked.size()))
        != member.crc)
        return refuse(why, "the XML's checksum does not match");
    *xml = std::move(unpacked);
    return true;
}

} // namespace trelvik
