#include "quorvant_ui/canvas/column_painter.hpp"

#include <time.h>

#include <cmath>
#include <memory>
#include <variant>

#include "quorvant_engine/document.hpp"

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/page_input.hpp"

namespace quorvant_ui::canvas {

namespace tk = quorvant_toolkit;

namespace {

constexpr double kListMargin = 400;

thread_local std::uint64_t draw_pages_ns = 0;

std::uint64_t thread_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(t.tv_nsec);
}

namespace ins = quorvant_render::inspect;

// A clicked link as the document area routes it.
LinkAction link_action(const ins::LinkTarget& t) {
    LinkAction a;
    a.target = t;
    if (const auto* go = std::get_if<ins::LinkTarget::GoTo>(&t.value)) {
        a.kind = LinkAction::Kind::GoTo;
        a.page = go->page;
        a.dest = go->view;
    } else if (const auto* uri = std::get_if<ins::LinkTarget::Uri>(&t.value)) {
        a.kind = LinkAction::Kind::Address;
        a.text = uri->uri;
    } else if (const auto* layers = std::get_if<ins::LinkTarget::SetLayers>(&t.value)) {
        a.kind = LinkAction::Kind::SetLayer;
        if (!layers->ops.empty()) {
            a.layer = layers->ops.front().second;
            a.layer_on = layers->ops.front().first != ins::LayerOp::Off;
        }
    } else if (const auto* remote = std::get_if<ins::LinkTarget::Remote>(&t.value)) {
        // Links into other files go on to the frame requests.
        a.kind = LinkAction::Kind::Named;
        a.text = remote->file;
    } else if (const auto* other = std::get_if<ins::LinkTarget::OtherAction>(&t.value)) {
        a.kind = LinkAction::Kind::Unsupported;
        a.text = other->action;
    }
    return a;
}

}  // namespace

PagesOut paint_column(tk::Ui& ui, PageViewport& port, DocView& view, const ColumnContext& cx,
                      const ScrollFrame& sf, const DocInfo* info) {
    ColumnFrame f;
    // Distances are signed like wheel deltas (positive moves the content down), the key
    // scroll the other way.
    f.scroll_now = sf.fling + sf.autoscroll + sf.edge + tk::Vec2{0, -sf.key};
    f.scroll_motion = sf.line_wheel + sf.point_wheel;
    f.defer_motion = sf.wheel_over_pages;
    f.render_scale = cx.render_scale;
    f.scale_key = cx.scale_key;
    f.pixels_per_point = ui.ctx().pixels_per_point();
    f.comment_author = cx.author;
    f.comment_prefs = cx.comment_prefs;
    f.measure_unit = cx.measure_unit;
    f.stamp_text = cx.stamp_by;
    f.custom_stamp = cx.custom_stamp;
    f.fill_sign = cx.fill_sign;
    f.fill_text_size = cx.fill_text_size;
    f.text_style = cx.text_style;
    // Added items are editable with the two edit tools and in the window's edit mode.
    f.edit_tools_on = cx.edit_mode || cx.tool.code == tool::kAddText || cx.tool.code == tool::kEditText;
    f.redaction_hover = cx.redaction_hover;
    f.redaction_opacity = cx.redaction_opacity;
    f.camera_bar = view.camera.open();
    f.text_select = cx.switches.text_selection;
    f.may_annotate = cx.switches.may_annotate;
    f.may_copy = cx.switches.may_copy;
    f.may_fill_forms = cx.switches.may_fill_forms;
    f.may_change_pages = cx.switches.may_assemble;
    f.may_modify = cx.switches.may_modify;
    f.tool_kind = cx.tool.code;
    f.tool_payload = cx.tool.sub_mode;
    f.hand_cursor = cx.tool.code == tool::kHand;
    f.form_prep_on = cx.preparing_form;
    f.table_preview = cx.table_preview;
    f.table_page = cx.table_page;
    f.column_disabled = !cx.takes_input;
    f.page_pointer = cx.takes_input;
    if (cx.document != nullptr) {
        f.document = cx.document;
        f.changes = cx.document->changes;
        f.form_fields = cx.document->fields;
        if (info == nullptr) info = &cx.document->info;
    }
    f.info = info;
    const tk::Color bg = cx.background;
    // Opaque: straight and premultiplied bytes agree.
    f.paper = {bg.r, bg.g, bg.b, 255};
    f.visible_rect = port.visible;
    f.hooks = cx.hooks ? cx.hooks : &standard_page_hooks();
    f.services = cx.services;
    if (cx.layout != nullptr) {
        const ColumnLayout& col = *cx.layout;
        f.layout_rects = col.pages;
        f.content_width = col.content_width;
        f.content_height = col.content_height;
        f.layout_top = col.content_shift;
    }

    ColumnViewport vp;
    vp.screen = port.visible;
    vp.x = port.offset.x;
    vp.y = port.offset.y;
    vp.max_x = port.max.x;
    vp.max_y = port.max.y;
    // The pages near the viewport, in column order, after this frame's scroll (draw_pages
    // applies the same distances first; listing with the larger reach covers both).
    const double reach = kListMargin + std::abs(static_cast<double>(f.scroll_now.y)) +
                         std::abs(static_cast<double>(f.scroll_motion.y));
    const double top = vp.y + f.layout_top - reach;
    const double bottom = vp.y + f.layout_top + static_cast<double>(port.visible.height()) + reach;
    if (!view.continuous) {
        // One row at a time: its neighbours are laid out too but never shown.
        for (PageIndex p : shown_row(view, f.layout_rects.size()))
            f.page_list.push_back(static_cast<std::uint32_t>(p));
    } else {
        for (std::size_t i = 0; i < f.layout_rects.size(); ++i) {
            const DRect& r = f.layout_rects[i];
            if (r.y1 >= top && r.y0 <= bottom) f.page_list.push_back(static_cast<std::uint32_t>(i));
        }
    }

    auto out = std::make_shared<PageOut>();
    const std::uint64_t started = thread_cpu_ns();
    ColumnDrawn drawn = draw_pages(ui, vp, view, f, *out, nullptr);
    draw_pages_ns += thread_cpu_ns() - started;
    port.offset = {vp.x, vp.y};
    view.content_id = drawn.column_id;

    PagesOut result;
    result.wanted = std::move(drawn.wants);
    result.visible = std::move(drawn.visible);
    result.tool_done = out->stamp_placed || out->field_placed;
    // An edit or the comments panel asked for by the page menu is routed by the area; a
    // clicked link too; everything else goes on to the frame requests whole.
    if (out->canvas_action) {
        using CA = tools::comments::menu::CanvasAction;
        if (const auto* e = std::get_if<CA::ApplyEdit>(&out->canvas_action->value)) {
            result.action = PaintAction{0, e->edit, {}};
            out->canvas_action.reset();
        } else if (std::holds_alternative<CA::CommentsPanel>(out->canvas_action->value)) {
            result.action = PaintAction{1, nullptr, {}};
            out->canvas_action.reset();
        }
    }
    if (out->clicked_link) {
        result.link = link_action(*out->clicked_link);
        out->clicked_link.reset();
    }
    if (!out->is_empty()) result.page_out = std::move(out);
    return result;
}

std::uint64_t draw_pages_thread_ns() { return draw_pages_ns; }

const PagePainter& column_painter() {
    static const PagePainter painter = [](tk::Ui& ui, PageViewport& port, DocView& view,
                                          const ColumnContext& cx, const ScrollFrame& sf) {
        return paint_column(ui, port, view, cx, sf, nullptr);
    };
    return painter;
}

}  // namespace quorvant_ui::canvas
