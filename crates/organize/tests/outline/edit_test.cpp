/*
 * Runs the outline editing functions on small hand-written PDF bodies and compares the document
 * afterwards with an expected shape, error text or set of stored objects. Table-driven tests open
 * a fresh document for each row, apply one edit, then check the answered path, the outline
 * rendered by `describe` and the links through `expect_consistent`. Other tests make several edits
 * on one document, so there the order of calls matters. The later tests use damaged or very deep
 * outlines, where item objects are read directly to see what was written.
 */
#include "quorvant_organize/outline.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace edit_test_file {

namespace {

using namespace quorvant_organize;
using namespace outline_test;
using outline::Path;

// Three pages (3, 4, 5) and a consistent outline:
//   A (open) { A1 }   B (GoTo action, italic)   C (closed) { C1, C2 }
const char* kOutline =
    "1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >> endobj\n"
    "3 0 obj << /Type /Page >> endobj\n"
    "4 0 obj << /Type /Page >> endobj\n"
    "5 0 obj << /Type /Page >> endobj\n"
    "10 0 obj << /Type /Outlines /First 11 0 R /Last 13 0 R /Count 4 >> endobj\n"
    "11 0 obj << /Title (A) /Parent 10 0 R /Next 12 0 R /Dest [3 0 R /Fit] /First 14 0 R"
    " /Last 14 0 R /Count 1 >> endobj\n"
    "14 0 obj << /Title (A1) /Parent 11 0 R /Dest [4 0 R /Fit] >> endobj\n"
    "12 0 obj << /Title (B) /Parent 10 0 R /Prev 11 0 R /Next 13 0 R"
    " /A << /S /GoTo /D [4 0 R /Fit] >> /F 1 /C [1.0 0.0 0.0] >> endobj\n"
    "13 0 obj << /Title (C) /Parent 10 0 R /Prev 12 0 R /First 15 0 R /Last 16 0 R /Count -2 >>"
    " endobj\n"
    "15 0 obj << /Title (C1) /Parent 13 0 R /Next 16 0 R >> endobj\n"
    "16 0 obj << /Title (C2) /Parent 13 0 R /Prev 15 0 R >> endobj\n";

// The number before the bar is the root's /Count, and the signed number after a title is that
// item's own /Count. Here the root counts A, A1, B and C, which makes 4. C is closed, so its -2
// says that two items are hidden and adds nothing to the root.
constexpr const char* kBefore = "4|A+1{A1},B,C-2{C1,C2}";

using Edit = std::function<outline::Result<Path>(Document&)>;

// Binds the arguments now and runs the edit later, when a row's document is open. Rows are told
// apart by where "N" lands, so title and position stay fixed.
Edit add(Path parent, std::uint64_t at, std::uint64_t page = 0) {
    // The path is captured by value because the returned function outlives this call; a reference
    // to `parent` would dangle by the time the row runs.
    return [=](Document& d) { return outline::add_bookmark_at(d, parent, at, "N", page, {}, {}); };
}
// `at` is the index among the new siblings once the item has been taken out. With A, B, C, moving
// [0] to index 2 therefore gives B, C, A and not B, A, C.
Edit move(Path from, Path to, std::uint64_t at) {
    return [=](Document& d) { return outline::move_bookmark(d, from, to, at); };
}
// A deletion has no resulting path to answer, so success is mapped to an empty path to fit the
// `Edit` signature. That is why the delete rows expect `{}`.
Edit del(Path at) {
    return [=](Document& d) -> outline::Result<Path> {
        auto r = outline::delete_bookmark(d, at);
        if (!r) return std::unexpected(r.error());
        return Path{};
    };
}

// Covers how a change spreads through the counts above it. Adding N under closed C opens C, so its
// -2 becomes +3 and the root goes from 4 to 4 + 3 = 7. An index past the end is clamped to an
// append, as 99 answers [3].
TEST(OutlineEdits, KeepLinksAndCountsConsistent) {
    struct Row {
        const char* name;
        Edit edit;
        Path path;         // the path the edit answers
        const char* shape; // the outline afterwards
    };
    // The answered path is the one valid after the edit. Moving A from [0] under [2] removes an
    // earlier sibling of C, so C becomes [1] and the moved item is answered as [1, 0]. C then
    // counts A, A1, C1 and C2, hence +4, and the root counts 6.
    const Row rows[] = {
        {"add past the end appends", add({}, 99), {3}, "5|A+1{A1},B,C-2{C1,C2},N"},
        {"add first", add({}, 0), {0}, "5|N,A+1{A1},B,C-2{C1,C2}"},
        {"add under a closed item opens it", add({2}, 1), {2, 1}, "7|A+1{A1},B,C+3{C1,N,C2}"},
        {"add under a leaf", add({0, 0}, 0), {0, 0, 0}, "5|A+2{A1+1{N}},B,C-2{C1,C2}"},
        {"delete the only child", del({0, 0}), {}, "3|A,B,C-2{C1,C2}"},
        {"delete an item with children", del({2}), {}, "3|A+1{A1},B"},
        {"delete the first", del({0}), {}, "2|B,C-2{C1,C2}"},
        {"move [0] under [2]: the parent path shifts",
         move({0}, {2}, 0),
         {1, 0},
         "6|B,C+4{A+1{A1},C1,C2}"},
        {"move to its own place", move({1}, {}, 1), {1}, kBefore},
        {"move the first of three to the end", move({0}, {}, 2), {2}, "4|B,C-2{C1,C2},A+1{A1}"},
        {"move out of a closed parent", move({2, 1}, {}, 0), {0}, "5|C2,A+1{A1},B,C-1{C1}"},
        {"move within a closed parent keeps it closed",
         move({2, 1}, {2}, 0),
         {2, 0},
         "4|A+1{A1},B,C-2{C2,C1}"},
        {"move the last child away", move({0, 0}, {1}, 5), {1, 0}, "4|A,B+1{A1},C-2{C1,C2}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from the shape in `kBefore`; sharing one document would make each
        // expected shape depend on the rows above it.
        auto doc = open(kOutline);
        auto r = row.edit(doc);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, row.path);
        EXPECT_EQ(describe(doc), row.shape);
        expect_consistent(doc);
    }
}

// Pins both the wording of each refusal and the order of the checks. Several rows hold two faults
// at once, and the expected text shows which one is reported first.
TEST(OutlineEdits, RefusalsComeBeforeAnyWrite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* text;
        std::function<outline::Result<void>(Document&)> edit;
    };
    // The edits answer different result types, while a row needs one. This keeps the error and
    // discards the value, so all refusals can be compared in the same loop.
    auto drop = [](auto r) -> outline::Result<void> {
        if (!r) return std::unexpected(r.error());
        return {};
    };
    // The rows at [9] show that position and page are checked before the parent path is resolved.
    // Page arguments count from 0 and messages from 1, so index 3 in this three-page document is
    // reported as page 4. Moving the empty path counts as moving into itself, since it is a prefix
    // of every target.
    const Row rows[] = {
        {"the title must not be empty",
         [&](Document& d) { return drop(outline::add_bookmark_at(d, {}, 0, " \t\n", 0, {}, {})); }},
        {"the title must not be empty",
         [](Document& d) { return outline::rename_bookmark(d, {0}, "\xC2\xA0 "); }},
        {"a bookmark's position must be a finite number",
         [&](Document& d) { return drop(outline::add_bookmark_at(d, {9}, 0, "x", 0, inf, {})); }},
        {"page 4 does not exist",
         [&](Document& d) { return drop(outline::add_bookmark_at(d, {9}, 0, "x", 3, {}, {})); }},
        {"there is no bookmark at [9]",
         [&](Document& d) { return drop(outline::add_bookmark_at(d, {9}, 0, "x", 0, {}, {})); }},
        {"a bookmark cannot be moved inside itself",
         [&](Document& d) {
             // The target parent [0, 0] lies below the moved item [0]. Carrying this out would cut
             // the subtree off from the root and make it its own ancestor.
             return drop(outline::move_bookmark(d, {0}, {0, 0}, 0));
         }},
        {"a bookmark cannot be moved inside itself",
         [&](Document& d) { return drop(outline::move_bookmark(d, {2}, {2}, 0)); }},
        {"a bookmark cannot be moved inside itself",
         [&](Document& d) { return drop(outline::move_bookmark(d, {}, {1}, 0)); }},
        {"there is no bookmark at [3]",
         [&](Document& d) { return drop(outline::move_bookmark(d, {3}, {}, 0)); }},
        {"page 4 does not exist",
         [](Document& d) { return outline::set_bookmark_page(d, {0}, 3); }},
        {"there is no bookmark at [0, 1]",
         [](Document& d) {
             return outline::set_bookmark_page(d, {0, 1}, 0);
         }},
        {"a bookmark's colour must be three numbers from 0 to 1",
         [](Document& d) {
             // There is no item [7] either, so the message shows that the colour is checked before
             // the path.
             return outline::set_bookmark_color(d, {7}, std::array{1.0, 0.5, 2.0});
         }},
        {"a bookmark's colour must be three numbers from 0 to 1",
         [&](Document& d) {
             // Comparisons with NaN are false, so a check written only as "below 0 or above 1"
             // would let it through; this row holds the range check to refusing it.
             return outline::set_bookmark_color(d, {0}, std::array{nan, 0.0, 0.0});
         }},
        {"a bookmark's colour must be three numbers from 0 to 1",
         [](Document& d) {
             return outline::set_bookmark_color(d, {0}, std::array{0.0, -0.1, 0.0});
         }},
        {"there is no bookmark at [5]",
         [](Document& d) { return outline::set_bookmark_style(d, {5}, 1, 1); }},
        {"this document has no tagged headings to make bookmarks from",
         [&](Document& d) { return drop(outline::add_bookmark_tree(d, "Untitled", {})); }},
        {"page 10 does not exist",
         [&](Document& d) {
             // The first entry is fine and only the second names a missing page. All entries must
             // therefore be checked before the first item is created, or the document would be
             // left with part of the tree.
             return drop(
                 outline::add_bookmark_tree(d, "Untitled", {{"a", 0, {}, 1}, {"b", 9, {}, 1}}));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto doc = open(kOutline);
        auto r = row.edit(doc);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), row.text);
        // An edit that wrote something and then failed would show up here, even if it had restored
        // the old values.
        EXPECT_TRUE(doc.modified_objects().empty());
    }
}

