// The Search pane: the summary line, snippets, and the pane over a view whose page texts are
// held, with the rerun on typing and on option changes, the row cap and the clicked result.

#include <memory>

#include "inspector_fixture.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_ui/panels/search_ui.hpp"

namespace inspector_test {

namespace search_test {

namespace {

namespace search = quorvant_ui::panels::search_ui;
namespace rtext = quorvant_render::text;
using quorvant_ui::canvas::find::Find;
using quorvant_ui::canvas::find::Match;

// One glyph per byte of ASCII text, all on one line.
std::shared_ptr<const rtext::PageText> page_text(std::string_view s) {
    // A glyph's index equals its byte's position in the string, so the match ranges in the tests
    // below can be counted off the literal: in "The   quick brown" the word "brown" is glyphs 12
    // to 17, end excluded.
    std::vector<rtext::TextGlyph> glyphs;
    float x = 0;
    for (char c : s) {
        rtext::TextGlyph g;
        g.text = std::string(1, c);
        g.box = {x, 0, x + 5, 10};
        g.quad = {rtext::Point{x, 0}, rtext::Point{x + 5, 0}, rtext::Point{x + 5, 10}, rtext::Point{x, 10}};
        glyphs.push_back(g);
        x += 5;
    }
    // Both vectors run parallel to the glyphs and take their length from them, so they have to be
    // built before the glyphs are moved away in the return.
    std::vector<std::uint32_t> lines(glyphs.size(), 0);
    std::vector<bool> spaces(glyphs.size(), false);
    return std::make_shared<const rtext::PageText>(std::move(glyphs), std::move(lines), std::move(spaces));
}

TEST(SearchSummary, CountsAndProgress) {
    // One Find serves each row. The loop overwrites both the query and the matches, so nothing of
    // an earlier row carries over.
    Find f;
    struct Row {
        std::string_view name;
        std::string query;
        std::size_t matches;
        std::uint64_t searched, pages;
        std::string_view want;
    };
    // A query of blanks gives an empty line even with three matches held. The progress part
    // appears only while fewer pages are searched than exist, so 11 of 10 reads as finished, and
    // only a count of one takes the singular.
    const Row rows[] = {
        {"blank query", "  ", 3, 10, 10, ""},
        {"one match, finished", "w", 1, 10, 10, "1 instance"},
        {"no match, finished", "w", 0, 10, 10, "0 instances"},
        {"matches while searching", "w", 4, 3, 10, "4 instances (searching\u2026 3 of 10 pages)"},
        {"nothing yet while searching", "w", 0, 3, 10, "Searching\u2026 3 of 10 pages"},
        {"more searched than pages", "w", 2500, 11, 10, "2500 instances"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        f.query = row.query;
        // Default matches are enough here: the expected text depends on how many there are, not on
        // where they lie.
        f.matches.assign(row.matches, Match{});
        EXPECT_EQ(search::summary(f, row.searched, row.pages), row.want);
    }
}

TEST(SearchSnippet, PiecesAreCutToThePageAndFolded) {
    // The text has 72 glyphs, and each side of a snippet takes up to 36 of them before folding.
    // For "brown" at 12 to 17 the right side is glyphs 17 to 53, which ends inside "keeps" and
    // gives "kee".
    const auto text = page_text("The   quick brown\tfox jumps over the lazy dog and keeps running far away");
    const std::size_t n = text->size();
    struct Row {
        std::string_view name;
        Match m;
        search::Snippet want;
    };
    // Ranges out of order or off the page are brought into it. A start of 77 is cut to 72, so the
    // left side is glyphs 36 to 72 and the rest is empty; the range 10 to 4 becomes an empty match
    // at 10, which splits "quick" into "quic" and "k".
    const Row rows[] = {
        {"at the start of the page", {0, 0, 3}, {"", "The", "quick brown fox jumps over the la"}},
        {"white space runs fold", {0, 12, 17}, {"The quick", "brown", "fox jumps over the lazy dog and kee"}},
        {"at the end", {0, n - 4, n}, {"the lazy dog and keeps running far", "away", ""}},
        {"past the end", {0, n + 5, n + 9}, {"lazy dog and keeps running far away", "", ""}},
        {"reversed range", {0, 10, 4}, {"The quic", "", "k brown fox jumps over the lazy dog"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(search::snippet(*text, row.m), row.want);
    }
    // Inner runs of blanks, tabs and line breaks shrink to one space, and those at either end
    // vanish, so text made of white space alone folds to nothing.
    EXPECT_EQ(search::fold_spaces("  a \n\t b  "), "a b");
    EXPECT_EQ(search::fold_spaces(" \t "), "");
}

// The pane alone over a view of `pages` pages with the given texts held.
struct SearchPane : Pane {
    // The find state is put in place here because the pane draws no search field without one, as
    // the last test shows.
    explicit SearchPane(std::uint64_t pages) : Pane(info_with_pages(pages)) {
        kind = RightPanel::Search;
        view.find = Find{};
    }
    void hold(std::uint32_t page, std::string_view s) { view.render.text_layers[page] = page_text(s); }
    // Result buttons are told from the pane's other buttons by the ellipsis their label starts
    // with; each comparison adds 0 or 1.
    std::size_t result_rows() {
        std::size_t n = 0;
        for (const qt::AccessNode* node : h.tree().find_all(qt::Role::Button))
            n += node->label.starts_with("\u2026");
        return n;
    }
    // Returns the first label that reads like either form of the summary, or an empty string when
    // the pane shows none.
    std::string summary_line() {
        for (const qt::AccessNode* node : h.tree().find_all(qt::Role::Label)) {
            if (node->label.find("instance") != std::string::npos ||
                node->label.starts_with("Searching"))
                return node->label;
        }
        return {};
    }
};

TEST(SearchPane, TypingAndOptionsSearchAgainInTheSameFrame) {
    SearchPane pane(10);
    pane.hold(0, "Word word WORD");
    pane.hold(2, "a sword");
    pane.hold(5, "no match here");
    pane.h.run(1);
    EXPECT_TRUE(pane.view.find->in_panel);
    EXPECT_EQ(pane.result_rows(), 0u);
    // The query is set on the state directly, and a single frame must then both search and list.
    // Page 0 gives three matches and "sword" on page 2 the fourth; the seven pages without text
    // leave the search unfinished.
    pane.view.find->query = "word";
    pane.h.run(1);
    EXPECT_EQ(pane.view.find->matches.size(), 4u);
    EXPECT_EQ(pane.summary_line(), "4 instances (searching\u2026 3 of 10 pages)");
    EXPECT_NE(pane.node(qt::Role::Label, "Page 1"), nullptr);
    EXPECT_NE(pane.node(qt::Role::Label, "Page 3"), nullptr);
    EXPECT_EQ(pane.result_rows(), 4u);
    // Whole words drop "sword", leaving three; matching case then leaves only the lower-case
    // "word" of page 0.
    pane.h.click_node(qt::Role::CheckBox, "Whole words only");
    pane.h.run(1);
    EXPECT_EQ(pane.view.find->matches.size(), 3u);
    pane.h.click_node(qt::Role::CheckBox, "Case-sensitive");
    pane.h.run(1);
    EXPECT_EQ(pane.view.find->matches.size(), 1u);
    // Failed pages count as searched.
    for (std::uint32_t p : {1u, 3u, 4u, 6u, 7u, 8u, 9u}) pane.view.render.text_failed.insert(p);
    pane.h.run(1);
    EXPECT_EQ(pane.summary_line(), "1 instance");
}

// On a long document the view lets go of the layers of pages far from the current one and
// keeps only their search sequences: those pages were searched all the same, so a search that
// reached every page says so.
TEST(SearchPane, PagesKeptOnlyAsSearchTextCountAsSearched) {
    SearchPane pane(4);
    pane.hold(0, "a word");
    pane.hold(1, "another word");
    pane.view.find->query = "word";
    pane.h.run(1);
    for (std::uint32_t p : {2u, 3u}) {
        // Only the search text is stored, with no layer for the page, and it is stored before the
        // refresh that has to find it. Each of these pages adds one match to the two already
        // found.
        pane.view.render.search_texts[p] =
            std::make_shared<const rtext::SearchText>(*page_text("word again"));
        pane.view.refresh_find_page(p);
    }
    pane.h.run(1);
    EXPECT_EQ(pane.view.find->matches.size(), 4u);
    EXPECT_EQ(pane.summary_line(), "4 instances");
}

TEST(SearchPane, ListsAtMostTwoThousandRowsAndTheClickedOneBecomesCurrent) {
    SearchPane pane(2);
    std::string many;
    // Each "ab " is three bytes and holds one match, so cutting at 1500 * 3 and 1000 * 3 bytes
    // gives 1500 and 1000 matches. The row cap thus falls within the second page, while the match
    // list and the summary keep the full 2500.
    for (int i = 0; i < 2500; ++i) many += "ab ";
    pane.hold(0, many.substr(0, 1500 * 3));
    pane.hold(1, many.substr(0, 1000 * 3));
    pane.view.find->query = "ab";
    pane.h.run(2);
    EXPECT_EQ(pane.view.find->matches.size(), 2500u);
    EXPECT_EQ(pane.summary_line(), "2500 instances");
    EXPECT_EQ(pane.result_rows(), search::kMaxRows);
    // The second result row: the second match becomes current and its page is shown.
    std::vector<const qt::AccessNode*> rows;
    for (const qt::AccessNode* node : pane.h.tree().find_all(qt::Role::Button))
        if (node->label.starts_with("\u2026")) rows.push_back(node);
    // The centre is copied out before the click because the node pointers belong to the tree of
    // the last frame, and the click and the frames after it may replace that tree.
    const qt::Vec2 at = rows[1]->bounds.center();
    pane.h.click(at);
    pane.h.run(2);
    EXPECT_EQ(pane.view.find->current, std::optional<std::size_t>(1));
}

TEST(SearchPane, WithoutAFindStateThePaneIsBlank) {
    SearchPane pane(3);
    pane.view.find.reset();
    pane.h.run(1);
    EXPECT_EQ(pane.node(qt::Role::TextField, "Search"), nullptr);
    // Drawing the pane must not create a find state by itself.
    EXPECT_FALSE(pane.view.find);
}

}  // namespace

}  // namespace search_test

}  // namespace inspector_test
