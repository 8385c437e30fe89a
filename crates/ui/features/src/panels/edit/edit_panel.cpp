// The Edit panel's frame: the header, the context block, the page buttons, the catalogue's rows
// of the group with the folding of "Add content", and the other groups; then the group change
// and the one command the frame chose.

#include "quorvant_ui/panels/edit_panel.hpp"

#include <algorithm>
#include <optional>

#include "quorvant_engine/commands.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/edit.hpp"
#include "quorvant_ui/panels/tools.hpp"
#include "quorvant_ui/services/readiness.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/services/tool_pane.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/state/workspace.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::panels::edit {

namespace qt = quorvant_toolkit;
namespace catalog = quorvant_engine::catalog;

namespace {

constexpr float kHeaderButton = 26;
constexpr float kPageButton = 34;
// Number of "Add content" rows drawn while the list is folded; a list of this length or shorter
// gets no More button.
constexpr std::size_t kFolded = 5;
// The order here is the order of the buttons, whatever order the catalogue has.
constexpr std::array<std::string_view, 4> kPageCommands{"page.rotate", "page.insert", "page.delete", "page.extract"};
constexpr std::array<std::string_view, 3> kOtherGroups{"combine", "redact", "form"};

qt::LabelFont font(std::string_view family, float size) {
    qt::LabelFont f;
    f.family = std::string(family);
    f.size = size;
    return f;
}

// Has to hold before the active index is dereferenced, as `edit_panel` does; an index past the end
// of the views counts as no tab.
bool tab_active(services::Tabs& tabs) {
    const std::optional<std::size_t> active = tabs.active();
    return active && *active < tabs.views().size();
}

// Built from the root id and not from a `Ui`, so the fold state is the same wherever the panel is
// laid out.
qt::Id expanded_id() { return qt::Id::root().with("edit-panel-add-content-expanded"); }

// Returns the first match in section order, as a pointer into `g`; the group must outlive its use.
// Null means that the group does not offer the command, and callers then draw nothing for it.
const catalog::ToolItem* item_for(const catalog::ToolGroup& g, std::string_view command) {
    for (const catalog::ToolSection& s : g.sections)
        for (const catalog::ToolItem& item : s.items)
            if (item.command == command) return &item;
    return nullptr;
}

// What the frame asks for, carried out after the body: the last writer wins.
struct Requests {
    // Both are views, not copies, so the text they point to must last until `edit_panel` reads
    // them at the end of the frame.
    std::optional<std::string_view> command;
    std::optional<std::string_view> group;
};

void header(qt::Ui& ui, services::ToolPane& pane, const theme::Tokens& t, const catalog::ToolGroup& g, Requests& req) {
    // In Edit mode this panel is the top level, so there is no way back and the title is "Edit".
    // In another mode the group's own title stands beside the chevron.
    const bool back = pane.mode() != state::Mode::Edit;
    const std::string_view title = back ? i18n::t(g.title) : i18n::t("Edit");
    bool back_clicked = false, close_clicked = false;
    ui.horizontal([&](qt::Ui& row) {
        if (back)
            back_clicked =
                widgets::icons::button(row, "chevron-left", false, i18n::t("Back to all tools"), kHeaderButton).clicked();
        // Leaves space for the two buttons on the right, each with its gap. With 280 points left
        // and a spacing of 8, that is 280 - 2 * 34 = 212. The floor of 1 keeps the width positive
        // in a very narrow panel.
        const float room = std::max(row.available_size().x - 2 * (kHeaderButton + row.spacing().x), 1.0f);
        const qt::Response box = row.allocate({room, kHeaderButton}, qt::Sense::hover());
        const qt::LabelFont f = font("semibold", 15.5f);
        // Capping the width at `room` keeps a long title from starting left of its box: the text
        // begins at centre minus half of `w`, which is then the box's left edge. The tooltip still
        // gives the full title.
        const float w = std::min(widgets::text_width(row.ctx(), title, f), room);
        row.put(box.rect, [&](qt::Ui& u) {
            (void)tools::row_label(u, title, f, t.text.color(), box.rect.center().x - w / 2, box.rect.center().y, room);
        });
        row.access_node(box, qt::Role::Label, title);
        qt::tooltip(row, box, title);
        // Opening the preferences goes through the request, unlike back and close, which change
        // the pane directly below.
        if (widgets::icons::button(row, "settings", false, i18n::t("Preferences"), kHeaderButton).clicked())
            req.command = "app.preferences";
        close_clicked = widgets::icons::button(row, "x", false, i18n::t("Close panel"), kHeaderButton).clicked();
    });
    ui.add_space(4);
    ui.separator();
    ui.add_space(6);
    // The clicks are acted on after the row is laid out. The rest of this frame still draws the
    // group it was called with, so the repaint below is what brings up the new state.
    if (back_clicked) {
        pane.left_panel() = state::LeftPanel::all_tools();
        pane.mode() = state::Mode::AllTools;
        tools::leave_text_tools(pane);
    }
    if (close_clicked) pane.left_panel_open() = false;
    if (back_clicked || close_clicked) ui.ctx().request_repaint();
}

void page_buttons(qt::Ui& ui, services::ToolPane& pane, const catalog::ToolGroup& g, Requests& req) {
    ui.horizontal([&](qt::Ui& row) {
        row.set_spacing({6, row.spacing().y});
        for (std::string_view id : kPageCommands) {
            const catalog::ToolItem* item = item_for(g, id);
            if (!item) continue;
            const quorvant_engine::commands::CommandSpec* spec = quorvant_engine::commands::command(id);
            // A command that the registry lacks still gets its button, but disabled; an item
            // missing from the group gets none.
            const bool enabled = spec && pane.command_enabled(*spec);
            row.add_enabled_ui(enabled, [&](qt::Ui& b) {
                if (widgets::icons::button(b, item->icon, false, i18n::t(item->label), kPageButton).clicked())
                    req.command = item->command;
            });
        }
    });
}

// Draws the rows and returns the choice through `req`. The fold state is read once at the top, so
// a click on the button at the bottom cannot change the number of rows halfway through a frame.
void add_content(qt::Ui& ui, services::Workbench& bench, const theme::Tokens& t, const catalog::ToolGroup& g, Requests& req) {
    widgets::section_title(ui, "Add content");
    std::vector<const catalog::ToolItem*> items;
    for (const catalog::ToolSection& s : g.sections) {
        // Compares the catalogue's untranslated title, so the test does not depend on the language
        // shown.
        if (s.title != "Add content") continue;
        for (const catalog::ToolItem& item : s.items)
            if (item.command != "edit.edit_text") items.push_back(&item);
    }
    qt::Memory& memory = ui.ctx().memory();
    const bool expanded = memory.get_temp_or<bool>(expanded_id(), false);
    // With eight items, five show while folded and eight when expanded; with three, three show
    // either way.
    const std::size_t shown = expanded ? items.size() : std::min(items.size(), kFolded);
    for (std::size_t i = 0; i < shown; ++i) {
        const catalog::ToolItem& item = *items[i];
        const bool works = bench.tool_pane.readiness(item.command) == services::Readiness::Ready;
        const qt::Response r = edit_row(ui, t, item.icon, i18n::t(item.label), item.availability, works);
        // A row with variants never requests its own command: a click on it opens or closes the
        // menu. `actions_menu` is called on each frame, clicked or not, because it also draws the
        // mark and the open menu.
        if (!item.variants.empty()) {
            if (auto c = actions_menu(ui, bench, r, item.variants, t.text.color(),
                                      {r.rect.max.x - 14, r.rect.center().y}))
                req.command = c;
        } else if (r.clicked()) {
            req.command = item.command;
        }
    }
    if (items.size() <= kFolded) return;
    ui.add_space(4);
    const std::string_view text = i18n::t(expanded ? "Less" : "More");
    const qt::LabelFont f = font("medium", 13);
    // The measured size serves twice: for the clickable area, at least 18 points high, and for
    // centring the text in it. A text 14 high in an area of 18 starts 2 points below the top.
    const qt::Vec2 size = ui.ctx().labels().measure(text, f, 0);
    const qt::Response r = ui.allocate({size.x + 2, std::max(size.y, 18.0f)}, qt::Sense::clicks());
    ui.ctx().labels().paint(ui.painter(), {r.rect.min.x, r.rect.center().y - size.y / 2}, text, f,
                            t.accent_strong.color(), 0);
    ui.access_node(r, qt::Role::Button, text);
    if (r.hovered) ui.ctx().set_cursor(qt::CursorIcon::PointingHand);
    if (r.clicked()) {
        // Read by the next frame: this one has drawn its rows already.
        memory.insert_temp(expanded_id(), !expanded);
        ui.ctx().request_repaint();
    }
}

// Draws the scrolled part of the panel. Clicks on its commands and groups are noted in `req` and
// not carried out here, so the pane's mode and the view do not switch while the rows are being
// laid out.
void body(qt::Ui& ui, services::Workbench& bench, const theme::Tokens& t, const catalog::ToolGroup& g, Requests& req) {
    widgets::section_title(ui, "Modify page");
    page_buttons(ui, bench.tool_pane, g, req);
    ui.add_space(2);
    if (const catalog::ToolItem* organize = item_for(g, "page.organize")) {
        const bool works = bench.tool_pane.readiness(organize->command) == services::Readiness::Ready;
        if (edit_row(ui, t, organize->icon, i18n::t(organize->label), organize->availability, works).clicked()) {
            // With a tab open the click switches to the organize group, and `edit_panel` then
            // opens the view's organize mode. Without one there is no view to open it in, so the
            // command itself is requested.
            if (tab_active(bench.tabs)) req.group = "organize";
            else req.command = organize->command;
        }
    }
    add_content(ui, bench, t, g, req);
    widgets::section_title(ui, "Other options");
    for (std::string_view id : kOtherGroups) {
        // A group that the catalogue lacks is skipped without leaving a gap.
        const catalog::ToolGroup* other = catalog::group(id);
        if (!other) continue;
        if (edit_row(ui, t, other->icon, i18n::t(other->title), other->availability, bench.tool_pane.any_ready(*other))
                .clicked())
            req.group = other->id;
    }
}

}  // namespace

