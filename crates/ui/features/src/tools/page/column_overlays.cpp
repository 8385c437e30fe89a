// The floating layers over the page column, drawn once per frame after the pages.

#include "quorvant_ui/tools/page/frame_overlays.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/camera_ui.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "quorvant_ui/canvas/page_paint.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/input.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/find.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/tools/comments/composer.hpp"
#include "quorvant_ui/tools/comments/geometry.hpp"
#include "quorvant_ui/tools/comments/state.hpp"
#include "quorvant_ui/tools/content_ui/page.hpp"

namespace quorvant_ui::canvas {

namespace tk = quorvant_toolkit;
namespace ins = quorvant_render::inspect;
namespace st = tools::comments::state;
namespace geo = tools::comments::geometry;
namespace composer = tools::comments::composer;

namespace {

// Lays out the floating layers of a document view and turns the comment composer's text into an
// edit. frame_overlays runs the layers in a fixed order; they read the frame's facts from
// OverlayFrame and leave their results in DocView, where commit_composer puts the finished edit in
// `pending_edit`. The contents of the camera bar and the composer, and the building of new
// comments, go through FloatingSeams. The camera bar and the composer card are measured while they
// are drawn, and the measured size is kept in the context's temporary memory to place them in the
// next pass.
constexpr std::size_t kHoverChars = 2000;
constexpr float kHoverWidth = 320;
constexpr float kHoverFontSize = 13;
constexpr std::uint8_t kCameraTool = 5;

tk::Color theme_color(const Rgba& c) { return paint::color(c); }

// A label of `text` in a layer of its own at `pos` (top-left), wrapped at `wrap` (0: none).
tk::Vec2 label_size(tk::Context& ctx, std::string_view text, float wrap) {
    return ctx.labels().measure(text, tk::LabelFont{kHoverFontSize, {}, false}, wrap);
}

void hover_label_layer(tk::Context& ctx, DocView& view, const HoverLabel& label) {
    const std::string text = hover_text(label.text);
    // Wrapped at the full width; the panel is as wide as the widest line, at most that width.
    const tk::Vec2 size = label_size(ctx, text, kHoverWidth);
    const float width = std::min(size.x, kHoverWidth);
    tk::AreaOptions o;
    o.id = layer_id("hover-label", view.doc);
    o.order = tk::Order::Tooltip;
    o.pos = {label.pos.x + 14, label.pos.y + 16};
    // Not interactable, so the label does not take the pointer from what lies beneath it.
    o.interactable = false;
    o.frame = true;
    tk::area(ctx, o, [&](tk::Ui& ui) {
        const tk::Rect r = ui.allocate_space({width, size.y});
        ctx.labels().paint(ui.painter(), r.min, text, tk::LabelFont{kHoverFontSize, {}, false},
                           ui.style().visuals.text, kHoverWidth);
        // The text is painted directly rather than through a label widget, so its accessibility
        // node is added by hand.
        tk::AccessNode n;
        n.id = o.id.with("label");
        n.parent = tk::Id::root();
        n.role = tk::Role::Label;
        n.label = text;
        n.bounds = r;
        ctx.access().add(std::move(n));
    });
}

void page_size_layer(tk::Context& ctx, DocView& view, const OverlayFrame& f) {
    if (!f.page_pointer || !f.info || !f.pointer) return;
    // Guards the index into `pages` below, and covers an empty page list too.
    if (view.page >= f.info->pages.size()) return;
    if (!bars::page_size_hint_shown(f.column, *f.pointer)) return;
    const auto [w, h] = f.info->pages[view.page].size;
    const std::string text = bars::page_size_text(w, h, f.measure_unit);
    const tk::Vec2 size = label_size(ctx, text, 0);
    // Padding of 8 at each side and 4 above and below, which the inner rectangle takes off again.
    // Text of 100 by 16 gives a box of 116 by 24.
    const tk::Vec2 outer{size.x + 16, size.y + 8};
    tk::AreaOptions o;
    o.id = layer_id("page-size-hint", view.doc);
    o.order = tk::Order::Foreground;
    // Anchored by its bottom left corner, 14 in from the column's edges, so a taller text grows
    // upwards.
    o.pos = {f.column.min.x + 14, f.column.max.y - 14 - outer.y};
    o.size = outer;
    o.interactable = false;
    o.frame = false;
    tk::area(ctx, o, [&](tk::Ui& ui) {
        const tk::Rect frame = tk::Rect::from_min_size(o.pos, outer);
        ui.painter().rect(frame, tk::CornerRadius::same(6), theme_color(f.theme.surface),
                          tk::Stroke{1.0f, theme_color(f.theme.border)}, tk::StrokeKind::Inside);
        tk::Ui inner = ui.child_ui({{frame.min.x + 8, frame.min.y + 4}, {frame.max.x - 8, frame.max.y - 4}},
                                   tk::Flow::TopDown, o.id.with("inner"));
        bars::page_size_hint(inner, text, f.theme);
    });
}

void camera_layer(tk::Context& ctx, DocView& view, const OverlayFrame& f, FloatingSeams& seams) {
    if (f.tool_kind != kCameraTool) return;
    tk::AreaOptions o;
    o.id = layer_id("camera-bar", view.doc);
    o.order = tk::Order::Middle;
    o.frame = false;
    // The row's width as the last frame laid it out, so that the bar stays anchored by its
    // right edge while its controls change (two buttons before an enhancement, ten after).
    const tk::Id width_id = o.id.with("row-width");
    // Until a width has been measured, 180 stands in for it.
    const float row = ctx.memory().get_temp_or<float>(width_id, 180.0f);
    // The 24 is the inner padding, 12 at each side, so a row of 180 makes a bar 204 wide. A height
    // of 44 less 8 above and below leaves 28 for the controls.
    const tk::Vec2 size{std::max(row, 60.0f) + 24, 44};
    o.pos = {f.column.max.x - 18 - size.x, f.column.min.y + 12};
    o.size = size;
    tk::area(ctx, o, [&](tk::Ui& ui) {
        const tk::Rect frame = tk::Rect::from_min_size(o.pos, size);
        tk::Shadow shadow;
        shadow.offset = {0, 4};
        shadow.blur = 16;
        shadow.color = tk::Color{0, 0, 0, static_cast<std::uint8_t>(f.dark ? 90 : 30)};
        ui.painter().shadow(frame, tk::CornerRadius::same(10), shadow);
        ui.painter().rect(frame, tk::CornerRadius::same(10), theme_color(f.theme.surface),
                          tk::Stroke{1.0f, theme_color(f.theme.border)}, tk::StrokeKind::Inside);
        // The row may run wider than the area while it grows; the next frame fits it.
        tk::Ui inner = ui.child_ui({{frame.min.x + 12, frame.min.y + 8}, {frame.min.x + 12 + 4000, frame.max.y - 8}},
                                   tk::Flow::LeftToRight, o.id.with("inner"));
        seams.camera_contents(inner, view, f);
        const float used = inner.min_rect().width();
        // Only a real change is stored. The half-unit tolerance keeps rounding differences from
        // asking for a repaint on every frame, and an empty or non-finite width leaves the last
        // good one in place.
        if (std::isfinite(used) && used > 0 && std::abs(used - row) > 0.5f) {
            ctx.memory().insert_temp<float>(width_id, used);
            ctx.request_repaint();
        }
    });
}

// The English title is also the key that composer_layer hands to i18n::t for the accessible name,
// so rewording one here changes the lookup as well.
std::string_view composer_title(Composer::Kind k) {
    switch (k) {
    case Composer::Kind::StickyNote: return "Sticky note";
    case Composer::Kind::TextBox: return "Text box";
    case Composer::Kind::Callout: return "Callout";
    case Composer::Kind::InsertedText: return "Inserted text";
    case Composer::Kind::ReplaceText: return "Replacement text";
    case Composer::Kind::EditComment: return "Edit comment";
    }
    // Reached only by a value outside the enumerators listed above.
    return "";
}

// Touching edges count as meeting. A NaN coordinate makes a comparison false, and so the result.
bool meets(const tk::Rect& a, const tk::Rect& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

// The composer's size as laid out in the last pass, to keep the whole card in view.
struct ComposerSize {
    // The starting guess used before the first layout. The 12 has to agree with kMargin in
    // composer_layer, which measures the width as kWidth plus two margins.
    tk::Vec2 size{composer::kWidth + 2 * 12, 170};
};

void composer_layer(tk::Context& ctx, DocView& view, const OverlayFrame& f, FloatingSeams& seams) {
    constexpr float kMargin = 12;
    if (!view.composer || !f.info) return;
    // Also updates `composer_off_screen`, so it has to run on each pass while a composer is open,
    // even when nothing is drawn.
    const auto anchor = composer_position(view, *f.info, f.visible);
    if (!anchor) {
        // Out of view: the field takes the keyboard again when it comes back.
        view.composer->focus = true;
        return;
    }
    // Default preferences for a frame that carries none. Declared out here because `prefs` may
    // refer to it until the function ends.
    st::CommentPrefs fallback;
    const st::CommentPrefs& prefs = f.prefs ? *f.prefs : fallback;
    bool cancel = false, commit = false;
    tk::AreaOptions o;
    o.id = layer_id("comment-composer", view.doc);
    o.order = tk::Order::Foreground;
    o.frame = false;
    const tk::Id size_id = o.id.with("card-size");
    const tk::Vec2 size = ctx.memory().get_temp_or<ComposerSize>(size_id, {}).size;
    // The lower limit is applied last, so a card larger than the view keeps its top left corner
    // visible. With a view of 0 to 200 and an extent of 300, hi - extent is -100 and the result is
    // 0. std::clamp would not do here, as its limits must not be reversed.
    const auto keep_in = [](float at, float extent, float lo, float hi) {
        return std::max(lo, std::min(at, hi - extent));
    };
    o.pos = {keep_in(anchor->x + 12, size.x, f.visible.min.x, f.visible.max.x),
             keep_in(anchor->y, size.y, f.visible.min.y, f.visible.max.y)};
    tk::area(ctx, o, [&](tk::Ui& ui) {
        const auto& vis = ui.style().visuals;
        const tk::Rect card = tk::Rect::from_min_size(o.pos, size);
        ui.painter().shadow(card, tk::CornerRadius::same(8), vis.window_shadow);
        ui.painter().rect(card, tk::CornerRadius::same(8), vis.window_fill, vis.window_stroke,
                          tk::StrokeKind::Inside);
        // The height is practically unbounded so that the contents lay out at their natural
        // height, which is then measured below.
        tk::Ui inner = ui.child_ui({{o.pos.x + kMargin, o.pos.y + kMargin},
                                    {o.pos.x + kMargin + composer::kWidth, o.pos.y + 1e6f}},
                                   tk::Flow::TopDown, o.id.with("inner"));
        // The group node takes the area's own id, which `inner` is then given as its accessible
        // parent, so the contents are reported inside the card.
        tk::AccessNode n;
        n.id = o.id;
        n.parent = tk::Id::root();
        n.role = tk::Role::Group;
        n.label = std::string(i18n::t(composer_title(view.composer->kind)));
        n.bounds = card;
        ctx.access().add(std::move(n));
        inner.set_parent_access(o.id);
        seams.composer_contents(inner, prefs, composer_title(view.composer->kind), *view.composer,
                                cancel, commit);
        // The width is fixed; only the height follows the contents, from the card's top to the
        // lowest laid-out point plus the bottom margin.
        const tk::Vec2 used{composer::kWidth + 2 * kMargin,
                            inner.min_rect().max.y - o.pos.y + kMargin};
        // This pass has already placed and painted the card with the old size, so a new height
        // shows on the next one. Long text that adds a line therefore takes one extra repaint.
        if (std::abs(used.y - size.y) > 0.5f) {
            ctx.memory().insert_temp(size_id, ComposerSize{used});
            ctx.request_repaint();
        }
        ui.allocate_space(used);
    });
    // Handled after the area has run, because its body works on `*view.composer` and both outcomes
    // empty that optional. If both flags are set, cancelling wins.
    if (cancel) {
        view.composer.reset();
        return;
    }
    if (commit) commit_composer(view, f, seams);
}

quorvant_annot::MarkStyle mark_style(const st::ToolStyle& s) {
    return quorvant_annot::MarkStyle{s.colour, s.fill, s.opacity, s.width};
}

// Strips spaces, tabs and line ends from the end only: " a \n" becomes " a". Leading blanks are
// kept as typed.
std::string trim_end(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

}  // namespace

// ---- defaults of the seams ----

void FloatingSeams::composer_contents(tk::Ui& ui, const st::CommentPrefs& prefs,
                                      std::string_view title, Composer& c, bool& cancel,
                                      bool& commit) {
    const composer::Outcome out = composer::show(ui, prefs, title, c);
    cancel = out.cancel;
    commit = out.post;
}

void FloatingSeams::camera_contents(tk::Ui& ui, DocView& view, const OverlayFrame& f) {
    tools::camera_ui::BarInput in;
    in.handles = &view.camera_selection;
    in.camera = &view.camera;
    in.action = &view.page_action;
    in.args = &view.page_action_args;
    in.may_modify = f.may_modify;
    in.busy = f.camera_busy;
    tools::camera_ui::bar(ui, in, f.theme);
}

// Returns null when the index names no comment tool, and commit_composer then posts nothing. The
// shape comes from the geometry's kind while the look comes from the tool, so a caller has to pass
// a pair that belongs together.
std::shared_ptr<const quorvant_engine::edit::Edit> FloatingSeams::new_comment(
    std::uint64_t page, const st::CommentPrefs& prefs, std::uint8_t comment_tool,
    const CommentGeometry& g, const std::string& text) {
    namespace an = quorvant_annot;
    const auto tool = tools::comments::CommentTool::from_index(comment_tool);
    if (!tool) return nullptr;
    an::NewAnnotation a;
    switch (g.kind) {
    case CommentGeometry::Kind::Point:
        a.shape = an::shape::Note{an::NoteIcon::Comment, {g.point[0], g.point[1]}};
        break;
    case CommentGeometry::Kind::Box: a.shape = an::shape::TextBox{g.font_size, g.box}; break;
    case CommentGeometry::Kind::Callout:
        a.shape = an::shape::Callout{an::LineEnding::OpenArrow, g.box, {g.knee[0], g.knee[1]},
                                     {g.tip[0], g.tip[1]}, g.font_size};
        break;
    case CommentGeometry::Kind::Caret: a.shape = an::shape::Caret{g.box}; break;
    }
    const st::ToolStyle style = prefs.style(*tool);
    a.page = page;
    a.color = style.colour;
    a.fill = style.fill;
    a.opacity = style.opacity;
    a.width = style.width;
    a.contents = text;
    a.author = prefs.author;
    return std::make_shared<const quorvant_engine::edit::Edit>(
        quorvant_engine::edit::AddAnnotation{std::move(a)});
}

FloatingSeams& default_floating_seams() {
    // One instance shared by every caller and built on first use, so state added to the class
    // would be shared between views.
    static FloatingSeams seams;
    return seams;
}

// Cuts by code points, not bytes, so that a multi-byte character is not split. The head is a
// prefix of the text, so comparing byte sizes is enough to tell whether anything was cut; only
// then is the ellipsis added.
std::string hover_text(std::string_view text) {
    const std::string_view head = paint::first_code_points(text, kHoverChars);
    if (head.size() == text.size()) return std::string(text);
    return std::string(head) + "\u2026";
}

// Finds where on screen the composer belongs, or nothing if it should be hidden. `view.composer`
// must hold a value, as it is dereferenced unchecked. `composer_off_screen` is reset on entry and
// set before each empty return, so the flag and the result agree.
std::optional<tk::Vec2> composer_position(DocView& view, const DocInfo& info, tk::Rect visible) {
    const Composer& c = *view.composer;
    view.composer_off_screen = false;
    // A page without a transform in this list cannot be mapped to the screen, so its composer
    // counts as out of view.
    const auto xf = std::find_if(view.page_xforms.begin(), view.page_xforms.end(),
                                 [&](const auto& e) { return e.first == c.page; });
    if (xf == view.page_xforms.end() || c.page >= info.pages.size()) {
        view.composer_off_screen = true;
        return std::nullopt;
    }
    st::PageCx pcx;
    pcx.page = c.page;
    pcx.xf = xf->second;
    pcx.info = &info;
    const tk::Vec2 p = pcx.to_screen(c.point);
    const auto inside = [&](tk::Vec2 q) {
        return q.x >= visible.min.x && q.x <= visible.max.x && q.y >= visible.min.y &&
               q.y <= visible.max.y;
    };
    if (std::isfinite(p.x) && std::isfinite(p.y) && inside(p)) return p;
    // A comment's text being edited stays open while any part of the comment is in view.
    if (c.kind == Composer::Kind::EditComment && std::isfinite(p.x) && std::isfinite(p.y)) {
        const auto a = std::find_if(info.annotations.begin(), info.annotations.end(), [&](const auto& x) {
            return x.page == c.page && x.index == c.comment;
        });
        // A comment that is no longer at this index, or has non-finite geometry, falls through to
        // the off-screen result.
        if (a != info.annotations.end() && st::finite(*a)) {
            const ins::Rect shown = a->shown_rect(info.pages[c.page].rotation);
            const tk::Rect r = xf->second.user_rect(info.pages, c.page, shown);
            // The anchor itself is outside the view here, so it is pulled to the nearest edge:
            // with a view from 0 to 800 across, an x of -40 becomes 0.
            if (meets(r, visible))
                return tk::Vec2{std::clamp(p.x, visible.min.x, visible.max.x),
                                std::clamp(p.y, visible.min.y, visible.max.y)};
        }
    }
    view.composer_off_screen = true;
    return std::nullopt;
}

// Turns the open composer into one pending edit. Each kind of composer fills the geometry its
// shape needs, and the edit is only queued in the view, not applied here.
void commit_composer(DocView& view, const OverlayFrame& f, FloatingSeams& seams) {
    namespace ed = quorvant_engine::edit;
    if (!view.composer) return;
    // Moved out and closed first, so every path below ends with the composer shut unless it is put
    // back on purpose, as EditComment does for a lost comment.
    Composer c = std::move(*view.composer);
    view.composer.reset();
    const std::string text = trim_end(std::move(c.text));
    st::CommentPrefs fallback;
    const st::CommentPrefs& prefs = f.prefs ? *f.prefs : fallback;
    std::shared_ptr<const ed::Edit> edit;
    CommentGeometry g;
    const DocInfo* info = f.info;
    // Null without document info or for a page past the end; the cases below have to cope with
    // that.
    const ins::PageInfo* page = info && c.page < info->pages.size() ? &info->pages[c.page] : nullptr;
    switch (c.kind) {
    case Composer::Kind::StickyNote:
        g.kind = CommentGeometry::Kind::Point;
        g.point = c.point;
        edit = seams.new_comment(c.page, prefs, st::tool::kNote, g, text);
        break;
    case Composer::Kind::TextBox: {
        constexpr double kSize = 12;
        g.kind = CommentGeometry::Kind::Box;
        // A dragged box needs the page to turn its two corners into a rectangle. Without a corner
        // or a page, the box is sized from the text at the clicked point instead.
        if (c.corner && page) {
            // The border width comes from the same tool style that new_comment applies, so the box
            // is measured for the border it will get.
            const double border = prefs.style(tools::comments::CommentTool::FreeText).width;
            g.box = geo::drawn_text_box_rect(*page, geo::drawn_box(*page, c.point, *c.corner), text,
                                             kSize, border);
        } else {
            g.box = geo::text_box_rect(c.point, text, page ? page->rotation : 0, kSize);
        }
        g.font_size = kSize;
        edit = seams.new_comment(c.page, prefs, st::tool::kFreeText, g, text);
        break;
    }
    case Composer::Kind::Callout: {
        constexpr double kSize = 10;
        g.kind = CommentGeometry::Kind::Callout;
        g.box = geo::text_box_rect(c.point, text, 0, kSize);
        const double left = std::min(g.box[0], g.box[2]), right = std::max(g.box[0], g.box[2]);
        // The leader meets the box at the side nearer the tip, or at the middle if the tip lies
        // within its width. For a box from 100 to 200, a tip at 50 attaches at 100 and puts the
        // knee at x 75; a tip at 150 attaches at 150 and the knee is at 150 too. The knee's y is
        // always the middle of the box.
        const double attach = c.tip[0] < left ? left : c.tip[0] > right ? right : (left + right) / 2;
        g.knee = {(attach + c.tip[0]) / 2, (g.box[1] + g.box[3]) / 2};
        g.tip = c.tip;
        g.font_size = kSize;
        edit = seams.new_comment(c.page, prefs, st::tool::kCallout, g, text);
        break;
    }
    case Composer::Kind::InsertedText: {
        const double s = c.caret_size;
        g.kind = CommentGeometry::Kind::Caret;
        // A square of side `s`, centred on the point across and ending at the point's y. Size 10
        // at (50, 100) gives 45, 90, 55, 100.
        g.box = {c.point[0] - s / 2, c.point[1] - s, c.point[0] + s / 2, c.point[1]};
        edit = seams.new_comment(c.page, prefs, st::tool::kCaret, g, text);
        break;
    }
    case Composer::Kind::ReplaceText: {
        // Taken out of the view and cleared, so the marked quads cannot be used again by a later
        // replacement.
        auto quads = std::move(view.replace_quads);
        view.replace_quads.clear();
        // Nothing is marked to be struck out, so `edit` stays null and nothing is posted.
        if (quads.empty()) break;
        quorvant_annot::TextReplacement r;
        r.page = c.page;
        r.quads = std::move(quads);
        r.text = text;
        r.author = prefs.author;
        // The struck-out text takes the Replace tool's look, the inserted text the caret's.
        r.strike_style = mark_style(prefs.style(tools::comments::CommentTool::Replace));
        r.caret_style = mark_style(prefs.style(tools::comments::CommentTool::Caret));
        edit = std::make_shared<const ed::Edit>(ed::ReplaceText{std::move(r)});
        break;
    }
    case Composer::Kind::EditComment: {
        // Changes the comment's contents; no new comment. The comment is looked for where it
        // is now: another comment added or deleted meanwhile moved it in the page's list. Gone
        // or changed kind, nothing is posted and the composer keeps the typed text.
        const auto now = info && c.identity != CommentIdentity{}
                             ? find_comment(*info, c.page, c.comment, c.identity)
                             : std::optional<std::uint64_t>(c.comment);
        // Without document info or a recorded identity the stored index is used as it is, so this
        // branch means that find_comment looked and found nothing.
        if (!now) {
            // `c.text` was moved from when it was trimmed, so the text has to be put back before
            // the composer reopens.
            c.text = text;
            c.focus = true;
            view.composer = std::move(c);
            view.pending_notice = std::string(kCommentGone);
            return;
        }
        // Returns from here instead of falling to the end, so editing an existing comment does not
        // set `return_to_select`; only new comments and replacements do.
        view.pending_edit = std::make_shared<const ed::Edit>(
            ed::EditComment{text, ed::AnnotAddress{c.page, *now}});
        return;
    }
    }
    // Null when new_comment knew no such tool or a replacement had no quads. An edit already
    // pending in the view is then left alone.
    if (!edit) return;
    view.pending_edit = std::move(edit);
    view.comments.return_to_select = true;
}

// Runs every layer in the numbered order. The result is true only when added_text_editor asks for
// it; the other layers report through the view.
bool frame_overlays(tk::Ui& ui, DocView& view, const OverlayFrame& f, bool /*keep_request*/,
                    const std::optional<HoverLabel>& hover_label, FloatingSeams& seams) {
    tk::Context& ctx = ui.ctx();
    if (hover_label) hover_label_layer(ctx, view, *hover_label);  // 1
    find::bar_step(ui, view, f.column, f.dark);                     // 2
    page_size_layer(ctx, view, f);                                  // 3
    camera_layer(ctx, view, f, seams);                              // 4
    composer_layer(ctx, view, f, seams);                            // 5
    bool leave = false;
    tools::edit_text_ui::overlay(ui, view, f);                      // 6
    {                                                               // 7
        // Facts the frame lacks are left at their defaults, so the forms overlay has to work
        // without a document, fields or pages.
        tools::forms_ui::OverlayFacts forms;
        if (f.document && f.document->fields) forms.fields = f.document->fields.get();
        if (f.info) forms.pages = f.info->pages;
        if (f.document && f.document->editor) forms.document = &f.document->editor->doc;
        forms.today = {f.today_year, f.today_month, f.today_day};
        forms.primary_down = ctx.input().pointer.is_down(tk::PointerButton::Primary);
        tools::forms_ui::overlay(ui, view, forms);
    }
    tools::content_ui::fill_text_editor(ui, view, f);                // 8
    // The call stands to the left of ||, so short-circuiting can never skip the editor, even if an
    // earlier step comes to set `leave`.
    leave = tools::content_ui::added_text_editor(ui, view, f) || leave;  // 9
    return leave;
}

namespace bars {

// Takes the size in points, 72 to the inch. A page of 612 by 792 reads "8.50 × 11.00 in" for unit
// 0 and "215.9 × 279.4 mm" for unit 1.
std::string page_size_text(float width, float height, std::uint8_t unit) {
    struct Unit {
        std::string_view text;
        double factor;
        int decimals;
    };
    static constexpr Unit kUnits[] = {
        {"in", 1.0 / 72, 2}, {"mm", 25.4 / 72, 1}, {"cm", 2.54 / 72, 2}, {"pt", 1, 1}};
    // The table's order is the meaning of `unit`, so entries must not be rearranged. A number past
    // the end falls back to inches.
    const Unit& u = kUnits[unit < 4 ? unit : 0];
    return fmt::format("{:.{}f} \u00d7 {:.{}f} {}", static_cast<double>(width) * u.factor,
                       u.decimals, static_cast<double>(height) * u.factor, u.decimals, u.text);
}

// True in the lower left quarter of the column, the corner where page_size_layer puts the hint.
// The centre lines are left out and the outer edges count: in a column of 800 by 600 at the
// origin, (100, 500) shows it and (400, 500) does not.
bool page_size_hint_shown(tk::Rect column, tk::Vec2 p) {
    const float cx = (column.min.x + column.max.x) / 2, cy = (column.min.y + column.max.y) / 2;
    return p.x >= column.min.x && p.x < cx && p.y > cy && p.y <= column.max.y;
}

void page_size_hint(tk::Ui& ui, std::string_view text, const PageTokens& theme) {
    // Must use the same font size as label_size, which page_size_layer relies on to fit the box
    // around this text.
    ui.label_sized(text, kHoverFontSize, theme_color(theme.text));
}

}  // namespace bars

}  // namespace quorvant_ui::canvas
