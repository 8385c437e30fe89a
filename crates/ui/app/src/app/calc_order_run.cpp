// What the user chose in the calculation-order panel, run over the application: a new order
// or its undo as edits of the active tab, and selecting a field or opening its formula there.

#include "quorvant_ui/app/calc_order_run.hpp"

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/app/field_props.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/tools/calc_order_ui.hpp"
#include "quorvant_ui/tools/prepare/draft.hpp"
#include "quorvant_ui/tools/prepare/selection.hpp"

namespace quorvant_ui::tools::calc_order_ui {
namespace {

// Runs one choice.
void run(app::QuorvantApp& app, const Act& act) {
    // Only the names travel in the edit; apply_edit picks the document it lands on.
    if (const auto* s = std::get_if<SetOrder>(&act)) {
        app.apply_edit(quorvant_engine::edit::Edit(quorvant_engine::edit::SetCalculationOrder{s->names}));
        return;
    }
    if (std::holds_alternative<Undo>(act)) {
        app.execute("edit.undo");
        return;
    }
    // The choices above need no tab index, so they are handled before this check; those below work
    // on one tab's view.
    if (!app.active) return;
    const std::size_t tab = *app.active;
    if (const auto* e = std::get_if<EditFormula>(&act)) {
        if (tab >= app.docs.size()) return;
        prepare::select(app.docs[tab].prepare, {e->name, 0}, false);
        prepare::draft::open_field_props(app, e->name, 0);
        // Order matters: the draft exists only once open_field_props has run, and it may open
        // nothing, so both the dialog and the draft are tested before the tab is switched.
        if (app.dialog)
            if (const auto d = prepare::draft::field_draft(app)) d->tab = prepare::FieldTab::Calculate;
        return;
    }
    if (const auto* s = std::get_if<Select>(&act)) {
        // Copied out of the field list, so the selection and the page change below do not depend
        // on it.
        std::optional<std::pair<std::uint64_t, std::array<double, 4>>> widget;
        if (const auto* doc = app.tab_document(tab); doc && doc->fields) {
            for (const auto& f : *doc->fields) {
                if (f.name != s->name) continue;
                // Only the first widget counts: a field shown on pages 3 and 7 leads to page 3.
                // Without a widget or a page, the field is selected but the view stays put.
                if (!f.widgets.empty() && f.widgets.front().page)
                    widget = std::pair{*f.widgets.front().page, f.widgets.front().rect};
                break;
            }
        }
        if (tab >= app.docs.size()) return;
        canvas::DocView& v = app.docs[tab];
        prepare::select(v.prepare, {s->name, 0}, false);
        if (widget) v.go_to_page(static_cast<canvas::PageIndex>(widget->first));
    }
}

}  // namespace

// The inner panel call draws and reports at most one choice, which runs only after drawing has
// returned.
void panel(quorvant_toolkit::Ui& ui, app::QuorvantApp& app) {
    services::Workbench& bench = app.workbench();
    if (const auto act = panel(ui, bench.tabs, bench.tool_pane)) run(app, *act);
}

}  // namespace quorvant_ui::tools::calc_order_ui
