// The document pane of one tab: the frame's fixed order of steps.

#include "quorvant_ui/canvas/document_area.hpp"
#include "quorvant_ui/canvas/zoom_snap.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>
#include <utility>
#include <chrono>
#include <cmath>

#include "area_texts.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/security.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/column_painter.hpp"
#include "quorvant_ui/canvas/frame_overlays.hpp"
#include "quorvant_ui/canvas/organize/organize_view.hpp"
#include "quorvant_ui/canvas/tool_hooks.hpp"
#include "quorvant_engine/queries.hpp"

namespace quorvant_ui::canvas {

namespace qt = quorvant_toolkit;
namespace doc_ns = quorvant_engine::document;

namespace {

// The page column's painting, unless the host installs another.
const PagePainter& default_painter() {
    return column_painter();
}

// The toolkit's double-click interval.
constexpr double kDoubleClickSeconds = 0.3;
// How long after the zoom settle time ends its repaint comes (380 ms after a change of scale).
constexpr double kSettleRepaintMargin = 0.03;

bool nonzero(Vec2 v) { return v.x != 0 || v.y != 0; }

// A fit to the page's height keeps its zoom while a notice bar comes or goes over the pages:
// they keep their size and, scrolled by the bar's height, their place on the screen, so that a
// click lands where it was aimed. A jump, a fit chosen again, another fit or another size of
// the area the bars and the pages share fits afresh.
struct FitHold {
    float top = 0, bottom = 0, width = 0;  // the area the bars and the pages share
    float bars = -1;                       // the bars' height last frame; below 0 before any
    float height = 0;                      // the pages' height the fit keeps; 0 when none is
    Fit fit = Fit::None;
};

// The pages' height a fit is made to this frame; `bars_top` is where the notice bars begin.
float fit_height(FitHold& h, const DocView& v, float bars_top, const qt::Rect& avail) {
    const float bars = avail.min.y - bars_top;
    const bool same_area = h.top == bars_top && h.bottom == avail.max.y &&
                           h.width == avail.width() && h.fit == v.fit;
    const bool by_height = v.fit == Fit::Page || v.fit == Fit::Height;
    if (!same_area || !by_height || !v.laid_out || v.scroll_to) {
        h.height = 0;
    } else if (h.height == 0 && h.bars >= 0 && bars != h.bars) {
        h.height = avail.max.y - bars_top - h.bars;
    }
    // The bars are back to the height the fit was made with.
    if (h.height > 0 && std::fabs(h.height - avail.height()) < 0.5f) h.height = 0;
    h.top = bars_top;
    h.bottom = avail.max.y;
    h.width = avail.width();
    h.bars = bars;
    h.fit = v.fit;
    return h.height > 0 ? h.height : avail.height();
}

// Today's date, its text for a page and the stamps' by-line. They are made again only when the
// second, the date format or language, the author or an offset the session was given changes
// (the system's offset moves only at a whole second): formatting them was a good part of a
// still pass.
struct ClockTexts {
    std::int64_t second = -1;
    std::int32_t offset = 0;
    std::optional<std::string> format, language;
    std::string author;
    quorvant_engine::session::CalendarDate today;
    std::string today_pdf, stamp_by;
};

const ClockTexts& clock_texts(qt::Context& ctx, const quorvant_engine::Session& s,
                              const std::string& author) {
    ClockTexts& m = ctx.memory().get_temp_mut_or_insert<ClockTexts>(
        qt::Id::root().with("canvas_clock_texts"), {});
    const std::int64_t second = s.now_secs();
    const std::int32_t offset = s.utc_offset ? s.utc_offset() : 0;
    if (m.second == second && m.offset == offset && m.format == s.date_format &&
        m.language == s.date_language && m.author == author) {
        return m;
    }
    m.second = second;
    m.offset = offset;
    m.format = s.date_format;
    m.language = s.date_language;
    m.author = author;
    m.today = s.today();
    auto text = s.today_text_for_pdf(std::nullopt, std::nullopt);
    m.today_pdf = text ? *text : std::string();
    m.stamp_by = s.stamp_by_line(author);
    return m;
}

void release_find(DocView& v) {
    if (v.find) v.find->release_start();
}

// Applies the one notice action of this frame.
void apply_notice_action(AreaHost& host, DocView& v, const bars::Clicked& c) {
    using bars::Button;
    switch (c.button) {
    case Button::Dismiss:
        if (c.kind == bars::NoticeKind::FileChanged) v.file_changed = false;
        else v.hide_notices = true;
        break;
    case Button::Reload:
        host.reload(v.doc);
        break;
    case Button::Close:
        v.close_requested = true;
        break;
    case Button::SignaturePanel:
        host.show_signatures_panel();
        break;
    case Button::FieldToggle:
        v.highlight_fields = !v.highlight_fields;
        host.set_highlight_fields_pref(v.highlight_fields);
        break;
    case Button::JavaScriptConsole:
        host.open_js_console();
        break;
    case Button::SecuritySettings:
        host.open_properties(v.doc, true);
        break;
    case Button::Unlock:
        host.open_unlock_prompt(v.doc);
        break;
    case Button::DontShowAgain:
        host.set_show_secured_notice(false);
        break;
    case Button::Details:
        host.open_properties(v.doc, false);
        break;
    }
}

// Step 4: a close asked for by the snapshot bar in the last frame.
void close_requested(AreaHost& host, DocView& v) {
    for (std::size_t i = 0; i < host.tab_count(); ++i) {
        DocView* other = host.view(i);
        if (other == nullptr || !(other->doc == v.doc)) continue;
        other->close_requested = false;
        if (host.has_unsaved_work(i)) host.request_close_confirmation(v.doc);
        else host.close_tab(i);
        return;
    }
}

// The frame that plans again once the zoom has settled: the settle time's own repaint delay
// after it started (`started_ms`, when it started this frame), else what is left of it plus the
// same margin.
std::chrono::nanoseconds settle_repaint(const DocView& v, double now, int started_ms) {
    if (started_ms > 0) return std::chrono::milliseconds(started_ms);
    const double left = v.zoom_settle_until - now + kSettleRepaintMargin;
    const double ns = std::clamp(left, 0.0, 1.0) * 1e9;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::ceil(ns)));
}

