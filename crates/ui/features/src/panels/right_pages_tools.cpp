// The Pages list's menus and size controls: a cell's context menu with the page requests, the
// header's "Page tools" menu of registry commands and the two thumbnail-size rows.

#include "quorvant_ui/panels/pages.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "quorvant_ui/canvas/organize/organize_texts.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/popup.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/value_widgets.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/tab_work.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::panels::pages {
namespace {

namespace qt = quorvant_toolkit;
namespace pa = canvas::page_action;
namespace texts = canvas::organize::texts;

// Draws the page-related controls and turns clicks into requests that something else carries out.
// The cell menu first settles which pages are selected, then leaves at most a page action on the
// DocView. The "Page tools" popup hands the chosen command id back to its caller instead of
// running it, and the thumbnail rows write straight into the caller's scale. All of it is
// immediate mode: it is called again for each frame, and the state that outlasts a call lives in
// the view, the toolkit context or the caller.
constexpr float kToolsMenuWidth = 260;
constexpr float kToolRow = 28;
constexpr float kSizeButton = 26;

// There is one action slot, so a later request replaces an earlier one. The arguments are rebuilt
// in full each time, which keeps a flag from a previous Cut out of the next action.
void request(canvas::DocView& v, std::uint8_t action, bool flag = false) {
    v.page_action = action;
    v.page_action_args = canvas::PageActionArgs{flag, 0, {}};
}

// One entry of the Page tools menu: the command's icon, then its text.
bool tool_entry(qt::Ui& m, std::string_view icon, std::string_view text) {
    // The row takes the available width but at least 260 - 16 = 244, so short texts still give a
    // click area as wide as the menu.
    const qt::Vec2 size{std::max(m.available_size().x, kToolsMenuWidth - 16), kToolRow};
    // The id is derived from the text, so two entries with the same text in one menu would share
    // an id and their clicks.
    const qt::Response r = m.allocate_with_id(m.make_id("page-tool").with(text), size, qt::Sense::clicks());
    m.access_node(r, qt::Role::MenuItem, text);
    const theme::Tokens t = theme::Tokens::get(m.ctx());
    const theme::Press press = theme::Press::track(m, r);
    theme::Press::wash(m, r.rect, 6, false, press.hover, press.press);
    const qt::Color colour = r.enabled ? t.text.color() : t.text_muted.color();
    // The 18-point icon square starts 6 in from the left and is centred vertically (9 above the
    // middle, 9 below). The text at 32 therefore begins 8 after it, and the 38 taken off its width
    // is that 32 plus 6 on the right.
    const qt::Rect square = qt::Rect::from_min_size({r.rect.min.x + 6, r.rect.center().y - 9}, {18, 18});
    widgets::icons::paint(m, square, icon, colour, 16);
    const qt::LabelFont font;
    widgets::paint_left(m, r.rect.min.x + 32, r.rect.center().y, text, font, colour,
                        std::max(1.0f, r.rect.width() - 38));
    if (r.hovered) m.ctx().set_cursor(qt::CursorIcon::PointingHand);
    return r.clicked();
}

}  // namespace

// Has to run the selection step before any entry is drawn, since the entries and the delete check
// below read the selection it leaves.
void cell_menu(qt::Ui& menu, canvas::DocView& v, PageIndex i, std::uint64_t page_count, bool can_edit) {
    // A right-click on a page of a larger selection keeps the whole selection; on any other
    // page that page alone becomes the selection. The current page stays.
    const bool chosen_i = v.selected_pages.empty() ? v.page == i : v.selected_pages.contains(i);
    // With pages {2, 3} selected, a right-click on 5 gives {5} and moves the anchor there, while
    // one on 3 changes nothing. With no selection, the current page counts as chosen and the set
    // stays empty. A repeated call finds the page already chosen, and an index past the end is
    // ignored.
    if (i < page_count && !chosen_i) {
        v.selected_pages = {i};
        v.selection_anchor = i;
    }
    // The click is caught inside the nested closure and combined with `enabled`, so a disabled
    // entry cannot report one.
    auto item = [&](std::string_view english, bool enabled) {
        bool clicked = false;
        menu.add_enabled_ui(enabled, [&](qt::Ui& m) { clicked = qt::menu_item(m, i18n::t(english)).clicked(); });
        return clicked && enabled;
    };
    if (item(texts::kExtract, true)) request(v, pa::kExtract);
    if (item(texts::kSplit, true)) {
        // An empty selection can stand for the current page here, so the split is given that page
        // as an explicit selection before the request is left.
        if (v.selected_pages.empty()) {
            const PageIndex only[] = {i};
            v.select_pages(only);
        }
        request(v, pa::kSplitByPages);
    }
    if (item(texts::kReplace, can_edit)) request(v, pa::kReplacePages);
    menu.separator();
    // Cut and Copy share one action; the flag alone tells them apart, true for Cut.
    if (item(texts::kCut, can_edit)) request(v, pa::kCopyPages, true);
    if (item(texts::kCopy, true)) request(v, pa::kCopyPages, false);
    if (item(texts::kPasteAfter, can_edit)) request(v, pa::kPastePages);
    menu.separator();
    // An empty selection counts as one page, the current one. Deletion must leave at least one
    // page: with 3 of 3 pages chosen, 3 < 3 is false and the entry is disabled; with 2 of 3 it is
    // available.
    const std::uint64_t chosen = v.selected_pages.empty() ? 1 : v.selected_pages.size();
    if (item("Delete pages", can_edit && chosen < page_count)) delete_pages(v, page_count);
}

