// The snapshot and stamp tools in the real program's window under Xvfb, driven with xdotool.
// The snapshot tool: a drag over the first page at 100 % and 400 % puts a PNG of the size the
// screen's scale gives on the X clipboard (read back with xclip) and says so in the toast; on a
// file that forbids copying the toast says why and the clipboard keeps what it held. The stamp
// tool: a click adds an Approved stamp centred on it and hands over to Select.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/clipboard.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/state/workspace.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace place_window_test {

namespace {

using quorvant_test::Driver;
namespace qt = quorvant_toolkit;
using namespace std::chrono_literals;

std::string str(float v) { return std::to_string(static_cast<int>(std::lround(v))); }

// A press at `a`, a move in steps and a release at `b`, in window coordinates.
void drag(Driver& d, qt::Vec2 a, qt::Vec2 b) {
    d.xdotool({"mousemove", "--window", d.window(), str(a.x), str(a.y)});
    d.settle(2);
    d.xdotool({"mousedown", "1"});
    d.settle(2);
    for (int i = 1; i <= 4; ++i) {
        const qt::Vec2 p{a.x + (b.x - a.x) * static_cast<float>(i) / 4, a.y + (b.y - a.y) * static_cast<float>(i) / 4};
        d.xdotool({"mousemove", "--window", d.window(), str(p.x), str(p.y)});
        d.settle(2);
    }
    d.xdotool({"mouseup", "1"});
    d.settle(4);
}

// The width and height of a PNG's header; none when it is no PNG.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(const std::string& png) {
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return std::nullopt;
    const auto be = [&](std::size_t at) {
        return (std::uint32_t(std::uint8_t(png[at])) << 24) | (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint32_t(std::uint8_t(png[at + 3]));
    };
    return std::pair{be(16), be(20)};
}

// Sets the snapshot tool and the zoom, and gives two window points 200 × 120 apart over the
// visible part of the first page.
std::optional<std::pair<qt::Vec2, qt::Vec2>> prepare(Driver& d, float zoom) {
    std::optional<std::pair<qt::Vec2, qt::Vec2>> out;
    EXPECT_TRUE(d.on_main([&](quorvant_ui::app::QuorvantApp& app) {
        app.tool = quorvant_ui::state::ActiveTool{quorvant_ui::state::ActiveTool::Kind::Snapshot, 0};
        app.docs[*app.active].set_zoom(zoom);
    }));
    d.settle(8);
    EXPECT_TRUE(d.on_main([&](quorvant_ui::app::QuorvantApp& app) {
        const auto& v = app.docs[*app.active];
        for (const auto& [p, xf] : v.page_xforms) {
            if (p != 0) continue;
            const qt::Rect r{{std::max(xf.screen.min.x, v.viewport.min.x), std::max(xf.screen.min.y, v.viewport.min.y)},
                             {std::min(xf.screen.max.x, v.viewport.max.x), std::min(xf.screen.max.y, v.viewport.max.y)}};
            if (r.width() < 240 || r.height() < 160) return;
            const qt::Vec2 c = r.center();
            out = std::pair{qt::Vec2{c.x - 100, c.y - 60}, qt::Vec2{c.x + 100, c.y + 60}};
        }
    }));
    return out;
}

}  // namespace

TEST(SnapshotWindow, ADragPutsTheAreaOnTheClipboardAtTheViewsScale) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "xclip");
    quorvant_test::WindowHome home;
    const std::string file = (quorvant_testkit::corpus_dir() / "perf/pdf-spec-1-100.pdf").string();
    quorvant::Launch launch;
    launch.files = {file};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.active && app.docs[*app.active].laid_out; }, 120s));
        ASSERT_TRUE(d.page_with_text_focused(0, 120s));
        float ppp = 1;
        ASSERT_TRUE(d.on_main([&](auto& app) { ppp = app.ctx ? app.ctx->pixels_per_point() : 2; }));
        for (const float zoom : {1.0f, 4.0f}) {
            SCOPED_TRACE(zoom);
            const auto at = prepare(d, zoom);
            ASSERT_TRUE(at) << "page 1 is not on screen";
            drag(d, at->first, at->second);
            std::optional<std::string> toast;
            ASSERT_TRUE(d.wait_main([&](auto& app) {
                if (app.toast && app.toast->find("copied") != std::string::npos) toast = app.toast;
                return toast.has_value();
            }, 30s)) << d.labels_seen();
            const auto png = d.tool_out({"xclip", "-o", "-selection", "clipboard", "-t", "image/png"});
            ASSERT_TRUE(png);
            const auto size = png_size(*png);
            ASSERT_TRUE(size);
            // The toast names the picture's size: the 200 × 120 screen points dragged are
            // 200 × 120 / (zoom × kPointScale) page points, taken at pixels per point × zoom
            // per page point, whatever the zoom (within the rounding of the drag).
            EXPECT_EQ(*toast, "The selected area has been copied (" + std::to_string(size->first) +
                                  " \u00d7 " + std::to_string(size->second) + " pixels)");
            const float k = quorvant_ui::canvas::kPointScale;
            EXPECT_NEAR(size->first, 200 * ppp / k, 3);
            EXPECT_NEAR(size->second, 120 * ppp / k, 3);
            ASSERT_TRUE(d.on_main([](auto& app) { app.toast.reset(); }));
        }
    });
    ASSERT_TRUE(run.started) << run.error;
}

