#pragma once
// The Combine tab's view and list state; the staged list itself lives beside it in the
// application, which hands both to the page each frame (combine_ui/page_frame.hpp).

#include "quorvant_ui/workflows/combine_grid/page_lists.hpp"
#include "quorvant_ui/workflows/combine_ui/files.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_ui::workflows::combine_ui {

// (file id, page position).
using PageRef = std::pair<std::uint64_t, std::uint64_t>;

struct ZoomAnchor {
    std::uint64_t file = 0;
    std::uint64_t pos = 0;
    float offset = 0.0f;
    double time = 0.0;
};

struct CombineTab {
    // Selection and focus.
    std::set<std::uint64_t> selected;
    std::optional<std::uint64_t> anchor;
    std::optional<std::uint64_t> focus;
    std::set<std::uint64_t> expanded;
    // The page lists of expanded files, by file id.
    combine_grid::PageLists page_lists;
    std::set<PageRef> selected_pages;
    std::optional<PageRef> page_anchor;
    std::optional<PageRef> focused_page;
    std::uint64_t focused_card = 0;
    std::optional<std::uint64_t> scroll_to;
    // History.
    std::vector<files::Snapshot> undo;
    std::vector<files::Snapshot> redo;
    std::optional<files::Snapshot> pending;
    std::uint64_t revision = 0;
    std::uint64_t next_id = 0;
    // Windows of the tab.
    std::optional<files::Preview> preview;
    std::optional<files::UnlockPrompt> unlock;
    bool skip_prompt = false;
    // The last sort; the key means something only while `sort_ascending` is set.
    files::SortKey sort_key = files::SortKey::Name;
    std::optional<bool> sort_ascending;
    // What the grid and the list wrote at the last frame.
    std::vector<std::size_t> grid_cells;
    unsigned grid_columns = 0;
    std::optional<float> zoom_to;
    std::optional<ZoomAnchor> zoom_anchor;
    std::uint64_t zoom_slider = 0;
    float table_width = 0.0f;
    std::uint64_t table_epoch = 0;
    std::optional<std::pair<std::shared_ptr<const std::vector<bool>>, std::uint64_t>> duplicates;
    // Each staged source opened as combining opens it, without (false) and with (true) its
    // password, for the field-name collision report; null when it did not open. Filled off the
    // frame by the staging and unlock jobs, so that refreshing the report opens nothing.
    std::map<std::pair<std::uint64_t, bool>, std::shared_ptr<const quorvant_cos::document::Document>>
        field_sources;
    // In the tab strip, and the page shown when no document tab is current.
    bool open = false;
    bool active = false;

    // A new id for a staged entry.
    std::uint64_t take_id() { return next_id++; }
};

}  // namespace quorvant_ui::workflows::combine_ui
