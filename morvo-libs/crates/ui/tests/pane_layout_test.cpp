// The pane host's layout pass: where docked panes go and how wide they are, what a splitter
// drag asks for, floating panes in their frames, and the requests a frame returns.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "morvo_ui/panes.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace pane_layout_test {

namespace {

namespace qt = quorvant_toolkit;
namespace panes = morvo_ui::panes;
using panes::Place;
using panes::detail::DockInput;
using qt::Rect;
using qt::Role;

// Tests the layout arithmetic by calling layout_docks and dragged_width directly, then runs a
// whole pane host in a headless harness. In the harness tests each frame hands Host::shown to the
// pane host, which returns the remaining area and a list of requests. A splitter drag changes no
// stored width by itself: apply_resizes writes the requested width back into shown, and the
// following frame lays out with it. The order step, apply, step therefore matters wherever a test
// reads positions after a drag.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

enum class Pane { Tools, Inspector };

// Each body draws one button whose label names its pane, so a test can find a given pane's body in
// the tree. Moving is off by default; the floating test turns it on before its first frame,
// because the pane menu lists places only for movable panes.
class Content final : public panes::PaneContent<Pane> {
public:
    bool can_move = false;
    std::string title(const Pane& p) override { return p == Pane::Tools ? "Tools" : "Inspector"; }
    void body(const Pane& p, qt::Ui& ui) override {
        ui.button(p == Pane::Tools ? "Tools body" : "Inspector body");
    }
    bool movable() const override { return can_move; }
    bool closable() const override { return true; }
};

// Must be declared before the harness that draws it, since the harness callback holds a reference
// to it.
struct Host {
    panes::PaneHost<Pane> host{panes::PaneLabels::defaults(), {8, 8, 8, 8}};
    Content content;
    std::vector<panes::Shown<Pane>> shown;
    panes::PaneHost<Pane>::Output out;
    std::vector<panes::PaneRequest<Pane>> all;