// The edits build on one another in a single document, so later expectations depend on what
// earlier calls left in items 12 and 14.
TEST(OutlineEdits, TitlesPagesColoursAndStyles) {
    auto doc = open(kOutline);
    // Titles are stored exactly as given; text outside ASCII as UTF-16.
    ASSERT_TRUE(outline::rename_bookmark(doc, {1}, "  spaced  "));
    EXPECT_EQ(*dict(doc, {12, 0}).get("Title"), Object::string("  spaced  "));
    ASSERT_TRUE(outline::rename_bookmark(doc, {1}, "\xC3\x9C"));
    // The bytes C3 9C are U+00DC, stored as the byte order mark FE FF followed by 00 DC. The
    // explicit length 4 is needed because the literal contains a zero byte, at which the string
    // would otherwise end.
    EXPECT_EQ(dict(doc, {12, 0}).get("Title")->as_string()->bytes,
              std::string("\xFE\xFF\x00\xDC", 4));
    // A stray byte that is no UTF-8 is not read as the space its Latin-1 value would be.
    for (const char* stray : {"\xA0", "\x85 "})
        EXPECT_TRUE(outline::rename_bookmark(doc, {1}, stray)) << stray;

    // A new target replaces the action.
    ASSERT_TRUE(outline::set_bookmark_page(doc, {1}, 2));
    // Page index 2 is object 5. With no position given, the three /XYZ operands are null, which in
    // PDF leaves the viewer's current position and zoom unchanged.
    EXPECT_EQ(*dict(doc, {12, 0}).get("Dest"),
              Object(quorvant_cos::Array{Object(ObjRef{5, 0}), Object::name("XYZ"), Object::null(),
                                         Object::null(), Object::null()}));
    EXPECT_FALSE(dict(doc, {12, 0}).get("A"));
    // The listing is in pre-order: A, A1, B. Index 2 is therefore B, the item at path [1].
    EXPECT_EQ(outline::list(doc, 9, 0, 9).second[2].page, 2u);

    // Black and none remove /C; other colours are written as reals.
    ASSERT_TRUE(outline::set_bookmark_color(doc, {0, 0}, std::array{0.2, 0.0, 1.0}));
    EXPECT_EQ(*dict(doc, {14, 0}).get("C"),
              Object(quorvant_cos::Array{Object::real(0.2), Object::real(0.0), Object::real(1.0)}));
    ASSERT_TRUE(outline::set_bookmark_color(doc, {0, 0}, std::array{0.0, 0.0, 0.0}));
    EXPECT_FALSE(dict(doc, {14, 0}).get("C"));
    ASSERT_TRUE(outline::set_bookmark_color(doc, {1}, std::nullopt));
    EXPECT_FALSE(dict(doc, {12, 0}).get("C"));

    // Bold set, italic kept: /F 1 becomes 3; other bits stay; no bit left removes /F.
    struct Style {
        // For each argument 0 clears the style and 2 leaves it as it is; 1 sets it, and so does
        // the 7 used below. In /F, italic is bit value 1 and bold is 2.
        std::uint8_t bold, italic;
        std::optional<std::int64_t> flags;
    };
    // Each row starts from the flags left by the one before. From 1, setting bold gives 3;
    // clearing italic gives 2; clearing bold leaves 0, so /F is removed; then 7 and 1 set both
    // again, giving 3.
    for (auto [bold, italic, flags] : {Style{1, 2, 3}, Style{2, 0, 2}, Style{0, 2, std::nullopt},
                                       Style{7, 1, 3}, Style{0, 0, std::nullopt}}) {
        ASSERT_TRUE(outline::set_bookmark_style(doc, {1}, bold, italic));
        EXPECT_EQ(dict(doc, {12, 0}).integer("F"), flags);
    }
    // Puts a bit beside the two style bits. Clearing italic must take 9 to 8, which shows that
    // only the style bits are masked and that /F stays while another bit is set.
    ASSERT_TRUE(outline::put(doc, {12, 0}, "F", Object::integer(8 + 1)));
    ASSERT_TRUE(outline::set_bookmark_style(doc, {1}, 2, 0));
    EXPECT_EQ(dict(doc, {12, 0}).integer("F"), 8);
}