TEST(SnapshotWindow, AFileThatForbidsCopyingTakesNothing) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "xclip", "qpdf");
    quorvant_test::WindowHome home;
    const auto enc = quorvant_testkit::run_tool(
        {"qpdf", "--encrypt", "", "o", "256", "--extract=n", "--",
         (quorvant_testkit::corpus_dir() / "pdfjs/autoprint.pdf").string(), home.dir.file("locked.pdf")});
    ASSERT_EQ(enc.exit_code, 0) << enc.err;
    quorvant::Launch launch;
    launch.files = {home.dir.file("locked.pdf")};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.active && app.docs[*app.active].laid_out; }, 120s));
        ASSERT_TRUE(d.page_with_text_focused(0, 120s));
        // Something else on the clipboard first.
        ASSERT_TRUE(d.on_main([](auto& app) {
            if (app.ctx && app.ctx->clipboard()) (void)app.ctx->clipboard()->set_text("kept");
        }));
        d.settle(4);
        const auto at = prepare(d, 1);
        ASSERT_TRUE(at);
        drag(d, at->first, at->second);
        std::optional<std::string> toast;
        ASSERT_TRUE(d.wait_main([&](auto& app) {
            toast = app.toast;
            return toast.has_value();
        }, 30s));
        EXPECT_EQ(*toast, "The document's security settings don't allow copying text and images");
        EXPECT_EQ(d.tool_out({"xclip", "-o", "-selection", "clipboard"}).value_or(""), "kept");
    });
    ASSERT_TRUE(run.started) << run.error;
}

TEST(StampWindow, AClickWithTheStampToolAddsTheStampAndReturnsToSelect) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    quorvant::Launch launch;
    launch.files = {(quorvant_testkit::corpus_dir() / "pdfjs/autoprint.pdf").string()};
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "stamp");
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.active && app.docs[*app.active].laid_out; }, 120s));
        ASSERT_TRUE(d.page_with_text_focused(0, 120s));
        std::optional<qt::Vec2> at;
        ASSERT_TRUE(d.on_main([&](quorvant_ui::app::QuorvantApp& app) {
            app.tool = quorvant_ui::state::ActiveTool{quorvant_ui::state::ActiveTool::Kind::Stamp, 0};
            at = quorvant_test::page_to_window(app, 0, 200, 150);
        }));
        ASSERT_TRUE(at);
        d.xdotool({"mousemove", "--window", d.window(), str(at->x), str(at->y)});
        d.settle(3);
        d.xdotool({"click", "1"});
        std::array<double, 4> rect{};
        ASSERT_TRUE(d.wait_main([&](quorvant_ui::app::QuorvantApp& app) {
            const auto* doc = app.tab_document(*app.active);
            if (!doc) return false;
            for (const auto& a : doc->info.annotations) {
                if (a.subtype == "Stamp") {
                    rect = {a.rect.x0, a.rect.y0, a.rect.x1, a.rect.y1};
                    return app.tool.kind == quorvant_ui::state::ActiveTool::Kind::Select;
                }
            }
            return false;
        }, 30s)) << "no stamp, or the tool stayed";
        // Centred on the click: 200 points in and 150 down from the top of the letter page.
        EXPECT_NEAR((rect[0] + rect[2]) / 2, 200, 1.5);
        EXPECT_NEAR((rect[1] + rect[3]) / 2, 792 - 150, 1.5);
        d.settle(10);
        (void)d.screenshot(shots + "/stamp-placed.png");
    });
    ASSERT_TRUE(run.started) << run.error;
}

}  // namespace place_window_test
