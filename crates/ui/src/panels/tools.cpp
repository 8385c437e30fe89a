// The Tools pane: which content it shows this frame, the header row its views share, and the
// routine that ends the text tools when the pane goes back to the list.

#include "quorvant_ui/panels/tools.hpp"

#include <algorithm>
#include <optional>

#include "quorvant_engine/catalog.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/region_replay.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/organize_panel.hpp"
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

constexpr float kHeaderButton = 26;

bool tab_active(services::Tabs& tabs) {
    const std::optional<std::size_t> active = tabs.active();
    return active && *active < tabs.views().size();
}

void all_tools_view(qt::Ui& ui, services::Workbench& bench) {
    const HeaderButton expand{"maximize-2", i18n::t("Expand all tools")};
    const HeaderClicks clicks = panel_header(ui, "All tools", &expand);
    if (clicks.leading) bench.tool_pane.expand_all_tools();
    if (clicks.close) bench.tool_pane.left_panel_open() = false;
    qt::ScrollOptions o;
    o.id = ui.make_id("all-tools-scroll");
    qt::scroll_area(ui, o, [&](qt::Ui& u) { all_tools(u, bench); });
}

// The row of the header: the leading button, the title and Close.
void header_row(qt::Ui& ui, const theme::Tokens& t, std::string_view title,
                const HeaderButton* leading, HeaderClicks& out) {
    ui.horizontal([&](qt::Ui& row) {
        if (leading) {
            out.leading =
                widgets::icons::button(row, leading->icon, false, leading->tooltip, kHeaderButton).clicked();
        }
        // The title's box takes what the close button and one spacing leave.
        const float room = std::max(row.available_size().x - kHeaderButton - row.spacing().x, 1.0f);
        const qt::Response box = row.allocate({room, kHeaderButton}, qt::Sense::hover());
        qt::LabelFont f;
        f.family = "semibold";
        f.size = 15.5f;
        const float w = widgets::text_width(row.ctx(), title, f);
        const float x = row.right_to_left() ? box.rect.max.x - std::min(w, room) : box.rect.min.x;
        const qt::Rect tr = box.rect;
        bool cut = false;
        row.put(tr, [&](qt::Ui& u) {
            cut = row_label(u, title, f, t.text.color(), x, tr.center().y, room);
        });
        row.access_node(box, qt::Role::Label, title);
        if (cut) qt::tooltip(row, box, title);
        out.close = widgets::icons::button(row, "x", false, i18n::t("Close panel"), kHeaderButton).clicked();
    });
}

}  // namespace

void left_panel(qt::Ui& ui, services::Workbench& bench) {
    services::ToolPane& pane = bench.tool_pane;
    state::LeftPanel& shown = pane.left_panel();
    // 1. The organizer's grid and its panel show together.
    const bool tab = tab_active(bench.tabs);
    const bool organizing =
        tab && (bench.tabs.views()[*bench.tabs.active()].organize ||
                (shown.kind == state::LeftPanel::Kind::Tool && shown.tool == "organize"));
    if (organizing) {
        organize_panel::host(ui, bench);
        return;
    }
    // 2.
    switch (shown.kind) {
    case state::LeftPanel::Kind::Tool: {
        const catalog::ToolGroup* g = catalog::group(shown.tool);
        if (!g) {
            // A stale id shows the list from the next frame on, without a message.
            shown = state::LeftPanel::all_tools();
            return;
        }
        tool_detail(ui, bench, *g);
        return;
    }
    case state::LeftPanel::Kind::CalculationOrder: pane.calculation_order(ui); return;
    case state::LeftPanel::Kind::AllTools: all_tools_view(ui, bench); return;
    }
}

HeaderClicks panel_header(qt::Ui& ui, std::string_view english_title, const HeaderButton* leading) {
    HeaderClicks out;
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    const std::string_view title = i18n::t(english_title);
    // A still header repeats its last pass's output: its title, button and theme. Its clicks
    // come only with input, which draws it.
    qt::RegionKey key;
    key.add(title).add(t.dark).add(leading != nullptr);
    if (leading) key.add(leading->icon).add(leading->tooltip);
    key.add(i18n::t("Close panel"));
    qt::replay_region(ui, ui.make_id("header-output"), key.value(), [&](qt::Ui& header) {
        header_row(header, t, title, leading, out);
    });
    ui.add_space(4);
    ui.separator();
    ui.add_space(6);
    // What a click changes shows in the pane drawn before it only in another pass.
    if (out.leading || out.close) ui.ctx().request_repaint();
    return out;
}


void leave_text_tools(services::ToolPane& pane) {
    using Kind = state::ActiveTool::Kind;
    if (pane.tool().kind != Kind::AddText && pane.tool().kind != Kind::EditText) return;
    // Selects the select tool and applies the paragraph only when it changed.
    pane.put_down_edit_text();
}

}  // namespace quorvant_ui::panels::tools