// Draws one row and returns its response whatever the status: a row that is not ready still
// reports clicks, and the caller decides what they do.
qt::Response edit_row(qt::Ui& ui, const theme::Tokens& t, std::string_view icon, std::string_view label,
                      catalog::Availability status, bool works) {
    // The id comes from the label, so rows in one `Ui` need different labels. `actions_menu`
    // derives its popup's id from this one, so a change of label also starts the menu's open state
    // afresh.
    const qt::Response r =
        ui.allocate_with_id(ui.make_id("edit-row").with(label), {ui.available_size().x, 34}, qt::Sense::clicks());
    ui.access_node(r, qt::Role::Button, label);
    const qt::Rect rect = r.rect;
    const theme::Press press = theme::Press::track(ui, r);
    theme::Press::wash(ui, rect, 6, false, press.hover, press.press);
    // A planned or optional row says so in its own words; an available one that would only
    // refuse carries the pill.
    const bool refuses = !works && status.kind == catalog::Availability::Kind::Available;
    const bool ready = !refuses && status.kind == catalog::Availability::Kind::Available;
    // The 18 point icon sits 8 points from the top and bottom of the 34 point row.
    const qt::Rect square = qt::Rect::from_min_size({rect.min.x + 6, rect.min.y + 8}, {18, 18});
    widgets::icons::paint(ui, square, icon, (ready ? t.text : t.text_muted).color(), 18);
    // The label ends 8 points before the pill or the row's edge. In a row 280 wide without a pill,
    // `right` is 272 and the label, starting at 34, may take 238.
    const float right = refuses ? tools::not_yet_pill(ui, t, rect) - 8 : rect.max.x - 8;
    (void)tools::row_label(ui, label, font("", 13.5f), (ready ? t.text : t.text_secondary).color(), rect.min.x + 34,
                           rect.center().y, std::max(right - rect.min.x - 34, 1.0f));
    if (r.hovered) ui.ctx().set_cursor(qt::CursorIcon::PointingHand);
    if (refuses) {
        const std::string tip = services::not_ready_text(services::Readiness::NotYet, label);
        // The lookup finds the node registered for this id above, so `access_node` has to come
        // first. The description gives the same reason as the tooltip.
        if (qt::AccessNode* n = ui.ctx().access().get_mut(r.id)) n->description = tip;
        qt::tooltip(ui, r, tip);
    } else if (status.kind == catalog::Availability::Kind::Planned) {
        const std::string tip = std::string(i18n::t("Planned for milestone")) + " " + std::string(status.milestone);
        if (qt::AccessNode* n = ui.ctx().access().get_mut(r.id)) n->description = tip;
        qt::tooltip(ui, r, tip);
    } else if (status.kind == catalog::Availability::Kind::NeedsAi) {
        const std::string_view tip = i18n::t("Optional: needs an AI provider you configure");
        if (qt::AccessNode* n = ui.ctx().access().get_mut(r.id)) n->description = std::string(tip);
        qt::tooltip(ui, r, tip);
    }
    return r;
}