// An edit that would write what is already there must store nothing, so unchanged objects do not
// end up among the modified ones.
TEST(OutlineEdits, StoreOnlyTheObjectsThatChange) {
    auto doc = open(kOutline);
    // Each of these five calls asks for the present state: the same title, no style on C, the same
    // red on B, counts that are already right, and B moved to its own index.
    ASSERT_TRUE(outline::rename_bookmark(doc, {0}, "A"));
    ASSERT_TRUE(outline::set_bookmark_style(doc, {2}, 0, 0));
    ASSERT_TRUE(outline::set_bookmark_color(doc, {1}, std::array{1.0, 0.0, 0.0}));
    ASSERT_TRUE(outline::recount(doc));
    ASSERT_TRUE(outline::move_bookmark(doc, {1}, {}, 1));
    EXPECT_EQ(doc.modified_objects(), std::vector<std::uint32_t>{});

    // Appending touches the new item, its new previous sibling and the root, nothing else.
    auto path = outline::add_bookmark_at(doc, {}, 3, "N", 1, 72.0, 700.0);
    ASSERT_TRUE(path);
    auto changed = doc.modified_objects();
    // The modified numbers are sorted so that they can be checked by index. The new item gets a
    // number above the existing ones, the highest being 16, so it comes last.
    std::sort(changed.begin(), changed.end());
    ASSERT_EQ(changed.size(), 3u);
    EXPECT_EQ(changed[0], 10u);
    EXPECT_EQ(changed[1], 13u);
    const ObjRef added{changed[2], 0};
    // Index 2 of the /XYZ array is the left coordinate, after the page reference and the name.
    EXPECT_EQ(dict(doc, added).get("Dest")->as_array()->at(2), Object::real(72.0));
}

