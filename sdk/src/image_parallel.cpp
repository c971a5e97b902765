/*
 * Runs one job's work over slices of [0, count) on the calling thread plus up to three detached
 * workers. parallelSlices decides whether the job is worth splitting and whether the pool is free.
 * run publishes the job under mutex_, wakes the workers, runs slice 0 itself, and waits for
 * pending_ to reach zero before unlocking posting_. Workers claim slice numbers from nextSlice_
 * and compute their own bounds, so each slice runs exactly once.
 */
#include "image_parallel.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace trelvik {

namespace {

// Workers live for the whole process (never joined, never freed): a conversion can
// run while static objects are being destroyed at exit.
class SlicePool
{
public:
    static SlicePool *instance()
    {
        static SlicePool *pool = new SlicePool();
        return pool;
    }

    std::size_t threads() const { return workers_ + 1; }

    // Serialises callers: a second caller while a job runs gets false and works alone.
    bool tryBegin() { return posting_.try_lock(); }

    void run(std::size_t slices, void (*work)(void *, std::size_t, std::size_t), void *context,
             std::size_t count, std::size_t grain)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            work_ = work;
            context_ = context;
            count_ = count;
            grain_ = grain;
            slices_ = slices;
            // pending_ counts only the slices left to workers; the caller runs slice 0 itself
            // before it waits.
            nextSlice_ = 1; // the caller takes slice 0
            pending_ = slices - 1;
        }
        wake_.notify_all();
        runSlice(0);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
        posting_.unlock();
    }

private:
    SlicePool()
    {
        // With 8 hardware threads this gives 4 threads, 3 of them workers; a reported concurrency
        // of 0 gives 1. A non-numeric variable parses as 0 and is clamped to 1, which turns the
        // pool off.
        unsigned n = std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
        if (const char *env = std::getenv("TRELVIK_IMAGE_THREADS"))
            n = unsigned(std::clamp(std::atoi(env), 1, 4));
        workers_ = n - 1;
        for (std::size_t i = 0; i < workers_; ++i)
            std::thread([this] { loop(); }).detach();
    }

    void runSlice(std::size_t slice)
    {
        // For count 1000, grain 64 and 4 slices: units is 16, slice 0 covers [0, 256) and slice 3
        // covers [768, 1000). Bounds fall on multiples of grain, and a slice left empty because
        // units < slices is skipped.
        const std::size_t units = (count_ + grain_ - 1) / grain_;
        const std::size_t begin = std::min(count_, units * slice / slices_ * grain_);
        const std::size_t end = std::min(count_, units * (slice + 1) / slices_ * grain_);
        if (begin < end)
            work_(context_, begin, end);
    }

    void loop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // The predicate absorbs spurious wakeups. After a job, nextSlice_ equals slices_, so
            // workers sleep until run resets it.
            wake_.wait(lock, [this] { return nextSlice_ < slices_; });
            const std::size_t slice = nextSlice_++;
            lock.unlock();
            runSlice(slice);
            lock.lock();
            // The last worker to finish wakes the caller waiting in run.
            if (--pending_ == 0)
                done_.notify_one();
        }
    }

    std::mutex posting_;
    std::mutex mutex_; // guards everything below
    std::condition_variable wake_;
    std::condition_variable done_;
    std::size_t workers_ = 0;
    void (*work_)(void *, std::size_t, std::size_t) = nullptr;
    void *context_ = nullptr;
    std::size_t count_ = 0, grain_ = 1, slices_ = 0, nextSlice_ = 0, pending_ = 0;
};

} // namespace

void parallelSlices(std::size_t count, std::size_t grain, std::size_t minimumForThreads,
                    void (*work)(void *, std::size_t, std::size_t), void *context)
{
    if (count >= minimumForThreads && count >= 2 * grain) {
        SlicePool *pool = SlicePool::instance();
        // tryBegin holds posting_ until run releases it. A caller that finds the pool busy does
        // the whole job alone instead of waiting.
        if (pool->threads() > 1 && pool->tryBegin()) {
            pool->run(pool->threads(), work, context, count, grain);
            return;
        }
    }
    work(context, 0, count);
}

} // namespace trelvik
