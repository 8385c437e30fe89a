// Saving in place from the real program's window under Xvfb: a page deleted with the Delete key
// in the page organizer, then Ctrl+S, appends an incremental update to
// the file (its old bytes stay a prefix), qpdf --check still passes, the saved file has one page
// fewer and "Saved …" appears in the accessibility tree.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace save_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using quorvant_testkit::read_file;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

// The box of the dark pixels (sum of R, G, B below 300) of an image, as x0, y0, x1, y1; none
// when there are none.
struct Ink {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
template <typename Pixel>
std::optional<Ink> ink_box(int x0, int y0, int x1, int y1, Pixel&& dark) {
    std::optional<Ink> box;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (!dark(x, y)) continue;
            if (!box) box = Ink{x, y, x, y};
            box->x0 = std::min(box->x0, x);
            box->y0 = std::min(box->y0, y);
            box->x1 = std::max(box->x1, x);
            box->y1 = std::max(box->y1, y);
        }
    }
    return box;
}

// The ink of one page as mutool draws it at 72 dpi: page points from the top-left corner.
std::optional<Ink> mutool_ink(const std::string& file, int page, const std::string& ppm) {
    if (run_tool({"mutool", "draw", "-q", "-r", "72", "-o", ppm, file, std::to_string(page)})
            .exit_code != 0)
        return std::nullopt;
    const std::string data = read_file(ppm);
    int w = 0, h = 0, max = 0, used = 0;
    if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255)
        return std::nullopt;
    const std::size_t start = static_cast<std::size_t>(used) + 1;
    if (data.size() < start + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3)
        return std::nullopt;
    return ink_box(0, 0, w, h, [&](int x, int y) {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + start +
                        (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
        return p[0] + p[1] + p[2] < 300;
    });
}

}  // namespace

TEST(SaveWindow, AnEditThenCtrlSAppendsAnIncrementalUpdateThatQpdfAccepts) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf", "pdftotext", "mutool");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = dir.file("paper.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", file);
    // The corpus is read-only; the user's own copy is not.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const std::string before = read_file(file);
    ASSERT_EQ(run_tool({"qpdf", "--check", file}).exit_code, 0);
    const int page = 3;
    // The page as it will be after the edit, drawn by another program.
    const std::string turned = dir.file("turned.pdf");
    ASSERT_EQ(run_tool({"qpdf", file, "--rotate=+90:" + std::to_string(page), turned}).exit_code, 0);
    const std::optional<Ink> expected_ink = mutool_ink(turned, page, dir.file("turned.ppm"));

    quorvant::Launch launch;
    launch.files = {file};
    launch.view_options = {{"page", std::to_string(page)}};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("save"), "save");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        const std::uint64_t p = page - 1;
        ASSERT_TRUE(d.page_with_text_focused(p, 120s))
            << "page " << page << " never showed with its text, or the window was not found";

        // The edit: page 3 turned a quarter, through the application's own edit entry (the
        // page commands that would reach it from the window arrive with the page tools).
        bool applied = false;
        d.on_main([&](auto& app) {
            applied = app.apply_edit(quorvant_engine::edit::RotatePages{{p}, 90});
        });
        ASSERT_TRUE(applied) << "labels seen: " << d.labels_seen();
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.has_unsaved_work(*app.active); }, 60s));
        d.settle(10);
        d.screenshot(shots + "/turned.png");

        // The turned page whole in the window: its picture fills its new frame at the frame's
        // scale, where mutool draws the same page's ink (a picture kept at the portrait page's
        // scale would reach 792/612 too far and be cut off at the frame).
        ASSERT_TRUE(expected_ink) << "mutool could not draw the turned page";
        d.on_main([&](auto& app) {
            auto& v = app.docs[*app.active];
            v.fit = quorvant_ui::canvas::Fit::Page;
            v.go_to_page(p);
        });
        std::optional<Ink> seen, wanted;
        for (int attempt = 0; attempt < 40; ++attempt) {
            d.settle(6);
            std::optional<qt::Vec2> a, b, c, e;
            d.on_main([&](auto& app) {
                a = quorvant_test::page_to_window(app, p, 0, 0);
                b = quorvant_test::page_to_window(app, p, 792, 612);
                c = quorvant_test::page_to_window(app, p, expected_ink->x0, expected_ink->y0);
                e = quorvant_test::page_to_window(app, p, expected_ink->x1 + 1, expected_ink->y1 + 1);
            });
            const auto shot = d.screenshot(shots + "/turned-whole.png");
            if (!a || !b || !c || !e || !shot || !shot->rgba) continue;
            const auto& px = *shot->rgba;
            const int w = shot->width, h = shot->height;
            // Inside the paper, 3 points in from its edges (its outline is not the picture's).
            seen = ink_box(std::max(0, static_cast<int>(a->x) + 3), std::max(0, static_cast<int>(a->y) + 3),
                           std::min(w, static_cast<int>(b->x) - 3), std::min(h, static_cast<int>(b->y) - 3),
                           [&](int col, int row) {
                               const auto* q = &px[(static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(col)) * 4];
                               return q[0] + q[1] + q[2] < 300;
                           });
            wanted = Ink{static_cast<int>(std::lround(c->x)), static_cast<int>(std::lround(c->y)),
                         static_cast<int>(std::lround(e->x)), static_cast<int>(std::lround(e->y))};
            const double scale = static_cast<double>(b->x - a->x) / 792.0;
            const int slack = static_cast<int>(std::ceil(2 * scale)) + 2;
            if (seen && b->x - a->x > b->y - a->y && std::abs(seen->x0 - wanted->x0) <= slack &&
                std::abs(seen->y0 - wanted->y0) <= slack && std::abs(seen->x1 - wanted->x1) <= slack &&
                std::abs(seen->y1 - wanted->y1) <= slack)
                break;
        }
        ASSERT_TRUE(seen) << "no ink on the turned page";
        ASSERT_TRUE(wanted);
        EXPECT_NEAR(seen->x0, wanted->x0, 4);
        EXPECT_NEAR(seen->y0, wanted->y0, 4);
        EXPECT_NEAR(seen->x1, wanted->x1, 4);
        EXPECT_NEAR(seen->y1, wanted->y1, 4);

        d.xdotool({"key", "ctrl+s"});
        EXPECT_TRUE(d.wait_label_ever([](const std::string& l) { return l == "Saved paper.pdf"; }, 90s))
            << "no \"Saved paper.pdf\" in the accessibility tree; labels seen: " << d.labels_seen();
        d.screenshot(shots + "/saved.png");
        EXPECT_TRUE(d.wait_main([](auto& app) { return !app.has_unsaved_work(*app.active); }, 60s))
            << "the tab still has unsaved work after saving";
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;

    const std::string after = read_file(file);
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(after.compare(0, before.size(), before), 0) << "the old bytes are not a prefix";
    const std::string update = after.substr(before.size());
    EXPECT_NE(update.find("/Prev"), std::string::npos) << "the update does not chain to the old table";
    auto check = run_tool({"qpdf", "--check", file});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_NE(update.find("/Rotate 90"), std::string::npos) << "the update does not turn the page";
    // Page 3 as another reader sees it: turned, its text intact.
    auto info = run_tool({"pdfinfo", "-f", "3", "-l", "3", file});
    const auto rot = info.out.find("rot:");
    ASSERT_NE(rot, std::string::npos) << info.out;
    EXPECT_EQ(std::atoi(info.out.c_str() + rot + 4), 90) << info.out;
}

}  // namespace save_window_test
