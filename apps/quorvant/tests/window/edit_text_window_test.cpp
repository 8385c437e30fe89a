// The in-place paragraph editor in the real program's window under Xvfb, driven with xdotool: a
// click into the abstract of tracemonkey's first page opens the editor holding the paragraph's
// text; typed words and Ctrl+Return make one "Edit text" that Ctrl+S saves; Escape after typing
// in another paragraph changes nothing; the right handle of a paragraph of the second column
// dragged 60 pixels in makes the saved paragraph narrower. Screenshots of the editor, unchanged and typed into, at two zooms and in
// both themes, go to QV_SCREENSHOT_DIR/edit_text when it is set.

#include "quorvant_engine/document.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

namespace edit_text_window_test {

namespace {

namespace qt = quorvant_toolkit;
namespace et = quorvant_ui::tools::edit_text_ui;
using quorvant_test::Driver;
using namespace std::chrono_literals;

void move(Driver& d, qt::Vec2 p) {
    d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(std::lround(p.x))),
               std::to_string(static_cast<int>(std::lround(p.y)))});
    d.settle(2);
}

// A paragraph of page 1 found by its text: its box in PDF points from the page's top left.
std::optional<std::array<double, 4>> paragraph_box(Driver& d, const std::string& words) {
    std::optional<std::array<double, 4>> box;
    d.on_main([&](quorvant_ui::app::QuorvantApp& app) {
        const auto* doc = app.tab_document(*app.active);
        if (!doc) return;
        et::EditTextView state;
        const double top = doc->info.pages.at(0).visible_box.y1;
        for (const auto& b : et::page_blocks(state, *doc, app.session.services(), 0)) {
            if (b.text.find(words) == std::string::npos) continue;
            box = std::array<double, 4>{b.bounds[0], top - b.bounds[3], b.bounds[2], top - b.bounds[1]};
            return;
        }
    });
    return box;
}

std::optional<qt::Vec2> at(Driver& d, double x, double y) {
    std::optional<qt::Vec2> p;
    d.on_main([&](auto& app) { p = quorvant_test::page_to_window(app, 0, x, y); });
    return p;
}

// Tracemonkey copied where the test may save it (the corpus is read-only).
std::string writable_tracemonkey(const quorvant_testkit::TempDir& dir) {
    const std::string file = dir.file("tracemonkey.pdf");
    std::filesystem::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", file);
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    return file;
}

// The Edit text tool on page 1 with the editor opened by a click into the paragraph holding
// `words`; what went wrong, or nothing.
std::string open_editor_in(Driver& d, const std::string& words) {
    if (!d.page_with_text_focused(0, 120s)) return "the page never showed";
    d.on_main([](auto& app) { (void)app.execute("edit.edit_text"); });
    if (!d.wait_main(
            [](auto& app) { return app.tool.kind == quorvant_ui::state::ActiveTool::Kind::EditText; }, 30s))
        return "the Edit text tool did not start";
    const auto box = paragraph_box(d, words);
    if (!box) return "no paragraph holds \"" + words + "\"";
    const auto into = at(d, (*box)[0] + 30, (*box)[1] + 5);
    if (!into) return "the paragraph is not in the window";
    move(d, *into);
    d.xdotool({"click", "1"});
    if (!d.wait_main(
            [&](auto& app) {
                const auto& open = app.docs[*app.active].edit_text->open;
                return open && open->text.find(words) != std::string::npos;
            },
            30s))
        return "no editor on the paragraph";
    d.settle(4);
    return {};
}

std::vector<std::string> history(Driver& d) {
    std::vector<std::string> out;
    d.on_main([&](quorvant_ui::app::QuorvantApp& app) {
        if (const auto* doc = app.tab_document(*app.active); doc && doc->editor)
            for (const auto& e : doc->editor->undo) out.push_back(e.label.text);
    });
    return out;
}

