// The home screen on the headless harness: the tiles, the hero's gradient, the lifted-card
// shadow, the recent rows with their remove button, a folder's rows and footer, and the page
// inside the application, which scans pinned folders only while it is shown.

#include "app/app_fixture.hpp"
#include "quorvant_engine/catalog.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/home/home.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace screen_test {

namespace {

namespace qt = quorvant_toolkit;
namespace home = quorvant_ui::home;
namespace fu = quorvant_ui::home::folders_ui;
namespace catalog = quorvant_engine::catalog;
using quorvant_testkit::TempDir;
using quorvant_ui::theme::Rgba;
using quorvant_ui::theme::Tokens;

// Draws parts of the home screen in a headless harness and finds the results in the access tree by
// role and label. The section tests use local data and keep the requests that a click returns;
// home::apply then runs such requests on an application to show their effect. The last test joins
// both halves in a full application with real files, tabs and a folder scan. A click needs a frame
// before it, because nodes are looked up in the tree last drawn, and a frame after it to be
// handled. Counting matches, rather than finding one, also catches a tile drawn twice.
std::size_t count(const qt::AccessTree& tree, qt::Role role, std::string_view label) {
    std::size_t n = 0;
    for (const auto& node : tree.nodes()) n += node.role == role && node.label == label;
    return n;
}

TEST(HomeTiles, EveryKnownRecommendedGroupGetsATileAndOpenFileComesLast) {
    std::vector<std::string> tiles;
    const home::GroupLookup without_form = [](std::string_view id) {
        // A null result stands for a group the catalog does not know. Its tile is left out and the
        // others close up.
        return id == "form" ? nullptr : catalog::group(id);
    };
    qt::Harness h([&](qt::Ui& ui) { home::tools_card(ui, Tokens::light(), without_form); },
                  {1200, 600});
    h.run(2);
    for (std::string_view title : {"Organize pages", "Add comments", "Edit a PDF",
                                   "Protect a PDF", "Open file"}) {
        EXPECT_EQ(count(h.tree(), qt::Role::Button, title), 1u) << title;
    }
    EXPECT_EQ(count(h.tree(), qt::Role::Button, "Prepare a form"), 0u);
    // In order, left to right on one row.
    const float organize = h.get(qt::Role::Button, "Organize pages").bounds.min.x;
    const float protect = h.get(qt::Role::Button, "Protect a PDF").bounds.min.x;
    const float open = h.get(qt::Role::Button, "Open file").bounds.min.x;
    EXPECT_LT(organize, protect);
    EXPECT_LT(protect, open);
    // With the full catalog the form group is back: the four groups above and this one make five.
    // "Open file" is not a group and is not counted.
    EXPECT_EQ(home::recommended([](std::string_view id) { return catalog::group(id); }).size(), 5u);
}

TEST(HomeTiles, ClicksSayWhichTile) {
    home::ToolsClick last;
    qt::Harness h([&](qt::Ui& ui) {
        const auto c = home::tools_card(ui, Tokens::light(),
                                        [](std::string_view id) { return catalog::group(id); });
        // The card returns a result in every frame, so only one that carries a click is kept.
        // Otherwise the next frame would replace it with an empty one.
        if (c.group || c.open_file) last = c;
    }, {1200, 600});
    h.run(2);
    h.click_node(qt::Role::Button, "Add comments");
    h.run(2);
    ASSERT_TRUE(last.group);
    EXPECT_EQ(last.group->id, "comment");
    // Cleared so that the second click is judged on its own.
    last = {};
    h.click_node(qt::Role::Button, "Open file");
    h.run(2);
    EXPECT_TRUE(last.open_file);
}

TEST(HomeTiles, SummaryAndWrapping) {
    const catalog::ToolGroup* organize = catalog::group("organize");
    ASSERT_TRUE(organize);
    const auto& items = organize->sections.front().items;
    // The summary is made of the first three tools of the first section, so the check below reads
    // items 0 to 2.
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(home::tile_summary(*organize), std::string(items[0].label) + " \u00B7 " +
                                                 std::string(items[1].label) + " \u00B7 " +
                                                 std::string(items[2].label));
    catalog::ToolGroup bare = *organize;
    // A group without sections gives an empty text.
    bare.sections = {};
    EXPECT_EQ(home::tile_summary(bare), "");

    // Two tiles of 190 with a gap of 14 need 394. They fit on one row of 400, the second starting
    // at 190 + 14 = 204, but not in 390, where the second moves to a new row 118 lower.
    const float two[] = {190, 190};
    EXPECT_THAT(home::tile_offsets(two, 400),
                testing::ElementsAre(qt::Vec2{0, 0}, qt::Vec2{204, 0}));
    EXPECT_THAT(home::tile_offsets(two, 390),
                testing::ElementsAre(qt::Vec2{0, 0}, qt::Vec2{0, 118}));
    // A tile wider than the whole row still takes the first place; no empty row is left above it.
    const float one_wide[] = {500};
    EXPECT_THAT(home::tile_offsets(one_wide, 300), testing::ElementsAre(qt::Vec2{0, 0}));
}

TEST(HomeHero, GradientRunsFromTheWashToTheSurface) {
    for (const Tokens& t : {Tokens::light(), Tokens::dark_theme()}) {
        SCOPED_TRACE(t.dark ? "dark" : "light");
        const qt::Rect card = qt::Rect::from_min_size({40, 10}, {160, 120});
        const qt::Mesh mesh = home::hero_mesh(t, card);
        ASSERT_GT(mesh.vertices.size(), 5u);
        // The mesh is a fan: vertex 0 is the centre, and each outline vertex forms one triangle
        // with it and its neighbour, the last closing on the first. That makes three indices for
        // each vertex but the centre.
        EXPECT_EQ(mesh.indices.size(), 3 * (mesh.vertices.size() - 1));
        const Rgba wash = t.accent_wash, surface = t.surface;
        // The centre lies 80 from the left edge of this card, and the colour reaches the surface
        // at 100, so the mix is 80 / 100 = 0.8.
        EXPECT_EQ(mesh.vertices[0].color, quorvant_ui::theme::blend(wash, surface, 0.8f).color());
        bool saw_left = false, saw_right = false;
        for (std::size_t i = 1; i < mesh.vertices.size(); ++i) {
            const qt::Vertex& v = mesh.vertices[i];
            // The small margin lets a vertex that rounding put just short of 100 count as past it.
            if (v.pos.x - card.min.x >= 100 - 1e-3f) {
                EXPECT_EQ(v.color, surface.color()) << v.pos.x;
                saw_right = true;
            }
            if (v.pos.x - card.min.x <= 1e-3f) {
                EXPECT_EQ(v.color, wash.color()) << v.pos.y;
                saw_left = true;
            }
        }
        // Without this the loop would also pass if no vertex lay on either side.
        EXPECT_TRUE(saw_left && saw_right);
        // The outline's corners are rounded by at most 18.
        float top_left_y = 1e9f;
        // The topmost vertex on the left edge is where the rounded corner ends and the straight
        // side begins, here at 10 + 18 = 28.
        for (const auto& v : mesh.vertices) {
            if (v.pos.x - card.min.x <= 1e-3f) top_left_y = std::min(top_left_y, v.pos.y);
        }
        EXPECT_NEAR(top_left_y, card.min.y + 18, 1e-3);
    }
    // No width: every vertex takes the wash.
    const qt::Mesh flat = home::hero_mesh(Tokens::light(), qt::Rect::from_min_size({0, 0}, {0, 50}));
    for (const auto& v : flat.vertices) EXPECT_EQ(v.color, Tokens::light().accent_wash.color());
}

// Hovering lifts the tile and pressing sets it down again. The last two arguments are those two
// amounts, each from 0 to 1.
TEST(HomeTiles, LiftShadow) {
    const Tokens t = Tokens::dark_theme();
    const qt::Rect tile = qt::Rect::from_min_size({0, 0}, {190, 104});
    EXPECT_FALSE(home::lift_shape(t, tile, 0, 1)) << "pressed without hovering";
    EXPECT_FALSE(home::lift_shape(t, tile, 1, 1)) << "hovered and fully pressed";
    // A hover that has barely begun casts no shadow at all.
    EXPECT_FALSE(home::lift_shape(t, tile, 0.04f, 0));
    const auto full = home::lift_shape(t, tile, 1, 0);
    ASSERT_TRUE(full);
    // The shadow has the tile's own size and is moved down by 3.
    EXPECT_EQ(full->rect, tile.translate({0, 3}));
    EXPECT_EQ(full->radius, 12);
    EXPECT_EQ(full->blur, 14);
    EXPECT_EQ(full->fill.a, 119);  // 140 × 0.85
    // On a tile 9 wide the radius of 12 gives way to half the width, 4.5. Half a lift also halves
    // the blur, from 14 to 7.
    const auto half = home::lift_shape(t, qt::Rect::from_min_size({0, 0}, {9, 40}), 0.5f, 0);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->radius, 5);  // 4.5 rounded
    EXPECT_EQ(half->blur, 7);
}

