#pragma once
// The measuring tools' state in one tab's view: the tool, the sketch, its reading and scale,
// and the page geometry it snaps to. The document view holds it; the measuring tools
// (tools/measure) fill it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_measure/snap.hpp"
#include "quorvant_measure/types.hpp"
#include "quorvant_ui/persist/units.hpp"

namespace quorvant_ui::tools::measure_ui {

using quorvant_measure::Point;

// The paper unit of the units preference.
quorvant_measure::PageUnit paper_unit(persist::units::Unit unit);

// The kind of the measuring tool; one byte, the payload of the active Measure tool.
class Tool {
  public:
    enum Value : std::uint8_t { Distance, Perimeter, Area, Calibrate };
    constexpr Tool(Value v = Distance) : value_(v) {}
    constexpr Value value() const { return value_; }

    // "distance", "perimeter", "area", "calibrate".
    std::string_view name() const;
    // "measure.distance", …
    std::string_view command_id() const;
    // The fewest vertices a finished measurement has: 3 for an area, else 2.
    std::size_t min_points() const;
    // Distance and Calibrate finish at their second vertex.
    bool finishes_at_second() const { return value_ == Distance || value_ == Calibrate; }
    // What the library measures for it (a calibration measures a distance).
    quorvant_measure::MeasureKind kind() const;

    // Exact, case-sensitive names; anything else is no tool.
    static std::optional<Tool> from_name(std::string_view name);
    static std::optional<Tool> from_command(std::string_view id);
    // The payload byte of the active tool; values past 3 are no tool.
    static std::optional<Tool> from_byte(std::uint8_t value);

    friend bool operator==(Tool, Tool) = default;

  private:
    Value value_;
};


// A page's snapping geometry as built for one page at one document revision.
struct CachedGeometry {
    std::uint64_t page = 0;
    std::uint64_t revision = 0;
    quorvant_core::Result<quorvant_measure::Geometry, std::string> geometry;
};

// A page's snapping geometry being built on a worker (measure_ui.cpp).
struct GeometryJob;

// One tab's measuring state. Nothing here is saved.
struct MeasureView {
    std::optional<std::uint64_t> sketch_page;
    std::optional<std::uint64_t> seeded_page;
    std::vector<Point> points;  // user space of sketch_page; at most kMaxVertices
    std::string real_unit = "in";
    std::string ratio_text;
    std::string viewport_name = "Drawing scale";
    std::string label;
    std::optional<quorvant_measure::Reading> reading;
    std::optional<quorvant_measure::Scale> scale;
    std::optional<std::string> message;
    std::optional<CachedGeometry> geometry;
    // The geometry of the page under the pointer while a worker builds it; until it comes,
    // the pointer is not snapped.
    std::shared_ptr<GeometryJob> geometry_job;
    double sensitivity = 6.0;  // screen points, 1 to 20
    double page_distance = 1.0;
    double real_distance = 1.0;
    std::array<double, 4> viewport_rect{0, 0, 100, 100};  // x, y, width, height
    quorvant_measure::SnapTargets snap;
    bool snap_enabled = true;
    bool ratio_edited = false;
    bool entire_page = true;
    std::optional<Tool> last_tool;
    std::optional<quorvant_measure::PageUnit> page_unit;
    std::uint8_t decimals = 2;

    // Discards the sketch (page, vertices, reading, scale); the message, caches and panel
    // fields stay.
    void cancel();
    // `page_unit`, else `real_unit` when it names a paper unit, else the preference's unit.
    quorvant_measure::PageUnit effective_page_unit(persist::units::Unit preferred) const;
};

}  // namespace quorvant_ui::tools::measure_ui
