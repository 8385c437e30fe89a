// The measuring tools in the window: the page family, the preview's painting, the commands and
// the tool option.

#include "quorvant_ui/tools/measure/page_family.hpp"

#include <vector>

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/page_input.hpp"

#include <chrono>
#include "quorvant_ui/services/commands.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/services/tool_pane.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/state/workspace.hpp"
#include "quorvant_ui/tools/measure/engine_page.hpp"

namespace quorvant_ui::tools::measure_ui {

namespace tk = quorvant_toolkit;

namespace {

constexpr tk::Color kLine = tk::Color::rgb(0, 120, 214);
constexpr tk::Color kSnap = tk::Color::rgb(46, 158, 92);
constexpr float kLineWidth = 1.5f;
constexpr float kDotRadius = 3.0f;
constexpr float kRingRadius = 6.0f;

// Narrows to float for painting only; measuring stays in double.
tk::Vec2 vec(Point p) { return {static_cast<float>(p.first), static_cast<float>(p.second)}; }

// Accepts codes up to Points, which relies on Points being the last enumerator. A larger code
// becomes inches, which keeps out values that unit_label and default_factor cannot handle.
persist::units::Unit unit_of(std::uint8_t code) {
    return code <= std::to_underlying(persist::units::Unit::Points)
               ? static_cast<persist::units::Unit>(code)
               : persist::units::Unit::Inches;
}

// This frame's pointer and keys as the tool reads them. Clicks are primary releases that count
// as clicks and land on the page; the second of a double-click is a click too, so that a
// double-click on a fresh spot places its vertex before finishing.
FrameInput frame_input(tk::Context& ctx, const canvas::PaintCx& cx, const PagePlacement& place) {
    FrameInput in;
    const tk::InputState& input = ctx.input();
    // The keys are read before the test for a blocked pointer, so Escape, Enter and Backspace
    // still reach a sketch while the pointer is blocked or the column disabled.
    in.text_focus = ctx.wants_keyboard_input();
    in.shift = input.modifiers.shift;
    in.escape = input.key_pressed(tk::Key::Escape);
    in.enter = input.key_pressed(tk::Key::Enter);
    in.backspace = input.key_pressed(tk::Key::Backspace);
    if (cx.frame.pointer_blocked || cx.frame.column_disabled) return in;
    if (cx.pointer_pos) in.pointer = Point{cx.pointer_pos->x, cx.pointer_pos->y};
    for (const auto& c : input.pointer.changes) {
        // Passes over other buttons, presses and releases that do not count as a click.
        if (c.button != tk::PointerButton::Primary || c.pressed || c.click_count < 1) continue;
        const Point at{c.pos.x, c.pos.y};
        if (!place.contains(at)) continue;
        // The vertex belongs where the button was released, which may differ from the pointer's
        // position at the end of the frame. Several clicks within one frame merge into one at the
        // last position.
        in.pointer = at;
        in.clicked = true;
        if (c.click_count == 2) in.double_clicked = true;
    }
    return in;
}

}  // namespace

// Handles one page for one frame and returns whether the measuring tool claims the input. It
// declines, without touching the view, when something it needs is absent or the payload names no
// tool.
bool page_family(canvas::PageCall& call, PageMappings& mappings) {
    if (!call.ui || !call.view || !call.cx || !call.xf || !call.facts) return false;
    const canvas::ColumnFrame& f = call.cx->frame;
    if (!f.document || !f.services) return false;
    const auto tool = Tool::from_byte(call.facts->tool_payload);
    if (!tool) return false;

    const canvas::xform::PageXform& xf = *call.xf;
    // The same placement serves hit testing, the mapping of clicks and the preview, so vertices
    // are drawn exactly where they were clicked.
    PagePlacement place;
    place.x = xf.screen.min.x;
    place.y = xf.screen.min.y;
    place.width = xf.screen.max.x - xf.screen.min.x;
    place.height = xf.screen.max.y - xf.screen.min.y;
    place.view_rotation = xf.rotation;
    place.page_width = xf.view_size.x;
    place.page_height = xf.view_size.y;

    // Must outlive the page_input call below, which reaches the document through it.
    const EnginePage source(*f.services, *f.document, call.facts->may_annotate, &mappings);
    tk::Context& ctx = call.ui->ctx();
    // The view and the pending edit are passed on to be changed in place: page_input updates the
    // sketch, and a finished measurement appears in the document view's pending_edit.
    const PageCall page{call.view->measure,
                        call.view->pending_edit,
                        source,
                        xf.page_index,
                        place,
                        frame_input(ctx, *call.cx, place),
                        *tool,
                        f.comment_author,
                        unit_of(f.measure_unit)};
    const PageOutput out = page_input(page);
    if (out.over_page) call.set_cursor(tk::CursorIcon::Crosshair);
    // The pointer snaps once the worker has built the page's geometry.
    if (out.waiting) ctx.request_repaint_after(std::chrono::milliseconds(30));
    paint_preview(*call.ui, out.preview, tk::Color{f.theme.text[0], f.theme.text[1],
                                                   f.theme.text[2], f.theme.text[3]});
    // A press on the page belongs to the tool too: no text selection or comment grab starts
    // under a measurement.
    const bool pressed = out.over_page && ctx.input().pointer.pressed(tk::PointerButton::Primary);
    // The click is taken at the release, so the press before it has to be claimed separately.
    return out.taken || pressed;
}

// Draws in layers: lines first, the vertex dots over them, then the snap ring with its name and
// the reading. The points are already in screen coordinates.
void paint_preview(tk::Ui& ui, const Preview& p, tk::Color text) {
    if (p.points.empty()) return;
    const tk::Painter painter = ui.painter();
    std::vector<tk::Vec2> pts;
    pts.reserve(p.points.size());
    for (const Point& q : p.points) pts.push_back(vec(q));
    const tk::Stroke line{kLineWidth, kLine};
    for (std::size_t i = 1; i < pts.size(); ++i) painter.line(pts[i - 1], pts[i], line);
    // With two points the closing edge would only retrace the line between them.
    if (p.closed && pts.size() >= 3) painter.line(pts.back(), pts.front(), line);
    for (const tk::Vec2& q : pts) painter.circle_filled(q, kDotRadius, kLine);

    tk::Context& ctx = ui.ctx();
    if (p.snapped && p.snap_kind) {
        const tk::Vec2 at = vec(*p.snapped);
        painter.circle_stroke(at, kRingRadius, tk::Stroke{kLineWidth, kSnap});
        ctx.labels().paint(painter, {at.x + 10, at.y - 10}, snap_name(*p.snap_kind),
                           tk::LabelFont{11, {}, false}, kSnap, 0);
    }
    if (p.reading) {
        const tk::Vec2 at{static_cast<float>(p.reading_at.first) + 12,
                          static_cast<float>(p.reading_at.second) + 12};
        const tk::LabelFont font{12, "semibold", false};
        ctx.labels().paint(painter, at, *p.reading, font, text, 0);
        // Painted text is no widget of its own, so a label with the same words and bounds is added
        // to the accessibility tree by hand.
        tk::AccessNode n;
        // A fixed id keeps this the same node from frame to frame while its text changes.
        n.id = tk::Id::root().with("measure-reading");
        n.parent = tk::Id::root();
        n.role = tk::Role::Label;
        n.label = *p.reading;
        // Measured with the font used for painting, so that the bounds match the visible text.
        const tk::Vec2 size = ctx.labels().measure(*p.reading, font, 0);
        n.bounds = tk::Rect{at, {at.x + size.x, at.y + size.y}};
        ctx.access().add(std::move(n));
    }
}

// Opens the measure tool even when the id names no particular measurement; in that case the active
// tool and the sketch stay as they are.
void command(services::Workbench& bench, std::string_view id) {
    bench.commands.select_tool("measure");
    const auto tool = Tool::from_command(id);
    if (!tool) return;
    const std::optional<std::size_t> active = bench.tabs.active();
    // The active index is checked against the list of views before it is used, and having no
    // active tab is fine: the tool is still selected.
    if (active && *active < bench.tabs.views().size()) {
        MeasureView& view = bench.tabs.views()[*active].measure;
        view.cancel();
        // Recorded along with the cancel, so page_input does not see a change of tool in this view
        // and cancel a second time.
        view.last_tool = *tool;
    }
    // The tool travels as a byte, the form that page_family decodes with Tool::from_byte.
    bench.tool_pane.tool() = state::ActiveTool{state::ActiveTool::Kind::Measure,
                                 static_cast<std::uint8_t>(tool->value())};
}

// Tries the tool's name first and its command id second, then goes through command so both take
// the same path. An unknown value changes nothing and returns false.
bool select_by_name(services::Workbench& bench, std::string_view value) {
    auto tool = Tool::from_name(value);
    if (!tool) tool = Tool::from_command(value);
    if (!tool) return false;
    command(bench, tool->command_id());
    return true;
}

}  // namespace quorvant_ui::tools::measure_ui
