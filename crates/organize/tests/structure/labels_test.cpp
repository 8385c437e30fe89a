// Page labels: number texts, the bounded tree reader, the writer and numbering pages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/support.hpp"
#include "quorvant_organize/labels.hpp"

namespace labels_test {

namespace {

using namespace organize_test;
namespace labels = quorvant_organize::labels;
using labels::LabelRange;
using labels::LabelStyle;
using Ranges = std::vector<LabelRange>;

// Checks the page label functions on documents built in memory: the text of a number, the
// arithmetic and limits of ranges, reading a number tree, writing one and renumbering pages. Most
// tests are tables whose rows run under SCOPED_TRACE, so a failure names its row. pages_doc builds
// the document, reason completes an expected error text, and read_back turns the stored ranges
// into one string. Tests that write look at the result through the reader, while those that expect
// a refusal also require that the document has no edits.
constexpr auto kDecimal = LabelStyle::Decimal;
constexpr auto kUpperRoman = LabelStyle::UpperRoman;
constexpr auto kLowerRoman = LabelStyle::LowerRoman;
constexpr auto kUpperLetters = LabelStyle::UpperLetters;
constexpr auto kLowerLetters = LabelStyle::LowerLetters;
constexpr auto kNone = LabelStyle::None;

// Error texts are compared whole, so the tables hold only the part after this heading. Errors
// about a missing page or page tree come without it, and their rows spell them out in full.
std::string reason(const std::string& why) {
    return "Page labels could not be processed: " + why;
}

// A document of `n` pages (objects 10 …) whose catalog carries `catalog_extra`, plus `more`.
Document pages_doc(int n, const std::string& catalog_extra, const std::string& more = {}) {
    // Objects 1 and 2 and the numbers from 10 up to 9 + n are taken. With ten pages that is 10 to
    // 19, so objects passed in `more` start at 30 or 100.
    std::string kids, body;
    for (int i = 0; i < n; ++i) {
        kids += std::to_string(10 + i) + " 0 R ";
        body += std::to_string(10 + i) +
                " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n";
    }
    return open_body("1 0 obj << /Type /Catalog /Pages 2 0 R " + catalog_extra + " >> endobj\n" +
                     "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) +
                     " >> endobj\n" + body + more);
}

TEST(LabelFormat, NumberTexts) {
    struct Row {
        LabelStyle style;
        std::uint32_t n;
        std::string want;
    };
    // Letters repeat instead of counting like digits: 27 is one past "Z" and gives "AA", 53 gives
    // "aaa". So 26624 = 26 × 1024 is exactly 1024 times "z", and 26625 would need 1025 letters.
    // Roman numerals gain one "m" per thousand and reach the same limit at 1024000. Zero has no
    // roman numeral and gives an empty text, while in letters it reads as "A".
    const Row rows[] = {
        {kDecimal, 0, "0"},
        {kDecimal, 4294967295u, "4294967295"},
        {kUpperRoman, 1994, "MCMXCIV"},
        {kLowerRoman, 4000, "mmmm"},
        {kLowerRoman, 0, ""},
        {kUpperLetters, 0, "A"},
        {kLowerLetters, 1, "a"},
        {kLowerLetters, 26, "z"},
        {kUpperLetters, 27, "AA"},
        {kLowerLetters, 52, "zz"},
        {kLowerLetters, 53, "aaa"},
        {kNone, 17, ""},
        {kLowerLetters, 26624, std::string(1024, 'z')},
        // Too long for a label: the digits instead.
        {kLowerLetters, 26625, "26625"},
        {kLowerRoman, 1024000, std::string(1024, 'm')},
        {kUpperRoman, 1024001, "1024001"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.n);
        EXPECT_EQ(labels::format(row.style, row.n), row.want);
    }
    // format falls back to digits when a text is too long; format_checked returns an error
    // instead. Its limit is an argument, yet the message names 1024 whatever limit was passed.
    // "12345" has five characters against 4, and 27 in letters has two against 1.
    EXPECT_EQ(labels::format_checked(kDecimal, 12345, 4).error().message(),
              reason("a label exceeds 1024 UTF-8 bytes"));
    EXPECT_EQ(labels::format_checked(kLowerLetters, 27, 1).error().message(),
              reason("a label exceeds 1024 UTF-8 bytes"));
    // The limit is inclusive: "viii" has four letters and fits a limit of 4.
    EXPECT_EQ(labels::format_checked(kLowerRoman, 8, 4).value(), "viii");
}

TEST(LabelRangeNumber, Limits) {
    // The number is the first number plus the distance from the start: page 7 in a range from page
    // 5 gives 10 + (7 - 5) = 12. A page before the start has no number, and a distance of 2^32 is
    // refused as well.
    const LabelRange decimal{"", 5, 10, kDecimal};
    EXPECT_EQ(decimal.number(7).value(), 12u);
    EXPECT_EQ(decimal.number(4).error().message(), reason("a page number is too large"));
    EXPECT_EQ(decimal.number(5 + (1ull << 32)).error().message(),
              reason("a page number is too large"));
    // The distance of 1 is fine here, but 4294967295 + 1 no longer fits 32 bits, so this is a
    // different error from the one for a page out of reach.
    const LabelRange high{"", 0, 4294967295u, kDecimal};
    EXPECT_EQ(high.number(1).error().message(), reason("a page number overflows"));
    // A range without numbers has no arithmetic to overflow.
    EXPECT_EQ((LabelRange{"", 5, 4294967295u, kNone}.number(1).value()), 4294967295u);
}

TEST(CheckSpans, LongestLabelAndOverflow) {
    // One-byte characters, so that the length of the string is its size in UTF-8. 1024 leaves no
    // room for a number, 1020 leaves room for four characters.
    const std::string p1024(1024, 'x');
    const std::string p1020(1020, 'x');
    struct Row {
        const char* name;
        Ranges ranges;
        std::uint64_t pages;
        std::string error;  // empty: passes
    };
    // A range ends at the next range's start or at the page count, and only labels that occur
    // count. So an overlong prefix on page 9 of a 3-page document passes, and so does any prefix
    // when there are no pages. In the block rows the range starts at page 500 with number 500:
    // 1800 pages end at number 1799, where 888 is the longest numeral and 1012 + 12 just fits,
    // while 2100 pages end at 2099 and take in 1888.
    const Row rows[] = {
        {"prefix of 1024 and a digit", {{p1024, 0, 1, kDecimal}}, 3, "a label exceeds 1024 UTF-8 bytes"},
        {"prefix of 1024 without numbers", {{p1024, 0, 1, kNone}}, 3, ""},
        {"prefix past the last page", {{"", 0, 1, kDecimal}, {p1024 + "y", 9, 1, kDecimal}}, 3, ""},
        {"prefix over 1024", {{p1024 + "y", 0, 1, kDecimal}}, 3, "a prefix exceeds 1024 UTF-8 bytes"},
        {"two pages from the largest number",
         {{"", 0, 4294967295u, kDecimal}}, 2, "a page number overflows"},
        {"one page at the largest number", {{"", 0, 4294967295u, kDecimal}}, 1, ""},
        {"the next range ends the span",
         {{"", 0, 4294967295u, kDecimal}, {"", 1, 1, kDecimal}}, 5, ""},
        // 888 (dccclxxxviii) is twelve letters: 1020 + 12 > 1024, while 1020 + 4 for 1…8 fits.
        {"roman up to 8", {{p1020, 0, 1, kLowerRoman}}, 8, ""},
        {"roman reaching 888", {{p1020, 0, 1, kLowerRoman}}, 888, "a label exceeds 1024 UTF-8 bytes"},
        // A whole thousand-block between the ends: 1888 is thirteen letters.
        {"roman over blocks", {{std::string(1012, 'x'), 500, 500, kUpperRoman}}, 2100, "a label exceeds 1024 UTF-8 bytes"},
        {"roman just within", {{std::string(1012, 'x'), 500, 500, kUpperRoman}}, 1800, ""},
        {"letters", {{std::string(1023, 'x'), 0, 1, kLowerLetters}}, 27, "a label exceeds 1024 UTF-8 bytes"},
        {"no pages", {{p1024 + "y", 0, 1, kDecimal}}, 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto checked = labels::check_spans(row.ranges, row.pages);
        // An empty error text marks a row that must pass; the message is printed if it does not.
        if (row.error.empty()) {
            EXPECT_TRUE(checked) << checked.error().message();
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().message(), reason(row.error));
        }
    }
    // A span of four billion pages is judged by its ends, not walked: its numerals pass 1024
    // letters long before its end.
    const Ranges huge{{"", 0, 1, kLowerRoman}};
    EXPECT_EQ(labels::check_spans(huge, 4'000'000'000ull).error().message(),
              reason("a label exceeds 1024 UTF-8 bytes"));
}

TEST(CheckedRanges, ReadsTheTree) {
    struct Row {
        const char* name;
        std::string catalog;
        std::string more;
        Ranges want;
    };
    // Several rows fix how odd values are read. /St 7.0 counts as 7, while 0, 1.5 and -3 fall back
    // to 1; unknown style names such as /Roman or /d give None. <FEFF00E9> is UTF-16 with a byte
    // order mark and comes out as the two UTF-8 bytes of "é". A first number beyond 32 bits is
    // clamped only where there is no style; with /S /D such a number is an error, as the next test
    // shows.
    const Row rows[] = {
        {"no labels", "", "", {}},
        {"styles and first numbers",
         "/PageLabels << /Nums [0 << /S /r >> 2 << /S /D /St 7.0 /P (A-) >> 4 << /S /Roman >>"
         " 5 << /S /d /St 0 >> 6 << /St 1.5 /S /A >> 7 << /St -3 /S /a >> 8 << /P <FEFF00E9> >>]"
         " >>",
         "",
         {{"", 0, 1, kLowerRoman},
          {"A-", 2, 7, kDecimal},
          {"", 4, 1, kNone},
          {"", 5, 1, kNone},
          {"", 6, 1, kUpperLetters},
          {"", 7, 1, kLowerLetters},
          {"\xc3\xa9", 8, 1, kNone}}},
        {"the later of two equal keys wins, past the end kept, odd element ignored",
         "/PageLabels << /Nums [0 << /S /D >> 0 << /S /R >> 40 << /S /a >> 50] >>", "",
         {{"", 0, 1, kUpperRoman}, {"", 40, 1, kLowerLetters}}},
        {"keys that are no page skip their entry",
         "/PageLabels << /Nums [-1 << /S /D >> (x) << /S /D >> 2.5 << /S /D >> 3.0 << /S /R >>]"
         " >>",
         "", {{"", 3, 1, kUpperRoman}}},
        {"kids in order, references followed, sorted by start",
         "/PageLabels 30 0 R",
         "30 0 obj << /Nums [5 31 0 R] /Kids [32 0 R 33 0 R] >> endobj\n"
         "31 0 obj 34 0 R endobj\n"
         "34 0 obj << /S /r /St 3 >> endobj\n"
         "32 0 obj << /Nums [0 << /S /D >>] >> endobj\n"
         "33 0 obj << /Nums 35 0 R >> endobj\n"
         "35 0 obj [7 << /P (x) >>] endobj\n",
         {{"", 0, 1, kDecimal}, {"", 5, 3, kLowerRoman}, {"x", 7, 1, kNone}}},
        {"a None range clamps its first number",
         "/PageLabels << /Nums [0 << /St 99999999999 >>] >>", "", {{"", 0, 4294967295u, kNone}}},
        {"nodes and labels of other kinds contribute nothing",
         "/PageLabels << /Nums [0 5 1 << /S /D >>] /Kids [7 (x) null] >>", "",
         {{"", 1, 1, kDecimal}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Two pages are enough although keys go up to 40, because the reader does not cut ranges
        // at the page count.
        auto doc = pages_doc(2, row.catalog, row.more);
        auto read = labels::checked_ranges(doc);
        ASSERT_TRUE(read) << read.error().message();
        // The reader returns the ranges by start page, whatever order the tree lists them in. In
        // the row with kids, the root's own entry for page 5 lands between the kids' entries for 0
        // and 7.
        EXPECT_EQ(*read, row.want);
    }
}

// A chain of `levels` nodes below the root, each the only kid of the one above (objects
// 100 …); the deepest holds `last`.
std::string nested(int levels, const std::string& last) {
    std::string out;
    // The loop includes `levels`, so it writes levels + 1 objects: nested(2, x) makes 100 point to
    // 101 and 101 to 102, which holds x. Object 100 is the root at depth 0.
    for (int i = 0; i <= levels; ++i) {
        out += std::to_string(100 + i) + " 0 obj << " +
               (i == levels ? last : "/Kids [" + std::to_string(101 + i) + " 0 R]") +
               " >> endobj\n";
    }
    return out;
}

TEST(CheckedRanges, HostileTreesFailWithTheirReason) {
    // The values are plain numbers that would yield no range, but the limit counts entries, so the
    // tree is refused all the same.
    std::string million = "/PageLabels << /Nums [";
    for (int i = 0; i < 1'000'000; ++i) million += "0 0 ";
    million += "] >>";
    // The same limit is reached through many small nodes instead of one long array, so a check of
    // each array alone would not do.
    std::string wide = "/PageLabels << /Kids [";
    for (int i = 0; i < 100'001; ++i) wide += "<< /Nums [0 1] >> ";
    wide += "] >>";
    // Each prefix of 1000 bytes is within the limit for one prefix; only the sum is too large. 4
    // MiB is 4194304 bytes, which 4194 prefixes still fit and 4195 exceed, so 4200 entries are
    // enough.
    std::string many_prefixes;
    const std::string long_prefix = "(" + std::string(1000, 'p') + ")";
    for (int i = 0; i < 4200; ++i)
        many_prefixes += std::to_string(i) + " << /P " + long_prefix + " >> ";

    struct Row {
        const char* name;
        std::string catalog;
        std::string more;
        std::string error;
    };
    // Some rows go just past a limit: 2051 raw bytes against 2050, and 4294967296, one more than
    // 32 bits hold. The decoded prefix has 1025 raw bytes, well under the raw limit, so only the
    // check after decoding can refuse it. A node listed twice is no cycle but gets the same error,
    // and an empty node at depth 33 is refused for its depth alone.
    const Row rows[] = {
        {"a million entries", million, "", "the number tree has too many entries"},
        {"too many kids", wide, "", "the number tree has too many entries"},
        {"a node listed twice", "/PageLabels << /Kids [30 0 R 30 0 R] >>",
         "30 0 obj << /Nums [0 << /S /D >>] >> endobj\n",
         "the number tree repeats a node or contains a cycle"},
        {"a cycle", "/PageLabels 30 0 R", "30 0 obj << /Kids [31 0 R] >> endobj\n"
         "31 0 obj << /Kids [30 0 R] >> endobj\n",
         "the number tree repeats a node or contains a cycle"},
        {"a reference to itself", "/PageLabels << /Nums 30 0 R >>", "30 0 obj 30 0 R endobj\n",
         "a number tree reference is cyclic or too deeply nested"},
        {"depth 32 with a kid", "/PageLabels 100 0 R", nested(33, ""),
         "the number tree is too deep"},
        {"40 levels", "/PageLabels 100 0 R", nested(40, "/Nums [0 << /S /D >>]"),
         "the number tree is too deep"},
        {"a raw prefix", "/PageLabels << /Nums [0 << /P (" + std::string(2051, 'x') + ") >>] >>",
         "", "a raw prefix exceeds 2050 bytes"},
        {"a decoded prefix", "/PageLabels << /Nums [0 << /P (" + std::string(1025, 'x') + ") >>] >>",
         "", "a decoded prefix exceeds 1024 UTF-8 bytes"},
        {"prefixes in total", "/PageLabels << /Nums [" + many_prefixes + "] >>", "",
         "decoded prefixes exceed 4 MiB in total"},
        {"a first number", "/PageLabels << /Nums [0 << /S /D /St 4294967296 >>] >>", "",
         "a first number exceeds the supported integer range"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = pages_doc(2, row.catalog, row.more);
        auto read = labels::checked_ranges(doc);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message(), reason(row.error));
    }
    // The deepest accepted level: 32 below the root, with an empty Kids array.
    auto deep = pages_doc(2, "/PageLabels 100 0 R", nested(32, "/Kids [] /Nums [1 << /S /R >>]"));
    // Together with the row for 33 levels this fixes the depth limit from both sides. The leaf
    // also shows that an empty Kids array does not keep Nums from being read.
    auto read = labels::checked_ranges(deep);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, (Ranges{{"", 1, 1, kUpperRoman}}));
}

// The ranges read back, or the error's text.
std::string read_back(const Document& doc) {
    // Each range becomes "start:style:prefix:first" and a space, with the style as its enum value
    // from 0 for decimal to 5 for None. A decimal range with prefix "A-" that starts at page 4
    // with 10 reads "4:0:A-:10 ". A document without ranges gives an empty string.
    auto read = labels::checked_ranges(doc);
    if (!read) return read.error().message();
    std::string out;
    for (const auto& r : *read)
        out += std::to_string(r.start) + ":" + std::to_string(std::to_underlying(r.style)) + ":" +
               r.prefix + ":" + std::to_string(r.first) + " ";
    return out;
}

TEST(SetPageLabelRanges, WritesOneFlatLeaf) {
    auto doc = pages_doc(4, "/PageLabels 30 0 R",
                         "30 0 obj << /Nums [0 << /S /D >>] >> endobj\n");
    // The ranges are out of order on purpose; the writer has to sort them, since the keys of a
    // number tree must ascend. One starts at page 9 of a 4-page document and is written all the
    // same.
    const Ranges ranges{{"B-", 2, 5, kUpperLetters}, {"", 0, 1, kLowerRoman}, {"", 3, 1, kNone},
                        {"\xc3\xa9", 9, 1, kDecimal}};
    ASSERT_TRUE(labels::set_page_label_ranges(doc, ranges));
    EXPECT_EQ(read_back(doc), "0:2::1 2:3:B-:5 3:5::1 9:0:\xc3\xa9:1 ");
    const Dict catalog = dict(doc, 1);
    // The catalog must refer to a new object. Object 30, the old tree, is neither reused nor
    // changed.
    const auto tree_ref = catalog.reference("PageLabels");
    ASSERT_TRUE(tree_ref);
    EXPECT_NE(tree_ref->num, 30u);
    const Dict tree = dict(doc, tree_ref->num);
    // Nums is the only key: one node holds everything, with no Kids below it. Its array has a key
    // and a label for each of the four ranges, hence 8 elements.
    EXPECT_EQ(tree.size(), 1u);
    const auto* nums = tree.get("Nums")->as_array();
    ASSERT_EQ(nums->size(), 8u);
    // The array alternates keys and label references, so element 3 belongs to the second range
    // after sorting, the one with "B-" at page 2. All three of its entries are needed, as none has
    // its default value.
    const Dict second = dict(doc, (*nums)[3].as_ref()->num);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second.entries()[0].first, "S");
    EXPECT_EQ(second.entries()[1].first, "P");
    EXPECT_EQ(second.entries()[2].first, "St");
    // Element 5 is the label for page 3. It has no style, no prefix and first number 1, all
    // defaults that are left out, so the dictionary is empty but still has to be there to end the
    // range before it.
    EXPECT_TRUE(dict(doc, (*nums)[5].as_ref()->num).empty());
    // The old tree stays, unreferenced.
    EXPECT_FALSE(doc.is_edited(30));

    // An empty list removes the key from the catalog instead of writing an empty tree.
    ASSERT_TRUE(labels::set_page_label_ranges(doc, {}));
    EXPECT_FALSE(dict(doc, 1).get("PageLabels"));
}

TEST(SetPageLabelRanges, RefusesBeforeWriting) {
    struct Row {
        const char* name;
        Ranges ranges;
        std::string error;
    };
    // 2^63 is one more than a signed 64-bit integer holds. For the first label, 1022 bytes and the
    // three digits of 999 make 1025. The 200000 ranges in the last row all share one start page
    // but are refused for their number, so that check comes before the one for unique starts.
    const Row rows[] = {
        {"equal starts", {{"", 2, 1, kDecimal}, {"", 2, 3, kLowerRoman}},
         reason("range start pages must be unique")},
        {"first number 0", {{"", 0, 0, kDecimal}},
         reason("range starts and first numbers must be valid positive PDF integers")},
        {"start beyond PDF integers", {{"", 1ull << 63, 1, kDecimal}},
         reason("range starts and first numbers must be valid positive PDF integers")},
        {"prefix", {{std::string(1025, 'x'), 0, 1, kNone}},
         reason("a prefix exceeds 1024 UTF-8 bytes")},
        {"first label", {{std::string(1022, 'x'), 0, 999, kDecimal}},
         reason("a label exceeds 1024 UTF-8 bytes")},
        {"overflow over two pages", {{"", 0, 4294967295u, kDecimal}},
         reason("a page number overflows")},
        {"too many", Ranges(200'000, LabelRange{}), reason("the number tree has too many entries")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = pages_doc(4, "");
        auto written = labels::set_page_label_ranges(doc, row.ranges);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message(), row.error);
        // All checks have to come before the first change, so a refused call leaves no edits
        // behind.
        EXPECT_TRUE(doc.edits().empty());
    }
    // The page tree is needed even for an empty list, which would otherwise only remove labels.
    auto no_tree = open_body("1 0 obj << /Type /Catalog >> endobj\n");
    EXPECT_EQ(labels::set_page_label_ranges(no_tree, {}).error().message(),
              "the document has no page tree");
}

TEST(NumberPages, RangesAfterNumbering) {
    struct Row {
        const char* name;
        std::string catalog;
        std::uint64_t from, to;
        LabelStyle style;
        std::string prefix;
        std::uint32_t first;
        std::string want;  // ranges read back; empty: no PageLabels
    };
    // Pages run from `from` to `to`, both zero-based and included, and the old numbering goes on
    // afterwards. With an A- range from page 4 that starts at 10, page 7 gets 10 + 3 = 13. Ranges
    // that continue the one before are merged: letters from page 3 reach "c" at page 5 by
    // themselves, so numbering that page from 3 changes nothing. A result of plain decimal numbers
    // from 1 is what a document shows without labels, so PageLabels goes.
    const Row rows[] = {
        {"pages 3 to 5 lower roman", "", 3, 5, kLowerRoman, "", 1,
         "0:0::1 3:2::1 6:0::7 "},
        {"decimal from 4 merges back", "", 3, 5, kDecimal, "", 4, ""},
        {"every page decimal from 1", "/PageLabels << /Nums [0 << /S /r >>] >>", 0, 9, kDecimal,
         "", 1, ""},
        {"first number 0 is 1", "", 0, 9, kUpperRoman, "", 0, "0:1::1 "},
        {"to the last page drops ranges past it",
         "/PageLabels << /Nums [0 << /S /D >> 4 << /S /a >> 40 << /S /R >>] >>", 2, 9,
         kNone, "X", 1, "0:0::1 2:5:X:1 "},
        {"the range in force continues after",
         "/PageLabels << /Nums [0 << /S /r >> 4 << /P (A-) /S /D /St 10 >>] >>", 5, 6, kDecimal,
         "", 1, "0:2::1 4:0:A-:10 5:0::1 7:0:A-:13 "},
        {"a range that starts later keeps the first pages",
         "/PageLabels << /Nums [3 << /S /a >>] >>", 5, 5, kLowerLetters, "", 3,
         "0:0::1 3:4::1 "},
        // Ranges without numbers merge by the same arithmetic, which their labels ignore.
        {"a None range does not run on by its number", "/PageLabels << /Nums [0 << /P (x) >>] >>",
         4, 4, kNone, "x", 1, "0:5:x:1 4:5:x:1 5:5:x:1 "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = pages_doc(10, row.catalog);
        auto done = labels::number_pages(doc, row.from, row.to, row.style, row.prefix, row.first);
        ASSERT_TRUE(done) << done.error().message();
        EXPECT_EQ(read_back(doc), row.want);
        // read_back gives an empty string both without a tree and with an empty one, so the
        // catalog is checked directly as well.
        if (row.want.empty()) {
            EXPECT_FALSE(dict(doc, 1).get("PageLabels"));
        }
    }
}

TEST(NumberPages, RefusesBeforeWriting) {
    struct Row {
        const char* name;
        std::string catalog;
        std::uint64_t from, to;
        std::string prefix;
        std::string error;
    };
    // Pages are counted from 0 in the call but from 1 in the message, so index 10 is reported as
    // page 11. In the last row only page 0 is renumbered, but the old range must continue on pages
    // 1 to 9; it would start there at 4294967291 and pass 4294967295 before the last page.
    const Row rows[] = {
        {"past the last page", "", 2, 10, "", "page 11 does not exist"},
        {"from after to", "", 5, 4, "", "page 6 does not exist"},
        {"prefix", "", 0, 1, std::string(1025, 'x'), reason("a prefix exceeds 1024 UTF-8 bytes")},
        {"unreadable tree", "/PageLabels << /Nums 30 0 R >>", 0, 1, "",
         reason("a number tree reference is cyclic or too deeply nested")},
        {"continuation overflows",
         "/PageLabels << /Nums [0 << /S /D /St 4294967290 >>] >>", 0, 0, "",
         reason("a page number overflows")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Object 30 refers to itself. It is in each row's document, but only the row with the
        // unreadable tree points to it.
        auto doc = pages_doc(10, row.catalog, "30 0 obj 30 0 R endobj\n");
        auto done = labels::number_pages(doc, row.from, row.to, kDecimal, row.prefix, 1);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().message(), row.error);
        EXPECT_TRUE(doc.edits().empty());
    }
}

}  // namespace

}  // namespace labels_test