TEST(OutlineEdits, AddingToADocumentWithoutOutlineMakesTheRoot) {
    auto doc = open("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                    "3 0 obj << /Type /Page >> endobj\n");
    // Index 5 is past the end of an empty level and is clamped to 0. The root must be created and
    // linked from the catalog before the item can hang from it.
    auto r = outline::add_bookmark_at(doc, {}, 5, "First", 0, {}, {});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, Path{0});
    EXPECT_EQ(describe(doc), "1|First");
    expect_consistent(doc);
}

// A heading goes under the nearest earlier heading of a lower level, or directly under "Untitled"
// if there is none. In 2, 3, 1, 3 the level 1 heading ends the first branch, and the last 3 nests
// straight under it although level 2 is skipped.
TEST(OutlineEdits, HeadingsNestByLevel) {
    struct Row {
        std::vector<std::uint8_t> levels;
        const char* shape;
    };
    const Row rows[] = {
        {{1, 2, 2, 1}, "9|Untitled+4{h0+2{h1,h2},h3},A+1{A1},B,C-2{C1,C2}"},
        {{3, 1}, "7|Untitled+2{h0,h1},A+1{A1},B,C-2{C1,C2}"},
        {{2, 3, 1, 3}, "9|Untitled+4{h0+1{h1},h2+1{h3}},A+1{A1},B,C-2{C1,C2}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shape);
        auto doc = open(kOutline);
        std::vector<OutlineEntry> entries;
        for (std::size_t i = 0; i < row.levels.size(); ++i)
            entries.push_back({"h" + std::to_string(i), i % 3, std::nullopt, row.levels[i]});
        // Only the first entry carries a structure element, so the checks below can tell an item
        // with /SE from one without. The "Untitled" item has neither a page nor an element and is
        // items[0], which puts h0 at items[1].
        entries[0].element = ObjRef{40, 0};
        auto r = outline::add_bookmark_tree(doc, "Untitled", entries);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, Path{0});
        EXPECT_EQ(describe(doc), row.shape);
        expect_consistent(doc);
        auto items = outline::list(doc, 9, 0, 99).second;
        EXPECT_EQ(items[0].page, std::nullopt);
        EXPECT_EQ(items[1].page, 0u);
        EXPECT_EQ(dict(doc, items[1].object).reference("SE"), (ObjRef{40, 0}));
        EXPECT_FALSE(dict(doc, items[2].object).get("SE"));
    }
}

