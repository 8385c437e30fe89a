// The text editors floating over the page for added content: the Fill & Sign text being typed at
// its anchor, and the added text box with its ✓ and ✗ bar. Both scale with the zoom, so the
// typed text looks as large as it will on the page.

#include "quorvant_ui/tools/content_ui/page.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "quorvant_edit/added/layout.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/style.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/frame_overlays.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/edit_text_ui/layout.hpp"
#include "quorvant_ui/tools/fill_sign/ops.hpp"
#include "quorvant_ui/widgets/icons.hpp"

namespace quorvant_ui::tools::content_ui {

namespace tk = quorvant_toolkit;
namespace tx = quorvant_toolkit::text;
namespace ins = quorvant_render::inspect;

namespace {

// Shows a text field over the page for a fill mark or an added-text draft and turns the finished
// text into an edit. Each frame, both editors find the page's transform, derive font and position
// from its zoom, handle Escape, show the field in a foreground area and then decide whether typing
// has ended. The text is edited in place in the view's state, so that state may be cleared only
// once the field is done with it. A finished text is left in view.pending_edit and is not applied
// here.
constexpr std::string_view kHint = "Type text";
constexpr std::string_view kAddedName = "Added text";
constexpr std::string_view kPlaceName = "Text to place";
constexpr std::string_view kDone = "Done adding text";
constexpr std::string_view kDiscard = "Discard this text (Esc)";
constexpr tk::Color kMessageRed = tk::Color::rgb(215, 55, 63);
constexpr float kButton = 24;

// Null when the page has no transform in the view. The pointer refers into view.page_xforms, so it
// holds only while that list is unchanged.
const canvas::xform::PageXform* xform_of(const canvas::DocView& view, std::uint64_t page) {
    for (const auto& [p, x] : view.page_xforms)
        if (p == page) return &x;
    return nullptr;
}

// A colour channel 0…1 as a byte, truncated.
std::uint8_t channel(double v) {
    // clamp lets NaN through and converting NaN to an integer is undefined, so NaN becomes 0
    // first. A channel of 0.5 gives 127.
    return static_cast<std::uint8_t>(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0) * 255.0);
}

// The result points into the caller's text and must not outlive it. Only ASCII white space is cut.
std::string_view trimmed(std::string_view s) {
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && white(s.front())) s.remove_prefix(1);
    while (!s.empty() && white(s.back())) s.remove_suffix(1);
    return s;
}

// Counts UTF-8 code points by skipping continuation bytes: "é€" is five bytes and counts as 2.
std::size_t characters(std::string_view s) {
    std::size_t n = 0;
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The area's top-left kept inside the visible rectangle.
tk::Vec2 inside(tk::Vec2 p, const tk::Rect& visible) {
    // std::clamp needs its lower bound not above the upper one. The negated tests also reject a
    // NaN edge, and p is then returned as it is.
    if (!(visible.max.x > visible.min.x) || !(visible.max.y > visible.min.y)) return p;
    return {std::clamp(p.x, visible.min.x, visible.max.x), std::clamp(p.y, visible.min.y, visible.max.y)};
}

tx::Align align_of(std::uint8_t a) {
    switch (a) {
    case 1: return tx::Align::Center;
    case 2: return tx::Align::Right;
    default: return tx::Align::Left;  // justified text shows left-aligned while typed
    }
}

// The hint is only painted where the text would start, so the edited string stays empty and
// nothing has to be removed before placing it.
void hint(tk::Context& ctx, const tk::Painter& painter, const tk::TextEditOutput& out, float size) {
    ctx.labels().paint(painter, out.galley_pos, i18n::t(kHint), tk::LabelFont{size, {}, false},
                       ctx.style().visuals.weak_text, 0);
}

// The draft's box for this frame: its cached growth, or laid out again when its content, the
// zoom or the page width changed.
Rect4 box_of(tk::Context& ctx, ContentView& cv, const TextDraft& d, float zoom, double page_width,
             const tx::FontId& font) {
    const TextContent c = d.content();
    // The same test as in grown_rect, made here first so that an unchanged draft is not measured
    // again.
    if (cv.growth && cv.growth->content == c && cv.growth->zoom == zoom && cv.growth->page_width == page_width)
        return cv.growth->rect;
    float field = 0;
    if (!d.text.empty()) {
        const tk::Vec2 m = ctx.labels().measure(d.text, tk::LabelFont{font.size, font.family, false},
                                                std::numeric_limits<float>::infinity());
        // The label is measured without letter spacing, so that is added per character: 10
        // characters with a spacing of 0.5 at zoom 2 add 10.
        field = m.x + static_cast<float>(d.char_spacing) * zoom * static_cast<float>(characters(d.text));
    }
    return grown_rect(cv, d, zoom, page_width, field);
}

}  // namespace

