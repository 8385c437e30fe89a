/*
 * Checks, mostly by tables of input and expected result, how typed text becomes a stored value and
 * how a stored value becomes display text. Numbers go through make_number and number_text, dates
 * through parse_date and format_date, and format_value and keystroke are tested on top as the
 * calls that choose by format. typing_fits is held to keystroke: whatever begins an accepted value
 * must fit while it is being typed. Further tests feed very long inputs, where the work has to
 * stay bounded. The tests share no state and can run in any order.
 */
#include "quorvant_forms/af/format.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace format_test {

namespace {

using namespace quorvant_forms::af;
using format::DateTime;

// Reads a number without being told which separator style was used. Signs of currency, white space
// and a percent sign are dropped, and 12% stays 12 without being divided.
TEST(AfMakeNumber, Cases) {
    struct Row {
        std::string_view text;
        std::optional<double> value;
    };
    // With both separators present the later one marks the decimals, so 1.234,56 and 1,234.56 are
    // equal. A lone comma before exactly three digits groups thousands: 1,234 is 1234, but 1,5 is
    // 1.5 and 1,2345 is 1.2345. Repeated separators of one kind are refused. A closed pair of
    // parentheses negates, while the unclosed ((7 stays 7. 1e309 exceeds the range of a double,
    // and the words inf and nan are not numbers.
    const Row rows[] = {
        {"1.234,56", 1234.56},
        {"1,234.56", 1234.56},
        {"1,5", 1.5},
        {"1,234", 1234.0},
        {"1,2345", 1.2345},
        {"(12)", -12.0},
        {"12%", 12.0},
        {"$ 1 000", 1000.0},
        {"1.234.567", std::nullopt},
        {"1e309", std::nullopt},
        {"$", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"-5", -5.0},
        {"+5", 5.0},
        {"\u20AC12,50", 12.5},
        {"\u00A33\u00A0000", 3000.0}, // no-break space is white space
        {"((7", 7.0},
        {"1,2,3", std::nullopt},
        {"1.5e3", 1500.0},
        {"12px", std::nullopt},
        {"1,23456", 1.23456},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.text));
        // The doubles are compared exactly, so a result that is off in its last bit fails.
        EXPECT_EQ(format::make_number(r.text), r.value);
    }
}

TEST(AfNumberText, RoundsAndSeparates) {
    struct Row {
        // Any value of this type has to work, up to 255. The check after the table prints 1e308
        // that way: 309 digits, the point and 255 decimals.
        std::uint8_t decimals;
        std::uint8_t separator;
        double value;
        std::string_view text;
    };
    // Style 0 groups with commas, 1 has a point and no grouping, 2 swaps comma and point, 3 has a
    // comma and no grouping, 4 groups with apostrophes, and the unknown 7 acts as 0. An exact half
    // rounds away from zero, so 0.125 gives 0.13 and 0.5 gives 1. The value just below 0.5 must
    // give 0, though adding 0.5 to it in double arithmetic yields 1. 1e21 does not fit a 64-bit
    // integer.
    const Row rows[] = {
        {2, 0, 1234.5, "1,234.50"},
        {2, 2, 1234.5, "1.234,50"},
        {2, 3, 1234.5, "1234,50"},
        {2, 4, 1234.5, "1'234.50"},
        {2, 1, 1234.5, "1234.50"},
        {2, 7, 1234.5, "1,234.50"},
        {2, 1, 0.125, "0.13"},
        {2, 1, 1.005, "1.00"}, // the double lies just below the half
        {0, 0, 1234567, "1,234,567"},
        {0, 0, 0.5, "1"},
        {0, 0, 0.49999999999999994, "0"},
        {2, 0, -1234.5, "1,234.50"}, // the magnitude: callers add the sign
        {0, 0, 123, "123"},
        {0, 0, 1e21, "1,000,000,000,000,000,000,000"},
        {3, 1, 2.0004999, "2.000"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(format::number_text(r.decimals, r.separator, r.value), r.text);
    }
    // Many decimals still print the exact digits of the double, without overflow.
    EXPECT_EQ(format::number_text(255, 1, 1e308).size(), 309 + 1 + 255u);
}

// Text that does not read under the format comes back unchanged, so a display never loses what is
// stored.
TEST(AfFormatValue, Cases) {
    using F = Format;
    struct Row {
        Format format;
        std::string_view value;
        std::string_view display;
    };
    const Row rows[] = {
        {F::Number{2, 0, 2, "$", true}, "-1234.5", "($1,234.50)"},
        {F::Number{2, 0, 0, "$", true}, "-1234.5", "-$1,234.50"},
        {F::Number{2, 0, 0, "$", false}, "1234.5", "1,234.50$"},
        {F::Number{2, 0, 3, "", true}, "-1", "(1.00)"},
        {F::Number{2, 0, 1, "", true}, "-1", "-1.00"},
        {F::Number{2, 0, 0, "", true}, "abc", "abc"},
        {F::Number{2, 0, 0, "", true}, "", ""},
        {F::Percent{1, 0}, "0.125", "12.5%"},
        {F::Percent{1, 0}, "-0.5", "-50.0%"},
        {F::Percent{0, 0}, "x", "x"},
        {F::Special{2}, "5551234567", "(555) 123-4567"},
        {F::Special{2}, "555.123.4567", "(555) 123-4567"},
        {F::Special{2}, "555123456", "555123456"},
        {F::Special{2}, "55512345678", "55512345678"},
        {F::Special{0}, "1234A", "1234A"},
        {F::Special{1}, "12345 6789", "12345-6789"},
        {F::Special{7}, "123456789", "123-45-6789"},
        {F::Mask{"AA-9"}, "\u00E9b 3", "\u00E9b-3"},
        {F::Mask{"X"}, "\u0663", "\u0663"},
        {F::Date{"dd-mmm-yy"}, "1/7/25", "01-Jul-25"},
        {F::Date{"dd-mmm-yy"}, "1/7", "1/7"}, // does not read: unchanged
        {F::Date{"m/d/yyyy"}, "1/31/2024", "1/31/2024"},
        {F::Date{"mm/dd/yyyy"}, "1/5/2024", "01/05/2024"},
        {F::Time{"HH:MM"}, "9:05", "09:05"},
        {F::None{}, " raw ", " raw "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.value));
        EXPECT_EQ(format::format_value(r.format, r.value), r.display);
    }
}

