// Text selection in the real program's window under Xvfb, driven with xdotool: a drag across a
// paragraph then Ctrl+C puts the paragraph's words on the clipboard (read back with xclip) as
// pdftotext reads them; a double-clicked word is copied alone through the action bar's "Copy".

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace selection_window_test {

namespace {

namespace qt = quorvant_toolkit;
using quorvant_test::BoxWord;
using quorvant_test::Driver;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

std::string join(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// The clipboard as another program reads it, once it holds something other than `before`.
std::string clipboard_after(const std::string& before) {
    std::string text;
    Driver::wait(
        [&] {
            auto r = run_tool({"xclip", "-o", "-selection", "clipboard"});
            text = r.exit_code == 0 ? r.out : std::string();
            return !text.empty() && text != before;
        },
        60s);
    return text;
}

std::optional<qt::Vec2> at(Driver& d, std::uint64_t page, double x, double y) {
    std::optional<qt::Vec2> p;
    d.on_main([&](auto& app) { p = quorvant_test::page_to_window(app, page, x, y); });
    return p;
}

void move(Driver& d, qt::Vec2 p) {
    d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(p.x)),
               std::to_string(static_cast<int>(p.y))});
    d.settle(2);
}

// The share of pixels in the window rectangle that the selection tint turned bluish.
double blue_share(const qt::Screenshot& img, qt::Vec2 a, qt::Vec2 b) {
    std::size_t tinted = 0, all = 0;
    for (int y = static_cast<int>(a.y); y < static_cast<int>(b.y); ++y) {
        for (int x = static_cast<int>(a.x); x < static_cast<int>(b.x); ++x) {
            if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
            const std::uint8_t* p =
                &(*img.rgba)[(static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) +
                              static_cast<std::size_t>(x)) * 4];
            ++all;
            if (p[2] > p[0] + 20) ++tinted;
        }
    }
    return all ? static_cast<double>(tinted) / static_cast<double>(all) : 0;
}

}  // namespace

TEST(SelectionWindow, DragAndCtrlCCopiesTheParagraphAndADoubleClickedWordCopiesAlone) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "xclip", "pdftotext");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    // Page 3's caption of Figure 3: four lines of running text across the page.
    const int page = 3;
    std::vector<BoxWord> paragraph;
    for (const auto& block : quorvant_test::pdftotext_blocks(file, page)) {
        if (block.size() > 2 && block[0].text == "Figure" && block[1].text == "3.") paragraph = block;
    }
    ASSERT_GT(paragraph.size(), 40u) << "no caption of Figure 3 on page 3";
    std::vector<std::string> expected;
    for (const auto& w : paragraph) {
        for (auto& s : quorvant_test::words_of(w.text)) expected.push_back(s);
    }
    const BoxWord* word = nullptr;
    for (const auto& w : paragraph) {
        if (w.text == "semantics") word = &w;
    }
    ASSERT_NE(word, nullptr);

    quorvant::Launch launch;
    launch.files = {file};
    launch.view_options = {{"page", std::to_string(page)}};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("select"), "select");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        const std::uint64_t p = page - 1;
        ASSERT_TRUE(d.page_with_text_focused(p, 120s))
            << "page " << page << " never showed with its text, or the window was not found";

        // A drag from just left of the first word to just right of the last.
        const BoxWord& first = paragraph.front();
        const BoxWord& last = paragraph.back();
        auto from = at(d, p, first.x0 + 0.5, (first.y0 + first.y1) / 2);
        auto to = at(d, p, last.x1 - 0.5, (last.y0 + last.y1) / 2);
        ASSERT_TRUE(from && to);
        move(d, *from);
        d.xdotool({"mousedown", "1"});
        d.settle(2);
        for (int i = 1; i <= 8; ++i) {
            const float t = static_cast<float>(i) / 8.0f;
            move(d, {from->x + (to->x - from->x) * t, from->y + (to->y - from->y) * t});
        }
        d.xdotool({"mouseup", "1"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs[*app.active].has_selected_text(); }, 60s))
            << "the drag selected nothing";
        auto dragged = d.screenshot(shots + "/dragged.png");
        ASSERT_TRUE(dragged);
        auto top_left = at(d, p, first.x0, first.y0);
        auto mid_right = at(d, p, 550, (first.y1 + last.y0) / 2);
        ASSERT_TRUE(top_left && mid_right);
        EXPECT_GT(blue_share(*dragged, *top_left, *mid_right), 0.3)
            << "no selection tint over the paragraph in " << shots << "/dragged.png";

        d.xdotool({"key", "ctrl+c"});
        const std::string copied = clipboard_after("");
        const auto got = quorvant_test::words_of(copied);
        EXPECT_GE(quorvant_test::word_f1(got, expected), 0.98)
            << "copied: " << join(got) << "\npdftotext: " << join(expected);
        EXPECT_GE(quorvant_test::word_order(got, expected), 0.95)
            << "copied: " << join(got) << "\npdftotext: " << join(expected);

        // A double click selects one word; the action bar's "Copy" copies it alone.
        auto centre = at(d, p, (word->x0 + word->x1) / 2, (word->y0 + word->y1) / 2);
        ASSERT_TRUE(centre);
        move(d, *centre);
        d.xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
        // The paragraph's bar is still up until the double click has been taken in.
        ASSERT_TRUE(d.wait_main(
            [](auto& app) { return app.docs[*app.active].selected_text() == std::optional<std::string>("semantics"); },
            60s))
            << "the double click did not select the word alone";
        d.settle(4);
        auto copy = d.wait_label(qt::Role::Button, [](const std::string& l) { return l == "Copy"; }, 60s);
        ASSERT_TRUE(copy) << "no \"Copy\" in the selection's action bar";
        d.screenshot(shots + "/word.png");
        const qt::Vec2 c = copy->bounds.center();
        move(d, c);
        d.xdotool({"click", "1"});
        EXPECT_EQ(clipboard_after(copied), "semantics");
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

