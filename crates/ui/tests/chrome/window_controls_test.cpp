// The window's own controls: the resize zones, the buttons and the repair of the pointer state
// after the window manager took a drag.

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/input.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/platform/window_controls.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace window_controls_test {

namespace {

namespace qt = quorvant_toolkit;
namespace wc = quorvant_ui::platform::window_controls;
using D = qt::ResizeDirection;

// Takes two corners, not an origin and a size: r(1424, 0, 1440, 5) is 16 wide and 5 high.
qt::Rect r(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

// Compares floats exactly. The expected edges are whole numbers, which a float holds without
// rounding, so a zone that is off by any fraction fails.
bool same(qt::Rect a, qt::Rect b) {
    return a.min.x == b.min.x && a.min.y == b.min.y && a.max.x == b.max.x && a.max.y == b.max.y;
}

// The rim is 5 thick and a corner reaches 16 along both of its sides. A corner is an L of two
// rects that touch without overlapping: north-west has (0, 0)-(16, 5) on top and (0, 5)-(5, 16)
// under it. The sides take what is left, so north runs from 16 to 1440 - 16 = 1424.
TEST(ResizeZones, TwelveZonesInOrderFor1440By920) {
    const std::vector<wc::Zone> want{
        {1, D::NorthWest, r(0, 0, 16, 5)},       {2, D::NorthWest, r(0, 5, 5, 16)},
        {3, D::NorthEast, r(1424, 0, 1440, 5)},  {4, D::NorthEast, r(1435, 5, 1440, 16)},
        {5, D::SouthWest, r(0, 915, 16, 920)},   {6, D::SouthWest, r(0, 904, 5, 915)},
        {7, D::SouthEast, r(1424, 915, 1440, 920)}, {8, D::SouthEast, r(1435, 904, 1440, 915)},
        {9, D::North, r(16, 0, 1424, 5)},        {10, D::South, r(16, 915, 1424, 920)},
        {11, D::West, r(0, 16, 5, 904)},         {12, D::East, r(1435, 16, 1440, 904)},
    };
    const auto got = wc::zones(r(0, 0, 1440, 920));
    // Has to stop the test on a mismatch, because the loop below indexes got up to the size of
    // want.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].number);
        EXPECT_EQ(got[i].number, want[i].number);
        EXPECT_EQ(got[i].direction, want[i].direction);
        EXPECT_TRUE(same(got[i].rect, want[i].rect));
    }
}

// At 30 wide the north zone would run from 16 to 30 - 16 = 14, so it is dropped together with the
// south one. The other zones keep their numbers: west and east stay 11 and 12 and don't move up to
// 9 and 10.
TEST(ResizeZones, ANarrowWindowKeepsItsCornersButHasNoNorthOrSouthZone) {
    std::vector<int> numbers;
    for (const auto& z : wc::zones(r(0, 0, 30, 400))) numbers.push_back(z.number);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 11, 12}));
    // Exactly 32 wide leaves the north and south zones empty too; 33 brings them back.
    EXPECT_EQ(wc::zones(r(0, 0, 32, 400)).size(), 10u);
    // Here the north zone runs from 16 to 33 - 16 = 17, a strip one unit wide.
    EXPECT_EQ(wc::zones(r(0, 0, 33, 400)).size(), 12u);
}

// Counts the resize commands of one frame. The direction is that of the last one found, and it
// stays untouched when there is none, so the caller's starting value shows through.
int resizes(const qt::FullOutput& out, D* direction = nullptr) {
    int n = 0;
    for (const auto& c : out.platform.commands) {
        if (c.kind != qt::WindowCommand::Kind::BeginResize) continue;
        ++n;
        if (direction) *direction = c.direction;
    }
    return n;
}

// Drags from the south-east corner of an 800 × 600 window in the given mode.
int drag_corner(qt::WindowMode mode, D* direction, bool* marked = nullptr) {
    qt::Harness h(
        [mode](qt::Ui& ui) {
            // The frame's own facts are copied and only the mode is replaced. This must come
            // before resize_edges in the same frame, since that call is to work with the mode
            // under test.
            qt::WindowFacts f = ui.ctx().window();
            f.mode = mode;
            ui.ctx().set_window_facts(f);
            wc::resize_edges(ui.ctx());
        },
        {800, 600});
    h.step();
    // In an 800 × 600 window, zone 7 covers (784, 595) to (800, 600), so this point is inside the
    // south-east corner.
    h.move_to({797, 597});
    h.step();
    h.press({797, 597});
    h.step();
    // Two drag frames are summed, so a command sent again on the second move would give 2 where
    // the test expects 1.
    int n = 0;
    h.move_to({790, 590});
    n += resizes(h.step(), direction);
    h.move_to({770, 570});
    n += resizes(h.step(), direction);
    if (marked) *marked = wc::grab_pending(h.ctx());
    return n;
}

