// The Comments pane's header menus in the real program's window under Xvfb, driven with
// xdotool and read from the accessibility tree. "Filter comments" with one author unticked
// hides that author's cards and marks the filter button (screenshot). "Hide all comments" on
// tracemonkey_with_annotations.pdf takes the comments off the page image (the pixels inside the
// FreeText's /Rect then equal mutool's drawing of a copy without /Annots) while the pane still
// lists them and the menu offers "Show all comments"; the same entry brings them back.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/side_panels_host.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>

namespace comment_filters_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using quorvant_testkit::run_tool;
using quorvant_ui::state::RightPanel;
using namespace std::chrono_literals;

// Rounds to the nearest pixel, since the coordinates handed to xdotool are written as whole
// numbers: 10.6 becomes "11", where a plain cast would give "10".
std::string str(float v) { return std::to_string(static_cast<int>(std::lround(v))); }

// Takes a point in window coordinates. The click names no place of its own and lands wherever the
// pointer is, so the move has to come first.
void click_at(Driver& d, qt::Vec2 p) {
    d.xdotool({"mousemove", "--window", d.window(), str(p.x), str(p.y)});
    d.settle(2);
    d.xdotool({"click", "1"});
    d.settle(3);
}

// The label must match in full. False means that no such node turned up in time; true says only
// that the click was sent, so callers wait for its effect before they go on.
bool click_node(Driver& d, qt::Role role, const std::string& label) {
    auto n = d.wait_label(role, [&](const std::string& l) { return l == label; }, 30s);
    if (!n) return false;
    click_at(d, n->bounds.center());
    return true;
}

// The authors of the cards in the last published tree.
std::vector<std::string> card_authors(Driver& d) {
    // One entry per card, with repeats kept: two cards by one author give the name twice, which
    // lets the tests compare counts per author and the total number of cards.
    std::vector<std::string> out;
    for (const qt::AccessNode& n : d.tree())
        if (n.role == qt::Role::ListItem && n.label.find("click to show it on the page") != std::string::npos)
            out.push_back(n.description);
    return out;
}

// Returns the node by value, as it stood when it was found. Its selected flag doesn't follow the
// program, so call this again after each step that may change the button.
std::optional<qt::AccessNode> button(Driver& d, const std::string& label) {
    return d.wait_label(qt::Role::Button, [&](const std::string& l) { return l == label; }, 30s);
}

// A page drawn by mutool: width, height and RGB rows from the top.
struct Picture {
    // A width of 0 marks a drawing that failed. The rows have no padding, so pixel (x, y) starts
    // at byte (y * width + x) * 3.
    int width = 0, height = 0;
    std::string rgb;
};
Picture draw_page(const std::string& file, double dpi, const std::string& out) {
    Picture p;
    // mutool counts pages from 1, so this "1" is the page that the window helpers call 0.
    if (run_tool({"mutool", "draw", "-q", "-r", std::to_string(dpi), "-c", "rgb", "-F", "pnm", "-o", out, file, "1"})
            .exit_code != 0)
        return p;
    const std::string bytes = quorvant_testkit::read_file(out);
    std::size_t at = 0;
    std::vector<int> header;
    // Reads the four header fields of a binary PPM: magic, width, height and largest channel
    // value. "P6 850 1100 255" becomes {6, 850, 1100, 255}, and the loop ends with at on the
    // whitespace byte after the last field.
    while (header.size() < 4 && at < bytes.size()) {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        const std::size_t start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        const std::string token = bytes.substr(start, at - start);
        // atoi gives 0 for text that doesn't start with a number, so any magic such as "P5"
        // becomes 0 and is turned away below.
        header.push_back(token == "P6" ? 6 : std::atoi(token.c_str()));
    }
    if (header.size() < 4 || header[0] != 6) return p;
    p.width = header[1];
    p.height = header[2];
    // Exactly one whitespace byte parts the header from the pixels. Skipping more would be wrong,
    // because a pixel byte can itself have the value of a space or newline.
    p.rgb = bytes.substr(at + 1);
    return p;
}

