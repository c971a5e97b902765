#pragma once
// Splits a large conversion over a few long-lived worker threads.

#include <cstddef>

namespace trelvik {

// Calls work(context, begin, end) over [0, count) in up to four slices of whole
// multiples of `grain`, on the caller and the pool's threads, and returns when every
// slice is done. Small jobs, and jobs posted while the pool is busy with another
// caller's job, run on the caller alone. TRELVIK_IMAGE_THREADS=1 turns the pool off.
void parallelSlices(std::size_t count, std::size_t grain, std::size_t minimumForThreads,
                    void (*work)(void *context, std::size_t begin, std::size_t end), void *context);

} // namespace trelvik
