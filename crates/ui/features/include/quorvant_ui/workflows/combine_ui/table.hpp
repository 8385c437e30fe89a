#pragma once
// The Combine tab's list view: the staged files as a table with a drag handle and five columns
// (name, page range, size, age, warnings) that sort, move, resize and reset from their headings.
// The views change nothing but the files' range texts and the column preferences: what the user
// did comes back as one row action and two flags for the range edits' undo step.

#include "quorvant_ui/persist/combine_sort_key.hpp"
#include "quorvant_ui/workflows/combine_ui/files.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::theme {
struct Tokens;
}  // namespace quorvant_ui::theme

namespace quorvant_ui::persist::settings {
struct CombineColumns;
}  // namespace quorvant_ui::persist::settings

namespace quorvant_ui::workflows::combine_ui {
struct CombineTab;
}  // namespace quorvant_ui::workflows::combine_ui

namespace quorvant_ui::workflows::combine_ui::table {

// The drag-and-drop payload of a heading being dragged.
struct HeadingDrag {
    files::SortKey key = files::SortKey::Name;
};
// The drag-and-drop payload of a file row being dragged: its index in the staged list.
struct RowDrag {
    std::size_t from = 0;
};

// What one heading reports for a frame.
struct HeadingEvent {
    struct Sort {
        files::SortKey key = files::SortKey::Name;
    };
    // `from` was dropped on `to`; `after`: on the right half of `to`.
    struct Move {
        files::SortKey from = files::SortKey::Name;
        files::SortKey to = files::SortKey::Name;
        bool after = false;
    };
    struct Reset {};
    std::variant<Sort, Move, Reset> what;
};

using Renames = std::vector<std::pair<std::string, std::string>>;

// What the page worked out for this frame, one entry per staged file in list order. Missing
// entries count as a range that takes the file's page count, not selected, not a duplicate and
// no renames.
struct PerFile {
    const std::vector<files::RangeResult>* ranges = nullptr;
    const std::vector<bool>* selected = nullptr;
    const std::vector<bool>* duplicates = nullptr;
    const std::vector<Renames>* renames = nullptr;
};

struct TableIn {
    std::vector<files::CombineFile>* files = nullptr;  // range texts are edited in place
    std::array<files::SortKey, 5> order{};
    std::array<float, 5> widths{};  // by column identity (SortKey number)
    std::uint64_t epoch = 0;
    files::SortKey sort_key = files::SortKey::Name;
    std::optional<bool> sort_ascending;
    PerFile per_file;
    bool row_drag = false;
};

struct TableOut {
    std::optional<files::RowAction> action;  // the last written wins
    std::optional<HeadingEvent> heading;
    bool range_edit_began = false;
    bool range_changed = false;
    std::optional<std::array<float, 5>> measured;  // by column identity
};

// The page-level results the list view hands back; the page ORs the flags into its own and
// writes the action into its pending slot.
struct ListOut {
    std::optional<files::RowAction> action;
    bool range_edit_began = false;
    bool range_changed = false;
};

// Minimum widths by column identity.
inline constexpr std::array<float, 5> kMinWidths{120, 110, 60, 80, 100};
inline constexpr float kHandleWidth = 18;
inline constexpr float kHeadingHeight = 26;
inline constexpr float kRowHeight = 32;

// One heading cell: label, sort chevron, hover and press fills, drag start, drop target with its
// insertion mark, "Reset columns" in its context menu, and a click that sorts.
std::optional<HeadingEvent> heading(quorvant_toolkit::Ui& cell, const theme::Tokens& tokens,
                                    files::SortKey key, files::SortKey sort_key,
                                    std::optional<bool> sort_ascending);

// The table itself, in the region it is given: heading row and one row per staged file.
void table_body(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens, TableIn& in, TableOut& out,
                float max_body_height);

// The table in a horizontally scrolling area, with the floating label of a dragged heading.
void table(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens, TableIn& in, TableOut& out);

// The default widths by column identity for a list area `width` points wide, the tab's
// `table_width` and `table_epoch` renewed when the width moved by more than a point.
std::array<float, 5> default_widths(CombineTab& tab, float width, float item_gap);

// Applies a heading's event to the column layout and the frame's row action: a sort replaces
// the action, a move rewrites the order (kept when it holds five keys), a reset forgets widths
// and order.
void apply_heading(const HeadingEvent& event, persist::settings::CombineColumns& columns,
                   CombineTab& tab, std::optional<files::RowAction>& action);

// The list view of one frame: widths, the table, saved widths and the heading's event. Draws
// nothing when no file is staged.
void list_view(quorvant_toolkit::Ui& ui, std::vector<files::CombineFile>& files, CombineTab& tab,
               persist::settings::CombineColumns& columns, const PerFile& per_file, ListOut& out);

// Texts of the cells, for the views and their tests.
std::string size_text(std::uint64_t bytes);
std::string count_text(const files::CombineFile& file, const files::RangeResult& range);
// The warnings cell's messages: errors first, then warnings.
std::pair<std::vector<std::string>, std::vector<std::string>> messages(
    const files::CombineFile& file, const files::RangeResult& range, bool duplicate,
    const Renames& renames);

}  // namespace quorvant_ui::workflows::combine_ui::table
