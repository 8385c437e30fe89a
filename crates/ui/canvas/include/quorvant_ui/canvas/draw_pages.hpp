#pragma once
// Painting the page column of one tab, once per frame on the main thread: every listed page
// from its whole-page texture or its tiles, placeholders and failure cards, find highlights,
// and the render wants the document view plans from.
//
// Placement is computed in double relative to the viewport and narrowed to float only for the
// screen: at 6400 % a long column is tens of millions of points tall, where a float steps by
// whole points and pages would land off their place.

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/response.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/page_out.hpp"
#include "quorvant_ui/canvas/render_plan.hpp"
#include "quorvant_ui/canvas/xform.hpp"

namespace quorvant_engine {
struct Services;
}  // namespace quorvant_engine
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document
namespace quorvant_forms {
struct Field;
}  // namespace quorvant_forms

namespace quorvant_ui::tools::comments {
struct CommentPrefs;
}  // namespace quorvant_ui::tools::comments
namespace quorvant_ui::persist::settings {
struct CustomStamp;
}  // namespace quorvant_ui::persist::settings
namespace quorvant_ui::tools::field_table_ui {
struct Laid;
}
namespace quorvant_ui::tools::fill_sign {
class Ops;
}  // namespace quorvant_ui::tools::fill_sign

namespace quorvant_ui::canvas {

class PageHooks;
// The document area's per-frame data for the page tool input (opaque to painting).
struct AreaData;

// Premultiplied RGBA bytes.
using Rgba = std::array<std::uint8_t, 4>;

// One render the page pass wants to exist; the order of a list is its priority. The planner's
// own record, so the wants go to plan_renders as they are.
using RenderWant = cache::Wanted;

// The page column's scroll area as the page scroll area hands it to painting: the visible part
// of the content on screen, and the content offset shown at its top-left corner in double.
// draw_pages scrolls by moving the offset (scroll_by); the scroll area reads it back after
// the call.
struct ColumnViewport {
    quorvant_toolkit::Rect screen;  // the visible part of the column on screen (points)
    double x = 0, y = 0;            // content coordinates shown at screen.min
    double max_x = 0, max_y = 0;    // the largest offsets (never below 0)
    bool scrolled = false;          // scroll_by moved the offset during the call