// The page pass's record into the frame's requests (what the area did not act on itself).
void drain_page_out(PageOut& po, FrameRequests& req, AreaHost& host, std::size_t tab) {
    using CA = tools::comments::menu::CanvasAction;
    req.field_table_request = po.field_table_request;
    req.image_request = po.image_request;
    if (po.canvas_action) {
        auto& a = po.canvas_action->value;
        if (const auto* e = std::get_if<CA::ApplyEdit>(&a)) {
            if (e->edit) host.set_pending_edit(tab, e->edit);
        } else if (std::holds_alternative<CA::CommentsPanel>(a)) {
            host.show_comments_panel();
        } else if (const auto* c = std::get_if<CA::CommentProperties>(&a)) {
            req.open_comment_request = std::pair{c->page, c->comment};
        } else if (const auto* i = std::get_if<CA::CopyImage>(&a)) {
            // The menu's image copy replaces an image action of the page pass.
            req.image_request = ImageRequest{ImageAction::Copy, i->page, i->image};
        } else if (const auto* o = std::get_if<CA::CopyImageOriginal>(&a)) {
            req.image_request = ImageRequest{ImageAction::CopyOriginal, o->page, o->image};
        }
    }
    req.notice = po.notice;
    if (const auto* d = std::get_if<FieldRequest::Duplicate>(&po.field_request.value))
        req.duplicate_field_request = d->full_name;
    // ShowProperties and show_field_props ask for the preparation view's current field, which
    // the form-preparation tool keeps; without it nothing opens.
    if (po.show_field_props || std::holds_alternative<FieldRequest::ShowProperties>(po.field_request.value)) {
        if (const DocView* v = host.view(tab); v && v->prepare.current) req.field_props_request = *v->prepare.current;
    }
    req.copy_request = req.copy_request || po.copy_text;
    req.page_boxes_request = po.page_boxes_request;
    req.signature_missing = po.signature_missing;
    req.initials_missing = po.initials_missing;
}

}  // namespace

