#pragma once
// Typed page ranges ("1-3, 5; 9-7") read into a set of pages, and a set of pages written back
// in its shortest form.

#include "quorvant_core/result.hpp"
#include "quorvant_print/types.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_ui::panels::page_selection_ui {

// The longest text read, in bytes, and the most pages all items of one text may name.
inline constexpr std::size_t kMaxTextBytes = 16384;
inline constexpr std::uint64_t kPageBudget = 1000000;

// The pages `text` names, 0-based, ascending, without repeats; or the first item that fails.
quorvant_core::Result<std::vector<std::uint64_t>, quorvant_print::PrintError> parse(
    std::string_view text, std::uint64_t page_count);

// The normal form of a sorted set of 0-based pages: runs of 1-based numbers ("1-3, 5, 7-8").
std::string formatted(std::span<const std::uint64_t> pages);

}  // namespace quorvant_ui::panels::page_selection_ui
