#pragma once
// The page-range syntax of printing, combining and extracting: numbers, page labels, ranges
// with open ends ("-3", "5-"), "," or ";" between pieces; then the odd/even filter and the
// reversal. Pages are 0-based indices in the order they are to be taken; repeats are kept.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_print/error.hpp"

namespace quorvant_print::range {

using Pages = std::vector<std::uint64_t>;

enum class Subset : std::uint8_t {
    All = 0,
    Odd = 1,   // page numbers 1, 3, 5 …: even indices
    Even = 2,  // page numbers 2, 4, 6 …: odd indices
};

// The most pages one text may list, counted before any range is expanded: a pasted text of
// thousands of large ranges is refused instead of stalling the dialog that reads it each frame.
inline constexpr std::uint64_t kPageBudget = 1000000;

// One token (trimmed of Unicode white space): a label equal to it (the first one), else an
// optional "+" and ASCII digits naming page 1 … count. OutOfRange for a number outside that,
// NotAPage with the trimmed token for anything else (also a number past 64 bits).
quorvant_core::Result<std::uint64_t, PrintError> page_of(std::string_view token,
                                                         std::uint64_t count,
                                                         std::span<const std::string> labels);

// The pages `text` lists on a document of `count` pages whose page i is labelled labels[i]
// (the list may be shorter, or empty); a blank or absent text is every page. Stops at the first
// piece that fails; NoPages when the filtered list is empty; NotAPage with the piece that passes
// kPageBudget.
quorvant_core::Result<Pages, PrintError> select_pages(std::uint64_t count,
                                                      std::optional<std::string_view> text,
                                                      std::span<const std::string> labels,
                                                      Subset subset, bool reverse);

// A list the program built itself, checked against `count` (OutOfRange names the first index
// past the end), then filtered and reversed like a typed one.
quorvant_core::Result<Pages, PrintError> select_listed(std::uint64_t count,
                                                       std::span<const std::uint64_t> indices,
                                                       Subset subset, bool reverse);

// `s` without Unicode white space (the White_Space property) at either end.
std::string_view trim(std::string_view s);

}  // namespace quorvant_print::range
