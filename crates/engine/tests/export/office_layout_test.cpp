// The office page model over hand-built pages: body size, continuation, paragraphs, headings,
// reading order and table detection.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "quorvant_export/layout.hpp"

namespace office_layout_test {
namespace {

using namespace quorvant_export::layout;

Block blk(std::string text, double l, double b, double r, double t, double size = 10.0) {
    Block out;
    out.text = std::move(text);
    out.rect = {l, b, r, t};
    out.size = size;
    return out;
}

Page page_of(std::vector<Block> blocks) {
    Page p;
    p.blocks = std::move(blocks);
    p.width = 612;
    p.height = 792;
    return p;
}

// The same grid of four rows of three cells without the pieces.
std::vector<Block> grid_of_cells() {
    std::vector<Block> out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            const double l = 50 + 150 * c, t = 700 - 20 * r;
            out.push_back(blk("cell", l, t - 10, l + 40, t));
        }
    return out;
}

std::vector<std::string> run_texts(const std::vector<Run>& runs) {
    std::vector<std::string> out;
    for (const auto& r : runs) out.push_back(r.text);
    return out;
}

TEST(OfficeLayout, BodySize) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<std::pair<double, std::string>> blocks;
        double expected;
    };
    const Case cases[] = {
        {"no block", {}, 11.0},
        {"most text wins", {{10, "aaaaaaaa"}, {12, "bb"}, {12, "cc"}}, 10.0},
        {"half points round away from zero", {{10.25, "x"}}, 10.5},
        // 10 and 12 carry four bytes each: 12 was first seen after 10, so it wins, though the
        // last block is a 10.
        {"tie goes to the key first seen last", {{10, "ab"}, {12, "wxyz"}, {10, "ab"}}, 12.0},
        {"NaN counts as 0", {{nan, "abcdef"}, {10, "x"}}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Block> blocks;
        for (const auto& [size, text] : c.blocks) blocks.push_back(blk(text, 0, 0, 10, 10, size));
        const Page pages[] = {page_of(blocks)};
        EXPECT_EQ(body_size(pages), c.expected);
    }
    EXPECT_EQ(body_size({}), 11.0);
}

