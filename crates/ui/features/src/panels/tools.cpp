// The Tools pane: which content it shows this frame, and the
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

void leave_text_tools(services::ToolPane& pane) {
    using Kind = state::ActiveTool::Kind;
    if (pane.tool().kind != Kind::AddText && pane.tool().kind != Kind::EditText) return;
    // Selects the select tool and applies the paragraph only when it changed.
    pane.put_down_edit_text();
}

}  // namespace quorvant_ui::panels::tools
