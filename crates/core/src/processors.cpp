#include "quorvant_core/processors.hpp"

#include <cerrno>
#include <cstdlib>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace quorvant_core {

namespace {

unsigned count_usable() {
    // A set sized for this many processors first; the kernel refuses a set smaller than its own
    // (EINVAL), so a larger machine gets a larger one, up to a bound no machine reaches.
    for (int size = 1024; size <= (1 << 18); size *= 4) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (set == nullptr) break;
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set);
        const int rc = sched_getaffinity(0, bytes, set);
        const int error = errno;
        const int count = rc == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (rc == 0 && count > 0) return static_cast<unsigned>(count);
        if (rc != 0 && error != EINVAL) break;
    }
    const unsigned online = std::thread::hardware_concurrency();
    return online > 0 ? online : 1;
}

}  // namespace

unsigned usable_processors() {
    thread_local const unsigned count = count_usable();
    return count;
}

void give_way() {
    const auto self = static_cast<id_t>(::gettid());
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, self);
    if (now == -1 && errno != 0) return;
    if (now < kBackgroundNice) (void)::setpriority(PRIO_PROCESS, self, kBackgroundNice);
}

namespace {

// Whether the mapping threshold is the one set below: with the allocator's own adaptive rule, a
// large block would be mapped on its own and, freed, raise the threshold for the whole process.
std::atomic<bool> g_threshold_set{false};

}  // namespace

void set_allocator_for_threads() {
    // Each setting turns the allocator's adaptive mapping threshold off, so the threshold is set
    // too, at the value the adaptive rule reaches at most.
    (void)mallopt(M_MMAP_THRESHOLD, 32 << 20);
    (void)mallopt(M_TOP_PAD, 4 << 20);
    (void)mallopt(M_TRIM_THRESHOLD, 8 << 20);
    g_threshold_set.store(true, std::memory_order_release);
}

void reserve_thread_heap() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (!g_threshold_set.load(std::memory_order_acquire)) return;
    // Under the mapping threshold set above, so that the block comes from the thread's own heap,
    // which keeps the protection when the block goes back: its later growth up to this size
    // changes nothing of the address space.
    constexpr std::size_t kRoom = std::size_t{28} << 20;
    void* block = std::malloc(kRoom);
    // Not to be dropped with its free as unused.
    asm volatile("" : : "r"(block) : "memory");
    std::free(block);
#endif
}

}  // namespace quorvant_core
