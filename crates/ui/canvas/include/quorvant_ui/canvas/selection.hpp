#pragma once
// A tab's text selection: one page, either a run of glyphs in reading order or a rectangle that
// picks glyphs as columns; the units of multi-clicks; the pointer input that makes and extends
// it; the action bar shown at its end.
//
// Geometry is in page-text space: the page's unrotated display coordinates in points, origin
// top left, y down (the space of PageText's boxes).

#include <array>
#include <memory>
#include <span>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quorvant_render/text/page_text.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/window.hpp"

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit
namespace quorvant_render::inspect {
struct PageInfo;
}  // namespace quorvant_render::inspect

namespace quorvant_ui::canvas {
struct DocView;
}  // namespace quorvant_ui::canvas
namespace quorvant_ui::canvas::xform {
struct PageXform;
}  // namespace quorvant_ui::canvas::xform

namespace quorvant_ui::canvas::selection {

using quorvant_render::text::PageText;
using quorvant_render::text::WordSpan;

struct Selection {
    // The glyphs from the smaller to the larger of anchor and head, both included.
    struct Text {
        std::uint64_t page = 0;
        std::uint64_t anchor = 0;
        std::uint64_t head = 0;
        friend bool operator==(const Text&, const Text&) = default;
    };
    // The glyphs whose box centre lies inside; the corners may come in any order.
    struct Area {
        std::uint64_t page = 0;
        std::array<float, 4> rect{};  // x0, y0, x1, y1
        friend bool operator==(const Area&, const Area&) = default;
    };
    std::variant<Text, Area> value;

    std::uint64_t page() const;
    const Text* text_sel() const { return std::get_if<Text>(&value); }
    const Area* area_sel() const { return std::get_if<Area>(&value); }
    friend bool operator==(const Selection&, const Selection&) = default;
};

// The selection's text on its page's layer.
std::string text(const Selection& s, const PageText& page);
// Its rectangles in page-text space: one per line touched (text), one per run of a line (area).
std::vector<quorvant_render::text::Rect> rects(const Selection& s, const PageText& page);
// Whether it yields no glyph (cheaper than text(...).empty()).
bool is_empty(const Selection& s, const PageText& page);

// The inclusive glyph range a click of `count` selects around `glyph`: 2 the word, 3 the line,
// 4 and more the page. None for a glyph that isn't one and for a page without glyphs.
std::optional<WordSpan> click_unit(const PageText& page, std::uint32_t count, std::uint64_t glyph);

// A screen point on a page into page-text space (undoing the view rotation).
quorvant_render::text::Point to_text_space(const xform::PageXform& xf, quorvant_toolkit::Vec2 p);
// A page-text rectangle on screen.
quorvant_toolkit::Rect to_screen(const xform::PageXform& xf, const quorvant_render::text::Rect& r);

// ---- pointer input ----

// The toolkit's multi-click limits.
inline constexpr double kDoubleClickSeconds = 0.3;
inline constexpr float kClickDistance = 6.0f;

// The pointer facts of one frame on one page, as the selection input reads them.
struct PointerFacts {
    double now = 0;
    std::optional<quorvant_toolkit::Vec2> pos;  // hover position
    // A primary press this frame, and where it began.
    bool pressed = false;
    std::optional<quorvant_toolkit::Vec2> press_origin;
    bool drag_started = false;
    bool dragging = false;   // the column is being dragged with the primary button
    bool drag_stopped = false;
    bool clicked = false;    // a completed primary click (not the end of a drag)
    bool double_clicked = false;  // the toolkit's own multi-click reports
    bool triple_clicked = false;
    bool shift = false;
    bool alt = false;
    bool over_link = false;  // the pointer is over a link rectangle of the page
    bool select_tool = true;  // the active tool is Select (multi-clicks beyond 2 count fully)
    bool column_select_tool = false;
};

// What the input wants shown while the pointer is over the page; none leaves the cursor alone.
struct InputResult {
    std::optional<quorvant_toolkit::CursorIcon> cursor;
};

// The selection input of one page in one frame (the page pass runs it for pages with a cached
// layer and the pointer over them); reads and writes the view's selection fields.
InputResult page_input(DocView& view, std::uint64_t page, const PageText& text,
                       const xform::PageXform& xf, const PointerFacts& in);

// ---- action bar ----

// The style of a markup the comment tools hold for one tool (none: the built-in default).
struct MarkupStyle {
    std::optional<std::array<double, 3>> fill;
    std::array<double, 3> colour{1, 0.82, 0};
    double opacity = 1;
    double width = 1;
};

// The edit adding one text-markup annotation (sub-kind 0 highlight, 1 underline, 2 strikeout)
// over the quadrilaterals, with empty contents.
std::shared_ptr<const quorvant_engine::edit::Edit> markup_edit(
    std::uint64_t page, const std::vector<std::array<double, 8>>& quads, std::uint8_t sub_kind,
    const std::string& author, const MarkupStyle& style);

// The comment tools the bar offers as markups (the values of the comment tool payload).
enum class MarkupKind : std::uint8_t { Highlight = 2, Underline = 3, Strikeout = 4 };

struct SelectionAction {
    enum class Kind : std::uint8_t { AddComment, Markup, ReplaceText, Copy };
    Kind kind = Kind::Copy;
    MarkupKind markup = MarkupKind::Highlight;
    friend bool operator==(const SelectionAction&, const SelectionAction&) = default;
};

// The bar's buttons in a horizontal row; returns the action of the button clicked this frame.
std::optional<SelectionAction> selection_actions(quorvant_toolkit::Ui& ui, bool annotate_enabled,
                                                 bool copy_enabled);

// Whether the bar's comment buttons and its Copy are enabled for a document's security.
struct BarPermissions {
    bool annotate = false;
    bool copy = false;
};
BarPermissions bar_permissions(bool encrypted, bool owner, std::uint32_t p, bool read_only);

// Where the bar goes: `last` is the selection's last rectangle on screen, `lines` the box
// around all of its rectangles, `area` the visible document area. Above the selection when
// there is room, else below it, so that it covers neither the selected lines nor the text that
// follows them; only a selection taller than the area leaves it at the area's top. None when
// the last rectangle lies outside the area.
std::optional<quorvant_toolkit::Vec2> bar_position(quorvant_toolkit::Rect last,
                                                   quorvant_toolkit::Rect lines,
                                                   quorvant_toolkit::Rect area);

// The anchor point of a quadrilateral (user space): the larger x of P1 and P3, the larger y of
// P0 and P1.
std::array<double, 2> quad_anchor(const std::array<double, 8>& quad);

// What the document area hands the action bar each frame.
struct SelectionBarInput {
    std::uint8_t tool = 0;  // the active tool's kind
    bool modal = false;     // a dialog, prompt or other modal overlay is open
    bool dragging = false;  // the pointer is being dragged
    quorvant_toolkit::Rect area;  // the visible document area
    const std::vector<quorvant_render::inspect::PageInfo>* pages = nullptr;  // inspected pages
    BarPermissions permissions;
    std::string author;
    std::optional<MarkupStyle> highlight, underline, strikeout;
};

// Shows the bar at the end of a finished selection and carries out its action: a markup becomes
// the view's pending edit, a comment or replacement opens the composer. Returns whether Copy
// was chosen (the frame's copy request).
bool selection_bar(quorvant_toolkit::Ui& ui, DocView& view, const SelectionBarInput& in);

}  // namespace quorvant_ui::canvas::selection
