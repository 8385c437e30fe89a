// The compare screen in a real window under Xvfb: tracemonkey.pdf (old) and its copy with
// comments (new) compared through Compare Files, shown side by side with both halves' header
// strips and shading; a wheel scroll over either half moves the other to the same offset.

#include "quorvant/command_line.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace compare_window_test {

namespace {

namespace qt = quorvant_toolkit;
namespace fs = std::filesystem;
using quorvant_test::Driver;
using namespace std::chrono_literals;

// Drops the fraction, so 640.9 becomes "640". That is close enough for the centre of a button or a
// point well inside one half.
std::string str(float v) { return std::to_string(static_cast<int>(v)); }

// Empty when no node with exactly this label appears in time, so the tests use it both to wait for
// a screen and to check its text.
std::optional<qt::AccessNode> node(Driver& d, qt::Role role, std::string_view label) {
    return d.wait_label(role, [&](const std::string& l) { return l == label; }, 60s);
}

TEST(CompareWindow, SideBySideShadingAndLinkedScrolling) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    QV_REQUIRE_CORPUS();
    quorvant_test::WindowHome home;
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("compare"), "compare");
    fs::create_directories(shots);
    quorvant::Launch launch;
    // The order matters: the scroll checks below take docs[0] as the left half and docs[1] as the
    // right.
    launch.files = {fs::canonical(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string(),
                    fs::canonical(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey_with_annotations.pdf").string()};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 2 && app.active; }, 90s))
            << d.labels_seen();
        ASSERT_TRUE(d.on_main([](auto& app) {
            app.active = 1;
            app.run_command("doc.compare");
        }));
        ASSERT_TRUE(node(d, qt::Role::Label, "Compare Files")) << d.labels_seen();
        d.settle(4);
        ASSERT_TRUE(d.screenshot(shots + "/compare-files.png"));
        const auto button = node(d, qt::Role::Button, "Compare");
        ASSERT_TRUE(button);
        d.xdotool({"mousemove", "--window", d.window(), str(button->bounds.center().x),
                   str(button->bounds.center().y)});
        d.settle(2);
        d.xdotool({"click", "1"});
        // The comparison is an optional that is still empty while the work goes on, so it must be
        // seen to hold a value before the next step reads through it.
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.comparison.has_value(); }, 120s))
            << d.labels_seen();
        bool side_by_side = false;
        std::size_t visual = 0;
        ASSERT_TRUE(d.on_main([&](auto& app) {
            side_by_side = app.comparison->side_by_side;
            visual = app.comparison->visual.size();
        }));
        EXPECT_TRUE(side_by_side);
        ASSERT_TRUE(node(d, qt::Role::Label, "0 Replaced")) << d.labels_seen();
        EXPECT_TRUE(node(d, qt::Role::Label, "1 Inserted"));
        EXPECT_TRUE(node(d, qt::Role::Label, "0 Deleted"));
        // The number of visual differences isn't fixed here. It is taken from the comparison
        // itself, so the label is checked against the program's own data: 3 entries must read "3
        // Visual".
        EXPECT_TRUE(node(d, qt::Role::Label, std::to_string(visual) + " Visual"));
        EXPECT_GT(visual, 0u) << "the comments on page 1 render differently";
        d.settle(30);
        ASSERT_TRUE(d.screenshot(shots + "/compare-side-by-side.png"));

        // A wheel over the right half moves the left one to the same offset, and back.
        for (const bool right : {true, false}) {
            double before = 0;
            // Taken from the half that is not under the pointer, and before the wheel turns, so
            // that its movement can be measured.
            ASSERT_TRUE(d.on_main([&](auto& app) { before = app.docs[right ? 0 : 1].last_offset_y; }));
            // Relies on the window being laid out so that x = 400 and x = 1000 fall in different
            // halves.
            const float x_at = right ? 1000 : 400;
            d.xdotool({"mousemove", "--window", d.window(), str(x_at), "500"});
            d.settle(2);
            for (int i = 0; i < 5; ++i) d.xdotool({"click", right ? "5" : "4"});
            ASSERT_TRUE(d.wait_main(
                [&](auto& app) {
                    const auto& a = app.docs[0];
                    const auto& b = app.docs[1];
                    const auto& follower = app.docs[right ? 0 : 1];
                    // Both conditions are needed. Two halves resting at 0 agree but fail the
                    // first; a follower that goes from 0 to 300 while the other stands at 300.4
                    // meets both.
                    return std::abs(follower.last_offset_y - before) > 1 &&
                           std::hypot(a.last_offset_x - b.last_offset_x, a.last_offset_y - b.last_offset_y) < 1;
                },
                30s))
                << (right ? "the left half did not follow" : "the right half did not follow");
        }
        d.settle(10);
        ASSERT_TRUE(d.screenshot(shots + "/compare-scrolled.png"));
    });
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.error, "");
}

}  // namespace

}  // namespace compare_window_test
