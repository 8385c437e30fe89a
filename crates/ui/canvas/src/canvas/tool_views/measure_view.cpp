// The measuring tool's names and command ids, and the view state's own steps.

#include "quorvant_ui/canvas/tool_views/measure_view.hpp"

#include <array>
#include <utility>

namespace quorvant_ui::tools::measure_ui {

namespace {

using persist::units::Unit;
using quorvant_measure::MeasureKind;
using quorvant_measure::PageUnit;

struct ToolRow {
    std::string_view name;
    std::string_view command;
};
// The rows follow the order of Tool's values: name and command_id index with the value, and the
// lookups cast the row number back. Moving a row alone would give a tool another tool's name.
constexpr std::array<ToolRow, 4> kTools{{{"distance", "measure.distance"},
                                         {"perimeter", "measure.perimeter"},
                                         {"area", "measure.area"},
                                         {"calibrate", "measure.calibrate"}}};

}  // namespace

std::string_view Tool::name() const { return kTools[value_].name; }
std::string_view Tool::command_id() const { return kTools[value_].command; }
// An area needs three corners, because two points enclose nothing; the other tools, calibration
// included, need two.
std::size_t Tool::min_points() const { return value_ == Area ? 3 : 2; }

// Calibration measures a plain distance, so it shares that kind and cannot be told apart from it
// by kind alone.
MeasureKind Tool::kind() const {
    switch (value_) {
    case Perimeter: return MeasureKind::Perimeter;
    case Area: return MeasureKind::Area;
    case Distance:
    case Calibrate: return MeasureKind::Distance;
    }
    std::unreachable();
}

std::optional<Tool> Tool::from_name(std::string_view name) {
    for (std::size_t i = 0; i < kTools.size(); ++i)
        if (kTools[i].name == name) return Tool(static_cast<Value>(i));
    return std::nullopt;
}

std::optional<Tool> Tool::from_command(std::string_view id) {
    for (std::size_t i = 0; i < kTools.size(); ++i)
        if (kTools[i].command == id) return Tool(static_cast<Value>(i));
    return std::nullopt;
}

// With four rows, bytes 0 to 3 become tools and 4 or more gives nullopt, so the unchecked indexing
// in name and command_id stays within the table.
std::optional<Tool> Tool::from_byte(std::uint8_t value) {
    if (value >= kTools.size()) return std::nullopt;
    return Tool(static_cast<Value>(value));
}

PageUnit paper_unit(Unit unit) {
    switch (unit) {
    case Unit::Inches: return PageUnit::In;
    case Unit::Millimetres: return PageUnit::Mm;
    case Unit::Centimetres: return PageUnit::Cm;
    case Unit::Points: return PageUnit::Pt;
    }
    std::unreachable();
}

// Drops the sketch, its reading and the scale, but leaves page_unit and real_unit alone, so
// effective_page_unit answers as before.
void MeasureView::cancel() {
    sketch_page.reset();
    reading.reset();
    scale.reset();
    points.clear();
}

// An explicit page_unit wins, then a real_unit that is itself a paper unit, then the preference.
// With no page_unit, "mm" gives Mm, while "m" falls through and a preference of Inches gives In.
PageUnit MeasureView::effective_page_unit(Unit preferred) const {
    if (page_unit) return *page_unit;
    // Exactly one of the four labels: from_label would also take " in ".
    if (real_unit == "pt" || real_unit == "in" || real_unit == "mm" || real_unit == "cm")
        if (const auto u = PageUnit::from_label(real_unit)) return *u;
    return paper_unit(preferred);
}

}  // namespace quorvant_ui::tools::measure_ui
