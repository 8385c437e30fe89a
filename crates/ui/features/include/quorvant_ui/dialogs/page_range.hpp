#pragma once
// The page selection dialogs put in front of an operation on several pages: every page, or the
// pages from one number to another, optionally only the even or only the odd page numbers. Each
// dialog keeps its own value for the whole run; the page count comes with every call, so one
// value serves whichever document is active.

#include "quorvant_engine/split.hpp"

#include <cstdint>
#include <limits>
#include <vector>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::dialogs::marks_ui {

struct PageRange {
    using PageParity = quorvant_engine::page_filter::PageParity;

    std::uint64_t from = 1;  // 1-based
    // 1-based and included; the largest value reaches the last page of any document.
    std::uint64_t to = std::numeric_limits<std::uint64_t>::max();
    PageParity subset = PageParity::All;
    bool all_pages = true;  // `from` and `to` are ignored while set

    // The chooser as one row: "All pages", "Pages from" [from] "to" [to], "Subset" and its
    // drop-down. Drawing it brings `from` and `to` within 1 … max(page_count, 1), enabled or not.
    void ui(quorvant_toolkit::Ui& ui, std::uint64_t page_count);
    // The chosen 0-based page indices, ascending: empty when the range ends before it starts
    // (`from` past `to`, or no pages). A `from` of 0 counts as 1.
    std::vector<std::uint64_t> pages(std::uint64_t page_count) const;

    friend bool operator==(const PageRange&, const PageRange&) = default;
};

}  // namespace quorvant_ui::dialogs::marks_ui
