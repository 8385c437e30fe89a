// The Inspector's frame: titles and counts, the bookmark search's visible set, the toolbar's
// requests and the empty states.

#include <limits>

#include "inspector_fixture.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_sign/types.hpp"

namespace inspector_test {

namespace frame_test {

namespace {

// Builds an annotation whose place in the counts turns on its three arguments alone: the subtype
// is fixed, irt makes it a reply, state a review state, and group marks a reply as a group reply.
inspect::Annotation annot(std::optional<inspect::AnnotKey> irt, std::optional<std::string> state,
                          bool group) {
    inspect::Annotation a;
    a.subtype = "Text";
    a.in_reply_to = irt;
    a.state = std::move(state);
    a.group_reply = group;
    return a;
}

TEST(InspectorHeading, CountsFollowTheKindTable) {
    inspect::DocInfo info = info_with_pages(4);
    // Two top-level comments; a reply; a review state (neither); a group reply (no reply).
    info.annotations = {annot(std::nullopt, std::nullopt, false), annot(std::nullopt, std::nullopt, false),
                        annot(inspect::AnnotKey{0, 0}, std::nullopt, false),
                        annot(inspect::AnnotKey{0, 0}, "Accepted", false),
                        annot(inspect::AnnotKey{0, 1}, std::nullopt, true)};
    // Three entries with the first and last marked signed, so the Signatures row expects 2 and a
    // count of the list's length would give 3.
    std::vector<quorvant_sign::SignatureInfo> sigs(3);
    sigs[0].is_signed = true;
    sigs[2].is_signed = true;
    const sp::DocId doc{5};
    // The comparison is held for document 5. The last two Compare rows pass the same figure 12 for
    // documents 5 and 6, and it shows only where the document matches the one given to heading.
    const right::HeldComparison held{doc, 12};
    struct Row {
        RightPanel kind;
        std::string_view title;
        std::optional<std::uint64_t> count;
        // Defaults to no comparison, so the rows that leave it out also pin that Compare has no
        // count without one.
        std::optional<right::HeldComparison> cmp = std::nullopt;
    };
    // No count and a count of zero are different results: the empty field, layer and attachment
    // lists give 0, while Bookmarks, Tags and Search give nullopt.
    const Row rows[] = {
        {RightPanel::Comments, "Comments", 2},
        {RightPanel::Bookmarks, "Bookmarks", std::nullopt},
        {RightPanel::Pages, "Pages", 4},
        {RightPanel::Fields, "Fields", 0},
        {RightPanel::Layers, "Layers", 0},
        {RightPanel::Attachments, "Attachments", 0},
        {RightPanel::Signatures, "Signatures", 2},
        {RightPanel::Accessibility, "Accessibility Checker", std::nullopt},
        {RightPanel::Tags, "Tags", std::nullopt},
        {RightPanel::Search, "Search", std::nullopt},
        {RightPanel::Compare, "Compare", std::nullopt},
        {RightPanel::Compare, "Compare", 12, held},
        {RightPanel::Compare, "Compare", std::nullopt, right::HeldComparison{sp::DocId{6}, 12}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        const right::Heading h = right::heading(row.kind, info, &sigs, row.cmp, doc);
        EXPECT_EQ(h.title, row.title);
        EXPECT_EQ(h.count, row.count);
    }
    // Of the three annotations that answer another, one has a state and one is a group reply,
    // which leaves a single reply.
    EXPECT_EQ(right::heading(RightPanel::Comments, info, &sigs, std::nullopt, doc).replies, 1u);
    // No signature list at all counts as none signed.
    EXPECT_EQ(right::heading(RightPanel::Signatures, info, nullptr, std::nullopt, doc).count, 0u);
}

TEST(InspectorHeading, ReplyLineAndCountAreDrawn) {
    inspect::DocInfo info = info_with_pages(1);
    info.annotations = {annot(std::nullopt, std::nullopt, false), annot(inspect::AnnotKey{0, 0}, std::nullopt, false),
                        annot(inspect::AnnotKey{0, 0}, std::nullopt, false)};
    Pane pane(info);
    pane.kind = RightPanel::Comments;
    pane.h.run(2);
    EXPECT_NE(pane.node(qt::Role::Label, "Comments"), nullptr);
    // The count is a label of its own beside the title, so it is looked up by its bare number: one
    // top-level comment here, with the two replies on their own line.
    EXPECT_NE(pane.node(qt::Role::Label, "1"), nullptr);
    EXPECT_NE(pane.node(qt::Role::Label, "2 replies"), nullptr);
}

// A three-level outline: A (A1 (A1a, Ib), A2), B (B1), C.
std::vector<inspect::OutlineItem> outline() {
    // Paths in the tests below are child indexes from the top: {0, 0, 1} is Alpha, then Alpha one,
    // then its second child. That child starts with the dotted capital I (U+0130), which the
    // folding rows search for.
    return {item("Alpha", 0, {item("Alpha one", 1, {item("Deep grandchild", 2), item("İstanbul", 2)}),
                               item("Alpha two", 1)}),
            item("Beta", 3, {item("Beta one", 3)}), item("Gamma", 4)};
}

TEST(BookmarkSearch, VisibleSetHoldsMatchesAndTheirAncestorsOnly) {
    const auto tree = outline();
    using Set = std::set<bm::Path>;
    struct Row {
        std::string_view name;
        std::string_view query;
        std::optional<bm::Rename> rename;
        Set want;
    };
    // The set holds the paths that match plus each one's ancestors: "deep" hits {0, 0, 0} and
    // brings in {0} and {0, 0}, but not the sibling {0, 0, 1}. With "beta" the child {1, 0} is
    // present because "Beta one" matches by itself, not because its parent does. The row being
    // renamed is kept without a match, so {0, 1} and its parent {0} join the "gamma" result.
    const Row rows[] = {
        {"grandchild only", "deep", std::nullopt, Set{{0}, {0, 0}, {0, 0, 0}}},
        {"dotted capital I folds to i", "istan", std::nullopt, Set{{0}, {0, 0}, {0, 0, 1}}},
        {"dotless and capital forms match i", "\u0131stanbul", std::nullopt, Set{{0}, {0, 0}, {0, 0, 1}}},
        {"a parent match leaves its children out", "beta", std::nullopt, Set{{1}, {1, 0}}},
        {"a top-level match alone", "gamma", std::nullopt, Set{{2}}},
        {"spaces only filter nothing", "   \u00a0 ", std::nullopt, Set{}},
        {"padding is trimmed", "  GAMMA\u3000", std::nullopt, Set{{2}}},
        {"no match", "zzz", std::nullopt, Set{}},
        {"the renamed row stays with its ancestors", "gamma", bm::Rename{{0, 1}, "x"},
         Set{{2}, {0}, {0, 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An empty set comes back both for a query of spaces and for one that matches nothing, so
        // a caller can't tell the two apart from the set and has to look at the folded query as
        // well.
        EXPECT_EQ(right::visible_set(tree, right::fold_query(row.query), row.rename), row.want);
    }
}

TEST(BookmarkSearch, QueryBelongsToOneDocument) {
    // The query lives in the harness context rather than in a pane, so an empty UI function is
    // enough here.
    qt::Harness h([](qt::Ui&) {});
    right::set_bookmark_query(h.ctx(), sp::DocId{1}, "alpha");
    EXPECT_EQ(right::bookmark_query(h.ctx(), sp::DocId{1}), "alpha");
    // Asking for another document yields an empty query, so a search typed in one file doesn't
    // filter the bookmarks of the next.
    EXPECT_EQ(right::bookmark_query(h.ctx(), sp::DocId{2}), "");
}

TEST(BookmarkSearch, TypingFiltersTheTreeAndNoMatchSaysSo) {
    inspect::DocInfo info = info_with_pages(5);
    info.outline = outline();
    // No kind is set, so this test relies on the fixture's pane starting on the bookmarks.
    Pane pane(info);
    pane.h.run(2);
    ASSERT_NE(pane.node(qt::Role::TextField, "Search"), nullptr);
    // The click gives the field the keyboard; the typed text would not reach it otherwise.
    pane.h.click(pane.node(qt::Role::TextField, "Search")->bounds.center());
    pane.h.step();
    pane.h.type("deep");
    pane.h.run(2);
    // The match sits two levels down and no row was expanded by hand, so filtering has to show the
    // rows below Alpha even though the tree starts collapsed.
    EXPECT_EQ(pane.rows(), (std::vector<std::string>{"Alpha", "Alpha one", "Deep grandchild"}));
    // Typing appends, so the query is now "deepzz" and the earlier match is gone.
    pane.h.type("zz");
    pane.h.run(2);
    EXPECT_TRUE(pane.rows().empty());
    EXPECT_NE(pane.node(qt::Role::Label, "No matches."), nullptr);
    pane.h.click_node(qt::Role::Button, "Clear");
    pane.h.run(2);
    // Clearing brings back the three top-level rows alone: what the filter revealed does not stay
    // expanded.
    EXPECT_EQ(pane.rows(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
}

TEST(InspectorEmpty, KindsWithoutContentShowTheirSentence) {
    struct Row {
        RightPanel kind;
        std::string_view sentence;
    };
    const Row rows[] = {{RightPanel::Bookmarks, "This document has no bookmarks."},
                        {RightPanel::Layers, "This document has no layers."},
                        {RightPanel::Attachments, "This document has no attachments."},
                        {RightPanel::Fields, "This document has no form fields."},
                        {RightPanel::Signatures, "This document has no signatures."},
                        // Before a check the pane invites one, without a count.
                        {RightPanel::Accessibility, "This document hasn't been checked yet."},
                        // Without a comparison the Compare pane points to the workflow.
                        {RightPanel::Compare,
                         "Compare this file with an older version: Compare files\u2026 in All tools."}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        Pane pane(info_with_pages(1));
        pane.kind = row.kind;
        pane.h.run(2);
        EXPECT_NE(pane.node(qt::Role::Label, row.sentence), nullptr);
        // No bookmark search row and no "No matches." without bookmarks.
        EXPECT_EQ(pane.node(qt::Role::TextField, "Search"), nullptr);
        EXPECT_EQ(pane.node(qt::Role::Label, "No matches."), nullptr);
        // Splits the kinds in two: for those built elsewhere the header must not show a zero, and
        // their sentence must stay while the inspection is pending.
        const bool elsewhere = quorvant_ui::panels::right::built_elsewhere(row.kind);
        if (elsewhere) {
            EXPECT_EQ(pane.node(qt::Role::Label, "0"), nullptr);
        }
        // While the whole inspection is still on its way, the kinds it fills claim nothing;
        // the signature list is not the inspection's and shows as it is.
        pane.info_pending = true;
        pane.h.run(2);
        // Compares two truth values, so it fails both when a kind filled by the inspection claims
        // to be empty too early and when one of the others loses its sentence.
        EXPECT_EQ(pane.node(qt::Role::Label, row.sentence) != nullptr,
                  elsewhere || row.kind == RightPanel::Signatures);
    }
}

TEST(InspectorToolbar, BookmarksControlsFollowEditingAndOutline) {
    struct Row {
        std::string_view name;
        bool can_edit;
        bool has_outline;
        bool options, add;
        std::vector<std::string_view> entries;
    };
    // The four combinations of the two inputs. The options button appears if either holds, the add
    // button follows can_edit alone, the structure entry needs editing, and the three expand and
    // collapse entries need an outline.
    const Row rows[] = {
        {"read-only without bookmarks", false, false, false, false, {}},
        {"read-only with bookmarks", false, true, true, false,
         {"Expand all bookmarks", "Expand top-level bookmarks", "Collapse all bookmarks"}},
        {"editable without bookmarks", true, false, true, true, {"New bookmarks from structure"}},
        {"editable with bookmarks", true, true, true, true,
         {"New bookmarks from structure", "Expand all bookmarks", "Expand top-level bookmarks",
          "Collapse all bookmarks"}},
    };
    // Each menu is checked against the full list, so an entry that should be absent is caught as
    // well as a missing one.
    const std::vector<std::string_view> all = {"New bookmarks from structure", "Expand all bookmarks",
                                               "Expand top-level bookmarks", "Collapse all bookmarks"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        inspect::DocInfo info = info_with_pages(5);
        if (row.has_outline) info.outline = outline();
        Pane pane(info);
        pane.can_edit = row.can_edit;
        pane.h.run(2);
        EXPECT_NE(pane.node(qt::Role::Button, "Close"), nullptr);
        const qt::AccessNode* options = pane.node(qt::Role::Button, "Bookmark options");
        EXPECT_EQ(options != nullptr, row.options);
        bool add = false;
        // Matched by prefix because the label goes on after the parenthesis, and the test does not
        // depend on that part.
        for (const qt::AccessNode* n : pane.h.tree().find_all(qt::Role::Button))
            add |= n->label.starts_with("New bookmark (");
        EXPECT_EQ(add, row.add);
        // Without the button there is no menu to open; that row expects no entries.
        if (!options) continue;
        pane.h.click_node(qt::Role::Button, "Bookmark options");
        pane.h.run(2);
        for (std::string_view e : all) {
            const bool want = std::find(row.entries.begin(), row.entries.end(), e) != row.entries.end();
            EXPECT_EQ(!pane.h.tree().find_by_label(e).empty(), want) << e;
        }
    }
}

TEST(InspectorToolbar, CloseNewBookmarkAndFromStructureFillTheirSlots) {
    inspect::DocInfo info = info_with_pages(5);
    info.outline = outline();
    Pane pane(info);
    pane.h.run(2);
    pane.h.click_node(qt::Role::Button, "Close");
    pane.h.step();
    // The output is read right after the step that handles the click, since a later frame fills it
    // anew.
    EXPECT_TRUE(pane.last.close_panel);
    std::optional<qt::Vec2> add;
    for (const qt::AccessNode* n : pane.h.tree().find_all(qt::Role::Button)) {
        if (n->label.starts_with("New bookmark (")) add = n->bounds.center();
    }
    ASSERT_TRUE(add);
    pane.h.click(*add);
    pane.h.step();
    ASSERT_TRUE(pane.last.bookmark);
    EXPECT_EQ(pane.last.bookmark->kind, Kind::Add);
    pane.h.click_node(qt::Role::Button, "Bookmark options");
    pane.h.run(2);
    const auto entry = pane.h.tree().find_by_label("New bookmarks from structure");
    ASSERT_FALSE(entry.empty());
    pane.h.click(entry.front()->bounds.center());
    pane.h.step();
    ASSERT_TRUE(pane.last.bookmark);
    EXPECT_EQ(pane.last.bookmark->kind, Kind::FromStructure);
}

TEST(InspectorToolbar, LayerOptionsOnlyWithLayersAndItResets) {
    inspect::DocInfo info = info_with_pages(1);
    // This pane is built and checked while the layer list is still empty; the second one is built
    // after a layer is added.
    Pane without(info);
    without.kind = RightPanel::Layers;
    without.h.run(2);
    EXPECT_EQ(without.node(qt::Role::Button, "Layer options"), nullptr);
    info.layers.emplace_back();
    Pane with(info);
    with.kind = RightPanel::Layers;
    with.h.run(2);
    with.h.click_node(qt::Role::Button, "Layer options");
    with.h.run(2);
    const auto entry = with.h.tree().find_by_label("Reset to Initial Visibility");
    ASSERT_FALSE(entry.empty());
    with.h.click(entry.front()->bounds.center());
    with.h.step();
    EXPECT_TRUE(with.last.reset_layers);
}

TEST(InspectorToolbar, SearchCommentsTogglesTheBoxAndAsksForFocus) {
    Pane pane(info_with_pages(1));
    pane.kind = RightPanel::Comments;
    pane.h.run(2);
    // A reference into the pane's own view state, so the checks below see what each click changed
    // and the test can write to it.
    auto& cv = pane.view.comments;
    pane.h.click_node(qt::Role::Button, "Search comments");
    pane.h.step();
    // An empty string means the box is open with nothing typed; nullopt means it is closed.
    EXPECT_EQ(cv.search, std::optional<std::string>(""));
    pane.h.step();
    EXPECT_TRUE(pane.node(qt::Role::Button, "Search comments")->selected);
    // The field the button opened took the keyboard once.
    const qt::AccessNode* field = pane.node(qt::Role::TextField, "Search comments");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->focused);
    // The focus request is used up once served; if it stayed set, the field would be asked to take
    // the keyboard again on later frames.
    EXPECT_FALSE(cv.search_focus);
    // Text is put in first to show that closing the box discards it rather than just hiding it.
    cv.search = "typed";
    pane.h.click_node(qt::Role::Button, "Search comments");
    pane.h.step();
    EXPECT_FALSE(cv.search);
}

TEST(InspectorThumbnails, ChosenScaleIsClampedAndUnchangedValuesAreIgnored) {
    // want is the value to store, with nullopt meaning there is nothing to change.
    struct Row {
        float shown, stored;
        std::optional<float> chosen, want;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Choices are held to 0.5 through 1.5, so 2.0 becomes 1.5 and 0.1 becomes 0.5. The comparison
    // with the current value comes after the clamp: 9.0 at a scale of 1.5 clamps to 1.5 and counts
    // as unchanged. NaN is dropped rather than stored.
    const Row rows[] = {{1, 1, 1.2f, 1.2f},  {1, 1, 2.0f, 1.5f},  {1, 1, 0.1f, 0.5f},
                        {1, 1, 1.0f, std::nullopt}, {1, 1, nan, std::nullopt},
                        {1.5f, 1.5f, 9.0f, std::nullopt}, {1, 1, std::nullopt, std::nullopt}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chosen.value_or(-1));
        EXPECT_EQ(right::thumbnail_scale(row.shown, row.stored, row.chosen), row.want);
    }
}

TEST(InspectorPages, SelectionNoteFromTwoPagesAndPageToolsFollowTheRules) {
    Pane pane(info_with_pages(6));
    pane.kind = RightPanel::Pages;
    std::vector<bool> enabled;
    // Stands in for the page tools: it records whether they were enabled in each frame and always
    // answers with the sixth entry, as if the user had picked it.
    pane.seams.page_tools = [&](qt::Ui&, bool on, auto entries) -> std::optional<std::string> {
        enabled.push_back(on);
        EXPECT_EQ(entries.size(), 6u);
        return std::string(entries[5].first);
    };
    pane.view.selected_pages = {1};
    pane.h.run(1);
    EXPECT_EQ(pane.node(qt::Role::Label, "1 pages selected"), nullptr);
    // The command is the key of entry 5 passed through, which also pins the order of the entries.
    EXPECT_EQ(pane.last.command, std::optional<std::string>("page.delete"));
    pane.view.selected_pages = {1, 2, 4};
    pane.h.run(1);
    EXPECT_NE(pane.node(qt::Role::Label, "3 pages selected"), nullptr);
    pane.can_edit = false;
    pane.h.run(1);
    EXPECT_FALSE(enabled.back());
    EXPECT_FALSE(pane.last.command);
}

}  // namespace

}  // namespace frame_test

}  // namespace inspector_test