// Where the FreeText's rectangle is in the window, and the window pixels per point.
struct Spot {
    // The edges are in window pixels, with y growing downwards. The scale stays 0 until both
    // corners of the rectangle have been found.
    double left = 0, top = 0, right = 0, bottom = 0;
    double scale = 0;
};

// In PDF order: left, bottom, right, top, in points, with y growing upwards from the foot of the
// page. Measured from the top of the page, the rectangle runs from 792 - 543.25 = 248.75 to 792 -
// 523.61 = 268.39.
constexpr double kRect[4] = {448.39, 523.61, 506.04, 543.25};  // the FreeText's /Rect
constexpr double kPageHeight = 792;

// The largest channel difference between the window's pixels inside the rectangle (two
// pixels in from its edges) and the drawing, which was made at the window's scale.
int largest_difference(const qt::Screenshot& shot, const Spot& s, const Picture& drawn) {
    // Two channels can differ by 255 at most, so 1000 can't be mistaken for a measured value and a
    // missing picture never counts as equal to the drawing.
    if (!shot.rgba || drawn.width == 0) return 1000;
    int worst = 0;
    // The casts drop the fraction before the inset is applied: a top of 100.7 starts at row 102,
    // and a bottom of 140.2 makes 137 the last row.
    for (int y = static_cast<int>(s.top) + 2; y < static_cast<int>(s.bottom) - 2; ++y) {
        for (int x = static_cast<int>(s.left) + 2; x < static_cast<int>(s.right) - 2; ++x) {
            // A rectangle that is partly outside the window gives no verdict on the part that can
            // be seen.
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) return 1000;
            // Turns the centre of the window pixel into points from the page's top left corner.
            // With a scale of 2 and a left edge at 100, x = 102 gives 448.39 + 2.5 / 2 = 449.64.
            const double px = kRect[0] + (x + 0.5 - s.left) / s.scale;
            const double py = (kPageHeight - kRect[3]) + (y + 0.5 - s.top) / s.scale;
            // The drawing has the same number of pixels per point as the window, so the same scale
            // leads into it: 449.64 * 2 = 899.28 falls in column 899.
            const int dx = static_cast<int>(px * s.scale), dy = static_cast<int>(py * s.scale);
            if (dx < 0 || dy < 0 || dx >= drawn.width || dy >= drawn.height) return 1000;
            // The window's image has four bytes per pixel and the drawing three, so each needs its
            // own index. The factors are widened first so that the product is not computed in int.
            const std::size_t wi = (static_cast<std::size_t>(y) * static_cast<std::size_t>(shot.width) +
                                    static_cast<std::size_t>(x)) * 4;
            const std::size_t di = (static_cast<std::size_t>(dy) * static_cast<std::size_t>(drawn.width) +
                                    static_cast<std::size_t>(dx)) * 3;
            // Three channels only, which leaves out the window's alpha. The drawing's bytes are
            // plain char, which may be signed, and without the cast 255 could be read as -1.
            for (std::size_t c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(static_cast<int>((*shot.rgba)[wi + c]) -
                                                 static_cast<int>(static_cast<unsigned char>(drawn.rgb[di + c]))));
        }
    }
    return worst;
}

}  // namespace