TEST(HomeRecent, RemoveButtonOnlyOnTheHoveredRowAndItRemovesEveryEntryOfThePath) {
    const std::vector<quorvant_ui::state::RecentFile> recent{
        {"a.pdf", "/docs/a.pdf", 3, 2048}, {"b.pdf", "/docs/b.pdf", 1, 10}};
    home::RecentRequests got;
    qt::Harness h([&](qt::Ui& ui) {
        const auto r = home::recent_section(ui, Tokens::light(), recent);
        // Keeps the last frame that asked for something, so frames without a click do not wipe the
        // request.
        if (r.open || r.remove || r.clear) got = r;
    }, {900, 600});
    // Parks the pointer in the bottom left corner, away from the rows, so that none is hovered at
    // first.
    h.move_to({5, 590});
    h.run(2);
    EXPECT_EQ(h.tree().find(qt::Role::Button, "Remove a.pdf from Recent"), nullptr);
    EXPECT_NE(h.tree().find(qt::Role::Button, "Clear Recent Files"), nullptr);
    // The row's bounds come from the drawn tree, so the pointer lands on it wherever the layout
    // put it.
    const qt::Rect row = h.get(qt::Role::Button, "a.pdf").bounds;
    h.move_to(row.center());
    h.run(2);
    EXPECT_EQ(h.tree().find(qt::Role::Button, "Remove b.pdf from Recent"), nullptr);
    h.click_node(qt::Role::Button, "Remove a.pdf from Recent");
    h.run(1);
    // The request carries the path and not the name, because the path is what identifies an entry
    // when it is removed.
    EXPECT_EQ(got.remove, "/docs/a.pdf");
    EXPECT_FALSE(got.open) << "the press went to the remove button, not the row";
    got = {};
    h.click_node(qt::Role::Button, "b.pdf");
    h.run(1);
    EXPECT_EQ(got.open, "/docs/b.pdf");
    h.click_node(qt::Role::Button, "Clear Recent Files");
    h.run(1);
    EXPECT_TRUE(got.clear);

    quorvant_ui::app::QuorvantApp app;
    // The first and last entries differ in name but share a path, so removing that path takes both
    // and leaves only b.pdf.
    app.recent = {{"a.pdf", "/docs/a.pdf", 3, 2048}, {"b.pdf", "/docs/b.pdf", 1, 10},
                  {"a again", "/docs/a.pdf", 3, 2048}};
    // The three values are open, remove and clear.
    home::apply(app.workbench(), home::RecentRequests{std::nullopt, "/docs/a.pdf", false});
    ASSERT_EQ(app.recent.size(), 1u);
    EXPECT_EQ(app.recent[0].name, "b.pdf");
    home::apply(app.workbench(), home::RecentRequests{std::nullopt, std::nullopt, true});
    EXPECT_TRUE(app.recent.empty());
}

