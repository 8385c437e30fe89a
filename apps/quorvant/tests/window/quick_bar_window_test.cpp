// The quick bar in the real program's window under Xvfb, driven with xdotool: the Hand button
// then a drag scrolls the pages; the text-markup button then a drag across a paragraph adds one
// highlight, which the next render of the page shows; a colour picked in the bar's Colour menu
// is the next highlight's colour in the saved file. Screenshots of the bar with the select,
// highlight, Fill & Sign text and drawing-menu states are written for a person to look at.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

namespace quick_bar_window_test {

namespace {

namespace qt = quorvant_toolkit;
using quorvant_test::BoxWord;
using quorvant_test::Driver;
using Kind = quorvant_ui::state::ActiveTool::Kind;
using namespace std::chrono_literals;

// Takes a zero-based page index and a point in page units. The result is read on the program's
// main loop and holds for the scroll offset of that moment, so the points of a drag are asked for
// just before it. Empty when page_to_window gives no point.
std::optional<qt::Vec2> at(Driver& d, std::uint64_t page, double x, double y) {
    std::optional<qt::Vec2> p;
    d.on_main([&](auto& app) { p = quorvant_test::page_to_window(app, page, x, y); });
    return p;
}

// The position is relative to the program's window and cut to whole pixels. The settle comes
// before the caller's next event, so a press or click is not sent right behind the motion.
void move(Driver& d, qt::Vec2 p) {
    d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(p.x)),
               std::to_string(static_cast<int>(p.y))});
    d.settle(2);
}

// Presses at `from`, moves in eight equal steps with the button held, and releases at `to`. The
// 200 pixel hand drag below becomes eight motions of 25 pixels, where a single jump would give the
// program one motion event.
void drag(Driver& d, qt::Vec2 from, qt::Vec2 to) {
    move(d, from);
    d.xdotool({"mousedown", "1"});
    d.settle(2);
    // Starts at 1 because the pointer is already at `from`; i = 8 gives t = 1, so the pointer
    // reaches `to` before the button goes up.
    for (int i = 1; i <= 8; ++i) {
        const float t = static_cast<float>(i) / 8.0f;
        move(d, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    d.xdotool({"mouseup", "1"});
    d.settle(2);
}

// Clicks the bar's button with this label (its tooltip), found in the published tree inside the
// bar (the Tools pane has a "Fill & Sign" of its own).
bool click_button(Driver& d, const std::string& label, const char* button = "1") {
    auto node = d.wait_node(
        [&](const std::vector<qt::AccessNode>& nodes) -> const qt::AccessNode* {
            // Points into the published nodes, so it is used within this call alone. A first pass
            // finds the bar because its place among the nodes relative to its buttons is not
            // relied on.
            const qt::AccessNode* bar = nullptr;
            for (const auto& n : nodes) {
                if (n.role == qt::Role::Toolbar && n.label == "quick-bar") bar = &n;
            }
            // A null result means "not yet": the wait goes on until the bar and the button are
            // both published or the 60 seconds run out.
            if (!bar) return nullptr;
            for (const auto& n : nodes) {
                // The centre decides, so a button whose edge sticks out of the bar's bounds still
                // counts.
                if (n.role == qt::Role::Button && n.label == label &&
                    bar->bounds.contains(n.bounds.center()))
                    return &n;
            }
            return nullptr;
        },
        60s);
    if (!node) return false;
    move(d, node->bounds.center());
    // X button numbers: "1" is the primary button, and the drawing group's menu is opened with
    // "3", the secondary one.
    d.xdotool({"click", button});
    d.settle(4);
    return true;
}

// Reads the annotation list of the active tab's document, not the picture on screen. A tab must be
// active; a tab whose document is not there counts as zero highlights.
std::size_t highlights_on(const quorvant_ui::app::QuorvantApp& app, std::uint64_t page) {
    const auto* doc = app.tab_document(*app.active);
    std::size_t n = 0;
    if (!doc) return 0;
    for (const auto& a : doc->info.annotations)
        n += a.page == page && a.subtype == "Highlight";
    return n;
}

// The share of pixels in the window rectangle tinted the highlight's yellow.
double yellow_share(const qt::Screenshot& img, qt::Vec2 a, qt::Vec2 b) {
    std::size_t tinted = 0, all = 0;
    for (int y = static_cast<int>(a.y); y < static_cast<int>(b.y); ++y) {
        for (int x = static_cast<int>(a.x); x < static_cast<int>(b.x); ++x) {
            // Pixels outside the picture are left out of the total as well, so the share is that
            // of the visible part of the rectangle.
            if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
            // Rows follow each other with four bytes to a pixel: in a picture 100 wide, the pixel
            // at x = 2, y = 1 starts at byte (100 + 2) * 4 = 408.
            const std::uint8_t* p =
                &(*img.rgba)[(static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) +
                              static_cast<std::size_t>(x)) *
                             4];
            ++all;
            // Blue must lie more than 60 below green. White fails, as 255 + 60 is not below 255,
            // and dark ink fails on red; 255, 220, 100 passes, as 160 is below 220. The sum is an
            // int, so it does not wrap at 255.
            if (p[0] > 180 && p[1] > 140 && p[2] + 60 < p[1]) ++tinted;
        }
    }
    // An empty rectangle, or one wholly outside the picture, gives 0 instead of a division by
    // zero.
    return all ? static_cast<double>(tinted) / static_cast<double>(all) : 0;
}

// The /C of every highlight in the file, as qpdf --json reads it.
std::vector<std::vector<double>> highlight_colours(const std::string& path) {
    const auto out = quorvant_testkit::run_tool({"qpdf", "--json", path});
    std::vector<std::vector<double>> colours;
    // With exceptions off, output that is not JSON becomes a discarded value. The walk finds
    // neither object nor array in it, so the list stays empty and the caller's count check fails.
    const auto doc = nlohmann::json::parse(out.out, nullptr, false);
    // A std::function because the lambda calls itself by name. qpdf writes an indirect reference
    // as a string such as "5 0 R", so the walk does not follow references and cannot run in a
    // circle.
    const std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
        if (j.is_object()) {
            const auto sub = j.find("/Subtype");
            if (sub != j.end() && *sub == "/Highlight" && j.contains("/C")) {
                std::vector<double> c;
                // A component that is not a number becomes -1, outside the 0 to 1 range of a
                // colour, so it cannot match an expected one.
                for (const auto& v : j["/C"])
                    c.push_back(v.is_number() ? v.get<double>() : -1);
                colours.push_back(std::move(c));
                return;
            }
            for (const auto& [k, v] : j.items())
                walk(v);
        } else if (j.is_array()) {
            for (const auto& v : j)
                walk(v);
        }
    };
    walk(doc);
    return colours;
}

} // namespace

