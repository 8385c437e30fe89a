// Find in the real program's window under Xvfb: Ctrl+F and a word typed with xdotool; the view
// shows the page of its first match with the current match's tint over the word's box as
// mutool reads it, the status counts every match once all pages are searched, and Enter and
// Shift+Enter step through them.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/canvas/cache.hpp"
#include "quorvant_ui/canvas/find.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

namespace find_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using quorvant_testkit::run_tool;

// The cast to unsigned char matters: std::tolower has undefined behaviour for negative values,
// which plain char can hold for bytes above 127. The length never changes, so an index into the
// result is also an index into the input.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::size_t count_of(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    // The search resumes one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa". Only exact bytes match, so callers lower the text first and pass a
    // needle that is already lower case.
    for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

struct Box {
    double x0, y0, x1, y1;
};

// The value of attribute `name` in one XML tag.
std::string attr(std::string_view tag, std::string_view name) {
    // The leading space and the trailing =" pin the whole attribute name, so asking for "c" cannot
    // hit the end of a longer name. The value comes back as written, with XML entities still
    // escaped; a missing attribute gives an empty string.
    const std::string key = " " + std::string(name) + "=\"";
    auto at = tag.find(key);
    if (at == std::string_view::npos) return {};
    at += key.size();
    return std::string(tag.substr(at, tag.find('"', at) - at));
}

// Where mutool's structured text has `word` on one page (page points, y down): the union of
// the character boxes of each occurrence within a line.
std::vector<Box> stext_boxes(const std::string& file, int page, const std::string& word) {
    // mutool counts pages from 1, while the program's own page numbers, compared further down,
    // start at 0. A run that prints nothing yields an empty list, which the caller asserts
    // against.
    auto r = run_tool({"mutool", "draw", "-F", "stext", "-o", "-", file, std::to_string(page)});
    std::vector<Box> out;
    const std::string& xml = r.out;
    std::size_t pos = 0;
    while (true) {
        auto start = xml.find("<line ", pos);
        if (start == std::string::npos) break;
        auto end = xml.find("</line>", start);
        if (end == std::string::npos) break;
        // A view into r.out, without a copy, so r has to live as long as the loop uses it.
        std::string_view line(xml.data() + start, end - start);
        pos = end;
        std::string text;
        std::vector<Box> boxes;
        for (auto c = line.find("<char "); c != std::string_view::npos; c = line.find("<char ", c + 1)) {
            std::string_view tag = line.substr(c, line.find('>', c) - c);
            // The quad holds four corners as x y pairs: upper left, upper right, lower left, lower
            // right. "10 20 16 20 10 32 16 32" becomes the box 10,20 to 16,32. Numbers that cannot
            // be read stay 0.
            std::istringstream q(attr(tag, "quad"));
            double v[8] = {};
            for (double& d : v) q >> d;
            std::string ch = attr(tag, "c");
            if (ch == "&amp;") ch = "&";
            // Each character must add exactly one byte to text, because an offset found in text is
            // used as an index into boxes. Multi-byte characters and other entities therefore
            // become "?", which keeps the two in step.
            if (ch.size() != 1) ch = "?";
            text += ch;
            boxes.push_back({std::min(v[0], v[4]), std::min(v[1], v[3]), std::max(v[2], v[6]),
                             std::max(v[5], v[7])});
        }
        const std::string l = lower(text), w = lower(word);
        for (auto at = l.find(w); at != std::string::npos; at = l.find(w, at + 1)) {
            // Starts from the first character's box and widens it over the rest of the word. The
            // word must not be empty, since at has to name an existing box.
            Box b = boxes[at];
            for (std::size_t i = at; i < at + w.size(); ++i) {
                b.x0 = std::min(b.x0, boxes[i].x0);
                b.y0 = std::min(b.y0, boxes[i].y0);
                b.x1 = std::max(b.x1, boxes[i].x1);
                b.y1 = std::max(b.y1, boxes[i].y1);
            }
            out.push_back(b);
        }
    }
    return out;
}

bool is_status(const std::string& l) {
    // Covers the counting form "1 of 12", the progress text and the empty result. This is a loose
    // test that any label containing " of " passes; it only feeds the failure messages.
    return l.find(" of ") != std::string::npos || l.starts_with("Searching") || l == "No matches";
}

std::string status_of(Driver& d) {
    for (const auto& n : d.tree()) {
        if (n.role == qt::Role::Label && is_status(n.label)) return n.label;
    }
    return {};
}

// What the view shows of the current match: its page, its boxes in page points and on screen.
struct Shown {
    // Turns true only when every other field is filled. The page numbers may already be set while
    // it is still false, so read them only after checking it.
    bool ok = false;
    std::uint64_t view_page = 0;
    std::uint64_t match_page = 0;
    std::vector<Box> page_boxes;
    std::vector<qt::Rect> screen;
};

