// The quick bar's option rows: the Fill & Sign text size and the comment tool's style, each of
// which also reaches the selected comment it fits as one undoable edit.

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/key.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/document_area.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/comments/menu.hpp"
#include "quorvant_ui/tools/comments/quick_bar.hpp"
#include "quorvant_ui/tools/comments/quick_controls.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace quorvant_ui::canvas::bars {
namespace {

namespace qt = quorvant_toolkit;
namespace e = quorvant_engine::edit;
using quorvant_ui::tools::comments::CommentTool;

constexpr double kMinSize = 4, kMaxSize = 300;
// Points added per unit of sideways drag: moving 40 to the right turns 12 pt into 22 pt.
constexpr double kPointsPerTravel = 0.25;
constexpr float kFieldWidth = 56;

std::string size_text(double v) {
    char buf[32];
    // Quarter points at most: two decimals show every value the field can take.
    const double rounded = std::round(v * 100) / 100;
    // Without a precision to_chars writes the shortest form, so 12 reads "12 pt" and 12.25 reads
    // "12.25 pt". The buffer is ample because size_field clamps the value before formatting it.
    const auto res = std::to_chars(buf, buf + sizeof buf, rounded);
    return std::string(buf, res.ptr) + " pt";
}

// A number dragged sideways, stepped by the arrow keys and set through the accessibility
// layer; the value always stays within [kMinSize, kMaxSize].
qt::Response size_field(qt::Ui& ui, double& value, const theme::Tokens& t) {
    qt::Context& ctx = ui.ctx();
    const qt::Id id = ui.make_id("fill-text-size");
    qt::Response r = ui.allocate_with_id(id, {kFieldWidth, 24}, qt::Sense::click_and_drag());
    // Kept to tell at the end whether anything changed, and to fall back on if an input is not a
    // finite number.
    const double old = value;
    if (r.dragged()) value += static_cast<double>(r.drag_delta().x) * kPointsPerTravel;
    if (r.has_focus) {
        ctx.set_focus_filter(id, qt::FocusFilter{true, true, false, false});
        for (const auto& k : ctx.reserved_keys(id)) {
            // Releases are passed over, or one stroke of an arrow key would count twice.
            if (!k.pressed) continue;
            if (k.key == qt::Key::ArrowRight || k.key == qt::Key::ArrowUp) value += 1;
            if (k.key == qt::Key::ArrowLeft || k.key == qt::Key::ArrowDown) value -= 1;
        }
    }
    if (ctx.take_access_action(id, qt::AccessAction::Increase)) value += 1;
    if (ctx.take_access_action(id, qt::AccessAction::Decrease)) value -= 1;
    if (auto a = ctx.take_access_action(id, qt::AccessAction::SetValue); a && a->number)
        value = *a->number;
    // Has to come before the clamp, which lets NaN through because its comparisons are all false.
    // A NaN or infinite number sent by SetValue restores the old size; 10 is used only if that was
    // not finite either.
    if (!std::isfinite(value)) value = std::isfinite(old) ? old : 10;
    value = std::clamp(value, kMinSize, kMaxSize);
    // Compared after the clamp, so a step that the limit swallows is no change: at 300 an arrow up
    // gives 301, is cut back to 300 and causes no edit.
    if (value != old) r.mark_changed();

    const qt::Painter p = ui.painter();
    p.rect(r.rect, qt::CornerRadius::same(6), t.input_bg.color(),
           qt::Stroke{1, (r.has_focus ? t.accent : t.border).color()}, qt::StrokeKind::Inside);
    const std::string text = size_text(value);
    qt::LabelFont font;
    font.size = 12;
    const float w = widgets::text_width(ctx, text, font);
    widgets::paint_left(ui, r.rect.center().x - w / 2, r.rect.center().y, text, font,
                        t.text.color(), r.rect.width() - 4);
    if (r.hovered || r.dragged()) ctx.set_cursor(qt::CursorIcon::ResizeEast);
    qt::AccessNode& n = ui.access_node(r, qt::Role::SpinButton, i18n::t("Font size:"));
    n.value = value;
    n.value_text = text;
    n.min = kMinSize;
    n.max = kMaxSize;
    // Matches the step that the arrow keys and the Increase and Decrease actions take above.
    n.step = 1;
    n.actions.push_back(qt::AccessAction::Increase);
    n.actions.push_back(qt::AccessAction::Decrease);
    n.actions.push_back(qt::AccessAction::SetValue);
    return r;
}

// Whether the annotation is one the comment tool makes; a line, plain or with arrowheads,
// belongs to both the line and the arrow tool.
bool made_by(const quorvant_render::inspect::Annotation& a, CommentTool tool) {
    const auto of = tools::comments::tool_for(a);
    if (!of) return false;
    if (*of == tool) return true;
    // An annotation that tool_for reports as a line is accepted for the arrow tool as well, so a
    // color picked with that tool active also reaches a selected plain line.
    return *of == CommentTool::Line && (tool == CommentTool::Line || tool == CommentTool::Arrow);
}

} // namespace