TEST(AfFormatValue, LongValuesStayBounded) {
    // A megabyte of digits is too large a number: shown unchanged, refused as a keystroke.
    const std::string digits(1'000'000, '9');
    EXPECT_EQ(format::format_value(Format::Number{2, 0, 0, "$", true}, digits), digits);
    EXPECT_FALSE(format::keystroke(Format::Number{}, "f", digits).has_value());
    // The range ends at 1, yet there is no message: text that does not read as a number is not
    // compared with the bounds.
    EXPECT_EQ(format::validate(Validate{0.0, 1.0}, digits), std::nullopt);
    // A megabyte of separators around ten digits still fits the phone mask.
    const std::string spaced = std::string(500'000, '.') + "5551234567" + std::string(500'000, ' ');
    // Only the ten digits count, however much punctuation surrounds them.
    EXPECT_EQ(format::format_value(Format::Special{2}, spaced), "(555) 123-4567");
    EXPECT_EQ(format::format_value(Format::Date{"m/d/yyyy"}, digits), digits);
}

// The pattern sets the order of the parts, while punctuation in the text is loose: "january 5
// 2024" reads under "mmm d, yyyy". The date must exist, hence the leap year rows: 2000 is
// divisible by 400 and has a 29 February, 1900 is not and has none.
TEST(AfParseDate, Cases) {
    struct Row {
        std::string_view pattern;
        std::string_view text;
        std::optional<DateTime> date;
    };
    // The time defaults to midnight, so rows without one need only the date.
    const auto d = [](int y, unsigned m, unsigned day, unsigned h = 0, unsigned mi = 0,
                      unsigned s = 0) { return DateTime{y, m, day, h, mi, s}; };
    // A pattern without a date yields 1 January 2000. Under yy, 49 is 2049 and 50 is 1950, but 100
    // stays the year 100; 2147483648 is one more than a 32-bit int holds. Month names need three
    // letters and ignore case, so SEPT reads and Ja does not. 12:15 am is hour 0 and 12:15 pm hour
    // 12. A missing minute or a missing time counts as zero, while a missing year is refused.
    const Row rows[] = {
        {"m/d/yyyy", "1/31/2024", d(2024, 1, 31)},
        {"m/d/yyyy", "2/30/2024", std::nullopt},
        {"m/d/yyyy", "2/29/2023", std::nullopt},
        {"m/d/yyyy", "2/29/2024", d(2024, 2, 29)},
        {"m/d/yyyy", "2/29/2000", d(2000, 2, 29)},
        {"m/d/yyyy", "2/29/1900", std::nullopt},
        {"m/d/yyyy", "4/31/2024", std::nullopt},
        {"m/d/yyyy", "13/1/2024", std::nullopt},
        {"m/d/yyyy", "1/31", std::nullopt},
        {"m/d/yyyy", "1/2/3/4", std::nullopt}, // a token is left over
        {"yyyymmdd", "20240131", d(2024, 1, 31)},
        {"yyyymmdd", "2024115", std::nullopt}, // a glued run that does not divide
        {"mm/dd/yy", "1/5/49", d(2049, 1, 5)},
        {"mm/dd/yy", "1/5/50", d(1950, 1, 5)},
        {"mm/dd/yy", "1/5/100", d(100, 1, 5)},
        {"mm/dd/yy", "1/5/2147483648", std::nullopt},
        {"mm/dd/yy", "1/5/99999999999", std::nullopt},
        {"mmm d, yyyy", "Jan 5, 2024", d(2024, 1, 5)},
        {"mmm d, yyyy", "january 5 2024", d(2024, 1, 5)},
        {"mmm d, yyyy", "Ja 5, 2024", std::nullopt},
        {"mmm d, yyyy", "SEPT 5, 2024", d(2024, 9, 5)},
        {"d mmm yyyy", "3 Mar 2024", d(2024, 3, 3)},
        {"dd-mmm-yy", "01-Jul-25", d(2025, 7, 1)},
        {"h:MM tt", "1:30 pm", d(2000, 1, 1, 13, 30)},
        {"h:MM tt", "12:15 am", d(2000, 1, 1, 0, 15)},
        {"h:MM tt", "12:15 pm", d(2000, 1, 1, 12, 15)},
        {"h:MM tt", "1:30p", d(2000, 1, 1, 13, 30)},
        {"h:MM tt", "1:30 p", d(2000, 1, 1, 13, 30)},
        {"h:MM tt", "11:30 A", d(2000, 1, 1, 11, 30)},
        {"HH:MM", "24:00", std::nullopt},
        {"HH:MM", "23:60", std::nullopt},
        {"HH:MM", "9:05", d(2000, 1, 1, 9, 5)},
        {"HH:MM", "9", d(2000, 1, 1, 9, 0)}, // a missing minute is 0
        {"HH:MM:ss", "00:34:56", d(2000, 1, 1, 0, 34, 56)},
        {"m/d/yyyy HH:MM", "7/2/2025 12:34", d(2025, 7, 2, 12, 34)},
        {"m/d/yyyy HH:MM", "7/2/2025", d(2025, 7, 2)},
        {"dddd, mmmm d, yyyy", "Friday, January 5, 2024", d(2024, 1, 5)},
        {"yyyy-mm-ddTHH:MM", "2024-01-05T10:20", d(2024, 1, 5, 10, 20)}, // "t" is no number
        {"\"Q\"1 yyyy", "1 2024", d(2024, 1, 1)}, // a literal number is matched
        {"m/d/yyyy", "", std::nullopt},
        {"m/d/yyyy", "  ", std::nullopt},
        {"m/d/yyyy", "\u0661/\u0662/2024", std::nullopt}, // other digits are no numbers
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.pattern) + " | " + std::string(r.text));
        EXPECT_EQ(format::parse_date(r.text, r.pattern), r.date);
    }
}

