// The redaction tool in the real program's window under Xvfb, driven with xdotool: a drag over
// a word marks the word, outlined in the outline colour; the pointer over the mark shows the
// hover fill; a drag starting beside the word marks the dragged area instead. Each is one
// "Add redaction mark".

#include "quorvant_engine/queries.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace redact_tool_window_test {

namespace {

using quorvant_test::Driver;
namespace qt = quorvant_toolkit;

// Pixels in the rectangle [a, b] for which `like` holds.
template <class F>
int pixels_where(const qt::Screenshot& img, qt::Vec2 a, qt::Vec2 b, F like) {
    int n = 0;
    for (int y = static_cast<int>(a.y); y <= static_cast<int>(b.y); ++y) {
        for (int x = static_cast<int>(a.x); x <= static_cast<int>(b.x); ++x) {
            if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
            const std::uint8_t* p = img.rgba->data() + (static_cast<std::size_t>(y) * img.width + x) * 4;
            n += like(p[0], p[1], p[2]);
        }
    }
    return n;
}

std::string num(float v) { return std::to_string(static_cast<int>(std::lround(v))); }

std::uint64_t marks_of(quorvant_ui::app::QuorvantApp& app) {
    const auto* doc = app.active ? app.tab_document(*app.active) : nullptr;
    return doc ? quorvant_engine::queries::redaction_marks(*doc) : 0;
}

}  // namespace

TEST(RedactToolWindow, AWordDragMarksTheWordAndTheHoverShowsTheFill) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    // The heading "Abstract" on the first page, as pdftotext places it.
    quorvant_test::BoxWord word;
    for (const auto& block : quorvant_test::pdftotext_blocks(file, 1)) {
        for (const auto& w : block) {
            if (w.text == "Abstract") word = w;
        }
    }
    ASSERT_EQ(word.text, "Abstract");

    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "redact_tool");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        using namespace std::chrono_literals;
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
        std::optional<qt::Vec2> from, to, centre, beside, area_end, top_left, bottom_right;
        const double mid = (word.y0 + word.y1) / 2;
        ASSERT_TRUE(d.on_main([&](auto& app) {
            app.redact_prefs.outline = {0, 0, 1};
            app.redact_prefs.hover_fill = {0, 0.8, 0};
            app.redact_prefs.opacity = 0.5;
            app.execute("redact.mark");
            from = quorvant_test::page_to_window(app, 0, word.x0 + 1, mid);
            to = quorvant_test::page_to_window(app, 0, word.x1 - 1, mid);
            centre = quorvant_test::page_to_window(app, 0, (word.x0 + word.x1) / 2, mid);
            top_left = quorvant_test::page_to_window(app, 0, word.x0 - 3, word.y0 - 3);
            bottom_right = quorvant_test::page_to_window(app, 0, word.x1 + 3, word.y1 + 3);
            beside = quorvant_test::page_to_window(app, 0, word.x1 + 40, word.y0 - 12);
            area_end = quorvant_test::page_to_window(app, 0, word.x1 + 120, word.y0 - 2);
        }));
        ASSERT_TRUE(from && to && centre && beside && area_end && top_left && bottom_right);

        auto drag = [&](qt::Vec2 a, qt::Vec2 b) {
            d.xdotool({"mousemove", "--window", d.window(), num(a.x), num(a.y)});
            d.settle(2);
            d.xdotool({"mousedown", "1"});
            for (int i = 1; i <= 6; ++i) {
                const float t = static_cast<float>(i) / 6;
                d.xdotool({"mousemove", "--window", d.window(), num(a.x + (b.x - a.x) * t),
                           num(a.y + (b.y - a.y) * t)});
                d.settle(1);
            }
            d.xdotool({"mouseup", "1"});
            d.settle(2);
        };
        drag(*from, *to);
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto* doc = app.tab_document(*app.active);
                return marks_of(app) == 1 && doc->editor && !doc->editor->undo.empty() &&
                       doc->editor->undo.back().label.text == "Add redaction mark";
            },
            60s))
            << "the word was not marked";

        // Away from the mark, once the page image shows it: its outline in the outline colour.
        d.xdotool({"mousemove", "--window", d.window(), "5", "5"});
        // The outline is drawn at the mark's opacity (half), so it shows as a light blue.
        const auto blue = [](int r, int g, int b) { return b > 200 && b > r + 60 && b > g + 60; };
        const auto green = [](int r, int g, int b) { return g > 150 && g > r + 50 && g > b + 50; };
        std::optional<qt::Screenshot> away;
        for (int i = 0; i < 40; ++i) {
            d.settle(3);
            away = d.screenshot(shots + "/marked.png");
            if (away && pixels_where(*away, *top_left, *bottom_right, blue) > 20) break;
        }
        ASSERT_TRUE(away);
        EXPECT_GT(pixels_where(*away, *top_left, *bottom_right, blue), 20) << "no outline";
        EXPECT_EQ(pixels_where(*away, *top_left, *bottom_right, green), 0);

        // Over the mark: the hover fill at the set opacity.
        d.xdotool({"mousemove", "--window", d.window(), num(centre->x), num(centre->y)});
        d.settle(4);
        const auto hovered = d.screenshot(shots + "/hovered.png");
        ASSERT_TRUE(hovered);
        EXPECT_GT(pixels_where(*hovered, *top_left, *bottom_right, green), 40) << "no hover fill";
        // Half opaque: the page's white shows through as a light green, not full green.
        const auto light = [](int r, int g, int b) { return g > 200 && r > 90 && r < 170 && b > 90 && b < 170; };
        EXPECT_GT(pixels_where(*hovered, *top_left, *bottom_right, light), 20);

        // A drag starting in the empty band beside the word marks the dragged area.
        drag(*beside, *area_end);
        ASSERT_TRUE(d.wait_main([](auto& app) { return marks_of(app) == 2; }, 60s))
            << "the area was not marked";
        d.xdotool({"mousemove", "--window", d.window(), "5", "5"});
        d.settle(6);
        (void)d.screenshot(shots + "/area.png");
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace redact_tool_window_test