// Returns the id of the entry clicked in this frame, or nothing. The popup's open state is kept by
// the context under `id`, not by this function.
std::optional<std::string> page_tools(qt::Ui& ui, bool enabled,
                                      std::span<const std::pair<std::string_view, std::string>> entries) {
    std::optional<std::string> chosen;
    const qt::Id id = ui.id().with("page-tools");
    // Declared outside the closure because the button's rectangle is needed afterwards to place
    // the popup.
    qt::Response b;
    ui.add_enabled_ui(enabled, [&](qt::Ui& u) {
        b = widgets::icons::button(u, "ellipsis", false, i18n::t("Page tools"), kSizeButton);
    });
    if (enabled && b.clicked()) ui.ctx().toggle_popup(id);
    // A popup that was open when the tools became disabled, for instance because a dialog came up,
    // is closed here rather than left hanging.
    if (!enabled) ui.ctx().close_popup(id);
    qt::PopupOptions po;
    po.behavior = qt::PopupCloseBehavior::CloseOnClickOutside;
    po.min_width = kToolsMenuWidth;
    // Lines up the popup's right edge with the button's, 4 below it, so it extends to the left of
    // the button.
    po.pos = qt::Vec2{b.rect.max.x - kToolsMenuWidth, b.rect.max.y + 4};
    qt::popup(ui, id, b, po, [&](qt::Ui& m) {
        for (const auto& [cmd, text] : entries) {
            const quorvant_engine::commands::CommandSpec* spec = quorvant_engine::commands::command(cmd);
            if (!spec) continue;  // a command this build lacks is not offered
            if (tool_entry(m, spec->icon, text)) {
                chosen = std::string(cmd);
                // The popup closes itself only on clicks outside it, so choosing an entry has to
                // close it explicitly.
                m.ctx().close_popup(id);
            }
        }
    });
    return enabled ? chosen : std::nullopt;
}

void thumbnail_size(qt::Ui& ui, float& scale, bool enabled) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    // A NaN or infinite scale is treated as 100% for everything drawn below; the caller's value is
    // not changed unless a control is used.
    const float shown = std::isfinite(scale) ? scale : 1.0f;
    const std::string percent = std::to_string(static_cast<int>(std::lround(shown * 100))) + "%";
    // Row 1: the name and the size.
    ui.horizontal([&](qt::Ui& row) {
        row.label(i18n::t("Thumbnail size"));
        row.label_sized(percent, row.style().body_size, t.text_secondary.color());
    });
    // Row 2: Smaller, the slider, Larger.
    ui.add_enabled_ui(enabled, [&](qt::Ui& u) {
        u.horizontal([&](qt::Ui& row) {
            const float spacing = row.spacing().x;
            bool smaller = false, larger = false;
            row.add_enabled_ui(shown > 0.5f, [&](qt::Ui& b) {
                smaller = widgets::icons::button(b, "zoom-out", false, i18n::t("Smaller thumbnails"),
                                                 kSizeButton).clicked();
            });
            qt::SliderOptions so;
            so.min = 50;
            so.max = 150;
            so.step = 1;
            so.suffix = "%";
            // The slider writes its value after the track: the track leaves room for it.
            const float value_w = widgets::text_width(row.ctx(), "150%", qt::LabelFont{}) + spacing;
            // What the row has left after two buttons, two gaps and the value text, measured at
            // its widest, "150%". The floor of 1 keeps a very narrow pane from producing a
            // negative width.
            so.width = std::max(1.0f, row.available_size().x - 2 * kSizeButton - 2 * spacing - value_w);
            // The slider works in percent, so a scale of 1.25 is passed as 125. The clamp only
            // affects this local copy.
            double value = std::clamp(static_cast<double>(shown) * 100, 50.0, 150.0);
            const qt::Response s = qt::slider(row, i18n::t("Thumbnail size"), value, so);
            row.add_enabled_ui(shown < 1.5f, [&](qt::Ui& b) {
                larger = widgets::icons::button(b, "zoom-in", false, i18n::t("Larger thumbnails"),
                                                kSizeButton).clicked();
            });
            // While disabled nothing is written back, whatever the widgets report.
            if (!enabled) return;
            // Only a real change is stored; writing each frame would replace the scale with its
            // clamped copy.
            if (s.changed()) scale = static_cast<float>(value / 100);
            if (smaller) scale = shown - 0.25f;
            if (larger) scale = shown + 0.25f;
        });
    });
}

}  // namespace quorvant_ui::panels::pages