// Reads the program's state, so the test calls it through wait_main. Each early return leaves ok
// false, which makes the wait try again until the match, its text layer and its page's transform
// are all there.
Shown current_match(quorvant_ui::app::QuorvantApp& app) {
    Shown s;
    if (!app.active || *app.active >= app.docs.size()) return s;
    auto& v = app.docs[*app.active];
    if (!v.find || !v.find->current) return s;
    const auto& m = v.find->matches[*v.find->current];
    s.view_page = v.page;
    s.match_page = m.page;
    auto layer = v.render.text_layers.find(static_cast<std::uint32_t>(m.page));
    // The entry can be absent or hold a null layer; both count as not ready yet.
    if (layer == v.render.text_layers.end() || !layer->second) return s;
    const quorvant_ui::canvas::xform::PageXform* xf = nullptr;
    for (const auto& [p, x] : v.page_xforms) {
        if (p == m.page) xf = &x;
    }
    if (!xf) return s;
    for (const auto& r : layer->second->line_rects(m.start, m.end)) {
        s.page_boxes.push_back({r.x0, r.y0, r.x1, r.y1});
        // The transform takes coordinates as fractions of the page, hence the division by
        // view_size: x 153 on a page 612 wide becomes 0.25.
        const qt::Vec2 a = xf->unit_to_screen({r.x0 / xf->view_size.x, r.y0 / xf->view_size.y});
        const qt::Vec2 b = xf->unit_to_screen({r.x1 / xf->view_size.x, r.y1 / xf->view_size.y});
        // The corners are sorted again after the transform, so min stays the upper left one even
        // if the transform swaps them. tinted_share relies on that order.
        s.screen.push_back({{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}});
    }
    s.ok = true;
    return s;
}

// The share of pixels inside `r` that carry the match tint (orange over white paper).
double tinted_share(const qt::Screenshot& img, qt::Rect r) {
    std::size_t tinted = 0, all = 0;
    // Leaves out the pixels along the edges, where the tint may cover only part of a pixel. For
    // min.y 100.6 and max.y 112.2 the rows run from 101 to 110.
    for (int y = static_cast<int>(r.min.y) + 1; y < static_cast<int>(r.max.y) - 1; ++y) {
        for (int x = static_cast<int>(r.min.x) + 1; x < static_cast<int>(r.max.x) - 1; ++x) {
            if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
            // Four bytes per pixel, row after row. Pixels outside the image were skipped above and
            // do not count in the total either.
            const std::uint8_t* p = &(*img.rgba)[(static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) * 4];
            ++all;
            // Red must lead green, and green lead blue, by more than 25 each. (255, 200, 120)
            // passes, while white, grey and black fail, so the letters' dark ink inside the box
            // lowers the share.
            if (p[0] > p[1] + 25 && p[1] > p[2] + 25) ++tinted;
        }
    }
    return all ? static_cast<double>(tinted) / static_cast<double>(all) : 0;
}

}  // namespace