// The right edge (points from the left) of the saved page-1 row that starts with a word, as
// pdftotext -bbox-layout reads the words.
std::optional<double> row_right(const std::string& file, const std::string& first) {
    for (const auto& block : quorvant_test::pdftotext_blocks(file, 1)) {
        for (const auto& w : block) {
            if (w.text != first) continue;
            double r = w.x1;
            for (const auto& o : block)
                if (std::fabs(o.y0 - w.y0) < 1 && o.x0 >= w.x0) r = std::max(r, o.x1);
            return r;
        }
    }
    return std::nullopt;
}

}  // namespace

TEST(EditTextWindow, RetypedAbstractIsSavedAndItsRightHandleNarrowsIt) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "pdftotext");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = dir.file("tracemonkey.pdf");
    std::filesystem::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", file);
    // The corpus is read-only; the copy is saved to.
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    const auto before = row_right(file, "Compilers");
    ASSERT_TRUE(before) << "pdftotext finds no paragraph of the second column";
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "edit_text");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
        d.on_main([](auto& app) { (void)app.execute("edit.edit_text"); });
        ASSERT_TRUE(d.wait_main(
            [](auto& app) { return app.tool.kind == quorvant_ui::state::ActiveTool::Kind::EditText; }, 30s));

        const auto abstract = paragraph_box(d, "Dynamic languages such as JavaScript");
        ASSERT_TRUE(abstract);
        // Into the abstract, after its first word.
        const auto into = at(d, (*abstract)[0] + 30, (*abstract)[1] + 5);
        ASSERT_TRUE(into);
        move(d, *into);
        d.xdotool({"click", "1"});
        auto field = d.wait_node(
            [](const std::vector<qt::AccessNode>& nodes) -> const qt::AccessNode* {
                for (const auto& n : nodes)
                    if (n.role == qt::Role::TextField && n.label == "Text editing line" &&
                        n.value_text.find("Dynamic languages") != std::string::npos)
                        return &n;
                return nullptr;
            },
            30s);
        ASSERT_TRUE(field) << "no editor on the abstract; seen: " << d.labels_seen();
        d.settle(6);
        d.screenshot(shots + "/unchanged-fit.png");

        // The end of the paragraph, then the new words.
        d.xdotool({"key", "ctrl+End"});
        d.xdotool({"type", "--delay", "20", " with more words"});
        ASSERT_TRUE(d.wait_node(
            [](const std::vector<qt::AccessNode>& nodes) -> const qt::AccessNode* {
                for (const auto& n : nodes)
                    if (n.label == "Text editing line" && n.value_text.find("with more words") != std::string::npos)
                        return &n;
                return nullptr;
            },
            30s))
            << "the typing did not reach the editor";
        d.settle(8);
        d.screenshot(shots + "/typed-fit.png");
        ASSERT_TRUE(d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Dark); }));
        d.settle(8);
        d.screenshot(shots + "/typed-fit-dark.png");
        ASSERT_TRUE(d.on_main([](auto& app) {
            app.set_theme_preference(quorvant_ui::app::Theme::Light);
            app.docs[*app.active].set_zoom(2.0f);
        }));
        d.settle(20);
        d.screenshot(shots + "/typed-200.png");
        ASSERT_TRUE(d.on_main([](auto& app) { app.docs[*app.active].set_zoom(1.0f); }));
        d.settle(20);
        d.screenshot(shots + "/typed-100.png");

        d.xdotool({"key", "ctrl+Return"});
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto* doc = app.tab_document(*app.active);
                return doc && doc->editor && doc->editor->undo.size() == 1;
            },
            60s));
        EXPECT_EQ(history(d), std::vector<std::string>{"Edit text"});
        d.settle(10);
        d.screenshot(shots + "/after-edit.png");

        d.xdotool({"key", "ctrl+s"});
        std::string saved;
        EXPECT_TRUE(Driver::wait(
            [&] {
                saved = quorvant_testkit::run_tool({"pdftotext", "-f", "1", "-l", "1", file, "-"}).out;
                return saved.find("more words") != std::string::npos;
            },
            90s))
            << saved.substr(0, 2000);

        // Escape after typing in another paragraph changes nothing.
        const auto other = paragraph_box(d, "Categories and Subject Descriptors");
        ASSERT_TRUE(other);
        const auto there = at(d, (*other)[0] + 40, (*other)[1] + 4);
        ASSERT_TRUE(there);
        move(d, *there);
        d.xdotool({"click", "1"});
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto& open = app.docs[*app.active].edit_text->open;
                return open && open->text.find("Categories") != std::string::npos;
            },
            30s));
        d.settle(4);
        d.xdotool({"type", "--delay", "20", "zzz"});
        d.settle(6);
        // Escape after typing asks first; "Discard" throws the typing away.
        d.xdotool({"key", "Escape"});
        ASSERT_TRUE(d.wait_label_ever(
            [](const std::string& l) { return l == "Discard your changes to this text?"; }, 30s))
            << "Escape after typing did not ask; seen: " << d.labels_seen();
        EXPECT_TRUE(d.wait_main([](auto& app) { return app.docs[*app.active].edit_text->open.has_value(); }, 5s));
        d.settle(4);
        d.screenshot(shots + "/discard-question.png");
        const auto discard = d.wait_node(
            [](const std::vector<qt::AccessNode>& nodes) -> const qt::AccessNode* {
                for (const auto& n : nodes)
                    if (n.role == qt::Role::Button && n.label == "Discard") return &n;
                return nullptr;
            },
            30s);
        ASSERT_TRUE(discard);
        move(d, discard->bounds.center());
        d.xdotool({"click", "1"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.docs[*app.active].edit_text->open; }, 30s));
        EXPECT_EQ(history(d), std::vector<std::string>{"Edit text"});

        // The right handle of a paragraph of the second column, 60 pixels to the left.
        const auto now = paragraph_box(d, "Compilers for statically typed languages");
        ASSERT_TRUE(now);
        const auto handle = at(d, (*now)[2], ((*now)[1] + (*now)[3]) / 2);
        ASSERT_TRUE(handle);
        // The handle sits on the box grown by 2 pixels.
        const qt::Vec2 grip{handle->x + 2, handle->y};
        move(d, grip);
        d.screenshot(shots + "/handles.png");
        d.xdotool({"mousedown", "1"});
        d.settle(2);
        for (int i = 1; i <= 6; ++i) move(d, {grip.x - 10.0f * static_cast<float>(i), grip.y});
        d.xdotool({"mouseup", "1"});
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto* doc = app.tab_document(*app.active);
                return doc && doc->editor && doc->editor->undo.size() == 2;
            },
            60s));
        EXPECT_EQ(history(d), (std::vector<std::string>{"Edit text", "Edit text"}));
        d.xdotool({"key", "ctrl+s"});
        EXPECT_TRUE(Driver::wait(
            [&] {
                const auto edge = row_right(file, "Compilers");
                return edge && *edge < *before - 20;
            },
            90s))
            << "the saved paragraph does not wrap narrower";
        d.settle(10);
        d.screenshot(shots + "/narrower.png");
    });
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.error.empty()) << run.error;
}

