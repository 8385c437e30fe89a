/*
 * Reads many objects at once by sharing them out among lanes, each with its own ObjectReader.
 * read_lane picks the lane from where an object is stored, which keeps members of one object
 * stream together; ParallelReader::read then runs lane 0 on the calling thread and the others as
 * async tasks. visit may therefore run on several threads at once, and follows the order of nums
 * only within a lane.
 */
#include "quorvant_cos/document/parallel_read.hpp"

#include "quorvant_core/processors.hpp"

#include <algorithm>
#include <future>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvant_cos::document {

namespace {

// What one reader's object-stream cache may hold: the lanes together keep room for the
// streams of a long file, so reading in number order inflates each stream once.
constexpr std::size_t kStreamsPerPass = 4096;
constexpr std::size_t kStreamBytesPerPass = std::size_t{32} << 20;

}  // namespace

unsigned read_lanes() { return std::clamp(quorvant_core::usable_processors(), 1u, kMostReadLanes); }

unsigned read_lane(const Document& doc, std::uint32_t num, unsigned lanes) {
    if (lanes <= 1) return 0;
    const auto entry = doc.xref().lookup(num, doc.file_bytes());
    const std::uint32_t key = entry && entry->compressed() ? entry->compressed()->stream : num / 64;
    // The multiplication spreads neighbouring keys over the lanes. Objects 64 to 127, when not
    // compressed, share key 1: 2654435761 >> 16 is 40503, and with 4 lanes the remainder is lane
    // 3.
    return static_cast<unsigned>((std::uint64_t{key} * 2654435761u >> 16) % lanes);
}

ParallelReader::ParallelReader(const Document& doc, unsigned lanes) : doc_(doc) {
    lanes = std::clamp(lanes, 1u, kMostReadLanes);
    // The budget is split, not repeated: with 8 lanes each reader may hold 512 streams and 4 MiB.
    const ReaderBudgets share{.objstm_entries = kStreamsPerPass / lanes,
                              .objstm_bytes = kStreamBytesPerPass / lanes};
    readers_.reserve(lanes);
    for (unsigned lane = 0; lane < lanes; ++lane) readers_.emplace_back(doc, share);
}

ParallelReader::~ParallelReader() = default;

bool ParallelReader::read(std::span<const std::uint32_t> nums,
                          const std::function<void(unsigned, std::size_t, const ObjectPtr&)>& visit) {
    const auto lanes = static_cast<unsigned>(readers_.size());
    std::vector<std::vector<std::size_t>> work(lanes);
    for (std::size_t i = 0; i < nums.size(); ++i) work[read_lane(doc_, nums[i], lanes)].push_back(i);
    auto run = [&](unsigned lane) noexcept {
        try {
            const ObjectReader& reader = readers_[lane];
            for (const std::size_t i : work[lane]) visit(lane, i, reader.get(nums[i]));
            return true;
        } catch (...) {
            return false;
        }
    };
    std::vector<std::future<bool>> threads;
    for (unsigned lane = 1; lane < lanes; ++lane) {
        if (work[lane].empty()) continue;
        try {
            threads.push_back(std::async(std::launch::async, run, lane));
        } catch (const std::system_error&) {
            // If no thread can be started, the lane waits and runs on the calling thread when
            // get() is called below.
            threads.push_back(std::async(std::launch::deferred, run, lane));
        }
    }
    bool ok = run(0);
    // get() stands first so that a lane is still waited for, or run, after another has failed.
    for (auto& t : threads) ok = t.get() && ok;
    return ok;
}

bool read_in_parallel(const Document& doc, std::span<const std::uint32_t> nums, unsigned lanes,
                      const std::function<void(unsigned, std::size_t, const ObjectPtr&)>& visit) {
    try {
        ParallelReader reader(doc, lanes);
        return reader.read(nums, visit);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace quorvant_cos::document
