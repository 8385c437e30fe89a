/*
 * Drives the measuring tool one frame at a time against a page held in memory, with no document or
 * window. A test fills a frame's input, passes it through page_input with a view and a pending
 * edit that persist between frames, then checks the sketch, message, preview or finished edit.
 * Page coordinates are user space with y upwards, and the helpers turn them into screen positions
 * first. A few tests call finish directly to reach states that clicks alone would not give. The
 * last test uses a page whose geometry is built on another thread, and compares its snapping with
 * that of the in-frame page.
 */
#include "quorvant_ui/tools/measure/measure_ui.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <variant>

#include "quorvant_engine/edit.hpp"

namespace measure_ui_test {

namespace {

using namespace quorvant_ui::tools::measure_ui;
using quorvant_measure::Geometry;
using quorvant_measure::Point;
using quorvant_measure::Scale;
using quorvant_measure::SnapKind;

// Also the flip between the two spaces: user y 500 is view y 292, and the same subtraction leads
// back.
constexpr double kPageH = 792;

// A letter page whose view is user space turned upside down; one drawn 200 × 100 rectangle.
struct FakePage : PageSource {
    bool allowed = true;
    std::uint64_t rev = 1;
    // Mutable because paths() is const; the caching tests count the geometry requests with it.
    mutable int path_calls = 0;
    std::optional<std::string> scale_error;
    bool view_fails = false;
    Geometry geometry;
    quorvant_core::Result<Geometry, std::string> paths_answer = Geometry{};
    // When set, paths() gives paths_answer, which can be an error or an altered geometry, instead
    // of the rectangle.
    bool use_answer = false;

    // Each corner is listed twice among the endpoints, once for each side that meets there. The
    // midpoints follow the order of the segments.
    FakePage() {
        const Point a{100, 500}, b{300, 500}, c{300, 600}, d{100, 600};
        geometry.segments = {{a, b}, {b, c}, {c, d}, {d, a}};
        geometry.endpoints = {a, b, b, c, c, d, d, a};
        geometry.midpoints = {{200, 500}, {300, 550}, {200, 600}, {100, 550}};
    }
    bool may_measure() const override { return allowed; }
    std::uint64_t revision() const override { return rev; }
    quorvant_core::Result<Geometry, std::string> paths(std::uint64_t) const override {
        ++path_calls;
        if (use_answer) return paths_answer;
        return geometry;
    }
    quorvant_core::Result<Point, std::string> to_user(std::uint64_t, Point v) const override {
        return Point{v.first, kPageH - v.second};
    }
    // The only conversion that can be made to fail; to_user succeeds for any point.
    quorvant_core::Result<Point, std::string> to_view(std::uint64_t, Point u) const override {
        if (view_fails) return std::unexpected(std::string("no view"));
        return Point{u.first, kPageH - u.second};
    }
    // The page has no scale of its own, so the answer is built from the unit and factor the caller
    // offers, unless a test has set an error.
    quorvant_core::Result<Scale, std::string> scale_or(std::uint64_t, Point,
                                                       const std::string& unit,
                                                       double factor) const override {
        if (scale_error) return std::unexpected(*scale_error);
        auto s = Scale::make(unit, 2, factor);
        if (!s) return std::unexpected(s.error().message());
        return *s;
    }
};

// One tab: the view, its pending edit and the page at zoom 2.
struct Tab {
    FakePage page;
    MeasureView view;
    std::shared_ptr<const quorvant_engine::edit::Edit> pending;
    PagePlacement placement{10, 20, 612 * 2, kPageH * 2, 0, 612, kPageH};

