#include "memory/fresh_memory.hpp"

#include <sys/mman.h>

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

} // namespace quorvant_render::memory
