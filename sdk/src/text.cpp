/*
 * Copies strings into callers' fixed buffers. copyText cuts silently at a UTF-8 character
 * boundary. copyId refuses to cut and reports the size needed. fromBuffer keeps the bytes before
 * the first zero.
 */
#include "text.h"

#include <cstring>

namespace trelvik {

void copyText(char *buffer, size_t size, std::string_view text)
{
    if (!buffer || size == 0)
        return;
    size_t n = text.size();
    if (n >= size) {
        // Example: "aé" is 61 C3 A9 and size is 3. n becomes 2, which lands on A9 and steps back
        // to 1, so only "a" is copied.
        n = size - 1;
        // Step back over continuation bytes so that no character is cut in half.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

ZR_RESULT copyId(char *buffer, uint64_t *size, std::string_view id)
{
    if (!buffer || !size)
        return ZR_ERR_INVALID_PARAMETER;
    const uint64_t needed = id.size() + 1;
    if (*size < needed) {
        *size = needed;
        return ZR_ERR_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, id.data(), id.size());
    buffer[id.size()] = '\0';
    *size = needed;
    return ZR_ERR_SUCCESS;
}

std::string fromBuffer(const char *data, size_t size)
{
    return std::string(data, strnlen(data, size));
}

} // namespace trelvik