float page_zoom(const canvas::xform::PageXform& xf) {
    const bool turned = xf.rotation == 90 || xf.rotation == 270;
    // On a quarter-turned page the page's width runs down the screen, so the screen height is
    // compared with it: 1200 high for a view width of 600 is zoom 2.
    const float extent = turned ? xf.screen.max.y - xf.screen.min.y : xf.screen.max.x - xf.screen.min.x;
    return extent / std::max(xf.view_size.x, 1.0f);
}

void fill_text_editor(tk::Ui& ui, canvas::DocView& view, const canvas::OverlayFrame& f) {
    if (!view.fill_text || !f.info) return;
    canvas::FillText& m = *view.fill_text;
    const canvas::xform::PageXform* xf = xform_of(view, m.page);
    if (!xf) return;  // the mark waits while its page is out of view
    tk::Context& ctx = ui.ctx();
    const std::span<const ins::PageInfo> pages(f.info->pages);
    const float x = static_cast<float>(m.at.first), y = static_cast<float>(m.at.second);
    // The anchor is a point, mapped as a rectangle without extent whose min is its place on
    // screen.
    const tk::Vec2 at = xf->user_rect(pages, m.page, ins::Rect{x, y, x, y}).min;
    const float zoom = page_zoom(*xf);
    const float width = fill_text_width(m.size, characters(m.text), zoom);
    // Size 12 at zoom 0.5 would be 6, so the field shows 8. The placed mark still uses m.size.
    const tx::FontId font{std::string(tx::kProportional), std::max(static_cast<float>(m.size) * zoom, 8.0f)};

    // Taken before the field is shown, so the key cannot reach it. After the reset m refers to
    // nothing, hence the immediate return.
    const bool escape = ctx.input().consume_key(tk::Modifiers::none(), tk::Key::Escape) > 0;
    if (escape) {
        view.fill_text.reset();
        return;
    }
    tk::AreaOptions o;
    o.id = canvas::layer_id("fill-text", view.doc);
    o.order = tk::Order::Foreground;
    o.frame = false;
    o.pos = inside(at, f.visible);
    std::optional<tk::TextEditOutput> field;
    tk::area(ctx, o, [&](tk::Ui& inner) {
        auto out = tk::TextEdit::single_line(m.text)
                       .id_salt("fill-text")
                       .label(i18n::t(kPlaceName))
                       .font(font)
                       .desired_width(width)
                       .show(inner);
        if (m.text.empty()) hint(ctx, inner.painter(), out, font.size);
        field = std::move(out);
    });
    if (!field) return;
    // The frame that asks for focus stops here, so a loss of focus is only looked for from the
    // next frame on.
    if (m.focus) {
        ctx.request_focus(field->response.id);
        m.focus = false;
        return;
    }
    if (!field->response.lost_focus()) return;
    // Enter or a click elsewhere: the mark is placed, trimmed; an empty text places none.
    const canvas::FillText done = std::move(*view.fill_text);
    // The mark now lives in done; m dangles from here on and must not be used below.
    view.fill_text.reset();
    // A view into done.text, copied into a string of its own when the edit is built.
    const std::string_view text = trimmed(done.text);
    if (text.empty()) return;
    const std::uint16_t rotation = done.page < pages.size() ? static_cast<std::uint16_t>(pages[done.page].rotation) : 0;
    const std::string author = f.prefs ? f.prefs->author : std::string();
    view.pending_edit = std::make_shared<const quorvant_engine::edit::Edit>(fill_sign::typed(
        done.page, {done.at.first, done.at.second}, std::string(text), rotation, done.size, author));
}