// The right column's "and is used for…" paragraph grown by a sentence would run into
// "Compilers for statically typed languages…" below it: the editor says so at once and offers
// "Keep the height", which tightens the paragraph's leading.
TEST(EditTextWindow, AGrownParagraphSaysItMeetsTheNextAndKeepsItsHeight) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "pdftotext");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = writable_tracemonkey(dir);
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "edit_text");
    std::string typed;
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        ASSERT_EQ(open_editor_in(d, "and is used for"), "");
        d.xdotool({"key", "ctrl+End"});
        // Words typed one by one until the paragraph first runs into the next, so that a
        // tighter leading can make room for what it grew by.
        const auto says = [](const std::string& l) { return l == "The edited text runs into the text below it."; };
        bool said = false;
        for (int i = 1; i <= 40 && !said; ++i) {
            typed = " quokka" + std::to_string(i);
            d.xdotool({"type", "--delay", "10", typed});
            said = d.wait_label_ever(says, 3s);
        }
        ASSERT_TRUE(said) << "the grown paragraph said nothing; seen: " << d.labels_seen();
        d.settle(6);
        d.screenshot(shots + "/runs-into-next.png");
        const auto keep = d.wait_node(
            [](const std::vector<qt::AccessNode>& nodes) -> const qt::AccessNode* {
                for (const auto& n : nodes)
                    if (n.role == qt::Role::Button && n.label == "Keep the height") return &n;
                return nullptr;
            },
            30s);
        ASSERT_TRUE(keep);
        move(d, keep->bounds.center());
        d.xdotool({"click", "1"});
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto& open = app.docs[*app.active].edit_text->open;
                return open && open->paragraph.line_spacing > 0;
            },
            30s))
            << "Keep the height changed nothing";
        d.settle(8);
        d.screenshot(shots + "/kept-height.png");
        // What it set clears the next paragraph: the note goes, and the saved rows end above it.
        const auto gone = d.wait_node(
            [](const std::vector<qt::AccessNode>& nodes) -> const qt::AccessNode* {
                for (const auto& n : nodes)
                    if (n.label == "The edited text runs into the text below it.") return nullptr;
                return nodes.empty() ? nullptr : &nodes.front();
            },
            30s);
        EXPECT_TRUE(gone) << "the note stayed after Keep the height";
        d.xdotool({"key", "ctrl+Return"});
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto* doc = app.tab_document(*app.active);
                return doc && doc->editor && doc->editor->undo.size() == 1;
            },
            60s));
        d.xdotool({"key", "ctrl+s"});
        std::optional<double> end, next;
        EXPECT_TRUE(Driver::wait(
            [&] {
                for (const auto& block : quorvant_test::pdftotext_blocks(file, 1))
                    for (const auto& w : block) {
                        if (" " + w.text == typed) end = w.y1;
                        if (w.text == "Compilers" && !next) next = w.y0;
                    }
                return end && next;
            },
            90s));
        if (gone && end && next) {
            EXPECT_LE(*end, *next + 0.5) << "the grown paragraph overprints the next";
        }
        d.settle(4);
        d.screenshot(shots + "/kept-height-saved.png");
    });
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.error.empty()) << run.error;
}

