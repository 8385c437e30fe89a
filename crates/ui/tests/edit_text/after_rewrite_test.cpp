// What the frame that takes a paragraph's rewrite in finds read already: the pages the tool had
// read around the edited one come back read for the edited document by the rewrite's worker,
// and the look for a scanned page shares the tool's list of the page's images.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "edit_text/paragraph_pdf.hpp"
#include "edits/edits_fixture.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/page_images.hpp"
#include "quorvant_ui/app/worker_edit.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/edit_text_ui/image_input.hpp"

namespace after_rewrite_test {

namespace {

namespace et = quorvant_ui::tools::edit_text_ui;
namespace ed = quorvant_engine::edit;
using quorvant_ui::state::ActiveTool;

std::vector<std::string> texts(const std::vector<et::TextBlock>& blocks) {
    std::vector<std::string> out;
    for (const auto& b : blocks) out.push_back(b.text);
    return out;
}

TEST(RewriteTakeIn, ThePagesReadAroundTheEditedOneArriveReadForTheEditedDocument) {
    edits_test::App app;
    std::vector<std::string> contents;
    for (int i = 0; i < 6; ++i)
        contents.push_back(edit_text_test::paragraph_content({"Page " + std::to_string(i) + " first row",
                                                              "and its second row"}));
    const auto id = app.open("doc.pdf", edit_text_test::pages_pdf(contents));
    auto& view = app->docs.front();
    auto& st = *view.edit_text;
    const auto& services = app->session.services();
    // On screen around page 3: pages 2 and 4, the paragraphs of one and the images of both.
    const std::uint64_t before = app.doc(id).changes;
    for (const std::uint64_t p : {2, 3, 4}) {
        (void)et::page_blocks(st, app.doc(id), services, p);
        (void)et::image::page_image_list(st, app.doc(id), services, p, before);
    }
    st.blocks.erase(4);

    view.pending_edit = std::make_shared<const ed::Edit>(ed::RewriteParagraph{{}, "Rewritten row", {3, 0}});
    ASSERT_TRUE(app->apply_queued_edit(0));
    ASSERT_TRUE(quorvant_ui::app::take_in_within(*app.app, id, std::chrono::seconds(60)));
    const auto& doc = app.doc(id);
    ASSERT_EQ(app.history(id), std::vector<std::string>{"Edit text"}) << app.toast();
    ASSERT_NE(doc.changes, before);

    for (const std::uint64_t p : {2, 3, 4}) {
        SCOPED_TRACE(p);
        ASSERT_TRUE(st.blocks.contains(p));
        EXPECT_EQ(st.blocks.at(p).changes, doc.changes);
        et::EditTextView fresh;
        EXPECT_EQ(texts(st.blocks.at(p).blocks), texts(et::page_blocks(fresh, doc, services, p)));
        ASSERT_TRUE(st.image_lists.contains(p) && st.image_lists.at(p));
        EXPECT_EQ(st.image_lists.at(p)->changes, doc.changes);
        EXPECT_EQ(st.image_lists.at(p)->images.size(),
                  quorvant_engine::document::page_images(doc, services, p).size());
    }
    EXPECT_NE(texts(st.blocks.at(3).blocks), texts(st.blocks.at(2).blocks));
    // Pages the tool never read are not read for it.
    EXPECT_FALSE(st.blocks.contains(0));
    EXPECT_FALSE(st.image_lists.contains(5));
}

TEST(RewriteTakeIn, PagesReadNearAreTheNearestReadForTheDocumentAsItIs) {
    et::EditTextView st;
    for (const std::uint64_t p : {0, 5, 8, 9, 11, 12, 13, 14, 15, 40}) st.blocks[p].changes = 7;
    st.blocks[10].changes = 7;  // the edited page itself
    st.blocks[7].changes = 6;   // read for an older state
    auto images = std::make_shared<et::image::PageImageList>();
    images->changes = 7;
    st.image_lists[6] = images;
    EXPECT_EQ(et::pages_read_near(st, 7, 10), (std::vector<std::uint64_t>{9, 11, 8, 12, 13, 6}));
    EXPECT_TRUE(et::pages_read_near(st, 8, 10).empty());
}

TEST(RewriteTakeIn, TheLookForAScannedPageSharesTheToolsImageList) {
    edits_test::App app;
    const auto id = app.open("doc.pdf", edit_text_test::paragraph_pdf(2, {"Some text", "on the page"}));
    auto& view = app->docs.front();
    app->switch_mode(quorvant_ui::state::Mode::Edit, true);
    app->tool = ActiveTool{ActiveTool::Kind::EditText, 0};
    app->scan_to_read();
    const auto& doc = app.doc(id);
    ASSERT_TRUE(view.auto_ocr_checked.contains(view.page));
    EXPECT_EQ(view.auto_ocr_checked.at(view.page), doc.changes);
    // The page's images were read once, into the list the tool hit-tests.
    ASSERT_TRUE(view.edit_text->image_lists.contains(view.page));
    const auto kept = view.edit_text->image_lists.at(view.page);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->changes, doc.changes);
    (void)et::image::page_image_list(*view.edit_text, doc, app->session.services(), view.page, doc.changes);
    EXPECT_EQ(view.edit_text->image_lists.at(view.page), kept);
}

}  // namespace

}  // namespace after_rewrite_test
