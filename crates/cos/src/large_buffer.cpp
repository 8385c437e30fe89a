#include "quorvant_cos/large_buffer.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quorvant_cos::bytes {

namespace {

// At most this many buffers, and this much room in all, are kept: an edit writes a document's
// bytes and its display anew while the previous bytes are still held for a rollback, so two
// would often miss. What is kept stays until a later large write takes it or pushes it out.
constexpr std::size_t kMostKept = 3;
constexpr std::size_t kMostKeptBytes = std::size_t{512} << 20;

struct KeptPool {
    std::mutex lock;
    // Oldest first.
    std::deque<std::vector<std::uint8_t>> buffers;
    std::size_t bytes = 0;
    // A spare is being made on a thread of its own.
    bool spare_coming = false;
    // Counts the times every kept buffer was freed: a spare begun before is not kept, so that
    // a closed document's size is not held on after all.
    std::uint64_t frees = 0;
};

KeptPool& kept_pool() {
    // Never destroyed: a buffer may be let go of on any thread, at any time up to exit.
    static KeptPool* pool = new KeptPool;
    return *pool;
}

// Advice only: the kernel may ignore it, and what is written does not depend on it. 2 MiB
// pages cut the faults of a first touch 512-fold.
void advise_large_pages(std::vector<std::uint8_t>& buffer) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    if (buffer.capacity() < 4 * kLargePage) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (begin + buffer.capacity()) & ~(kLargePage - 1);
    if (last > first) {
        (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#else
    (void)buffer;
#endif
}

// A new large buffer gets this share of its size again as room to grow, rounded up to whole
// large pages: the next edit's image is usually a few hundred bytes longer than the last, and a
// buffer sized exactly would never serve it.
constexpr std::size_t kGrowthShare = 32;
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

std::size_t with_room_to_grow(std::size_t capacity) {
    const std::size_t grown = capacity + capacity / kGrowthShare;
    return (grown + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
}

// A kept buffer fits a request it holds without wasting more than half again its size.
bool fits_request(std::size_t room, std::size_t capacity) {
    return room >= capacity && room - capacity <= capacity / 2;
}

// Keeps `buffer`, unless every kept buffer was freed since `frees_then` (when given) counted.
void keep_buffer(std::vector<std::uint8_t>* buffer, const std::uint64_t* frees_then = nullptr) {
    std::unique_ptr<std::vector<std::uint8_t>> owned(buffer);
    const std::size_t room = owned->capacity();
    if (room < kLargeBuffer || room > kMostKeptBytes) return;
    owned->clear();
    // Declared before the guard, so the buffers dropped to make room are unmapped after the
    // lock is let go.
    std::deque<std::vector<std::uint8_t>> dropped;
    KeptPool& pool = kept_pool();
    std::lock_guard guard(pool.lock);
    if (frees_then != nullptr && *frees_then != pool.frees) return;
    while (!pool.buffers.empty() &&
           (pool.buffers.size() >= kMostKept || pool.bytes + room > kMostKeptBytes)) {
        pool.bytes -= pool.buffers.front().capacity();
        dropped.push_back(std::move(pool.buffers.front()));
        pool.buffers.pop_front();
    }
    pool.bytes += room;
    pool.buffers.push_back(std::move(*owned));
}

}  // namespace

std::vector<std::uint8_t> large_buffer(std::size_t capacity) {
    std::vector<std::uint8_t> out;
    if (capacity >= kLargeBuffer) {
        KeptPool& pool = kept_pool();
        std::lock_guard guard(pool.lock);
        auto best = pool.buffers.end();
        for (auto it = pool.buffers.begin(); it != pool.buffers.end(); ++it) {
            if (fits_request(it->capacity(), capacity) &&
                (best == pool.buffers.end() || it->capacity() < best->capacity()))
                best = it;
        }
        if (best != pool.buffers.end()) {
            out = std::move(*best);
            pool.bytes -= out.capacity();
            pool.buffers.erase(best);
            return out;
        }
    }
    out.reserve(capacity >= kLargeBuffer ? with_room_to_grow(capacity) : capacity);
    advise_large_pages(out);
    return out;
}

SharedBuf share_large(std::vector<std::uint8_t> data) {
    if (data.capacity() < kLargeBuffer)
        return std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
    return SharedBuf(new std::vector<std::uint8_t>(std::move(data)),
                     [](const std::vector<std::uint8_t>* buffer) {
                         keep_buffer(const_cast<std::vector<std::uint8_t>*>(buffer));
                     });
}

void free_kept_buffers() {
    std::deque<std::vector<std::uint8_t>> freed;
    KeptPool& pool = kept_pool();
    std::lock_guard guard(pool.lock);
    freed.swap(pool.buffers);
    pool.bytes = 0;
    ++pool.frees;
}

void keep_spare_for(std::size_t capacity) {
    if (capacity < kLargeBuffer || with_room_to_grow(capacity) > kMostKeptBytes) return;
    KeptPool& pool = kept_pool();
    std::uint64_t frees = 0;
    {
        std::lock_guard guard(pool.lock);
        if (pool.spare_coming) return;
        for (const auto& kept : pool.buffers)
            if (fits_request(kept.capacity(), capacity)) return;
        pool.spare_coming = true;
        frees = pool.frees;
    }
    try {
        std::thread([capacity, frees] {
            try {
                auto spare = std::make_unique<std::vector<std::uint8_t>>();
                spare->reserve(with_room_to_grow(capacity));
                advise_large_pages(*spare);
                // Filling it is what makes the kernel map (and zero) its pages, here rather
                // than in the write that takes it.
                spare->resize(spare->capacity());
                keep_buffer(spare.release(), &frees);
            } catch (const std::bad_alloc&) {
                // No room for a spare: the next write makes its own buffer, or fails as it
                // would have.
            }
            KeptPool& kept = kept_pool();
            std::lock_guard guard(kept.lock);
            kept.spare_coming = false;
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the next write makes its own buffer.
        std::lock_guard guard(pool.lock);
        pool.spare_coming = false;
    }
}

KeptBuffers kept_buffers() {
    KeptPool& pool = kept_pool();
    std::lock_guard guard(pool.lock);
    return {pool.buffers.size(), pool.bytes, pool.spare_coming};
}

}  // namespace quorvant_cos::bytes
