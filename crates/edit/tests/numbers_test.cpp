// The two number forms written into page content, and the standard font names of added text.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "quorvant_edit/added/types.hpp"
#include "quorvant_edit/marks.hpp"

namespace numbers_test {

namespace {

using quorvant_edit::marks::matrix_number;
using quorvant_edit::marks::n;

// Tables of doubles and expected texts pin the two number writers: n rounds to at most three
// decimals and drops trailing zeros, while a finite value from matrix_number must parse back to
// the same double. Both turn negative zero, infinity and NaN into "0". The last test sends three
// font families through base_font and from_base in each bold and italic combination.
TEST(Numbers, ShortFormRoundsTheExactValueToThreeDecimals) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {12.5, "12.5"},  {10, "10"},          {-2, "-2"},        {1.23456, "1.235"},
        {0.0005, "0.001"},  // the double just above 0.0005
        {0.0004, "0"},   {-0.0004, "0"},      {-0.0, "0"},       {0, "0"},
        // Exact binary ties go to the even digit.
        {0.0625, "0.062"}, {0.1875, "0.188"}, {-0.0625, "-0.062"},
        {2.0004999, "2"}, {-1.9996, "-2"},   {1e15, "1000000000000000"},
        {123456.7894, "123456.789"},
        {std::numeric_limits<double>::infinity(), "0"},
        {std::nan(""), "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(n(c.v), c.text);
    }
}

TEST(Numbers, MatrixFormIsTheWritersShortestRoundTrip) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {1, "1"},
        {-0.0, "0"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {-612.5, "-612.5"},
        {2147483647.0, "2147483647"},
        {2147483648.0, "2147483648."},
        {1e-7, "0.0000001"},
        {1e21, "1000000000000000000000."},
        {std::numeric_limits<double>::infinity(), "0"},
        {std::nan(""), "0"},
    };
    // The trailing point starts just past the largest signed 32-bit integer: 2147483647 is written
    // bare, 2147483648 as "2147483648.".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(matrix_number(c.v), c.text);
        // What it writes reads back as the same value.
        if (std::isfinite(c.v)) {
            const std::string text = matrix_number(c.v);
            // from_chars leaves its output alone when parsing fails, so -1, which no row holds,
            // would then show up as a mismatch.
            double back = -1;
            std::from_chars(text.data(), text.data() + text.size(), back);
            // -0.0 compares equal to 0, so that row expects the plain zero its text "0" stands
            // for.
            EXPECT_EQ(back, c.v == 0 ? 0.0 : c.v);
        }
    }
    EXPECT_EQ(quorvant_edit::marks::matrix_numbers({0, 1, -1, 0, 612, 0}),
              (std::array<std::string, 6>{"0", "1", "-1", "0", "612", "0"}));
}

TEST(Numbers, BaseFontNamesRoundTripThroughTheirFamily) {
    using quorvant_edit::added::Family;
    using quorvant_edit::added::types::base_font;
    using quorvant_edit::added::types::from_base;
    for (Family f : {Family::Helvetica, Family::Times, Family::Courier})
        for (int style = 0; style < 4; ++style) {
            // Bit 0 is bold and bit 1 italic: style 2 is italic alone, style 3 both.
            const bool bold = style & 1;
            const bool italic = style & 2;
            const auto name = base_font(f, bold, italic);
            SCOPED_TRACE(std::string(name));
            EXPECT_EQ(from_base(name), (quorvant_edit::added::types::Face{f, bold, italic}));
        }
    // The loop would also pass if both functions agreed on a wrong spelling, so literal names are
    // checked too.
    EXPECT_EQ(base_font(Family::Times, false, false), "Times-Roman");
    EXPECT_EQ(base_font(Family::Courier, true, true), "Courier-BoldOblique");
    // An alias works one way only: "Arial" reads as Helvetica, whose own name is what base_font
    // writes.
    EXPECT_EQ(from_base("Arial"), (quorvant_edit::added::types::Face{Family::Helvetica, false, false}));
    EXPECT_EQ(from_base("Courier-BoldOblique"),
              (quorvant_edit::added::types::Face{Family::Courier, true, true}));
}

}  // namespace

}  // namespace numbers_test
