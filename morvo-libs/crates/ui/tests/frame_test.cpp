// Floating frame resizing: the handle table, the anchored resize with its clamps and refusals,
// and drags, Escape, focus loss and arrow nudges through the headless harness.

#include "morvo_ui/docking/chrome.hpp"
#include "morvo_ui/docking/resize.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace frame_test {

namespace {

namespace qt = quorvant_toolkit;
namespace chrome = morvo_ui::docking::chrome;
using morvo_ui::docking::resize::AnchoredResize;
using morvo_ui::docking::resize::Direction;
using qt::Rect;
using qt::Vec2;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

TEST(FloatingFrame, HandlesOfA300By200Frame) {
    auto hs = chrome::frame_handles({{0, 0}, {300, 200}});
    struct Row {
        std::string_view name;
        Rect rect;
        Direction dir;
    };
    // Edges are 4 points thick and stop 12 short of the corners. The bottom corners are 12 × 12
    // but the top ones only 4 high. In a direction, -1 is left or up, 1 is right or down, and 0
    // leaves that axis alone. Rows are matched by index, so the order of the handles is checked
    // too.
    const Row rows[] = {
        {"resize", {{288, 188}, {300, 200}}, {1, 1}},
        {"resize-left", {{0, 12}, {4, 188}}, {-1, 0}},
        {"resize-right", {{296, 12}, {300, 188}}, {1, 0}},
        {"resize-bottom", {{12, 196}, {288, 200}}, {0, 1}},
        {"resize-bottom-left", {{0, 188}, {12, 200}}, {-1, 1}},
        {"resize-top", {{12, 0}, {288, 4}}, {0, -1}},
        {"resize-top-left", {{0, 0}, {12, 4}}, {-1, -1}},
        {"resize-top-right", {{288, 0}, {300, 4}}, {1, -1}},
    };
    ASSERT_EQ(std::size(rows), hs.size());
    for (std::size_t i = 0; i < hs.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(hs[i].name, rows[i].name);
        EXPECT_EQ(hs[i].rect, rows[i].rect);
        EXPECT_EQ(hs[i].direction, rows[i].dir);
    }
}

// Shows a frame's handles each pass and applies the rectangle they ask for, as the pane host
// does.
struct Host {
    Rect frame{{100, 100}, {400, 300}};
    Rect bounds{{0, 0}, {800, 600}};
    // The maximum is far beyond the bounds, so unless a test changes it, only the bounds limit how
    // far the frame grows.
    chrome::FloatingFrame f{{10, 160}, {1e6f, 1e6f}, "Resize pane", qt::Id::root().with("frame")};
    chrome::FrameResponse last;
    void ui(qt::Ui& ui) {
        chrome::TitleStyle st;
        st.focus_color = qt::Color::rgb(0, 90, 200);
        last = f.handles(ui, frame, bounds, st);
        // Empty when no change is asked for. Otherwise the new rectangle becomes the frame that
        // the next pass starts from.
        if (last.rect) frame = *last.rect;
    }
};

TEST(FloatingFrame, SkipsHandlesWithoutRoomOrWithUnusableRectangles) {
    struct Row {
        const char* name;
        Rect frame;
        std::vector<std::string_view> shown;
    };
    // An edge fills what two 12-point corners leave, so a side of 24 leaves it nothing. At
    // 2,000,000 wide the top and bottom edges would be 1,999,976 long and are skipped, while the
    // small corners and the side edges stay.
    const Row rows[] = {
        {"300 × 200", {{0, 0}, {300, 200}},
         {"resize", "resize-left", "resize-right", "resize-bottom", "resize-bottom-left",
          "resize-top", "resize-top-left", "resize-top-right"}},
        {"24 wide: no top or bottom edge", {{0, 0}, {24, 200}},
         {"resize", "resize-left", "resize-right", "resize-bottom-left", "resize-top-left",
          "resize-top-right"}},
        {"24 high: no side edges", {{0, 0}, {300, 24}},
         {"resize", "resize-bottom", "resize-bottom-left", "resize-top", "resize-top-left",
          "resize-top-right"}},
        {"over a million points wide", {{0, 0}, {2'000'000, 200}},
         {"resize", "resize-left", "resize-right", "resize-bottom-left", "resize-top-left",
          "resize-top-right"}},
        // The clamps pick the finite side, so three handles stay; they cannot start a resize.
        {"not finite", {{kNan, 0}, {300, 200}}, {"resize", "resize-right", "resize-top-right"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Host host;
        host.frame = row.frame;
        host.bounds = Rect::everything();
        qt::Harness h([&](qt::Ui& ui) { host.ui(ui); });
        h.step();
        std::vector<std::string_view> shown;
        for (const auto& r : host.last.responses) {
            // A response carries only an id, so its name is found by deriving the id of each
            // handle again from the frame's id.
            for (const auto& hd : chrome::frame_handles(row.frame)) {
                if (r.id == host.f.id.with(hd.name)) shown.push_back(hd.name);
            }
        }
        EXPECT_EQ(shown, row.shown);
        EXPECT_EQ(h.tree().find_by_label("Resize pane").size(), row.shown.size());
        // Inside the bottom-right corner of a 300 × 200 frame. The result is checked only for the
        // row with a NaN side, where the drag must leave the frame as it was.
        h.press({295, 195});
        h.step();
        h.move_to({250, 150});
        h.step();
        h.release({250, 150});
        h.step();
        if (!std::isfinite(row.frame.min.x)) {
            EXPECT_FALSE(host.last.started);
            EXPECT_TRUE(std::isnan(host.frame.min.x));
        }
    }
}

TEST(AnchoredResize, ClampsAndRefusals) {
    const Rect start{{100, 100}, {400, 300}};  // 300 × 200
    const Rect bounds{{50, 0}, {800, 600}};
    const Vec2 min{40, 38}, max{500, 500};
    // Drags the left edge with no grab offset, so the pointer's x is the edge asked for. The
    // numbers are repeated because a default argument cannot use the local variables above.
    auto left = [&](Vec2 p, Vec2 mn = {40, 38}, Vec2 mx = {500, 500}, Rect b = {{50, 0}, {800, 600}},
                    Rect s = {{100, 100}, {400, 300}}) {
        AnchoredResize a{s, {0, 0}, {-1, 0}};
        return a.rect(b, mn, mx, p);
    };
    struct Row {
        const char* name;
        std::optional<Rect> got, want;
    };
    // The right edge stays at 400, so a maximum width of 320 stops the left one at 80 and the
    // minimum of 40 stops it at 360. The later rows are refused outright, not clamped: a frame 300
    // wide under a minimum of 301 gives no rectangle at all.
    const Row rows[] = {
        {"left edge follows", left({90, 200}), Rect{{90, 100}, {400, 300}}},
        {"left edge stops at the bounds", left({-200, 200}), Rect{{50, 100}, {400, 300}}},
        {"left edge stops at the maximum width", left({-200, 200}, min, {320, 500}),
         Rect{{80, 100}, {400, 300}}},
        {"left edge stops at the minimum width", left({390, 200}), Rect{{360, 100}, {400, 300}}},
        {"frame narrower than the minimum", left({90, 200}, {301, 38}), std::nullopt},
        {"frame partly outside the bounds", left({90, 200}, min, max, {{150, 0}, {800, 600}}),
         std::nullopt},
        {"empty bounds", left({90, 200}, min, max, {{0, 0}, {0, 600}}), std::nullopt},
        {"min above max", left({90, 200}, {40, 38}, {30, 500}), std::nullopt},
        {"zero minimum", left({90, 200}, {0, 38}), std::nullopt},
        {"pointer not finite", left({kNan, 200}), std::nullopt},
        {"start not finite", left({90, 200}, min, max, bounds, {{kNan, 100}, {400, 300}}),
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.got, row.want);
    }
    // Corners move both edges; the grab offset keeps the corner where it was grabbed.
    AnchoredResize corner{start, {-6, -6}, {1, 1}};
    EXPECT_EQ(corner.rect(bounds, min, max, {494, 344}), (Rect{{100, 100}, {500, 350}}));
    AnchoredResize top_left{start, {2, 1}, {-1, -1}};
    // The pointer asks for 10 across and -6 down, and the bounds stop the corner at 50 and 0. The
    // far pull below ends at the minimum size instead: 400 - 40 is 360 and 300 - 38 is 262.
    EXPECT_EQ(top_left.rect(bounds, min, max, {12, -5}), (Rect{{50, 0}, {400, 300}}));
    EXPECT_EQ(top_left.rect(bounds, min, max, {1000, 1000}), (Rect{{360, 262}, {400, 300}}));
}

TEST(FloatingFrame, EffectiveMinimumIsAtLeast40By38ThenAtMostTheMaximum) {
    chrome::FloatingFrame f{{10, 10}, {1000, 1000}, "Resize pane", qt::Id::root()};
    EXPECT_EQ(f.effective_min_size(), (Vec2{40, 38}));
    // The maximum is applied last, so 30 × 30 wins over the 40 × 38 floor.
    f.max_size = {30, 30};
    EXPECT_EQ(f.effective_min_size(), (Vec2{30, 30}));
    f.min_size = {100, 160};
    f.max_size = {1000, 1000};
    EXPECT_EQ(f.effective_min_size(), (Vec2{100, 160}));

    // Dragged far inwards, a frame stops at 40 × 38 though 10 × 10 was asked for.
    Host host;
    host.f.min_size = {10, 10};
    qt::Harness h([&](qt::Ui& ui) { host.ui(ui); });
    h.step();
    // Grabs the bottom-right corner. The top-left one stays at 100, 100, so the smallest frame
    // ends at 140, 138.
    h.press({395, 295});
    h.step();
    h.move_to({0, 0});
    h.step();
    EXPECT_EQ(host.frame, (Rect{{100, 100}, {140, 138}}));
    h.release({0, 0});
    h.step();
}

TEST(FloatingFrame, DraggingTheCornerResizesAndEscapeEndsIt) {
    for (int cancel = 0; cancel < 2; ++cancel) {
        SCOPED_TRACE(cancel == 0 ? "Escape" : "window focus lost");
        Host host;
        qt::Harness h([&](qt::Ui& ui) { host.ui(ui); });
        h.step();
        h.move_to({395, 295});
        h.step();
        EXPECT_EQ(h.output().platform.cursor, qt::CursorIcon::ResizeSouthEast);
        h.press({395, 295});
        h.step();
        h.move_to({455, 335});
        h.step();
        // The pass with the first movement names the handle, and the next pass leaves started
        // empty though the drag goes on. The frame follows the pointer's total travel: 60 and 40
        // points here, then 80 and 50.
        EXPECT_EQ(host.last.started, host.f.id.with("resize"));
        EXPECT_EQ(host.frame, (Rect{{100, 100}, {460, 340}}));
        h.move_to({475, 345});
        h.step();
        EXPECT_FALSE(host.last.started);
        EXPECT_EQ(host.frame, (Rect{{100, 100}, {480, 350}}));
        // Cancel with the button still held: the frame keeps its size, and further movement
        // of the same drag changes nothing.
        if (cancel == 0) {
            h.key(qt::Key::Escape);
        } else {
            qt::WindowFacts facts;
            facts.focused = false;
            h.ctx().set_window_facts(facts);
        }
        h.move_to({520, 380});
        h.step();
        EXPECT_EQ(host.frame, (Rect{{100, 100}, {480, 350}}));
        h.move_to({600, 450});
        h.step();
        h.release({600, 450});
        h.step();
        EXPECT_EQ(host.frame, (Rect{{100, 100}, {480, 350}}));
    }
}

TEST(FloatingFrame, ArrowKeysNudgeTheFocusedHandleOnceAFrame) {
    Host host;
    qt::Harness h([&](qt::Ui& ui) { host.ui(ui); });
    h.step();
    h.act(host.f.id.with("resize-left"), qt::AccessAction::Focus);
    h.step();
    h.step();  // the handle keeps its arrows from the frame after it has focus
    struct Row {
        const char* name;
        std::vector<qt::Key> keys;
        Rect want;
    };
    const Row rows[] = {
        {"left left: one step", {qt::Key::ArrowLeft, qt::Key::ArrowLeft}, {{92, 100}, {400, 300}}},
        {"right", {qt::Key::ArrowRight}, {{100, 100}, {400, 300}}},
        {"up does nothing for a side edge", {qt::Key::ArrowUp}, {{100, 100}, {400, 300}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Pushed as raw events so that both presses of the first row reach one step. The releases
        // get a step of their own before the next row.
        for (qt::Key k : row.keys) h.push(qt::event::KeyChanged{k, k, true, false, {}});
        h.step();
        EXPECT_EQ(host.frame, row.want);
        for (qt::Key k : row.keys) h.key_up(k);
        h.step();
    }
    // The bottom-right corner moves both edges; the bounds stop it.
    h.act(host.f.id.with("resize"), qt::AccessAction::Focus);
    h.step();
    h.step();
    h.push(qt::event::KeyChanged{qt::Key::ArrowDown, qt::Key::ArrowDown, true, false, {}});
    h.push(qt::event::KeyChanged{qt::Key::ArrowRight, qt::Key::ArrowRight, true, false, {}});
    h.step();
    EXPECT_EQ(host.frame, (Rect{{100, 100}, {408, 308}}));
    // Only 2 points are left below the frame, so the 8-point step is cut short at 310. The width
    // does not change.
    host.bounds = {{0, 0}, {410, 310}};
    h.push(qt::event::KeyChanged{qt::Key::ArrowDown, qt::Key::ArrowDown, true, false, {}});
    h.step();
    EXPECT_EQ(host.frame, (Rect{{100, 100}, {408, 310}}));
}

TEST(FloatingFrame, CursorsByDirection) {
    Host host;
    qt::Harness h([&](qt::Ui& ui) { host.ui(ui); });
    h.step();
    struct Row {
        Vec2 at;
        qt::CursorIcon cursor;
    };
    // Opposite handles share a cursor: the left edge shows ResizeEast, the top one ResizeSouth,
    // and the top-left corner ResizeSouthEast. The middle of the frame comes straight after a
    // corner, so it also shows that the resize cursor does not linger.
    const Row rows[] = {
        {{102, 200}, qt::CursorIcon::ResizeEast},       {{250, 298}, qt::CursorIcon::ResizeSouth},
        {{250, 102}, qt::CursorIcon::ResizeSouth},      {{105, 295}, qt::CursorIcon::ResizeNorthEast},
        {{395, 102}, qt::CursorIcon::ResizeNorthEast},  {{105, 102}, qt::CursorIcon::ResizeSouthEast},
        {{250, 200}, qt::CursorIcon::Default},
    };
    for (const auto& row : rows) {
        h.move_to(row.at);
        h.step();
        EXPECT_EQ(h.output().platform.cursor, row.cursor) << row.at.x << "," << row.at.y;
    }
}

}  // namespace

}  // namespace frame_test
