// Comment hover in the real program's window under Xvfb: the pointer resting on each comment
// that the first screen of tracemonkey_with_annotations.pdf shows (moved there with xdotool)
// shows the comment's label, its author (or kind) and contents as qpdf reads them from the
// file, and the hover outline around it; and a comment stored without an appearance is drawn.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace overlay_window_test {

namespace {

namespace qt = quorvant_toolkit;
using nlohmann::json;
using quorvant_test::Driver;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

struct Comment {
    std::array<double, 4> rect{};  // PDF user space
    std::string label;             // heading, a line feed and the contents
};

std::string text_of(const json& v) {
    if (!v.is_string()) return {};
    const std::string s = v.get<std::string>();
    return s.starts_with("u:") ? s.substr(2) : std::string{};
}

// The comments of the first page that show a label, as qpdf reads them: the author (/T) or the
// subtype, then the contents when there are some. Replies, pop-ups, links and widgets have none.
std::vector<Comment> first_page_comments(const std::string& file) {
    const auto q = run_tool({"qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf", file});
    std::vector<Comment> out;
    if (q.exit_code != 0) return out;
    const json doc = json::parse(q.out);
    const json& objects = doc["qpdf"][1];
    const auto object = [&](const json& ref) -> json {
        if (ref.is_string() && ref.get<std::string>().ends_with(" R")) {
            const auto it = objects.find("obj:" + ref.get<std::string>());
            return it == objects.end() ? json() : (*it)["value"];
        }
        return ref;
    };
    const json page = object(doc["pages"][0]["object"]);
    const json annots = object(page.value("/Annots", json()));
    for (const json& ref : annots) {
        const json a = object(ref);
        const std::string subtype = a.value("/Subtype", "");
        if (subtype == "/Popup" || subtype == "/Link" || subtype == "/Widget" || a.contains("/IRT"))
            continue;
        Comment c;
        const json r = object(a.value("/Rect", json()));
        if (!r.is_array() || r.size() != 4) continue;
        for (std::size_t i = 0; i < 4; ++i) c.rect[i] = r[i].get<double>();
        const std::string author = text_of(a.value("/T", json()));
        c.label = author.empty() ? subtype.substr(1) : author;
        if (const std::string contents = text_of(a.value("/Contents", json())); !contents.empty())
            c.label += "\n" + contents;
        out.push_back(std::move(c));
    }
    return out;
}

// The share of places along the four sides of `r` (window points, one pixel per point) where
// the hover outline's blue lies within 6 pixels outside the side.
double ring_blue_share(const qt::Screenshot& img, qt::Rect r) {
    const auto blue = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= img.width || y >= img.height) return false;
        const std::uint8_t* p =
            &(*img.rgba)[(static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) +
                          static_cast<std::size_t>(x)) * 4];
        return p[2] > p[0] + 60 && p[2] > 160;
    };
    std::size_t hits = 0, all = 0;
    const int x0 = static_cast<int>(r.min.x), x1 = static_cast<int>(r.max.x);
    const int y0 = static_cast<int>(r.min.y), y1 = static_cast<int>(r.max.y);
    const auto side = [&](int x, int y, int dx, int dy) {
        ++all;
        for (int k = 1; k <= 6; ++k) {
            if (blue(x + dx * k, y + dy * k)) {
                ++hits;
                return;
            }
        }
    };
    for (int x = x0 + 2; x <= x1 - 2; ++x) {
        side(x, y0, 0, -1);
        side(x, y1, 0, 1);
    }
    for (int y = y0 + 2; y <= y1 - 2; ++y) {
        side(x0, y, -1, 0);
        side(x1, y, 1, 0);
    }
    return all ? static_cast<double>(hits) / static_cast<double>(all) : 0;
}

}  // namespace