// "cheap" in tracemonkey's justified abstract double-clicked and typed over as "fast": once the
// engine's layout is in, the live editor draws the rows the commit writes, every row but the
// last ending on the column's right edge and the word typed inside its row; the caret follows
// the drawn rows. Screenshots of the live box and the committed page go side by side. The
// committed page draws the rows above the edited one as it did before the edit, pixel for pixel.
TEST(EditTextWindow, TheLiveAbstractKeepsItsJustifiedRows) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = writable_tracemonkey(dir);
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "edit_text");
    // The rows above "cheap"'s row: from the paragraph's top down to the foot of "tual", the
    // last word of the row above (points from the page's top left).
    std::optional<quorvant_test::BoxWord> above;
    for (const auto& block : quorvant_test::pdftotext_blocks(file, 1))
        for (const auto& w : block)
            if (w.text == "tual" && w.x0 < 100) above = w;
    ASSERT_TRUE(above) << "pdftotext finds no row ending the word broken as \"ac-\"";
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s));
        // The page as it is drawn before the edit, with the pointer off the text.
        const auto box = paragraph_box(d, "Dynamic languages such as JavaScript");
        ASSERT_TRUE(box);
        const auto off = at(d, (*box)[0] - 30, (*box)[1] - 60);
        ASSERT_TRUE(off);
        move(d, *off);
        d.settle(6);
        const auto before = d.screenshot(shots + "/justified-before.png");
        ASSERT_TRUE(before);
        ASSERT_EQ(open_editor_in(d, "Dynamic languages such as JavaScript"), "");
        // Where "cheap" is drawn in the editor, in the window.
        std::optional<qt::Vec2> word;
        d.on_main([&](quorvant_ui::app::QuorvantApp& app) {
            const auto& view = app.docs[*app.active];
            const auto& open = view.edit_text->open;
            const auto& held = view.text_background.held;
            if (!open || !held || !held->galley) return;
            const auto at = open->text.find("cheap");
            if (at == std::string::npos) return;
            const auto c = held->galley->cursor_rect(static_cast<std::uint32_t>(at + 2));
            word = qt::Vec2{open->screen_box[0] + c.x0, open->screen_box[1] + (c.y0 + c.y1) / 2};
        });
        ASSERT_TRUE(word) << "no \"cheap\" in the editor";
        move(d, *word);
        d.xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
        d.settle(4);
        d.xdotool({"type", "--delay", "20", "fast"});

        // The rows drawn once the engine's rows for the typed text are in: each row's right
        // edge and the column's, in pixels from the editor's left.
        struct Drawn {
            std::vector<float> rights;
            float column = 0;
            std::string text;
            std::size_t rows_known = 0;
            bool caret_on_row = false;
            std::size_t closed_gaps = 0;  // spaces between words drawn under a pixel wide
        };
        Drawn drawn;
        const bool laid = d.wait_main(
            [&](quorvant_ui::app::QuorvantApp& app) {
                const auto& view = app.docs[*app.active];
                const auto& open = view.edit_text->open;
                const auto& held = view.text_background.held;
                if (!open || !held || !held->galley || !open->written || open->written->text != open->text)
                    return false;
                drawn = {};
                drawn.text = open->text;
                drawn.rows_known = open->written->rows.size();
                drawn.column = open->screen_box[2] - open->screen_box[0];
                for (const auto& row : held->galley->rows) {
                    drawn.rights.push_back(row.rect.x1);
                    for (std::size_t i = 1; i + 1 < row.stops.size(); ++i) {
                        const auto& st = row.stops[i];
                        if (st.begin < open->text.size() && open->text[st.begin] == ' ' && st.x1 - st.x0 < 1.0f)
                            ++drawn.closed_gaps;
                    }
                }
                // The caret after "fast" lies on the drawn row that holds the word.
                const auto at = open->text.find("fast");
                if (at != std::string::npos) {
                    const auto c = held->galley->cursor_rect(static_cast<std::uint32_t>(at + 4));
                    const auto& row = held->galley->rows[held->galley->row_of(static_cast<std::uint32_t>(at + 4))];
                    drawn.caret_on_row = c.x0 >= row.rect.x0 && c.x0 <= row.rect.x1 + 0.5f &&
                                         c.y0 >= row.rect.y0 - 0.5f && c.y1 <= row.rect.y1 + 0.5f;
                }
                return true;
            },
            60s);
        ASSERT_TRUE(laid) << "the engine's rows never came in";
        ASSERT_NE(drawn.text.find("fast"), std::string::npos) << drawn.text.substr(0, 200);
        EXPECT_EQ(drawn.text.find("cheap"), std::string::npos);
        ASSERT_GE(drawn.rights.size(), 4u);
        EXPECT_EQ(drawn.rights.size(), drawn.rows_known);
        // A pixel and a half of rounding at 100 %.
        for (std::size_t k = 0; k + 1 < drawn.rights.size(); ++k)
            EXPECT_NEAR(drawn.rights[k], drawn.column, 1.5f) << "row " << k << " of " << drawn.rights.size();
        EXPECT_LT(drawn.rights.back(), drawn.column - 5) << "the last row is stretched";
        EXPECT_TRUE(drawn.caret_on_row);
        EXPECT_EQ(drawn.closed_gaps, 0u) << "words drawn into each other";
        d.settle(6);
        d.screenshot(shots + "/justified-live.png");

        d.xdotool({"key", "ctrl+Return"});
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto* doc = app.tab_document(*app.active);
                return doc && doc->editor && doc->editor->undo.size() == 1;
            },
            60s));
        d.settle(10);
        d.screenshot(shots + "/justified-committed.png");

        // Rows above the edited one are drawn as before: compared inside the column, two pixels
        // in from its sides, with the editor closed, the editing tool left and the pointer where
        // it was.
        d.xdotool({"key", "Escape"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.docs[*app.active].edit_text->open; }, 30s))
            << "the editor stays open";
        d.on_main([](auto& app) { app.tool = quorvant_ui::state::ActiveTool{}; });
        move(d, *off);
        d.settle(10);
        const auto after = d.screenshot(shots + "/justified-after.png");
        ASSERT_TRUE(after);
        ASSERT_EQ(after->width, before->width);
        ASSERT_EQ(after->height, before->height);
        const auto a = at(d, (*box)[0], (*box)[1]);
        const auto b = at(d, (*box)[2], above->y1);
        ASSERT_TRUE(a && b);
        std::size_t differ = 0, compared = 0;
        for (int y = static_cast<int>(std::ceil(a->y)); y <= static_cast<int>(std::floor(b->y)); ++y)
            for (int px = static_cast<int>(std::ceil(a->x)) + 2; px <= static_cast<int>(std::floor(b->x)) - 2; ++px) {
                if (px < 0 || y < 0 || px >= before->width || y >= before->height) continue;
                const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(before->width) + static_cast<std::size_t>(px)) * 4;
                ++compared;
                if (!std::equal(before->rgba->begin() + static_cast<std::ptrdiff_t>(i),
                                before->rgba->begin() + static_cast<std::ptrdiff_t>(i + 3),
                                after->rgba->begin() + static_cast<std::ptrdiff_t>(i)))
                    ++differ;
            }
        EXPECT_GT(compared, 1000u);
        EXPECT_EQ(differ, 0u) << "pixels of the rows above the edit changed";
    });
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.error.empty()) << run.error;
}