void edit_panel(qt::Ui& ui, services::Workbench& bench, const theme::Tokens& t, const catalog::ToolGroup& g) {
    // Starts empty on each frame, so a request is carried out once and does not linger.
    Requests req;
    // 1.
    header(ui, bench.tool_pane, t, g, req);
    // 2.
    context_block(ui, bench, t);
    // 3.
    qt::ScrollOptions o;
    o.id = ui.make_id("edit-panel-scroll");
    // The header and the context block are drawn outside the scroll area, so they stay in place
    // while the rows move.
    qt::scroll_area(ui, o, [&](qt::Ui& u) { body(u, bench, t, g, req); });
    // 4. First the group, then the command.
    if (req.group) {
        services::ToolPane& pane = bench.tool_pane;
        pane.all_tools_expanded() = false;
        pane.left_panel() = state::LeftPanel::of_tool(*req.group);
        pane.left_panel_open() = true;
        if (tab_active(bench.tabs)) {
            // The view is fetched here, after the body is drawn, so it is the view of the tab that
            // is active now.
            canvas::DocView& view = bench.tabs.views()[*bench.tabs.active()];
            // Choosing any other group also turns organize mode off, so the view does not stay in
            // it under a different panel.
            if (*req.group == "organize") view.open_organize();
            else view.organize = false;
        }
        // The panel was drawn from the old state before the change, so another frame is needed to
        // show the new group.
        ui.ctx().request_repaint();
    }
    // Runs last, after the group's changes to the pane and the view, so the command finds them
    // already made.
    if (req.command) bench.tool_pane.run_command(*req.command);
}

}  // namespace quorvant_ui::panels::edit
