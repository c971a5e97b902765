// No exception leaves the SDK's C interface: every C function runs its work shielded.
#pragma once

#include "log.h"

#include <exception>
#include <new>

namespace trelvik {

// The code of an exception that a C function caught, logged under its name.
inline ZR_RESULT caught(const char *function, ZR_RESULT code, const char *what) noexcept
{
    try {
        if (what)
            logLine(ZR_LOG_ERROR, "%s: %s", function, what);
        return fail(function, code);
    } catch (...) {
        return code; // not even the log line could be had
    }
}

// Runs a C function's work so that no exception leaves the C interface: running out of
// memory answers ZR_ERR_OUT_OF_MEMORY, any other exception ZR_ERR_ERROR.
template <class Work>
ZR_RESULT shielded(const char *function, Work &&work) noexcept
{
    try {
        return work();
    } catch (const std::bad_alloc &) {
        return caught(function, ZR_ERR_OUT_OF_MEMORY, nullptr);
    } catch (const std::exception &e) {
        return caught(function, ZR_ERR_ERROR, e.what());
    } catch (...) {
        return caught(function, ZR_ERR_ERROR, "unknown exception");
    }
}

} // namespace trelvik
