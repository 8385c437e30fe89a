// Drawing with the ink tool in the real program's window under Xvfb, driven with xdotool: the
// command line's quick tool option chooses the tool, a drag leaves its preview on the page at once,
// and once the new page image arrives (the preview gone) the stroke is in the picture where
// the preview was.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace comment_draw_window_test {

namespace {

using quorvant_test::Driver;
namespace qt = quorvant_toolkit;

// Pixels in a square of half-size `r` around `c` close to `rgb`.
int pixels_like(const qt::Screenshot& img, qt::Vec2 c, int r, std::array<int, 3> rgb) {
    // The square is 2r + 1 pixels on a side, so r = 2 looks at 25 pixels. Those outside the image
    // are skipped, so a point near an edge has fewer to match.
    int n = 0;
    for (int y = static_cast<int>(c.y) - r; y <= static_cast<int>(c.y) + r; ++y) {
        for (int x = static_cast<int>(c.x) - r; x <= static_cast<int>(c.x) + r; ++x) {
            if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
            const std::uint8_t* p =
                img.rgba->data() + (static_cast<std::size_t>(y) * img.width + x) * 4;
            // The three channel differences are added up. Against the ink colour 0,102,222, white
            // gives 255 + 153 + 33 = 441 and black 324, both far over the limit, while a slightly
            // blended 30,120,225 gives 51 and counts.
            if (std::abs(p[0] - rgb[0]) + std::abs(p[1] - rgb[1]) + std::abs(p[2] - rgb[2]) < 90)
                ++n;
        }
    }
    return n;
}

// The pointer is moved in whole pixels. Rounding takes 219.6 to 220, where a plain cast would give
// 219 and shift the stroke from the points that are examined later.
std::string num(float v) {
    return std::to_string(static_cast<int>(std::lround(v)));
}

} // namespace

TEST(CommentDrawWindow, InkDragPreviewsAtOnceAndLandsInThePageImage) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    // This refers to a member of `home`, which must therefore outlive its uses.
    const quorvant_testkit::TempDir& dir = home.dir;
    // The corpus file is opened in place because this test never saves.
    const std::string file = (quorvant_testkit::corpus_dir() / "pdfjs/inks_basic.pdf").string();

    quorvant::Launch launch;
    launch.files = {file};
    launch.view_options = {{"quick", "ink"}};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "comment_draw");
    auto run =
        quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
            using namespace std::chrono_literals;
            ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
            // A stroke through the empty band near the page's top (view points from its corner).
            std::vector<qt::Vec2> path;
            // The conversion reads the program's layout, so it runs through on_main. The nine
            // points go from 220,50 to 380,74 on the page, and one that has no place in the window
            // is left out, which the size check below catches.
            ASSERT_TRUE(d.on_main([&](auto& app) {
                for (int i = 0; i <= 8; ++i) {
                    const auto p =
                        quorvant_test::page_to_window(app, 0, 220.0 + 20 * i, 50.0 + 3 * i);
                    if (p) path.push_back(*p);
                }
            }));
            ASSERT_EQ(path.size(), 9u);
            // The pointer is brought to the start before the button goes down, so the press itself
            // lands on the first point of the stroke.
            d.xdotool({"mousemove", "--window", d.window(), num(path[0].x), num(path[0].y)});
            d.settle(2);
            d.xdotool({"mousedown", "1"});
            for (const qt::Vec2& p : path) {
                d.xdotool({"mousemove", "--window", d.window(), num(p.x), num(p.y)});
                d.settle(1);
            }
            // The ink tool's blue, (0, 0.4, 0.87).
            const std::array<int, 3> ink{0, 102, 222};
            // Counts the points of the path that have at least one ink-coloured pixel close by, so
            // the result runs from 0 to 9. It measures how much of the path is covered, not how
            // thick the line is.
            const auto count = [&](const qt::Screenshot& img) {
                int n = 0;
                for (const qt::Vec2& p : path)
                    n += pixels_like(img, p, 2, ink) > 0;
                return n;
            };
            // Still held: only the gesture's preview can show the stroke.
            const auto during = d.screenshot(shots + "/during.png");
            ASSERT_TRUE(during);
            // Starts as true so that the expectation below fails if the check never gets to run.
            // An empty undo list shows that the stroke isn't in the document yet, so what the
            // screenshot shows must be the preview.
            bool added = true;
            d.on_main([&](auto& app) {
                const auto* doc = app.tab_document(*app.active);
                added = doc && doc->editor && !doc->editor->undo.empty();
            });
            EXPECT_FALSE(added);
            // Two of the nine points may be missed while the button is still down; after the
            // release only one may be.
            EXPECT_GE(count(*during), 7) << "no preview while drawing";
            d.xdotool({"mouseup", "1"});
            d.settle(2);
            const auto preview = d.screenshot(shots + "/preview.png");
            ASSERT_TRUE(preview);
            EXPECT_GE(count(*preview), 8) << "the preview is not where the pointer went";

            // Both halves are needed. The undo entry shows that the stroke reached the document,
            // and the empty `drawn` list that its preview has been taken away. With the first
            // alone, the next screenshot might still be showing the preview.
            ASSERT_TRUE(d.wait_main(
                [](auto& app) {
                    const auto* doc = app.tab_document(*app.active);
                    return doc && doc->editor && !doc->editor->undo.empty() &&
                           doc->editor->undo.back().label.text == "Add drawing" &&
                           app.docs[*app.active].comments.drawn.empty();
                },
                60s))
                << "the stroke was not added, or the page's new image never came";
            // Moves the pointer away from the stroke, so that nothing shown at the pointer can
            // affect the pixels that are counted.
            d.xdotool({"mousemove", "--window", d.window(), "5", "5"});
            d.settle(4);
            const auto rendered = d.screenshot(shots + "/rendered.png");
            ASSERT_TRUE(rendered);
            EXPECT_GE(count(*rendered), 8)
                << "the page image does not show the stroke where the preview was";
        });
    // Assertions inside the callback leave only the callback, so the outcome of the run itself is
    // checked separately here.
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

