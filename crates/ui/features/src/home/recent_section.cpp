// The "Recent" section: one row per file opened before, with a remove button on the hovered
// row and "Clear" for the whole list.

#include "quorvant_ui/home/home.hpp"

#include "draw.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/services/commands.hpp"
#include "quorvant_ui/services/documents.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>

namespace quorvant_ui::home {
namespace {

namespace qt = quorvant_toolkit;
using theme::Rgba;

// The offsets in row() are tied to this height: the icon starts 11 down and is 24 high, so its
// middle is at 23, half of 46, with the name and the path at 15 and 32.
constexpr float kRowH = 46;
constexpr std::string_view kClearLabel = "Clear Recent Files";

// Whether the pointer is over the visible part of `rect` on this region's layer.
bool pointer_over(qt::Ui& ui, qt::Rect rect) {
    // A purely geometric test, so row() can use it before any widget of the row has been
    // registered. Without a pointer position, or with the pointer over a part that is scrolled out
    // of the clip area, the answer is no.
    const auto& pos = ui.ctx().input().pointer.pos;
    if (!pos || !rect.intersect(ui.clip_rect()).contains(*pos)) return false;
    const auto top = ui.ctx().layer_at(*pos);
    // A different layer at the pointer, such as a popup covering the row, means the row is not
    // under it. No layer at all counts as over.
    return !top || *top == ui.layer();
}

// Decides first whether the pointer is over the row, since that determines whether a remove button
// exists, then registers the button and the row, and paints last. Clicks are left in the request
// object for apply().
void row(qt::Ui& ui, const theme::Tokens& t, const state::RecentFile& file, std::size_t index,
         RecentRequests& out) {
    qt::Context& ctx = ui.ctx();
    const qt::Rect rect = ui.allocate_space({ui.available_size().x, kRowH});
    const bool over = pointer_over(ui, rect);
    // The remove button goes in first, so that it takes a press meant for it.
    std::optional<qt::Response> remove;
    // A square of 28 whose right edge is 12 inside the row's, so it spans from 40 to 12 before the
    // edge.
    const qt::Rect remove_rect =
        qt::Rect::from_min_size({rect.max.x - 26 - 14, rect.center().y - 14}, {28, 28});
    if (over) {
        remove = ui.interact(remove_rect, ui.make_id("recent-remove").with(file.path),
                             qt::Sense::clicks());
        const std::string label =
            i18n::fmt(i18n::t("Remove {name} from Recent"), {{"name", file.name}});
        ui.access_node(*remove, qt::Role::Button, label);
    }
    // The index is part of the id, so two entries with the same path still get separate rows.
    const qt::Response r =
        ui.interact(rect, ui.make_id("recent-row").with(file.path).with(index), qt::Sense::clicks());
    ui.access_node(r, qt::Role::Button, file.name);
    if (r.clicked()) out.open = file.path;
    // A row scrolled out of sight keeps its place and its node, and paints nothing.
    if (!rect.intersects(ui.clip_rect())) return;
    // 1–2.
    const theme::Press p = theme::Press::track(ui, r);
    Rgba fill;
    // While both animation values are below 0.04, a row under the pointer gets the full hover
    // colour instead of a nearly invisible blend. The geometric test also holds over the remove
    // button, which lies inside the row. Otherwise the fill follows the animated values, press
    // over hover.
    if (over && p.hover < 0.04f && p.press < 0.04f) {
        fill = t.hover;
    } else {
        fill = theme::blend(theme::blend(Rgba{0, 0, 0, 0}, t.hover, p.hover), t.pressed, p.press);
    }
    if (fill.a != 0) ui.painter().rect_filled(rect, qt::CornerRadius::same(8), fill.color());
    // 3.
    if (remove) {
        // Painted after the row's own fill, which would otherwise cover the button's highlight and
        // icon.
        if (remove->hovered) {
            ui.painter().rect_filled(remove_rect, qt::CornerRadius::same(6), t.pressed.color());
        }
        widgets::icons::paint(ui, remove_rect.expand(-6), "x", t.icon.color(), 16);
        qt::tooltip(ui, *remove, i18n::t("Remove from Recent"));
        if (remove->hovered) ctx.set_cursor(qt::CursorIcon::PointingHand);
        if (remove->clicked()) out.remove = file.path;
    }
    // 4.
    widgets::icons::paint(ui, qt::Rect::from_min_size({rect.min.x + 10, rect.min.y + 11}, {24, 24}),
                          "file-text", draw::kFileRed.color(), 22);
    // 5.
    const qt::LabelFont details_font = draw::font("", 12);
    // Ends 48 before the right edge, clear of the remove button that begins at 40. The space is
    // kept even when the button is absent, so the text does not shift when the pointer enters.
    const float details_w = draw::paint_line(ui, recent_details(file), details_font,
                                             t.text_secondary.color(), rect.max.x - 48,
                                             rect.center().y, true);
    // 6–7.
    const float left = rect.min.x + 46;
    // Shared by the name and the path: a row 500 wide with details 120 wide leaves 500 - 48 - 120
    // - 16 - 46 = 270.
    const float width = rect.max.x - 48 - details_w - 16 - left;
    widgets::row_text(ui, file.name, draw::font("medium", 13.5f), t.text.color(), left,
                      rect.min.y + 15, width);
    widgets::row_text(ui, file.path, draw::font("", 11), t.text_muted.color(), left,
                      rect.min.y + 32, width);
    // 8–9.
    if (r.hovered && !(remove && remove->hovered)) {
        ctx.set_cursor(qt::CursorIcon::PointingHand);
        qt::tooltip(ui, r, file.path);
    }
}

}  // namespace

std::string recent_details(const state::RecentFile& file) {
    // The count goes through trn, which gets both the singular and the plural form, so the wording
    // can follow the number of pages.
    return i18n::trn(file.pages, "{n} page", "{n} pages") + std::string(draw::kMiddleDot) +
           folders_ui::size_text(file.size);
}

// Reads the list without changing it and returns the clicks. Removal has to wait for apply(),
// because the loop below walks the same list by index.
RecentRequests recent_section(qt::Ui& ui, const theme::Tokens& t,
                              const std::vector<state::RecentFile>& recent) {
    RecentRequests out;
    // 1.
    std::optional<std::string_view> clear;
    // An empty list passes no button label, as there is nothing to clear; the result is tested
    // before it is used.
    if (!recent.empty()) clear = i18n::t("Clear");
    const auto button = draw::header_row(ui, t, i18n::t("Recent"), "trash-2", clear);
    if (button) {
        // The visible label is the short "Clear"; the accessible label and the tooltip say what is
        // cleared.
        if (qt::AccessNode* n = ui.ctx().access().get_mut(button->id)) n->label = i18n::t(kClearLabel);
        qt::tooltip(ui, *button, i18n::t(kClearLabel));
        if (button->clicked()) out.clear = true;
    }
    // 2.
    ui.add_space(8);
    // 3.
    if (recent.empty()) {
        draw::note(ui,
                   i18n::t("Files you open in Kestrelon PDF appear here. Drop a PDF anywhere to "
                           "open it."),
                   t.text_secondary);
        return out;
    }
    // 4.
    ui.push_id("recent", [&](qt::Ui& rows) {
        rows.set_spacing({0, 0});
        for (std::size_t i = 0; i < recent.size(); ++i) row(rows, t, recent[i], i, out);
    });
    return out;
}

void apply(services::Workbench& bench, const RecentRequests& requests) {
    // 1.
    if (requests.open) bench.documents.open_recent(*requests.open);
    // 2.
    if (requests.remove) {
        // Edits the live list that show() passed to recent_section, so this may run only once the
        // section is drawn. Every entry with the path goes, including duplicates.
        std::erase_if(bench.documents.recent(),
                      [&](const state::RecentFile& f) { return f.path == *requests.remove; });
    }
    // 3.
    if (requests.clear) (void)bench.commands.execute("file.clear_recent");
}

}  // namespace quorvant_ui::home