const PagePainter& AreaHost::painter() const { return default_painter(); }

cache::RenderCache* AreaHost::render_cache(std::size_t tab) {
    DocView* v = view(tab);
    return v ? &v->render : nullptr;
}

qt::Id page_view_id(DocId doc) { return qt::Id::root().with("page-view").with(doc.value); }

Access document_access(const doc_ns::Document& doc) {
    Access a;
    if (!doc.editor) {
        a.encrypted = doc.info.encrypted;
        return a;
    }
    const auto& handler = doc.editor->doc.read_handler();
    a.encrypted = handler != nullptr || doc.info.encrypted;
    a.has_handler = handler != nullptr;
    if (handler) {
        const auto perms = handler->permissions();
        a.owner = perms.owner;
        a.p = perms.bits;
    }
    return a;
}

bars::NoticeFacts notice_facts(AreaHost& host, const doc_ns::Document& doc, const DocView& view,
                               const bars::FormFacts* inspected_before) {
    bars::NoticeFacts f;
    f.file_changed = view.file_changed;
    if (view.snapshot_of) {
        f.snapshot_from = view.snapshot_of->name;
        f.snapshot_revision = view.snapshot_of->revision;
        f.snapshot_is_revision = view.snapshot_of->is_revision;
    }
    if (auto facts = host.signature_facts(doc)) {
        f.signatures = std::move(*facts);
    } else if (doc.signatures) {
        // The verdicts of the document's validated list; a signature that could not be fully
        // judged has problems. Only the first signed certification's names are ever shown,
        // so only its certificate is read (a form may carry thousands of signatures, and
        // this runs every frame).
        bool named = false;
        f.signatures.reserve(doc.signatures->size());
        for (const auto& s : *doc.signatures) {
            bars::SignatureFacts sf;
            sf.is_signed = s.is_signed;
            sf.certifies = s.certifies;
            switch (s.status) {
            case quorvant_sign::SignatureStatus::Valid: sf.verdict = bars::Verdict::Valid; break;
            case quorvant_sign::SignatureStatus::Unknown: sf.verdict = bars::Verdict::Problems; break;
            case quorvant_sign::SignatureStatus::Invalid: sf.verdict = bars::Verdict::Invalid; break;
            }
            if (s.signer && s.is_signed && s.certifies && !named) {
                named = true;
                bars::SignatureFacts::Certificate c;
                c.subject_name = s.signer->subject.display_name();
                for (const auto& [type, value] : s.signer->subject.attributes) {
                    if (type == "2.5.4.10") {
                        c.organization = value;
                        break;
                    }
                }
                for (const auto& [type, value] : s.signer->issuer.attributes) {
                    if (type == "2.5.4.3") {
                        c.issuer_common = value;
                        break;
                    }
                }
                sf.certificate = std::move(c);
            }
            f.signatures.push_back(sf);
        }
    }
    f.hide_notices = view.hide_notices;
    f.scripts_off = doc.scripts_off;
    const Access a = document_access(doc);
    f.secured = a.has_handler && bars::secured(host.show_secured_notice(), a.encrypted, a.owner, a.p);
    f.can_unlock = a.has_handler && bars::can_unlock(a.encrypted, a.owner, a.p);
    // After an edit the whole inspection may come a frame or more later, the page list alone
    // standing in for it: what the form's bar reads from the inspection stays as the last one
    // said. Otherwise the bar would go and come back, and the pages, which keep their place on
    // the screen under a bar that comes or goes, would be left moved by its height.
    const bool refreshing = doc.info_pending && !doc.info_from_open && inspected_before;
    if (refreshing) {
        f.form.xfa = inspected_before->xfa;
    } else if (doc.info.xfa_dynamic) {
        f.form.xfa = *doc.info.xfa_dynamic ? bars::FormFacts::Xfa::Dynamic : bars::FormFacts::Xfa::Static;
    }
    if (doc.xfa_report && f.form.xfa == bars::FormFacts::Xfa::Dynamic) {
        // A laid-out dynamic form reports the pages and fields its layout wrote, with its
        // warnings: the form's earlier fields, kept in the field list, are not the layout's.
        bars::FormFacts::Layout l;
        l.pages = doc.xfa_report->pages;
        l.fields = doc.xfa_report->fields;
        l.warnings = doc.xfa_report->warnings;
        f.form.layout = std::move(l);
    }
    f.form.fields = refreshing ? inspected_before->fields : doc.info.fields.size();
    f.form.only_push_buttons =
        refreshing ? inspected_before->only_push_buttons
                   : std::all_of(doc.info.fields.begin(), doc.info.fields.end(), [](const auto& fl) {
                         return fl.kind == quorvant_render::inspect::FieldKind::PushButton;
                     });
    f.form.unrun_events = doc.unrun_events;
    f.repaired = doc.editor && !doc.editor->doc.repair_notes().empty();
    if (!doc.form_notes.empty()) f.engine_notice = doc.form_notes.front();
    f.form_notes = doc.form_notes;
    f.highlight_fields = view.highlight_fields;
    return f;
}

