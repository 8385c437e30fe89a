#pragma once
// The measurement panel of the Tools pane: the tool row, the current reading, the label and
// snapping options of new measurements, the drawing scale of the current page (typed as 1:N,
// picked among common scales, calibrated from two points or typed as paper against real
// distance), the document's saved measurements and their CSV export. The panel keeps no state
// of its own beyond the saved list it read last: it works on the tab's `MeasureView`.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "quorvant_core/result.hpp"
#include "quorvant_measure/listing.hpp"
#include "quorvant_ui/tools/measure/measure_ui.hpp"

namespace quorvant_toolkit {
class Ui;
}
namespace quorvant_ui::canvas {
struct DocView;
}
namespace quorvant_ui::services {
class Tabs;
}
namespace quorvant_ui::state {
struct ActiveTool;
}

namespace quorvant_ui::tools::measure_ui {

// The N of a typed scale: "1:50", "1/50", "2:100" and "50" are all 50; a decimal comma is
// read as a point. None when a side is no number or N lies outside 0.001 … 1e9.
std::optional<double> parse_ratio(std::string_view text);
// "1:" and N in the shortest decimal form that reads back as N.
std::string ratio_label(double n);
// A scale's ratio text as the panel shows it: each decimal number in it rounded to 4 decimals
// (halves away from zero, trailing zeros dropped), or to 3 significant digits when it is
// smaller, so "1 pt = 0.013888888888888888 in" shows as "1 pt = 0.0139 in". Other words and
// numbers in exponent form are left as they are; the stored ratio keeps its full digits.
std::string shown_ratio(std::string_view ratio);
// Rewrites `ratio_text` from the calibration fields (empty unless the real unit is "mm" or "m"
// and the ratio is a whole or short decimal number) and clears `ratio_edited`.
void sync_ratio_text(MeasureView& view, persist::units::Unit unit);
// One paper millimetre against N real millimetres, written in metres; clears the message.
void accept_ratio(MeasureView& view, double n);

inline constexpr std::array<double, 10> kCommonScales{1, 5, 10, 20, 25, 50, 100, 200, 500, 1000};

// The fields seeded from the scale in force at the page's displayed (0, 0): one paper unit
// against its real length. Unchanged when a step fails; `sync_ratio_text` runs in every case.
void seed_fields(MeasureView& view, const PageSource& source, std::uint64_t page,
                 persist::units::Unit unit);

// The page the scale goes on: its displayed size in points and the displayed-to-user mapping
// of single precision.
struct ScalePage {
    std::uint64_t index = 0;
    std::pair<float, float> size{612, 792};
    std::function<std::pair<float, float>(float, float)> view_to_user;
};

// Makes the "Set measurement scale" edit of the fields for the page and puts it in
// `pending_edit`, replacing a waiting one; a failure becomes the message and makes no edit.
void apply_scale(MeasureView& view, std::shared_ptr<const quorvant_engine::edit::Edit>& pending_edit,
                 const PageSource& source, const ScalePage& page, persist::units::Unit unit);

// The saved measurements as read at one document revision, or why they could not be read.
struct SavedList {
    std::uint64_t revision = 0;
    quorvant_core::Result<quorvant_measure::Listing, std::string> listing;
    // The list is read at `revision` on a worker: `listing` is the one read before it (empty
    // when none was) and shows until the new one comes.
    bool reading = false;
};

// "Page {n}: {reading} {label}", the words translated.
std::string row_label(const quorvant_measure::Measurement& m);
// One line per unsupported entry: "Page {n}: {reason}".
std::string unsupported_lines(const quorvant_measure::Listing& listing);

// What one frame of the panel asked for; acted on after drawing.
struct PanelRequests {
    std::optional<Tool> tool;
    std::optional<double> ratio;
    bool apply = false;
    std::optional<quorvant_measure::Measurement> picked;
    bool export_csv = false;
};

// One frame of the panel for an open document.
struct PanelCall {
    MeasureView& view;
    std::optional<SavedList>& saved;
    const PageSource& source;
    // The listing at the source's revision; called only when the kept one is stale.
    std::function<quorvant_core::Result<quorvant_measure::Listing, std::string>()> read_listing;
    std::uint64_t page = 0;
    bool may_annotate = false;
    std::optional<Tool> active;  // the measuring tool in use, if one is
    persist::units::Unit unit = persist::units::Unit::Inches;
};

// Steps 2 to 4 of a frame: refreshes the list, seeds the fields on a new page, draws the
// controls below the tool row and collects their requests into `out`.
void panel_controls(quorvant_toolkit::Ui& ui, PanelCall& call, PanelRequests& out);
// The row of the three measuring tools; a click requests that tool.
void tool_row(quorvant_toolkit::Ui& ui, std::optional<Tool> active, PanelRequests& out);

// What the panel is handed: the tabs, the active tool it reads and sets, and the unit its
// readings are given in.
struct PanelHost {
    services::Tabs& tabs;
    state::ActiveTool& tool;
    persist::units::Unit unit = persist::units::Unit::Inches;
};

// The panel for the active tab, with its requests performed but the export: true when the
// user asked to export the measurements as CSV, which the application does (export_csv in
// app/measure_host.hpp).
bool panel_body(quorvant_toolkit::Ui& ui, PanelHost host);

// The measuring state of a tab.
MeasureView& tab_view(canvas::DocView& tab);

}  // namespace quorvant_ui::tools::measure_ui