TEST(FindWindow, CtrlFTypedWordShowsItsFirstPageAndEnterSteps) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "mutool", "pdftotext");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    // A word whose first match is on page 3; every match counted as pdftotext reads them.
    const std::string word = "semantics";
    auto all_text = run_tool({"pdftotext", file, "-"});
    ASSERT_EQ(all_text.exit_code, 0);
    const std::size_t expected = count_of(lower(all_text.out), word);
    // No match on pages 1 and 2, together with the non-empty mutool boxes from page 3, proves that
    // the first match is on page 3.
    auto first_pages = run_tool({"pdftotext", "-l", "2", file, "-"});
    ASSERT_EQ(count_of(lower(first_pages.out), word), 0u);
    const std::vector<Box> mutool_boxes = stext_boxes(file, 3, word);
    ASSERT_FALSE(mutool_boxes.empty());

    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("find"), "find");
    // An ASSERT inside this lambda leaves only the lambda, not the test. The checks on run after
    // it are still reached.
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        using namespace std::chrono_literals;
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.active && app.docs[*app.active].laid_out; }, 120s))
            << "the document never showed";
        const std::string win = d.window();
        ASSERT_FALSE(win.empty());
        d.xdotool({"windowfocus", "--sync", win});
        d.settle();
        d.xdotool({"key", "ctrl+f"});
        auto field = d.wait_node(
            [](const std::vector<qt::AccessNode>& nodes) -> const qt::AccessNode* {
                for (const auto& n : nodes) {
                    // The focus is part of the condition because xdotool types into whatever holds
                    // it; typing before the field has it would lose letters.
                    if (n.role == qt::Role::TextField && n.label == "Find text" && n.focused) return &n;
                }
                return nullptr;
            },
            60s);
        ASSERT_TRUE(field) << "no focused field named \"Find text\" after Ctrl+F";
        d.xdotool({"type", "--delay", "60", word});
        // While pages are still being searched the total is smaller, so waiting for the exact text
        // also waits for the search to finish.
        const std::string all = "1 of " + std::to_string(expected);
        EXPECT_TRUE(d.wait_label(qt::Role::Label, [&](const std::string& l) { return l == all; }, 120s))
            << "status: " << status_of(d);

        Shown shown;
        ASSERT_TRUE(d.wait_main(
            [&](auto& app) {
                // Copied out through the capture, so the checks below work on a snapshot and need
                // no further access to the program's state.
                shown = current_match(app);
                return shown.ok;
            },
            60s));
        EXPECT_EQ(shown.match_page, 2u);
        EXPECT_EQ(shown.view_page, 2u);
        ASSERT_EQ(shown.page_boxes.size(), 1u);
        const Box& got = shown.page_boxes[0];
        bool near = false;
        for (const Box& b : mutool_boxes) {
            // The vertical tolerance is wider than the horizontal one, as two programs may take a
            // line's height from different font measures. Matching any one of mutool's boxes is
            // enough.
            near = near || (std::abs(got.x0 - b.x0) < 1.5 && std::abs(got.x1 - b.x1) < 1.5 &&
                            std::abs(got.y0 - b.y0) < 2.5 && std::abs(got.y1 - b.y1) < 2.5);
        }
        EXPECT_TRUE(near) << "the match's box " << got.x0 << "," << got.y0 << " " << got.x1 << ","
                          << got.y1 << " is none of mutool's boxes of the word on page 3";
        const std::string shot = shots + "/first.png";
        auto img = d.screenshot(shot);
        ASSERT_TRUE(img);
        ASSERT_EQ(shown.screen.size(), 1u);
        EXPECT_GT(tinted_share(*img, shown.screen[0]), 0.3) << "no tint over the match in " << shot;
        // The same box a line lower holds no tint.
        qt::Rect below = shown.screen[0];
        // A control for the check above: it would fail if the colour test also accepted plain page
        // or a tint spread over the whole view.
        below.min.y += 30;
        below.max.y += 30;
        EXPECT_LT(tinted_share(*img, below), 0.05) << shot;

        // Enter steps on with the focus kept in the field; Shift+Enter steps back.
        d.xdotool({"key", "Return"});
        EXPECT_TRUE(d.wait_label(qt::Role::Label,
                                 [&](const std::string& l) { return l == "2 of " + std::to_string(expected); }, 60s))
            << "status: " << status_of(d);
        d.xdotool({"key", "shift+Return"});
        EXPECT_TRUE(d.wait_label(qt::Role::Label, [&](const std::string& l) { return l == all; }, 60s))
            << "status: " << status_of(d);
        // Escape in the field closes the bar.
        d.xdotool({"key", "Escape"});
        EXPECT_TRUE(d.wait_node(
            [](const std::vector<qt::AccessNode>& nodes) -> const qt::AccessNode* {
                for (const auto& n : nodes) {
                    if (n.role == qt::Role::TextField && n.label == "Find text") return nullptr;
                }
                // The picker is inverted here: null means keep waiting, so it returns an arbitrary
                // node once the field is gone. An empty tree does not count as closed.
                return nodes.empty() ? nullptr : &nodes.front();
            },
            60s))
            << "the find bar stayed open after Escape";
        d.screenshot(shots + "/closed.png");
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

// Select all then Ctrl+C in a continuous multi-page view copies the whole document's text: the
// words another program reads from the clipboard are pdftotext's words of the file.
TEST(CopyWindow, SelectAllAndCtrlCPutTheDocumentsTextOnTheClipboard) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "xclip", "pdftotext");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    auto ref = run_tool({"pdftotext", file, "-"});
    ASSERT_EQ(ref.exit_code, 0);
    const auto expected = quorvant_test::words_of(ref.out);

    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("copy"), "copy");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        using namespace std::chrono_literals;
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.active && app.docs[*app.active].laid_out; }, 120s))
            << "the document never showed";
        const std::string win = d.window();
        ASSERT_FALSE(win.empty());
        d.xdotool({"windowfocus", "--sync", win});
        d.settle();
        d.xdotool({"key", "ctrl+a"});
        // The copy key must wait for this flag, or it could act on a selection that is not
        // complete yet.
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs[*app.active].whole_document; }, 60s))
            << "Ctrl+A did not select the whole document";
        d.screenshot(shots + "/all.png");
        d.xdotool({"key", "ctrl+c"});
        std::string copied;
        // An X selection is served by the program that owns it, so the clipboard is read while the
        // window still runs. A failed xclip counts as empty and is retried; after a timeout the
        // word comparison below reports the failure.
        Driver::wait(
            [&] {
                auto r = run_tool({"xclip", "-o", "-selection", "clipboard"});
                copied = r.exit_code == 0 ? r.out : std::string();
                return copied.size() > 1000;
            },
            120s);
        const auto got = quorvant_test::words_of(copied);
        // The F1 score falls for missing words as well as for extra ones. The margin of 0.02
        // leaves room for the two programs splitting a few words differently.
        EXPECT_GE(quorvant_test::word_f1(got, expected), 0.98)
            << got.size() << " words copied, pdftotext has " << expected.size();
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace find_window_test