// A line of eight scripts pasted over a paragraph's text: committed as one "Edit text" and
// saved, it reads back as typed where Poppler reads left to right (Latin, Cyrillic, Greek,
// Devanagari, Thai, CJK), the right-to-left words with them.
TEST(EditTextWindow, ALineOfEightScriptsIsWrittenAndSaved) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "xclip", "pdftotext");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = writable_tracemonkey(dir);
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "edit_text");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        ASSERT_EQ(open_editor_in(d, "and is used for"), "");
        d.xdotool({"key", "ctrl+a"});
        const std::string typed = "Hello мир κόσμος שלום مرحبا नमस्ते สวัสดี 東京";
        // Pasted: xdotool types scripts through remapped keys and loses some of them.
        quorvant_testkit::write_file(dir.file("typed.txt"), typed);
        ASSERT_EQ(quorvant_testkit::run_tool({"sh", "-c",
                                              "DISPLAY=" + x.display() +
                                                  " xclip -i -selection clipboard '" +
                                                  dir.file("typed.txt") + "' >/dev/null 2>&1"})
                      .exit_code,
                  0);
        d.xdotool({"key", "ctrl+v"});
        ASSERT_TRUE(d.wait_main(
            [&](auto& app) {
                const auto& open = app.docs[*app.active].edit_text->open;
                return open && open->text == typed;
            },
            30s))
            << "the typing did not reach the editor: " << [&] {
                   std::string t;
                   d.on_main([&](auto& app) {
                       if (const auto& open = app.docs[*app.active].edit_text->open) t = open->text;
                   });
                   return t.substr(t.size() > 200 ? t.size() - 200 : 0);
               }();
        d.settle(8);
        d.screenshot(shots + "/eight-scripts-typed.png");
        d.xdotool({"key", "ctrl+Return"});
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto* doc = app.tab_document(*app.active);
                return doc && doc->editor && doc->editor->undo.size() == 1;
            },
            60s))
            << "no edit; seen: " << d.labels_seen();
        EXPECT_EQ(history(d), std::vector<std::string>{"Edit text"});
        d.settle(10);
        d.screenshot(shots + "/eight-scripts-written.png");
        d.xdotool({"key", "ctrl+s"});
        std::string saved;
        EXPECT_TRUE(Driver::wait(
            [&] {
                saved = quorvant_testkit::run_tool({"pdftotext", "-q", "-enc", "UTF-8", "-f", "1",
                                                    "-l", "1", file, "-"})
                            .out;
                return saved.find("Hello") != std::string::npos;
            },
            90s))
            << saved.substr(0, 2000);
        for (const char* word : {"Hello", "мир", "κόσμος", "नमस्ते", "สวัสดี", "東京"})
            EXPECT_NE(saved.find(word), std::string::npos) << word << "\n" << saved.substr(0, 3000);
        EXPECT_EQ(saved.find('?'), std::string::npos);
    });
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace edit_text_window_test
