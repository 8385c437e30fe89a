// The splitter through the headless harness: validation, pointer drags, arrow keys, the
// accessibility actions and the focus a drag gives and takes back.

#include "morvo_ui/layout/resize.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace resize_test {

namespace {

namespace qt = quorvant_toolkit;
// NaN compares false with every number, so a check of the form "reject if x <= 0" lets it through.
// That is why it is tried as well as infinity.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
using morvo_ui::layout::resize::Axis;
using morvo_ui::layout::resize::Range;
using morvo_ui::layout::resize::ResizeHandle;
using qt::Key;
using qt::Role;

// Three distinct colours, so that painted_in can tell from the vertices which state the handle was
// drawn in.
const qt::Color kHover = qt::Color::rgb(10, 20, 30);
const qt::Color kDrag = qt::Color::rgb(40, 50, 60);
const qt::Color kFocus = qt::Color::rgb(70, 80, 90);

// A strip 4 points wide and 300 high, with x = 202 as its middle. The grab margin of 3 widens the
// area that takes the pointer to 197 to 207. No range is set, so tests that need one add it
// themselves.
ResizeHandle splitter() {
    ResizeHandle h;
    h.rect = {{200, 100}, {204, 400}};
    h.label = "Resize panels";
    h.id = qt::Id::root().with("splitter");
    h.hover_color = kHover;
    h.drag_color = kDrag;
    h.focus_color = kFocus;
    h.grab = 3;
    h.step = 8;
    return h;
}

// Shows one handle each pass and keeps what it reported.
struct Host {
    // The handle lives in the host, so a test can edit it before the first step and use its id to
    // address actions.
    ResizeHandle handle = splitter();
    bool enabled = true;
    bool before = false;  // a button before the handle, so Tab order is known
    // Overwritten in each pass, so it holds just the latest report; total adds up the deltas of
    // all passes and is the one to check after several steps.
    ResizeHandle::Output out;
    float total = 0;
    void ui(qt::Ui& ui) {
        if (before) ui.button("Before");
        ui.add_enabled_ui(enabled, [&](qt::Ui& in) { out = handle.show(in); });
        total += out.delta;
    }
};

// True for any vertex at all, so it speaks for the handle only while the host shows nothing else,
// that is with before left false.
bool painted(const qt::Harness& h) { return !h.output().primitives.vertices.empty(); }

// Fully transparent vertices are skipped, so a colour that is present but invisible does not count
// as painted.
bool painted_in(const qt::Harness& h, qt::Color c) {
    for (const auto& v : h.output().primitives.vertices) {
        if (v.color.r == c.r && v.color.g == c.g && v.color.b == c.b && v.color.a > 0) return true;
    }
    return false;
}

TEST(ResizeHandle, InvalidDescriptionsAreInert) {
    struct Row {
        const char* name;
        void (*edit)(ResizeHandle&);
        bool shown;
    };
    // The rows sit on both sides of each limit: a grab of 4096 is still accepted and 4096.01 is
    // not, and a range may shrink to a single value but not be reversed.
    const Row rows[] = {
        {"valid", [](ResizeHandle&) {}, true},
        {"zero width", [](ResizeHandle& h) { h.rect.max.x = h.rect.min.x; }, false},
        {"zero height", [](ResizeHandle& h) { h.rect.max.y = h.rect.min.y; }, false},
        {"inverted", [](ResizeHandle& h) { std::swap(h.rect.min.x, h.rect.max.x); }, false},
        {"grab 4096", [](ResizeHandle& h) { h.grab = 4096; }, true},
        {"grab 4096.01", [](ResizeHandle& h) { h.grab = 4096.01f; }, false},
        {"grab negative", [](ResizeHandle& h) { h.grab = -1; }, false},
        {"step 0", [](ResizeHandle& h) { h.step = 0; }, false},
        {"range min above max", [](ResizeHandle& h) { h.range = Range{250, 400, 100}; }, false},
        {"range min equals max", [](ResizeHandle& h) { h.range = Range{250, 250, 250}; }, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Host host;
        row.edit(host.handle);
        qt::Harness h([&](qt::Ui& ui) { host.ui(ui); });
        // The handle is shown once before any input, so that the pointer meets something already
        // laid out.
        h.step();
        // Hover, press and drag across it, with an increase request on top.
        h.move_to({202, 250});
        h.step();
        EXPECT_EQ(painted(h), row.shown);
        EXPECT_EQ(h.output().platform.cursor,
                  row.shown ? qt::CursorIcon::ResizeEast : qt::CursorIcon::Default);
        h.press({202, 250});
        h.step();
        h.move_to({240, 250});
        h.act(host.handle.id, qt::AccessAction::Increase);
        h.step();
        h.release({240, 250});
        h.step();
        EXPECT_EQ(h.tree().find(Role::Splitter, "Resize panels") != nullptr, row.shown);
        // The drag gives 240 - 202 = 38 and the increase adds one step of 8, 46 in all. The row
        // with the range 250 to 250 expects 46 too, so these deltas are reported without being
        // clamped to the range.
        EXPECT_EQ(host.total, row.shown ? 38.0f + 8.0f : 0.0f);
        if (!row.shown) {
            // An inert handle still returns a response, but one with an empty rectangle.
            EXPECT_EQ(host.out.response.rect.width(), 0);
            EXPECT_EQ(host.out.response.rect.height(), 0);
        }
    }
    // Non-finite numbers anywhere make it inert too.
    for (auto edit : {+[](ResizeHandle& h) { h.rect.min.x = nan; },
                      +[](ResizeHandle& h) { h.rect.max.y = inf; },
                      +[](ResizeHandle& h) { h.grab = nan; }, +[](ResizeHandle& h) { h.step = inf; },
                      +[](ResizeHandle& h) { h.range = Range{nan, 0, 1}; }}) {
        Host host;
        // The unary plus on each lambda makes it a plain function pointer, which gives the list
        // above a single element type.
        edit(host.handle);
        qt::Harness h([&](qt::Ui& ui) { host.ui(ui); });
        h.step();
        // The request is addressed by id, so it can be sent although the handle has no node in the
        // tree; it must then change nothing.
        h.act(host.handle.id, qt::AccessAction::Increase);
        h.step();
        EXPECT_EQ(host.total, 0);
        EXPECT_EQ(h.tree().find(Role::Splitter, "Resize panels"), nullptr);
    }
}

TEST(ResizeHandle, HitRectangleGrowsAcrossTheStripOnly) {
    struct Row {
        Axis axis;
        qt::Rect rect;
        qt::Vec2 inside, outside;
    };
    // With a grab of 3, x = 197.5 lies 2.5 points before the strip and still hits. The point (202,
    // 99) is a single point past the strip's end and misses, because the margin is not added
    // lengthwise. The second row is the same with the axes swapped.
    const Row rows[] = {
        {Axis::Horizontal, {{200, 100}, {204, 400}}, {197.5f, 250}, {202, 99}},
        {Axis::Vertical, {{100, 200}, {400, 204}}, {250, 206.5f}, {99, 202}},
    };
    for (const auto& row : rows) {
        Host host;
        host.handle.axis = row.axis;
        host.handle.rect = row.rect;
        qt::Harness h([&](qt::Ui& ui) { host.ui(ui); });
        h.step();
        const auto& node = h.get(Role::Splitter, "Resize panels");
        EXPECT_EQ(node.bounds, row.rect.expand2(row.axis == Axis::Horizontal ? qt::Vec2{3, 0}
                                                                             : qt::Vec2{0, 3}));
        // The axis names the direction of the drag, while the reported orientation is that of the
        // bar itself: a strip dragged sideways stands upright.
        EXPECT_EQ(node.orientation, row.axis == Axis::Horizontal ? qt::Orientation::Vertical
                                                                 : qt::Orientation::Horizontal);
        h.move_to(row.inside);
        h.step();
        EXPECT_TRUE(host.out.response.hovered);
        EXPECT_EQ(h.output().platform.cursor, row.axis == Axis::Horizontal
                                                  ? qt::CursorIcon::ResizeEast
                                                  : qt::CursorIcon::ResizeSouth);
        // The hover colour fills the strip itself, not the grab margin.
        EXPECT_TRUE(painted_in(h, kHover));
        h.move_to(row.outside);
        h.step();
        EXPECT_FALSE(host.out.response.hovered);
        EXPECT_FALSE(painted(h));
    }
}

TEST(ResizeHandle, AccessibilityReportsRangeAndAppliesActions) {
    Host host;
    host.handle.range = Range{250, 100, 400};
    qt::Harness h([&](qt::Ui& ui) { host.ui(ui); });
    h.step();
    const auto& n = h.get(Role::Splitter, "Resize panels");
    // The members of Range are given in the order value, minimum, maximum.
    EXPECT_EQ(n.value, 250);
    EXPECT_EQ(n.min, 100);
    EXPECT_EQ(n.max, 400);
    EXPECT_EQ(n.step, 8);
    EXPECT_TRUE(n.supports(qt::AccessAction::Increase));
    EXPECT_TRUE(n.supports(qt::AccessAction::Decrease));
    EXPECT_TRUE(n.supports(qt::AccessAction::SetValue));
    EXPECT_TRUE(n.supports(qt::AccessAction::Focus));

    struct Row {
        const char* name;
        bool invert;
        qt::AccessAction action;
        std::optional<double> number;
        float delta;
    };
    // Each delta assumes a drag of 240 - 202 = 38 in the same frame. Setting 500 clamps to 400,
    // and 400 - 250 = 150 replaces the drag; invert turns that into -150. A set-value with no
    // number or with NaN is ignored entirely, so the 38 stays. An inverted increase gives 38 - 8 =
    // 30, as only the step changes sign.
    const Row rows[] = {
        {"set 500 clamps to 400", false, qt::AccessAction::SetValue, 500.0, 150},
        {"set 500 inverted", true, qt::AccessAction::SetValue, 500.0, -150},
        {"set 0 clamps to 100", false, qt::AccessAction::SetValue, 0.0, -150},
        {"set without number", false, qt::AccessAction::SetValue, std::nullopt, 38},
        {"set NaN", false, qt::AccessAction::SetValue, std::nan(""), 38},
        {"increase", false, qt::AccessAction::Increase, std::nullopt, 38 + 8},
        {"decrease", false, qt::AccessAction::Decrease, std::nullopt, 38 - 8},
        {"increase inverted", true, qt::AccessAction::Increase, std::nullopt, 38 - 8},
        {"decrease inverted", true, qt::AccessAction::Decrease, std::nullopt, 38 + 8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new host and harness for each row, so that no drag, focus or value carries over from
        // the row before.
        Host host2;
        host2.handle.range = Range{250, 100, 400};
        host2.handle.invert = row.invert;
        qt::Harness g([&](qt::Ui& ui) { host2.ui(ui); });
        g.step();
        // The press needs a frame of its own: the drag must already be under way when the motion
        // and the request arrive together.
        g.press({202, 250});
        g.step();
        // The drag and the request arrive in the same frame: the drag is never inverted, and a
        // set-value drops it.
        g.move_to({240, 250});
        g.act(host2.handle.id, row.action, row.number);
        g.step();
        EXPECT_EQ(host2.out.delta, row.delta);
        EXPECT_EQ(host2.out.response.changed(), row.delta != 0);
        g.release({240, 250});
        g.step();
    }

    // Without a range a set-value is taken and ignored, and no value is reported.
    Host plain;
    qt::Harness p([&](qt::Ui& ui) { plain.ui(ui); });
    p.step();
    EXPECT_FALSE(p.get(Role::Splitter, "Resize panels").value);
    EXPECT_FALSE(p.get(Role::Splitter, "Resize panels").supports(qt::AccessAction::SetValue));
    // Sent even though the node does not offer the action, to show that the handle itself copes
    // with it when there is no range to clamp to.
    p.act(plain.handle.id, qt::AccessAction::SetValue, 300.0);
    p.step();
    EXPECT_EQ(plain.total, 0);
}

TEST(ResizeHandle, ArrowKeysStepOncePerFrameOnTheirOwnAxis) {
    Host host;
    host.before = true;
    qt::Harness h([&](qt::Ui& ui) { host.ui(ui); });
    h.step();
    // The first Tab lands on the "Before" button and the second on the handle.
    h.key(Key::Tab);
    h.key(Key::Tab);
    h.step();
    ASSERT_TRUE(host.out.response.has_focus);
    h.step();  // the handle keeps its arrows from the frame after it has focus
    EXPECT_TRUE(painted_in(h, kFocus));
    struct Row {
        const char* name;
        std::vector<std::pair<Key, qt::Modifiers>> presses;
        float delta;
    };
    // What counts is whether a direction was pressed in the frame, not how often: three presses of
    // right still give 8. Left and right together cancel to 0. Ctrl blocks the step, while shift
    // leaves it as it is.
    const Row rows[] = {
        {"right", {{Key::ArrowRight, {}}}, 8},
        {"right with repeats", {{Key::ArrowRight, {}}, {Key::ArrowRight, {}}, {Key::ArrowRight, {}}}, 8},
        {"left left", {{Key::ArrowLeft, {}}, {Key::ArrowLeft, {}}}, -8},
        {"left and right", {{Key::ArrowLeft, {}}, {Key::ArrowRight, {}}}, 0},
        {"up is the other axis", {{Key::ArrowUp, {}}}, 0},
        {"ctrl+right", {{Key::ArrowRight, qt::Modifiers::ctrl_only()}}, 0},
        {"shift+right", {{Key::ArrowRight, qt::Modifiers::shift_only()}}, 8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Pushed as raw events so that several presses of one key fall in a single frame with no
        // release between them.
        for (auto [k, m] : row.presses) h.push(qt::event::KeyChanged{k, k, true, true, m});
        h.step();
        EXPECT_EQ(host.out.delta, row.delta);
        // The keys are released and a frame is run, so the next row starts with nothing held down.
        for (auto [k, m] : row.presses) h.key_up(k, m);
        h.step();
    }
    // Tab still leaves it.
    h.key(Key::Tab);
    h.step();
    EXPECT_FALSE(host.out.response.has_focus);
}

TEST(ResizeHandle, DragMovesAndGivesBackFocusItGave) {
    Host host;
    host.before = true;
    qt::Harness h([&](qt::Ui& ui) { host.ui(ui); });
    h.step();
    h.move_to({202, 250});
    h.step();
    EXPECT_TRUE(painted_in(h, kHover));
    h.press({202, 250});
    h.step();
    h.move_to({230, 250});
    h.step();
    EXPECT_TRUE(h.ctx().has_focus(host.handle.id));
    // The delta is the motion since the previous frame, not since the press: 230 - 202 = 28 here,
    // then 215 - 230 = -15. The change in y from 250 to 260 has no effect on a horizontal handle.
    EXPECT_EQ(host.out.delta, 28);
    h.move_to({215, 260});
    h.step();
    EXPECT_EQ(host.out.delta, -15);
    EXPECT_TRUE(painted_in(h, kDrag));
    h.release({215, 260});
    h.step();
    // 28 - 15 = 13, which is also the distance from the press at 202 to the release at 215. The
    // release adds nothing of its own.
    EXPECT_EQ(host.total, 13);
    // Focus is looked at one frame after the release has been handled; the second drag below waits
    // just as long, so the two outcomes can be compared.
    h.step();
    EXPECT_FALSE(h.ctx().has_focus(host.handle.id)) << "focus came only from the drag";

    // Focused by Tab before the drag: it keeps focus afterwards.
    h.key(Key::Tab);
    h.key(Key::Tab);
    h.step();
    ASSERT_TRUE(h.ctx().has_focus(host.handle.id));
    // The handle already has focus at this press, so the drag has none to give and must not take
    // it away at the end.
    h.press({202, 250});
    h.step();
    h.move_to({190, 250});
    h.step();
    h.release({190, 250});
    h.step();
    h.step();
    EXPECT_TRUE(h.ctx().has_focus(host.handle.id));
}

TEST(ResizeHandle, DisabledKeepsLabelAndRoleWithoutActionsPaintOrChange) {
    Host host;
    host.enabled = false;
    host.handle.range = Range{250, 100, 400};
    qt::Harness h([&](qt::Ui& ui) { host.ui(ui); });
    h.step();
    h.move_to({202, 250});
    h.step();
    // Unlike an invalid handle, which leaves the tree altogether, a disabled one keeps its node
    // and is marked as disabled.
    const auto& n = h.get(Role::Splitter, "Resize panels");
    EXPECT_TRUE(n.disabled);
    EXPECT_TRUE(n.actions.empty());
    EXPECT_FALSE(painted(h));
    EXPECT_EQ(h.output().platform.cursor, qt::CursorIcon::Default);
    h.press({202, 250});
    h.step();
    h.move_to({240, 250});
    h.act(host.handle.id, qt::AccessAction::Increase);
    h.act(host.handle.id, qt::AccessAction::SetValue, 300.0);
    h.step();
    h.release({240, 250});
    h.step();
    // Covers three ways of changing the size at once: the drag, the increase and the set-value.
    // The last has a valid range and a number inside it, so it is being disabled that stops it.
    EXPECT_EQ(host.total, 0);
}

}  // namespace

}  // namespace resize_test
