// The window opens with the page list and takes the whole inspection in from a worker: the
// pages, the bookmarks and the panel an open picks (comments when the open found any) are there
// before it, what it brings (comments, links) arrives with it, and an answer for a state the
// document has left is dropped and made again.

#include "app_fixture.hpp"

#include "quorvant_render/inspect_core.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace inspections_test {

namespace {

using namespace app_test;

struct Deferred : Fixture {
    std::vector<std::function<void()>> held;

    Deferred() {
        app->session.defer_inspection = true;
        app->services().run_doc_job = [this](std::function<void()> work) {
            held.push_back(std::move(work));
        };
    }
};

Bytes corpus_bytes(const std::string& rel) {
    return bytes_of(quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string()));
}

TEST(Inspections, TheFirstPageComesBeforeTheWholeInspectionWhichArrivesFromAWorker) {
    QV_REQUIRE_CORPUS();
    Deferred f;
    const std::string rel = "pdfjs/tracemonkey_with_annotations.pdf";
    const Bytes bytes = corpus_bytes(rel);
    auto whole = quorvant_render::inspect::core::inspect(bytes, std::nullopt);
    ASSERT_TRUE(whole);
    ASSERT_FALSE(whole->annotations.empty());
    ASSERT_TRUE(f.app->open_bytes_with_focus("t.pdf", bytes, true));
    auto& doc = f.app->session.documents.front();
    ASSERT_EQ(f.app->docs.size(), 1u);
    EXPECT_EQ(f.app->docs[0].page_count, whole->pages.size());
    EXPECT_TRUE(doc.info_pending);
    EXPECT_TRUE(doc.info.annotations.empty());
    // The open told there are comments: their panel is there from the first frame.
    EXPECT_EQ(f.app->right_panel, quorvant_ui::state::RightPanel::Comments);
    f.step();
    ASSERT_EQ(f.held.size(), 1u) << "one run for the document";
    f.step();
    EXPECT_EQ(f.held.size(), 1u) << "no second run while one is in flight";
    EXPECT_TRUE(doc.info_pending);
    f.held[0]();
    f.step();
    EXPECT_FALSE(doc.info_pending);
    EXPECT_EQ(doc.info.annotations, whole->annotations);
    EXPECT_EQ(doc.info.links, whole->links);
    EXPECT_EQ(f.app->right_panel, quorvant_ui::state::RightPanel::Comments)
        << "the panel an open picks from the comments";
    f.step();
    EXPECT_EQ(f.held.size(), 1u) << "nothing more to make";
}

// A file with bookmarks and links but no comment: the bookmarks are read at open and their
// panel is picked then, so the first page and the panel come together; the inspection brings
// the same outline.
TEST(Inspections, BookmarksAreThereWithTheFirstPage) {
    QV_REQUIRE_CORPUS();
    Deferred f;
    const Bytes bytes = corpus_bytes("perf/pdf-spec-1-100.pdf");
    auto whole = quorvant_render::inspect::core::inspect(bytes, std::nullopt);
    ASSERT_TRUE(whole);
    ASSERT_FALSE(whole->outline.empty());
    ASSERT_TRUE(whole->annotations.empty());
    ASSERT_TRUE(f.app->open_bytes_with_focus("s.pdf", bytes, true));
    auto& doc = f.app->session.documents.front();
    EXPECT_TRUE(doc.info_pending);
    EXPECT_FALSE(doc.comments_at_open);
    EXPECT_TRUE(doc.info.outline == whole->outline);
    EXPECT_EQ(f.app->right_panel, quorvant_ui::state::RightPanel::Bookmarks);
    f.step();
    ASSERT_EQ(f.held.size(), 1u);
    f.held[0]();
    f.step();
    EXPECT_FALSE(doc.info_pending);
    EXPECT_TRUE(doc.info.outline == whole->outline);
    EXPECT_EQ(f.app->right_panel, quorvant_ui::state::RightPanel::Bookmarks);
}

// A file whose pages carry labels: the open labels only the page it opens on and lists the
// rest by number, and the inspection brings the other labels. The labels change nothing the view
// lays out, so the first page's picture stays current and is not drawn again.
TEST(Inspections, LabelsTheInspectionBringsLeaveTheFirstPicture) {
    QV_REQUIRE_CORPUS();
    Deferred f;
    const Bytes bytes = corpus_bytes("perf/pdf-spec-1-100.pdf");
    auto whole = quorvant_render::inspect::core::inspect(bytes, std::nullopt);
    ASSERT_TRUE(whole);
    ASSERT_FALSE(whole->pages.empty());
    ASSERT_EQ(whole->pages[0].label, "i");
    ASSERT_TRUE(f.app->open_bytes_with_focus("s.pdf", bytes, true));
    auto& doc = f.app->session.documents.front();
    ASSERT_GT(whole->pages.size(), 1u);
    EXPECT_EQ(doc.info.pages.at(0).label, "i") << "the opening page's label comes with the open";
    ASSERT_NE(doc.info.pages.at(1).label, whole->pages[1].label) << "the open read every label";
    f.settle();
    const auto& v = f.app->docs.at(0);
    ASSERT_TRUE(v.render.pages.contains(0)) << "the first page never arrived";
    const std::uint64_t key = v.render.pages.at(0).key;
    ASSERT_NE(key, quorvant_ui::canvas::cache::kStaleKey);
    ASSERT_EQ(f.held.size(), 1u);
    f.held[0]();
    f.step();
    EXPECT_FALSE(doc.info_pending);
    EXPECT_EQ(doc.info.pages.at(1).label, whole->pages[1].label)
        << "the labels are the inspection's";
    ASSERT_TRUE(v.render.pages.contains(0));
    EXPECT_EQ(v.render.pages.at(0).key, key) << "the picture was marked out of date";
}

TEST(Inspections, AnAnswerForAStateTheDocumentLeftIsDroppedAndMadeAgain) {
    QV_REQUIRE_CORPUS();
    Deferred f;
    const Bytes bytes = corpus_bytes("pdfjs/tracemonkey_with_annotations.pdf");
    ASSERT_TRUE(f.app->open_bytes_with_focus("t.pdf", bytes, true));
    const auto id = f.app->session.documents.front().id;
    f.step();
    ASSERT_EQ(f.held.size(), 1u);
    // A page goes before the answer is in: the pages follow at once, the rest waits.
    ASSERT_TRUE(f.app->session.apply(id, quorvant_engine::edit::DeletePages{{0}}));
    auto& doc = f.app->session.documents.front();
    const auto pages = doc.info.pages.size();
    f.held[0]();
    f.step();
    EXPECT_TRUE(doc.info_pending) << "the answer for the opened state is dropped";
    ASSERT_EQ(f.held.size(), 2u) << "and the current state asked for";
    f.held[1]();
    f.step();
    EXPECT_FALSE(doc.info_pending);
    EXPECT_EQ(doc.info.pages.size(), pages);
    auto whole = quorvant_render::inspect::core::inspect(doc.bytes, std::nullopt);
    ASSERT_TRUE(whole);
    EXPECT_EQ(doc.info.annotations, whole->annotations);
}

}  // namespace

}  // namespace inspections_test