TEST(CommentFiltersWindow, UntickingAnAuthorHidesTheirCardsAndMarksTheButton) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "comment_filters");
    quorvant::Launch launch;
    // canonical throws when the file doesn't exist, so a missing document shows up here and not as
    // a long wait for a tab.
    launch.files = {fs::canonical(quorvant_testkit::corpus_dir() / "pdfjs/comments.pdf").string()};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1 && app.active; }, 120s));
        ASSERT_TRUE(d.on_main([](auto& app) { quorvant_ui::panels::side_panels::open_inspector(app, RightPanel::Comments); }));
        // Waits for a card by the author who will be unticked, since the later count of zero means
        // something only if such a card was there before.
        ASSERT_TRUE(d.wait_node([](const auto& tree) -> const qt::AccessNode* {
            for (const auto& n : tree)
                if (n.role == qt::Role::ListItem && n.description == "mozilla") return &n;
            return nullptr;
        }, 60s)) << d.labels_seen();
        d.settle(6);
        const std::vector<std::string> before = card_authors(d);
        // Without a second author among the cards, the comparison of counts after filtering could
        // hold as 0 == 0.
        ASSERT_NE(std::find(before.begin(), before.end(), "calix"), before.end());
        auto filter = button(d, "Filter comments");
        ASSERT_TRUE(filter);
        // The mark has to be absent now, or finding it after the untick would prove nothing.
        EXPECT_FALSE(filter->selected);

        ASSERT_TRUE(click_node(d, qt::Role::Button, "Filter comments"));
        ASSERT_TRUE(click_node(d, qt::Role::CheckBox, "mozilla")) << d.labels_seen();
        ASSERT_TRUE(d.wait_node([](const auto& tree) -> const qt::AccessNode* {
            for (const auto& n : tree)
                if (n.role == qt::Role::CheckBox && n.label == "mozilla" && n.toggled == false) return &n;
            return nullptr;
        }, 30s));
        d.settle(6);
        // Cards out of sight are not drawn, so the check is on the ones that are: none is
        // mozilla's, and every other author seen before is still there.
        std::vector<std::string> after = card_authors(d);
        // Comparing counts, not mere presence, also catches a card of another author that was lost
        // or listed twice.
        EXPECT_EQ(std::count(after.begin(), after.end(), "mozilla"), 0);
        for (const std::string& a : {std::string("calix"), std::string("Calixte Denizet")})
            EXPECT_EQ(std::count(after.begin(), after.end(), a), std::count(before.begin(), before.end(), a)) << a;
        filter = button(d, "Filter comments");
        ASSERT_TRUE(filter);
        EXPECT_TRUE(filter->selected);
        EXPECT_TRUE(button(d, "Show all"));
        ASSERT_TRUE(d.screenshot(shots + "/filter-menu.png"));

        // A click beside the page closes the menu; the button stays marked while the author is
        // hidden.
        std::optional<qt::Vec2> beside;
        // An x of -20 lies 20 points left of the page's edge, so the click meets nothing on the
        // page itself.
        ASSERT_TRUE(d.on_main([&](auto& app) { beside = quorvant_test::page_to_window(app, 0, -20, 400); }));
        ASSERT_TRUE(beside);
        click_at(d, *beside);
        d.settle(4);
        // The box is expected to be gone, so a passing run waits out the whole time; hence the
        // short limit.
        EXPECT_FALSE(d.wait_label(qt::Role::CheckBox, [](const std::string& l) { return l == "mozilla"; }, 2s));
        filter = button(d, "Filter comments");
        ASSERT_TRUE(filter);
        EXPECT_TRUE(filter->selected);
        after = card_authors(d);
        // An empty list would also hold no card by mozilla, so the next check needs this one.
        EXPECT_FALSE(after.empty());
        EXPECT_EQ(std::count(after.begin(), after.end(), "mozilla"), 0);
        ASSERT_TRUE(d.screenshot(shots + "/filter-active.png"));
    });
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.error, "");
}