// Finds the selected comment of the active tab if it can be edited and the caller accepts it. Any
// failed check gives an empty result, which both rows take to mean that there is nothing to edit.
std::optional<e::AnnotAddress>
selected_target(services::Tabs& tabs,
                const std::function<bool(const quorvant_render::inspect::Annotation&)>& accepts) {
    // 1.
    const auto active = tabs.active();
    if (!active || *active >= tabs.views().size()) return std::nullopt;
    const DocView& view = tabs.views()[*active];
    if (!view.selected_comment) return std::nullopt;
    // 2.
    const auto* doc = tabs.document(*active);
    // While the document's info is pending, its annotation list is not used to look up the
    // selection.
    if (!doc || !doc->editor || doc->info_pending) return std::nullopt;
    // 3.
    const Access access = document_access(*doc);
    // Refuses only when all three hold: a handler is present, the access is not the owner's, and
    // the bit worth 32 is clear. A p of 36 has that bit and passes; a p of 4 does not.
    if (access.has_handler && !access.owner && (access.p & 32u) == 0) return std::nullopt;
    // 4.
    const auto [page, index] = *view.selected_comment;
    // The selection is only a page and an index, so it is checked against the current list; one
    // that matches no entry yields nothing. accepts runs only on an entry where both numbers
    // match.
    for (const auto& a : doc->info.annotations) {
        if (a.page == page && a.index == index && accepts(a)) return e::AnnotAddress{page, index};
    }
    return std::nullopt;
}

void text_size_row(qt::Ui& ui, QuickBarHost host) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    qt::LabelFont font;
    font.size = 12;
    (void)widgets::label_ltr(ui, i18n::t("Font size:"), font, t.text.color());
    double size = host.fill_text_size;
    const qt::Response r = size_field(ui, size, t);
    host.fill_text_size = size;
    // While dragging the value follows the pointer; only the drag's end is applied.
    const bool commit = r.drag_stopped() || (r.changed() && !r.dragged());
    // Key and accessibility steps commit at once, being changes without a drag. The end of a drag
    // commits even if its last pass moved nothing, since earlier passes already altered the size.
    if (!commit) return;
    const auto target = selected_target(host.tabs, [](const quorvant_render::inspect::Annotation& a) {
        return a.subtype == "FreeText" && a.fill_sign && !a.locked;
    });
    if (target) (void)host.tabs.apply_edit(e::SetCommentFontSize{*target, host.fill_text_size});
}

void comment_style_row(qt::Ui& ui, QuickBarHost host, std::uint8_t tool_index) {
    // An index that names no tool ends the call before anything is drawn, so no stray divider
    // appears.
    const auto tool = CommentTool::from_index(tool_index);
    if (!tool) return;
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    const qt::Rect spacer = ui.allocate_space({32, 9});
    const float y = spacer.center().y;
    ui.painter().line({spacer.min.x + 6, y}, {spacer.max.x - 6, y},
                      qt::Stroke{1, t.divider.color()});
    const auto picked = tools::comments::menu::quick_bar_controls(ui, *tool, host.comment_prefs);
    if (!picked) return;
    // Replies are left out, so the color goes only to a comment that stands by itself and that the
    // active tool could have made.
    const auto target = selected_target(host.tabs, [&](const quorvant_render::inspect::Annotation& a) {
        return !a.in_reply_to && made_by(a, *tool);
    });
    if (!target) return;
    quorvant_annot::StyleChange change;
    // Only the color is filled in; the other fields of the change keep their defaults.
    change.color = *picked;
    (void)host.tabs.apply_edit(e::SetCommentStyle{change, *target});
}

} // namespace quorvant_ui::canvas::bars
