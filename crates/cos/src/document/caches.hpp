#pragma once
// The shared caches of a document and the shared scan index. Each cache has its own lock; a
// lock left by an exception is marked poisoned and every later use fails.

#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_cos::document {

// A value used under a lock. A lock left by an exception is marked poisoned and every later
// use fails.
template <class T>
class Poisoned {
public:
    // Runs fn(value) under the lock. Fails with CosError::Poisoned once a previous fn has left
    // the lock by an exception (the exception itself goes on to the caller).
    template <class Fn>
    auto with(Fn&& fn) -> quorvant_core::Result<decltype(fn(std::declval<T&>())), CosError> {
        std::lock_guard lock(mutex_);
        if (poisoned_) return std::unexpected(CosError::poisoned());
        try {
            return fn(value_);
        } catch (...) {
            poisoned_ = true;
            throw;
        }
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    T value_;
};

template <class V>
using PoisonMap = Poisoned<std::unordered_map<std::uint32_t, V>>;

// Parsed objects by number, the least recently read dropped first once the cache is past its
// budget of entries or bytes. A walk over more objects than the budget holds then keeps the
// latest of them, so walks running side by side, or one reading an object again soon after,
// find what was just parsed.
// Page-tree nodes (/Type /Pages) are held apart, outside that order, up to budgets of their
// own: every walk of the pages passes through all of them, and a walk whose pages fill the
// ordinary budget would otherwise push out the nodes it needs next time and parse the whole
// tree again on each walk.
class ObjectCache {
public:
    // Marks the object as read just now.
    ObjectPtr find(std::uint32_t num);
    // `bytes` is what the object holds (owned_bytes); an object already cached is replaced.
    void insert(std::uint32_t num, ObjectPtr object, std::size_t bytes);
    // Drops the least recently read until within `max_entries` and `max_bytes`, never `keep`;
    // what it drops goes to `dropped`, to be released after the lock.
    void trim(std::size_t max_entries, std::size_t max_bytes, std::uint32_t keep,
              std::vector<ObjectPtr>& dropped);
    void clear(std::vector<ObjectPtr>& dropped);
    std::size_t size() const { return map_.size() + tree_.size(); }
    std::size_t bytes() const { return bytes_; }

    // The budgets of the page-tree nodes held apart: far more nodes than any real tree has
    // (a balanced tree of a million pages has tens of thousands), and the bytes bounded for a
    // hostile one.
    static constexpr std::size_t kTreeEntries = 1u << 15;
    static constexpr std::size_t kTreeBytes = 4u << 20;

private:
    struct Node {
        ObjectPtr object;
        std::size_t bytes = 0;
        std::list<std::uint32_t>::iterator age;
    };
    struct TreeNode {
        ObjectPtr object;
        std::size_t bytes = 0;
    };
    std::unordered_map<std::uint32_t, Node> map_;
    std::list<std::uint32_t> order_;  // most recently read first
    std::size_t bytes_ = 0;
    std::unordered_map<std::uint32_t, TreeNode> tree_;
    std::size_t tree_bytes_ = 0;
};

struct Caches {
    Poisoned<ObjectCache> objects;
    PoisonMap<std::shared_ptr<const ObjStm>> objstms;
    // The bytes the object-stream cache holds, kept under its lock beside every insertion and
    // removal, so a check after each parsed stream costs nothing per stream held.
    std::size_t objstm_bytes_held = 0;
    // Object streams whose data failed to decode, with the error. Kept as long as the
    // object-stream cache (evictions do not forget them): decoding again fails the same way, and
    // a decode bomb would otherwise be inflated up to the limit once for every member.
    PoisonMap<CosError> objstm_failures;
    // ObjectReader: the number of cached streams at its last check (written under the
    // object-stream cache's lock).
    std::size_t last_objstm_count = 0;
    // Object budgets, checked on each insertion: the document's by default, a reader's
    // tighter ones on its own caches. Set once when the caches are made, then only read.
    // A walk reads an object a few times within a short while (an annotation's entries, its
    // parent, the page it names), which a megabyte holds. More keeps memory for each open
    // document and slows every insertion once the cache outgrows the processor's caches: the
    // objects dropped are the coldest in memory.
    std::size_t object_entries = 1u << 16;
    std::size_t object_bytes = 1u << 20;
    // Object-stream budgets: the document's (checked when a stream is parsed) and the
    // reader's (checked after each read). Set once when the caches are made, then only read.
    // Room for the object streams of a long manual (over a thousand of them, ten megabytes in
    // all): past the entry count every stream is dropped, and a walk over all objects then
    // inflates each stream again and again. The byte budget is what bounds memory.
    std::size_t stream_entries = 8192;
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