void document_area(AreaHost& host, std::size_t tab, qt::Ui& ui) {
    if (tab >= host.tab_count()) return;
    DocView* vp = host.view(tab);
    if (vp == nullptr) return;
    DocView& v = *vp;
    qt::Context& ctx = ui.ctx();
    AreaTools& steps = area_tools();

    // Step 2: the keyboard scroll of this frame is taken; a move lets the find go.
    const float key = v.key_scroll;
    v.key_scroll = 0;
    if (key != 0) release_find(v);

    // Step 3: the right panel's search pane shows the find only while it is open.
    if (v.find && !host.search_pane_open()) v.find->in_panel = false;

    // Step 4.
    if (v.close_requested) {
        close_requested(host, v);
        return;
    }

    // Step 5.
    auto found = host.session().find(v.doc);
    if (!found) return;
    const doc_ns::Document& doc = **found;
    // The form-preparation selection kept to the document's fields.
    steps.keep_form_selection(host, v, ctx, doc);
    // The page's paper: the reading colours' background, opaque; white while they are off.
    qt::Color background = qt::Color::white();
    if (const auto& reading = doc.render_config.reading) {
        background = qt::Color::rgb(reading->background[0], reading->background[1],
                                    reading->background[2]);
    }

    // Step 6.
    const auto& pages = doc.info.pages;
    if (pages.empty()) {
        ui.label(texts::kNoPages);
        return;
    }

    // Step 7.
    cache::RenderCache* cache = host.render_cache(tab);
    cache::TextureSink* sink = host.texture_sink();
    if (cache && sink && !host.print_dialog_open()) {
        for (auto& [p, entry] : cache->print_previews) sink->free(entry.second.id);
        cache->print_previews.clear();
    }

    // The page without the open paragraph editor's paragraph, under the editor.
    if (sink) steps.text_background(host, v, ctx, doc, *sink);

    // Steps 8–10: the notice bars and their one action.
    const ActiveTool tool_now = host.tool();

    // Added items: the selection kept to items that exist, the keys on the selected one, and
    // the pictures of an item being dragged.
    {
        const bool editable = tool_now.code == tool::kAddText || tool_now.code == tool::kEditText ||
                              host.edit_mode();
        steps.added_items(host, tab, v, ctx, doc, sink, editable);
    }
    // The object selection brought up to date before the pages take input; Escape clears it.
    steps.object_selection(host, v, ctx, doc, tool_now.code == tool::kEditText);
    const float bars_top = ui.cursor().y;
    // The form facts of the view's last inspected frame, for a refresh's pending inspection.
    auto& inspected = ctx.memory().get_temp_mut_or_insert<std::optional<bars::FormFacts>>(
        page_view_id(v.doc).with("inspected-form"), std::nullopt);
    const bars::NoticeFacts facts = notice_facts(host, doc, v, inspected ? &*inspected : nullptr);
    if (!doc.info_pending) inspected = facts.form;
    const std::vector<bars::Notice> list = bars::notices_for(facts);
    if (!list.empty()) {
        if (auto clicked = bars::notices(ui, page_view_id(v.doc).with("notices"), list))
            apply_notice_action(host, v, *clicked);
    }

    // Step 11.
    const bool takes_input = !host.modal();
    const Access access = document_access(doc);

    // Step 12: organize mode shows the toolbar and the thumbnail grid instead of the pages.
    if (v.organize) {
        organize::organize_view(host, tab, v, ui, doc, takes_input);
        return;
    }

    // Step 13, page view. B1–B3: measure, fit, input before the column, layout.
    const qt::Rect avail{ui.cursor(), ui.max_rect().max};
    const Vec2 size{std::max(avail.width(), 64.0f), std::max(avail.height(), 64.0f)};
    v.viewport_size = size;
    {
        FitHold& hold = ctx.memory().get_temp_mut_or_insert<FitHold>(page_view_id(v.doc).with("fit-hold"), {});
        fit_zoom(v, pages, {size.x, std::max(fit_height(hold, v, bars_top, avail), 64.0f)});
    }
    zoom_input(v, ctx, avail, takes_input);
    const float ppp = ctx.pixels_per_point();
    const ColumnLayout& col = v.column.layout(v, pages, size, ppp);

    ScrollFrameInput sin;
    sin.ui_free = takes_input;
    sin.takes_input = takes_input;
    sin.area = avail;
    sin.row_fits = col.row_fits;
    sin.autoscroll_active = host.autoscroll_active(tab);
    sin.animations = host.animations();
    // The page drawing keeps no engaged state of its own: with the pointer over the area and
    // the area taking input, the wheel is the pages' (the toolkit's own wheel scrolling is off
    // here, so without the mark a wheel notch would be lost).
    sin.engaged = true;
    // The wheel over an open combo box's choice list, drawn over the pages later in the frame,
    // scrolls the list and not the pages under it.
    if (const auto& at = ctx.input().pointer.pos) {
        if (const auto top = ctx.layer_at(*at); top && top->id == layer_id("form-choices", v.doc).value())
            sin.area = {};
    }
    ScrollFrame sf = scroll_frame(v, ctx, sin);
    sf.key = key;
    if (nonzero(sf.line_wheel) || nonzero(sf.point_wheel) || nonzero(sf.fling) ||
        nonzero(sf.autoscroll) || nonzero(sf.edge) || sf.pager_stepped)
        release_find(v);
    if (sf.repaint) ctx.request_repaint();

    // B4–B8: the offsets this frame's requests set, applied before anything is drawn.
    const qt::Id id = page_view_id(v.doc);
    const bool first_frame = !v.laid_out;
    v.laid_out = true;
    // A view laid out for the first time plans with every setting made before it (the file's
    // opening zoom and layout, the user's last view of it, the command line's options): none
    // of them leaves a plan of its own out of date. Dropping this plan would also stop the
    // pool on the opening page it is drawing already.
    if (first_frame) v.layout_dirty = false;
    const PointerScrolling pointer = sin.autoscroll_active            ? PointerScrolling::None
                                     : tool_now.code == tool::kHand ? PointerScrolling::Content
                                                                     : PointerScrolling::Bars;
    ExplicitOffsets off = base_offsets(v, first_frame);
    apply_scroll_requests(v, col, size, off);
    // A notice bar that came or went moved the top of the page area: the pages scroll by as
    // much, so that they keep their place on the screen and a click lands where it was aimed.
    {
        float& top = ctx.memory().get_temp_mut_or_insert(id.with("pages-top"), avail.min.y);
        if (!first_frame && !off.y && avail.min.y != top)
            off.y = std::max(0.0, v.last_offset_y + static_cast<double>(avail.min.y - top));
        top = avail.min.y;
    }

    // B9. The zoom settle time only holds back the renders of slow pages: the frame after it
    // is asked for once the plan below held one back, not on every change of scale, so that a
    // view whose pages are all sharp goes idle at once instead of waking for nothing.
    const int settle_ms = note_render_scale(v, ppp, ctx.input().time);
    if (cache) cache->scale_key = v.scale_key;

    // B10–B11.
    ColumnContext cx;
    cx.layout = &col;
    cx.render_scale = v.last_scale;
    cx.scale_key = v.scale_key;
    cx.switches = permission_switches(access);
    // The table being placed on this document: its cells once a frame, for the page preview.
    if (auto& table = tools::field_table_ui::draft(ctx.memory());
        table && table->document == v.doc && table->page < pages.size()) {
        static const std::vector<quorvant_forms::Field> kNoFields;
        cx.table_preview = table->laid(tools::field_table_ui::page_frame(
                                           pages[static_cast<std::size_t>(table->page)]),
                                       doc.fields ? *doc.fields : kNoFields);
        cx.table_page = table->page;
    }
    cx.switches.text_selection = text_selection_for(tool_now.code, tool_now.sub_mode,
                                                    host.preparing_form());
    cx.author = host.author();
    cx.comment_prefs = host.comment_prefs();
    cx.measure_unit = host.measure_unit();
    const ClockTexts& clock = clock_texts(ctx, host.session(), cx.author);
    cx.today = clock.today;
    cx.today_pdf = clock.today_pdf;
    cx.stamp_by = clock.stamp_by;
    cx.custom_stamp = host.custom_stamp();
    cx.fill_sign = host.fill_sign();
    cx.fill_text_size = host.fill_text_size();
    cx.edit_mode = host.edit_mode();
    cx.preparing_form = host.preparing_form();
    cx.text_style = host.text_style();
    std::tie(cx.redaction_hover, cx.redaction_opacity) = host.redaction_hover();
    cx.background = background;
    cx.document = &doc;
    cx.services = &host.session().services();
    cx.tool = tool_now;
    cx.pixels_per_point = ppp;
    cx.takes_input = takes_input;

    // B8.3: a destination anchor replaces the axes it names.
    apply_dest_anchor(v, col, size, off);

    // B13: the page scroll area with page drawing as its content.
    area::PageScrollOptions o;
    o.id = id;
    o.content_width = col.content_width;
    o.content_height = col.content_height;
    o.offset_x = off.x;
    o.offset_y = off.y;
    o.pointer = pointer;
    const PagePainter& paint = host.painter();
    auto [out, drawn] = area::page_scroll(ui, o, [&](qt::Ui& inner, PageViewport& port) {
        return paint ? paint(inner, port, v, cx, sf) : PagesOut{};
    });
    v.content_id = area::part_id(id, area::Part::Content);
    if (nonzero(out.hand_delta)) release_find(v);
    const double moved = std::hypot(out.offset.x - v.last_offset_x, out.offset.y - v.last_offset_y);
    v.last_offset_x = out.offset.x;
    v.last_offset_y = out.offset.y;

    // 9.112 step 6: page edges for page-at-a-time paging.
    v.page_edges.reset();
    if (!v.continuous) {
        const std::vector<PageIndex> row = shown_row(v, pages.size());
        if (!row.empty()) {
            const double limit = col.content_height - static_cast<double>(size.y);
            const double y = std::clamp(out.offset.y, 0.0, std::max(limit, 0.0));
            v.page_edges = PageEdges{row.front(), y <= (v.page_gaps ? 15.0 : 29.0),
                                     y >= std::max(limit, 0.0) - 1};
        }
    }

    // Step 8: a hand on the scroll bars lets the find go; then settle time and render plan.
    if (track_scroll_any(out) && moved > 2) release_find(v);
    if (cache && sink) {
        cache::PlanInput plan;
        plan.wanted = drawn.wanted;
        plan.visible = drawn.visible;
        plan.continuous = v.continuous;
        plan.two_up = v.layout == PageLayout::TwoUp;
        // The page sizes serve only the neighbours page-at-a-time mode prefetches: a long
        // document's list is not copied for a continuous column in every pass.
        if (!v.continuous) {
            for (PageIndex p : shown_row(v, pages.size())) plan.shown_row.push_back(static_cast<std::uint32_t>(p));
            plan.page_sizes.reserve(pages.size());
            for (const auto& p : pages) plan.page_sizes.push_back(p.size);
        }
        plan.scale = v.last_scale;
        plan.max_texture_side = sink->max_texture_side();
        plan.hand_tool = tool_now.code == tool::kHand;
        if (v.find) plan.find_query = v.find->query;
        plan.settling = ctx.input().time < v.zoom_settle_until;
        if (cache::plan_renders(*cache, std::move(plan), *sink))
            ctx.request_repaint_after(settle_repaint(v, ctx.input().time, settle_ms));
    }

    // Step 9, the overlays over the column: the find bar and what it asks for.
    {
        OverlayFrame of;
        of.column = avail;
        of.visible = avail;
        of.tool_kind = tool_now.code;
        of.tool_payload = tool_now.sub_mode;
        of.measure_unit = cx.measure_unit;
        of.page_pointer = takes_input;
        of.dark = ui.style().visuals.theme == qt::Theme::Dark;
        of.may_modify = cx.switches.may_modify && doc.editor.has_value();
        of.camera_busy = v.camera_busy;
        of.info = &doc.info;
        of.prefs = cx.comment_prefs;
        of.pointer = ctx.input().pointer.pos;
        of.document = &doc;
        of.services = &host.session().services();
        of.run_elsewhere = [&host](std::function<void()> work) { host.run_elsewhere(std::move(work)); };
        of.today_year = cx.today.year;
        of.today_month = cx.today.month;
        of.today_day = cx.today.day;
        std::optional<HoverLabel> hover;
        if (drawn.page_out) hover = drawn.page_out->hover_label;
        steps.frame_overlays(ui, v, of, hover);
    }

    // The text selection's action bar, after the column.
    FrameRequests requests;
    {
        selection::SelectionBarInput bar;
        bar.tool = tool_now.code;
        bar.modal = !takes_input;
        bar.dragging = ctx.input().pointer.is_down(qt::PointerButton::Primary) && ctx.input().pointer.decided_drag;
        bar.area = avail;
        bar.pages = &pages;
        bar.permissions = selection::bar_permissions(access.encrypted, access.owner, access.p,
                                                     !doc.editor.has_value());
        bar.author = host.author();
        bar.highlight = host.markup_style(2);
        bar.underline = host.markup_style(3);
        bar.strikeout = host.markup_style(4);
        if (selection::selection_bar(ui, v, bar)) requests.copy_request = true;
    }

    // Steps 10–13: routing what page drawing reported.
    ActiveTool next_tool = tool_now;
    if (drawn.action) {
        switch (drawn.action->code) {
        case 0:
            if (drawn.action->edit) host.set_pending_edit(tab, drawn.action->edit);
            break;
        case 1:
            host.show_comments_panel();
            break;
        default:
            break;
        }
    }
    // Full-screen presentation: a single click steps a page after the double-click interval.
    const double now = ctx.input().time;
    if (drawn.link) v.page_step.reset();
    if (drawn.page_click && !drawn.link && !v.page_step && !v.selection && v.saved_view)
        v.page_step = DocView::PageStep{now + kDoubleClickSeconds, *drawn.page_click};
    if (v.page_step) {
        if (v.selection || !v.saved_view) {
            v.page_step.reset();
        } else if (now >= v.page_step->due) {
            const bool fwd = v.page_step->forward;
            v.page_step.reset();
            v.step_page(fwd);
        } else {
            ctx.request_repaint_after(std::chrono::milliseconds(
                static_cast<std::int64_t>(std::ceil((v.page_step->due - now) * 1000))));
        }
    }
    if (drawn.link) {
        const LinkAction& l = *drawn.link;
        switch (l.kind) {
        case LinkAction::Kind::GoTo:
            // A destination whose page is not in this file (labelled "?") leads nowhere.
            if (host.session().find(v.doc) && l.page < doc.info.pages.size())
                v.go_to_dest(l.page, l.dest, doc.info);
            break;
        case LinkAction::Kind::Address:
            host.request_document_url(l.text, 0);
            break;
        case LinkAction::Kind::SetLayer:
            if (host.set_layer_state(v.doc, l.layer, l.layer_on) && cache && sink)
                cache->invalidate_content(*sink);
            break;
        case LinkAction::Kind::Named:
            // Links into other PDF files go on to the frame's requests.
            if (l.target) {
                if (const auto* r = std::get_if<quorvant_render::inspect::LinkTarget::Remote>(&l.target->value))
                    requests.remote_link = RemoteLinkRequest{r->file, r->dest, v.doc};
            }
            break;
        case LinkAction::Kind::Unsupported:
            host.notify(fmt::format(fmt::runtime(texts::kUnsupportedAction), fmt::arg("s", l.text)));
            break;
        }
    }
    // Step 12: the marquee of the Snapshot and Marquee zoom tools.
    if (auto m = v.marquee) {
        v.marquee.reset();
        const Rect& r = m->rect;
        if (tool_now.code == tool::kSnapshot) {
            zoom_snap::take(host, tab, v.doc, m->page, r);
        } else if (tool_now.code == tool::kMarqueeZoom) {
            const auto xf = std::find_if(v.page_xforms.begin(), v.page_xforms.end(),
                                         [&](const auto& e) { return e.first == m->page; });
            if (xf != v.page_xforms.end()) {
                const auto& x = xf->second;
                const Vec2 a = x.unit_to_screen({r.min.x / x.view_size.x, r.min.y / x.view_size.y});
                const Vec2 b = x.unit_to_screen({r.max.x / x.view_size.x, r.max.y / x.view_size.y});
                const Rect screen{{std::min(a.x, b.x), std::min(a.y, b.y)},
                                  {std::max(a.x, b.x), std::max(a.y, b.y)}};
                if (r.width() < 6 || r.height() < 6)
                    v.zoom_at(std::min(v.zoom * 1.5f, kMaxZoom), screen.center());
                else
                    v.zoom_to_rect(screen);
            }
        }
    }
    // A finished signature rectangle starts signing over it; the tool goes back to Select.
    if (auto sr = std::exchange(v.place.sign_rect, std::nullopt)) {
        host.start_signing_over(tab, sr->page, sr->rect, tool_now.certify);
        next_tool = ActiveTool{tool::kSelect, tool_now.sub_mode, tool_now.certify};
    }
    // A placed stamp or field hands over to Select for the next frame, the payload kept.
    if (drawn.tool_done) next_tool = ActiveTool{tool::kSelect, tool_now.sub_mode, tool_now.certify};
    if (drawn.page_out) drain_page_out(*drawn.page_out, requests, host, tab);
    requests.field_notice = std::exchange(v.forms.field_notice, std::nullopt);
    if (auto field = std::exchange(v.sign_field_request, std::nullopt))
        host.start_field_signing(tab, *field);
    // A move asked for after this frame applied its requests (a link, a find step) shows in
    // the next frame, which nothing else brings while the pointer rests.
    if (v.has_view_requests()) ctx.request_repaint();
    requests.doc_revision = doc.changes;
    requests.fields = doc.fields;
    requests.quick_bar_anchor = avail.min;
    if (!(next_tool == tool_now)) host.set_tool(next_tool);
    host.apply_frame_requests(tab, ui, requests);
}

}  // namespace quorvant_ui::canvas