namespace {

std::vector<std::string> tokens(std::string_view row) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : row) {
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!cur.empty()) out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

std::vector<std::string> rows_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        auto end = text.find_first_of("\n\f", pos);
        if (end == std::string::npos) end = text.size();
        std::string row = text.substr(pos, end - pos);
        if (!tokens(row).empty()) out.push_back(std::move(row));
        pos = end + 1;
    }
    return out;
}

}  // namespace

// Alt and a drag pick a rectangle of the page as columns: over page 3's listing (instructions
// beside their comments) the copied text has one row per listing row, its cells separated by a
// tab, each row holding the words of pdftotext -layout's row for the same rectangle.
TEST(SelectionWindow, AltDragOverATableCopiesItsRowsAsTabSeparatedCells) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "xclip", "pdftotext");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    const int page = 3;
    // The rectangle in page points: left, top, width, height.
    // Nine rows, so that the end of the selection and its action bar stay in view.
    const double left = 50, top = 268, width = 340, height = 90;
    auto layout = run_tool({"pdftotext", "-layout", "-f", "3", "-l", "3", "-x", "50", "-y", "268",
                            "-W", "340", "-H", "90", file, "-"});
    ASSERT_EQ(layout.exit_code, 0);
    const std::vector<std::string> expected = rows_of(layout.out);
    ASSERT_GE(expected.size(), 8u) << layout.out;

    quorvant::Launch launch;
    launch.files = {file};
    launch.view_options = {{"page", std::to_string(page)}};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("column"), "column");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        const std::uint64_t p = page - 1;
        ASSERT_TRUE(d.page_with_text_focused(p, 120s))
            << "page " << page << " never showed with its text, or the window was not found";
        auto from = at(d, p, left, top);
        auto to = at(d, p, left + width, top + height);
        ASSERT_TRUE(from && to);
        move(d, *from);
        d.xdotool({"keydown", "alt"});
        d.settle(2);
        d.xdotool({"mousedown", "1"});
        d.settle(2);
        for (int i = 1; i <= 8; ++i) {
            const float t = static_cast<float>(i) / 8.0f;
            move(d, {from->x + (to->x - from->x) * t, from->y + (to->y - from->y) * t});
        }
        d.screenshot(shots + "/dragging.png");
        d.xdotool({"mouseup", "1"});
        d.settle(2);
        d.xdotool({"keyup", "alt"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs[*app.active].has_selected_text(); }, 60s))
            << "the Alt drag selected nothing";
        d.screenshot(shots + "/selected.png");
        auto copy = d.wait_label(qt::Role::Button, [](const std::string& l) { return l == "Copy"; }, 60s);
        ASSERT_TRUE(copy) << "no \"Copy\" in the selection's action bar";
        move(d, copy->bounds.center());
        d.xdotool({"click", "1"});
        const std::string copied = clipboard_after("");
        const std::vector<std::string> got = rows_of(copied);
        ASSERT_EQ(got.size(), expected.size()) << "copied:\n" << copied << "\npdftotext -layout:\n" << layout.out;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(tokens(got[i]), tokens(expected[i])) << "row " << i << ": \"" << got[i] << "\"";
            EXPECT_NE(got[i].find('\t'), std::string::npos) << "row " << i << " has one cell: \"" << got[i] << "\"";
        }
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace selection_window_test
