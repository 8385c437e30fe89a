// The detail of one tool group in the Tools pane: the header with back and close, the notice of
// a planned group, the few groups' own content, and a row per tool that runs its command.

#include <algorithm>
#include <optional>
#include <string>

#include "quorvant_engine/catalog.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/edit.hpp"
#include "quorvant_ui/panels/edit_panel.hpp"
#include "quorvant_ui/panels/tools.hpp"
#include "quorvant_ui/services/readiness.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/services/tool_pane.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/state/workspace.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::panels::tools {
namespace {

namespace qt = quorvant_toolkit;
namespace catalog = quorvant_engine::catalog;

// Fixed height of a tool row. The row centres its icon, label and pill on the middle of this
// height, so their offsets are written from cy instead of from the top edge.
constexpr float kRowH = 34;

qt::LabelFont font(std::string_view family, float size) {
    qt::LabelFont f;
    f.family = std::string(family);
    f.size = size;
    return f;
}

// A grey pill at the right end of a row, 5 points inside it; its left edge.
float badge(qt::Ui& ui, const theme::Tokens& t, const qt::Rect& row, std::string_view text) {
    // With text 30 wide in a row that ends at x = 300, the centre is 300 - (15 + 10) = 275 and the
    // pill runs from 255 to 295, which leaves the 5 points at the right. The text starts at 260,
    // and 255 goes back to the caller as the limit for the row's label.
    const qt::LabelFont bf = font("semibold", 9.5f);
    const float bw = widgets::text_width(ui.ctx(), text, bf);
    const float cy = row.center().y;
    const float pill_c = row.max.x - (bw / 2 + 10);
    const qt::Rect pill = qt::Rect::from_min_size({pill_c - (bw + 10) / 2, cy - 8}, {bw + 10, 16});
    ui.painter().rect_filled(pill, qt::CornerRadius::same(4), t.pressed.color());
    widgets::row_text(ui, text, bf, t.text_secondary.color(), pill.min.x + 5, cy, bw + 1);
    return pill.min.x;
}

// The saved signature and initials are drawn by the signing tools' own rows.
bool signature_item(std::string_view command) {
    // Matches by prefix, so any longer command that begins with either string is left out of the
    // ordinary rows as well.
    return command.starts_with("sign.fill.signature") || command.starts_with("sign.fill.initials");
}

// One tool row; the command it chose this frame, if any.
std::optional<std::string_view> item_row(qt::Ui& ui, services::Workbench& bench, const theme::Tokens& t,
                                         const catalog::ToolGroup& g, const catalog::ToolItem& item) {
    qt::Context& ctx = ui.ctx();
    const std::string_view label = i18n::t(item.label);
    // Readiness changes how the row looks and what its tooltip says, not whether it can be
    // clicked: a row that is not ready still returns its command, and run_command receives it.
    const services::Readiness readiness = bench.tool_pane.readiness(item.command);
    const bool ready = readiness == services::Readiness::Ready;
    // The id takes in both command and label, so two items that share a command but differ in
    // label keep separate click and hover state.
    const qt::Response r = ui.allocate_with_id(ui.make_id("item").with(item.command).with(item.label),
                                               {ui.available_size().x, kRowH}, qt::Sense::clicks());
    ui.access_node(r, qt::Role::Button, label).has_popup = !item.variants.empty();
    const qt::Rect rect = r.rect;
    const float cy = rect.center().y;
    // 2.
    const theme::Press press = theme::Press::track(ui, r);
    theme::Press::wash(ui, rect, 6, false, press.hover, press.press);
    // 3.
    const theme::Rgba tint = ready ? theme::Rgba{g.accent[0], g.accent[1], g.accent[2], 255} : t.text_muted;
    // A 17-point square centred 15 points from the row's left edge. Adding press.press to y moves
    // the icon, but not the label, while the row is pressed.
    const qt::Rect icon =
        qt::Rect::from_min_size({rect.min.x + 15 - 8.5f, cy - 8.5f + press.press}, {17, 17});
    widgets::icons::paint(ui, icon, item.icon, tint.color(), 17);
    // 4. A row that works carries no pill: only one that would refuse says so.
    float pill_left = rect.max.x - 2;
    // A pill moves pill_left to its own left edge; without one the limit stays 2 points inside the
    // row. The label then gets pill_left - 8 - label_x, so for a row from 0 to 300 with a pill at
    // 255 that is 255 - 8 - 34 = 213 points.
    if (readiness == services::Readiness::NotYet) pill_left = not_yet_pill(ui, t, rect);
    else if (readiness == services::Readiness::NeedsAi) pill_left = badge(ui, t, rect, "AI");
    // 5.
    const qt::Color text_colour = (ready ? t.text : t.text_secondary).color();
    const float label_x = rect.min.x + 34;
    (void)row_label(ui, label, font("", 13), text_colour, label_x, cy, pill_left - 8 - label_x);
    // 6.
    // The open menu of a row with several commands is not covered by the row's tooltip.
    if (item.variants.empty() || !ctx.is_popup_open(r.id.with("actions")))
        qt::tooltip(ui, r, ready ? std::string(label) : services::not_ready_text(readiness, item.label));
    if (r.hovered) ctx.set_cursor(qt::CursorIcon::PointingHand);
    // 7.
    if (!item.variants.empty()) {
        // For a row with variants the result is whatever the menu returns. This return comes
        // before the click test below, so a click on such a row does not send item.command by
        // itself.
        return edit::actions_menu(ui, bench, r, item.variants, text_colour, {pill_left - 10, cy});
    }
    if (r.clicked()) return item.command;
    return std::nullopt;
}

// Whether some tool of the group is not ready yet.
bool partly_ready(services::ToolPane& pane, const catalog::ToolGroup& g) {
    // Asks the pane afresh on every call, so the notice disappears in the first frame in which all
    // the group's tools are ready. The first tool that is not ready ends the search.
    for (const catalog::ToolSection& s : g.sections) {
        for (const catalog::ToolItem& item : s.items) {
            if (pane.readiness(item.command) != services::Readiness::Ready) return true;
        }
    }
    return false;
}

void planned_notice(qt::Ui& ui, const theme::Tokens& t) {
    const std::string text(i18n::t("Items marked Not yet don't work yet; the others do."));
    const qt::LabelFont f = font("", 12);
    const float width = ui.available_size().x;
    // The text wraps 10 points inside the box on both sides, hence width - 20, with a floor of 1
    // so that a very narrow pane still gives a positive wrap width. The same margin returns as h +
    // 20 in the box and expand(-10) around the text; change the three together.
    const float wrap = std::max(width - 20, 1.0f);
    const float h = ui.ctx().labels().measure(text, f, wrap).y;
    const qt::Rect box = ui.allocate_space({width, h + 20});
    ui.painter().rect_filled(box, qt::CornerRadius::same(8), t.accent_wash.color());
    ui.put(box.expand(-10), [&](qt::Ui& u) { widgets::wrapped_text(u, text, f, t.text.color(), false); });
    ui.add_space(6);
}

// The rows of every section, with the fill-and-sign group's own part after them.
std::optional<std::string_view> rows(qt::Ui& ui, services::Workbench& bench, const theme::Tokens& t,
                                     const catalog::ToolGroup& g) {
    // Rows are drawn to the end even after one has chosen, since stopping early would leave the
    // rest of the list out of that frame. If several chose in one frame, the last one wins.
    std::optional<std::string_view> chosen;
    ui.add_space(2);
    const bool fill_sign = g.id == "fill_sign";
    for (const catalog::ToolSection& s : g.sections) {
        widgets::section_title(ui, s.title);
        for (const catalog::ToolItem& item : s.items) {
            // These items are skipped because signature_entries draws them under "Sign yourself";
            // without the test they would show twice. Other groups keep them as plain rows.
            if (fill_sign && signature_item(item.command)) continue;
            if (auto c = item_row(ui, bench, t, g, item)) chosen = c;
        }
    }
    if (fill_sign) {
        widgets::section_title(ui, "Sign yourself");
        if (auto c = bench.tool_pane.signature_entries(ui, t)) chosen = c;
    }
    return chosen;
}

std::size_t marks_of_active(const services::Tabs& tabs) {
    const std::optional<std::size_t> active = tabs.active();
    // No active tab and a tab without a document both count as 0 marks, which marks_bar shows as
    // two disabled buttons and no count.
    if (!active) return 0;
    const quorvant_engine::document::Document* doc = tabs.document(*active);
    return doc ? quorvant_engine::queries::redaction_marks(*doc) : 0;
}

std::optional<std::string_view> marks_bar(qt::Ui& ui, const services::Tabs& tabs, const theme::Tokens& t) {
    std::optional<std::string_view> chosen;
    const std::size_t n = marks_of_active(tabs);
    ui.horizontal([&](qt::Ui& row) {
        if (n != 0) {
            const std::string text = n == 1 ? std::string(i18n::t("1 mark"))
                                            : i18n::fmt(i18n::t("{n} marks"), {{"n", std::to_string(n)}});
            row.label_sized(text, 12, t.text_secondary.color());
        }
        // With no marks the buttons stay in place but disabled, so the bar keeps its controls
        // while the count comes and goes. A click only names a command; tool_detail runs it.
        row.add_enabled_ui(n != 0, [&](qt::Ui& u) {
            if (widgets::pill_button_marked(u, i18n::t("Redact all"), true, false).clicked())
                chosen = "redact.apply";
            if (widgets::pill_button_marked(u, i18n::t("Clear all"), false, false).clicked())
                chosen = "redact.clear";
        });
    });
    return chosen;
}

void preview_toggle(qt::Ui& ui, services::ToolPane& pane) {
    ui.horizontal([&](qt::Ui& row) {
        // The caption names what a click leads to: "Edit fields" while the preview is on,
        // "Preview" while it is off. The preview state is also passed to the button as its marked
        // flag.
        const qt::Response r = widgets::pill_button_marked(
            row, i18n::t(pane.form_preview() ? "Edit fields" : "Preview"), pane.form_preview(), false);
        qt::tooltip(row, r, i18n::t("Try the form as people filling it in will see it"));
        if (r.clicked()) {
            // The button was already drawn with the old state in this pass, so another pass is
            // needed to show the new caption. The active tool is reset only when the preview turns
            // on; turning it off leaves the tool as it is.
            row.ctx().request_repaint();
            pane.form_preview() = !pane.form_preview();
            // Pointer input fills the fields instead of editing them.
            if (pane.form_preview()) pane.tool() = state::ActiveTool{};
        }
    });
    ui.add_space(6);
}

}  // namespace

