// FormCalc numbers as text and text as numbers, against the C library's conversions as a peer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "quorvant_js/formcalc/value.hpp"

namespace quorvant_js::formcalc {

namespace formcalc_value_test {

namespace {

using value::fixed;
using value::is_numeric_text;
using value::num_text;
using value::parse_num;
using value::Val;

// Infinity and NaN appear in the tables below as inputs, with the expected result held as text. A
// NaN expected as a number would fail any equality check, because NaN is unequal to itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A number's text has at most twelve decimals, with trailing zeros and a bare point trimmed. Both
// 1e-13 and -1e-13 round to zero at the twelfth decimal, and a zero is written without its sign.
TEST(FormCalcValue, NumText) {
    struct Row {
        double x;
        const char* text;
    };
    // Texts follow the stored double, not the literal. Near 1e15 doubles are 0.125 apart, so
    // 999999999999999.9 is held as ...999.875 and prints that way. In the ties, 0.0001220703125
    // keeps its even twelfth digit 2, while 0.0003662109375 moves from the odd 7 to 8.
    const Row rows[] = {
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333"},
        {2.0 / 3, "0.666666666667"},
        {-0.0, "0"},
        {0.0, "0"},
        {1e-13, "0"},
        {-1e-13, "0"},
        {0.0001220703125, "0.000122070312"},  // an exact tie: to the even digit
        {0.0003662109375, "0.000366210938"},  // an exact tie rounding up to even
        {1e15, "1000000000000000"},
        {-1e15, "-1000000000000000"},
        {999999999999999.0, "999999999999999"},
        {-999999999999999.0, "-999999999999999"},
        {999999999999999.9, "999999999999999.875"},
        {1e21, "1000000000000000000000"},
        {5e-7, "0.0000005"},
        {123456789.123456789, "123456789.123456791043"},
        {42, "42"},
        {-42, "-42"},
        {2.5, "2.5"},
        {-0.5, "-0.5"},
        {kNaN, "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(num_text(r.x), r.text);
    }
    // Every digit of the integer part, never an exponent.
    EXPECT_EQ(num_text(1e300).size(), 301u);
    EXPECT_EQ(num_text(1e300).find('e'), std::string::npos);
}

// parse_num skips leading white space and reads the longest number at the front. An exponent
// without digits is left unread, so "1e+" gives 1. A value too large for a double gives none,
// while one too small gives zero.
TEST(FormCalcValue, ParseNum) {
    struct Row {
        const char* text;
        std::optional<double> value;
    };
    const Row rows[] = {
        {"12abc", 12},
        {"-3.5e2x", -350},
        {"1e", 1},
        {"1e+", 1},
        {"1.2.3", 1.2},
        {".5", 0.5},
        {"5.", 5},
        {"0x10", 0},
        {" 42 ", 42},
        {"4 2", 4},
        {"+7", 7},
        {"\xC2\xA0 3\xE2\x80\x83", 3},  // no-break space and em space are white space
        {"1e-400", 0},
        {"-1e-400", 0},
        {"007", 7},
        {"1e309", std::nullopt},
        {"-e5", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"e5", std::nullopt},
        {".e5", std::nullopt},
        {"abc", std::nullopt},
        {"--5", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // The row for "-1e-400" would pass with either zero, since -0.0 == 0.0. The sign of a zero
        // is pinned by the bit comparison in ParseNumMatchesTheCLibrary.
        EXPECT_EQ(parse_num(r.text), r.value);
    }
}

// Here the whole text must be a number, apart from white space around it. Range matters as well as
// form: "1e-400" counts as numeric though it underflows, "1e400" does not because it overflows.
TEST(FormCalcValue, IsNumericText) {
    struct Row {
        const char* text;
        bool numeric;
    };
    const Row rows[] = {
        {" 12 ", true}, {"+.5", true},  {"1e-400", true}, {"5.", true},    {"-1.5E+3", true},
        {"12abc", false}, {"1e", false}, {"", false},      {"inf", false},  {"1e400", false},
        {"1.2.3", false}, {"-", false},  {"1e+", false},   {".", false},    {"1 2", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(is_numeric_text(r.text), r.numeric);
    }
    // The two readings differ: the prefix is a number, the whole text is none.
    EXPECT_EQ(parse_num("12abc"), 12);
    EXPECT_FALSE(is_numeric_text("12abc"));
}

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3, unlike the ties to even in num_text.
// Infinities are spelled "inf" here and "Infinity" there.
TEST(FormCalcValue, Fixed) {
    struct Row {
        double x;
        unsigned decimals;
        const char* text;
    };
    // The two near-ties pin scaling before rounding: 2.675 * 100 is exactly 267.5 in doubles and
    // goes up to 2.68, while 1.005 * 100 is 100.49999999999999 and stays at 1.00. The row
    // 0.49999999999999994 rules out rounding by adding 0.5 and flooring, since that sum is already
    // 1.
    const Row rows[] = {
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {2.675, 2, "2.68"},
        {1.005, 2, "1.00"},
        {-0.004, 2, "0.00"},
        {0.49999999999999994, 0, "0"},
        {0.5, 0, "1"},
        {1.5, 0, "2"},
        {-1.5, 0, "-2"},
        {123.456, 1, "123.5"},
        {1.0 / 3, 20, "0.33333333333333331483"},
        {7, 3, "7.000"},
        {kInf, 2, "inf"},
        {-kInf, 0, "-inf"},
        {kNaN, 2, "NaN"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(fixed(r.x, r.decimals), r.text);
    }
    // Rounding that overflows keeps the number as it was, written with the decimals asked for.
    const std::string big = fixed(1e300, 20);
    EXPECT_EQ(big.substr(0, 4), "1000");
    // 1e300 * 1e20 is beyond the range of a double. The text has 301 integer digits, the point and
    // 20 decimals.
    EXPECT_EQ(big.size(), 301u + 1 + 20);
}

TEST(FormCalcValue, CopiesShareTextAndStayApart) {
    const std::string mib(1 << 20, 'x');
    const Val s = Val::str(mib);
    std::vector<Val> copies(1'000, s);
    // Equal data pointers prove that the 1'000 copies share one buffer; separate buffers would
    // take about 1'000 MiB.
    for (const Val& c : copies) EXPECT_EQ(c.text().view().data(), s.text().view().data());

    const Val inner = Val::list({1.0, Val::str("a")});
    const Val outer = Val::list({inner, 2.0});
    Val copy = outer;
    EXPECT_EQ(copy, outer);
    // A changed copy is a new list; the first value keeps both its levels.
    std::vector<Val> changed(copy.items().items().begin(), copy.items().items().end());
    // The edit is made on a vector copied out of the list and wrapped in a new Val, so outer still
    // holds inner at index 0 and the text "a" one level down.
    changed[0] = Val::list({5.0});
    copy = Val::list(std::move(changed));
    EXPECT_EQ(outer.items()[0], inner);
    EXPECT_EQ(outer.items()[0].items()[1], Val::str("a"));
    EXPECT_NE(copy, outer);
    // The variants keep their order.
    EXPECT_EQ(Val().kind(), Val::Kind::Null);
    // The numbers of the kinds are fixed as well as their names: inserting a kind before these two
    // would shift 9 and 10 and fail here.
    EXPECT_EQ(static_cast<int>(Val(value::Undefined{}).kind()), 10);
    EXPECT_EQ(static_cast<int>(Val(value::InstanceManager{}).kind()), 9);
}

// The C library's "%.12f" trimmed as the number text does it.
std::string printf_text(double x) {
    // The longest finite double needs 309 integer digits. With a sign, the point, twelve decimals
    // and the terminator that makes 324 bytes, so 512 cannot cut the text short.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.12f", x);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    while (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative such as -1e-13 prints as "-0.000000000000". The zeros are stripped back to
    // the point, then the point goes, leaving "-0".
    if (s == "-0") s = "0";
    return s;
}

TEST(FormCalcValue, NumTextMatchesTheCLibrary) {
    std::mt19937_64 rng(251);
    int checked = 0;
    // Infinities, NaN and whole numbers below 1e15 are skipped and not counted. ASSERT_EQ leaves
    // just this lambda on a mismatch, so the loops carry on; the bits in the message identify the
    // exact double.
    auto check = [&](double x) {
        if (!std::isfinite(x)) return;
        if (x == std::trunc(x) && std::fabs(x) < 1e15) return;
        ASSERT_EQ(num_text(x), printf_text(x)) << "for the bits " << std::hex
                                               << std::bit_cast<std::uint64_t>(x);
        ++checked;
    };
    // Raw 64-bit patterns spread the inputs over the exponents, from subnormals to numbers with
    // 300 digits.
    for (int i = 0; i < 8'000; ++i) check(std::bit_cast<double>(rng()));
    std::uniform_int_distribution<std::int64_t> digits(-99'999'999'999, 99'999'999'999);
    std::uniform_int_distribution<int> scale(1, 14);
    for (int i = 0; i < 6'000; ++i) check(static_cast<double>(digits(rng)) / std::pow(10, scale(rng)));
    // Odd multiples of 2^-13 have thirteen decimals ending in 5: exact ties at twelve.
    std::uniform_int_distribution<std::int64_t> odd(0, 1LL << 40);
    for (int i = 0; i < 6'000; ++i) {
        // k stays below 2^42 and so fits a double's 53-bit mantissa, which keeps the scaling by
        // 2^-13 exact and the tie a true one. Signs alternate with i.
        const auto k = odd(rng) * 2 + 1;
        check(std::ldexp(static_cast<double>(i % 2 ? k : -k), -13));
    }
    // The loops offer 20'000 numbers and a few are skipped, for example quotients that come out
    // whole. The floor keeps the test from passing when check skips nearly everything.
    EXPECT_GT(checked, 19'000);
}

TEST(FormCalcValue, ParseNumMatchesTheCLibrary) {
    std::mt19937 rng(251);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto digits = [&](int max) {
        std::string s;
        const int n = pick(max + 1);
        for (int k = 0; k < n; ++k) s += static_cast<char>('0' + pick(10));
        return s;
    };
    // No entry can lengthen the number before it: none starts with a digit, and none gives digits
    // to an exponent. That is why strtod may read the bare prefix while parse_num reads prefix and
    // junk.
    const char* junk[] = {"#", "abc", "..", ".", "e", "e+", "E-", "+", "-", " x", "q", "", "%1"};
    for (int i = 0; i < 20'000; ++i) {
        std::string prefix;
        if (pick(3) == 0) prefix += pick(2) ? '-' : '+';
        // Any digit group may be empty, which yields forms such as ".5", "-" and "e7". One time in
        // four up to 25 digits are drawn, more than a double can hold exactly.
        prefix += digits(pick(4) == 0 ? 25 : 6);
        if (pick(2)) prefix += '.' + digits(8);
        if (pick(3) == 0) {
            prefix += pick(2) ? 'e' : 'E';
            if (pick(2)) prefix += pick(2) ? '-' : '+';
            prefix += digits(3);
        }
        // 13 is the length of junk and must change with it.
        const std::string text = prefix + junk[pick(13)];
        SCOPED_TRACE(text);
        char* end = nullptr;
        const double peer = std::strtod(prefix.c_str(), &end);
        std::optional<double> expected;
        // strtod leaves end at the start when it read no number, and returns an infinity on
        // overflow. parse_num reports both as no value.
        if (end != prefix.c_str() && std::isfinite(peer)) expected = peer;
        const auto got = parse_num(text);
        ASSERT_EQ(got.has_value(), expected.has_value());
        if (got) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(*expected));
        }
    }
}

}  // namespace

}  // namespace formcalc_value_test

}  // namespace quorvant_js::formcalc