TEST(HomeRecent, AnEmptyListHasNoClearButton) {
    qt::Harness h([&](qt::Ui& ui) { home::recent_section(ui, Tokens::light(), {}); });
    h.run(2);
    // With nothing to clear the button is left out, and a hint takes the place of the rows.
    EXPECT_EQ(h.tree().find(qt::Role::Button, "Clear Recent Files"), nullptr);
    EXPECT_EQ(h.tree().find_by_label("Files you open in Kestrelon PDF appear here. Drop a PDF "
                                     "anywhere to open it.").size(),
              1u);
}

TEST(HomeFolders, StatusLinesRowsAndFooter) {
    std::vector<std::string> pinned{"/x/Looking", "/x/Gone", "/x/Empty", "/x/Twelve"};
    // Listings are matched to pinned folders by path, not by position. "/x/Looking" has none yet,
    // which is what makes it show the text about looking. The last two values are the total and
    // whether the folder is unavailable.
    std::vector<fu::FolderListing> listings{{"/x/Gone", {}, 0, true}, {"/x/Empty", {}, 0, false},
                                            {"/x/Twelve", {}, 12, false}};
    for (int i = 0; i < 12; ++i) {
        listings[2].files.push_back(
            {"f" + std::to_string(i) + ".pdf", "/x/Twelve/f" + std::to_string(i) + ".pdf",
             fu::FileTime{1000 + i, 0}, 100});
    }
    // The last file has no modification time, and its row must still appear once the folder is
    // unfolded.
    listings[2].files[11].modified.reset();
    std::vector<std::string> expanded;
    home::FolderRequests got;
    std::vector<std::int64_t> asked;
    // Notes each time it is asked about, and answers only for the first file, whose time is 1000.
    // The others get an empty text.
    const home::AgeText age = [&](const fu::FileTime& t) {
        asked.push_back(t.seconds);
        return t.seconds == 1000 ? std::string("just now") : std::string();
    };
    qt::Harness h([&](qt::Ui& ui) {
        // This result is replaced in every frame, so the checks below step a single frame after a
        // click and read it at once.
        got = home::folders_section(ui, Tokens::light(), {pinned, listings, expanded}, age,
                                    std::string_view("/x"));
        // The list changes after the section has been drawn, so the extra rows appear in the next
        // frame.
        if (got.toggle) expanded.push_back(*got.toggle);
    }, {900, 1400});
    h.run(2);
    EXPECT_EQ(h.tree().find_by_label("Looking for PDFs\u2026").size(), 1u);
    EXPECT_EQ(h.tree().find_by_label("No PDFs in this folder yet").size(), 1u);
    EXPECT_EQ(h.tree().find_by_label("This folder isn't available right now. It may have moved, "
                                     "or its drive or cloud sync is offline.").size(),
              1u);
    for (std::string_view folder : {"Looking", "Gone", "Empty", "Twelve"}) {
        EXPECT_NE(h.tree().find(qt::Role::Button, "Unpin " + std::string(folder)), nullptr);
    }
    // A folded folder shows 8 rows, f0 to f7, which leaves 12 - 8 = 4 for the link.
    EXPECT_NE(h.tree().find(qt::Role::Button, "f7.pdf"), nullptr);
    EXPECT_EQ(h.tree().find(qt::Role::Button, "f8.pdf"), nullptr);
    EXPECT_NE(h.tree().find(qt::Role::Link, "Show 4 more"), nullptr);
    // Home is given as "/x", the parent of all four folders.
    EXPECT_EQ(h.tree().find_by_label("~").size(), 4u) << "each folder lies in the home folder";
    EXPECT_THAT(asked, testing::Contains(1000));

    h.click_node(qt::Role::Link, "Show 4 more");
    h.run(2);
    EXPECT_THAT(expanded, testing::ElementsAre("/x/Twelve"));
    EXPECT_NE(h.tree().find(qt::Role::Button, "f11.pdf"), nullptr);
    EXPECT_NE(h.tree().find(qt::Role::Link, "Show less"), nullptr);

    h.click_node(qt::Role::Button, "f11.pdf");
    h.run(1);
    h.click_node(qt::Role::Button, "Unpin Gone");
    h.step();
    EXPECT_EQ(got.unpin, "/x/Gone");
    h.click_node(qt::Role::Button, "Pin a folder\u2026");
    h.step();
    EXPECT_TRUE(got.pin);

    // Toggling twice folds it again.
    quorvant_ui::app::QuorvantApp app;
    // The path is in the list twice, and a single toggle has to remove both entries or the folder
    // would stay unfolded.
    app.expanded_folders = {"/x/Twelve", "/x/Twelve"};
    home::apply(app.workbench(), app, home::FolderRequests{false, std::nullopt, "/x/Twelve", std::nullopt});
    EXPECT_TRUE(app.expanded_folders.empty());
    home::apply(app.workbench(), app, home::FolderRequests{false, std::nullopt, "/x/Twelve", std::nullopt});
    EXPECT_THAT(app.expanded_folders, testing::ElementsAre("/x/Twelve"));
}