TEST(OverlayWindow, RestingOnACommentShowsItsLabelAndOutline) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file =
        (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey_with_annotations.pdf").string();
    const std::vector<Comment> comments = first_page_comments(file);
    ASSERT_GE(comments.size(), 2u);
    bool with_contents = false;
    for (const auto& c : comments) with_contents = with_contents || c.label.find('\n') != std::string::npos;
    ASSERT_TRUE(with_contents) << "no comment with contents on page 1";

    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("hover"), "hover");
    int checked = 0;
    bool checked_contents = false;
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "page 1 never showed";
        // The page is 612 × 792 points without /Rotate: user space to the page's top-left points.
        const auto window_rect = [&](const Comment& c) {
            std::optional<qt::Vec2> a, b;
            d.on_main([&](auto& app) {
                a = quorvant_test::page_to_window(app, 0, c.rect[0], 792 - c.rect[3]);
                b = quorvant_test::page_to_window(app, 0, c.rect[2], 792 - c.rect[1]);
            });
            return a && b ? std::optional<qt::Rect>(qt::Rect{*a, *b}) : std::nullopt;
        };
        int n = 0;
        for (const Comment& c : comments) {
            SCOPED_TRACE(c.label);
            const auto r = window_rect(c);
            ASSERT_TRUE(r) << "page 1 is not drawn";
            // Before: the pointer away from the page, no outline.
            d.xdotool({"mousemove", "--window", d.window(), "2", "2"});
            d.settle(4);
            auto before = d.screenshot(shots + "/before-" + std::to_string(n) + ".png");
            ASSERT_TRUE(before);
            // Only comments the first screen shows whole (below the menu bar, above the bottom).
            if (r->min.y < 100 || r->max.y > static_cast<float>(before->height) - 30) continue;
            const qt::Vec2 centre = r->center();
            d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(centre.x)),
                       std::to_string(static_cast<int>(centre.y))});
            EXPECT_TRUE(d.wait_label(qt::Role::Label, [&](const std::string& l) { return l == c.label; }, 60s))
                << "no label \"" << c.label << "\"; seen: " << d.labels_seen();
            d.settle(4);
            ++checked;
            checked_contents = checked_contents || c.label.find('\n') != std::string::npos;
            const std::string shot = shots + "/hover-" + std::to_string(n++) + ".png";
            auto after = d.screenshot(shot);
            ASSERT_TRUE(after);
            EXPECT_LT(ring_blue_share(*before, *r), 0.1) << shot;
            EXPECT_GT(ring_blue_share(*after, *r), 0.6) << "no hover outline in " << shot;
        }
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
    EXPECT_GE(checked, 2) << "too few comments in view";
    EXPECT_TRUE(checked_contents) << "the comment with contents was not in view";
}

namespace {

// The share of pixels inside `r` (clipped to the picture) darker than 200 in any channel, and
// the box those pixels span; `stride` is the bytes per pixel (3 for PPM, 4 for RGBA).
struct Ink {
    double share = 0;
    qt::Rect box{{1e9f, 1e9f}, {-1e9f, -1e9f}};
};
Ink ink_in(const std::uint8_t* px, int width, int height, int stride, qt::Rect r) {
    Ink out;
    std::size_t dark = 0, all = 0;
    const int x0 = std::max(0, static_cast<int>(r.min.x)), x1 = std::min(width, static_cast<int>(r.max.x));
    const int y0 = std::max(0, static_cast<int>(r.min.y)), y1 = std::min(height, static_cast<int>(r.max.y));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = px + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                          static_cast<std::size_t>(x)) * static_cast<std::size_t>(stride);
            ++all;
            if (p[0] < 200 || p[1] < 200 || p[2] < 200) {
                ++dark;
                out.box.min = {std::min(out.box.min.x, float(x)), std::min(out.box.min.y, float(y))};
                out.box.max = {std::max(out.box.max.x, float(x)), std::max(out.box.max.y, float(y))};
            }
        }
    }
    out.share = all ? static_cast<double>(dark) / static_cast<double>(all) : 0;
    return out;
}

}  // namespace