    void ui(qt::Ui& ui) {
        out = host.show(ui, shown, content);
        // The next frame overwrites out, so requests are also gathered here; a test that runs
        // several frames can still see one that appeared in an earlier frame.
        all.insert(all.end(), out.requests.begin(), out.requests.end());
    }
    // Keeps the widths the last frame asked for, as an application would.
    void apply_resizes() {
        // Reads only the newest frame's requests, so it has to run after each step that may carry
        // a resize. Other request kinds are skipped, and if one pane is resized twice in a frame
        // the later width stays.
        for (const auto& r : out.requests) {
            if (const auto* rs = std::get_if<panes::PaneRequest<Pane>::Resize>(&r.what)) {
                for (auto& s : shown) {
                    if (s.pane == rs->pane) s.width = rs->width;
                }
            }
        }
    }
};

TEST(PaneLayout, DocksByPlaceAndClampsWidths) {
    const Rect area{{0, 0}, {1000, 600}};
    struct Row {
        const char* name;
        Rect area;
        std::vector<DockInput> docks;
        // Slots come back in the order of the input, not from left to right: with End listed
        // before Start, the first slot is 700 to 1000 and the second 0 to 300.
        std::vector<std::pair<float, float>> want;  // each slot's x range
        std::pair<float, float> remaining;
    };
    // Each dock is place, width, minimum, maximum. A width of 900 with a maximum of 520 gives 1000
    // - 520 = 480 as the left edge. The minimum yields when space runs out: after a 500 wide pane
    // in a 600 wide area, the next one gets 100 although its minimum is 260.
    const Row rows[] = {
        {"Start from the left, End from the right",
         area, {{Place::Start, 272, 240, 520}, {Place::End, 330, 260, 520}},
         {{0, 272}, {670, 1000}}, {272, 670}},
        {"the first pane on an edge is the outermost",
         area, {{Place::End, 272, 240, 520}, {Place::End, 330, 260, 520}},
         {{728, 1000}, {398, 728}}, {0, 398}},
        {"End panes listed before Start panes still lay out after them",
         area, {{Place::End, 300, 260, 520}, {Place::Start, 300, 240, 520}},
         {{700, 1000}, {0, 300}}, {300, 700}},
        {"a width that is not finite lays out at the minimum",
         area, {{Place::End, kNan, 260, 520}, {Place::Start, kInf, 240, 520}},
         {{740, 1000}, {0, 240}}, {240, 740}},
        {"widths are clamped to the limits",
         area, {{Place::End, 900, 260, 520}, {Place::Start, 10, 240, 520}},
         {{480, 1000}, {0, 240}}, {240, 480}},
        {"the host's width caps the maximum, never below the minimum",
         Rect{{0, 0}, {250, 600}}, {{Place::End, 330, 260, 520}},
         {{0, 250}}, {0, 0}},
        {"a later pane gets only the room left",
         Rect{{0, 0}, {600, 600}}, {{Place::Start, 500, 240, 520}, {Place::End, 330, 260, 520}},
         {{0, 500}, {500, 600}}, {500, 500}},
        {"an offset area",
         Rect{{50, 10}, {1050, 610}}, {{Place::End, 330, 260, 520}}, {{720, 1050}}, {50, 720}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto layout = panes::detail::layout_docks(row.area, row.docks, 1.0f);
        // Stops the row here on a wrong count, because the loop below indexes both lists.
        ASSERT_EQ(layout.slots.size(), row.want.size());
        for (std::size_t i = 0; i < row.want.size(); ++i) {
            SCOPED_TRACE(i);
            // Exact comparison works since the expected edges are whole numbers that a float holds
            // exactly.
            EXPECT_EQ(layout.slots[i].rect.min.x, row.want[i].first);
            EXPECT_EQ(layout.slots[i].rect.max.x, row.want[i].second);
            EXPECT_EQ(layout.slots[i].rect.min.y, row.area.min.y);
            EXPECT_EQ(layout.slots[i].rect.max.y, row.area.max.y);
        }
        // What remains lies between the innermost Start pane and the innermost End pane; when
        // nothing is left both edges coincide, as in 500 to 500.
        EXPECT_EQ(layout.remaining.min.x, row.remaining.first);
        EXPECT_EQ(layout.remaining.max.x, row.remaining.second);
    }
}

TEST(PaneLayout, DraggedWidthFollowsTheEdgeWithinLimits) {
    // The drag starts from the slot's laid out width, 1000 - 670 = 330, with limits 260 and 520
    // and a room of 1000 that does not bind at first.
    panes::detail::DockSlot slot{Rect{{670, 0}, {1000, 600}}, 260, 520, 1000};
    struct Row {
        const char* name;
        Place place;
        float delta;
        float want;
    };
    // The place decides the sign of the movement: an End pane moved by -40 becomes 330 + 40 = 370.
    // Clamping handles the far cases, 630 down to 520 and 30 up to 260. The result is a whole
    // number, so 330.5 gives 331 and 330.49 gives 330.
    const Row rows[] = {
        {"an End pane grows with a leftward movement", Place::End, -40, 370},
        {"and shrinks with a rightward one", Place::End, 40, 290},
        {"a Start pane grows with a rightward movement", Place::Start, 40, 370},
        {"far left stops at the maximum", Place::End, -300, 520},
        {"far right stops at the minimum", Place::End, 300, 260},
        {"halves go away from zero", Place::Start, 0.5f, 331},
        {"just under a half goes down", Place::Start, 0.49f, 330},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(panes::detail::dragged_width(slot, row.place, row.delta), row.want);
    }
    // Room now binds before the maximum: 330 + 300 = 630 is cut to 400, not to 520.
    slot.room = 400;
    EXPECT_EQ(panes::detail::dragged_width(slot, Place::End, -300), 400)
        << "no wider than the room there was";
}

TEST(PaneHostShow, SplitterDragsAskForWidthsAndTheDocumentGetsTheRest) {
    Host host;
    host.shown = {{11, std::nullopt, Place::End, Pane::Tools, 272, 240, 520},
                  {22, std::nullopt, Place::End, Pane::Inspector, 330, 260, 520}};
    qt::Harness h([&](qt::Ui& ui) { host.ui(ui); }, {1200, 700});
    h.step();
    // From the right edge: Tools, then the Inspector, then what is left. A title bar's drag
    // area starts at the pane's left edge.
    auto left = [&](const char* label) { return h.get(Role::Button, label).bounds.min.x; };
    // Measures the Inspector as the distance between the two left edges, which holds only while
    // Tools sits directly to its right.
    auto inspector_width = [&] { return left("Move Tools pane") - left("Move Inspector pane"); };
    // 1200 - 272 = 928 for Tools, the outermost pane as it is listed first, then 928 - 330 = 598
    // for the Inspector.
    EXPECT_EQ(left("Move Tools pane"), 928);
    EXPECT_EQ(left("Move Inspector pane"), 598);
    EXPECT_EQ(host.out.remaining, (Rect{{0, 0}, {598, 700}}));
    h.get(Role::Button, "Inspector body");

    // The Inspector's splitter sits on its inner (left) edge; the second splitter in order.
    auto splitters = h.tree().find_all(Role::Splitter);
    // The code below indexes the second splitter, so a wrong count has to end the test.
    ASSERT_EQ(splitters.size(), 2u);
    EXPECT_EQ(splitters[1]->label, "Resize pane");
    const qt::Vec2 grip = splitters[1]->bounds.center();
    EXPECT_EQ(grip.x, 598);
    auto drag_by = [&](float dx) {
        // Looked up afresh for each drag, because the previous one moved the splitter along with
        // the pane's edge.
        const qt::Vec2 from = h.tree().find_all(Role::Splitter)[1]->bounds.center();
        h.press(from);
        // Press, move and release each get a frame of their own, so the drag is seen in stages.
        h.step();
        h.move_to({from.x + dx, from.y});
        h.step();
        // Applied in the middle of the drag as well as after the release, as the request list of
        // this frame is gone after the next step.
        host.apply_resizes();
        h.release({from.x + dx, from.y});
        h.step();
        host.apply_resizes();
    };
    // Drops the requests of the first frame, so the loop below judges the drag alone.
    host.all.clear();
    drag_by(-300);
    // 330 + 300 = 630 would pass the maximum, so the width stops at 520.
    EXPECT_EQ(host.shown[1].width, 520);
    ASSERT_FALSE(host.all.empty());
    bool resized = false;
    for (const auto& r : host.all) {
        if (const auto* rs = std::get_if<panes::PaneRequest<Pane>::Resize>(&r.what)) {
            EXPECT_EQ(rs->pane, Pane::Inspector);
            resized = true;
        }
    }
    EXPECT_TRUE(resized);
    // The width was written after the last frame had been laid out; only another frame shows it.
    h.step();
    EXPECT_EQ(inspector_width(), 520);
    drag_by(300);
    // 520 - 300 = 220 lies under the minimum, so the width stops at 260.
    EXPECT_EQ(host.shown[1].width, 260);
    h.step();
    EXPECT_EQ(inspector_width(), 260);
    EXPECT_EQ(host.shown[0].width, 272) << "the Tools pane kept its width";
}

TEST(PaneHostShow, PressesAndMovesBecomeRequestsAndMovesAreKept) {
    Host host;
    host.content.can_move = true;
    host.shown = {{11, std::nullopt, Place::Start, Pane::Tools, 272, 240, 520}};
    qt::Harness h([&](qt::Ui& ui) { host.ui(ui); }, {1000, 800});
    h.step();
    // A press in the body makes the pane the focused one.
    h.click({100, 400});
    h.step();
    ASSERT_EQ(host.out.requests.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<panes::PaneRequest<Pane>::Focused>(host.out.requests[0].what));

    // Float through the pane menu: the host keeps the pane floating from the next frame on, in
    // a frame of its own with the title bar and eight handles.
    h.act(h.get(Role::Button, "Pane options").id, qt::AccessAction::Click);
    h.run(2);
    h.click_node(Role::MenuItem, "Float");
    h.step();
    h.run(2);
    const auto& drag = h.get(Role::Button, "Move Tools pane");
    // The default floating size is 270 by 480, placed 75 % across and 30 % down the free space:
    // (1000 - 270) * 0.75 = 547.5, rounded to 548, and (800 - 480) * 0.3 = 96. The drag area
    // starts 4 below the frame's top.
    EXPECT_EQ(drag.bounds.min, (qt::Vec2{548, 96 + 4}));
    EXPECT_EQ(drag.bounds.height(), 24);
    // The application's entry still says Start here, so the full area proves that the host's kept
    // move is the one in use.
    EXPECT_EQ(host.out.remaining, (Rect{{0, 0}, {1000, 800}})) << "nothing docked";
    std::size_t handles = 0;
    // Handles share their label with the docked splitter and differ by role, hence the count over
    // buttons only. Each match adds one.
    for (const auto* n : h.tree().find_all(Role::Button)) handles += n->label == "Resize pane";
    EXPECT_EQ(handles, 8u);
    EXPECT_TRUE(h.tree().find_all(Role::Splitter).empty()) << "no splitter beside a floating pane";

    // An application that gives another place wins over the kept one.
    host.shown[0].place = Place::End;
    h.step();
    // Docked at End again with its width of 272: 1000 - 272 = 728.
    EXPECT_EQ(h.get(Role::Button, "Move Tools pane").bounds.min.x, 728);
    EXPECT_EQ(host.out.remaining, (Rect{{0, 0}, {728, 800}}));
}

TEST(PaneHostShow, NoPaneLeavesTheWholeArea) {
    Host host;
    qt::Harness h([&](qt::Ui& ui) { host.ui(ui); }, {300, 200});
    h.step();
    EXPECT_EQ(host.out.remaining, (Rect{{0, 0}, {300, 200}}));
    EXPECT_TRUE(host.out.requests.empty());
}

}  // namespace

}  // namespace pane_layout_test
