// Closing and moving tabs: which tab is active afterwards, the remembered views and the list of
// recently closed files.

#include "open_fixture.hpp"

#include "quorvant_cos/large_buffer.hpp"
#include "quorvant_ui/platform/files.hpp"

#include <gtest/gtest.h>

namespace tabs_test {

namespace {

using namespace files_test;
using quorvant_ui::app::DocId;

// Adopts a tab for `path` without reading any file.
DocId add_tab(Fixture& f, const std::string& path, bool focus = true) {
    // The bytes are built in memory and `path` is just attached to them, so paths such as
    // "/a/1.pdf" need not exist. Opening goes through the session first, and `finish_open` then
    // adds the tab.
    auto b = bytes_of(pdf_with_pages(2));
    auto doc = f.app->session.prepare_open("t.pdf", path, b, std::nullopt);
    EXPECT_TRUE(doc);
    auto id = f.app->finish_open(quorvant_ui::app::files::display_name(path), path, b->size(),
                                 std::move(*doc), focus);
    EXPECT_TRUE(id);
    return *id;
}

// Ids stay with their documents while tab indexes shift, so the order of tabs is compared through
// them.
std::vector<DocId> shown(const QuorvantApp& app) {
    std::vector<DocId> out;
    for (const auto& v : app.docs) out.push_back(v.doc);
    return out;
}

TEST(CloseTab, TheActiveTabAfterwards) {
    struct Row {
        const char* what;
        std::optional<std::size_t> active;
        std::size_t close;
        std::optional<std::size_t> after;  // index into the tabs before closing, or none
    };
    // `after` counts in the old order. Closing the active middle tab of three leaves old tabs 0
    // and 2, and old tab 2 becomes active, now at index 1.
    const Row rows[] = {
        {"active last tab closed", 2, 2, 1},
        {"active middle tab closed: its right neighbour", 1, 1, 2},
        {"a tab left of the active one", 2, 0, 2},
        {"a tab right of the active one", 0, 2, 0},
        {"no active tab", std::nullopt, 0, std::nullopt},
        {"beyond the tabs", 1, 7, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Fixture f;
        std::vector<DocId> ids{add_tab(f, "/a/1.pdf"), add_tab(f, "/a/2.pdf"), add_tab(f, "/a/3.pdf")};
        f.app->active = r.active;
        f.app->close_tab(r.close);
        // The row that closes index 7 removes nothing, so the counts of two do not apply to it.
        if (r.close < 3) {
            EXPECT_EQ(f.app->docs.size(), 2u);
            EXPECT_EQ(f.app->session.documents.size(), 2u);
        }
        if (!r.after) {
            EXPECT_FALSE(f.app->active);
            continue;
        }
        ASSERT_TRUE(f.app->active);
        EXPECT_EQ(f.app->docs[*f.app->active].doc, ids[*r.after]);
    }
    Fixture f;
    add_tab(f, "/a/1.pdf");
    f.app->close_tab(0);
    EXPECT_FALSE(f.app->active);
    EXPECT_TRUE(f.app->session.documents.empty());
}

TEST(CloseTab, FreesTheLargeBuffersKeptForRewrites) {
    namespace bytes = quorvant_cos::bytes;
    Fixture f;
    add_tab(f, "/a/1.pdf");
    add_tab(f, "/a/2.pdf");
    // The kept buffers outlive a single test, so they are emptied first; otherwise the count of
    // one below could include leftovers.
    bytes::free_kept_buffers();
    // A large buffer let go of after an edit's write is kept for the next one.
    (void)bytes::share_large(bytes::large_buffer(bytes::kLargeBuffer));
    ASSERT_EQ(bytes::kept_buffers().count, 1u);
    // One tab stays open, so the buffers must go with any closed tab and not just with the last.
    f.app->close_tab(0);
    EXPECT_EQ(bytes::kept_buffers().count, 0u);
    EXPECT_EQ(bytes::kept_buffers().bytes, 0u);
}

TEST(MoveTab, TheSameDocumentStaysActive) {
    Fixture f;
    std::vector<DocId> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(add_tab(f, "/m/" + std::to_string(i) + ".pdf"));
    f.app->active = 1;
    // The target is the index after the move: tab 1 is taken out and put back at the end, giving
    // 0, 2, 3, 1.
    f.app->move_tab(1, 3);
    EXPECT_EQ(shown(*f.app), (std::vector<DocId>{ids[0], ids[2], ids[3], ids[1]}));
    EXPECT_EQ(f.app->active, 3u);
    f.app->move_tab(0, 3);  // across the active tab
    EXPECT_EQ(shown(*f.app), (std::vector<DocId>{ids[2], ids[3], ids[1], ids[0]}));
    // Taking out the first tab shifts the active one from 3 to 2, although its document did not
    // move.
    EXPECT_EQ(f.app->active, 2u);
    // A target beyond the tabs and a move onto the same place both leave order and active tab
    // alone.
    f.app->move_tab(2, 9);
    f.app->move_tab(1, 1);
    EXPECT_EQ(f.app->active, 2u);
    EXPECT_EQ(shown(*f.app), (std::vector<DocId>{ids[2], ids[3], ids[1], ids[0]}));
}

TEST(CloseTab, RemembersViewsAndClosedPathsWithinTheirLimits) {
    Fixture f;
    add_tab(f, "/v/again.pdf");
    f.app->docs.back().page = 1;
    f.app->docs.back().zoom = 2.0f;
    f.app->docs.back().fit = quorvant_ui::canvas::Fit::None;
    f.app->close_tab(0);
    add_tab(f, "/v/again.pdf");
    EXPECT_EQ(f.app->docs.back().page, 1u) << "reopening restores the remembered page";
    EXPECT_FLOAT_EQ(f.app->docs.back().zoom, 2.0f);
    f.app->close_tab(0);
    // The same path was closed twice but has one entry, so a later view replaces the earlier one.
    ASSERT_EQ(f.app->last_views.size(), 1u);
    EXPECT_EQ(f.app->last_views[0].path, "/v/again.pdf");
    EXPECT_EQ(f.app->last_views[0].zoom, "200%");

    // With "again.pdf" this makes 102 paths for 100 views, so that one and "0.pdf" fall out. Views
    // are kept newest first and closed tabs newest last, hence the opposite ends checked below.
    for (int i = 0; i < 101; ++i) {
        add_tab(f, "/v/" + std::to_string(i) + ".pdf");
        f.app->close_tab(0);
    }
    ASSERT_EQ(f.app->last_views.size(), 100u);
    EXPECT_EQ(f.app->last_views.front().path, "/v/100.pdf");
    EXPECT_EQ(f.app->last_views.back().path, "/v/1.pdf");
    ASSERT_EQ(f.app->closed_tabs.size(), 10u);
    EXPECT_EQ(f.app->closed_tabs.front(), "/v/91.pdf");
    EXPECT_EQ(f.app->closed_tabs.back(), "/v/100.pdf");

    // A document without a file is remembered nowhere.
    f.open("nameless.pdf");
    f.app->close_tab(0);
    EXPECT_EQ(f.app->closed_tabs.back(), "/v/100.pdf");
    EXPECT_EQ(f.app->last_views.size(), 100u);
}

}  // namespace

}  // namespace tabs_test