// Every path returns false; the outcome shows in cv.draft and view.pending_edit instead. A draft
// whose page is out of view is kept and simply not shown.
bool added_text_editor(tk::Ui& ui, canvas::DocView& view, const canvas::OverlayFrame& f) {
    ContentView& cv = view.content;
    if (!cv.draft || !f.info) return false;
    const canvas::xform::PageXform* xf = xform_of(view, cv.draft->page);
    if (!xf || cv.draft->page >= f.info->pages.size()) return false;
    tk::Context& ctx = ui.ctx();
    const std::span<const ins::PageInfo> pages(f.info->pages);
    TextDraft& d = *cv.draft;
    const float zoom = page_zoom(*xf);
    // Only the font is limited: size 24 at zoom 20 would be 480 and is shown at 300, while the box
    // still follows the full zoom.
    const float px = std::clamp(static_cast<float>(d.size) * zoom, 1.0f, 300.0f);
    const tx::FontId font{edit_text_ui::layout::generic_family(d.family, d.bold), px};
    const double page_width = pages[d.page].size.first;

    d.rect = box_of(ctx, cv, d, zoom, page_width, font);
    const tk::Rect box = screen_rect(*xf, pages, d.page, d.rect);
    tk::Rect cover = box;
    // The starting place is included because the box may by now be smaller than the old rendering.
    if (d.editing) cover = cover.united(screen_rect(*xf, pages, d.page, d.starting_rect));
    const float box_w = box.max.x - box.min.x;
    const float editor_w = std::max(box_w, 60.0f);
    // Shifts a widened field left so that the text keeps its alignment to the box. A box 20 wide
    // gets a field of 60, moved by 20 when centred, 40 when right-aligned and 0 otherwise.
    const float offset = (editor_w - box_w) * (d.align == 1 ? 0.5f : d.align == 2 ? 1.0f : 0.0f);
    const tx::Color32 colour{channel(d.colour[0]), channel(d.colour[1]), channel(d.colour[2]), 255};
    const float spacing = static_cast<float>(d.char_spacing) * zoom;
    // Read before this frame's typing reaches the text, so a newly typed character is reported one
    // frame later.
    const std::optional<char32_t> bad = undrawable(d, cv);

    if (ctx.input().consume_key(tk::Modifiers::none(), tk::Key::Escape) > 0) {
        cv.draft.reset();
        return false;
    }

    // The item's old rendering is hidden while its text is retyped over it.
    if (d.editing) {
        const tk::Painter cover_painter = ctx.layer_painter(
            tk::LayerId{tk::Order::Foreground, canvas::layer_id("added-text-cover", view.doc).value()});
        cover_painter.rect_filled(cover.expand(1), tk::CornerRadius::same(0), tk::Color::white());
    }

    tk::AreaOptions o;
    o.id = canvas::layer_id("added-text", view.doc);
    o.order = tk::Order::Foreground;
    o.frame = false;
    o.pos = inside({box.min.x - offset, box.min.y}, f.visible);
    std::optional<tk::TextEditOutput> field;
    bool done = false, discard = false;
    // A full copy, since the style belongs to the context and not to this field. It is put back
    // right after the field, so that the hint, the bar and the buttons get the usual colours.
    const tk::Visuals saved = ctx.style().visuals;
    const tk::Response area = tk::area(ctx, o, [&](tk::Ui& inner) {
        tk::Visuals& vis = ctx.style_mut().visuals;
        vis.extreme_bg = tk::Color::transparent();
        vis.focus_ring = tk::Color::transparent();
        auto out = tk::TextEdit::multi_line(d.text)
                       .id_salt("added-text")
                       .label(i18n::t(kAddedName))
                       .font(font)
                       .desired_width(editor_w)
                       .desired_rows(1)
                       .margin({0, 0})
                       .min_height(std::max(box.max.y - box.min.y, px))
                       .layouter([font, colour, spacing, align = d.align](std::string_view text, float wrap) {
                           // The captures are copies, so the layouter does not depend on the
                           // draft. With a wrap of 200 and a spacing of 4, lines break at 196.
                           tx::LayoutJob job = tx::LayoutJob::simple(std::string(text), font, colour,
                                                                     std::max(wrap - spacing, 0.0f));
                           job.align = align_of(align);
                           for (auto& s : job.sections) s.format.letter_spacing = spacing;
                           return job;
                       })
                       .show(inner);
        ctx.style_mut().visuals = saved;
        if (d.text.empty()) hint(ctx, inner.painter(), out, px);
        field = std::move(out);

        // The ✓ and ✗ bar below the field: a framed strip of two icon buttons.
        const tk::Rect bar = inner.allocate_space({2 * kButton + 2 + 4, kButton + 4});
        inner.painter().rect(bar, tk::CornerRadius::same(6), saved.window_fill,
                             tk::Stroke{1, saved.window_stroke.color}, tk::StrokeKind::Inside);
        // The bar is 54 by 28: two buttons of 24 with 2 between them and 2 around them.
        const tk::Rect first = tk::Rect::from_min_size({bar.min.x + 2, bar.min.y + 2}, {kButton, kButton});
        const tk::Rect second = tk::Rect::from_min_size({first.max.x + 2, first.min.y}, {kButton, kButton});
        // Clicks are only recorded here. Dropping the draft inside the area would destroy d while
        // the field and this closure still use it.
        inner.put(first, [&](tk::Ui& c) {
            done = widgets::icons::button(c, "check", false, i18n::t(kDone), kButton).clicked();
        });
        inner.put(second, [&](tk::Ui& c) {
            discard = widgets::icons::button(c, "x", false, i18n::t(kDiscard), kButton).clicked();
        });
        if (bad) {
            // On a plate of the window's colour, so that the page's text does not show through.
            const tk::Painter p = inner.painter();
            // The plate has to lie behind the message, but its size is known only after the label
            // is laid out. The slot holds its place in the paint order and is filled afterwards
            // with the 4 vertices and 6 indices reserved.
            const tk::ShapeSlot slot = p.reserve_slot(tk::kWhiteTexture, 4, 6);
            const tk::Rect r = inner.label_sized(undrawable_message(*bad), 12, kMessageRed).rect.expand(3);
            const tk::Color c = saved.window_fill;
            tk::Mesh plate;
            plate.vertices = {{r.min, {0, 0}, c}, {{r.max.x, r.min.y}, {0, 0}, c}, {r.max, {0, 0}, c},
                              {{r.min.x, r.max.y}, {0, 0}, c}};
            plate.indices = {0, 1, 2, 0, 2, 3};
            p.fill_slot(slot, plate);
        }
    });
    ctx.style_mut().visuals = saved;
    if (!field) return false;

    if (d.focus) {
        ctx.request_focus(field->response.id);
        d.focus = false;
    }
    // Tested before the end of typing, so a press on ✗ that also takes the focus cannot place the
    // text.
    if (discard) {
        cv.draft.reset();
        return false;
    }
    const auto pointer = ctx.input().pointer.pos;
    // A press on the bar takes the focus too but lies within the area, so it does not end the
    // draft. A missing pointer counts as outside.
    const bool outside = !pointer || !area.rect.contains(*pointer);
    // A modifier press the object selection held back keeps the box open.
    const bool held = view.edit_text->objects.held_back;
    // ✓ ends typing whatever the focus; otherwise focus must be lost with the pointer outside and
    // no press held back.
    if (!done && !(field->response.lost_focus() && outside && !held)) return false;
    // A box the fonts cannot draw stays open and takes the keyboard again.
    if (cv.hold_blocked()) return false;
    // items points into the scan, so scan has to stay alive until finish_draft returns. Without a
    // document, services or a scan the list is empty.
    std::span<const Added> items;
    std::shared_ptr<const quorvant_edit::added::MarkerScan> scan;
    if (f.document && f.services) scan = f.document->markers(*f.services);
    if (scan) items = scan->items;
    // When no edit comes back, an edit already pending is left in place.
    if (auto e = cv.finish_draft(items))
        view.pending_edit = std::make_shared<const quorvant_engine::edit::Edit>(std::move(*e));
    return false;
}

}  // namespace quorvant_ui::tools::content_ui
