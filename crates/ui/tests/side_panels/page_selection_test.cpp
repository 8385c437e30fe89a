// Typed page ranges: what they select, the first item that fails and why, and the normal form
// they are written back in.

#include "quorvant_ui/panels/page_selection_ui.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace page_selection_test {

namespace {

namespace ps = quorvant_ui::panels::page_selection_ui;
using quorvant_print::error::PrintError;

// Joins the copies with commas between them and none at the end, so repeated("2", 3) gives
// "2,2,2". A trailing comma would add an empty item, which parse reports as an error.
std::string repeated(const std::string& item, int copies) {
    std::string s;
    for (int i = 0; i < copies; ++i) s += (i ? "," : "") + item;
    return s;
}

// Typed pages count from 1 and the expected ones from 0, in ascending order without duplicates, so
// "3, 1-2,2" gives 0, 1, 2.
TEST(PageSelection, ParseTable) {
    using Pages = std::vector<std::uint64_t>;
    using Want = std::variant<Pages, PrintError>;
    // The error expected for this text quotes é and 79 digits: 80 characters but 81 bytes, so the
    // quote is cut by characters, not bytes.
    const std::string long_text = "\xc3\xa9" + std::string(16383, '1');  // 16,385 bytes
    struct Row {
        std::uint64_t pages;
        std::string text;
        Want want;
    };
    // The two repeated rows bracket a bound that applies before duplicates merge: 1,000 items
    // pass, and one more fails although it would add no new page. A range splits at its first
    // hyphen, so "1-2-3" blames "2-3".
    const Row rows[] = {
        {10, "", Pages{}},
        {10, "  \t ", Pages{}},
        {10, "1-3, 5", Pages{0, 1, 2, 4}},
        {10, "10-8", Pages{7, 8, 9}},
        {10, "+2", Pages{1}},
        {10, "007", Pages{6}},
        {10, "3, 1-2,2", Pages{0, 1, 2}},
        {10, "9-7; 5", Pages{4, 6, 7, 8}},
        {10, " 2 -\t4 ", Pages{1, 2, 3}},
        {10, "0", PrintError::out_of_range(0, 10)},
        {10, "11", PrintError::out_of_range(11, 10)},
        {10, "2-11", PrintError::out_of_range(11, 10)},
        {10, "1,", PrintError::not_a_page("")},
        {10, "x - 5", PrintError::not_a_page("x ")},
        {10, "1-2-3", PrintError::not_a_page("2-3")},
        {10, "-3", PrintError::not_a_page("")},
        {10, "1 2", PrintError::not_a_page("1 2")},
        {10, "+", PrintError::not_a_page("+")},
        {10, "99999999999999999999", PrintError::not_a_page("99999999999999999999")},
        {10, "x, 0", PrintError::not_a_page("x")},
        {0, "1", PrintError::out_of_range(1, 0)},
        {1000, repeated("1-1000", 1000), Pages{}},  // checked below: every page
        {1000, repeated("1-1000", 1001), PrintError::not_a_page("1-1000")},
        {10, long_text, PrintError::not_a_page("\xc3\xa9" + std::string(79, '1'))},
    };
    for (const auto& row : rows) {
        // Keeps the 16,385-byte row from flooding the failure output.
        SCOPED_TRACE(row.text.substr(0, 40));
        auto got = ps::parse(row.text, row.pages);
        // get_if yields null when the row holds pages, which sends success rows to the branches
        // below.
        if (const auto* want = std::get_if<PrintError>(&row.want)) {
            ASSERT_FALSE(got);
            // Reached only past the ASSERT, since error() needs a failed result. A failed ASSERT
            // also ends the test, leaving later rows unchecked.
            EXPECT_EQ(got.error(), *want);
        } else if (row.pages == 1000) {
            ASSERT_TRUE(got) << got.error().message();
            // Checks the size alone, so the row's empty Pages is never compared. Another
            // successful row with 1000 pages would land here too.
            EXPECT_EQ(got->size(), 1000u);
        } else {
            ASSERT_TRUE(got) << got.error().message();
            EXPECT_EQ(*got, std::get<Pages>(row.want));
        }
    }
}

TEST(PageSelection, MessagesQuoteWhatWasTyped) {
    EXPECT_EQ(PrintError::not_a_page("a\"b\\c\n\x01").message(),
              "\"a\\\"b\\\\c\\n\\u{1}\" is not a page number or label");
    EXPECT_EQ(PrintError::out_of_range(0, 14).message(), "page 0 is out of range (1\u201314)");
}

TEST(PageSelection, FormattedIsTheNormalFormAndParsesBack) {
    // Zero-based pages again: 6 and 7 come out as "7-8", so a run of two is already written as a
    // range.
    const std::vector<std::uint64_t> set = {0, 1, 2, 4, 6, 7};
    EXPECT_EQ(ps::formatted(set), "1-3, 5, 7-8");
    EXPECT_EQ(ps::formatted({}), "");
    EXPECT_EQ(ps::formatted(*ps::parse("3, 1-2,2", 10)), "1-3");
    EXPECT_EQ(ps::formatted(*ps::parse("9-7; 5", 10)), "5, 7-9");
    // The fixed seed repeats the same 300 cases on each run.
    std::mt19937 rng(3);
    for (int i = 0; i < 300; ++i) {
        const std::uint64_t count = 1 + rng() % 60;
        std::set<std::uint64_t> pages;
        // Up to 19 draws, fewer pages when some repeat; zero draws cover the empty selection.
        for (auto k = rng() % 20; k > 0; --k) pages.insert(rng() % count);
        // A std::set iterates in ascending order, matching the order parse returns.
        const std::vector<std::uint64_t> want(pages.begin(), pages.end());
        auto back = ps::parse(ps::formatted(want), count);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, want);
    }
}

}  // namespace

}  // namespace page_selection_test