TEST(QuickBarWindow, HandScrollsAndTheMarkupButtonHighlightsADraggedParagraph) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "pdftotext", "qpdf");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    // Counted from 1, as pdftotext and the launch option take it; calls into the program use `p`,
    // which is one less.
    const int page = 3;
    std::vector<BoxWord> paragraph;
    for (const auto& block : quorvant_test::pdftotext_blocks(file, page)) {
        // The size is tested first, so the two words can be indexed. The caption is known by its
        // opening words, and a later block that matches replaces an earlier one.
        if (block.size() > 2 && block[0].text == "Figure" && block[1].text == "3.")
            paragraph = block;
    }
    // Also guards front() and back() below, which need a paragraph that is not empty.
    ASSERT_GT(paragraph.size(), 40u) << "no caption of Figure 3 on page 3";

    quorvant::Launch launch;
    launch.files = {file};
    launch.view_options = {{"page", std::to_string(page)}};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("bar"), "quick_bar");
    // A failed ASSERT inside the lambda leaves the lambda, not the test, so the checks on `run` at
    // the end are still reached.
    auto run =
        quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
            const std::uint64_t p = page - 1;
            ASSERT_TRUE(d.page_with_text_focused(p, 120s)) << "the page never showed with its text";
            ASSERT_TRUE(d.wait_label(
                qt::Role::Toolbar, [](const std::string& l) { return l == "quick-bar"; }, 60s))
                << d.labels_seen();
            d.screenshot(shots + "/select.png");

            // Hand, then a drag upwards, scrolls the column down.
            ASSERT_TRUE(click_button(d, "Hand (H)"));
            ASSERT_TRUE(d.wait_main([](auto& app) { return app.tool.kind == Kind::Hand; }, 30s));
            double before = 0;
            d.on_main([&](auto& app) { before = app.docs[*app.active].last_offset_y; });
            auto mid = at(d, p, 300, 500);
            ASSERT_TRUE(mid);
            drag(d, *mid, {mid->x, mid->y - 200});
            // The bound is well under the 200 pixels dragged, so the check asks that the page
            // followed the hand and not for an exact distance.
            EXPECT_TRUE(d.wait_main(
                [&](auto& app) { return app.docs[*app.active].last_offset_y > before + 50; }, 30s))
                << "the hand drag did not scroll";

            // The text-markup group's button starts the highlight tool; a drag across the caption
            // adds one highlight.
            ASSERT_TRUE(click_button(d, "Highlight"));
            ASSERT_TRUE(d.wait_main([](auto& app) { return app.tool.kind == Kind::Comment; }, 30s));
            d.screenshot(shots + "/highlight.png");
            // The hand drag moved the view, so the page and its text are waited for again before
            // points on it are worked out.
            ASSERT_TRUE(d.page_with_text_focused(p, 60s));
            const BoxWord& first = paragraph.front();
            const BoxWord& last = paragraph.back();
            // Both ends sit half a unit inside the outer edges of the first and last word, at mid
            // height, so the drag starts and ends on text and not in the gap beside it.
            auto from = at(d, p, first.x0 + 0.5, (first.y0 + first.y1) / 2);
            auto to = at(d, p, last.x1 - 0.5, (last.y0 + last.y1) / 2);
            ASSERT_TRUE(from && to);
            drag(d, *from, *to);
            ASSERT_TRUE(d.wait_main([&](auto& app) { return highlights_on(app, p) == 1; }, 60s))
                << "the drag added no highlight";
            // The count above speaks for the document's data; the picture follows with a later
            // render, which needs time before the screenshot.
            d.settle(20);
            auto shot = d.screenshot(shots + "/highlighted.png");
            ASSERT_TRUE(shot);
            auto a = at(d, p, first.x0, first.y0);
            // The lower edge is halfway between the first line's bottom and the last line's top:
            // with 110 and 140 it is 125. The rectangle therefore covers roughly the upper half of
            // the caption.
            auto b = at(d, p, 550, (first.y1 + last.y0) / 2);
            ASSERT_TRUE(a && b);
            // A fifth is enough, because glyph ink, gaps between lines and any blank space out to
            // x = 550 count in the total without being tinted.
            EXPECT_GT(yellow_share(*shot, *a, *b), 0.2)
                << "no highlight colour over the caption in " << shots << "/highlighted.png";

            // A colour picked in the bar is the next highlight's: Figure 4's caption turns blue.
            std::vector<BoxWord> caption4;
            // Reads the file on disk, which the first highlight has not touched: that one is still
            // in the program's memory.
            for (const auto& block : quorvant_test::pdftotext_blocks(file, page)) {
                if (block.size() > 2 && block[0].text == "Figure" && block[1].text == "4.")
                    caption4 = block;
            }
            ASSERT_GT(caption4.size(), 10u) << "no caption of Figure 4 on page 3";
            // The highlight tool is still out from the first drag, so the colour applies to it and
            // the tool's button is not clicked again.
            ASSERT_TRUE(click_button(d, "Colour"));
            auto blue = d.wait_label(
                qt::Role::Button, [](const std::string& l) { return l == "Blue"; }, 30s);
            ASSERT_TRUE(blue) << "the Colour menu did not open";
            move(d, blue->bounds.center());
            d.xdotool({"click", "1"});
            d.settle(4);
            auto from4 = at(d, p, caption4.front().x0 + 0.5,
                            (caption4.front().y0 + caption4.front().y1) / 2);
            auto to4 =
                at(d, p, caption4.back().x1 - 0.5, (caption4.back().y0 + caption4.back().y1) / 2);
            ASSERT_TRUE(from4 && to4);
            drag(d, *from4, *to4);
            // Two, because the first highlight stays on the page.
            ASSERT_TRUE(d.wait_main([&](auto& app) { return highlights_on(app, p) == 2; }, 60s))
                << "the second drag added no highlight";
            const std::string saved = dir.file("saved.pdf");
            // Saves to a separate path, which leaves the corpus file as it was. The result is
            // dropped because the wait below watches for the outcome.
            d.on_main(
                [&](auto& app) { (void)app.save_doc_to(app.docs[*app.active].doc, saved, false); });
            ASSERT_TRUE(d.wait_main(
                [&](auto& app) {
                    // Both conditions are needed: the file may exist while it is still being
                    // written, and an idle document alone does not show that a file came out.
                    return !app.doc_busy(app.docs[*app.active].doc) &&
                           std::filesystem::exists(saved);
                },
                60s));
            const auto colours = highlight_colours(saved);
            ASSERT_EQ(colours.size(), 2u);
            // Searches both colours, since the order in qpdf's output need not be the order of
            // adding. The tolerance of 0.01 is about 2.5 steps of a 0 to 255 channel, which leaves
            // room for rounding.
            EXPECT_TRUE(std::any_of(colours.begin(), colours.end(),
                                    [](const std::vector<double>& c) {
                                        return c.size() == 3 && std::abs(c[0]) < 0.01 &&
                                               std::abs(c[1] - 0.47) < 0.01 &&
                                               std::abs(c[2] - 0.84) < 0.01;
                                    }))
                << "no blue highlight in " << saved;

            // Fill & Sign shows the text size; a secondary click on the drawing group opens its
            // menu.
            ASSERT_TRUE(click_button(d, "Fill & Sign"));
            ASSERT_TRUE(d.wait_label(
                qt::Role::SpinButton, [](const std::string& l) { return l == "Font size:"; }, 30s));
            d.screenshot(shots + "/fill_text.png");
            ASSERT_TRUE(click_button(d, "Draw", "3"));
            ASSERT_TRUE(d.wait_label(
                qt::Role::MenuItem, [](const std::string& l) { return l == "Rectangle"; }, 30s));
            d.settle(4);
            d.screenshot(shots + "/draw_menu.png");
        });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace quick_bar_window_test