float not_yet_pill(qt::Ui& ui, const theme::Tokens& tokens, const qt::Rect& row) {
    return badge(ui, tokens, row, i18n::t("Not yet"));
}

void tool_detail(qt::Ui& ui, services::Workbench& bench, const catalog::ToolGroup& g) {
    services::ToolPane& pane = bench.tool_pane;
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    // The group "edit" has a panel of its own.
    if (g.id == "edit") {
        // Returns before the header is drawn, so edit_panel has to supply everything the pane
        // shows for this group.
        edit::edit_panel(ui, bench, t, g);
        return;
    }
    // 2. Both clicks take effect at once; the rest of the detail is still drawn.
    const HeaderButton back{"chevron-left", i18n::t("Back to all tools")};
    const HeaderClicks clicks = panel_header(ui, g.title, &back);
    if (clicks.leading) {
        // Going back resets the pane's content and its mode together, then puts down a text tool
        // if one is active; leave_text_tools does nothing for other tools. Drawing can go on
        // because g comes from the catalog and not from the panel state replaced here.
        pane.left_panel() = state::LeftPanel::all_tools();
        pane.mode() = state::Mode::AllTools;
        leave_text_tools(pane);
    }
    if (clicks.close) pane.left_panel_open() = false;
    // 3.
    if (partly_ready(pane, g)) planned_notice(ui, t);
    // 4. The measuring panel and the stamp palette take the rest of the pane.
    if (g.id == "measure") {
        // This branch and the stamp branch return early, so their groups get no item rows and run
        // no command from this function.
        qt::ScrollOptions o;
        o.id = ui.make_id("measure-scroll");
        qt::scroll_area(ui, o, [&](qt::Ui& u) { pane.measure_panel(u, t); });
        return;
    }
    if (g.id == "stamp") {
        widgets::wrapped_text(ui, i18n::t("Choose a stamp, then click on the page to place it."),
                              font("", 12), t.text_muted.color(), false);
        qt::ScrollOptions o;
        o.id = ui.make_id("stamp-scroll");
        qt::scroll_area(ui, o, [&](qt::Ui& u) { edit::stamp_palette(u, bench, t); });
        return;
    }
    if (g.id == "form") preview_toggle(ui, pane);
    // 5.
    std::optional<std::string_view> chosen;
    qt::ScrollOptions o;
    // The group's id is part of the scroll id, so groups do not share one scroll state.
    o.id = ui.make_id("detail-scroll").with(g.id);
    const bool redact = g.id == "redact";
    // Keeps 52 points below the list for the gap and the marks bar, which stay outside the
    // scrolled part. With 400 points left the list gets 348; with 100 left it gets the minimum of
    // 80 instead of 48.
    if (redact) o.max_height = std::max(ui.available_size().y - 52, 80.0f);
    qt::scroll_area(ui, o, [&](qt::Ui& u) { chosen = rows(u, bench, t, g); });
    if (redact) {
        ui.add_space(8);
        if (auto c = marks_bar(ui, bench.tabs, t)) chosen = c;
    }
    // 6.
    if (chosen) pane.run_command(*chosen);
}

}  // namespace quorvant_ui::panels::tools