TEST(OutlineEdits, DamagedOutlinesEndInBoundedTime) {
    // The top-level chain loops (13 → 11) and 12 shares its child 14 with 11: recount and the
    // edits see each item once and rewrite the chains they touch.
    auto doc = open("1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [3 0 R] >> endobj\n"
                    "3 0 obj << /Type /Page >> endobj\n"
                    "10 0 obj << /First 11 0 R /Count 99 >> endobj\n"
                    "11 0 obj << /Title (a) /Next 12 0 R /First 14 0 R /Count 5 >> endobj\n"
                    "12 0 obj << /Title (b) /Next 13 0 R /First 14 0 R /Count 5 >> endobj\n"
                    "13 0 obj << /Title (c) /Next 11 0 R /Count 3.0 >> endobj\n"
                    "14 0 obj << /Title (d) /Next 14 0 R >> endobj\n");
    ASSERT_TRUE(outline::recount(doc));
    // The root counts a, its open child d, b and c, which makes 4; the stored 99 plays no part in
    // the result.
    EXPECT_EQ(dict(doc, {10, 0}).integer("Count"), 4);
    EXPECT_EQ(dict(doc, {11, 0}).integer("Count"), 1);
    EXPECT_FALSE(dict(doc, {12, 0}).get("Count")); // its child was met under 11 already
    EXPECT_FALSE(dict(doc, {13, 0}).get("Count"));
    ASSERT_TRUE(outline::add_bookmark_at(doc, {}, 9, "e", 0, {}, {}));
    // The top-level chain is rewritten without its loop; b still names d, which counts under a.
    EXPECT_EQ(describe(doc), "5|a+1{d},b{d},c,e");
    // Item 13 used to point back to 11. Its /Next must now be the appended item, which
    // `resolve_path` finds at [3], the first half of the pair being the item itself.
    EXPECT_EQ(dict(doc, {13, 0}).reference("Next"), outline::resolve_path(doc, {3}).value().first);
}

