// The measurement panel's steps over the application: the panel is handed its tabs, active
// tool and units, and the export it asks for is carried out here.

#include "quorvant_ui/app/measure_host.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_engine/document.hpp"
#include "quorvant_measure/listing.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/editing/save.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/tools/measure/panel.hpp"

namespace quorvant_ui::tools::measure_ui {

void panel_body(quorvant_toolkit::Ui& ui, app::QuorvantApp& app) {
    if (panel_body(ui, PanelHost{app.workbench().tabs, app.tool, app.units})) export_csv(app);
}

void panel(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, const theme::Tokens&) { panel_body(ui, app); }

void export_csv(app::QuorvantApp& app) {
    if (!app.active || *app.active >= app.docs.size()) return;
    const quorvant_engine::document::Document* doc = app.tab_document(*app.active);
    if (!doc) {
        app.notify_error("no such document");
        return;
    }
    if (!doc->editor) {
        app.notify_error("the document can't be read");
        return;
    }
    const quorvant_measure::Listing listing = quorvant_measure::list(doc->editor->doc);
    // The bytes are made now: edits while the dialog is open do not reach the file.
    const std::string text = quorvant_measure::csv(listing.measurements);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    if (!listing.unsupported.empty())
        app.notify_fmt("{n} measurements use an unsupported format and are left out.",
                       {{"n", std::to_string(listing.unsupported.size())}});
    platform::pickers::Ask ask;
    ask.kind = platform::pickers::AskKind::SaveFile;
    ask.file_name = "measurements.csv";
    ask.filters = {{"CSV", {"csv"}}};
    app.ask_one(std::move(ask), std::nullopt, [bytes](app::QuorvantApp& a, const std::string& target) {
        if (auto written = editing::save::write_atomically(std::filesystem::path(target), *bytes); !written) {
            a.notify_error(written.error().message());
            return;
        }
        a.notify_tr("Saved measurements.");
    });
}

}  // namespace quorvant_ui::tools::measure_ui
