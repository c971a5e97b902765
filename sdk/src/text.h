// Copying texts into the callers' fixed buffers.
#pragma once

#include <Trelvik/Trelvik.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trelvik {

// Copies text into buffer[size] with a terminating zero, cut at a UTF-8 character
// boundary when it does not fit. Does nothing when size is 0.
void copyText(char *buffer, size_t size, std::string_view text);

template <size_t N>
void copyText(char (&field)[N], std::string_view text)
{
    copyText(field, N, text);
}

// Copies an id; an id that does not fit is refused (ZR_ERR_BUFFER_TOO_SMALL) and *size
// tells the size needed. On success *size is the length including the zero.
ZR_RESULT copyId(char *buffer, uint64_t *size, std::string_view id);

// A GenTL text answer: the bytes up to the first zero.
std::string fromBuffer(const char *data, size_t size);

} // namespace trelvik