namespace {

// The saved file's annotations of one subtype, as qpdf reads them: their /Rect.
std::vector<std::array<double, 4>> rects_of(const std::string& file, std::string_view subtype) {
    // Any exit code but 0 gives an empty list, which the caller's check on the number of
    // rectangles turns into a failure.
    const auto q = quorvant_testkit::run_tool({"qpdf", "--json=2", "--json-key=qpdf", file});
    std::vector<std::array<double, 4>> out;
    if (q.exit_code != 0) return out;
    const auto doc = nlohmann::json::parse(q.out);
    // In version 2 of qpdf's JSON the "qpdf" entry is a pair: a header, then a map of the objects.
    // Plain objects sit under "value" and streams under "stream", so streams become null here and
    // are skipped. Names keep their slash, hence subtypes such as "/Line".
    for (const auto& [key, v] : doc["qpdf"][1].items()) {
        const auto& value = v.contains("value") ? v["value"] : nlohmann::json();
        if (!value.is_object() || value.value("/Subtype", "") != subtype) continue;
        const auto& r = value["/Rect"];
        out.push_back(
            {r[0].get<double>(), r[1].get<double>(), r[2].get<double>(), r[3].get<double>()});
    }
    return out;
}

// Page 1 as a peer draws it at 72 dpi in grey: one byte a pixel, rows from the top.
struct Grey {
    // A width of 0 means that the page couldn't be drawn or read.
    int width = 0, height = 0;
    std::string pixels;
};
Grey grey_page(const std::vector<std::string>& argv, const std::string& out) {
    Grey g;
    if (quorvant_testkit::run_tool(argv).exit_code != 0) return g;
    const std::string bytes = quorvant_testkit::read_file(out);
    int w = 0, h = 0, max = 0, used = 0;
    // %n stores how many characters were read and isn't counted in the result, so success is 3.
    // For the header "P5 612 792 255" it stores 14. The one whitespace byte after it is skipped
    // and the pixels start at 15; skipping more could swallow pixels whose value happens to be
    // that of a space.
    if (std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &w, &h, &max, &used) != 3) return g;
    g.width = w;
    g.height = h;
    g.pixels = bytes.substr(static_cast<std::size_t>(used) + 1);
    return g;
}

// Pixels that differ inside a user-space rectangle of page 1 (792 points tall, unturned).
int changed_in(const Grey& a, const Grey& b, const std::array<double, 4>& r) {
    // Images that can't be compared give -1, which fails the callers' lower limit just as an
    // unchanged page does.
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return -1;
    int n = 0;
    // PDF measures upwards from the bottom of the page while image rows run down from the top, so
    // the rectangle's top edge gives the first row. With a bottom of 722 and a top of 752 the rows
    // are 40 to 69. This relies on one pixel to the point, as both tools are told to draw.
    for (int y = static_cast<int>(792 - r[3]); y < static_cast<int>(792 - r[1]); ++y)
        for (int x = static_cast<int>(r[0]); x < static_cast<int>(r[2]); ++x)
            if (x >= 0 && y >= 0 && x < a.width && y < a.height &&
                std::abs(a.pixels[static_cast<std::size_t>(y) * a.width + x] -
                         b.pixels[static_cast<std::size_t>(y) * a.width + x]) > 40)
                ++n;
    return n;
}

