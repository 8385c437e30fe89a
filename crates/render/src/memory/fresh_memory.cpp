#include "memory/fresh_memory.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace quorvant_render::memory {

void advise_large(void* data, std::size_t size) noexcept {
#ifdef MADV_HUGEPAGE
    if (!data || size < kLargeBlock) return;
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    if (start > UINTPTR_MAX - size) return;
    const std::uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (start + size) & ~(kHuge - 1);
    if (first >= last) return;
    // Failure is harmless: the block keeps ordinary pages.
    (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

bool release_free_memory(long interval_ms) noexcept {
    using Clock = std::chrono::steady_clock;
    static std::atomic<Clock::rep> last{0};
    const Clock::rep now = Clock::now().time_since_epoch().count();
    const auto interval = std::chrono::duration_cast<Clock::duration>(
                              std::chrono::milliseconds(interval_ms))
                              .count();
    Clock::rep before = last.load(std::memory_order_relaxed);
    if (before != 0 && now - before < interval) return false;
    if (!last.compare_exchange_strong(before, now, std::memory_order_relaxed)) return false;
    (void)::malloc_trim(0);
    return true;
}

} // namespace quorvant_render::memory
