// What a fuzz target checks beyond the sanitizers: a property that fails aborts, as a
// sanitizer's finding does, so that the fuzzer keeps the input and the replay test fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__,          \
                         __LINE__);                                                                \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// libFuzzer's entry point, which every target defines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
