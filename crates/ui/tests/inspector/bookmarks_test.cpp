// The bookmarks tree: the row's look, navigation, open states and expand requests, renaming in
// place and the context menu.

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "inspector_fixture.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/widgets/kit.hpp"
#include "quorvant_ui/widgets/kit_row_height.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace inspector_test {

namespace bookmarks_test {

namespace {

// A (A1 (A1a), A2), B (B1), C — pages 0…4; A is marked open in the file.
inspect::DocInfo tree_doc() {
    // Rows point at pages 0 to 3 and "No page" at none; six pages leave index 4 free to be the
    // current page in the menu test, where it reads as 5.
    inspect::DocInfo info = info_with_pages(6);
    // Gives page 0 a label that differs from its number, so the row of Alpha can be seen to show
    // the label "i" and not "1".
    info.pages[0].label = "i";
    info.outline = {item("Alpha", 0, {item("Alpha one", 1, {item("Alpha one a", 2)}), item("Alpha two", 1)}),
                    item("Beta", 3, {item("Beta one", 3)}), item("No page", std::nullopt)};
    // Only Alpha carries the open flag. Alpha one and Beta have children too but stay closed, so
    // the first frame must show both kinds of parent.
    info.outline[0].open = true;
    return info;
}

// Weight depends on depth only for titles that are not bold: "medium" at depth 0, the default
// family below it. Bold gives "semibold" at depth 0 and at depth 3 alike, and italic changes the
// second field without touching the family.
TEST(BookmarkRow, TitleStyleAndColour) {
    inspect::OutlineItem plain = item("t", 0);
    inspect::OutlineItem bold = plain;
    bold.bold = true;
    inspect::OutlineItem italic = plain;
    italic.italic = true;
    struct Row {
        const inspect::OutlineItem* it;
        std::size_t depth;
        bm::TitleStyle want;
    };
    const Row rows[] = {{&plain, 0, {"medium", false}}, {&plain, 2, {"", false}},
                        {&bold, 0, {"semibold", false}}, {&bold, 3, {"semibold", false}},
                        {&italic, 0, {"medium", true}}, {&italic, 1, {"", true}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.depth);
        EXPECT_EQ(bm::title_style(*row.it, row.depth), row.want);
    }
    const auto tokens = quorvant_ui::theme::Tokens::light();
    EXPECT_EQ(bm::title_colour(plain, tokens), tokens.text);
    inspect::OutlineItem red = plain;
    red.color = inspect::Rgb{0.8f, 0.002f, 0.5f};  // 204, 1 (0.51 rounds up), 128 (127.5 away from zero)
    EXPECT_EQ(bm::title_colour(red, tokens), (quorvant_ui::theme::Rgba{204, 1, 128, 255}));
    inspect::OutlineItem white = plain;
    white.color = inspect::Rgb{1, 1, 1};
    // White text would vanish on the light panel, so the colour shown must differ from the one in
    // the file and reach a contrast of at least 3 to 1 against the panel.
    const auto shown = bm::title_colour(white, tokens);
    EXPECT_NE(shown, (quorvant_ui::theme::Rgba{255, 255, 255, 255}));
    EXPECT_GE(quorvant_ui::theme::contrast(shown, tokens.panel), 3.0);
    inspect::OutlineItem wild = plain;
    // A file can hold any float here: no number at all, above 1 or below 0. The check asks only
    // for an opaque result, not for a certain colour.
    wild.color = inspect::Rgb{std::numeric_limits<float>::quiet_NaN(), 7.0f, -3.0f};
    EXPECT_EQ(bm::title_colour(wild, tokens).a, 255);
}

TEST(BookmarkRow, PageLabelIsShortenedToItsBand) {
    qt::Harness h([](qt::Ui&) {});
    h.step();
    EXPECT_EQ(bm::short_label(h.ctx(), "iv"), "iv");
    const std::string long_label(80, 'x');
    const std::string s = bm::short_label(h.ctx(), long_label);
    ASSERT_TRUE(s.ends_with("\u2026"));
    // The ellipsis takes three bytes in UTF-8, so size minus 3 is the part kept of the label. The
    // assertion before it stops the test if the ellipsis is absent, which also keeps this unsigned
    // subtraction from wrapping.
    EXPECT_LE(s.size() - 3, 63u);
    // The width is measured with the ellipsis included, at size 11, so the whole shortened label
    // has to fit into 72 points.
    EXPECT_LE(quorvant_ui::widgets::text_width(h.ctx(), s, qt::LabelFont{11, "", false}), 72.0f);
    // Multi-byte characters are dropped whole.
    const std::string cut = bm::short_label(h.ctx(), std::string(40, 'a') + "\u00e9\u00e9\u00e9\u00e9");
    // The input is 40 one-byte letters and four two-byte ones, 48 bytes in all, which is fewer
    // than the 63 kept bytes allowed above; it still has to be shortened.
    EXPECT_TRUE(cut.ends_with("\u2026"));
}

// The four flags are up, down, indent and outdent. Up and indent need a sibling before the row,
// down needs one after it, and outdent needs a depth above 0. Index 2 of 3 at depth 1 therefore
// gives up, indent and outdent but not down.
TEST(BookmarkMenu, MoveRulesFollowIndexSiblingsAndDepth) {
    struct Row {
        std::string_view name;
        std::uint64_t index, siblings;
        std::size_t depth;
        bm::MoveRules want;
    };
    const Row rows[] = {
        {"first of several", 0, 3, 1, {false, true, false, true}},
        {"last of several", 2, 3, 1, {true, false, true, true}},
        {"only child below the top", 0, 1, 2, {false, false, false, true}},
        {"top-level middle", 1, 3, 0, {true, true, true, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(bm::move_rules(row.index, row.siblings, row.depth), row.want);
    }
}

TEST(BookmarkTree, RowsNavigateAndChevronsOpenWithoutNavigating) {
    Pane pane(tree_doc());
    pane.h.run(2);
    // Alpha is open from the file; its children are closed.
    EXPECT_EQ(pane.rows(), (std::vector<std::string>{"Alpha", "Alpha one", "Alpha two", "Beta", "No page"}));
    // The accessibility value of a row is its page label, here the "i" that the document gives
    // page 0.
    EXPECT_EQ(pane.node(qt::Role::TreeItem, "Alpha")->value_text, "i");
    pane.click_row("Beta");
    ASSERT_TRUE(pane.last.navigate);
    const auto* dest = std::get_if<sp::NavTarget::Dest>(&pane.last.navigate->what);
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(dest->page, 3u);
    pane.click_row("No page");
    // The click on Beta had filled the navigation result; a row without a destination must leave
    // it empty and not repeat the earlier target.
    EXPECT_FALSE(pane.last.navigate);
    // The chevron of Beta: opens it, no navigation.
    const qt::AccessNode* beta = pane.node(qt::Role::TreeItem, "Beta");
    // The chevron sits at the left edge of the row, 8 points in and 14 down. The rename and menu
    // tests click 60 points in to hit the title instead.
    pane.h.click({beta->bounds.min.x + 8, beta->bounds.min.y + 14});
    pane.h.step();
    EXPECT_FALSE(pane.last.navigate);
    // The click is handled in one frame and the tree is read after another, when the newly opened
    // child has been drawn and is in the accessibility tree.
    pane.h.step();
    EXPECT_EQ(pane.rows(),
              (std::vector<std::string>{"Alpha", "Alpha one", "Alpha two", "Beta", "Beta one", "No page"}));
}

// 30 open chapters of nine sections each: far more rows than the pane shows.
inspect::DocInfo long_tree_doc() {
    inspect::DocInfo info = info_with_pages(40);
    for (std::uint64_t c = 0; c < 30; ++c) {
        std::vector<inspect::OutlineItem> sections;
        for (std::uint64_t s = 0; s < 9; ++s)
            sections.push_back(item("Section " + std::to_string(c + 1) + "." + std::to_string(s + 1), c));
        // All nine sections share their chapter's page index, so any row of chapter 30 leads to
        // page 29.
        info.outline.push_back(item("Chapter " + std::to_string(c + 1), c, std::move(sections)));
        info.outline.back().open = true;
    }
    return info;
}

// Each row's title, top edge and page label, in order.
std::vector<std::tuple<std::string, float, std::string>> row_places(Pane& pane) {
    std::vector<std::tuple<std::string, float, std::string>> out;
    // Takes rows from the accessibility tree, not from what is painted, so rows scrolled out of
    // view are compared as well. Tops are compared as exact floats by the callers, so the smallest
    // drift counts as a move.
    for (const qt::AccessNode* n : pane.h.tree().find_all(qt::Role::TreeItem))
        out.emplace_back(n->label, n->bounds.min.y, n->value_text);
    return out;
}

TEST(BookmarkTree, RowsOutOfViewKeepTheirPlaceAndATitleChangeMovesTheRowsBelow) {
    Pane pane(long_tree_doc());
    pane.h.run(2);
    const auto first = row_places(pane);
    // 30 chapters with 9 sections each make 30 × 10 = 300 rows, and all of them have a node even
    // though the pane shows only a few.
    ASSERT_EQ(first.size(), 300u);
    // Later frames take the measured room of the rows out of view: every row stays where it was.
    pane.h.run(2);
    EXPECT_EQ(row_places(pane), first);

    // A title out of view that now wraps onto more lines: the rows below it move down, as a
    // pane drawing the changed tree afresh places them.
    pane.info.outline[20].children[4].title =
        "Section 21.5, renamed to a title long enough to wrap onto several lines of the pane";
    pane.h.run(2);
    Pane fresh(pane.info);
    fresh.h.run(2);
    // The long-lived pane holds heights measured before the title changed, while the fresh one has
    // none. Equal places mean that the old height of the renamed row was not used again.
    EXPECT_EQ(row_places(pane), row_places(fresh));
    // Each chapter takes ten rows, so chapter 21 is row 200 and its fifth section row 205. Row 250
    // lies below the renamed title and must move down; row 200 lies above it and must not.
    EXPECT_GT(std::get<1>(row_places(pane)[250]), std::get<1>(first[250]));
    EXPECT_EQ(std::get<1>(row_places(pane)[200]), std::get<1>(first[200]));

    // Scrolled to the end, the last row shows and navigates.
    for (int i = 0; i < 200; ++i) {
        // The pointer is put over the pane before each turn of the wheel, so that the scrolling
        // goes to the tree.
        pane.h.move_to({170, 300});
        pane.h.wheel({0, -10});
        pane.h.step();
    }
    pane.h.step();
    const qt::AccessNode* last = pane.node(qt::Role::TreeItem, "Section 30.9");
    ASSERT_NE(last, nullptr);
    // Both bounds are needed: rows out of view have nodes too, so finding the node does not show
    // that the row is on screen. Its bottom must be above 600 and its top below 0.
    EXPECT_LT(last->bounds.max.y, 600.0f);
    EXPECT_GT(last->bounds.min.y, 0.0f);
    pane.click_row("Section 30.9");
    ASSERT_TRUE(pane.last.navigate);
    const auto* dest = std::get_if<sp::NavTarget::Dest>(&pane.last.navigate->what);
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(dest->page, 29u);
}

// The window's text engine with the program's own faces, for the harness's context.
void install_text_engine(qt::Harness& h) {
    // Replaces the label painter of the context, so it has to run before the first frame whose
    // heights matter; rows measured with one painter need not match those of another. The shaping
    // counter read further down belongs to the fonts set up here.
    h.ctx().set_label_painter(qt::make_text_label_painter(
        h.ctx(), std::make_shared<qt::text::Fonts>(quorvant_ui::theme::installed_font_definitions(0))));
}

// Every height given is the laid-out height of one row; none is given where the text may take
// more rows, or where its characters may be drawn by other faces or shaped wider together than
// alone.
TEST(BookmarkRowHeight, IsTheLaidOutHeightWhereGivenAndGivenOnlyForOneRowOfPlainText) {
    // The harness takes its draw function when it is built, before the rows and the fonts exist.
    // The function therefore calls through this variable, which stays empty until the checks are
    // ready.
    std::function<void(qt::Ui&)> work;
    qt::Harness h([&](qt::Ui& ui) {
        if (work) work(ui);
    });
    install_text_engine(h);
    struct Row {
        std::string_view name;
        std::string text;
        std::string family;
        float slant, size, wrap;
        bool given;
    };
    const std::string longer = "Section 12.7: a title long enough to take several rows of a narrow pane";
    const std::string prop(qt::text::kProportional);
    const Row rows[] = {
        {"short, proportional", "Section 1.1", prop, 0, 13, 240, true},
        {"top level", "Chapter 12", "medium", 0, 13, 240, true},
        {"bold and italic", "Chapter 3 (draft)", "semibold", 0.2f, 13, 240, true},
        {"every printable character", [] {
             std::string all;
             // Runs from space to tilde, 95 characters. The end value 0x7E is one below the
             // largest signed char, so the increment that ends the loop does not overflow.
             for (char c = 0x20; c <= 0x7E; ++c) all += c;
             return all;
         }(), prop, 0, 13, 2000, true},
        {"spaces around", "  Appendix  ", "medium", 0, 13, 240, true},
        {"no wrapping width", longer, prop, 0, 13, std::numeric_limits<float>::infinity(), true},
        {"wraps in the pane", longer, prop, 0, 13, 120, false},
        {"close to the width", "Section 1.1", prop, 0, 13, 62, false},
        // Characters of the simple scripts, each drawn alone as in the text.
        {"accented", "Gr\u00f6\u00dfe und Ma\u00dfe", prop, 0, 13, 240, true},
        {"accented, semibold italic", "\u00c9tude \u00e0 l\u2019\u00e9chelle \u2014 \u0141\u00f3d\u017a",
         "semibold", 0.2f, 13, 240, true},
        {"Vietnamese, precomposed", "Ti\u1ebfng Vi\u1ec7t", prop, 0, 13, 240, true},
        {"Cyrillic", "\u0413\u043b\u0430\u0432\u0430 7. \u041e\u0431\u0437\u043e\u0440", "medium", 0, 13, 240, true},
        {"Greek", "\u039a\u03b5\u03c6\u03ac\u03bb\u03b1\u03b9\u03bf 2: \u0395\u03b9\u03c3\u03b1\u03b3\u03c9\u03b3\u03ae",
         prop, 0, 13, 240, true},
        {"signs and numbers", "\u00a7 4.2 \u2013 \u20ac 12,50 \u00b1 3\u00b0 \u2192 \u00bd", prop, 0, 13, 240, true},
        {"other script", "\u6982\u8981", "medium", 0, 13, 240, true},
        {"Japanese", "\u7b2c\u4e00\u7ae0\u3000\u306f\u3058\u3081\u306b\u30ab\u30bf\u30ab\u30ca", prop, 0, 13, 240, true},
        {"Korean syllables", "\ud55c\uad6d\uc5b4 \uac1c\uc694", prop, 0, 13, 240, true},
        {"Latin and Han together", "Chapter 3 \u6982\u8981 (\u00fcbersicht)", prop, 0, 13, 240, true},
        {"Latin and Hangul together", "Part 2: \ud55c\uad6d\uc5b4 (draft)", prop, 0, 13, 240, true},
        {"Cyrillic and Japanese together", "\u041e\u0431\u0437\u043e\u0440 \u306f\u3058\u3081\u306b", "semibold", 0, 13, 240, true},
        {"wide Han in a narrow pane", "\u7b2c\u4e00\u7ae0\u7b2c\u4e8c\u7ae0\u7b2c\u4e09\u7ae0\u7b2c\u56db\u7ae0",
         prop, 0, 13, 100, false},
        // Combining marks, joiners, right-to-left and complex scripts: laid out.
        {"a combining accent", "Gro\u0308\u00dfe", prop, 0, 13, 240, false},
        {"a decomposed syllable", "\u1112\u1161\u11ab", prop, 0, 13, 240, false},
        {"Hebrew", "\u05e4\u05e8\u05e7 \u05d0", prop, 0, 13, 240, false},
        {"Arabic", "\u0627\u0644\u0641\u0635\u0644 1", prop, 0, 13, 240, false},
        {"Devanagari", "\u0905\u0927\u094d\u092f\u093e\u092f", prop, 0, 13, 240, false},
        {"Thai", "\u0e1a\u0e17\u0e17\u0e35\u0e48 1", prop, 0, 13, 240, false},
        {"a zero-width joiner", "Part\u200done", prop, 0, 13, 240, false},
        {"a soft hyphen", "Docu\u00adment", prop, 0, 13, 240, false},
        {"a line separator", "one\u2028two", prop, 0, 13, 240, false},
        {"an emoji sequence", "Flag \U0001F1E9\U0001F1EA", prop, 0, 13, 240, false},
        {"a private use character", "Icon \ue001", prop, 0, 13, 240, false},
        {"an invalid sequence", "Gr\xc3", prop, 0, 13, 240, false},
        {"an overlong form", "A\xc0\xaf", prop, 0, 13, 240, false},
        {"a line break", "one\ntwo", prop, 0, 13, 240, false},
        {"a tab", "one\ttwo", prop, 0, 13, 240, false},
        {"empty", "", prop, 0, 13, 240, false},
        {"unknown family", "Section 1.1", "no-such-family", 0, 13, 240, false},
    };
    bool ran = false;
    work = [&](qt::Ui& ui) {
        // The draw function may run more than once for a step. The flag limits the checks to one
        // run, and the expectation after the step proves that they ran at all.
        if (ran) return;
        ran = true;
        // Twice: each character measured on its first meeting, then from what was kept.
        for (int pass = 0; pass < 2; ++pass)
        for (const Row& row : rows) {
            SCOPED_TRACE(::testing::Message() << row.name << (pass ? ", measured before" : ""));
            qt::text::TextFormat format;
            format.font.family = row.family;
            format.font.size = row.size;
            format.italic_slant = row.slant;
            qt::text::LayoutJob job;
            job.wrap.max_width = row.wrap;
            job.append(row.text, 0, format);
            // Asked before the full layout of the same job, so on the first pass the height cannot
            // come from the layout it is compared with.
            const std::optional<float> quick = quorvant_ui::widgets::kit::one_row_height(ui.ctx(), job);
            const quorvant_ui::widgets::kit::Laid laid = quorvant_ui::widgets::kit::lay_out(ui.ctx(), job);
            // Checked both ways: a height given for text that needs a full layout is as much a
            // failure as none given for plain text in one row.
            EXPECT_EQ(quick.has_value(), row.given);
            if (quick) {
                // Compared exactly, without a tolerance: if the quick height stood in for the
                // laid-out one and differed even slightly, everything below the row would shift
                // once it was laid out.
                EXPECT_EQ(*quick, laid.size.y);
                ASSERT_NE(laid.galley, nullptr);
                EXPECT_EQ(laid.galley->rows.size(), 1u);
            }
        }
        // Two sections: not given, whatever they hold.
        qt::text::LayoutJob two;
        two.append("Part", 0, {});
        two.append(" one", 0, {});
        // Both parts are plain and short, and would fit on one row. The job is refused because it
        // has more than one section.
        EXPECT_FALSE(quorvant_ui::widgets::kit::one_row_height(ui.ctx(), two));
    };
    h.step();
    EXPECT_TRUE(ran);
}

// 40 closed chapters of fifteen sections, with titles that wrap, accented Latin, Cyrillic and
// Han, styles and long page labels among them.
inspect::DocInfo varied_tree_doc() {
    inspect::DocInfo info = info_with_pages(50);
    // Rows that lead to page 7 get a label too long for its band, so the shortening of labels is
    // part of the comparison of places.
    info.pages[7].label = "Appendix page with a long label";
    for (std::uint64_t c = 0; c < 40; ++c) {
        std::vector<inspect::OutlineItem> sections;
        for (std::uint64_t s = 0; s < 15; ++s) {
            std::string title = "Section " + std::to_string(c + 1) + "." + std::to_string(s + 1);
            if (s == 4) title += ", whose title is long enough to wrap onto a second row of the pane";
            if (s == 9) title += " \u2014 \u00fcber Gr\u00f6\u00dfe";
            if (s == 2) title += " \u041e\u0431\u0437\u043e\u0440";
            if (s == 3) title += " \u6982\u8981";
            // The remainder keeps the page within the 50 that exist: chapter 40, section 15 gives
            // 39 + 14 = 53, which becomes page 3.
            sections.push_back(item(std::move(title), (c + s) % 50));
            if (s == 6) sections.back().italic = true;
            if (s == 11) sections.back().bold = true;
            if (s == 13) sections.back().page = std::nullopt;
        }
        // The chapters are left closed, so the first frame shows 40 rows and the test itself
        // triggers the growth to 40 × 16 = 640.
        info.outline.push_back(item("Chapter " + std::to_string(c + 1), c % 50, std::move(sections)));
    }
    return info;
}

TEST(BookmarkTree, WithTheTextEngineExpandingAllLaysOutOnlyWhatShowsAndEveryRowKeepsItsPlace) {
    Pane pane(varied_tree_doc());
    // Installed before the first frame, so that no row height comes from the harness's default
    // painter.
    install_text_engine(pane.h);
    pane.h.run(2);
    ASSERT_EQ(pane.rows().size(), 40u);
    pane.h.click_node(qt::Role::Button, "Bookmark options");
    pane.h.run(2);
    const auto found = pane.h.tree().find_by_label("Expand all bookmarks");
    ASSERT_FALSE(found.empty());
    // The position is copied out before the click, because the node belongs to the tree of the
    // current frame and later frames build a new one.
    const qt::Vec2 at = found.front()->bounds.center();
    const auto shaped = [&] { return qt::text_painting(pane.h.ctx())->fonts().stats().shaping_calls; };
    // Read while the menu is already open, so the difference taken later covers the expansion and
    // not the first 40 rows or the menu's own text.
    const std::uint64_t before = shaped();
    pane.h.click(at);
    pane.h.run(2);
    const auto expanded = row_places(pane);
    ASSERT_EQ(expanded.size(), 640u);
    // Only what shows (and each character once per font) was shaped, not the 640 titles.
    EXPECT_LT(shaped() - before, 200u);

    // Scrolled through to the end, every row is laid out in full as it comes into view; back at
    // the top, every row sits where the first frame placed it, with the same page label.
    // Small steps, so that no row passes the view between two frames; the end is reached when
    // the last row stops moving.
    const qt::AccessNode* last = nullptr;
    float was = -1;
    for (int i = 0; i < 3000; ++i) {
        pane.h.move_to({170, 300});
        pane.h.wheel({0, -3});
        pane.h.step();
        last = pane.node(qt::Role::TreeItem, "Section 40.15");
        // The last row has a node even while it is out of view, so its presence does not mean the
        // end is reached. The same top edge in two frames in a row does, since the wheel no longer
        // moves it.
        if (last && last->bounds.min.y == was) break;
        if (last) was = last->bounds.min.y;
    }
    ASSERT_NE(last, nullptr);
    EXPECT_LT(last->bounds.max.y, 600.0f);
    // Shows that the titles were really laid out on the way down. Without it, the final comparison
    // could pass merely because the rows had kept their quick heights.
    EXPECT_GT(shaped() - before, 640u);
    // Scrolls back until the first row has exactly its old top edge; the limit of 3000 turns only
    // keeps a failing run from looping for ever.
    for (int i = 0; i < 3000 && std::get<1>(row_places(pane).front()) != std::get<1>(expanded.front()); ++i) {
        pane.h.move_to({170, 300});
        pane.h.wheel({0, 50});
        pane.h.step();
    }
    pane.h.run(2);
    // Titles that wrap, mix scripts or change style must all have had the right height from the
    // start: an error in one row would show in the top edge of each row below it.
    EXPECT_EQ(row_places(pane), expanded);
}

TEST(BookmarkTree, ExpandRequestsReachTheRowsDrawn) {
    Pane pane(tree_doc());
    pane.h.run(2);
    // Goes through the options menu anew for each request, as the menu closes after a choice. A
    // failed assertion in here leaves only this function, not the test.
    const auto choose = [&](std::string_view entry) {
        pane.h.click_node(qt::Role::Button, "Bookmark options");
        pane.h.run(2);
        const auto found = pane.h.tree().find_by_label(entry);
        ASSERT_FALSE(found.empty()) << entry;
        const qt::Vec2 at = found.front()->bounds.center();
        pane.h.click(at);
        pane.h.run(2);
    };
    choose("Expand all bookmarks");
    EXPECT_EQ(pane.rows(), (std::vector<std::string>{"Alpha", "Alpha one", "Alpha one a", "Alpha two",
                                                     "Beta", "Beta one", "No page"}));
    // Follows a full expansion, so it must also close what lies deeper: Alpha and Beta stay open
    // while Alpha one loses its child from view.
    choose("Expand top-level bookmarks");
    EXPECT_EQ(pane.rows(), (std::vector<std::string>{"Alpha", "Alpha one", "Alpha two", "Beta",
                                                     "Beta one", "No page"}));
    choose("Collapse all bookmarks");
    EXPECT_EQ(pane.rows(), (std::vector<std::string>{"Alpha", "Beta", "No page"}));
    // Reopening Alpha shows its children as they were before the collapse: Alpha one closed.
    const qt::AccessNode* alpha = pane.node(qt::Role::TreeItem, "Alpha");
    pane.h.click({alpha->bounds.min.x + 8, alpha->bounds.min.y + 14});
    pane.h.run(2);
    // Only the row that was clicked opens. Beta, collapsed by the same request, stays closed.
    EXPECT_EQ(pane.rows(), (std::vector<std::string>{"Alpha", "Alpha one", "Alpha two", "Beta", "No page"}));
}

TEST(BookmarkTree, RenameCommitsTrimmedTextAndEscapeCancels) {
    struct Row {
        std::string_view name;
        std::string typed;  // replaces the title
        qt::Key key;
        std::optional<std::string> want;
    };
    const Row rows[] = {
        {"Escape cancels", "Other", qt::Key::Escape, std::nullopt},
        {"Enter commits the trimmed title", "  New title  ", qt::Key::Enter, "New title"},
        {"Enter on spaces only", "   ", qt::Key::Enter, std::nullopt},
        {"Enter on the unchanged title", "Beta", qt::Key::Enter, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Pane pane(tree_doc());
        // Starts with a rename already under way instead of typing: path {1} is the second
        // top-level row, Beta, and the text is what the field holds when the key arrives.
        pane.rename = bm::Rename{{1}, row.typed};
        pane.h.run(2);  // the field takes the focus in its first frame
        ASSERT_NE(pane.node(qt::Role::TextField, "Rename"), nullptr);
        EXPECT_TRUE(pane.node(qt::Role::TextField, "Rename")->focused);
        pane.h.key(row.key);
        pane.h.step();
        // The rename ends with either key, whether or not it produces an action.
        EXPECT_FALSE(pane.rename);
        if (row.want) {
            ASSERT_TRUE(pane.last.bookmark);
            EXPECT_EQ(pane.last.bookmark->kind, Kind::Rename);
            EXPECT_EQ(pane.last.bookmark->path, (bm::Path{1}));
            EXPECT_EQ(pane.last.bookmark->title, *row.want);
        } else {
            // Enter gives no action when the trimmed text is empty or equals the present title, so
            // the document gets no change that alters nothing.
            EXPECT_FALSE(pane.last.bookmark);
        }
    }
}

TEST(BookmarkTree, DoubleClickRenamesOnlyWhenEditable) {
    for (bool editable : {true, false}) {
        SCOPED_TRACE(editable);
        Pane pane(tree_doc());
        pane.can_edit = editable;
        pane.h.run(2);
        const qt::AccessNode* beta = pane.node(qt::Role::TreeItem, "Beta");
        const qt::Vec2 at{beta->bounds.min.x + 60, beta->bounds.center().y};
        // Two clicks on the same spot with one frame between them count as a double click. The
        // spot lies on the title, as the chevron would open the row instead.
        pane.h.click(at);
        pane.h.step();
        pane.h.click(at);
        pane.h.step();
        // Navigation does not depend on editing: the double click still goes to the page in a
        // document that cannot be changed.
        EXPECT_TRUE(pane.last.navigate);
        EXPECT_EQ(pane.last.bookmark.has_value(), editable);
        if (editable) {
            EXPECT_EQ(pane.last.bookmark->kind, Kind::StartRename);
        }
        pane.h.click(at, qt::PointerButton::Secondary);
        pane.h.run(2);
        // In a document that cannot be edited the entry is absent altogether, not just greyed, so
        // a search by label finds nothing.
        EXPECT_EQ(!pane.h.tree().find_by_label("Delete").empty(), editable);
    }
}

// Opens the row's context menu and returns whether each move entry is enabled.
struct MenuProbe {
    // Refers to the test's pane without owning it, so the pane has to outlive the probe. The row's
    // menu must have been opened before an entry is asked about or chosen.
    Pane& pane;
    void open(std::string_view row) {
        const qt::AccessNode* n = pane.node(qt::Role::TreeItem, row);
        ASSERT_NE(n, nullptr) << row;
        pane.h.click({n->bounds.min.x + 60, n->bounds.center().y}, qt::PointerButton::Secondary);
        pane.h.run(2);
    }
    bool enabled(std::string_view entry) {
        const auto found = pane.h.tree().find_by_label(entry);
        EXPECT_FALSE(found.empty()) << entry;
        // A missing entry has already been recorded as a failure; it then counts as not enabled,
        // which also avoids taking the front of an empty list.
        return !found.empty() && !found.front()->disabled;
    }
    void choose(std::string_view entry) {
        const auto found = pane.h.tree().find_by_label(entry);
        ASSERT_FALSE(found.empty()) << entry;
        const qt::Vec2 at = found.front()->bounds.center();
        pane.h.click(at);
        pane.h.step();
    }
};

TEST(BookmarkMenu, EntriesAreEnabledByPositionAndProduceTheirActions) {
    inspect::DocInfo info = tree_doc();
    Pane pane(info);
    // The view counts pages from 0 while the menu shows them from 1, hence the "(5)" in the entry
    // looked for below.
    pane.view.page = 4;
    pane.h.run(1);
    pane.h.click_node(qt::Role::Button, "Bookmark options");
    pane.h.run(2);
    MenuProbe menu{pane};
    // Alpha one a is hidden in the tree as loaded, so everything is opened first to give each row
    // of the table a place to click.
    menu.choose("Expand all bookmarks");
    pane.h.run(2);
    struct Row {
        std::string_view row;
        bool up, down, indent, outdent;
    };
    // Alpha one is the first of two at depth 1, so it cannot move up or be indented. Alpha one a
    // has no siblings and can only be outdented. Beta is the second of three at the top, where
    // there is nothing to outdent to.
    const Row rows[] = {{"Alpha one", false, true, false, true},
                        {"Alpha two", true, false, true, true},
                        {"Alpha one a", false, false, false, true},
                        {"Beta", true, true, true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        menu.open(row.row);
        EXPECT_TRUE(menu.enabled("Rename"));
        EXPECT_TRUE(menu.enabled("Set to current page (5)"));
        EXPECT_EQ(menu.enabled("Move up"), row.up);
        EXPECT_EQ(menu.enabled("Move down"), row.down);
        EXPECT_EQ(menu.enabled("Indent"), row.indent);
        EXPECT_EQ(menu.enabled("Outdent"), row.outdent);
        EXPECT_TRUE(menu.enabled("Delete"));
        // Closes the menu before the next row is tried; otherwise the entries found by label could
        // still be those of the previous row.
        pane.h.key(qt::Key::Escape);
        pane.h.run(2);
    }
    // A greyed entry produces nothing; an enabled one its action for the row.
    menu.open("Alpha one");
    menu.choose("Move up");
    EXPECT_FALSE(pane.last.bookmark);
    pane.h.key(qt::Key::Escape);
    pane.h.run(2);
    menu.open("Alpha one");
    menu.choose("Set to current page (5)");
    ASSERT_TRUE(pane.last.bookmark);
    EXPECT_EQ(pane.last.bookmark->kind, Kind::SetPage);
    // The path holds an index for each level: child 0 of top-level row 0 is Alpha one.
    EXPECT_EQ(pane.last.bookmark->path, (bm::Path{0, 0}));
}

TEST(BookmarkMenu, StyleAndColourSubmenusCarryOnlyWhatChanged) {
    inspect::DocInfo info = tree_doc();
    // Makes Beta italic but not bold, so that one toggle has to switch a style on and the other
    // has to switch one off.
    info.outline[1].italic = true;
    Pane pane(info);
    std::optional<bm::Colour> offered;
    // Stands in for the real swatch grid: it records the colour it was offered and returns red
    // only in the frame in which its button is clicked.
    pane.seams.swatch_grid = [&](qt::Ui& ui, bm::Colour current) -> std::optional<bm::Colour> {
        offered = current;
        if (ui.button("Red swatch").clicked()) return bm::Colour{1, 0, 0};
        return std::nullopt;
    };
    pane.h.run(2);
    MenuProbe menu{pane};
    const auto submenu = [&](std::string_view name) {
        const auto found = pane.h.tree().find_by_label(name);
        ASSERT_FALSE(found.empty()) << name;
        const qt::Vec2 at = found.front()->bounds.center();
        pane.h.click(at);
        pane.h.run(2);
    };
    struct Row {
        std::string_view toggle;
        std::optional<bool> bold, italic;
    };
    // An empty optional means that the style is left as it is. Toggling Bold must send bold as
    // true and say nothing of italic; toggling Italic on the italic row must send false and say
    // nothing of bold.
    for (const Row& row : {Row{"Bold", true, std::nullopt}, Row{"Italic", std::nullopt, false}}) {
        SCOPED_TRACE(row.toggle);
        menu.open("Beta");
        submenu("Style");
        menu.choose(row.toggle);
        ASSERT_TRUE(pane.last.bookmark);
        EXPECT_EQ(pane.last.bookmark->kind, Kind::SetStyle);
        EXPECT_EQ(pane.last.bookmark->bold, row.bold);
        EXPECT_EQ(pane.last.bookmark->italic, row.italic);
        pane.h.key(qt::Key::Escape);
        pane.h.run(3);
    }
    menu.open("Beta");
    submenu("Colour");
    // Beta has no colour of its own, and the grid is then offered black as the current one.
    EXPECT_EQ(offered, (bm::Colour{0, 0, 0}));
    menu.choose("Red swatch");
    ASSERT_TRUE(pane.last.bookmark);
    EXPECT_EQ(pane.last.bookmark->kind, Kind::SetColor);
    EXPECT_EQ(pane.last.bookmark->colour, (bm::Colour{1, 0, 0}));
}

}  // namespace

}  // namespace bookmarks_test

}  // namespace inspector_test
