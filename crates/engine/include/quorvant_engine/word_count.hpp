#pragma once
// Counting the words and characters of a document's pages, optionally without the content its
// tags mark as tables, code blocks or figures. A count runs on a worker of the caller's, reads a
// snapshot of the document (export_job::ExportSource) and shares only a progress counter, a
// cancel flag, a repaint request and a one-message answer with the thread that started it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/export_job.hpp"

namespace quorvant_engine::word_count {

struct Counts {
    std::uint64_t words = 0;
    std::uint64_t characters = 0;
    std::uint64_t characters_without_spaces = 0;

    // Words are the default word-boundary segments of Unicode's UAX #29 (no tailoring: no
    // dictionary segmentation, so every Thai letter cluster and every CJK ideograph is a
    // segment) that hold a letter or a number; characters are Unicode scalar values, and
    // "without spaces" leaves out the White_Space ones. Pure; any thread.
    static Counts of(std::string_view text);

    friend bool operator==(const Counts&, const Counts&) = default;
};

// The default word boundaries of UAX #29 (rules WB1 to WB999) in `text`, as offsets in scalar
// values, ascending, 0 and the length included (only 0 for an empty text).
std::vector<std::size_t> word_boundaries(std::u32string_view text);

struct Report {
    std::vector<std::pair<std::uint64_t, Counts>> pages;  // 0-based index, in counting order
    Counts totals;                                        // sums, saturating at 2^64 - 1
    std::uint64_t pages_without_text = 0;
    // Some content the options asked to leave out could not be located and stays counted.
    bool incomplete = false;

    // Appends one counted page and adds its counts to the totals.
    void add(std::uint64_t page, const Counts& counts);
};

struct ExclusionOptions {
    bool tables = false;
    bool code = false;
    bool images = false;  // figures, and invisible text
    bool any() const { return tables || code || images; }
    friend bool operator==(const ExclusionOptions&, const ExclusionOptions&) = default;
};

struct Exclusions {
    // Per page, the marked-content ids under excluded structure elements (0 ... 2^31 - 1).
    std::map<std::uint64_t, std::set<std::int32_t>> pages;
    bool incomplete = false;
};

// The walk's limits.
inline constexpr std::size_t kMaxItems = 100'000;
inline constexpr std::uint32_t kMaxDepth = 128;
inline constexpr int kMaxRoleSteps = 32;

inline constexpr std::string_view kOutOfBounds = "the word-count page range is out of bounds";
inline constexpr std::string_view kCancelled = "word count cancelled";

// Walks the structure tree of the source's bytes (opened with its password and a 1 GiB decode
// limit) for the marked content under elements whose role the options exclude. Errors: the
// document store's open error text. A damaged or oversized tree never fails: the walk stops or
// skips and sets `incomplete`.
quorvant_core::Result<Exclusions, std::string> exclusions(const export_job::ExportSource& source,
                                                          ExclusionOptions options);

using Outcome = quorvant_core::Result<Report, std::string>;

// What one counting run is given. `progress`, `cancel` and `repaint` are shared with the thread
// that started the run; `repaint` may be empty.
struct Run {
    export_job::ExportSource source;
    std::uint64_t page_count = 0;
    std::vector<std::uint64_t> pages;
    ExclusionOptions options;
    std::atomic<std::uint64_t>* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    std::function<void()> repaint;
};

// Counts the run's pages and gives the report or the error text (kOutOfBounds, kCancelled, the
// open error of the structure walk, "page {n}: {error}"). Holds one page's text at a time.
Outcome count(const Run& run);

// count, then its one answer through `send` (a failed send, the receiver being gone, is
// ignored), then a repaint.
void run_and_send(const Run& run, const std::function<bool(Outcome)>& send);

}  // namespace quorvant_engine::word_count