TEST(ResizeZones, ADragOnACornerHandsAResizeToTheWindowManager) {
    // Starts on a direction that the drag must not produce, so a value that was never written
    // can't pass.
    D direction = D::North;
    bool marked = false;
    EXPECT_EQ(drag_corner(qt::WindowMode::Normal, &direction, &marked), 1);
    EXPECT_EQ(direction, D::SouthEast);
    EXPECT_TRUE(marked);
    EXPECT_EQ(drag_corner(qt::WindowMode::Maximized, nullptr), 0);
    EXPECT_EQ(drag_corner(qt::WindowMode::Fullscreen, nullptr), 0);
}

// ---- the release after a hand-over ----

qt::Event press(float x) { return qt::event::PointerButtonChanged{{x, 1}, qt::PointerButton::Primary, true, {}}; }
// The button and move helpers put y at 1. shape() relies on that to tell a row's own release from
// an inserted one.
qt::Event release(float x) { return qt::event::PointerButtonChanged{{x, 1}, qt::PointerButton::Primary, false, {}}; }
qt::Event moved(float x) { return qt::event::PointerMoved{{x, 1}}; }
qt::Event gone() { return qt::event::PointerGone{}; }

// The events as letters: m moved, p press, r release (R: the inserted one, at the pointer's
// last position), g gone.
std::string shape(const std::vector<qt::Event>& events) {
    std::string s;
    for (const auto& e : events) {
        if (std::holds_alternative<qt::event::PointerMoved>(e)) s += 'm';
        if (std::holds_alternative<qt::event::PointerGone>(e)) s += 'g';
        if (const auto* b = std::get_if<qt::event::PointerButtonChanged>(&e)) {
            // Position matters for releases alone: y = 1 comes from the helpers above, anything
            // else was inserted.
            s += b->pressed ? 'p' : (b->pos.y == 1 ? 'r' : 'R');
        }
    }
    return s;
}

