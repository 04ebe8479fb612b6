// Heap allocations counted for the benchmarks' "allocs" counter. It replaces the global operator
// new and delete, so each benchmark program includes it in exactly one source file.
#pragma once

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace tqivi::bench {

/// Allocations of every thread of the process.
inline std::atomic<std::size_t> g_allocations{0};
/// Allocations of the calling thread.
inline thread_local std::size_t t_allocations = 0;
/// Bytes the heap holds for operator new now, and the most it held since ResetPeakBytes.
inline std::atomic<std::size_t> g_liveBytes{0};
inline std::atomic<std::size_t> g_peakBytes{0};

/// Starts a new peak from what is held now.
inline void ResetPeakBytes() { g_peakBytes.store(g_liveBytes.load()); }

/// Counts the allocations made while the benchmark loop runs, per iteration: "allocs" for the
/// whole process (a server thread included), "client_allocs" for the benchmark's own thread
/// when asked for.
class AllocationCounter {
public:
    explicit AllocationCounter(benchmark::State& state, bool clientToo = false)
        : state_(state),
          clientToo_(clientToo),
          start_(g_allocations.load()),
          threadStart_(t_allocations) {}
    ~AllocationCounter() {
        Report("allocs", g_allocations.load() - start_);
        if (clientToo_) Report("client_allocs", t_allocations - threadStart_);
    }
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

private:
    void Report(const char* name, std::size_t count) {
        state_.counters[name] =
            benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgIterations);
    }

    benchmark::State& state_;
    bool clientToo_;
    std::size_t start_;
    std::size_t threadStart_;
};

}  // namespace tqivi::bench

namespace tqivi::bench {
/// One counted allocation; nullptr when the heap is exhausted.
inline void* CountedAllocation(std::size_t size) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    ++t_allocations;
    void* p = std::malloc(size ? size : 1);
    if (p != nullptr) {
        const std::size_t live =
            g_liveBytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) +
            malloc_usable_size(p);
        std::size_t peak = g_peakBytes.load(std::memory_order_relaxed);
        while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live)) {
        }
    }
    return p;
}
inline void CountedFree(void* p) noexcept {
    if (p != nullptr) g_liveBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}
inline void* CountedAllocationOrThrow(std::size_t size) {
    if (void* p = CountedAllocation(size)) return p;
    throw std::bad_alloc();
}
}  // namespace tqivi::bench

// Every unaligned form is replaced, so that no allocation made by the runtime's own operator is
// handed to the free below (a sanitizer reports that pair as a mismatch). The aligned forms stay
// the runtime's, in pairs of their own.
void* operator new(std::size_t size) { return tqivi::bench::CountedAllocationOrThrow(size); }
void* operator new[](std::size_t size) { return tqivi::bench::CountedAllocationOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return tqivi::bench::CountedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return tqivi::bench::CountedAllocation(size);
}
// Pairs with the malloc above; g++ cannot see that and warns about free in a delete.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { tqivi::bench::CountedFree(p); }
void operator delete[](void* p) noexcept { tqivi::bench::CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { tqivi::bench::CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { tqivi::bench::CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { tqivi::bench::CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { tqivi::bench::CountedFree(p); }
#pragma GCC diagnostic pop