// One printed line split into two blocks at a bold word.
TEST(OfficeLayout, SplitBoldLine) {
    struct Case {
        const char* name;
        std::string first;
        double second_left;
        bool space_after;
        std::vector<std::string> runs;
    };
    const Case cases[] = {
        {"touching, no space in the source", "Hello", 150.5, false, {"Hello", "world"}},
        {"the source ended with white space", "Hello", 150.5, true, {"Hello ", "world"}},
        {"a gap wider than 0.12 of the size", "Hello", 152.0, false, {"Hello ", "world"}},
        {"text ending in a space gets none more", "Hello ", 152.0, true, {"Hello ", "world"}},
        {"up to one point past the left edge", "Hello", 149.0, false, {"Hello", "world"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Block> blocks = {blk(c.first, 100, 700, 150, 712, 12),
                                     blk("world", c.second_left, 700, 200, 712, 12)};
        blocks[0].space_after = c.space_after;
        blocks[1].bold = true;
        const auto paras = paragraphs(blocks, {});
        ASSERT_EQ(paras.size(), 1u);
        EXPECT_EQ(run_texts(paras[0]), c.runs);
        EXPECT_TRUE(paras[0][1].block.get().bold);
    }
    // More than half a size before the left edge: two paragraphs.
    const std::vector<Block> apart = {blk("Hello", 100, 700, 140, 712, 12),
                                      blk("world", 150, 700, 200, 712, 12)};
    EXPECT_EQ(paragraphs(apart, {}).size(), 2u);
}

TEST(OfficeLayout, ContinuationCandidates) {
    // Block 0 starts at 200; blocks 1 and 2 end before it on the same line.
    struct Case {
        const char* name;
        double right1, right2;
        std::size_t expected;
    };
    const Case cases[] = {
        {"the closer right edge wins", 198.0, 199.5, 2},
        {"the closer one also when listed first", 199.5, 198.0, 1},
        {"equal distance: earlier in right-edge order", 199.0, 201.0, 1},
        {"equal distance the other way round", 201.0, 199.0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Block> blocks = {blk("b", 200, 700, 260, 710), blk("a1", 150, 700, c.right1, 710),
                                           blk("a2", 160, 701, c.right2, 711)};
        const auto cont = continued_from(blocks);
        ASSERT_TRUE(cont[0].has_value());
        EXPECT_EQ(*cont[0], c.expected);
    }
    // Overlapping exactly half the smaller height is not enough.
    const std::vector<Block> half = {blk("b", 200, 700, 260, 710), blk("a", 150, 705, 199, 715)};
    EXPECT_FALSE(continued_from(half)[0].has_value());
}

TEST(OfficeLayout, ParagraphBreaksAtTablesAndAngles) {
    const std::vector<Block> line = {blk("left", 100, 700, 150, 710), blk("right", 150.2, 700, 200, 710)};
    // The predecessor went into a table: the block starts a paragraph of its own.
    auto used = paragraphs(line, Used{true, false});
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(run_texts(used[0]), std::vector<std::string>{"right"});
    struct Case {
        double angle;
        std::size_t count;
    };
    for (const Case c : {Case{0.1, 1}, Case{0.2, 2}}) {
        SCOPED_TRACE(c.angle);
        auto turned = line;
        turned[1].angle = c.angle;
        EXPECT_EQ(paragraphs(turned, {}).size(), c.count);
    }
}

// The level of a paragraph on a page whose body text is 10 points.
std::uint8_t level_of(std::vector<Block> heading) {
    std::vector<Block> blocks = {blk(std::string(400, 'b'), 100, 100, 500, 110, 10)};
    for (auto& b : heading) blocks.push_back(std::move(b));
    const Page pages[] = {page_of(blocks)};
    const auto out = items(pages);
    for (const auto& item : out) {
        const auto& p = std::get<Paragraph>(item);
        if (p.runs.front().block.get().rect[1] > 500) return p.level;
    }
    ADD_FAILURE() << "no heading paragraph";
    return 255;
}

TEST(OfficeLayout, HeadingRules) {
    const auto bold = [](std::string text, double size) {
        Block b = blk(std::move(text), 100, 700, 400, 712, size);
        b.bold = true;
        return b;
    };
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        std::uint8_t level;
    };
    Block large = blk("Title", 100, 700, 200, 720, 16);
    Block plain4 = blk("more", 200.2, 700, 240, 712, 10);
    Block plain3 = blk("ab.", 200.2, 700, 240, 712, 10);
    const Case cases[] = {
        {"bold body size under 80 bytes", {bold(std::string(79, 'x'), 10)}, 2},
        {"bold body size of 80 bytes", {bold(std::string(80, 'x'), 10)}, 0},
        {"bold body size ending in a full stop", {bold("Short line.", 10)}, 0},
        {"not bold at body size", {blk("Short line", 100, 700, 400, 712, 10)}, 0},
        {"1.6 times the body", {blk(std::string(199, 'x'), 100, 700, 400, 720, 16)}, 1},
        {"large type over 199 bytes", {blk(std::string(200, 'x'), 100, 700, 400, 720, 16)}, 0},
        {"1.25 times the body", {blk("Sub", 100, 700, 400, 713, 12.5)}, 2},
        {"a plain run of 4 characters joins in", {large, plain4}, 0},
        {"a smaller run of 3 characters is ignored", {large, plain3}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(level_of(c.blocks), c.level);
    }
}

std::vector<std::string> first_texts(const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) {
        if (const auto* p = std::get_if<Paragraph>(&item)) out.push_back(p->runs[0].text);
        if (std::holds_alternative<ImageRef>(item)) out.push_back("image");
        if (std::holds_alternative<Table>(item)) out.push_back("table");
    }
    return out;
}

TEST(OfficeLayout, ReadingOrderAndPageBreaks) {
    // Two columns as the page's text gives them, column by column: the paragraphs keep that
    // order, and the pictures go in by position.
    Page page = page_of({blk("L1", 100, 690, 250, 700), blk("L2", 100, 590, 250, 600),
                         blk("R1", 300, 690, 450, 700), blk("R2", 300, 590, 450, 600)});
    Image im;
    im.rect = {100, 620, 200, 650};
    page.images.push_back(im);
    Image same_top;  // equal top, further left: before L1
    same_top.rect = {50, 650, 90, 700};
    page.images.push_back(same_top);
    const Page one[] = {page};
    EXPECT_EQ(first_texts(items(one)),
              (std::vector<std::string>{"image", "L1", "image", "L2", "R1", "R2"}));
    // A picture with the same top and left as a paragraph comes after it.
    Page single = page_of({blk("P1", 100, 690, 250, 700), blk("P2", 100, 590, 250, 600)});
    Image same_key;
    same_key.rect = {100, 500, 200, 600};
    single.images.push_back(same_key);
    const Page three[] = {single};
    EXPECT_EQ(first_texts(items(three)), (std::vector<std::string>{"P1", "P2", "image"}));
    // Equal tops and equal keys of tables and pictures: left to right, tables first.
    Page grid_page = page_of({});
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            grid_page.blocks.push_back(blk("t", 100 + 100 * c, 690 - 20 * r, 150 + 100 * c, 700 - 20 * r));
    Image at_table;
    at_table.rect = {100, 600, 200, 700};
    Image right_of;
    right_of.rect = {50, 600, 90, 700};
    grid_page.images = {at_table, right_of};
    const Page two[] = {grid_page};
    EXPECT_EQ(first_texts(items(two)), (std::vector<std::string>{"image", "table", "image"}));

    for (const std::size_t n : {1u, 2u, 5u}) {
        SCOPED_TRACE(n);
        std::vector<Page> pages(n, page_of({}));  // empty pages still get their breaks
        pages[0] = page;
        const auto all = items(pages);
        std::size_t breaks = 0;
        for (const auto& item : all) breaks += std::holds_alternative<PageBreak>(item) ? 1 : 0;
        EXPECT_EQ(breaks, n - 1);
    }
}

// A word broken at a line end where the page's paragraphs were cut: the two paragraphs join and
// the hyphen goes, as the text layer joins them; anything else keeps its paragraphs apart.
TEST(OfficeLayout, WordsBrokenAtALineEndAreJoined) {
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        std::vector<std::string> paragraphs;  // each paragraph's runs put together
    };
    const auto below = [](std::string text, double l = 100, double r = 300) {
        return blk(std::move(text), l, 678, r, 688);
    };
    const Block line = blk("Programming Lan-", 100, 690, 300, 700);
    const std::vector<Case> cases{
        {"a hyphen after a letter, a small letter below", {line, below("guages and more")},
         {"Programming Languages and more"}},
        {"the soft hyphen", {blk("Lan\u00AD", 100, 690, 300, 700), below("guages")},
         {"Languages"}},
        {"white space after the hyphen and before the rest",
         {blk("Lan- ", 100, 690, 300, 700), below("  guages")}, {"Languages"}},
        {"a line that starts left of the broken run",
         {blk("D.3.4 [", 100, 690, 140, 700), blk("Programming Lan-", 143, 690, 300, 700),
          below("guages]")},
         {"D.3.4 [ Programming Languages]"}},
        {"a capital below: a name with a hyphen", {line, below("Monkey")},
         {"Programming Lan-", "Monkey"}},
        {"a dash after a space", {blk("a range - ", 100, 690, 300, 700), below("to the end")},
         {"a range - ", "to the end"}},
        {"a digit before the hyphen", {blk("pages 4-", 100, 690, 300, 700), below("five")},
         {"pages 4-", "five"}},
        {"the next paragraph in another column", {line, below("guages", 350, 500)},
         {"Programming Lan-", "guages"}},
        {"the next paragraph far below", {line, blk("guages", 100, 600, 300, 610)},
         {"Programming Lan-", "guages"}},
        {"the next paragraph above", {line, blk("guages", 100, 710, 300, 720)},
         {"Programming Lan-", "guages"}},
        {"a lone hyphen", {blk("-", 100, 690, 300, 700), below("guages")}, {"-", "guages"}},
        // A paragraph of several lines whose last line ends in the broken word: the rest
        // starts on the line under its foot.
        {"under the foot of a paragraph of lines",
         {blk("Three lines of text end in Lan-", 100, 690, 300, 724), below("guages and more")},
         {"Three lines of text end in Languages and more"}},
        {"far under the foot of a paragraph of lines",
         {blk("Three lines of text end in Lan-", 100, 690, 300, 724), blk("guages", 100, 650, 300, 660)},
         {"Three lines of text end in Lan-", "guages"}},
        {"beside a paragraph of lines", {blk("Three lines of text end in Lan-", 100, 690, 300, 724), below("guages", 350, 500)},
         {"Three lines of text end in Lan-", "guages"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Page pages[] = {page_of(c.blocks)};
        std::vector<std::string> got;
        for (const Item& item : items(pages)) {
            const auto* p = std::get_if<Paragraph>(&item);
            if (!p) continue;
            std::string text;
            for (const auto& r : p->runs) text += r.text;
            got.push_back(text);
        }
        EXPECT_EQ(got, c.paragraphs);
    }
}

// A paragraph the page's reading cut in two at a line with a change of face is one again where
// the sentence goes on right under it at its left edge.
TEST(OfficeLayout, SentencesCutAtALineWithAnotherFaceAreJoined) {
    struct Case {
        const char* name;
        Block next;
        std::vector<std::string> paragraphs;
    };
    // Three lines, 100 to 300 across, the last ending at 670.
    const Block cut = blk("As the program runs, the system", 100, 670, 300, 700, 9);
    const auto under = [](std::string text, double l = 100, double top = 668, double size = 9) {
        return blk(std::move(text), l, top - 2 * size, 300, top, size);
    };
    Block mono = under("printf(x);");
    mono.font = "Courier New";
    const std::vector<Case> cases{
        {"a small letter right under", under("identifies hot loops"),
         {"As the program runs, the system identifies hot loops"}},
        {"bounds reaching a line into it", under("identifies", 100, 676),
         {"As the program runs, the system identifies"}},
        {"a capital under it", under("Identifies"), {"As the program runs, the system", "Identifies"}},
        {"indented as a new paragraph", under("identifies", 130), {"As the program runs, the system", "identifies"}},
        {"a line further down", under("identifies", 100, 650), {"As the program runs, the system", "identifies"}},
        {"another size", under("identifies", 100, 668, 12), {"As the program runs, the system", "identifies"}},
        {"fixed pitch", mono, {"As the program runs, the system", "printf(x);"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Page pages[] = {page_of({cut, c.next})};
        std::vector<std::string> got;
        for (const Item& item : items(pages)) {
            const auto* p = std::get_if<Paragraph>(&item);
            if (!p) continue;
            std::string text;
            for (const auto& r : p->runs) text += r.text;
            got.push_back(text);
        }
        EXPECT_EQ(got, c.paragraphs);
    }
    // A sentence that ends: a full stop or a colon keeps the next line a paragraph of its own.
    for (const char* end : {"the system.", "as follows:"}) {
        SCOPED_TRACE(end);
        const Page pages[] = {page_of({blk(end, 100, 670, 300, 700, 9), under("identifies")})};
        EXPECT_EQ(items(pages).size(), 2u);
    }
}

// The pieces a paragraph was cut into for its faces are runs of it, in their order, free and
// taken with the block they follow, and never table cells.
TEST(OfficeLayout, PiecesOfAParagraphAreItsRuns) {
    Block head = blk("the system ", 100, 670, 300, 700);
    Block italic = blk("hot", 100, 700, 300, 700);
    italic.italic = true;
    italic.joins_previous = true;
    Block rest = blk(" loops", 100, 700, 300, 700);
    rest.joins_previous = true;
    const Block apart = blk("Apart", 400, 690, 450, 700);
    const std::vector<Block> blocks{apart, head, italic, rest};
    const auto paras = paragraphs(blocks, {});
    ASSERT_EQ(paras.size(), 2u);
    EXPECT_EQ(run_texts(paras[0]), (std::vector<std::string>{"Apart"}));
    EXPECT_EQ(run_texts(paras[1]), (std::vector<std::string>{"the system ", "hot", " loops"}));
    EXPECT_TRUE(paras[1][1].block.get().italic);
    // Taken with their paragraph (as a table cell or a title takes it).
    EXPECT_EQ(paragraphs(blocks, Used{false, true}).size(), 1u);
    // Pieces of paragraphs lined up in columns make no table.
    std::vector<Block> rows;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            const double l = 50 + 150 * c, t = 700 - 20 * r;
            rows.push_back(blk("cell", l, t - 10, l + 40, t));
            Block piece = blk("piece", l, t, l + 40, t);
            piece.joins_previous = true;
            rows.push_back(piece);
        }
    EXPECT_TRUE(tables(rows).tables.empty());
    EXPECT_FALSE(tables(grid_of_cells()).tables.empty());
}

// ---- tables ----

// A grid of `rows` × `cols` blocks, columns 100 points apart, rows 20 points apart.
std::vector<Block> grid(std::size_t rows, std::size_t cols, double pitch = 100, double width = 60) {
    std::vector<Block> out;
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) {
            const double l = 50 + pitch * static_cast<double>(c);
            const double t = 700 - 20 * static_cast<double>(r);
            out.push_back(blk("r" + std::to_string(r) + "c" + std::to_string(c), l, t - 10, l + width, t));
        }
    return out;
}

std::vector<std::string> row_texts(const std::vector<Cell>& row) {
    std::vector<std::string> out;
    for (const auto& c : row) out.push_back(c.text);
    return out;
}

TEST(OfficeTables, GridSizes) {
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        std::size_t tables;
        std::size_t columns;
    };
    const Case cases[] = {
        {"2 x 2 is no table", grid(2, 2), 0, 0},
        {"2 columns need 3 rows", grid(3, 2), 1, 2},
        {"3 columns and 2 rows", grid(2, 3), 1, 3},
        {"63 columns", grid(2, 63, 9, 2), 1, 63},
        {"64 columns is too many", grid(2, 64, 9, 2), 0, 0},
        {"one column of paragraphs", grid(5, 1), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = tables(c.blocks);
        ASSERT_EQ(found.tables.size(), c.tables);
        ASSERT_EQ(found.used.size(), c.blocks.size());
        if (c.tables == 0) {
            EXPECT_EQ(std::count(found.used.begin(), found.used.end(), true), 0);
            continue;
        }
        const Table& t = found.tables[0];
        EXPECT_EQ(t.columns.size(), c.columns);
        EXPECT_EQ(std::count(found.used.begin(), found.used.end(), true),
                  static_cast<std::ptrdiff_t>(c.blocks.size()));
        for (const auto& row : t.rows) EXPECT_EQ(row.size(), c.columns);
    }
    const auto small = tables(grid(2, 3));
    const Table& t = small.tables[0];
    EXPECT_EQ(row_texts(t.rows[0]), (std::vector<std::string>{"r0c0", "r0c1", "r0c2"}));
    EXPECT_EQ(t.rect[0], 50);
    EXPECT_EQ(t.rect[1], 670);
    EXPECT_EQ(t.rect[2], 314);  // the rightmost edge plus 4
    EXPECT_EQ(t.rect[3], 700);
}

TEST(OfficeTables, ColumnTolerance) {
    // The first column's second entry sits 3.9 or 4.1 points right of the first.
    for (const auto& [shift, expected] : {std::pair{3.9, 1u}, std::pair{4.1, 0u}}) {
        SCOPED_TRACE(shift);
        auto blocks = grid(2, 3);
        blocks[3].rect[0] += shift;
        EXPECT_EQ(tables(blocks).tables.size(), expected);
    }
}

TEST(OfficeTables, TitleFooterAndStrays) {
    // A title starting at the first column and crossing the second.
    auto blocks = grid(3, 3);
    blocks.push_back(blk("Title", 50, 720, 200, 730));   // crosses 150 only
    blocks.push_back(blk("Footer", 50, 630, 300, 640));  // crosses 150 and 250
    auto found = tables(blocks);
    ASSERT_EQ(found.tables.size(), 1u);
    const Table& t = found.tables[0];
    ASSERT_EQ(t.rows.size(), 5u);
    ASSERT_EQ(t.rows[0].size(), 1u);  // its trailing filler is trimmed
    EXPECT_EQ(t.rows[0][0].text, "Title");
    EXPECT_EQ(t.rows[0][0].span, 2u);
    ASSERT_EQ(t.rows[4].size(), 1u);
    EXPECT_EQ(t.rows[4][0].span, 3u);
    EXPECT_EQ(t.rect[3], 730);
    EXPECT_TRUE(found.used[9]);

    // A one-entry line that crosses no column position stays a paragraph; so does an entry
    // far from every column.
    blocks = grid(3, 3);
    blocks.push_back(blk("Note", 50, 720, 100, 730));
    blocks.push_back(blk("stray", 400, 680, 420, 690));
    found = tables(blocks);
    ASSERT_EQ(found.tables.size(), 1u);
    EXPECT_EQ(found.tables[0].rows.size(), 3u);
    EXPECT_FALSE(found.used[9]);
    EXPECT_FALSE(found.used[10]);
}

// The first line of a paragraph under a table of a figure's labels, cut from the rest of its
// line by a word in another face, crosses the table's columns as a foot line would: it reaches
// the running text's measure with the piece that goes on from it, so it stays in its paragraph.
TEST(OfficeTables, ARunningLineUnderATableIsNoFoot) {
    auto blocks = grid(3, 3);
    blocks.push_back(blk("running text of ten lines", 50, 450, 450, 550));
    blocks.push_back(blk("Most of the time, in order to create", 50, 630, 300, 640));
    blocks.push_back(blk("scientific polar axes", 300.5, 630, 450, 640));
    auto found = tables(blocks);
    ASSERT_EQ(found.tables.size(), 1u);
    EXPECT_EQ(found.tables[0].rows.size(), 3u);
    EXPECT_FALSE(found.used[10]);
    EXPECT_FALSE(found.used[11]);
    // The same line short of the measure is the table's foot.
    blocks[11].rect[2] = 330;
    found = tables(blocks);
    ASSERT_EQ(found.tables.size(), 1u);
    EXPECT_EQ(found.tables[0].rows.size(), 4u);
    EXPECT_TRUE(found.used[10]);
}

TEST(OfficeTables, RowsThatAreNotTableLike) {
    // The third row's first entry runs into the second: that row ends the run of two rows.
    auto blocks = grid(4, 3);
    blocks[6].rect[2] = 160;  // 10 points past the second column's left edge
    auto found = tables(blocks);
    ASSERT_EQ(found.tables.size(), 1u);
    EXPECT_EQ(found.tables[0].rows.size(), 2u);
    EXPECT_FALSE(found.used[6]);
    EXPECT_FALSE(found.used[7]);
}

TEST(OfficeTables, TwoLinesInOneSlot) {
    auto blocks = grid(2, 3);
    // A third row whose first cell is two lines high, its second cell two short lines.
    blocks.push_back(blk("tall", 50, 620, 110, 650));
    Block first = blk("a", 150, 636, 153, 646);
    first.bold = true;
    blocks.push_back(first);
    blocks.push_back(blk("b", 153, 624, 200, 634));
    blocks.push_back(blk("c", 250, 625, 310, 645));
    const auto found = tables(blocks);
    ASSERT_EQ(found.tables.size(), 1u);
    const auto& rows = found.tables[0].rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(row_texts(rows[2]), (std::vector<std::string>{"tall", "a b", "c"}));
    EXPECT_TRUE(rows[2][1].bold);
}

// Lines of a text column beside a figure's labels in the other column line up as rows; a line as
// wide as the page's running text is no table cell.
TEST(OfficeTables, RunningTextBesideLabelsIsNoTable) {
    const Block paragraph = blk("running text of ten lines", 54, 450, 294, 550);
    const auto beside_labels = [](double line_right) {
        std::vector<Block> out;
        for (int r = 0; r < 3; ++r) {
            const double t = 440 - 12 * r;
            out.push_back(blk("line " + std::to_string(r), 54, t - 10, line_right, t));
            out.push_back(blk("Label", 330, t - 10, 370, t));
            out.push_back(blk("Node", 420, t - 10, 450, t));
        }
        return out;
    };
    const auto with = [](std::vector<Block> a, const std::vector<Block>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        std::size_t tables;
        std::size_t columns;
    };
    const Case cases[] = {
        {"column lines beside labels", with({paragraph}, beside_labels(294)), 0, 0},
        {"lines a little short of the measure", with({paragraph}, beside_labels(274)), 0, 0},
        // Without paragraphs to measure the running text by, the rows are judged as before.
        {"no running text to measure", beside_labels(294), 1, 3},
        {"cells narrower than the running text", with({paragraph}, beside_labels(200)), 1, 3},
        {"a grid on a page of running text", with({paragraph}, grid(3, 3)), 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = tables(c.blocks);
        ASSERT_EQ(found.tables.size(), c.tables);
        if (c.tables == 0) {
            EXPECT_EQ(std::count(found.used.begin(), found.used.end(), true), 0);
            continue;
        }
        EXPECT_EQ(found.tables[0].columns.size(), c.columns);
        if (c.blocks[0].text == paragraph.text) {
            EXPECT_FALSE(found.used[0]);  // it stays a paragraph
        }
    }
}

// On a page of two columns the reading's blocks of one line may sit on a line with a table or a
// figure's labels in the other column: the first piece of a line of running text set in several
// faces (its line's rest starts a block of the paragraph's lines), and a heading of the other
// column far left of the table's columns, stay text.
TEST(OfficeTables, PiecesOfTheOtherColumnsTextStayText) {
    const Block paragraph = blk("running text of ten lines", 54, 450, 294, 550);
    // Three lines of the left column, each opening with a word in another face, beside a label
    // and a node of a figure in the right column.
    std::vector<Block> pieces{paragraph};
    for (int r = 0; r < 3; ++r) {
        const double t = 440 - 70 * r;
        pieces.push_back(blk("trace", 54, t - 10, 80, t));
        pieces.push_back(blk("starting at the exit to cover the new path", 54, t - 60, 294, t));
        pieces.push_back(blk("Label", 330, t - 10, 370, t));
        pieces.push_back(blk("Node", 420, t - 10, 450, t));
    }
    // A heading at the left column's top beside the heading row of a table in the right column,
    // and two more lines of the left column at its left edge.
    std::vector<Block> heading{paragraph, blk("5.1", 54, 690, 66, 700), blk("Optimizations", 74, 690, 130, 700),
                               blk("Tag", 330, 690, 350, 700), blk("JS Type", 380, 690, 410, 700),
                               blk("Description", 450, 690, 500, 700)};
    for (int r = 1; r <= 4; ++r) {
        const double t = 700 - 12 * r;
        heading.push_back(blk("00" + std::to_string(r), 330, t - 10, 350, t));
        heading.push_back(blk("object", 380, t - 10, 410, t));
        heading.push_back(blk("pointer to a handle", 450, t - 10, 540, t));
    }
    heading.push_back(blk("a line", 54, 600, 80, 610));
    heading.push_back(blk("another", 54, 588, 90, 598));
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        std::size_t tables;
        std::size_t columns;
        std::vector<std::size_t> text;  // blocks that stay paragraphs
    };
    const Case cases[] = {
        {"line pieces beside a figure's labels", pieces, 0, 0, {1, 5, 9}},
        {"the other column's heading beside a table", heading, 1, 3, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = tables(c.blocks);
        EXPECT_EQ(found.tables.size(), c.tables);
        if (c.tables > 0 && !found.tables.empty()) {
            EXPECT_EQ(found.tables[0].columns.size(), c.columns);
            EXPECT_EQ(found.tables[0].rows.size(), 5u);
        }
        for (const std::size_t i : c.text) EXPECT_FALSE(found.used[i]) << c.blocks[i].text;
    }
}

TEST(OfficeTables, SlotsPassedOverStayParagraphs) {
    // Columns at 50, 150, 250. The third row's first entry spans the second column; an entry
    // in that column continues a tall block (no candidate), so the row is still judged by the
    // other two.
    auto blocks = grid(2, 3);
    blocks.push_back(blk("wide", 50, 650, 244, 660));
    blocks.push_back(blk("under", 150, 650, 200, 660));
    blocks.push_back(blk("c", 250, 650, 310, 660));
    blocks.push_back(blk("tall", 140, 500, 149.5, 700));
    const auto found = tables(blocks);
    ASSERT_EQ(found.tables.size(), 1u);
    const auto& rows = found.tables[0].rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(row_texts(rows[2]), (std::vector<std::string>{"wide", "c"}));
    EXPECT_EQ(rows[2][0].span, 2u);
    EXPECT_TRUE(found.used[6]);
    EXPECT_FALSE(found.used[7]);  // passed over: it comes out as a paragraph
    EXPECT_TRUE(found.used[8]);
}


// A token of fixed-pitch text `chars` characters wide at column `col` of a line whose top is
// `top`: five points a character, ten-point type.
Block token(std::string text, int col, double top) {
    const double l = 100 + 5.0 * col;
    Block b = blk(text, l, top - 10, l + 5.0 * static_cast<double>(text.size()), top);
    b.font = "Courier New";
    return b;
}

// The page's code comes out as one line a line, its tokens' white as spaces of its pitch and its
// indentation kept, the lines in the reading's place of the first token, closer by the difference
// between the page's pitch and the office font's, and never as a table; a word of code amid a
// sentence, a lone token and tokens far apart on a line stay as they are.
TEST(OfficeLayout, CodeTokensBecomeLinesOfCode) {
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        std::vector<std::string> paragraphs;
        bool code;  // whether the first paragraph is a line of code
    };
    Block prose = blk("The call", 100, 690, 140, 700);
    Block word = token("printf", 9, 700);
    Block after = blk("prints it.", 180, 690, 230, 700);
    Block sentence = blk("A paragraph of two lines around a name", 100, 670, 300, 700);
    Block inside = token("name", 20, 690);
    const std::vector<Case> cases{
        {"a sample of three lines in nine tokens, read column by column",
         {token("int", 0, 700), token("main()", 4, 700), token("{", 11, 700),
          token("return", 4, 688), token("0", 11, 688), token(";", 12, 688), token("}", 0, 676),
          blk("A sentence after it.", 100, 650, 200, 660)},
         {"int main() {", "    return 0;", "}", "A sentence after it."},
         true},
        {"a line of two statements far apart",
         {token("a = 1;", 0, 700), token("b = 2;", 40, 700)}, {"a = 1;", "b = 2;"}, false},
        {"a lone token", {token("x", 0, 700)}, {"x"}, false},
        {"a word of code between two pieces of a sentence", {prose, word, after},
         {"The call printf prints it."}, false},
        {"a word of code inside a paragraph", {sentence, inside},
         {"A paragraph of two lines around a name", "name"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Block> shaped = code_lines(c.blocks);
        const Page pages[] = {page_of(shaped)};
        std::vector<std::string> got;
        bool first_code = false;
        for (const Item& item : items(pages)) {
            ASSERT_FALSE(std::holds_alternative<Table>(item));
            const auto* p = std::get_if<Paragraph>(&item);
            if (!p) continue;
            if (got.empty()) first_code = p->runs.front().block.get().code_line;
            std::string text;
            for (const auto& r : p->runs) text += r.text;
            got.push_back(text);
        }
        EXPECT_EQ(got, c.paragraphs);
        EXPECT_EQ(first_code, c.code);
        if (!c.code) continue;
        for (const Block& b : shaped) {
            if (!b.code_line) continue;
            // Twelve points from line to line; five points a character against Courier New's six.
            EXPECT_DOUBLE_EQ(b.leading, 12.0);
            EXPECT_DOUBLE_EQ(b.tracking, -1.0);
        }
    }
    // Bounds that are no numbers, and more tokens on one line than are worth putting together,
    // leave the blocks as they are.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Block> odd{token("int", 0, 700), token("x;", 4, 700)};
    odd[1].rect = {nan, nan, nan, nan};
    odd.push_back(token("y;", 8, 700));
    odd.back().rect[2] = std::numeric_limits<double>::infinity();
    const std::vector<Block> kept = code_lines(odd);
    ASSERT_EQ(kept.size(), odd.size());
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].text, odd[i].text);
    std::vector<Block> far;
    for (int i = 0; i < 20'000; ++i) far.push_back(token("t", 0, 700 - 0.001 * i));
    for (int i = 0; i < 20'000; ++i) far[static_cast<std::size_t>(i)].rect[0] = 100.0 + 100.0 * i;
    for (Block& b : far) b.rect[2] = b.rect[0] + 5;
    EXPECT_EQ(code_lines(far).size(), far.size());
    // Tokens of three lines that before stood in columns make no table.
    std::vector<Block> columns;
    for (int r = 0; r < 4; ++r)
        for (const int col : {0, 10, 20}) columns.push_back(token("v" + std::to_string(r) + std::to_string(col), col, 700 - 12 * r));
    EXPECT_FALSE(tables(columns).tables.empty());
    EXPECT_TRUE(tables(code_lines(columns)).tables.empty());
}

}  // namespace
}  // namespace office_layout_test
