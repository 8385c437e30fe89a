// The Format text panel of the Edit panel over real documents and the real engine: an editor on
// a body paragraph of a paper, formatted through the pane's controls, saved and read back by
// pdffonts, pdftotext and mutool; a font file loaded through the file dialog's answer; and the
// installed fonts found under the font folders.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include "built_surfaces.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/previews.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/edit_text_ui/layout.hpp"
#include "quorvant_ui/workflows/installed_fonts.hpp"

namespace format_real_test {

namespace {

namespace tk = quorvant_toolkit;
namespace et = quorvant_ui::tools::edit_text_ui;
namespace tkit = quorvant_testkit;
using quorvant_ui::app::QuorvantApp;
using quorvant_ui::state::ActiveTool;
using tk::Role;

constexpr const char* kNoto = "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf";

struct Paper {
    QuorvantApp* app = nullptr;
    std::unique_ptr<tk::Harness> h;
    std::string words;  // the edited paragraph's text
    double size = 0;

    Paper() {
        quorvant_ui::app::FrameServices s;
        ui_test::with_built_surfaces(s);
        auto owned = std::make_unique<QuorvantApp>(std::move(s));
        app = owned.get();
        h = std::make_unique<tk::Harness>(std::move(owned), tk::Vec2{1400, 1000});
        const auto path = tkit::corpus_dir() / "pdfjs" / "tracemonkey.pdf";
        const std::string bytes = tkit::read_file(path.string());
        auto r = app->open_bytes_with_focus("tracemonkey.pdf",
                                            std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
                                            path.string(), true);
        EXPECT_TRUE(r) << (r ? "" : r.error());
        app->switch_mode(quorvant_ui::state::Mode::Edit, true);
        app->left_panel = quorvant_ui::state::LeftPanel::of_tool("edit");
        app->left_panel_open = true;
        app->tool = ActiveTool{ActiveTool::Kind::EditText, 0};
        settle();
    }
    void settle() {
        h->step();
        for (int i = 0; i < 500; ++i) {
            if (!h->step().repaint_after && app->file_jobs.empty()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    quorvant_ui::canvas::DocView& view() { return app->docs.front(); }
    const quorvant_engine::document::Document& doc() { return *app->tab_document(0); }
    std::vector<std::string> history() {
        std::vector<std::string> out;
        for (const auto& e : doc().editor->undo) out.push_back(e.label.text);
        return out;
    }
    // Opens the editor on page 1's longest paragraph by clicking it.
    bool open_body_paragraph(std::string_view marker = {}) {
        const auto& blocks = et::page_blocks(*view().edit_text, doc(), app->session.services(), 0);
        std::size_t best = 0;
        for (std::size_t i = 0; i < blocks.size(); ++i)
            if (marker.empty() ? blocks[i].text.size() > blocks[best].text.size()
                               : blocks[i].text.find(marker) != std::string::npos)
                best = i;
        if (blocks.empty()) return false;
        words = blocks[best].text;
        size = blocks[best].size;
        const auto& b = blocks[best].bounds;
        for (const auto& [p, xf] : view().page_xforms) {
            if (p != 0) continue;
            const tk::Rect r = xf.user_rect(doc().info.pages, 0,
                                            {static_cast<float>(b[0]), static_cast<float>(b[1]),
                                             static_cast<float>(b[2]), static_cast<float>(b[3])});
            const tk::Vec2 at{r.min.x + 20, r.center().y};
            h->move_to(at);
            h->step();
            h->click(at);
            settle();
            return view().edit_text->open.has_value();
        }
        return false;
    }
    void click(Role role, std::string_view label) {
        // The pane's node: the last of that role and label.
        const tk::AccessNode* n = nullptr;
        for (const tk::AccessNode* c : h->tree().find_by_label(label))
            if (c->role == role) n = c;
        ASSERT_NE(n, nullptr) << label;
        const tk::Vec2 at = n->bounds.center();
        h->move_to(at);
        h->step();
        h->click(at);
        h->step();
        h->step();
        if (app->toast) last_toast = *app->toast;
        settle();
    }
    std::string last_toast;  // the last notice a click left
    std::string save(tkit::TempDir& dir) {
        auto bytes = app->session.save_bytes(view().doc);
        EXPECT_TRUE(bytes);
        if (!bytes) return {};
        const std::string path = dir.file("out.pdf");
        tkit::write_file(path, std::string((*bytes)->begin(), (*bytes)->end()));
        return path;
    }
};

bool tools_present() {
    return tkit::tool_exists("pdffonts") && tkit::tool_exists("pdftotext") && tkit::tool_exists("mutool");
}

// Three words of the paragraph long enough to be told apart.
std::vector<std::string> some_words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w && out.size() < 3;)
        if (w.size() >= 6 && std::all_of(w.begin(), w.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
            out.push_back(w);
    return out;
}

// Three words of the paragraph that occur nowhere else on page 1 of `pdf` (the abstract's first
// word is also in the title).
std::vector<std::string> unique_words(const std::string& pdf, const std::string& text) {
    const auto r = tkit::run_tool({"pdftotext", "-bbox", "-f", "1", "-l", "1", pdf, "-"});
    const auto count = [&](const std::string& word) {
        const std::string tail = "\">" + word + "</word>";
        std::size_t n = 0;
        for (std::size_t at = r.out.find(tail); at != std::string::npos; at = r.out.find(tail, at + 1)) ++n;
        return n;
    };
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w && out.size() < 3;)
        if (w.size() >= 6 &&
            std::all_of(w.begin(), w.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }) &&
            count(w) == 1)
            out.push_back(w);
    return out;
}

// The top and bottom (pdftotext's yMin and yMax, growing down the page) of the first box
// pdftotext -bbox gives the word on page 1.
std::optional<std::pair<double, double>> word_rows(const std::string& pdf, const std::string& word) {
    const auto r = tkit::run_tool({"pdftotext", "-bbox", "-f", "1", "-l", "1", pdf, "-"});
    const std::string tail = "\">" + word + "</word>";
    const std::size_t end = r.out.find(tail);
    if (end == std::string::npos) return std::nullopt;
    const std::size_t start = r.out.rfind("<word ", end);
    if (start == std::string::npos) return std::nullopt;
    const std::string tag = r.out.substr(start, end - start + 1);
    const auto attr = [&](const std::string& name) -> std::optional<double> {
        const std::size_t at = tag.find(name + "=\"");
        if (at == std::string::npos) return std::nullopt;
        return std::stod(tag.substr(at + name.size() + 2));
    };
    const auto y0 = attr("yMin"), y1 = attr("yMax");
    if (!y0 || !y1) return std::nullopt;
    return std::pair(*y0, *y1);
}

// The height of the first box pdftotext -bbox gives the word on page 1.
std::optional<double> word_height(const std::string& pdf, const std::string& word) {
    const auto rows = word_rows(pdf, word);
    if (!rows) return std::nullopt;
    return rows->second - rows->first;
}

TEST(FormatReal, ChoosingTimesRewritesTheParagraphInTimesRoman) {
    if (!tools_present()) GTEST_SKIP() << "pdffonts, pdftotext or mutool missing";
    Paper w;
    ASSERT_TRUE(w.open_body_paragraph());
    tkit::TempDir dir;
    const std::string original = dir.file("in.pdf");
    {
        auto bytes = w.app->session.save_bytes(w.view().doc);
        ASSERT_TRUE(bytes);
        tkit::write_file(original, std::string((*bytes)->begin(), (*bytes)->end()));
    }
    const std::size_t before = w.history().size();
    w.click(Role::ComboBox, "Font");
    w.click(Role::MenuItem, "Times");
    // The paragraph's ligatures have no code in Times-Roman: they are written as their letters,
    // and no fallback face is needed.
    EXPECT_NE(w.words.find("\uFB01"), std::string::npos) << w.words;
    ASSERT_EQ(w.history().size(), before + 1) << w.app->toast.value_or("");
    EXPECT_EQ(w.history().back(), "Edit text");
    ASSERT_TRUE(w.view().edit_text->open) << "the editor stays open on the paragraph";
    std::string shown;
    for (const tk::AccessNode* n : w.h->tree().find_all(Role::ComboBox))
        if (n->label == "Font") shown = n->value_text;
    // Applied, the choice is spent: the chooser names the paragraph's own font, now Times. The
    // abstract's body is a paragraph of its own, apart from its bold heading.
    EXPECT_EQ(shown, "Times-Roman");
    const std::string path = w.save(dir);
    const auto fonts = tkit::run_tool({"pdffonts", "-f", "1", "-l", "1", path});
    EXPECT_NE(fonts.out.find("Times-Roman"), std::string::npos) << fonts.out;
    const auto text = tkit::run_tool({"pdftotext", "-f", "1", "-l", "1", path, "-"});
    const std::vector<std::string> words = unique_words(original, w.words);
    ASSERT_FALSE(words.empty());
    for (const std::string& word : words) EXPECT_NE(text.out.find(word), std::string::npos) << word;
    // Only the family changed: the body words keep their height (the heading's size is not
    // spread over the body).
    for (const std::string& word : words) {
        const auto old_height = word_height(original, word);
        const auto new_height = word_height(path, word);
        ASSERT_TRUE(old_height && new_height) << word;
        EXPECT_NEAR(*new_height / *old_height, 1.0, 0.05) << word;
    }
}

TEST(FormatReal, SizeFourteenGrowsTheWordsAndRedColoursThem) {
    if (!tools_present()) GTEST_SKIP() << "pdffonts, pdftotext or mutool missing";
    Paper w;
    ASSERT_TRUE(w.open_body_paragraph());
    tkit::TempDir dir;
    const std::string original = dir.file("in.pdf");
    {
        auto bytes = w.app->session.save_bytes(w.view().doc);
        ASSERT_TRUE(bytes);
        tkit::write_file(original, std::string((*bytes)->begin(), (*bytes)->end()));
    }
    const std::vector<std::string> words = unique_words(original, w.words);
    ASSERT_FALSE(words.empty());
    const auto old_height = word_height(original, words[0]);
    ASSERT_TRUE(old_height) << words[0];
    ASSERT_GT(w.size, 0);
    w.click(Role::ComboBox, "Font size");
    w.click(Role::MenuItem, "14");
    ASSERT_EQ(w.history().back(), "Edit text") << w.app->toast.value_or("");
    w.click(Role::Button, "Colour");
    w.click(Role::Button, "Red");
    ASSERT_GE(w.history().size(), 2u);
    const std::string path = w.save(dir);
    const auto new_height = word_height(path, words[0]);
    ASSERT_TRUE(new_height) << words[0];
    const double expected = 14.0 / w.size;
    EXPECT_NEAR(*new_height / *old_height, expected, expected * 0.05) << words[0];
    const auto stext = tkit::run_tool({"mutool", "draw", "-F", "stext", "-o", "-", path, "1"});
    // 0.89, 0.13, 0.13 as mutool writes it.
    EXPECT_TRUE(stext.out.find("#e32121") != std::string::npos || stext.out.find("#e22121") != std::string::npos)
        << stext.out.substr(0, 2000);
}

// One drag of a number field is one undo step however many frames it changes the value in,
// while the page follows the value; arrow steps and a typed value stay a step each.
TEST(FormatReal, DraggingCharacterSpacingIsOneUndoStep) {
    Paper w;
    ASSERT_TRUE(w.open_body_paragraph());
    const auto field = [&]() -> const tk::AccessNode* {
        const tk::AccessNode* n = nullptr;
        for (const tk::AccessNode* c : w.h->tree().find_by_label("Character spacing"))
            if (c->role == Role::SpinButton) n = c;
        return n;
    };
    const auto spacing = [&] { return w.view().edit_text->open->paragraph.char_spacing; };
    const std::size_t before = w.history().size();
    const auto original = w.app->session.save_bytes(w.view().doc);
    ASSERT_TRUE(original);
    const double start = spacing();
    ASSERT_NE(field(), nullptr);
    tk::Vec2 at = field()->bounds.center();
    w.h->move_to(at);
    w.h->step();
    w.h->press(at);
    w.h->step();
    for (int i = 0; i < 6; ++i) {
        at.x += 4;
        w.h->move_to(at);
        w.h->step();
        if (i == 3) {
            // Mid-drag the page already holds the dragged value, in one step.
            ASSERT_TRUE(w.view().edit_text->open);
            EXPECT_NE(spacing(), start);
            EXPECT_EQ(w.history().size(), before + 1) << w.app->toast.value_or("");
        }
    }
    w.h->release(at);
    w.h->step();
    w.settle();
    ASSERT_TRUE(w.view().edit_text->open);
    ASSERT_NE(field(), nullptr);
    const double last = field()->value.value_or(0);
    EXPECT_GT(last, start + 1) << "six moves of 4 points at 0.1 a point";
    EXPECT_NEAR(spacing(), last, 1e-6);
    ASSERT_EQ(w.history().size(), before + 1) << w.app->toast.value_or("");
    EXPECT_EQ(w.history().back(), "Edit text");

    // Two arrow steps and a typed value: three steps more. (An applied step gives the focus
    // back to the editor, so each begins with a click on the field.)
    const auto focus_field = [&] {
        ASSERT_NE(field(), nullptr);
        w.h->click(field()->bounds.center());
        w.h->step();
    };
    for (int i = 0; i < 2; ++i) {
        focus_field();
        w.h->key(tk::Key::ArrowUp);
        w.h->step();
        w.settle();
    }
    EXPECT_NEAR(spacing(), last + 0.2, 1e-6);
    focus_field();
    w.h->type("2");
    w.h->key(tk::Key::Enter);
    w.h->step();
    w.settle();
    EXPECT_EQ(w.history().size(), before + 4);
    EXPECT_NEAR(spacing(), 2, 1e-6);

    // Three undos take the steps back, and one more the whole drag.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(w.app->session.undo(w.view().doc));
    EXPECT_EQ(w.history().size(), before);
    const auto undone = w.app->session.save_bytes(w.view().doc);
    ASSERT_TRUE(undone);
    EXPECT_TRUE(**undone == **original) << "one undo returns to before the drag";
}

TEST(FormatReal, LoadFontAnsweredWithANotoFaceLoadsItAndRewritesTheParagraph) {
    if (!tools_present()) GTEST_SKIP() << "pdffonts, pdftotext or mutool missing";
    if (!std::filesystem::exists(kNoto)) GTEST_SKIP() << "fonts-noto-core missing";
    Paper w;
    ASSERT_TRUE(w.open_body_paragraph());
    w.app->pickers.preset = std::vector<std::string>{kNoto};
    w.click(Role::ComboBox, "Font");
    w.click(Role::MenuItem, "Load font…");
    for (int i = 0; i < 20; ++i) w.settle();
    const auto h = w.history();
    ASSERT_GE(h.size(), 2u) << w.app->toast.value_or("");
    EXPECT_EQ(h[h.size() - 2], "Load document font");
    EXPECT_EQ(h.back(), "Edit text");
    tkit::TempDir dir;
    const std::string path = w.save(dir);
    const auto fonts = tkit::run_tool({"pdffonts", "-f", "1", "-l", "1", path});
    EXPECT_NE(fonts.out.find("NotoSerif"), std::string::npos) << fonts.out;
    const auto text = tkit::run_tool({"pdftotext", "-f", "1", "-l", "1", path, "-"});
    for (const std::string& word : some_words(w.words)) EXPECT_NE(text.out.find(word), std::string::npos) << word;
}

// Escape after typing asks before it throws the typing away; an unchanged editor closes at once;
// a click on the page away from every paragraph commits the typing as a click on another
// paragraph does.
TEST(EditorFinishing, EscapeAsksAndAClickOnEmptyPageCommits) {
    Paper w;
    ASSERT_TRUE(w.open_body_paragraph());
    const std::size_t before = w.history().size();
    const auto asked = [&] {
        for (const tk::AccessNode* n : w.h->tree().find_by_label("Discard your changes to this text?"))
            if (n) return true;
        return false;
    };
    w.h->key(tk::Key::End, tk::Modifiers::command_only());
    w.h->type(" zz");
    w.settle();
    ASSERT_TRUE(w.view().edit_text->open);
    ASSERT_NE(w.view().edit_text->open->text.find(" zz"), std::string::npos);

    w.h->key(tk::Key::Escape);
    w.settle();
    ASSERT_TRUE(w.view().edit_text->open) << "Escape after typing closed the editor without asking";
    EXPECT_TRUE(asked());
    w.click(Role::Button, "Keep editing");
    ASSERT_TRUE(w.view().edit_text->open);
    EXPECT_FALSE(asked());
    EXPECT_NE(w.view().edit_text->open->text.find(" zz"), std::string::npos);

    w.h->key(tk::Key::Escape);
    w.settle();
    EXPECT_TRUE(asked());
    w.click(Role::Button, "Discard");
    EXPECT_FALSE(w.view().edit_text->open);
    EXPECT_EQ(w.history().size(), before);

    // Nothing typed: Escape closes without a question.
    ASSERT_TRUE(w.open_body_paragraph());
    w.h->key(tk::Key::Escape);
    w.settle();
    EXPECT_FALSE(w.view().edit_text->open);
    EXPECT_FALSE(asked());

    // Typing, then a click in the page's top margin, where no paragraph is.
    ASSERT_TRUE(w.open_body_paragraph());
    w.h->key(tk::Key::End, tk::Modifiers::command_only());
    w.h->type(" zz");
    w.settle();
    tk::Vec2 margin{};
    for (const auto& [p, xf] : w.view().page_xforms)
        if (p == 0) margin = {xf.screen.min.x + 12, xf.screen.min.y + 12};
    w.h->move_to(margin);
    w.h->step();
    w.h->click(margin);
    w.settle();
    for (int i = 0; i < 200 && w.history().size() == before; ++i) w.settle();
    EXPECT_FALSE(w.view().edit_text->open);
    ASSERT_EQ(w.history().size(), before + 1) << w.app->toast.value_or("");
    EXPECT_EQ(w.history().back(), "Edit text");
}

// A paragraph grown into the one below it says so at once; "Keep the height" sets a tighter
// leading (and, when that is not enough, a smaller size) at which the paragraph as written
// clears the next, and the note goes.
TEST(EditorFinishing, AGrownParagraphSaysItRunsIntoTheNextAndKeepsItsHeight) {
    Paper w;
    ASSERT_TRUE(w.open_body_paragraph("and is used for"));
    ASSERT_NE(w.view().edit_text->open->text.find("and is used for"), std::string::npos);
    const auto note = [&] {
        return !w.h->tree().find_by_label("The edited text runs into the text below it.").empty();
    };
    EXPECT_FALSE(note());
    w.h->key(tk::Key::End, tk::Modifiers::command_only());
    // Words typed one by one until the paragraph first runs into the next.
    int typed = 0;
    const auto grow = [&] {
        for (int i = 0; i < 60 && !note(); ++i) {
            w.h->type(" quokka" + std::to_string(++typed));
            w.settle();
        }
        return note();
    };
    ASSERT_TRUE(grow()) << w.view().edit_text->open->text;
    ASSERT_TRUE(w.view().edit_text->open->grew);
    const double base_pitch = w.view().edit_text->open->paragraph.line_spacing;
    EXPECT_EQ(base_pitch, 0);
    w.click(Role::Button, "Keep the height");
    w.settle();
    ASSERT_TRUE(w.view().edit_text->open);
    const double spacing = w.view().edit_text->open->paragraph.line_spacing;
    const double kept_size = w.view().edit_text->open->format.size;
    EXPECT_GT(spacing, 0);
    // A row more fits by a tighter leading: what it set is laid out clear of the next
    // paragraph, so the note goes, and the editor's own text follows the leading it set.
    EXPECT_FALSE(note());
    {
        const auto& open = *w.view().edit_text->open;
        const auto g = et::layout::editor_galley(w.h->ctx(), open, open.text, 1.0f, open.pdf_box[2] - open.pdf_box[0]);
        ASSERT_TRUE(g);
        ASSERT_GE(g->rows.size(), 2u);
        const float step = g->rows[1].baseline - g->rows[0].baseline;
        EXPECT_NEAR(step, spacing * kept_size, 0.05 * spacing * kept_size);
    }
    // A second use starts from the paragraph, not from what the first set: never below 85 % of
    // its pitch or 90 % of its size.
    if (grow()) {
        w.click(Role::Button, "Keep the height");
        w.settle();
        const auto& open = *w.view().edit_text->open;
        EXPECT_GE(open.format.size, 0.9 * open.base_format.size - 0.01);
        EXPECT_GE(open.paragraph.line_spacing * open.format.size, 0.85 * spacing * kept_size / 0.95 - 0.01);
    }
    const bool still = note();
    // Saved, the grown paragraph ends above the one below it unless the note still says so.
    w.h->key(tk::Key::Enter, tk::Modifiers::command_only());
    w.settle();
    for (int i = 0; i < 200 && w.view().edit_text->open; ++i) w.settle();
    if (!tkit::tool_exists("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    tkit::TempDir dir;
    const std::string path = w.save(dir);
    const std::string last_word = "quokka" + std::to_string(typed);
    const auto last = word_rows(path, last_word);
    const auto next = word_rows(path, "Compilers");
    ASSERT_TRUE(last && next) << last_word;
    if (!still) {
        EXPECT_LE(last->second, next->first + 0.5) << "the grown paragraph runs into the next";
    }
}

// A committed edit marks the tab changed in the frame it is committed in: the control
// channel's state says so after that one frame.
TEST(EditorFinishing, ACommittedEditMarksTheTabAtOnce) {
    Paper w;
    ASSERT_TRUE(w.open_body_paragraph("and is used for"));
    w.h->key(tk::Key::End, tk::Modifiers::command_only());
    w.h->type(" Typed.");
    w.settle();
    const auto dirty = [&] { return w.app->state()["documents"][0]["dirty"].get<bool>(); };
    EXPECT_FALSE(dirty());
    w.h->key(tk::Key::Enter, tk::Modifiers::command_only());
    w.h->step();
    EXPECT_TRUE(w.view().pending_edit || w.doc().modified);
    EXPECT_TRUE(dirty()) << "the commit's own frame";
    w.settle();
    EXPECT_TRUE(w.doc().modified);
    EXPECT_TRUE(dirty());
}

// The editor's text is drawn as the rewrite will set the abstract: in the standard Times widths
// rather than the interface's sans, and its layout (what sizes the editor's frame and stands in
// for the paragraph after the commit) fits every row but the last to the column's right edge.
TEST(EditorFinishing, TheEditorsLayoutIsJustifiedInTheStandardFace) {
    Paper w;
    ASSERT_TRUE(w.open_body_paragraph("Dynamic languages such as JavaScript are more"));
    w.h->key(tk::Key::End, tk::Modifiers::command_only());
    w.h->type(" zz");
    w.settle();
    ASSERT_TRUE(w.view().edit_text->open);
    const auto& open = *w.view().edit_text->open;
    const float width = open.pdf_box[2] - open.pdf_box[0];
    const auto g = et::layout::editor_galley(w.h->ctx(), open, open.text, 1.0f, width);
    ASSERT_TRUE(g);
    ASSERT_GE(g->rows.size(), 8u);
    for (std::size_t k = 0; k + 1 < g->rows.size(); ++k)
        EXPECT_NEAR(g->rows[k].rect.x1, width, 1.0f) << "row " << k << " ends short";
    // The face: the standard Times of the rewrite, not the interface's sans.
    const auto job = et::layout::editor_job(w.h->ctx(), open, open.text, 1.0f, width);
    ASSERT_FALSE(job.sections.empty());
    if (std::filesystem::exists("/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf")) {
        EXPECT_EQ(job.sections.front().format.font.family,
                  et::layout::standard_family(quorvant_edit::added::Family::Times, false, false));
    }
}

// The paragraph's engine layout while typing and the committed edit are made off the frame: the
// frame hands both to the runner and goes on; the last layout shows until the new one comes,
// the tab counts as changed while the edit is on its way, and the edit's arrival brings the
// editor back on the rewritten paragraph read by the worker.
TEST(EditorFinishing, LayoutAndCommitRunOffTheFrame) {
    Paper w;
    ASSERT_TRUE(w.open_body_paragraph("and is used for"));
    std::vector<std::function<void()>> held;
    w.app->services().run_doc_job = [&held](std::function<void()> work) { held.push_back(std::move(work)); };
    const auto run_held = [&] {
        while (!held.empty()) {
            auto work = std::move(held.front());
            held.erase(held.begin());
            work();
        }
    };
    auto& st = *w.view().edit_text;
    w.h->key(tk::Key::End, tk::Modifiers::command_only());
    w.h->type(" Typed.");
    for (int i = 0; i < 4; ++i) w.h->step();
    if (st.engine_run) {
        // Asked, not laid out on the frame.
        EXPECT_FALSE(held.empty());
        EXPECT_FALSE(st.engine_box && st.engine_box->first == st.engine_asked);
        run_held();
        w.h->step();
        w.h->step();
        EXPECT_FALSE(st.engine_run);
        ASSERT_TRUE(st.engine_box) << "the layout made off the frame never arrived";
        EXPECT_EQ(st.engine_box->first, st.engine_asked);
    }
    const auto dirty = [&] { return w.app->state()["documents"][0]["dirty"].get<bool>(); };
    ASSERT_TRUE(st.open);
    const std::size_t index = st.open->index;

    w.h->key(tk::Key::Enter, tk::Modifiers::command_only());
    for (int i = 0; i < 3; ++i) w.h->step();
    EXPECT_TRUE(w.history().empty()) << "the edit was applied on the frame";
    EXPECT_FALSE(w.doc().modified);
    EXPECT_TRUE(dirty()) << "the edit on its way does not count";
    EXPECT_TRUE(w.app->has_unsaved_work(0));
    ASSERT_FALSE(held.empty());

    run_held();
    w.settle();
    ASSERT_EQ(w.history(), std::vector<std::string>{"Edit text"}) << w.app->toast.value_or("");
    EXPECT_TRUE(dirty());
    ASSERT_TRUE(st.open) << "the editor did not come back on the paragraph";
    EXPECT_EQ(st.open->index, index);
    EXPECT_NE(st.open->text.find("Typed."), std::string::npos) << st.open->text;
    // The whole paragraph, not its first row: rows the rewrite fitted to the measure stay one.
    EXPECT_NE(st.open->text.find("and is used for"), std::string::npos) << st.open->text;
    EXPECT_NE(st.open->text.find("high performance."), std::string::npos) << st.open->text;
    EXPECT_EQ(st.open->text, st.open->base_text);
    // The page as the worker read it serves the frame for the new state.
    const auto it = st.blocks.find(0);
    ASSERT_NE(it, st.blocks.end());
    EXPECT_EQ(it->second.changes, w.doc().changes);
    ASSERT_GT(it->second.blocks.size(), index);
    EXPECT_NE(it->second.blocks[index].text.find("Typed."), std::string::npos);
}

TEST(FormatReal, InstalledFontsListTheFontFolders) {
    namespace files = quorvant_ui::workflows::files;
    const auto slot = files::installed_font_files();
    std::optional<std::vector<files::FontFile>> list;
    for (int i = 0; i < 2000 && !list; ++i) {
        {
            const std::lock_guard lock(slot->mutex);
            list = slot->list;
        }
        if (!list) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(list) << "the search ends";
    if (!std::filesystem::exists(kNoto)) GTEST_SKIP() << "fonts-noto-core missing";
    EXPECT_TRUE(std::any_of(list->begin(), list->end(), [](const files::FontFile& f) {
        return f.path.string().starts_with("/usr/share/fonts/");
    }));
    // The panel's sub-menu shows the same list.
    Paper w;
    ASSERT_TRUE(w.open_body_paragraph());
    w.click(Role::ComboBox, "Font");
    w.click(Role::MenuItem, "Installed fonts…");
    EXPECT_TRUE(w.h->tree().find(Role::MenuItem, files::font_file_label(list->front())));
}

}  // namespace

}  // namespace format_real_test
