#pragma once
// The staged list seen as parts (one per entry: its id, source and pages) and as a flat list of
// page items, for page-level edits; the page-range texts made from page lists; and the small
// helpers the Combine tab shares with other screens: natural order, ages, UTC stamps and the
// acceptable files of a folder.

#include "quorvant_ui/i18n/time_ago.hpp"

#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvant_ui::workflows::combine_ui::parts {

struct Part {
    std::optional<std::vector<std::uint64_t>> pages;  // none: the entry as a whole
    std::uint64_t id = 0;
    std::uint64_t source = 0;
    friend bool operator==(const Part&, const Part&) = default;
};

struct PageItem {
    std::uint64_t source = 0;
    std::uint64_t id = 0;
    std::uint64_t pos = 0;  // place within its part's page list
    std::uint64_t page = 0;
    friend bool operator==(const PageItem&, const PageItem&) = default;
};
struct WholeItem {
    std::uint64_t id = 0;
    friend bool operator==(const WholeItem&, const WholeItem&) = default;
};
using Item = std::variant<PageItem, WholeItem>;

std::vector<Item> items_of(const std::vector<Part>& parts);
// Regroups items into parts: runs of page items of one source become one part, which keeps the
// first of its items' ids no earlier part took, else takes `fresh_id()`; a whole item becomes
// a copy of the old part with its id (dropped when there is none).
std::vector<Part> parts_of(const std::vector<Item>& items, const std::vector<Part>& old,
                           const std::function<std::uint64_t()>& fresh_id);

// The page-range text of 0-based pages in the order given: runs of 1-based numbers that go up
// or down by one ("3-5, 8", "5-3, 8"); empty for no pages.
std::string range_of(const std::vector<std::uint64_t>& pages);
// The same, empty also for exactly every page of a `page_count`-page file in order.
std::string range_of(const std::vector<std::uint64_t>& pages, std::uint64_t page_count);

// File-name order: digit runs by value (any length; leading zeros never decide), letters
// without regard to case (full lower-case mapping from U+00C0). No tie-break.
std::strong_ordering natural(std::string_view a, std::string_view b);

// How long ago a time was, and its UTC stamp: base's, shared with the home screen.
using i18n::ago;
using i18n::ago_at;
using i18n::utc_stamp;

// Whether the Combine tab accepts files with this extension (any ASCII case).
bool combinable(std::string_view extension);

inline constexpr std::size_t kMaxFolderFiles = 1000;
inline constexpr unsigned kMaxFolderDepth = 16;

struct FolderFiles {
    std::vector<std::filesystem::path> paths;  // in natural order of their text
    bool truncated = false;                    // the walk stopped at kMaxFolderFiles
};
// The acceptable regular files of a folder (and, when `recursive`, of its subfolders down to
// kMaxFolderDepth levels, hidden folders and links to folders never entered). May take long
// on a large tree: call it off the frame.
FolderFiles combinable_in(const std::filesystem::path& folder, bool recursive);

}  // namespace quorvant_ui::workflows::combine_ui::parts