    // User space to view, then to the screen: (100, 500) becomes (100, 292), and at zoom 2 from
    // the corner (10, 20) it lands on (210, 604).
    Point screen(Point user) const {
        return placement.to_screen(*page.to_view(0, user));
    }
    // The view and the pending edit carry over from frame to frame; the input does not, so a click
    // or key lasts for one call. The index lets a test act on another page of the same tab.
    PageOutput frame(Tool tool, FrameInput in, std::uint64_t index = 0) {
        return page_input(PageCall{view, pending, page, index, placement, in, tool, "Ann",
                                   quorvant_ui::persist::units::Unit::Inches});
    }
    PageOutput click(Tool tool, Point user, std::uint64_t index = 0) {
        FrameInput in;
        in.pointer = screen(user);
        in.clicked = true;
        return frame(tool, in, index);
    }
    PageOutput hover(Tool tool, Point user) {
        FrameInput in;
        in.pointer = screen(user);
        return frame(tool, in);
    }
    // The pointer is left at its default, so the call tests the key or the double-click and not a
    // position.
    PageOutput key(Tool tool, bool enter, bool text_focus, bool dbl = false) {
        FrameInput in;
        in.enter = enter;
        in.double_clicked = dbl;
        in.text_focus = text_focus;
        return frame(tool, in);
    }
    // Null both when nothing is pending and when the pending edit is of another kind. The result
    // points into the edit, so fetch it again after pending is reset or replaced.
    const quorvant_measure::NewMeasurement* measurement() const {
        if (!pending) return nullptr;
        const auto* add = std::get_if<quorvant_engine::edit::AddMeasurement>(&pending->value);
        return add ? &add->measurement : nullptr;
    }
};

TEST(MeasureTool, NamesAndCommandsAreExact) {
    struct Row {
        std::string_view text;
        std::optional<Tool> by_name, by_command;
    };
    // Names and commands are separate sets: a bare name is no command and a command is no name.
    // Matching is exact, so a capital letter or a leading space already fails.
    const Row rows[] = {
        {"distance", Tool::Distance, std::nullopt},
        {"calibrate", Tool::Calibrate, std::nullopt},
        {"Area", std::nullopt, std::nullopt},
        {" area", std::nullopt, std::nullopt},
        {"measure.perimeter", std::nullopt, Tool::Perimeter},
        {"measure.area", std::nullopt, Tool::Area},
        {"measure.scale", std::nullopt, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(Tool::from_name(r.text), r.by_name);
        EXPECT_EQ(Tool::from_command(r.text), r.by_command);
    }
    // Calibrate has the highest valid byte; the next value gives no tool.
    EXPECT_EQ(Tool::from_byte(3), Tool::Calibrate);
    EXPECT_EQ(Tool::from_byte(4), std::nullopt);
    EXPECT_EQ(Tool(Tool::Area).min_points(), 3u);
}

TEST(MeasureTool, DistanceFinishesAtSecondDistinctClick) {
    Tab t;
    t.click(Tool::Distance, {100, 500});
    t.click(Tool::Distance, {100, 500});  // the same spot again adds nothing
    EXPECT_EQ(t.view.points.size(), 1u);
    EXPECT_EQ(t.pending, nullptr);

    t.click(Tool::Distance, {300, 500});
    const auto* m = t.measurement();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, quorvant_measure::MeasureKind::Distance);
    ASSERT_EQ(m->points.size(), 2u);
    // The measurement is stored in user space, not in the screen coordinates of the click.
    EXPECT_NEAR(m->points[1].first, 300, 1e-9);
    EXPECT_EQ(m->author, "Ann");
    EXPECT_EQ(m->scale.unit, "in");
    EXPECT_DOUBLE_EQ(m->color[2], 0.84);
    EXPECT_FALSE(m->fill.has_value());
    // Finishing clears the page along with the vertices, so the next click may start on any page.
    EXPECT_TRUE(t.view.points.empty());
    EXPECT_FALSE(t.view.sketch_page.has_value());
}

TEST(MeasureTool, LiveReadingAndPreviewFollowThePointer) {
    Tab t;
    // Nothing before the first click.
    EXPECT_TRUE(t.hover(Tool::Distance, {150, 300}).preview.points.empty());
    EXPECT_FALSE(t.view.reading.has_value());

    t.click(Tool::Distance, {100, 500});
    const PageOutput out = t.hover(Tool::Distance, {300, 500});
    ASSERT_TRUE(t.view.reading.has_value());
    // The sides run 200 points, and 200 / 72 = 2.777… rounds to 2.78.
    EXPECT_EQ(t.view.reading->text, "2.78 in");
    // One placed vertex and the pointer's end. The latter is only previewed and is not added to
    // the sketch.
    ASSERT_EQ(out.preview.points.size(), 2u);
    EXPECT_FALSE(out.preview.closed);
    EXPECT_EQ(out.preview.snap_kind, SnapKind::Endpoint);
    EXPECT_EQ(out.preview.reading, "2.78 in");
    // The reading is anchored to the moving end of the line, in screen points.
    const Point s = t.screen({300, 500});
    EXPECT_NEAR(out.preview.reading_at.first, s.first, 1e-9);
    EXPECT_NEAR(out.preview.reading_at.second, s.second, 1e-9);
}

TEST(MeasureTool, AreaOfSnappedCornersClosesNearTheFirstVertex) {
    // At zoom 2 a pointer 3 screen points off a corner is 1.5 page points off: within the
    // 6-point sensitivity, so every vertex lands on the corner.
    Tab t;
    const Point corners[] = {{100, 500}, {300, 500}, {300, 600}, {100, 600}};
    for (const Point& c : corners) {
        FrameInput in;
        const Point s = t.screen(c);
        in.pointer = Point{s.first + 3, s.second};
        in.clicked = true;
        t.frame(Tool::Area, in);
    }
    // The fourth corner is 100 points from the first, 200 on screen, so that click adds a vertex
    // and does not close the area.
    ASSERT_EQ(t.view.points.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(t.view.points[i].first, corners[i].first, 1e-9);
        EXPECT_NEAR(t.view.points[i].second, corners[i].second, 1e-9);
    }
    // Hovering over the last vertex adds a side of no length and leaves the area as it is.
    EXPECT_EQ(t.hover(Tool::Area, {100, 600}).preview.closed, true);
    ASSERT_TRUE(t.view.reading.has_value());
    // 200 × 100 = 20000 square points, and 20000 / (72 × 72) = 3.858, shown as 3.86.
    EXPECT_EQ(t.view.reading->text, "3.86 in^2");

    t.view.snap_enabled = false;  // the closing click is judged by screen distance alone
    FrameInput close;
    const Point first = t.screen(corners[0]);
    close.pointer = Point{first.first + 6, first.second};
    close.clicked = true;
    t.frame(Tool::Area, close);
    const auto* m = t.measurement();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, quorvant_measure::MeasureKind::Area);
    // The closing click ends the shape and is not stored as a fifth vertex.
    EXPECT_EQ(m->points.size(), 4u);
}

TEST(MeasureTool, AreaClosingDistanceIsInclusive) {
    struct Row {
        std::size_t vertices;
        double offset;  // screen points right of the first vertex
        bool finishes;
        std::size_t points_after;
    };
    // Exactly 6 screen points still closes, while 7 adds a fourth vertex. With two vertices even a
    // click 1 point away becomes the third, since an area needs three before it can close.
    const Row rows[] = {{3, 6.0, true, 0}, {3, 7.0, false, 4}, {2, 1.0, false, 3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.offset);
        Tab t;
        // With snapping off, the offsets reach the distance check unchanged.
        t.view.snap_enabled = false;
        const Point pts[] = {{50, 50}, {250, 50}, {250, 250}};
        for (std::size_t i = 0; i < r.vertices; ++i) t.click(Tool::Area, pts[i]);
        FrameInput in;
        const Point first = t.screen(pts[0]);
        in.pointer = Point{first.first + r.offset, first.second};
        in.clicked = true;
        t.frame(Tool::Area, in);
        EXPECT_EQ(t.pending != nullptr, r.finishes);
        EXPECT_EQ(t.view.points.size(), r.points_after);
        if (r.finishes) {
            // Only the three placed vertices count; the click that closed the area is left out.
            EXPECT_EQ(t.measurement()->points.size(), 3u);
        }
    }
}

TEST(MeasureTool, EnterAndDoubleClickFinishOnlyOpenKinds) {
    Tab t;
    t.view.snap_enabled = false;
    t.click(Tool::Perimeter, {50, 50});
    t.key(Tool::Perimeter, true, false);
    // Finishing too early leaves a message and keeps the sketch, so the user can go on from the
    // same vertex.
    EXPECT_EQ(t.view.message, "This measurement needs at least 2 points.");
    EXPECT_EQ(t.view.points.size(), 1u);

    t.click(Tool::Perimeter, {150, 50});
    t.key(Tool::Perimeter, true, true);  // a focused text field keeps Enter
    EXPECT_EQ(t.pending, nullptr);
    // Text focus is still on here: it holds back Enter but not the double-click.
    t.key(Tool::Perimeter, false, true, true);  // the double-click still finishes
    ASSERT_NE(t.measurement(), nullptr);
    EXPECT_EQ(t.measurement()->kind, quorvant_measure::MeasureKind::Perimeter);

    // Area with two vertices: too few.
    t.pending.reset();
    t.click(Tool::Area, {50, 50});
    t.click(Tool::Area, {150, 50});
    t.key(Tool::Area, true, false);
    EXPECT_EQ(t.view.message, "This measurement needs at least 3 points.");
    EXPECT_EQ(t.pending, nullptr);

    // Distance ignores Enter; Backspace removes the last vertex and keeps the page.
    t.click(Tool::Distance, {50, 50});
    t.key(Tool::Distance, true, false);
    // One vertex and not three: the change of tool dropped the two area vertices before this click
    // was placed.
    EXPECT_EQ(t.view.points.size(), 1u);
    FrameInput back;
    back.backspace = true;
    t.frame(Tool::Distance, back);
    EXPECT_TRUE(t.view.points.empty());
    // Taking back the last vertex is not the same as cancelling, which clears the page too.
    EXPECT_EQ(t.view.sketch_page, 0u);
}

TEST(MeasureTool, VertexLimitStopsGrowthButFinishes) {
    Tab t;
    t.view.snap_enabled = false;
    // One click more than the limit allows. Each differs from the one before, because a repeated
    // spot would add nothing and spoil the count: x goes from 10 to 509.75 in steps of 0.25, then
    // y rises by 1 and x starts again, which keeps the clicks on the page.
    for (std::size_t i = 0; i < kMaxVertices + 1; ++i)
        t.click(Tool::Perimeter, {10 + 0.25 * static_cast<double>(i % 2000),
                                  100 + static_cast<double>(i / 2000)});
    EXPECT_EQ(t.view.points.size(), kMaxVertices);
    // A full sketch refuses more vertices but can still be finished with all it has.
    t.key(Tool::Perimeter, true, false);
    ASSERT_NE(t.measurement(), nullptr);
    EXPECT_EQ(t.measurement()->points.size(), kMaxVertices);
}

TEST(MeasureTool, ShiftConstrainsOnlyFromAVertex) {
    Tab t;
    t.view.snap_enabled = false;
    const double a = 50 * std::numbers::pi / 180, len = 100;
    const Point start{50, 50};
    // 100 points from the start at 50°, about (114.3, 126.6).
    const Point target{start.first + len * std::cos(a), start.second + len * std::sin(a)};

    FrameInput in;
    in.pointer = t.screen(target);
    in.shift = true;
    in.clicked = true;
    t.frame(Tool::Perimeter, in);  // no vertex yet: placed as it is
    ASSERT_EQ(t.view.points.size(), 1u);
    EXPECT_NEAR(t.view.points[0].first, target.first, 1e-9);

    // Empties the sketch, so that the next click is its first vertex and the constraint has
    // something to measure from.
    t.view.cancel();
    t.click(Tool::Perimeter, start);
    t.frame(Tool::Perimeter, in);
    ASSERT_EQ(t.view.points.size(), 2u);
    // The vertex is turned to 45° at its full length, about (120.7, 120.7). Projecting the pointer
    // onto that line would shorten it to 99.6, which the length check would catch.
    const Point p = t.view.points[1];
    const double dx = p.first - start.first, dy = p.second - start.second;
    EXPECT_NEAR(std::atan2(dy, dx) * 180 / std::numbers::pi, 45, 1e-6);
    EXPECT_NEAR(std::hypot(dx, dy), len, 1e-6);
}

TEST(MeasureTool, FailingScaleLookupPlacesNoVertex) {
    Tab t;
    t.page.scale_error = "viewport scale is damaged";
    t.click(Tool::Distance, {50, 50});
    EXPECT_TRUE(t.view.points.empty());
    // The page's own error text is shown as it came.
    EXPECT_EQ(t.view.message, "viewport scale is damaged");
    t.page.scale_error.reset();
    t.click(Tool::Distance, {50, 50});
    EXPECT_EQ(t.view.points.size(), 1u);
    // A click that succeeds also clears the message left by the failed one.
    EXPECT_FALSE(t.view.message.has_value());
}

TEST(MeasureTool, SketchEndsOnToolChangeOtherPageAndEscape) {
    Tab t;
    t.view.snap_enabled = false;
    t.click(Tool::Perimeter, {50, 50});
    // Moving over the page with another tool is enough to end the sketch; no click is needed.
    t.hover(Tool::Area, {60, 60});  // another kind
    EXPECT_TRUE(t.view.points.empty());
    EXPECT_EQ(t.view.last_tool, Tool::Area);

    t.click(Tool::Area, {50, 50});
    // The click is not lost: it drops the old sketch and becomes the first vertex on page 3.
    t.click(Tool::Area, {70, 50}, 3);  // another page: starts there
    EXPECT_EQ(t.view.sketch_page, 3u);
    EXPECT_EQ(t.view.points.size(), 1u);

    FrameInput esc;
    esc.escape = true;
    // While a text field has the focus Escape belongs to it, and the sketch stays.
    esc.text_focus = true;
    t.frame(Tool::Area, esc, 3);
    EXPECT_EQ(t.view.points.size(), 1u);
    esc.text_focus = false;
    t.frame(Tool::Area, esc, 3);
    EXPECT_TRUE(t.view.points.empty());
    EXPECT_FALSE(t.view.sketch_page.has_value());
}

TEST(MeasureTool, InertWhenAnnotationsAreForbidden) {
    Tab t;
    t.page.allowed = false;
    const PageOutput out = t.click(Tool::Distance, {100, 500});
    EXPECT_FALSE(out.taken);
    // Reported as not over the page, although the pointer is on it.
    EXPECT_FALSE(out.over_page);
    EXPECT_TRUE(t.view.points.empty());
    // The page's geometry is not even asked for.
    EXPECT_EQ(t.page.path_calls, 0);
}

TEST(MeasureTool, GeometryIsCachedPerPageAndRevision) {
    Tab t;
    t.hover(Tool::Distance, {100, 500});
    // Moving the pointer does not ask for the geometry again; the first answer serves both hovers.
    t.hover(Tool::Distance, {110, 500});
    EXPECT_EQ(t.page.path_calls, 1);
    t.page.rev = 2;
    // The pointer has not moved since the last hover, so the second request is due to the new
    // revision alone.
    t.hover(Tool::Distance, {110, 500});
    EXPECT_EQ(t.page.path_calls, 2);

    // With snapping off, neither a hover nor a click needs the geometry.
    Tab off;
    off.view.snap_enabled = false;
    off.hover(Tool::Distance, {100, 500});
    off.click(Tool::Distance, {100, 500});
    EXPECT_EQ(off.page.path_calls, 0);
}

TEST(MeasureTool, GeometryProblemsBecomeTheMessage) {
    struct Row {
        std::string_view name;
        bool truncated;
        std::uint32_t unreadable;
        std::optional<std::string> error;
        std::string expected;
    };
    // The first row has both problems at once and shows that the limit's message takes precedence
    // over the one for unreadable content.
    const Row rows[] = {
        {"cut", true, 3, std::nullopt,
         "This drawing exceeds the snapping limit; only the first paths are used."},
        {"unreadable", false, 1, std::nullopt,
         "Some page content couldn't be read; snapping uses the rest."},
        {"error", false, 0, "measurement page does not exist", "measurement page does not exist"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Tab t;
        t.page.use_answer = true;
        if (r.error) {
            t.page.paths_answer = std::unexpected(*r.error);
        } else {
            Geometry g = t.page.geometry;
            g.truncated = r.truncated;
            g.unreadable = r.unreadable;
            t.page.paths_answer = g;
        }
        t.click(Tool::Perimeter, {100, 500});
        // The first vertex clears the message, the next hover sets it again.
        t.hover(Tool::Perimeter, {150, 300});
        EXPECT_EQ(t.view.message, r.expected);
        // A problem with the geometry costs only the snapping; the vertex is still placed.
        EXPECT_EQ(t.view.points.size(), 1u);
    }

    // Many segments through one spot: the crossing search says it was limited.
    Tab crowded;
    Geometry g;
    // The lines differ slightly in slope and all pass through (300, 400), so each pair crosses
    // there: 300 × 299 / 2 = 44850 crossings under one pointer.
    for (int i = 0; i < 300; ++i) {
        const double d = i * 0.001;
        g.segments.push_back({{0, 400 + d}, {600, 400 - d}});
    }
    crowded.page.use_answer = true;
    crowded.page.paths_answer = g;
    crowded.hover(Tool::Distance, {300, 400});
    EXPECT_EQ(crowded.view.message,
              "This area has too many overlapping paths; intersection snapping is limited.");
}

TEST(MeasureTool, TurnedViewUsesScreenHeightForTheRadius) {
    // Turned 90°, the page's width runs down the screen: 612 points over 1224 screen points is
    // zoom 2 and a radius of 3 page points; the screen width (1584) would give only 2.3.
    Tab t;
    t.placement = PagePlacement{0, 0, kPageH * 2, 612 * 2, 90, 612, kPageH};
    EXPECT_DOUBLE_EQ(t.placement.zoom(), 2.0);
    // 2.8 points from the corner lies between the two radii: within 3, but out of reach at 2.3.
    t.click(Tool::Distance, {102.8, 500});
    ASSERT_EQ(t.view.points.size(), 1u);
    EXPECT_NEAR(t.view.points[0].first, 100, 1e-9);
}

TEST(MeasureTool, PlacementRoundTripsEveryRotation) {
    for (int r : {0, 90, 180, 270}) {
        SCOPED_TRACE(r);
        const bool turned = r == 90 || r == 270;
        // The screen box swaps its sides when turned, which keeps the 150 × 200 page at zoom 2 for
        // all four angles.
        const PagePlacement pl{5, 7, turned ? 400.0 : 300.0, turned ? 300.0 : 400.0, r, 150, 200};
        const Point page{30, 40};
        const Point s = pl.to_screen(page);
        EXPECT_TRUE(pl.contains(s));
        // A round trip would also succeed if both directions turned the wrong way, so the corner
        // check below pins the direction.
        const Point back = pl.to_page(s);
        EXPECT_NEAR(back.first, page.first, 1e-9);
        EXPECT_NEAR(back.second, page.second, 1e-9);
    }
    // Turned 90° clockwise, the page's top-left corner is the screen's top-right.
    const PagePlacement pl{0, 0, 200, 100, 90, 100, 200};
    const Point tl = pl.to_screen({0, 0});
    EXPECT_NEAR(tl.first, 200, 1e-9);
    EXPECT_NEAR(tl.second, 0, 1e-9);
}

TEST(MeasureTool, CalibrateSetsThePaperDistance) {
    Tab t;
    t.view.snap_enabled = false;
    t.click(Tool::Calibrate, {100, 500});
    t.click(Tool::Calibrate, {244, 500});
    // 244 − 100 = 144 points, which is 2 inches. Calibrating stores this in the view and queues no
    // edit.
    EXPECT_DOUBLE_EQ(t.view.page_distance, 2.0);
    EXPECT_EQ(t.pending, nullptr);
    EXPECT_TRUE(t.view.points.empty());

    // In millimetres by the real unit; a failing conversion changes nothing but ends the sketch.
    t.view.real_unit = "mm";
    // Millimetres can measure paper, so the real unit wins over the preference for inches. Feet
    // below cannot, so there the preference decides.
    EXPECT_EQ(t.view.effective_page_unit(quorvant_ui::persist::units::Unit::Inches),
              quorvant_measure::PageUnit::Mm);
    t.view.real_unit = "ft";
    EXPECT_EQ(t.view.effective_page_unit(quorvant_ui::persist::units::Unit::Centimetres),
              quorvant_measure::PageUnit::Cm);
    t.click(Tool::Calibrate, {100, 500});
    // The second vertex is put in by hand, because a second click would finish the calibration at
    // once, before the failure is set up.
    t.view.points.push_back({244, 500});
    t.page.view_fails = true;
    // In points a successful finish would store 144. In inches it would store 2 again, and the
    // kept value could not be told from a new one.
    t.view.page_unit = quorvant_measure::PageUnit::Pt;
    finish(t.view, t.pending, t.page, 0, Tool::Calibrate, "Ann",
           quorvant_ui::persist::units::Unit::Inches);
    EXPECT_DOUBLE_EQ(t.view.page_distance, 2.0);
    EXPECT_TRUE(t.view.points.empty());
}

TEST(MeasureTool, FinishWithoutScaleKeepsTheSketch) {
    Tab t;
    t.view.sketch_page = 0;
    // Set by hand, so no click has looked up a scale. Finishing then does nothing: no edit, no
    // message, and the vertices stay.
    t.view.points = {{0, 0}, {10, 0}};
    finish(t.view, t.pending, t.page, 0, Tool::Perimeter, "", quorvant_ui::persist::units::Unit::Points);
    EXPECT_EQ(t.pending, nullptr);
    EXPECT_EQ(t.view.points.size(), 2u);
    EXPECT_FALSE(t.view.message.has_value());
}

TEST(MeasureTool, UnitsPreferenceGivesLabelAndFactor) {
    using quorvant_ui::persist::units::Unit;
    struct Row {
        Unit unit;
        std::string_view label;
        double factor;
    };
    // The factor is the number of units in one point, 72 of which make an inch: 36 points are 0.5
    // in, 12.7 mm or 1.27 cm.
    const Row rows[] = {{Unit::Inches, "in", 1.0 / 72},
                        {Unit::Millimetres, "mm", 25.4 / 72},
                        {Unit::Centimetres, "cm", 2.54 / 72},
                        {Unit::Points, "pt", 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(unit_label(r.unit), r.label);
        EXPECT_DOUBLE_EQ(default_factor(r.unit), r.factor);
        // The label written with measurements and the paper unit's own label have to agree for
        // each preference.
        EXPECT_EQ(paper_unit(r.unit).label(), r.label);
    }
}

}  // namespace

namespace {

// The same page, whose geometry is built by work for another thread.
struct WorkerPage : FakePage {
    // Counts how often work is handed out, not how often it runs, so the worker thread never
    // touches it.
    mutable int work_calls = 0;
    // When set, the work waits for it before it gives the geometry.
    std::shared_future<void> gate;
    std::function<quorvant_core::Result<Geometry, std::string>()> paths_work(
        std::uint64_t) const override {
        ++work_calls;
        // The work owns copies of the geometry and the gate, so it reads nothing from the page,
        // which the test goes on changing while it runs.
        return [g = geometry, gate = gate] {
            // A gate that was never set has no shared state, and waiting on it would be undefined;
            // such work runs straight through.
            if (gate.valid()) gate.wait();
            return quorvant_core::Result<Geometry, std::string>(g);
        };
    }
};

}  // namespace

// A source that offers work has the geometry built on a worker: the first hovers are not
// snapped and ask for another frame, then the pointer snaps as it would with the geometry built
// on the frame; a click while it is being built builds it at once; the work runs once a
// revision.
TEST(MeasureTool, SnappingGeometryIsBuiltOnAWorker) {
    // The reference: a page that offers no work, so its snapping comes from geometry built within
    // the frame.
    Tab frame;
    frame.click(Tool::Distance, {150, 300});
    const auto expected = frame.hover(Tool::Distance, {300, 500}).preview;
    ASSERT_TRUE(expected.snapped);

    MeasureView view;
    WorkerPage page;
    std::shared_ptr<const quorvant_engine::edit::Edit> pending;
    // Like Tab's helpers but with a view, page and pending edit of its own. Only the placement is
    // borrowed, so that both sides see the same screen.
    auto input = [&](Point user, bool click) {
        FrameInput in;
        in.pointer = frame.placement.to_screen(*page.to_view(0, user));
        in.clicked = click;
        return page_input(PageCall{view, pending, page, 0, frame.placement, in, Tool::Distance,
                                   "Ann", quorvant_ui::persist::units::Unit::Inches});
    };
    PageOutput out = input({300, 500}, false);
    EXPECT_TRUE(out.waiting);
    // Each try is a whole new frame, since the finished geometry is picked up by page_input. The
    // cap of 2000 tries makes a result that never comes fail the test instead of hanging it.
    for (int i = 0; i < 2000 && out.waiting; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        out = input({300, 500}, false);
    }
    ASSERT_FALSE(out.waiting);
    // Clicked only once the geometry is there; a click during the wait would build it through
    // paths() and spoil the zero count below.
    input({150, 300}, true);
    out = input({300, 500}, false);
    EXPECT_EQ(out.preview.snapped, expected.snapped);
    EXPECT_EQ(out.preview.snap_kind, expected.snap_kind);
    EXPECT_EQ(out.preview.reading, expected.reading);
    // However many frames the wait took, the work was asked for once.
    EXPECT_EQ(page.work_calls, 1);
    EXPECT_EQ(page.path_calls, 0);

    // A new revision: a click before its geometry came has it built at once. The work is held
    // until the click is done, so that on a busy machine it cannot come first.
    std::promise<void> release;
    // Set before the revision changes, because the work copies the gate when it is made.
    page.gate = release.get_future().share();
    page.rev = 2;
    EXPECT_TRUE(input({300, 500}, false).waiting);
    out = input({300, 500}, true);
    release.set_value();
    EXPECT_FALSE(out.waiting);
    // This one call is the click's own build on the frame; the held work could not have supplied
    // the geometry.
    EXPECT_EQ(page.path_calls, 1);
}

}  // namespace measure_ui_test