TEST(CommentFiltersWindow, HideAllTakesTheCommentsOffThePageAndBringsThemBack) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "mutool");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string source = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey_with_annotations.pdf").string();
    // The oracle: the same document without any /Annots.
    const std::string script = dir.file("strip.js");
    // Opens scriptArgs[0] and saves to scriptArgs[1], so the source stays as it is. Only the
    // pages' /Annots entries go; the page content under the FreeText remains and is what the
    // window should show once the comments are hidden.
    quorvant_testkit::write_file(script,
                                 "var doc = new PDFDocument(scriptArgs[0]);\n"
                                 "for (var i = 0; i < doc.countPages(); ++i) {\n"
                                 "  var p = doc.findPage(i); if (p.get('Annots')) p.delete('Annots');\n"
                                 "}\n"
                                 "doc.save(scriptArgs[1], '');\n");
    const std::string bare = dir.file("bare.pdf");
    ASSERT_EQ(run_tool({"mutool", "run", script, source, bare}).exit_code, 0);
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "comment_hide_all");
    quorvant::Launch launch;
    launch.files = {source};
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
        ASSERT_TRUE(d.on_main([](auto& app) { quorvant_ui::panels::side_panels::open_inspector(app, RightPanel::Comments); }));
        ASSERT_TRUE(d.wait_label(qt::Role::ListItem, [](const std::string& l) { return l.find("click to show it on the page") != std::string::npos; }, 60s))
            << d.labels_seen();
        d.settle(10);
        Spot spot;
        ASSERT_TRUE(d.on_main([&](auto& app) {
            // The helper takes y from the top of the page, hence the subtraction: a is the upper
            // left corner and b the lower right. If either is missing, spot keeps its scale of 0
            // and the check after this block stops the test.
            const auto a = quorvant_test::page_to_window(app, 0, kRect[0], kPageHeight - kRect[3]);
            const auto b = quorvant_test::page_to_window(app, 0, kRect[2], kPageHeight - kRect[1]);
            if (!a || !b) return;
            spot = Spot{a->x, a->y, b->x, b->y, 0};
            spot.scale = (spot.right - spot.left) / (kRect[2] - kRect[0]);
        }));
        ASSERT_GT(spot.scale, 0.2);
        // One point is 1/72 inch, so 72 * scale dots per inch gives the window's pixels per point:
        // a scale of 1.5 means 108. The drawing and spot fit this zoom and scroll position only,
        // so no later step may move the page.
        const Picture bare_drawn = draw_page(bare, 72.0 * spot.scale, dir.file("bare.ppm"));
        ASSERT_GT(bare_drawn.width, 0);
        const std::size_t cards = card_authors(d).size();
        ASSERT_GE(cards, 4u);

        const auto shown = d.screenshot(shots + "/shown.png");
        ASSERT_TRUE(shown);
        // If the FreeText were not visible now, the wait for the hidden state would succeed
        // without the menu doing anything. The limits of 40 and 2 lie far apart, so a picture that
        // differs by 20 passes for neither state.
        EXPECT_GT(largest_difference(*shown, spot, bare_drawn), 40) << "the FreeText shows at first";

        // Until the page is drawn again the old image stays: poll the window.
        const auto wait_picture = [&](const std::string& name, auto pred) {
            std::optional<qt::Screenshot> last;
            // The result of the wait is dropped and the last picture is returned even when the
            // condition never held, so each caller measures it again. A failed screenshot counts
            // as not yet.
            Driver::wait([&] {
                d.settle(4);
                last = d.screenshot(shots + "/" + name);
                return last && pred(*last);
            }, 60s);
            return last;
        };

        ASSERT_TRUE(click_node(d, qt::Role::Button, "More options"));
        ASSERT_TRUE(click_node(d, qt::Role::MenuItem, "Hide all comments")) << d.labels_seen();
        const auto hidden = wait_picture("hidden.png", [&](const qt::Screenshot& s) {
            return largest_difference(s, spot, bare_drawn) <= 2;
        });
        ASSERT_TRUE(hidden);
        EXPECT_LE(largest_difference(*hidden, spot, bare_drawn), 2);
        // Counted only after the page image has changed, so the cards are known to outlast the
        // hiding.
        EXPECT_EQ(card_authors(d).size(), cards) << "the pane still lists them";
        ASSERT_TRUE(click_node(d, qt::Role::Button, "More options"));
        EXPECT_TRUE(d.wait_label(qt::Role::MenuItem, [](const std::string& l) { return l == "Show all comments"; }, 30s));
        ASSERT_TRUE(click_node(d, qt::Role::MenuItem, "Show all comments")) << d.labels_seen();
        const auto again = wait_picture("shown-again.png", [&](const qt::Screenshot& s) {
            return largest_difference(s, spot, bare_drawn) > 40;
        });
        ASSERT_TRUE(again);
        EXPECT_GT(largest_difference(*again, spot, bare_drawn), 40);
        // The entry's name has to turn back as well, which shows that the menu follows the state
        // in both directions.
        ASSERT_TRUE(click_node(d, qt::Role::Button, "More options"));
        EXPECT_TRUE(d.wait_label(qt::Role::MenuItem, [](const std::string& l) { return l == "Hide all comments"; }, 30s));
    });
    // A failed ASSERT inside the lambda leaves only the lambda, so these checks on the run itself
    // still take place.
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.error, "");
}

}  // namespace comment_filters_window_test