TEST(HomeScreen, ScansOnlyWhileShownAndBringsAnOpenFileForward) {
    TempDir dir;
    for (int i = 0; i < 3; ++i) {
        quorvant_testkit::write_file(dir.file("doc" + std::to_string(i) + ".pdf"),
                                     app_test::pdf_with_pages(i + 1));
    }
    app_test::Fixture f;
    // The scan then runs inside the call that starts it, so its listing is there without waiting
    // for a thread.
    f.app->inline_jobs = true;
    for (int i = 0; i < 3; ++i) {
        // Each document is opened with its path, which a later click on a row needs to find the
        // tab that already holds the file.
        const std::string path = dir.file("doc" + std::to_string(i) + ".pdf");
        auto r = f.app->open_bytes_with_focus("doc" + std::to_string(i) + ".pdf",
                                              app_test::bytes_of(app_test::pdf_with_pages(i + 1)),
                                              path, true);
        ASSERT_TRUE(r) << r.error();
    }
    f.app->pin_folder(dir.path());
    f.settle();
    // Pinning asks for a scan at once, but the request waits until the home page is shown. An
    // empty scan time proves that none was started, which an empty list of listings would not.
    EXPECT_FALSE(f.app->last_pinned_scan) << "a document tab is shown: no scan";

    // With no active tab the home page shows, while the three documents stay open behind it.
    f.app->active.reset();
    f.app->recent = {{"doc2.pdf", dir.file("doc2.pdf"), 3, 100}};
    f.h->run(3);
    ASSERT_EQ(f.app->folder_listings.size(), 1u);
    EXPECT_EQ(f.app->folder_listings[0].total, 3u);
    // Recent holds only doc2.pdf, so this row can have come only from the scanned folder.
    EXPECT_NE(f.h->tree().find(qt::Role::Button, "doc1.pdf"), nullptr);

    // A click on a file open in the third tab brings that tab forward and opens nothing.
    // (The row may lie below the window's fold: it is clicked through the tree.)
    const auto* row = f.h->tree().find(qt::Role::Button, "doc2.pdf");
    // The file is both in Recent and in the pinned folder. Either row will do, as both carry the
    // same path.
    ASSERT_NE(row, nullptr);
    f.h->act(row->id, qt::AccessAction::Click);
    f.h->run(2);
    EXPECT_EQ(f.app->active, 2u);
    // Still three tabs: the file was not opened a second time.
    EXPECT_EQ(f.app->docs.size(), 3u);

    // A tile selects its group in the tools panel.
    f.app->active.reset();
    // The home page has to be drawn again before its tile can be found and clicked.
    f.h->run(2);
    f.h->click_node(qt::Role::Button, "Organize pages");
    f.h->run(2);
    EXPECT_EQ(f.app->left_panel, quorvant_ui::state::LeftPanel::of_tool("organize"));
    EXPECT_TRUE(f.app->left_panel_open);
}

}  // namespace

}  // namespace screen_test
