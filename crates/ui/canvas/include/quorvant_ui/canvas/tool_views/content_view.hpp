#pragma once
// The content tool's state in one tab's view: the selected added item, the text box being
// typed and its growth, and the drag of an item. The document view holds it; the content tool
// (tools/content_ui) fills it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_edit/added/types.hpp"
#include "quorvant_toolkit/geometry.hpp"

namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit

namespace quorvant_ui::tools::content_ui {

using TextContent = quorvant_edit::added::types::TextContent;
using quorvant_edit::added::Added;
using quorvant_edit::added::Family;
using Rect4 = std::array<double, 4>;  // x0, y0, x1, y1 in the page's view space

// The text box being typed.
struct TextDraft {
    std::optional<std::uint64_t> editing;  // the page's text item re-edited; none: a new box
    std::string text;
    std::string starting_text;
    Rect4 starting_rect{};
    double size = 12;
    std::array<double, 3> colour{0, 0, 0};
    double char_spacing = 0;
    bool bold = false;
    bool italic = false;
    Family family = Family::Helvetica;
    std::uint8_t align = 0;
    std::uint64_t page = 0;
    Rect4 rect{};
    bool focus = false;

    // The draft as a text content (its text as typed).
    TextContent content() const;
    // A new box with its top edge at `at` (view space), 200 points wide but never past the
    // page's right edge, one line tall, in the tool's current style.
    static TextDraft new_box(std::uint64_t page, std::array<double, 2> at, double page_width,
                             const TextContent& style);
    // The re-edit of the page's text item `index`.
    static TextDraft of_item(std::uint64_t page, std::uint64_t index, const TextContent& item);
};

// The last box growth computed: what it was made for and the rectangle it gave.
struct Growth {
    TextContent content;
    float zoom = 0;
    double page_width = 0;
    Rect4 rect{};
};

// The drag of an added item: horizontal and vertical handle codes (255: no drag).
struct ItemDrag {
    std::uint64_t page = 0;
    std::uint8_t h = 255;
    std::uint8_t v = 255;
    quorvant_toolkit::Vec2 start;
};

// The tool's state in one tab's view.
struct ContentView {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> selected;           // page, item
    std::optional<std::pair<std::uint64_t, std::uint64_t>> pending_selection;  // page, item
    std::optional<TextDraft> draft;
    std::optional<Growth> growth;
    ItemDrag drag;
    // The image panel's crop fields (per cent trimmed at the left, bottom, right and top) while
    // they are being changed, and the item (page, index) they belong to.
    struct CropFields {
        std::pair<std::uint64_t, std::uint64_t> item;
        std::array<float, 4> values{};
    };
    std::optional<CropFields> crop_fields;
    // The last content `undrawable` examined and its answer.
    mutable std::optional<std::pair<TextContent, std::optional<char32_t>>> undrawable_cache;

    // Takes the draft out and finishes it; no draft, no edit.
    std::optional<quorvant_engine::edit::Edit> finish_draft(std::span<const Added> items);
    // Whether the draft holds a character the PDF text fonts cannot draw; then the draft's
    // field takes the keyboard again.
    bool hold_blocked();
};

// What the view's content state makes of the box: the text with trailing white space removed
// (leading white space stays), the first character the PDF text fonts cannot draw (through the
// cache), the edit a finished box ends in, and the page's added items with their index on it.
std::string trimmed_end(std::string_view text);
std::optional<char32_t> undrawable(const TextDraft& draft, const ContentView& cache);
// The edit of a finished draft: "Add text", "Edit content", "Delete content" or none. A new
// box sets the pending selection to the item it will be.
std::optional<quorvant_engine::edit::Edit> finish(ContentView& view, TextDraft draft,
                                                  std::span<const Added> items);
// The page's added items with their index on the page, in list order.
std::vector<std::pair<std::uint64_t, const Added*>> on_page(std::span<const Added> items,
                                                            std::uint64_t page);

}  // namespace quorvant_ui::tools::content_ui