// A text box the file stores without an appearance (pdfjs/freetext_no_appearance.pdf, a blank
// page otherwise) is drawn by the program and shown in the window: the page area under its
// rectangle holds about as much ink as pdftoppm draws from the same display bytes at the
// window's scale, and none of it lies outside the rectangle.
TEST(OverlayWindow, ATextBoxWithoutAnAppearanceIsDrawn) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("pdftoppm");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file =
        (quorvant_testkit::corpus_dir() / "pdfjs/freetext_no_appearance.pdf").string();
    const std::array<double, 4> box{140, 394.12, 364.4, 560.13};  // its /Rect, user space
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("textbox"), "textbox");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "page 1 never showed";
        d.xdotool({"mousemove", "--window", d.window(), "2", "2"});
        d.settle(6);
        std::optional<qt::Vec2> a, b, page_a, page_b;
        std::string shown;
        d.on_main([&](auto& app) {
            a = quorvant_test::page_to_window(app, 0, box[0], 792 - box[3]);
            b = quorvant_test::page_to_window(app, 0, box[2], 792 - box[1]);
            page_a = quorvant_test::page_to_window(app, 0, 0, 0);
            page_b = quorvant_test::page_to_window(app, 0, 612, 792);
            if (const auto* doc = app.tab_document(*app.active))
                shown.assign(doc->display_bytes->begin(), doc->display_bytes->end());
        });
        ASSERT_TRUE(a && b && page_a && page_b) << "page 1 is not drawn";
        ASSERT_FALSE(shown.empty());
        const auto shot = d.screenshot(shots + "/window.png");
        ASSERT_TRUE(shot);
        const qt::Rect r{*a, *b};
        const Ink window_ink = ink_in(shot->rgba->data(), shot->width, shot->height, 4, r.expand(6));
        EXPECT_GT(window_ink.share, 0.01) << "no text box in " << shots << "/window.png";
        // Long lines come out a few per cent wider in the window than in the two rasterisers'
        // drawing of the same bytes: allow that much sideways.
        const qt::Rect allowed = r.expand2({0.04f * r.width(), 3});
        EXPECT_TRUE(allowed.contains(window_ink.box.min) && allowed.contains(window_ink.box.max))
            << "ink from (" << window_ink.box.min.x << ", " << window_ink.box.min.y << ") to ("
            << window_ink.box.max.x << ", " << window_ink.box.max.y << "), the box from (" << r.min.x
            << ", " << r.min.y << ") to (" << r.max.x << ", " << r.max.y << ") in " << shots
            << "/window.png";

        // pdftoppm of the bytes the window shows, at the window's scale.
        const double scale = static_cast<double>(page_b->x - page_a->x) / 612.0;
        quorvant_testkit::write_file(dir.file("shown.pdf"), shown);
        auto r2 = run_tool({"pdftoppm", "-q", "-r", std::to_string(72.0 * scale), "-f", "1", "-l", "1",
                            "-singlefile", dir.file("shown.pdf"), dir.file("poppler")});
        ASSERT_EQ(r2.exit_code, 0) << r2.err;
        const std::string ppm = quorvant_testkit::read_file(dir.file("poppler") + ".ppm");
        int w = 0, h = 0, maxval = 0, used = 0;
        ASSERT_EQ(std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used), 3);
        const auto* px = reinterpret_cast<const std::uint8_t*>(ppm.data() + used + 1);
        const qt::Rect in_render{r.min - *page_a, r.max - *page_a};
        const Ink poppler_ink = ink_in(px, w, h, 3, in_render.expand(6));
        EXPECT_GT(poppler_ink.share, 0.01);
        EXPECT_NEAR(window_ink.share, poppler_ink.share, 0.35 * poppler_ink.share)
            << "window " << window_ink.share << " vs pdftoppm " << poppler_ink.share;
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace overlay_window_test
