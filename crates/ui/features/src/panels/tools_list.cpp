// The compact list of tool groups in the Tools pane: a row per group with its icon, name and
// state, the link that shows the rest of the groups.

#include <algorithm>
#include <optional>
#include <string>

#include "quorvant_engine/catalog.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/region_replay.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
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
using Kind = catalog::Availability::Kind;

constexpr std::size_t kShortList = 14;
constexpr float kToolRowH = 34;

qt::LabelFont row_font(std::string_view family, float size) {
    qt::LabelFont f;
    f.family = std::string(family);
    f.size = size;
    return f;
}

// A group counts as available while any of its tools works.
std::string state_text(const catalog::ToolGroup& g, bool works) {
    if (works) return std::string(i18n::t("Available"));
    if (g.availability.kind == Kind::NeedsAi)
        return std::string(i18n::t("Optional: needs an AI provider you configure"));
    return std::string(i18n::t("Not available yet \u2014 open to see what it will include"));
}

// Opens the group in the pane, closing the full-window list; the organizer's grid opens with
// its group and closes with any other.
void choose(services::Workbench& bench, const catalog::ToolGroup& g) {
    services::ToolPane& pane = bench.tool_pane;
    // The pane shows the group from the next pass on, which nothing else may ask for.
    pane.request_repaint();
    pane.left_panel() = state::LeftPanel::of_tool(g.id);
    pane.all_tools_expanded() = false;
    pane.left_panel_open() = true;
    const std::optional<std::size_t> active = bench.tabs.active();
    if (active && *active < bench.tabs.views().size()) {
        canvas::DocView& view = bench.tabs.views()[*active];
        if (g.id == "organize") {
            if (!view.organize) view.open_organize();
        } else {
            view.organize = false;
        }
    }
}

void group_row(qt::Ui& ui, services::Workbench& bench, const theme::Tokens& t, const catalog::ToolGroup& g) {
    qt::Context& ctx = ui.ctx();
    const std::string_view label = i18n::t(g.title);
    const bool works = bench.tool_pane.any_ready(g);
    const qt::Response r = ui.allocate_with_id(ui.make_id("group").with(g.id),
                                               {ui.available_size().x, kToolRowH}, qt::Sense::clicks());
    ui.access_node(r, qt::Role::Button, label);
    const qt::Rect rect = r.rect;
    // 2.
    const theme::Press press = theme::Press::track(ui, r);
    // A row scrolled out of the list's view paints nothing: all of it would be clipped away.
    // It keeps its place, its node in the tree and its press state.
    if (!rect.intersects(ui.clip_rect())) {
        if (r.clicked()) choose(bench, g);
        return;
    }
    theme::Press::wash(ui, rect, 6, false, press.hover, press.press);
    // 3.
    const theme::Rgba accent{g.accent[0], g.accent[1], g.accent[2], 255};
    const qt::Rect icon = qt::Rect::from_min_size({rect.min.x + 6, rect.min.y + 7 + press.press}, {20, 20});
    widgets::icons::paint(ui, icon, g.icon, accent.color(), 20);
    // 4.
    const qt::LabelFont badge_font = row_font("semibold", 9.5f), planned_font = row_font("medium", 10.5f);
    std::string planned;
    float badge_w = 0, reserve = 8;
    if (g.note) {
        badge_w = widgets::text_width(ctx, i18n::t(*g.note), badge_font);
        reserve = badge_w + 26;
    } else if (!works && r.hovered) {
        planned = std::string(i18n::t("Not yet"));
        reserve = widgets::text_width(ctx, planned, planned_font) + 18;
    }
    // 5.
    const float cy = rect.center().y;
    const bool cut = row_label(ui, label, row_font("", 13.5f), t.text.color(), rect.min.x + 36, cy,
                               rect.width() - 36 - reserve);
    // 6.
    if (g.note) {
        const float c = rect.max.x - (badge_w / 2 + 10);
        const qt::Rect pill = qt::Rect::from_min_size({c - (badge_w + 10) / 2, cy - 8}, {badge_w + 10, 16});
        ui.painter().rect_filled(pill, qt::CornerRadius::same(4), t.accent.color());
        widgets::row_text(ui, i18n::t(*g.note), badge_font, qt::Color::white(), pill.min.x + 5, cy,
                          badge_w + 1);
    } else if (!planned.empty()) {
        const float w = widgets::text_width(ctx, planned, planned_font);
        widgets::row_text(ui, planned, planned_font, t.text_muted.color(), rect.max.x - 10 - w, cy,
                          w + 1);
    }
    // 7–8. The tooltip's text only for the row under the pointer: no other shows one.
    if (r.hovered) {
        const std::string state = state_text(g, works);
        qt::tooltip(ui, r, cut ? std::string(label) + " \u2014 " + state : state);
        ctx.set_cursor(qt::CursorIcon::PointingHand);
    }
    // 9.
    if (r.clicked()) choose(bench, g);
}

}  // namespace

void all_tools(qt::Ui& ui, services::Workbench& bench) {
    services::ToolPane& pane = bench.tool_pane;
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    ui.add_space(2);
    const auto groups = catalog::groups();
    const std::size_t shown = pane.more_tools_shown() ? groups.size() : std::min(kShortList, groups.size());
    // A still list repeats its last pass's output: what each row shows is its group (fixed), the
    // language, the theme and whether any of its tools works now; the link under it, whether
    // the whole list is shown. What they ask for comes only with input, which draws them.
    qt::RegionKey key;
    key.add(i18n::CURRENT.tag()).add(t.dark).add(static_cast<std::uint64_t>(shown));
    key.add(pane.more_tools_shown());
    for (std::size_t i = 0; i < shown; ++i) key.add(pane.any_ready(groups[i]));
    bool more = false;
    qt::replay_region(ui, ui.make_id("rows-output"), key.value(), [&](qt::Ui& rows) {
        for (std::size_t i = 0; i < shown; ++i) group_row(rows, bench, t, groups[i]);
        rows.add_space(4);
        const std::string_view link = i18n::t(pane.more_tools_shown() ? "View less" : "View more");
        const qt::LabelFont f = row_font("medium", 13);
        const float w = widgets::text_width(rows.ctx(), link, f);
        const qt::Response r = rows.allocate_with_id(rows.make_id("view-more"), {w, 20}, qt::Sense::clicks());
        rows.access_node(r, qt::Role::Link, link);
        widgets::row_text(rows, link, f, t.accent_strong.color(), r.rect.min.x, r.rect.center().y, w + 1);
        if (r.hovered) rows.ctx().set_cursor(qt::CursorIcon::PointingHand);
        more = r.clicked();
    });
    if (more) {
        pane.more_tools_shown() = !pane.more_tools_shown();
        ui.ctx().request_repaint();
    }
}

}  // namespace quorvant_ui::panels::tools
