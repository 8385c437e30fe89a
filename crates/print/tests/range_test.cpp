// Page ranges: the typed syntax with labels, open ends and separators, the filter and the
// reversal, and the bound on how many pages one text may list.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_print/range.hpp"
#include "quorvant_print/service.hpp"

namespace range_test {

namespace {

namespace range = quorvant_print::range;
using quorvant_print::PrintError;
using range::Pages;
using range::Subset;

using Want = std::variant<Pages, PrintError>;
using Labels = std::vector<std::string>;

// Zero-based and inclusive at both ends: for ten pages "7-" must give span_of(6, 9). It cannot
// express a descending range, since from greater than to yields an empty list.
Pages span_of(std::uint64_t from, std::uint64_t to) {
    Pages out;
    for (std::uint64_t p = from; p <= to; ++p) out.push_back(p);
    return out;
}

// The alternative held by want decides the check: a page list demands success and equal pages, an
// error demands failure with that same error. A failed ASSERT returns from this helper only, so
// the table loops go on to their next row. The size in the failure message is read only when got
// unexpectedly holds a value.
void expect(const quorvant_core::Result<Pages, PrintError>& got, const Want& want) {
    if (const auto* pages = std::get_if<Pages>(&want)) {
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(*got, *pages);
    } else {
        ASSERT_FALSE(got) << "got " << got->size() << " pages";
        EXPECT_EQ(got.error(), std::get<PrintError>(want)) << got.error().message();
    }
}

TEST(SelectPages, Table) {
    struct Row {
        std::uint64_t count;
        std::optional<std::string> text;
        Labels labels;
        Subset subset;
        bool reverse;
        Want want;
    };
    // The label "1" sits at index 2 here, so typing 1 must give the third page. "5" matches no
    // label, is read as a page number and then exceeds the count of 4.
    const Labels roman{"i", "ii", "1", "2"};
    // These labels contain the range separator itself, so "A-1-A-3" can only be read by trying
    // each "-" and finding a label on both sides, here at the second one.
    const Labels dashed{"A-1", "A-2", "A-3"};
    // Typed numbers and the numbers inside out_of_range count from one, the wanted pages from
    // zero. Order and repeats are kept, so "1-3, 2" gives 0, 1, 2, 1. The first bad piece decides
    // the error: "2, 11, x" reports 11, not x. 18446744073709551615 still fits 64 bits and is out
    // of range, while one more does not fit and is not a page.
    const std::vector<Row> rows = {
        {10, "  ", {}, Subset::All, false, span_of(0, 9)},
        {10, std::nullopt, {}, Subset::All, false, span_of(0, 9)},
        {0, std::nullopt, {}, Subset::All, false, PrintError::no_pages()},
        {0, "", {}, Subset::All, false, PrintError::no_pages()},
        {10, "1-3, 2", {}, Subset::All, false, Pages{0, 1, 2, 1}},
        {10, "3-1", {}, Subset::All, false, Pages{2, 1, 0}},
        {10, "5-3", {}, Subset::All, false, Pages{4, 3, 2}},
        {10, "1,,3", {}, Subset::All, false, Pages{0, 2}},
        {10, "1; ;3;", {}, Subset::All, false, Pages{0, 2}},
        {10, "2;4,6", {}, Subset::All, false, Pages{1, 3, 5}},
        {10, "0", {}, Subset::All, false, PrintError::out_of_range(0, 10)},
        {10, "11", {}, Subset::All, false, PrintError::out_of_range(11, 10)},
        {10, "2, 11, x", {}, Subset::All, false, PrintError::out_of_range(11, 10)},
        {10, "+4", {}, Subset::All, false, Pages{3}},
        {10, "4.0", {}, Subset::All, false, PrintError::not_a_page("4.0")},
        {10, "four", {}, Subset::All, false, PrintError::not_a_page("four")},
        {10, " 1 2 ", {}, Subset::All, false, PrintError::not_a_page("1 2")},
        {10, "+", {}, Subset::All, false, PrintError::not_a_page("+")},
        {10, "\xd9\xa3", {}, Subset::All, false, PrintError::not_a_page("\xd9\xa3")},  // Arabic 3
        {10, "18446744073709551615", {}, Subset::All, false,
         PrintError::out_of_range(UINT64_MAX, 10)},
        {10, "18446744073709551616", {}, Subset::All, false,
         PrintError::not_a_page("18446744073709551616")},
        {10, "3-x", {}, Subset::All, false, PrintError::not_a_page("x")},
        {10, "--", {}, Subset::All, false, PrintError::not_a_page("-")},
        {10, "7-", {}, Subset::All, false, span_of(6, 9)},
        {10, "-3", {}, Subset::All, false, span_of(0, 2)},
        {10, "-", {}, Subset::All, false, span_of(0, 9)},
        {0, "-", {}, Subset::All, false, PrintError::no_pages()},
        {0, "5-", {}, Subset::All, false, PrintError::out_of_range(5, 0)},
        // U+00A0 and U+3000 are white space and trimmed; U+200B is not.
        {10, "4\u00a0", {}, Subset::All, false, Pages{3}},
        {10, "\u30002 - 3\u3000", {}, Subset::All, false, Pages{1, 2}},
        {10, "4\u200b", {}, Subset::All, false, PrintError::not_a_page("4\u200b")},
        {10, "2,3,4,5", {}, Subset::Odd, false, Pages{2, 4}},
        {10, "2,3,4,5", {}, Subset::Even, false, Pages{1, 3}},
        {10, "1", {}, Subset::Even, false, PrintError::no_pages()},
        // The filter looks at each page, not at its place in the list.
        {10, "5-1", {}, Subset::Odd, false, Pages{4, 2, 0}},
        {10, "1-3", {}, Subset::All, true, Pages{2, 1, 0}},
        {10, "1-6", {}, Subset::Even, true, Pages{5, 3, 1}},
        {4, "1", roman, Subset::All, false, Pages{2}},
        {4, "ii-2", roman, Subset::All, false, span_of(1, 3)},
        {4, "i", roman, Subset::All, false, Pages{0}},
        {4, "5", roman, Subset::All, false, PrintError::out_of_range(5, 4)},
        // A label list shorter than the document: the unlabelled pages go by number.
        {6, "ii, 6", {"i", "ii"}, Subset::All, false, Pages{1, 5}},
        {3, "A-2", dashed, Subset::All, false, Pages{1}},
        {3, "A-1-A-3", dashed, Subset::All, false, span_of(0, 2)},
        {3, "A-3 - A-1", dashed, Subset::All, false, Pages{2, 1, 0}},
        {3, "A-2-", dashed, Subset::All, false, span_of(1, 2)},
        {3, "-A-2", dashed, Subset::All, false, span_of(0, 1)},
        // No label on either side of any "-": the first "-" splits, and its error stands.
        {3, "1-2", dashed, Subset::All, false, span_of(0, 1)},
        {3, "A-4", dashed, Subset::All, false, PrintError::not_a_page("A")},
        // A label matched but its other end fails at every "-": the plain split decides.
        {3, "A-1-9", dashed, Subset::All, false, PrintError::not_a_page("A")},
        // Labels are only used when given: without them "A-1" is two ends.
        {3, "A-1", {}, Subset::All, false, PrintError::not_a_page("A")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.count << " pages, \"" << row.text.value_or("<none>")
                                          << "\", " << row.labels.size() << " labels");
        // The view points into the string held by the row, which outlives the call. The absent
        // case is passed on as nullopt and not as an empty text.
        expect(range::select_pages(row.count,
                                   row.text ? std::optional<std::string_view>(*row.text)
                                            : std::nullopt,
                                   row.labels, row.subset, row.reverse),
               row.want);
    }
}

TEST(SelectListed, ChecksThenFilters) {
    struct Row {
        std::uint64_t count;
        Pages indices;
        Subset subset;
        bool reverse;
        Want want;
    };
    // Indices come in from zero and go into errors from one, so index 5 is reported as 6.
    // UINT64_MAX has no successor, as adding one would wrap to 0, and is reported unchanged. Of
    // several bad indices the first is named: {1, 3, 9} reports 4. Odd and Even refer to the
    // one-based number, so index 0 is odd.
    const std::vector<Row> rows = {
        {3, {5}, Subset::All, false, PrintError::out_of_range(6, 3)},
        {3, {1, 3, 9}, Subset::All, false, PrintError::out_of_range(4, 3)},
        {3, {UINT64_MAX}, Subset::All, false, PrintError::out_of_range(UINT64_MAX, 3)},
        {3, {}, Subset::All, false, PrintError::no_pages()},
        {3, {2, 0, 2}, Subset::All, false, Pages{2, 0, 2}},
        {5, {0, 1, 2, 3}, Subset::Odd, true, Pages{2, 0}},
        {5, {0, 2}, Subset::Even, false, PrintError::no_pages()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.count << " pages, " << row.indices.size());
        expect(range::select_listed(row.count, row.indices, row.subset, row.reverse), row.want);
    }
}

TEST(PageOf, LabelsWinAndWhiteSpaceIsUnicode) {
    const Labels labels{"7", "x", "x"};
    // The label "7" is on the first page and wins over page number seven, which would be index 6.
    EXPECT_EQ(range::page_of("7", 9, labels).value(), 0u);
    EXPECT_EQ(range::page_of("x", 9, labels).value(), 1u);  // the first of two equal labels
    // After trimming, "+007" equals no label as text, so it is parsed as the number 7 and gives
    // index 6.
    EXPECT_EQ(range::page_of("\u2003 +007\u00a0", 9, labels).value(), 6u);
    // Labels are compared with their case, so "X" does not find "x".
    EXPECT_EQ(range::page_of("X", 9, labels).error(), PrintError::not_a_page("X"));
    // The error carries the trimmed text, here an empty one.
    EXPECT_EQ(range::page_of(" ", 9, {}).error(), PrintError::not_a_page(""));
    // A lone "-" means all pages to select_pages, but page_of reads a single page and refuses it.
    EXPECT_EQ(range::page_of("-", 9, {}).error(), PrintError::not_a_page("-"));
    EXPECT_EQ(range::page_of("10", 9, {}).error(), PrintError::out_of_range(10, 9));
}

// A comma follows the last piece too, so a caller can append one more piece directly. Left as it
// is, the trailing comma makes an empty piece, which the range syntax skips.
std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve((piece.size() + 1) * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
        out += ',';
    }
    return out;
}

TEST(SelectPages, RefusesTextsListingTooManyPages) {
    // About 40 KB of large ranges: refused at the 101st piece, before its pages are listed.
    const std::string hostile = repeated("1-10000", 5000);
    // "1-10000" and its comma take 8 characters, so 5000 pieces make exactly 40000.
    ASSERT_GE(hostile.size(), 40000u);
    auto got = range::select_pages(10000, hostile, {}, Subset::All, false);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), PrintError::not_a_page("1-10000"));

    // Exactly the bound is allowed.
    auto full = range::select_pages(10000, repeated("1-10000", 100), {}, Subset::All, false);
    // 100 pieces of 10000 pages list 1000000 pages, which must equal kPageBudget. The limit is
    // therefore inclusive, and changing the constant means changing these repeat counts.
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), range::kPageBudget);

    // The piece that passes is named, also when it is a single page or a reversed range.
    auto one_more = range::select_pages(10000, repeated("10000-1", 100) + "5", {}, Subset::All,
                                        false);
    // The reversed ranges use up the whole budget, so the single page 5 is the one too many. It is
    // a valid page number, yet the refusal is a not_a_page error that quotes the piece.
    ASSERT_FALSE(one_more);
    EXPECT_EQ(one_more.error(), PrintError::not_a_page("5"));
}

TEST(Service, SelectsThroughTheLibrary) {
    auto service = quorvant_print::default_service();
    // The same rules must hold when called through the service interface: a descending range stays
    // descending, and a reversed list of indices 1, 2 comes back as 2, 1.
    expect(service->select_pages(5, "5-3", {}, Subset::All, false), Pages{4, 3, 2});
    expect(service->select_listed(5, Pages{1, 2}, Subset::All, true), Pages{2, 1});
    const auto doc = quorvant_cos::document::Document::new_empty();
    auto imposed = service->impose(doc, {}, {});
    // An empty document leaves nothing to place, which is reported as an error and not as an empty
    // result.
    ASSERT_FALSE(imposed);
    EXPECT_EQ(imposed.error(), PrintError::no_pages());
}

}  // namespace

}  // namespace range_test
