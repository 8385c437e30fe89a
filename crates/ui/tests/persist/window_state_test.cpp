// The size check of a window restored too small to use.

#include "quorvant_toolkit/window.hpp"
#include "quorvant_ui/persist/window_state.hpp"

#include <gtest/gtest.h>

namespace window_state_test {

namespace {

namespace qt = quorvant_toolkit;
using quorvant_ui::persist::window_state::WindowState;

// Just the mode and the inner size vary between the cases; the window's corner stays at (100,
// 100).
qt::WindowFacts facts(float w, float h, qt::WindowMode mode = qt::WindowMode::Normal) {
    qt::WindowFacts f;
    f.mode = mode;
    f.inner_rect = qt::Rect::from_min_size({100, 100}, {w, h});
    return f;
}

TEST(WindowState, RepairTable) {
    struct Row {
        const char* name;
        qt::WindowFacts facts;
        std::optional<qt::Vec2> monitor;
        std::optional<qt::Vec2> size;  // asked for
        bool checked;
    };
    // The size asked for fits 90% of the monitor, capped at 1440 × 920: 1280 × 800 gives 1152 ×
    // 720, while 2560 × 1440 would give 2304 × 1296 and is capped. A window needs repair when both
    // sides are small, so 40 × 600 and 65 × 20 are left alone. Minimized or still 0 × 0, it stays
    // unchecked and a later frame can decide.
    const Row rows[] = {
        {"tiny on a laptop", facts(40, 30), qt::Vec2{1280, 800}, qt::Vec2{1152, 720}, true},
        {"tiny on a big monitor", facts(40, 30), qt::Vec2{2560, 1440}, qt::Vec2{1440, 920}, true},
        {"monitor unknown", facts(64.5f, 64.5f), std::nullopt, qt::Vec2{1440, 920}, true},
        {"narrow but tall", facts(40, 600), qt::Vec2{1280, 800}, std::nullopt, true},
        {"just usable", facts(65, 20), qt::Vec2{1280, 800}, std::nullopt, true},
        {"minimized", facts(40, 30, qt::WindowMode::Minimized), qt::Vec2{1280, 800}, std::nullopt,
         false},
        {"size not known yet", facts(0, 0), qt::Vec2{1280, 800}, std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WindowState s;
        const auto asked = s.repair(row.facts, row.monitor);
        ASSERT_EQ(asked.has_value(), row.size.has_value());
        if (asked) {
            EXPECT_FLOAT_EQ(asked->x, row.size->x);
            EXPECT_FLOAT_EQ(asked->y, row.size->y);
        }
        EXPECT_EQ(s.checked, row.checked);
        // Checked once: never again, whatever the window does later.
        if (s.checked) {
            // A 10 × 10 window would be repaired by a fresh state, so an empty answer here comes
            // from the checked flag alone.
            EXPECT_FALSE(s.repair(facts(10, 10), row.monitor));
        }
    }
}

}  // namespace

}  // namespace window_state_test