TEST(ReleaseAfterGrab, ExactlyOnePrimaryReleaseInTheRightPlace) {
    struct Row {
        const char* what;
        bool marked;
        std::vector<qt::Event> events;
        const char* want;
    };
    // Together the rows fix the place of the release: before the first press or the pointer's
    // leaving, whichever applies, else at the end. A release already in the batch means none is
    // added, even after a press, but one that follows the leaving is pulled in front of it.
    const Row rows[] = {
        {"no hand-over: nothing changes", false, {moved(1)}, "m"},
        {"no events: a release at the end", true, {}, "R"},
        {"moves only: at the end", true, {moved(1), moved(2)}, "mmR"},
        {"before the first press", true, {moved(1), press(2), moved(3)}, "mRpm"},
        {"a later release stays alone", true, {moved(1), press(2), release(3)}, "mpr"},
        {"at the pointer leaving", true, {moved(1), gone(), press(2)}, "mRgp"},
        {"a release after the pointer left moves before it", true, {moved(1), gone(), release(2)}, "mrg"},
        {"a release already there stays alone", true, {moved(1), release(2)}, "mr"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        qt::Context ctx;
        // The pointer was last seen at (40, 30).
        qt::RawInput first;
        first.screen_rect = r(0, 0, 200, 100);
        first.events.push_back(qt::event::PointerMoved{{40, 30}});
        (void)ctx.run(first, [](qt::Ui&) {});
        if (row.marked) {
            qt::RawInput in;
            (void)ctx.run(in, [](qt::Ui& ui) {
                // Sets the mark within a frame of its own, so it is pending when the next batch of
                // events arrives.
                wc::desktop_grab(ui.ctx(), qt::WindowCommand::start_drag());
            });
        }
        qt::RawInput in;
        in.events = row.events;
        // Edits the batch in place between frames; the batch is inspected afterwards and never
        // run.
        wc::release_after_desktop_grab(ctx, in);
        EXPECT_EQ(shape(in.events), row.want);
        // One call uses up the mark, also in the rows where no release had to be inserted.
        EXPECT_FALSE(wc::grab_pending(ctx));
        for (const auto& e : in.events) {
            const auto* b = std::get_if<qt::event::PointerButtonChanged>(&e);
            // Selects the inserted release by its y and checks that it took the x of the last
            // known position, 40.
            if (b && !b->pressed && b->pos.y != 1) {
                EXPECT_EQ(b->pos.x, 40);
            }
        }
    }
}

// ---- the buttons ----

struct ButtonsRig {
    // Read again in each frame, so a test can change it between steps. It is declared before the
    // harness and is therefore initialised first. The harness callback holds a pointer to this
    // rig, so the rig must stay where it was built.
    qt::WindowMode mode = qt::WindowMode::Normal;
    qt::Harness h{[this](qt::Ui& ui) {
                      qt::WindowFacts f = ui.ctx().window();
                      f.mode = mode;
                      ui.ctx().set_window_facts(f);
                      const wc::Button all[] = {wc::Button::Minimize, wc::Button::Maximize,
                                                wc::Button::Close};
                      ui.horizontal([&](qt::Ui& row) { wc::buttons(row, all); });
                  },
                  {400, 100}};
    // Searches the harness's current output, so ask after the step that handles the input. Gives
    // the first command of that kind, or null.
    const qt::WindowCommand* sent(qt::WindowCommand::Kind kind) {
        for (const auto& c : h.output().platform.commands) {
            if (c.kind == kind) return &c;
        }
        return nullptr;
    }
};

TEST(WindowButtons, EachButtonSendsItsCommand) {
    ButtonsRig rig;
    rig.h.step();
    const auto min = rig.h.get(qt::Role::Button, "Minimize");
    const auto max = rig.h.get(qt::Role::Button, "Maximize");
    const auto close = rig.h.get(qt::Role::Button, "Close");
    EXPECT_EQ(min.bounds.width(), 24);
    EXPECT_EQ(max.bounds.min.x - min.bounds.max.x, 6);
    EXPECT_EQ(close.bounds.min.x - max.bounds.max.x, 6);
    rig.h.click_node(qt::Role::Button, "Minimize");
    rig.h.step();
    EXPECT_TRUE(rig.sent(qt::WindowCommand::Kind::Minimize));
    rig.h.click_node(qt::Role::Button, "Maximize");
    rig.h.step();
    ASSERT_TRUE(rig.sent(qt::WindowCommand::Kind::Maximize));
    // Maximize and restore share one command kind; the flag is true for maximize and false for
    // restore.
    EXPECT_TRUE(rig.sent(qt::WindowCommand::Kind::Maximize)->flag);
    rig.h.click_node(qt::Role::Button, "Close");
    rig.h.step();
    EXPECT_TRUE(rig.sent(qt::WindowCommand::Kind::Close));
}

TEST(WindowButtons, AMaximizedWindowOffersRestoreAndTheKeyboardActivatesIt) {
    ButtonsRig rig;
    rig.mode = qt::WindowMode::Maximized;
    rig.h.step();
    EXPECT_TRUE(rig.h.tree().find(qt::Role::Button, "Restore"));
    EXPECT_FALSE(rig.h.tree().find(qt::Role::Button, "Maximize"));
    // Focus from the keyboard, then Enter.
    rig.h.act(rig.h.get(qt::Role::Button, "Restore").id, qt::AccessAction::Focus);
    rig.h.step();
    rig.h.key(qt::Key::Enter);
    rig.h.step();
    ASSERT_TRUE(rig.sent(qt::WindowCommand::Kind::Maximize));
    EXPECT_FALSE(rig.sent(qt::WindowCommand::Kind::Maximize)->flag);
    // Once the window is back to normal, the same button reads "Maximize" again.
    rig.mode = qt::WindowMode::Normal;
    // Nothing in the rig reacts to the command it sent, so the test sets the mode itself and needs
    // another frame before the label can change.
    rig.h.step();
    EXPECT_TRUE(rig.h.tree().find(qt::Role::Button, "Maximize"));
}

}  // namespace

}  // namespace window_controls_test