    // Moves the content by (dx, dy) points, positive to the right and down (the offset
    // decreases), clamped to 0…max. A non-finite or zero delta does nothing. Returns whether
    // the offset moved.
    bool scroll_by(double dx, double dy);
    // The visible part in content coordinates.
    DRect content() const;
};

// The theme colours painting reads (premultiplied RGBA).
struct PageTokens {
    Rgba page_shadow{0, 0, 0, 46};
    Rgba border{199, 199, 204, 255};
    Rgba text{28, 28, 30, 255};
    Rgba text_muted{110, 110, 115, 255};
    Rgba surface{255, 255, 255, 255};
};

// The page column's per-frame inputs, built by the document area, copied whole into PaintCx.
// Spans and pointers refer to data that outlives the draw_pages call.
struct ColumnFrame {
    // Redaction-mark hover preview.
    std::array<double, 3> redaction_hover{0, 0, 0};
    double redaction_opacity = 0;
    quorvant_toolkit::Rect visible_rect;  // screen; bounds the edge auto-scroll
    // The application's active tool (kind, payload).
    std::uint8_t tool_kind = 0;
    std::uint8_t tool_payload = 0;
    quorvant_toolkit::Vec2 scroll_now;     // applied before painting
    quorvant_toolkit::Vec2 scroll_motion;  // before, or after with defer_motion
    std::uint64_t changes = 0;             // the engine document's change counter
    std::uint64_t scale_key = 0;           // cache::scale_key(render_scale)
    std::string comment_author;
    // The run's comment preferences (outlive the frame); null: the defaults with
    // comment_author.
    const tools::comments::CommentPrefs* comment_prefs = nullptr;
    std::string stamp_text;
    // The user's stamp armed for placing (the host's list entry, valid for this frame).
    const quorvant_ui::persist::settings::CustomStamp* custom_stamp = nullptr;
    // The fill-and-sign operations (null: the defaults) and the fill text size in points.
    const tools::fill_sign::Ops* fill_sign = nullptr;
    double fill_text_size = 10;
    const quorvant_engine::document::Document* document = nullptr;
    std::shared_ptr<const std::vector<quorvant_forms::Field>> form_fields;
    // The table draft's cells, previewed over page `table_page`; none without a draft of this
    // document.
    std::shared_ptr<const tools::field_table_ui::Laid> table_preview;
    std::uint64_t table_page = 0;
    const DocInfo* info = nullptr;
    // One rectangle per page of the document, column content coordinates (double).
    std::span<const DRect> layout_rects;
    PageTokens theme;
    std::vector<std::uint32_t> page_list;  // pages to paint, in painting order
    double content_width = 0, content_height = 0;
    Rgba paper{255, 255, 255, 255};
    float pixels_per_point = 1;
    float render_scale = 1;  // device pixels per PDF point
    double layout_top = 0;   // subtracted from the column's top to give layout_rects' origin
    std::uint8_t measure_unit = 0;
    bool camera_bar = false;
    bool may_annotate = true, may_copy = true, may_change_pages = true, may_fill_forms = true,
         may_modify = true;
    bool calc_hints = false;
    bool selected_comment_hidden = false;
    bool edit_tools_on = false;
    bool form_prep_on = false;
    bool hand_cursor = false;
    bool column_disabled = false;
    bool pointer_blocked = false;
    bool edge_scroll = false, edge_scroll_held = false;
    bool defer_motion = false;
    bool text_select = false;
    bool page_pointer = false;
    // Later subsystems' parts of the pass (tool input, overlays, previews); null: none.
    PageHooks* hooks = nullptr;
    // The session's feature libraries (the page context menu's image look-up); may be null.
    const quorvant_engine::Services* services = nullptr;
    // The add-text tool's current text style (a new box takes it); null: the defaults.
    const quorvant_edit::added::types::TextContent* text_style = nullptr;
};

struct PrimaryEvent {
    bool pressed = false;
    quorvant_toolkit::Vec2 pos;
};

// The frame's pointer as the column sees it.
struct PointerSummary {
    std::vector<PrimaryEvent> events;  // this frame's primary presses and releases, in order
    std::optional<quorvant_toolkit::Vec2> hover;
    std::optional<quorvant_toolkit::Vec2> press_origin;
    bool primary_down = false;
    bool any_down = false;
};

// The page pass context: one per frame, lent to every draw_page.
struct PaintCx {
    PageOut out;
    std::optional<HoverLabel> page_hover_label;
    std::optional<std::uint32_t> pressed_page;
    std::vector<RenderWant> wants;
    std::vector<std::uint32_t> visible_pages;
    std::optional<std::string> hovered_field;
    ColumnFrame frame;
    const quorvant_toolkit::Response* response = nullptr;
    PointerSummary pointer;
    AreaData* area = nullptr;
    // Screen point that layout_rects are offset by, in double.
    double origin_x = 0, origin_y = 0;
    quorvant_toolkit::Rect viewport;  // the visible part of the column on screen
    std::optional<quorvant_toolkit::Vec2> pointer_pos;
    bool press = false;
    std::uint32_t max_texture_side = 4096;  // M
    double now = 0;                         // the toolkit's clock, seconds
    // Current-page accumulators (points).
    PageIndex best_page = 0;
    double best_visible = -1;
    double current_visible = -1;
    double current_height = std::numeric_limits<double>::infinity();
};

struct ColumnDrawn {
    std::vector<RenderWant> wants;       // in priority order
    std::vector<std::uint32_t> visible;  // ascending
    quorvant_toolkit::Id column_id;      // the column's widget this frame
};

// Paints the column inside the page scroll area. `ui` is the scroll area's content region,
// `viewport` its visible part (scrolled here by the frame's adjustments), `view` the tab's
// view with its render caches (`view.render`), `out` the frame's record (moved in and handed
// back), `area` the document area's data for the tool input (may be null).
ColumnDrawn draw_pages(quorvant_toolkit::Ui& ui, ColumnViewport& viewport, DocView& view,
                       const ColumnFrame& frame, PageOut& out, AreaData* area);

// Paints one listed page (called by draw_pages for each entry of the page list).
void draw_page(quorvant_toolkit::Ui& ui, DocView& view, PaintCx& cx, std::uint32_t page);

}  // namespace quorvant_ui::canvas