TEST(OutlineEdits, AnOutlineObjectThatIsNoDictionaryIsReported) {
    auto doc = open("1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [3 0 R] >> endobj\n"
                    "3 0 obj << /Type /Page >> endobj\n"
                    "10 0 obj [1 2 3] endobj\n");
    // Reading treats an unusable root as an empty outline, while editing has to report it, since
    // there is no dictionary to write the links into.
    EXPECT_TRUE(outline::list(doc, 9, 0, 9).second.empty());
    auto r = outline::add_bookmark_at(doc, {}, 0, "x", 0, {}, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, OutlineError::Kind::Cos);
    EXPECT_EQ(r.error().message(), quorvant_cos::CosError::not_dictionary({10, 0}).message());

    // A catalog that is no dictionary cannot take a new root.
    auto bad = open("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [] >> endobj\n");
    // The catalog is replaced after opening. `container` must then create a root but cannot link
    // it, and the error names object 1, not the outline.
    bad.set(1, 0, Object(quorvant_cos::Array{}));
    EXPECT_EQ(outline::container(bad, {}).error().message(),
              quorvant_cos::CosError::not_dictionary({1, 0}).message());
}

TEST(OutlineEdits, DeepAndLongOutlinesNeedNoRecursion) {
    // A chain 100,000 levels deep, each item the only child of the one before.
    auto doc = open("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [3 0 R] >> endobj\n"
                    "3 0 obj << /Type /Page >> endobj\n");
    constexpr std::uint32_t kDepth = 100'000;
    const ObjRef root = outline::container(doc, {}).value();
    // Taken after the root is made, so the items get consecutive numbers from here. Each one can
    // then name its child as `first + i + 1` before that child exists; the assertion in the loop
    // guards this.
    const std::uint32_t first = doc.next_num();
    for (std::uint32_t i = 0; i < kDepth; ++i) {
        Dict d;
        d.set("Title", Object::string("x"));
        if (i + 1 < kDepth) d.set("First", Object(ObjRef{first + i + 1, 0}));
        // A positive count marks the item as open. The value itself is wrong for nearly all items,
        // which gives `recount` something to correct.
        d.set("Count", Object::integer(1));
        ASSERT_EQ(doc.add(Object(std::move(d))).num, first + i);
    }
    ASSERT_TRUE(outline::put(doc, root, "First", Object(ObjRef{first, 0})));
    auto items = outline::list(doc, std::numeric_limits<std::uint64_t>::max(), 0,
                               std::numeric_limits<std::uint64_t>::max())
                     .second;
    // Listing stops entering levels at its limit; editing reaches every level.
    ASSERT_EQ(items.size(), outline::kMaxListedLevels);
    // Parentheses matter here: they build a path of that many zeros, while braces would build the
    // two-element path of the limit and 0.
    EXPECT_EQ(items.back().path, Path(outline::kMaxListedLevels, 0));
    ASSERT_TRUE(outline::recount(doc));
    // Every item is open, so the root counts all 100,000 and the first item the 99,999 below it.
    // The deepest item has no children, so its /Count is removed.
    EXPECT_EQ(dict(doc, root).integer("Count"), kDepth);
    EXPECT_EQ(dict(doc, {first, 0}).integer("Count"), kDepth - 1);
    EXPECT_FALSE(dict(doc, {first + kDepth - 1, 0}).get("Count"));
    // The path of 100,000 zeros leads to the deepest item, far beyond what listing returns.
    // Removing it must lower the count of every ancestor, up to the root.
    ASSERT_TRUE(outline::delete_bookmark(doc, Path(kDepth, 0)));
    EXPECT_EQ(dict(doc, root).integer("Count"), kDepth - 1);
}

} // namespace

}  // namespace edit_test_file
