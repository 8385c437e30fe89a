#pragma once
// The measuring tools: the tab's measuring state, the page input that places snapped vertices,
// makes the live reading and describes the preview, and `finish`, which turns a sketch into a
// measurement edit (or, when calibrating, into the paper distance). The numbers come from the
// measurement library; this module only collects points. It knows no window: the page reaches
// it through `PageSource`, the frame through `FrameInput`, and it hands back what to draw.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_measure/snap.hpp"
#include "quorvant_measure/types.hpp"
#include "quorvant_ui/canvas/tool_views/measure_view.hpp"
#include "quorvant_ui/persist/units.hpp"

namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit

namespace quorvant_ui::tools::measure_ui {

// The units preference as the measuring tools use it: the label of new scales and the size of
// one PDF point in that unit (the paper unit: canvas/tool_views/measure_view.hpp).
std::string_view unit_label(persist::units::Unit unit);
double default_factor(persist::units::Unit unit);


inline constexpr std::size_t kMaxVertices = 2048;
inline constexpr double kSameSpot = 1e-6;      // user units
inline constexpr double kCloseDistance = 6.0;  // screen points to the first vertex of an area

// The questions the tool asks about the page's document. The engine answers them for a real
// tab; tests answer them with a fake.
class PageSource {
  public:
    virtual ~PageSource() = default;
    // The document can be read and its security lets annotations be added.
    virtual bool may_measure() const = 0;
    // Advances with every applied edit, undo, redo and revert.
    virtual std::uint64_t revision() const = 0;
    virtual quorvant_core::Result<quorvant_measure::Geometry, std::string> paths(
        std::uint64_t page) const = 0;
    // The same as work that may run on another thread, holding what it reads; none when the
    // source can only be read here (then `paths` is called on the frame).
    virtual std::function<quorvant_core::Result<quorvant_measure::Geometry, std::string>()>
    paths_work(std::uint64_t) const {
        return nullptr;
    }
    // Displayed-page points (top-left origin, /Rotate applied) to user space and back.
    virtual quorvant_core::Result<Point, std::string> to_user(std::uint64_t page,
                                                              Point view) const = 0;
    virtual quorvant_core::Result<Point, std::string> to_view(std::uint64_t page,
                                                              Point user) const = 0;
    virtual quorvant_core::Result<quorvant_measure::Scale, std::string> scale_or(
        std::uint64_t page, Point user, const std::string& unit, double factor) const = 0;
};

// Where the page stands on screen: its rectangle, the view's rotation (0, 90, 180, 270,
// clockwise) and the displayed page's size in points (before the view's rotation).
struct PagePlacement {
    double x = 0, y = 0, width = 0, height = 0;
    int view_rotation = 0;
    double page_width = 0, page_height = 0;

    bool contains(Point screen) const;
    Point to_page(Point screen) const;
    Point to_screen(Point page) const;
    // Screen points per displayed-page point.
    double zoom() const;
};

// This frame's input as it concerns the page.
struct FrameInput {
    std::optional<Point> pointer;  // screen position of the pointer, if any
    bool clicked = false;          // primary button on the page
    bool double_clicked = false;
    bool shift = false;
    bool escape = false, enter = false, backspace = false;
    bool text_focus = false;  // a text field has the keyboard focus
};

// What the page paints this frame, in screen points. Empty lines: nothing is drawn.
struct Preview {
    std::vector<Point> points;  // the vertices and then the candidate
    bool closed = false;        // an area: one more line back to the first point
    std::optional<Point> snapped;
    std::optional<quorvant_measure::SnapKind> snap_kind;
    std::optional<std::string> reading;  // drawn 12 right of and 12 below `reading_at`
    Point reading_at{0, 0};
};

struct PageOutput {
    bool over_page = false;  // the pointer is a crosshair
    bool taken = false;      // the frame's click went to the tool
    bool waiting = false;    // the page's snapping geometry is still being built
    Preview preview;
};

// One page in one frame.
struct PageCall {
    MeasureView& view;
    std::shared_ptr<const quorvant_engine::edit::Edit>& pending_edit;
    const PageSource& source;
    std::uint64_t page = 0;
    PagePlacement placement;
    FrameInput input;
    Tool tool;
    std::string_view author;
    persist::units::Unit unit = persist::units::Unit::Inches;
};

PageOutput page_input(const PageCall& call);

// Ends the sketch: a calibration sets `page_distance`; a measurement with enough points and a
// scale goes to `pending_edit` (replacing one waiting there). Too few points leave the sketch
// with a message; no scale leaves it without one.
void finish(MeasureView& view, std::shared_ptr<const quorvant_engine::edit::Edit>& pending_edit,
            const PageSource& source, std::uint64_t page, Tool tool, std::string_view author,
            persist::units::Unit unit);

// The name shown next to a snapped point: "Endpoint", "Midpoint", "Intersection", "Path".
std::string_view snap_name(quorvant_measure::SnapKind kind);

}  // namespace quorvant_ui::tools::measure_ui