// Lines, arrows and ovals drawn with the tools in the window and saved: both peer rasterisers
// draw each of them inside its rectangle.
TEST(CommentDrawWindow, LinesArrowsAndOvalsAreDrawnByBothPeers) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf", "mutool", "pdftoppm");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = dir.file("shapes.pdf");
    std::filesystem::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", file);
    // The corpus is read-only and the copy is saved in place, so it needs write permission.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
    quorvant::Launch launch;
    launch.files = {file};
    // Drags in the empty band above the title (points from the page's top-left corner).
    struct Drag {
        const char* tool;
        qt::Vec2 from, to;
    };
    // The three shapes lie side by side, at 120 to 260, 300 to 440 and 470 to 560 across the page,
    // so one shape's ink can't stand in for another that is missing.
    const Drag drags[] = {
        {"line", {120, 40}, {260, 70}},
        {"arrow", {300, 40}, {440, 40}},
        {"circle", {470, 30}, {560, 80}},
    };
    auto run =
        quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
            using namespace std::chrono_literals;
            ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
            // The undo list must grow by exactly one entry for each shape. Waiting for that before
            // the next drag also keeps a late shape from being counted as the following one.
            std::size_t added = 0;
            for (const Drag& g : drags) {
                SCOPED_TRACE(g.tool);
                d.on_main([&](auto& app) { (void)app.set_option("quick", g.tool); });
                d.settle(2);
                // Filled in through on_main and still empty if the point has no place in the
                // window, so both are checked before use.
                std::optional<qt::Vec2> a, b;
                d.on_main([&](auto& app) {
                    a = quorvant_test::page_to_window(app, 0, g.from.x, g.from.y);
                    b = quorvant_test::page_to_window(app, 0, g.to.x, g.to.y);
                });
                ASSERT_TRUE(a && b);
                d.xdotool({"mousemove", "--window", d.window(), num(a->x), num(a->y)});
                d.settle(2);
                d.xdotool({"mousedown", "1"});
                // t runs from 1/6 to 1, so the last move ends on the drag's end point before the
                // button is released.
                for (int i = 1; i <= 6; ++i) {
                    const float t = static_cast<float>(i) / 6;
                    d.xdotool({"mousemove", "--window", d.window(), num(a->x + (b->x - a->x) * t),
                               num(a->y + (b->y - a->y) * t)});
                    d.settle(1);
                }
                d.xdotool({"mouseup", "1"});
                ++added;
                ASSERT_TRUE(d.wait_main(
                    [&](auto& app) {
                        const auto* doc = app.tab_document(*app.active);
                        return doc && doc->editor && doc->editor->undo.size() == added;
                    },
                    60s))
                    << "the " << g.tool << " was not added";
            }
            d.xdotool({"key", "ctrl+s"});
            // Waits until the save is done, since the tools below read the file from disk once the
            // program has ended.
            ASSERT_TRUE(
                d.wait_main([](auto& app) { return !app.has_unsaved_work(*app.active); }, 90s));
        });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;

    EXPECT_EQ(quorvant_testkit::run_tool({"qpdf", "--check", file}).exit_code, 0);
    const std::string original =
        (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    // At 72 dpi one pixel is one point, which changed_in needs to use the annotation's rectangle
    // directly as pixel positions.
    const auto mupdf = [&](const std::string& pdf, const std::string& out) {
        return grey_page({"mutool", "draw", "-q", "-r", "72", "-c", "gray", "-o", out, pdf, "1"},
                         out);
    };
    // pdftoppm takes a name without its extension. With -singlefile it adds no page number, so the
    // picture is found at the stem plus ".pgm".
    const auto poppler = [&](const std::string& pdf, const std::string& stem) {
        return grey_page(
            {"pdftoppm", "-q", "-r", "72", "-gray", "-f", "1", "-l", "1", "-singlefile", pdf, stem},
            stem + ".pgm");
    };
    const Grey mu_before = mupdf(original, dir.file("mu-before.pgm"));
    const Grey mu_after = mupdf(file, dir.file("mu-after.pgm"));
    const Grey pop_before = poppler(original, dir.file("pop-before"));
    const Grey pop_after = poppler(file, dir.file("pop-after"));
    // Only the later pictures are checked here. If an earlier one failed, its size wouldn't match
    // and changed_in would return -1, which fails below.
    ASSERT_GT(mu_after.width, 0);
    ASSERT_GT(pop_after.width, 0);
    for (const char* subtype : {"/Line", "/Circle"}) {
        SCOPED_TRACE(subtype);
        const auto rects = rects_of(file, subtype);
        // An arrow is saved as a /Line annotation too, so the line and the arrow together make two
        // and the oval is the single /Circle.
        ASSERT_EQ(rects.size(), std::string_view(subtype) == "/Line" ? 2u : 1u);
        for (const auto& r : rects) {
            EXPECT_GT(changed_in(mu_before, mu_after, r), 20) << "mutool draws nothing there";
            EXPECT_GT(changed_in(pop_before, pop_after, r), 20) << "pdftoppm draws nothing there";
        }
    }
}

} // namespace

}  // namespace comment_draw_window_test
