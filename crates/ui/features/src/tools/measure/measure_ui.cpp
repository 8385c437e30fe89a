/*
 * Turns one frame of pointer and key input on a page into measurement vertices, a live preview
 * and, when a measurement is complete, a pending edit. page_input drives the frame: it maps the
 * pointer from screen to page to user space, snaps it to the page's drawing, applies clicks and
 * keys to the sketch in MeasureView, then maps the result back to the screen for painting. The
 * view carries the sketch, its scale and the cached geometry from frame to frame, so one sketch
 * lives on one page at a time. Slow geometry is built on a detached thread and collected by a
 * later frame.
 */
#include "quorvant_ui/tools/measure/measure_ui.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "quorvant_engine/edit.hpp"
#include "quorvant_measure/measurement.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/detached_thread.hpp"

namespace quorvant_ui::tools::measure_ui {

// What the worker building a page's geometry hands over.
struct GeometryJob {
    // The page and revision are set before the thread starts and not written afterwards, so they
    // are read without the lock.
    std::uint64_t page = 0;
    std::uint64_t revision = 0;
    // Guards built, the one field that the worker writes while the view's thread polls it.
    std::mutex mutex;
    // Empty until the worker has finished. A failed build is a value too, holding the error text.
    std::optional<quorvant_core::Result<quorvant_measure::Geometry, std::string>> built;
};

namespace {

using persist::units::Unit;
using quorvant_measure::MeasureKind;
using quorvant_measure::PageUnit;

double distance(Point a, Point b) { return std::hypot(a.first - b.first, a.second - b.second); }


// The {n} is filled in after the text has been translated, so a translation has to keep the
// placeholder.
constexpr std::string_view kNeedsPoints = "This measurement needs at least {n} points.";
constexpr std::string_view kSnapTruncated =
    "This drawing exceeds the snapping limit; only the first paths are used.";
constexpr std::string_view kSnapUnreadable =
    "Some page content couldn't be read; snapping uses the rest.";
constexpr std::string_view kSnapLimited =
    "This area has too many overlapping paths; intersection snapping is limited.";

// The page's snapping geometry, fetched again when the cache holds another page or revision.
// Building it reads every path of the page, which can take a long frame on a dense drawing,
// so a source that offers work for another thread has it built there: none until it comes,
// unless it is needed `now` (a click places its vertex where today's geometry snaps it).
const quorvant_core::Result<quorvant_measure::Geometry, std::string>* page_geometry(
    MeasureView& view, const PageSource& source, std::uint64_t page, bool now) {
    const std::uint64_t revision = source.revision();
    // A cached error counts as a hit, so a page that could not be read is not read again until its
    // revision changes.
    if (view.geometry && view.geometry->page == page && view.geometry->revision == revision)
        return &view.geometry->geometry;
    // Dropping the job releases only the view's share. The worker keeps its own pointer, finishes,
    // and its outdated result is freed along with the job.
    if (view.geometry_job && (view.geometry_job->page != page || view.geometry_job->revision != revision))
        view.geometry_job.reset();
    if (view.geometry_job) {
        std::optional<quorvant_core::Result<quorvant_measure::Geometry, std::string>> built;
        {
            // Moving out an empty optional leaves it empty, so a poll that comes too early does
            // not disturb a result delivered later.
            std::lock_guard lock(view.geometry_job->mutex);
            built = std::move(view.geometry_job->built);
        }
        if (!built && !now) return nullptr;
        // From here on the job is used up, either because its result was taken or because a click
        // cannot wait for it. In the second case the paths are read on this thread and the
        // worker's result is dropped.
        view.geometry_job.reset();
        if (!built) built = source.paths(page);
        view.geometry = CachedGeometry{page, revision, std::move(*built)};
        return &view.geometry->geometry;
    }
    auto work = now ? nullptr : source.paths_work(page);
    if (work) {
        auto job = std::make_shared<GeometryJob>();
        job->page = page;
        job->revision = revision;
        // The thread may fail to start. The job is stored in the view only after a successful
        // start, so a failure leaves no job that would be polled forever.
        try {
            platform::run_on_thread([job, work = std::move(work)] {
                auto built = work();
                // The lock is taken after work() has returned, so a frame that polls meanwhile
                // waits for no more than the move of a finished result.
                std::lock_guard lock(job->mutex);
                job->built = std::move(built);
            });
            view.geometry_job = std::move(job);
            return nullptr;
        } catch (const std::system_error&) {
            // No thread to be had: built here, as a source without work is.
        }
    }
    view.geometry = CachedGeometry{page, revision, source.paths(page)};
    return &view.geometry->geometry;
}

// The page's quarter turn as shown (clockwise), read from where user space's x axis lands on
// the displayed page (y down); 0 when the mapping fails.
int shown_turn(const PageSource& source, std::uint64_t page) {
    // Maps the user-space origin and the point one unit along x, then looks at the direction
    // between them. If x runs down the displayed page, dx is 0 and dy is 1, which gives 90; if it
    // runs left, dx is -1 and the turn is 180.
    const auto o = source.to_view(page, {0, 0});
    const auto x = source.to_view(page, {1, 0});
    if (!o || !x) return 0;
    const double dx = x->first - o->first;
    const double dy = x->second - o->second;
    if (std::fabs(dx) >= std::fabs(dy)) return dx >= 0 ? 0 : 180;
    return dy > 0 ? 90 : 270;
}

struct Candidate {
    // In the page's user space, the coordinates in which vertices are stored. Snapping and
    // constraining both overwrite it.
    Point user;
    std::optional<quorvant_measure::SnapKind> snap_kind;
};

// Snaps `c` to the page's drawing within `sensitivity` screen points; sets the view's message
// for a cut, unreadable or crowded drawing.
void snap_candidate(MeasureView& view, const PageCall& call, Point page_point, Candidate& c) {
    // A click passes as now, so its vertex is snapped even while a worker is still building. Plain
    // hovering goes unsnapped until the geometry arrives.
    const auto* built = page_geometry(view, call.source, call.page, call.input.clicked);
    if (!built) return;
    const auto& geometry = *built;
    if (!geometry) {
        view.message = std::string(geometry.error());
        return;
    }
    if (geometry->truncated)
        view.message = std::string(i18n::t(kSnapTruncated));
    else if (geometry->unreadable > 0)
        view.message = std::string(i18n::t(kSnapUnreadable));

    // Sensitivity is a screen length, so it is divided by the zoom to cover the same distance on
    // screen at each magnification: 10 at zoom 2 becomes 5 page units. The lower bound keeps a
    // collapsed page from dividing by zero.
    const double page_radius = view.sensitivity / std::max(call.placement.zoom(), 1e-6);
    double radius = page_radius;
    // User space may be scaled differently from the displayed page, so the radius is measured
    // there: a point one radius to the right is mapped and its distance from the pointer taken. If
    // that mapping fails, the page radius is used as it is.
    const auto shifted =
        call.source.to_user(call.page, {page_point.first + page_radius, page_point.second});
    if (shifted) radius = distance(*shifted, c.user);

    // Runs after the truncated and unreadable checks, so its message replaces theirs when both
    // apply.
    if (view.snap.intersections && geometry->intersection_limited(c.user, radius))
        view.message = std::string(i18n::t(kSnapLimited));
    // The result is nested: the outer level is empty or failed when snapping itself did not work,
    // the inner one when nothing lies in range. Either way the candidate stays where the pointer
    // is.
    const auto snapped = geometry->snap(c.user, view.snap, radius);
    if (snapped && *snapped) {
        c.user = (*snapped)->point;
        c.snap_kind = (*snapped)->kind;
    }
}

std::optional<Point> user_to_screen(const PageCall& call, Point user) {
    const auto v = call.source.to_view(call.page, user);
    if (!v) return std::nullopt;
    return call.placement.to_screen(*v);
}

}  // namespace

std::string_view unit_label(Unit unit) {
    switch (unit) {
    case Unit::Inches: return "in";
    case Unit::Millimetres: return "mm";
    case Unit::Centimetres: return "cm";
    case Unit::Points: return "pt";
    }
    // Reached only by a value outside the enumerators, which is undefined behaviour. Codes from
    // outside have to be checked before they become a Unit.
    std::unreachable();
}

// Real units per point at true size, with 72 points to the inch: 72 points give 72 * 25.4 / 72 =
// 25.4 mm, or exactly 1 in.
double default_factor(Unit unit) {
    switch (unit) {
    case Unit::Inches: return 1.0 / 72.0;
    case Unit::Millimetres: return 25.4 / 72.0;
    case Unit::Centimetres: return 2.54 / 72.0;
    case Unit::Points: return 1.0;
    }
    std::unreachable();
}

// All four edges count as inside.
bool PagePlacement::contains(Point s) const {
    return s.first >= x && s.first <= x + width && s.second >= y && s.second <= y + height;
}

// Expresses the point as fractions u and v of the screen rectangle, then undoes the view's
// clockwise turn. At 90 degrees the top right corner of the rectangle has u = 1 and v = 0 and
// gives page point (0, 0). It must stay the inverse of to_screen.
Point PagePlacement::to_page(Point s) const {
    const double u = (s.first - x) / std::max(width, 0.001);
    const double v = (s.second - y) / std::max(height, 0.001);
    // The remainder of a negative number is negative in C++, so 360 is added and reduced again:
    // -90 becomes 270. An angle that is not a quarter turn is treated as no turn.
    switch (((view_rotation % 360) + 360) % 360) {
    case 90: return {v * page_width, (1 - u) * page_height};
    case 180: return {(1 - u) * page_width, (1 - v) * page_height};
    case 270: return {(1 - v) * page_width, u * page_height};
    default: return {u * page_width, v * page_height};
    }
}

// The inverse of to_page: at 90 degrees page point (0, 0) gives u = 1 and v = 0, the top right
// corner of the rectangle. A change to one switch needs the matching change in the other.
Point PagePlacement::to_screen(Point p) const {
    const double px = p.first / std::max(page_width, 0.001);
    const double py = p.second / std::max(page_height, 0.001);
    double u = px, v = py;
    switch (((view_rotation % 360) + 360) % 360) {
    case 90: u = 1 - py, v = px; break;
    case 180: u = 1 - px, v = 1 - py; break;
    case 270: u = py, v = 1 - px; break;
    default: break;
    }
    return {x + u * width, y + v * height};
}

// At a quarter turn the page's width runs along the screen rectangle's height. A page 600 wide,
// turned by 90 and shown 1600 by 1200, has a zoom of 1200 / 600 = 2.
double PagePlacement::zoom() const {
    const int r = ((view_rotation % 360) + 360) % 360;
    const double across = (r == 90 || r == 270) ? height : width;
    return across / std::max(page_width, 1.0);
}

// The order matters: cancelling comes first, then the candidate point, the click, the finishing
// keys and last the preview, so what is drawn already includes this frame's input.
PageOutput page_input(const PageCall& call) {
    PageOutput out;
    if (!call.source.may_measure()) return out;
    MeasureView& view = call.view;
    const FrameInput& in = call.input;

    if (view.last_tool != call.tool) {
        view.cancel();
        view.last_tool = call.tool;
    }
    // Keys pressed while a text field has the focus belong to that field. Enter and Backspace are
    // held back below in the same way.
    if (in.escape && !in.text_focus) view.cancel();

    std::optional<Candidate> candidate;
    if (in.pointer && call.placement.contains(*in.pointer)) {
        out.over_page = true;
        const Point page_point = call.placement.to_page(*in.pointer);
        // Without a mapping to user space there is no candidate, and a click at that spot is
        // neither used nor reported as taken.
        if (const auto user = call.source.to_user(call.page, page_point)) {
            candidate = Candidate{*user, std::nullopt};
            if (view.snap_enabled) {
                snap_candidate(view, call, page_point, *candidate);
                // Tells the caller to ask for another frame, since nothing else here announces
                // that the worker is done.
                out.waiting = view.geometry_job != nullptr;
            }
        }
    }
    const bool on_sketch = view.sketch_page == call.page;
    // The constraint is relative to the last vertex, whose coordinates mean nothing on another
    // page, hence the test for the sketch's page.
    if (candidate && in.shift && on_sketch && !view.points.empty()) {
        candidate->user = quorvant_measure::snap::constrain(view.points.back(), candidate->user);
    }

    if (in.clicked && candidate) {
        // The click is taken even when no vertex can be placed, so that it does not also act on
        // something else.
        out.taken = true;
        bool placed = true;
        // A click on another page abandons the old sketch and starts one there. The new page is
        // recorded after the cancel.
        if (view.sketch_page != call.page) {
            view.cancel();
            view.sketch_page = call.page;
        }
        // The first vertex decides the scale for the whole measurement. If no scale can be had
        // there, the error is shown and the vertex is not placed, so the next click tries again.
        if (view.points.empty()) {
            auto scale = call.source.scale_or(call.page, candidate->user,
                                              std::string(unit_label(call.unit)),
                                              default_factor(call.unit));
            if (!scale) {
                view.message = std::move(scale.error());
                placed = false;
            } else {
                view.scale = std::move(*scale);
                view.message.reset();
            }
        }
        if (placed) {
            bool closed = false;
            // A click near the first vertex closes an area that has at least three. The distance
            // is taken on screen from the raw pointer, so the target keeps its size at any zoom
            // and snapping cannot pull the click away from it.
            if (call.tool == Tool::Area && view.points.size() >= 3) {
                const auto first = user_to_screen(call, view.points.front());
                closed = first && distance(*first, *in.pointer) <= kCloseDistance;
            }
            if (closed) {
                finish(view, call.pending_edit, call.source, call.page, call.tool, call.author,
                       call.unit);
            } else {
                // The second click of a double-click lands where the first one did and must not
                // add a second vertex. Clicks beyond kMaxVertices are ignored as well.
                const bool repeated = !view.points.empty() &&
                                      distance(view.points.back(), candidate->user) < kSameSpot;
                if (!repeated && view.points.size() < kMaxVertices)
                    view.points.push_back(candidate->user);
                if (call.tool.finishes_at_second() && view.points.size() == 2)
                    finish(view, call.pending_edit, call.source, call.page, call.tool,
                           call.author, call.unit);
            }
        }
    }

    // Tested afresh, because the click above may already have finished or restarted the sketch.
    if (view.sketch_page == call.page && !view.points.empty()) {
        const bool finish_key = in.double_clicked || (in.enter && !in.text_focus);
        // Tools that finish at their second point do so on the click itself, so the finishing keys
        // apply only to the others.
        if (finish_key && !call.tool.finishes_at_second())
            finish(view, call.pending_edit, call.source, call.page, call.tool, call.author,
                   call.unit);
        else if (in.backspace && !in.text_focus)
            view.points.pop_back();
    }

    if (view.sketch_page != call.page || view.points.empty()) return out;

    // A copy, so that the pointer's position can follow the placed vertices as a provisional last
    // point without entering the sketch.
    std::vector<Point> shown = view.points;
    if (candidate && distance(candidate->user, view.points.back()) > kSameSpot)
        shown.push_back(candidate->user);
    if (view.scale) {
        // Deltas and the angle in the axes of the page as the user sees it.
        auto reading = quorvant_measure::reading(call.tool.kind(), shown, *view.scale,
                                                 shown_turn(call.source, call.page));
        if (reading)
            view.reading = std::move(*reading);
        else
            view.message = reading.error().message();
    }

    Preview& p = out.preview;
    for (const Point& u : shown) {
        const auto s = user_to_screen(call, u);
        if (!s) return out;  // nothing half-drawn
        p.points.push_back(*s);
    }
    p.closed = call.tool == Tool::Area;
    if (candidate) {
        const auto at = user_to_screen(call, candidate->user);
        if (at && candidate->snap_kind) {
            p.snapped = *at;
            p.snap_kind = candidate->snap_kind;
        }
        // The reading hangs beside the pointer, so with the pointer off the page the sketch is
        // still drawn but without its text.
        if (at && view.reading) {
            p.reading = view.reading->text;
            p.reading_at = *at;
        }
    }
    return out;
}

// Ends the sketch. Calibrating only fills in the panel's page distance; the other tools hand a new
// measurement to the caller through pending_edit, replacing what it held.
void finish(MeasureView& view, std::shared_ptr<const quorvant_engine::edit::Edit>& pending_edit,
            const PageSource& source, std::uint64_t page, Tool tool, std::string_view author,
            Unit unit) {
    // The length is measured on the displayed page and divided by the paper unit's size in points:
    // 144 points with a unit of 72 points give 2. If either end cannot be mapped, the old distance
    // stays, but the sketch is cancelled all the same.
    if (tool == Tool::Calibrate) {
        if (view.points.size() == 2) {
            const auto a = source.to_view(page, view.points[0]);
            const auto b = source.to_view(page, view.points[1]);
            if (a && b)
                view.page_distance = distance(*a, *b) / view.effective_page_unit(unit).points();
        }
        view.cancel();
        return;
    }
    const std::size_t needed = tool.min_points();
    // Too few points leave the sketch in place, so the user can go on adding vertices after
    // reading the message.
    if (view.points.size() < needed) {
        const std::string n = std::to_string(needed);
        view.message = i18n::fmt(i18n::t(kNeedsPoints), {{"n", n}});
        return;
    }
    // The scale is set by page_input when the first vertex is placed.
    if (!view.scale) return;

    quorvant_measure::NewMeasurement m;
    m.fill.reset();
    m.color = {0, 0.47, 0.84};
    m.opacity = 1.0;
    m.width = 1.0;
    m.points = view.points;
    m.scale = *view.scale;
    m.label = view.label;
    m.author = std::string(author);
    // The page on which the points were placed takes precedence over the one the caller passes.
    m.page = view.sketch_page.value_or(page);
    m.kind = tool.kind();
    pending_edit = std::make_shared<const quorvant_engine::edit::Edit>(
        quorvant_engine::edit::AddMeasurement{std::move(m)});
    // Comes last, since the points, scale and label have to be copied out of the view first.
    view.cancel();
}

std::string_view snap_name(quorvant_measure::SnapKind kind) {
    using quorvant_measure::SnapKind;
    switch (kind) {
    case SnapKind::Endpoint: return "Endpoint";
    case SnapKind::Midpoint: return "Midpoint";
    case SnapKind::Intersection: return "Intersection";
    case SnapKind::Path: return "Path";
    }
    std::unreachable();
}

}  // namespace quorvant_ui::tools::measure_ui
