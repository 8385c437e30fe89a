// The edit-text tool in the application's frame (headless harness, real engine): a click opens
// the editor over a paragraph, typing and Ctrl+Return make one "Edit text", Escape discards, a
// click on another paragraph commits first, and paragraphs are moved and resized by dragging.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "built_surfaces.hpp"
#include "edit_text/paragraph_pdf.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"

namespace frame_test {

namespace {

namespace tk = quorvant_toolkit;
namespace et = quorvant_ui::tools::edit_text_ui;
using quorvant_ui::app::QuorvantApp;
using quorvant_ui::state::ActiveTool;

// Two paragraphs, far apart.
std::string two_paragraphs() {
    return edit_text_test::content_pdf(
        1,
        "BT /F1 12 Tf 14.4 TL 72 700 Td (The first paragraph of the page) Tj T* (goes on here) Tj ET "
        "BT /F1 12 Tf 14.4 TL 72 400 Td (A second paragraph lower down) Tj T* (ends here) Tj ET");
}

struct Window {
    QuorvantApp* app = nullptr;
    std::unique_ptr<tk::Harness> h;

    explicit Window(const std::string& pdf) {
        quorvant_ui::app::FrameServices s;
        ui_test::with_built_surfaces(s);
        auto owned = std::make_unique<QuorvantApp>(std::move(s));
        app = owned.get();
        h = std::make_unique<tk::Harness>(std::move(owned), tk::Vec2{1000, 800});
        const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
        auto r = app->open_bytes_with_focus("doc.pdf", bytes, true);
        EXPECT_TRUE(r) << (r ? "" : r.error());
        app->tool = ActiveTool{ActiveTool::Kind::EditText, 0};
        settle();
    }
    void settle() {
        h->step();
        for (int i = 0; i < 300; ++i) {
            if (!h->step().repaint_after) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    quorvant_ui::canvas::DocView& view() { return app->docs.front(); }
    et::EditTextView& tool() { return *view().edit_text; }
    const quorvant_engine::document::Document& doc() { return *app->tab_document(0); }
    std::vector<std::string> history() {
        std::vector<std::string> out;
        for (const auto& e : doc().editor->undo) out.push_back(e.label.text);
        return out;
    }
    // The screen box of paragraph `i` of page 1 as the tool reads the page.
    tk::Rect box(std::size_t i) {
        const auto& blocks = tool().blocks.at(0).blocks;
        EXPECT_LT(i, blocks.size());
        const auto& b = blocks.at(i).bounds;
        for (const auto& [p, xf] : view().page_xforms) {
            if (p != 0) continue;
            return xf.user_rect(doc().info.pages, 0,
                                {static_cast<float>(b[0]), static_cast<float>(b[1]),
                                 static_cast<float>(b[2]), static_cast<float>(b[3])});
        }
        ADD_FAILURE() << "page 1 is not shown";
        return {};
    }
    void click(tk::Vec2 p) {
        h->move_to(p);
        h->step();
        h->click(p);
        h->step();
        h->step();
    }
    void drag(tk::Vec2 from, tk::Vec2 by) {
        h->move_to(from);
        h->step();
        h->press(from);
        h->step();
        for (int i = 1; i <= 4; ++i) {
            h->move_to({from.x + by.x * static_cast<float>(i) / 4, from.y + by.y * static_cast<float>(i) / 4});
            h->step();
        }
        h->release({from.x + by.x, from.y + by.y});
        h->step();
        settle();
    }
    std::string field_text() { return h->get(tk::Role::TextField, "Text editing line").value_text; }
};

TEST(EditTextFrame, AClickOpensTheEditorAndCtrlReturnMakesOneEdit) {
    Window w(two_paragraphs());
    ASSERT_EQ(w.tool().blocks.at(0).blocks.size(), 2u);
    const tk::Rect first = w.box(0);
    w.click({first.max.x - 2, first.min.y + 4});
    ASSERT_TRUE(w.tool().open);
    EXPECT_EQ(w.tool().open->index, 0u);
    w.h->step();
    EXPECT_EQ(w.field_text(), "The first paragraph of the page\ngoes on here");

    w.h->type(" and more");
    w.h->step();
    ASSERT_TRUE(w.tool().open);
    EXPECT_NE(w.tool().open->text.find(" and more"), std::string::npos);
    EXPECT_TRUE(w.tool().open->changes_with(w.tool().open->text));

    w.h->key(tk::Key::Enter, tk::Modifiers::command_only());
    w.settle();
    EXPECT_EQ(w.history(), std::vector<std::string>{"Edit text"});
    // The editor comes back on the same paragraph, current with the page.
    ASSERT_TRUE(w.tool().open);
    EXPECT_EQ(w.tool().open->index, 0u);
    EXPECT_FALSE(w.tool().open->changes_with(w.tool().open->text));
    EXPECT_NE(w.tool().open->text.find("and more"), std::string::npos);
    EXPECT_FALSE(w.tool().parked);
}

// Between the edit and the page's new render, every frame covers the paragraph: with the
// editor's kept text over the page without the paragraph, or under the editor come back on it.
// A frame that shows the page's old picture bare would flash the old words.
TEST(EditTextFrame, TheNewTextCoversThePageUntilItsNewRenderArrives) {
    Window w(two_paragraphs());
    ASSERT_FALSE(w.view().render.page_out_of_date(0));
    const tk::Rect first = w.box(0);
    w.click({first.max.x - 2, first.min.y + 4});
    ASSERT_TRUE(w.tool().open);
    w.settle();
    w.h->type(" and more");
    w.h->step();
    w.h->key(tk::Key::Enter, tk::Modifiers::command_only());
    w.h->step();
    ASSERT_EQ(w.history(), std::vector<std::string>{"Edit text"});

    int stale_frames = 0, kept_frames = 0;
    for (int i = 0; i < 1500; ++i) {
        const bool stale = w.view().render.page_out_of_date(0);
        const bool kept = w.view().text_background.after_edit.has_value();
        if (!stale && !kept) break;
        if (stale) {
            ++stale_frames;
            EXPECT_TRUE(et::page_background(w.view(), 0)) << "frame " << i << " shows the old picture bare";
        }
        kept_frames += kept;
        w.h->step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(stale_frames, 0) << "the edit made the page's picture out of date";
    EXPECT_GT(kept_frames, 0) << "the edited text was kept over the page";
    EXPECT_FALSE(w.view().render.page_out_of_date(0)) << "the new render arrived";
    EXPECT_FALSE(w.view().text_background.after_edit) << "and the kept text went with it";
}

// Escape after typing asks first; "Discard" then changes nothing.
TEST(EditTextFrame, EscapeAfterTypingChangesNothing) {
    Window w(two_paragraphs());
    const tk::Rect second = w.box(1);
    w.click({second.min.x + 20, second.min.y + 4});
    ASSERT_TRUE(w.tool().open);
    EXPECT_EQ(w.tool().open->index, 1u);
    w.h->type("xyz");
    w.h->step();
    w.h->key(tk::Key::Escape);
    w.settle();
    ASSERT_TRUE(w.tool().open);
    EXPECT_TRUE(w.tool().open->asking_discard);
    w.h->click_node(tk::Role::Button, "Discard");
    w.settle();
    EXPECT_FALSE(w.tool().open);
    EXPECT_TRUE(w.history().empty());
    EXPECT_FALSE(w.doc().modified);
}

TEST(EditTextFrame, AClickOnAnotherParagraphCommitsTheChangedOneFirst) {
    Window w(two_paragraphs());
    const tk::Rect first = w.box(0), second = w.box(1);
    // Unchanged: the editor just moves.
    w.click({first.min.x + 20, first.min.y + 4});
    ASSERT_TRUE(w.tool().open);
    w.click({second.min.x + 20, second.min.y + 4});
    ASSERT_TRUE(w.tool().open);
    EXPECT_EQ(w.tool().open->index, 1u);
    EXPECT_TRUE(w.history().empty());

    // Changed: one edit, then the editor opens on the clicked paragraph.
    w.h->type("Q");
    w.h->step();
    w.click({first.min.x + 20, first.min.y + 4});
    w.settle();
    EXPECT_EQ(w.history(), std::vector<std::string>{"Edit text"});
    ASSERT_TRUE(w.tool().open);
    EXPECT_TRUE(w.tool().open->text.starts_with("The first paragraph"));
    EXPECT_FALSE(w.tool().open_request);
}

TEST(EditTextFrame, DraggingMovesAParagraphAndItsRightHandleNarrowsIt) {
    Window w(two_paragraphs());
    const tk::Rect second = w.box(1);
    w.drag({(second.min.x + second.max.x) / 2, (second.min.y + second.max.y) / 2}, {40, 0});
    EXPECT_EQ(w.history(), std::vector<std::string>{"Move object"});
    EXPECT_FALSE(w.tool().open);

    const tk::Rect first = w.box(0);
    // The handle sits on the box grown by 2 on each side.
    w.drag({first.max.x + 2, (first.min.y + first.max.y) / 2}, {-60, 0});
    EXPECT_EQ(w.history(), (std::vector<std::string>{"Move object", "Edit text"}));
    const auto& now = w.tool().blocks.at(0).blocks;
    ASSERT_FALSE(now.empty());
}

TEST(EditTextFrame, APageTurnedByNinetyOffersNoHandles) {
    Window w(two_paragraphs());
    ASSERT_TRUE(w.app->apply_edit(quorvant_engine::edit::Edit{quorvant_engine::edit::RotatePages{{0}, 90}}));
    w.settle();
    const tk::Rect first = w.box(0);
    // On the right edge of the box as shown: a move, not a resize.
    w.drag({(first.min.x + first.max.x) / 2, first.max.y + 1}, {0, 30});
    const auto h = w.history();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h.back(), "Move object");
}

}  // namespace

}  // namespace frame_test