// A megabyte of text or a very long pattern must give an ordinary answer. Work that grew with text
// length times pattern length would make this test run far too long.
TEST(AfParseDate, LongInputsStayBounded) {
    EXPECT_EQ(format::parse_date(std::string(1'000'000, '1'), "yyyymmdd"), std::nullopt);
    std::string many;
    for (int i = 0; i < 100'000; ++i)
        many += "1/";
    EXPECT_EQ(format::parse_date(many, "m/d/yyyy"), std::nullopt);
    EXPECT_EQ(format::parse_date("1/2/2024", std::string(100'000, 'y')), std::nullopt);
    // A glued run split at many adjacent components, and many literal numbers looking at one
    // long token: each costs one pass, not one per component.
    std::string glued_pattern;
    while (glued_pattern.size() < 120'000)
        glued_pattern += "yyyymm";
    // The digits form one run that cannot be divided among the twenty thousand yyyymm pairs, so
    // the result is a refusal.
    EXPECT_EQ(format::parse_date(std::string(1'000'000, '1'), glued_pattern), std::nullopt);
    std::string literals;
    while (literals.size() < 200'000)
        literals += "1 ";
    // The token's value is 2 despite its million leading zeros. It matches none of the literal 1s,
    // so it is left for yyyy, where 2 becomes 2002. Month and day fall back to 1.
    EXPECT_EQ(format::parse_date(std::string(1'000'000, '0') + "2", literals + "yyyy"),
              (DateTime{2002, 1, 1, 0, 0, 0}));
}

TEST(AfFormatDate, Cases) {
    // A Friday, with an hour past noon and one-digit day, minute and second, so that padding and
    // the 12-hour clock both show.
    const DateTime when{2024, 1, 5, 13, 7, 9};
    struct Row {
        DateTime date;
        std::string_view pattern;
        std::string_view text;
    };
    // Case matters: m is the month and M the minute, h runs to 12 and H to 24. Runs of other
    // lengths still print something: HHH is the unpadded hour, yyy the two-digit year and yyyyy
    // the full one. Month 13 has no name and prints as a number. Year -1 gives 99 under yy, since
    // the remainder is taken as non-negative. Hour 0 prints as 12 am. Characters that are no
    // component pass through.
    const Row rows[] = {
        {when, "dddd, mmmm d, yyyy h:MM:ss tt", "Friday, January 5, 2024 1:07:09 pm"},
        {when, "ddd mmm dd yy", "Fri Jan 05 24"},
        {when, "H:M:s t", "13:7:9 p"},
        {when, "HH hh HHH hhh MMM sss ttt", "13 01 13 1 7 9 p"},
        {when, "yyy yyyyy mmmmm ddddd", "24 2024 January Friday"},
        {DateTime{5, 13, 1, 0, 0, 0}, "mmm mmmm yyyy yy", "13 13 0005 05"},
        {DateTime{-1, 3, 1, 0, 0, 0}, "yy", "99"},
        {DateTime{2024, 2, 29, 0, 0, 0}, "ddd h tt", "Thu 12 am"},
        {DateTime{2000, 1, 1, 12, 0, 0}, "dddd hh tt", "Saturday 12 pm"},
        {when, "[x] \u00E9", "[x] \u00E9"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.pattern));
        EXPECT_EQ(format::format_date(r.date, r.pattern), r.text);
    }
}

// A keystroke either yields the value to store or refuses with a message that names the field.
TEST(AfKeystroke, Cases) {
    using F = Format;
    // Number, special and mask formats share this text. The date and time message also quotes the
    // pattern.
    const std::string a = "The value entered does not match the format of the field [ Total ]";
    struct Row {
        Format format;
        std::string_view text;
        std::optional<std::string_view> value; // none: refused with `message`
        std::string_view message;
    };
    // None keeps even blank text. Number stores a plain form with no grouping, trailing zeros,
    // exponent or negative zero, so 1e20 is written out in full. The phone format trims the ends
    // but keeps the inner spaces, leaving the layout to format_value. Blank text is accepted for a
    // date and stored as empty, which lets a user clear the field.
    const Row rows[] = {
        {F::None{}, "  ", "  ", ""},
        {F::Number{}, "  1,234  ", "1234", ""},
        {F::Number{}, "12.50", "12.5", ""},
        {F::Number{}, "1e20", "100000000000000000000", ""},
        {F::Number{}, "-0", "0", ""},
        {F::Number{}, "0.1", "0.1", ""},
        {F::Number{}, "x", std::nullopt, a},
        {F::Percent{}, "50%", "50", ""},
        {F::Special{2}, " 555 123 4567 ", "555 123 4567", ""},
        {F::Special{2}, "555 123", std::nullopt, a},
        {F::Mask{"99"}, "1a", std::nullopt, a},
        {F::Date{"m/d/yyyy"}, "", "", ""},
        {F::Date{"m/d/yyyy"}, "   ", "", ""},
        {F::Date{"m/d/yyyy"}, " 1/31/2024 ", "1/31/2024", ""},
        {F::Date{"m/d/yyyy"}, "2/30/2024", std::nullopt,
         "Invalid date/time: please ensure that the date/time exists. Field [ Total ] should "
         "match format m/d/yyyy"},
        {F::Time{"HH:MM"}, "25:00", std::nullopt,
         "Invalid date/time: please ensure that the date/time exists. Field [ Total ] should "
         "match format HH:MM"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.text));
        const auto got = format::keystroke(r.format, "Total", r.text);
        if (r.value) {
            // The streamed error() is evaluated only when the assertion fails, so it is not asked
            // of a result that holds a value.
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(*got, *r.value);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), r.message);
        }
    }
}

// Texts as they are being typed: a character no value of the format can hold does not fit,
// while every beginning of an accepted value does.
TEST(AfTypingFits, RefusesOnlyWhatNoValueHolds) {
    using F = Format;
    struct Row {
        Format format;
        std::string_view text;
        bool fits;
    };
    // An unfinished entry has to pass, so the test is on what could still follow. A number may
    // contain e for an exponent but not a. In a date, letters must begin a known word: Ja and janu
    // can still become January, Jab cannot. A weekday fits even where the pattern has none.
    // Special formats are not restricted while typing, so abc passes.
    const Row rows[] = {
        {F::None{}, "anything at all", true},
        {F::Special{0}, "abc", true},
        {F::Number{}, "", true},
        {F::Number{}, "1", true},
        {F::Number{}, " -1.234,5 ", true},
        {F::Number{}, "(12)", true},
        {F::Number{}, "1e2", true},
        {F::Number{2, 0, 0, "$", true}, "$ 1'000", true},
        {F::Number{}, "\u20ac5", true},
        {F::Percent{}, "50%", true},
        {F::Number{}, "1a", false},
        {F::Number{}, "x", false},
        {F::Number{}, "12#", false},
        {F::Number{}, "\u0661", false},
        {F::Percent{}, "5 pct", false},
        {F::Date{"m/d/yyyy"}, "1/31/2024", true},
        {F::Date{"mmm d, yyyy"}, "Ja", true},
        {F::Date{"mmm d, yyyy"}, "janu", true},
        {F::Date{"mmm d, yyyy"}, "Fri, January 5, 2024", true},
        {F::Date{"m/d/yyyy"}, "1.31.2024", true},
        {F::Time{"h:MM tt"}, "1:30 p", true},
        {F::Time{"h:MM tt"}, "1:30pm", true},
        {F::Date{"m/d/yyyy"}, "1/3x", false},
        {F::Date{"mmm d, yyyy"}, "Jab", false},
        {F::Time{"h:MM tt"}, "1:30 pmx", false},
        {F::Date{"m/d/yyyy"}, "tomorrow", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.text));
        EXPECT_EQ(format::typing_fits(r.format, r.text), r.fits);
    }
    // Every beginning of a value the keystroke check accepts fits.
    for (const auto& [f, text] : std::initializer_list<std::pair<Format, std::string_view>>{
             {F::Number{}, "-1,234.50"}, {F::Date{"mmmm d, yyyy"}, "September 30, 2024"},
             {F::Time{"h:MM tt"}, "12:15 am"}}) {
        // Acceptance is asserted first; otherwise the beginnings would prove nothing about the
        // keystroke check.
        ASSERT_TRUE(format::keystroke(f, "f", text).has_value());
        // Both ends are included, so the empty text and the whole value are tried too. The texts
        // are ASCII, so substr cannot cut a character in half.
        for (std::size_t n = 0; n <= text.size(); ++n)
            EXPECT_TRUE(format::typing_fits(f, text.substr(0, n))) << text.substr(0, n);
    }
}

// The result is the message to show, or nullopt when the value may stand.
TEST(AfValidate, Messages) {
    struct Row {
        std::optional<Validate> range;
        std::string_view value;
        std::optional<std::string_view> message;
    };
    const Validate both{0.0, 100.0};
    // Bounds are inclusive, so 100 passes. Empty text and text that is no number pass as well.
    // With one bound the message mentions that bound alone, and a bound of -0.0 is printed as 0. A
    // range without bounds and no range at all both accept everything tried here.
    const Row rows[] = {
        {both, "150",
         "Invalid value: must be greater than or equal to 0 and less than or equal to 100."},
        {both, "-1",
         "Invalid value: must be greater than or equal to 0 and less than or equal to 100."},
        {both, "100", std::nullopt},
        {both, "abc", std::nullopt},
        {both, "", std::nullopt},
        {Validate{std::nullopt, 2.5}, "3", "Invalid value: must be less than or equal to 2.5."},
        {Validate{5.0, std::nullopt}, "4.9", "Invalid value: must be greater than or equal to 5."},
        {Validate{-0.0, std::nullopt}, "-1", "Invalid value: must be greater than or equal to 0."},
        {Validate{}, "-1", std::nullopt},
        {std::nullopt, "-1", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.value));
        const auto got = format::validate(r.range, r.value);
        if (r.message)
            EXPECT_EQ(got, std::string(*r.message));
        else
            EXPECT_EQ(got, std::nullopt);
    }
}

} // namespace

}  // namespace format_test
