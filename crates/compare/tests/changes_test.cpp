// Changes from the diff: their kinds, texts, pages and the place of a missing side; the line
// boxes; and the report's exact text.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_compare/compare.hpp"

namespace changes_test {

namespace {

using quorvant_compare::ChangeKind;
using quorvant_compare::Comparison;
using quorvant_compare::Rect;
using quorvant_compare::Word;

// Words of one line per page; each word 10 units wide and tall, 5 apart, `page` lines deep.
std::vector<Word> words(std::initializer_list<std::pair<const char*, std::size_t>> list) {
    std::vector<Word> out;
    double x = 0;
    for (const auto& [text, page] : list) {
        out.push_back({text, page, {x, 700, x + 10, 710}});
        x += 15;
    }
    return out;
}

TEST(Compare, IdenticalWordsGiveNoChange) {
    const auto a = words({{"one", 0}, {"two", 0}, {"three", 1}});
    const auto c = quorvant_compare::compare(a, a);
    EXPECT_TRUE(c.changes.empty());
    EXPECT_EQ(c.old_words, 3u);
    EXPECT_EQ(c.new_words, 3u);
    EXPECT_EQ(quorvant_compare::report(c, "a.pdf", "b.pdf"),
              "Compare Report\n\nOld file: a.pdf\nNew file: b.pdf\n\n0 changes: 0 replaced, 0 "
              "inserted, 0 deleted.\n\nThe documents' text is identical.\n");
}

TEST(Compare, EmptyOldSideIsOneInsertionWithoutPlace) {
    const auto b = words({{"new", 2}, {"words", 2}});
    const auto c = quorvant_compare::compare({}, b);
    ASSERT_EQ(c.changes.size(), 1u);
    const auto& ch = c.changes[0];
    EXPECT_EQ(ch.kind, ChangeKind::Inserted);
    EXPECT_EQ(ch.new_side.text, "new words");
    EXPECT_EQ(ch.new_side.page, 2u);
    EXPECT_EQ(ch.old_side.text, "");
    EXPECT_EQ(ch.old_side.page, 0u);
    EXPECT_FALSE(ch.old_side.at);
    EXPECT_TRUE(ch.old_side.boxes.empty());
    EXPECT_EQ(quorvant_compare::report(c, "old.pdf", "new.pdf"),
              "Compare Report\n\nOld file: old.pdf\nNew file: new.pdf\n\n1 changes: 0 replaced, "
              "1 inserted, 0 deleted.\n\n1. Inserted (old page 1, new page 3)\n   New: new words\n");
}

TEST(Compare, DeletionAtTheEndIsPlacedAtTheLastNewWord) {
    const auto a = words({{"a", 0}, {"b", 1}, {"c", 1}, {"d", 1}});
    const auto b = words({{"a", 0}, {"b", 1}});
    const auto c = quorvant_compare::compare(a, b);
    ASSERT_EQ(c.changes.size(), 1u);
    const auto& ch = c.changes[0];
    EXPECT_EQ(ch.kind, ChangeKind::Deleted);
    EXPECT_EQ(ch.old_side.text, "c d");
    EXPECT_EQ(ch.old_side.page, 1u);
    EXPECT_FALSE(ch.old_side.at);
    ASSERT_TRUE(ch.new_side.at);
    EXPECT_EQ(*ch.new_side.at, b[1].rect);
    EXPECT_EQ(ch.new_side.page, 1u);
    EXPECT_TRUE(ch.new_side.boxes.empty());
}

TEST(Compare, InsertionIsPlacedAtTheOldWordAfterIt) {
    const auto a = words({{"a", 0}, {"c", 3}});
    const auto b = words({{"a", 0}, {"b", 1}, {"c", 3}});
    const auto c = quorvant_compare::compare(a, b);
    ASSERT_EQ(c.changes.size(), 1u);
    EXPECT_EQ(c.changes[0].kind, ChangeKind::Inserted);
    ASSERT_TRUE(c.changes[0].old_side.at);
    EXPECT_EQ(*c.changes[0].old_side.at, a[1].rect);
    EXPECT_EQ(c.changes[0].old_side.page, 3u);
    EXPECT_EQ(c.changes[0].new_side.page, 1u);
}

TEST(Compare, InterleavedEditsMakeOneReplacedChange) {
    const auto a = words({{"keep", 0}, {"b", 0}, {"c", 0}, {"end", 0}});
    const auto b = words({{"keep", 0}, {"x", 0}, {"y", 0}, {"z", 0}, {"end", 0}});
    const auto c = quorvant_compare::compare(a, b);
    ASSERT_EQ(c.changes.size(), 1u);
    EXPECT_EQ(c.changes[0].kind, ChangeKind::Replaced);
    EXPECT_EQ(c.changes[0].old_side.text, "b c");
    EXPECT_EQ(c.changes[0].new_side.text, "x y z");
    EXPECT_FALSE(c.changes[0].old_side.at);
    EXPECT_FALSE(c.changes[0].new_side.at);
}

// Pages are paired by the words they keep, never by a few words met by chance; the pages left
// over between two pairs are paired one to one from the first, and pairs out of order or past
// either end are not followed.
TEST(PagePairs, ByKeptWordsThenLeftOversInOrder) {
    using quorvant_compare::PagePair;
    // Old pages 0-3; the new document lacks page 1 and has a page of its own (new 2) after 2.
    const auto a = words({{"a1", 0}, {"a2", 0}, {"b1", 1}, {"b2", 1}, {"c1", 2}, {"c2", 2},
                          {"d1", 3}, {"d2", 3}, {"d3", 3}, {"d4", 3}});
    const auto b = words({{"a1", 0}, {"a2", 0}, {"c1", 1}, {"c2", 1}, {"x1", 2}, {"d1", 2},
                          {"y1", 2}, {"y2", 2}, {"y3", 2}, {"d1", 3}, {"d2", 3}, {"d3", 3},
                          {"d4", 3}});
    const auto c = quorvant_compare::compare(a, b);
    // New page 2 shares at most one word of five with old page 3: chance, not the same page.
    EXPECT_EQ(c.pages, (std::vector<PagePair>{{0, 0}, {2, 1}, {3, 3}}));
    using Of = std::vector<std::optional<std::size_t>>;
    EXPECT_EQ(quorvant_compare::old_page_of(c, 4, 4), (Of{0, 2, std::nullopt, 3}));
    // Pages without words on both sides between pairs are paired from the first; pairs past
    // the ends or out of order are skipped.
    Comparison hostile;
    hostile.pages = {{1, 1}, {0, 2}, {9, 3}, {4, 4}, {5, 99}};
    EXPECT_EQ(quorvant_compare::old_page_of(hostile, 6, 6), (Of{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(quorvant_compare::old_page_of(hostile, 3, 2), (Of{0, 1}));
    EXPECT_EQ(quorvant_compare::old_page_of(hostile, 0, 3), (Of{std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_TRUE(quorvant_compare::old_page_of(hostile, 4, 0).empty());
}

TEST(Report, ListsEveryChangeWithItsSides) {
    Comparison c;
    c.changes.push_back({{"gone", 0, {}, {}}, {"here", 1, {}, {}}, ChangeKind::Replaced});
    c.changes.push_back({{"", 4, {}, {}}, {"added words", 4, {}, {}}, ChangeKind::Inserted});
    c.changes.push_back({{"old", 6, {}, {}}, {"", 5, {}, {}}, ChangeKind::Deleted});
    EXPECT_EQ(quorvant_compare::report(c, "v1.pdf", "v2.pdf"),
              "Compare Report\n\nOld file: v1.pdf\nNew file: v2.pdf\n\n3 changes: 1 replaced, 1 "
              "inserted, 1 deleted.\n"
              "\n1. Replaced (old page 1, new page 2)\n   Old: gone\n   New: here\n"
              "\n2. Inserted (old page 5, new page 5)\n   New: added words\n"
              "\n3. Deleted (old page 7, new page 6)\n   Old: old\n");
}

TEST(Side, JoinsWordsIntoLineBoxes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        std::vector<Rect> rects;
        std::vector<Rect> boxes;
    };
    const std::vector<Row> rows = {
        {"one line", {{0, 0, 10, 10}, {15, 0, 30, 10}, {35, 1, 40, 12}}, {{0, 0, 40, 12}}},
        // Height 10: a gap under 20 joins, 20 starts a new box.
        {"gap just under", {{0, 0, 10, 10}, {29.9, 0, 40, 10}}, {{0, 0, 40, 10}}},
        {"gap of twice the height", {{0, 0, 10, 10}, {30, 0, 40, 10}}, {{0, 0, 10, 10}, {30, 0, 40, 10}}},
        // Height 2: the gap allowed is still 8.
        {"short words close", {{0, 0, 10, 2}, {17.9, 0, 20, 2}}, {{0, 0, 20, 2}}},
        {"short words apart", {{0, 0, 10, 2}, {18, 0, 20, 2}}, {{0, 0, 10, 2}, {18, 0, 20, 2}}},
        // The same line: lower edges less than half the height (at least 0.5) apart.
        {"baseline within", {{0, 0, 10, 10}, {12, 4.9, 20, 14.9}}, {{0, 0, 20, 14.9}}},
        {"baseline off", {{0, 0, 10, 10}, {12, 5, 20, 15}}, {{0, 0, 10, 10}, {12, 5, 20, 15}}},
        {"tiny height", {{0, 0, 10, 0.2}, {11, 0.49, 12, 0.6}}, {{0, 0, 12, 0.6}}},
        {"tiny height off", {{0, 0, 10, 0.2}, {11, 0.5, 12, 0.6}}, {{0, 0, 10, 0.2}, {11, 0.5, 12, 0.6}}},
        // A word may start up to 1 left of the box.
        {"slightly left", {{10, 0, 20, 10}, {9, 0, 12, 10}}, {{9, 0, 20, 10}}},
        {"left of the box", {{10, 0, 20, 10}, {8.9, 0, 12, 10}}, {{10, 0, 20, 10}, {8.9, 0, 12, 10}}},
        {"next line", {{0, 20, 10, 30}, {0, 0, 10, 10}}, {{0, 20, 10, 30}, {0, 0, 10, 10}}},
        // A NaN edge of a joining word leaves the box's value.
        {"nan right edge", {{0, 0, 10, 10}, {12, 0, nan, 10}}, {{0, 0, 10, 10}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Word> list;
        for (const auto& r : row.rects) list.push_back({"w", 0, r});
        std::vector<const Word*> refs;
        for (const auto& w : list) refs.push_back(&w);
        const auto s = quorvant_compare::side(refs, nullptr);
        ASSERT_EQ(s.boxes.size(), row.boxes.size());
        for (std::size_t i = 0; i < s.boxes.size(); ++i)
            for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(s.boxes[i][k], row.boxes[i][k]) << i << "," << k;
    }
}

TEST(Side, TextPageAndPlace) {
    const Word a{"alpha", 3, {0, 0, 1, 1}}, b{"beta", 4, {2, 0, 3, 1}}, n{"next", 7, {5, 5, 6, 6}};
    const Word* both[] = {&a, &b};
    const auto s = quorvant_compare::side(both, &n);
    EXPECT_EQ(s.text, "alpha beta");
    EXPECT_EQ(s.page, 3u);
    EXPECT_FALSE(s.at);
    const auto empty = quorvant_compare::side({}, &n);
    EXPECT_EQ(empty.page, 7u);
    ASSERT_TRUE(empty.at);
    EXPECT_EQ(*empty.at, n.rect);
    const auto none = quorvant_compare::side({}, nullptr);
    EXPECT_EQ(none.page, 0u);
    EXPECT_FALSE(none.at);
}

}  // namespace

}  // namespace changes_test
