#pragma once
// Reading many objects of a file at once on a few threads, for passes that read most of a long
// file (the walks of every object or of a whole structure tree), where one thread spends its
// time parsing. Each thread reads through a copy of the document with caches of its own, so no
// cache lock is shared, and the objects of one object stream always go to the same thread, so
// no stream is inflated twice.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "quorvant_cos/document/document.hpp"

namespace quorvant_cos::document {

inline constexpr unsigned kMostReadLanes = 8;

// The lane of object `num` among `lanes`, by its object stream (or, outside streams, by runs of
// 64 neighbouring numbers).
unsigned read_lane(const Document& doc, std::uint32_t num, unsigned lanes);

// Reads objects nums[i] and calls visit(lane, i, object) on the thread that read it (the object
// may be null: what `get` gives). Calls for one lane come from one thread, in the order of
// `nums`; calls for different lanes may run at once. Up to `lanes` threads (at least one, at
// most kMostReadLanes); the calling thread is one of them. False when a thread ran out of memory
// or threw: some objects were then not visited.
bool read_in_parallel(const Document& doc, std::span<const std::uint32_t> nums, unsigned lanes,
                      const std::function<void(unsigned, std::size_t, const ObjectPtr&)>& visit);

// Lanes of readers kept over several reads, for a pass that reads a file's objects in rounds
// (a tree one level at a time): an object stream inflated in one round stays in its lane's
// cache for the next, instead of being inflated again by every round. One round at a time.
class ParallelReader {
public:
    ParallelReader(const Document& doc, unsigned lanes);
    ParallelReader(const ParallelReader&) = delete;
    ParallelReader& operator=(const ParallelReader&) = delete;
    ~ParallelReader();

    // As read_in_parallel, through the kept readers.
    bool read(std::span<const std::uint32_t> nums,
              const std::function<void(unsigned, std::size_t, const ObjectPtr&)>& visit);

private:
    const Document& doc_;
    std::vector<ObjectReader> readers_;
};

// The number of lanes worth using on this machine.
unsigned read_lanes();

}  // namespace quorvant_cos::document
