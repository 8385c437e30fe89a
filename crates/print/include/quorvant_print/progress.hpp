#pragma once
// The stop request and the steps of making a print PDF, which on a long document drawn as
// images takes minutes: the maker looks at the request after every page drawn and every sheet
// placed, so a stopped print lets go of its thread and memory within a page.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

namespace quorvant_print {

struct Progress {
    // Set by any thread to stop the making; null: it is never stopped. Outlives the making.
    const std::atomic<bool>* stop = nullptr;
    // Called on the making thread after each step, with the steps done and the steps in all.
    std::function<void(std::uint64_t done, std::uint64_t total)> step;

    bool stopped() const { return stop && stop->load(std::memory_order_relaxed); }
    void report(std::uint64_t done, std::uint64_t total) const {
        if (step) step(done, total);
    }
};

// The error text of a making that was stopped.
inline constexpr std::string_view kStopped = "the print was stopped";

}  // namespace quorvant_print
