#pragma once
// The two shared caches of a document and the shared scan index. Each cache has its own lock;
// a lock left by an exception is marked poisoned and every later use fails.

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_cos::document {

template <class V>
class PoisonMap {
public:
    using Map = std::unordered_map<std::uint32_t, V>;

    // Runs fn(map) under the lock. Fails with CosError::Poisoned once a previous fn has left
    // the lock by an exception (the exception itself goes on to the caller).
    template <class Fn>
    auto with(Fn&& fn) -> quorvant_core::Result<decltype(fn(std::declval<Map&>())), CosError> {
        std::lock_guard lock(mutex_);
        if (poisoned_) return std::unexpected(CosError::poisoned());
        try {
            return fn(map_);
        } catch (...) {
            poisoned_ = true;
            throw;
        }
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    Map map_;
};

struct Caches {
    PoisonMap<ObjectPtr> objects;
    PoisonMap<std::shared_ptr<const ObjStm>> objstms;
    // Object streams whose data failed to decode, with the error. Kept as long as the
    // object-stream cache (evictions do not forget them): decoding again fails the same way, and
    // a decode bomb would otherwise be inflated up to the limit once for every member.
    PoisonMap<CosError> objstm_failures;
    // ObjectReader: the number of cached streams at its last check (written under the
    // object-stream cache's lock).
    std::size_t last_objstm_count = 0;
    // Changes to the object cache (an insertion, or an eviction or clearing that removed
    // something), counted under its lock.
    std::uint64_t object_changes = 0;
    // ObjectReader: the change count and owned bytes of the object cache at its last check
    // (written under the object cache's lock), so that a read adding one object adds that
    // object's bytes instead of summing the whole cache again.
    std::uint64_t last_object_changes = 0;
    std::size_t last_object_bytes = 0;
    // Object-stream budgets: the document's (checked when a stream is parsed) and the
    // reader's (checked after each read). Set once when the caches are made, then only read.
    // Room for the object streams of a long manual (hundreds of them, a few megabytes in all):
    // past the entry count every stream is dropped, and a walk over all annotations then
    // inflates each stream again and again. The byte budget is what bounds memory.
    std::size_t stream_entries = 1024;
    std::size_t stream_bytes = 32u << 20;
    ReaderBudgets reader;
};

// Every place a definition "N G obj" can start, by object number then file order; built once
// per file image on the first fallback that needs it, then read without locks.
struct ScanIndex {
    std::once_flag once;
    std::vector<std::pair<std::uint32_t, std::size_t>> entries;
    void build(FileBytes file);
};

}  // namespace quorvant_cos::document
