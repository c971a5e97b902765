#pragma once
// Per-pixel loops of the calibration assistants compiled twice, for AVX2 and for any x86-64,
// the processor's version chosen once at load time, where the build allows target clones
// (the top-level CMakeLists.txt says where); elsewhere compiled once.

#ifdef LUMIVEX_TARGET_CLONES
#define ZRC_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#define ZRC_INLINE inline __attribute__((always_inline))
#else
#define ZRC_WIDE_VECTORS
#define ZRC_INLINE inline
#endif

// A loop compiled for AVX2 alone (#pragma GCC target) beside its version for any x86-64, for
// callers that pick the version themselves.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define ZRC_HAS_AVX2 1
#else
#define ZRC_HAS_AVX2 0
#endif
