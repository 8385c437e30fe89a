// The "util" object of every run: number and text formatting, through real scripts.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "host_fixture.hpp"

namespace quorvant_js {

namespace util_format_test {

namespace {

using testing::run_script;
using testing::value_of;

struct Row {
    const char* script;
    std::string expected;
};

// Each row is a run of its own with no prelude, so a script sees only what the run itself
// provides.
void run_rows(const std::vector<Row>& rows) {
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(value_of(run_script(r.script)), r.expected);
    }
}

// 4096 itself is still allowed; 4097 is the first value that fails, for the width and for the
// precision.
const std::string kWidthError = "error: TypeError: util.printf width or precision exceeds 4096";
// The limit is 2^20 and counts bytes of UTF-8, so one accented letter uses up two of them.
const std::string kOutputError = "error: TypeError: util.printf output exceeds 1048576 bytes";

// The global name cannot be assigned to, but it can be redefined because it is configurable. The
// functions inside are writable and not enumerable, which is why Object.keys finds none.
TEST(UtilObject, IsFixedWithTheFourFunctionsAndTheirLengths) {
    run_rows({
        {"typeof util", "object"},
        {"var d = Object.getOwnPropertyDescriptor(this, 'util');"
         "[d.writable, d.enumerable, d.configurable].join(' ')",
         "false false true"},
        {"[util.printf.length, util.printx.length, util.printd.length, util.scand.length].join()",
         "1,2,2,2"},
        {"var d = Object.getOwnPropertyDescriptor(util, 'printf');"
         "[d.writable, d.enumerable, d.configurable, typeof d.value].join(' ')",
         "true false true function"},
        {"Object.keys(util).length", "0"},
        // Arguments past the declared length still reach printf.
        {"util.printf('%s-%s-%s', 1, 2, 3)", "1-2-3"},
    });
}

// A directive is read as flags, an optional comma with one style character, width, precision and
// one conversion character; a conversion it does not know writes the argument as text. So '%,d
// items' with 5 takes d as the style, the space as a flag and i as the conversion, which leaves
// "5tems". In '%-5d' the '-' is already the conversion, so 42 is followed by the literal "5d". A
// missing argument gives NaN, 0 or nothing, depending on the conversion.
TEST(UtilPrintf, DirectivesArgumentsAndLiterals) {
    run_rows({
        {"util.printf()", ""},
        {"util.printf('abc%')", "abc"},
        {"util.printf('50%', 'x')", "50x"},
        {"util.printf('100%% of %s', 'it')", "100% of it"},
        {"util.printf('%%%s', 'a')", "%a"},
        {"util.printf('%5%', 'ab')", "   ab"},
        {"util.printf('%,d items', 5)", "5tems"},
        {"util.printf('%-5d', 42)", "425d"},
        {"util.printf('%,', 7)", "7"},
        {"util.printf('%s%', 'a', 'b')", "ab"},
        {"util.printf('%,\\u00e95s', 'x')", "    x"},
        {"util.printf('%s %s', 'a')", "a "},
        {"util.printf('%d %f %x %s')", "NaN NaN 0 "},
        {"util.printf('%s', null) + util.printf('%s', undefined)", ""},
        {"util.printf('%s|%s', {toString: function () { return 'obj'; }}, [1, 2])", "obj|1,2"},
        {"util.printf(12)", "12"},
        {"util.printf('\\u00e9%s\\u00fc', '\\ud83d\\ude00')", "\u00e9\U0001F600\u00fc"},
        // A width or precision far past 64 bits saturates, and is still too large.
        {"util.printf('%99999999999999999999999s', 'a')", kWidthError},
        {"util.printf('%.99999999999999999999999s', 'a')", kWidthError},
    });
}

// The fraction is cut toward zero, and a result of zero loses its minus sign, so -0.4 prints "0",
// or "+0" with the flag. The digits are not limited to 64 bits: 1e21 is written out in full.
TEST(UtilPrintf, IntegersTruncateAndIgnoreThePrecision) {
    run_rows({
        {"util.printf('%d', 3.99)", "3"},
        {"util.printf('%d', -3.99)", "-3"},
        {"util.printf('%d', -0.4)", "0"},
        {"util.printf('%+d', -0.4)", "+0"},
        {"util.printf('%d', -0)", "0"},
        {"util.printf('%d', 1e21)", "1000000000000000000000"},
        {"util.printf('%.5d', 12.7)", "12"},
        {"util.printf('%d', '42')", "42"},
        {"util.printf('%d', 'x')", "NaN"},
        {"util.printf('%d', Infinity)", "inf"},
    });
}

// The stored double is rounded, not the decimal in the source: 1.005 is held slightly below that
// value and gives "1.00". Exact halves go to the even neighbour, so 2.5 is "2" and 3.5 is "4". No
// precision means six digits, and a bare dot means none. A negative number that rounds to zero
// keeps its sign, while -0 itself prints without one.
TEST(UtilPrintf, FixedDecimalsRoundTheExactBinaryValue) {
    run_rows({
        {"util.printf('%.2f', 1.005)", "1.00"},
        {"util.printf('%.0f', 2.5)", "2"},
        {"util.printf('%.0f', 3.5)", "4"},
        {"util.printf('%.0f', 0.5)", "0"},
        {"util.printf('%.20f', 0.1)", "0.10000000000000000555"},
        {"util.printf('%f', 1)", "1.000000"},
        {"util.printf('%.f', 1.5)", "2"},
        {"util.printf('%.2f', -0.001)", "-0.00"},
        {"util.printf('%.2f', -0)", "0.00"},
        {"util.printf('%f', Infinity)", "inf"},
        {"util.printf('%f', -Infinity)", "-inf"},
        {"util.printf('%f', NaN)", "NaN"},
        {"util.printf('%.3f', NaN)", "NaN"},
        {"util.printf('%+f', NaN)", "+NaN"},
        {"util.printf('%05f', Infinity)", "00inf"},
        {"util.printf('%f', 1e22)", "10000000000000000000000.000000"},
        {"util.printf('%.3f', 5e-324)", "0.000"},
    });
}

// Style 0 groups with commas and 2 with dots plus a decimal comma; 1 and 3 are the same two
// without grouping, and higher digits act like 1. The first character after the comma is always
// the style, so in '%,0.2f' the 0 is no flag. Groups count from the right, and 123456 gets no
// leading separator.
TEST(UtilPrintf, SeparatorStylesGroupTheIntegerDigits) {
    run_rows({
        {"util.printf('%,0.2f', 1234567.891)", "1,234,567.89"},
        {"util.printf('%.2f', 1234567.891)", "1234567.89"},
        {"util.printf('%,1.2f', 1234567.891)", "1234567.89"},
        {"util.printf('%,2.2f', 1234567.891)", "1.234.567,89"},
        {"util.printf('%,3.2f', 1234567.891)", "1234567,89"},
        {"util.printf('%,4.2f', 1234567.891)", "1234567.89"},
        {"util.printf('%,9.2f', 1234567.891)", "1234567.89"},
        // Any other character after the comma is style 0, consumed.
        {"util.printf('%,x.2f', 1234567.891)", "1,234,567.89"},
        {"util.printf('%,0d', -1234)", "-1,234"},
        {"util.printf('%,0d', 123)", "123"},
        {"util.printf('%,0d', 1234)", "1,234"},
        {"util.printf('%,0d', 123456)", "123,456"},
        {"util.printf('%,2d', 1e21)", "1.000.000.000.000.000.000.000"},
        {"util.printf('%,0f', Infinity)", "inf"},
        // Styles touch numbers only.
        {"util.printf('%,2x', 1234567)", "12D687"},
        {"util.printf('%,2s', 1234.5)", "1234.5"},
    });
}

// The sign counts towards the width, and zeros go between it and the digits: "-3.14" has five
// characters, so a width of 8 adds three zeros. A plus beats a space in either order. In '%,010d'
// the 0 is the style and 10 the width, so spaces fill it. '%,0012d' has style 0, a zero flag and
// width 12: "1,234,567" has nine characters and gets three zeros, which are not grouped.
TEST(UtilPrintf, SignsFlagsAndPadding) {
    run_rows({
        {"util.printf('%08.2f', -3.14159)", "-0003.14"},
        {"util.printf('%+08.2f', 3.14159)", "+0003.14"},
        {"util.printf('% 08.2f', 3.14159)", " 0003.14"},
        {"util.printf('% d', 5)", " 5"},
        {"util.printf('%+ d', 5)", "+5"},
        {"util.printf('% +d', 5)", "+5"},
        {"util.printf('%#0+#8d', 5)", "+0000005"},
        {"util.printf('%8d', -5)", "      -5"},
        // The character after the comma is the style, so a zero flag comes after it.
        {"util.printf('%,010d', 1234567)", " 1,234,567"},
        {"util.printf('%,0012d', 1234567)", "0001,234,567"},
        {"util.printf('%3d', 12345)", "12345"},
        {"util.printf('%,008d', -1234)", "-001,234"},
    });
}

// The number is cut toward zero first, so -255.9 becomes -255 and ends in FF01. Values outside the
// signed 64-bit range stop at its ends and do not wrap, and NaN becomes 0. Only the width has an
// effect, and it fills with spaces even after a zero flag. A capital X is not this conversion but
// an unknown letter, so it writes plain text.
TEST(UtilPrintf, HexadecimalIsTheTwosComplementOfSixtyFourBits) {
    run_rows({
        {"util.printf('%x', 255.9)", "FF"},
        {"util.printf('%x', -1)", "FFFFFFFFFFFFFFFF"},
        {"util.printf('%x', -255.9)", "FFFFFFFFFFFFFF01"},
        {"util.printf('%x', NaN)", "0"},
        {"util.printf('%x', 1e30)", "7FFFFFFFFFFFFFFF"},
        {"util.printf('%x', -1e30)", "8000000000000000"},
        {"util.printf('%x', Infinity)", "7FFFFFFFFFFFFFFF"},
        {"util.printf('%x', Math.pow(2, 53) + 2)", "20000000000002"},
        {"util.printf('%08x', 255)", "      FF"},
        {"util.printf('%+ #.9x', 255)", "FF"},
        {"util.printf('%X', 255)", "255"},
    });
}

// Width and precision count characters, neither bytes nor UTF-16 units: the emoji is written as
// two units in the script but counts as one. The zero flag does not reach texts, which are filled
// with spaces.
TEST(UtilPrintf, TextsAreCutAndPaddedByCharacters) {
    run_rows({
        {"util.printf('%.3s', 'abcdef')", "abc"},
        {"util.printf('%5s', 'ab')", "   ab"},
        {"util.printf('%05s', 'ab')", "   ab"},
        {"util.printf('%3s', '\\u00e9')", "  \u00e9"},
        {"util.printf('%.1s', '\\u00e9t\\u00e9')", "\u00e9"},
        {"util.printf('%.1s|%2s', '\\ud83d\\ude00x', '\\ud83d\\ude00')", "\U0001F600| \U0001F600"},
        {"util.printf('%.0s', 'abc')", ""},
        {"util.printf('%q', 'z')", "z"},
        {"util.printf('%.2S', 'xyz')", "xy"},
        {"util.printf('%3\\u00e9', 'z')", "  z"},
    });
}

// Whatever a valueOf or toString throws reaches the script as the same error. The last two rows
// prove the order of steps, because 'read' would appear if the argument were converted before the
// limit check.
TEST(UtilPrintf, ErrorsOfTheArgumentsAreThrownUnchanged) {
    run_rows({
        {"util.printf('%d', {valueOf: function () { throw new Error('no number'); }})",
         "error: Error: no number"},
        {"util.printf('%s', {toString: function () { throw new RangeError('no text'); }})",
         "error: RangeError: no text"},
        {"try { util.printf('%x', Symbol('s')); 'none' } catch (e) { e.name }", "TypeError"},
        {"try { util.printf(Symbol('s')); 'none' } catch (e) { e.name }", "TypeError"},
        // The width is checked before the argument is converted.
        {"util.printf('%4097s', {toString: function () { throw new Error('read'); }})",
         kWidthError},
        {"util.printf('%.4097d', {valueOf: function () { throw new Error('read'); }})",
         kWidthError},
    });
}

// '%.4096f' of 1 has 1 digit, the point and 4096 decimals, 4098 in all; the largest double has 309
// digits before the point, which makes 4406. 256 directives of width 4096 give exactly 1048576
// bytes, although only the first has an argument: the others still write their padding.
TEST(UtilPrintf, WidthPrecisionAndOutputLimits) {
    run_rows({
        {"util.printf('%4096s', 'a').length", "4096"},
        {"util.printf('%.4096f', 1).length", "4098"},
        {"util.printf('%.4096f', 1.7976931348623157e308).length", "4406"},
        {"util.printf('%4097s', 'a')", kWidthError},
        {"util.printf('%.4097f', 1)", kWidthError},
        {"util.printf('%.4097d', 1)", kWidthError},
        {"util.printf('%.4097s', 'a')", kWidthError},
        // Exactly at the limit, and one byte past it from literal text alone.
        {"util.printf('a'.repeat(1048576)).length", "1048576"},
        {"util.printf('a'.repeat(1048577))", kOutputError},
        {"util.printf('a'.repeat(1048575) + '%%%%')", kOutputError},
        {"util.printf('a'.repeat(1048575) + '\\u00e9')", kOutputError},
        {"util.printf('a'.repeat(1048575) + '%s', 'bc')", kOutputError},
        {"util.printf('a'.repeat(1048575) + '%2s', '')", kOutputError},
        {"util.printf('a'.repeat(1048575) + '%s', 'b').length", "1048576"},
        {"util.printf('%4096s'.repeat(256), 'a').length", "1048576"},
        {"util.printf('%4096s'.repeat(257), 'a')", kOutputError},
        // A throwing call leaves nothing behind.
        {"var r = 'unset'; try { r = util.printf('x%4097s'); } catch (e) {} r", "unset"},
    });
}

// 9 takes the next ASCII digit, A the next letter and X the next letter or digit, each passing
// over what does not fit; ? takes any one character and * the rest. What was passed over is gone:
// in '9X' over 'x1y' the x is not found again. Literals are written even when the source has run
// out, so '9-9' over 'a' leaves "-". The modes >, < and = change the case of source characters
// only, never of literals, and one character can grow, as sharp s becomes "SS".
TEST(UtilPrintx, MasksFitTheSource) {
    run_rows({
        {"util.printx('(999) 999-9999', '5551234567')", "(555) 123-4567"},
        {"util.printx('(999) 999-9999', '555-123-4567')", "(555) 123-4567"},
        {"util.printx('>AAA', 'a1b2c3')", "ABC"},
        {"util.printx('99', 'a')", ""},
        {"util.printx('9-9', 'a')", "-"},
        {"util.printx('\\\\9', '1')", "9"},
        {"util.printx('ab\\\\', 'x')", "ab\\"},
        {"util.printx('>?', '\\u00df')", "SS"},
        {"util.printx('<*', '\\u00c0B')", "\u00e0b"},
        {"util.printx('>\\\\a<?', 'X')", "ax"},
        {"util.printx('>?=?<?', 'aBC')", "ABc"},
        {"util.printx('X-X', '##\\u0663\\u00e9')", "\u0663-\u00e9"},
        {"util.printx('A', '12\\u00bdz')", "z"},
        {"util.printx('X', '\\u00bd')", "\u00bd"},
        {"util.printx('9', '\\u0663')", ""},
        {"util.printx('?-?-?', 'ab')", "a-b-"},
        {"util.printx('*', '')", ""},
        {"util.printx('**!', 'abc')", "abc!"},
        {"util.printx('9X', 'x1y')", "1y"},
        {"util.printx('?\?\?', '\\ud83d\\ude00ab')", "\U0001F600ab"},
        {"util.printx('', 'abc')", ""},
        {"util.printx('?', null) + util.printx(undefined, 'a')", ""},
        {"util.printx('>*', 12)", "12"},
        {"util.printx('9', {toString: function () { throw new Error('mask'); }})",
         "error: Error: mask"},
    });
}

// In the last row the first 9 passes all the dashes and takes the 7, and the remaining ones find
// an empty source and write nothing. If each 9 searched from the start again, that would be about
// 10^12 steps.
TEST(UtilPrintx, AMegabyteMaskOverAMegabyteSourceFinishes) {
    run_rows({
        {"util.printx('X'.repeat(1048576), 'a'.repeat(1048576)).length", "1048576"},
        {"util.printx('>?'.repeat(524288), 'b'.repeat(1048576)).length", "524288"},
        // Skipping never steps back: each X passes the separators before its character.
        {"util.printx('9'.repeat(1048576), '-'.repeat(1048575) + '7')", "7"},
    });
}

// Doubles of every kind: random bit patterns, decimal-looking values whose binary value lies just
// below or above the decimal, halves, and magnitudes from 1e-20 to 1e22.
std::vector<double> doubles() {
    std::mt19937_64 rng(20'000);
    std::vector<double> out;
    // from_chars rounds to the nearest double and ignores the locale, so "1.005" gives the same
    // value as the literal would in a script.
    auto parse = [](const std::string& text) {
        double v = 0;
        (void)std::from_chars(text.data(), text.data() + text.size(), v);
        return v;
    };
    for (const char* t : {"1.005", "2.675", "1.015", "0.125", "0.375", "1e21", "1e22", "0.1"}) {
        out.push_back(parse(t));
    }
    // One half of each sign per step, 42 values in all. The odd ones are exact ties when printed
    // without decimals.
    for (int h = 1; h <= 21; ++h) {
        out.push_back(h * 0.5);
        out.push_back(-h * 0.5);
    }
    // Random bits spread over all exponents, so very large and very small numbers are as common as
    // ordinary ones. NaN and the infinities are left out because util has its own spelling for
    // them, "NaN", which differs from the C library's.
    while (out.size() < 8'000) {
        double v = std::bit_cast<double>(rng());
        if (std::isfinite(v)) out.push_back(v);
    }
    std::uniform_int_distribution<int> digits(0, 999'999);
    std::uniform_int_distribution<int> places(1, 6);
    while (out.size() < 14'000) {
        // Gives up to four digits before the point and one to six after it, for example "1234.56";
        // the sign alternates with the size of the list.
        std::string t = std::to_string(digits(rng) % 10'000) + "." +
                        std::to_string(digits(rng)).substr(0, static_cast<std::size_t>(places(rng)));
        out.push_back(out.size() % 2 ? -parse(t) : parse(t));
    }
    std::uniform_int_distribution<int> exponent(-20, 22);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    while (out.size() < 20'000) {
        // to_string writes six decimals, so the text looks like "3.141593e-7" before it is parsed.
        out.push_back(parse(std::to_string(mantissa(rng)) + "e" + std::to_string(exponent(rng))));
    }
    return out;
}

// Formats 20000 doubles in one run and compares each line with snprintf at the same precision.
// Both sides derive the precision from the index, i % 21, so the order of the values must not
// change on the way.
TEST(UtilPrintf, FixedDecimalsAgreeWithTheCLibrary) {
    auto values = doubles();
    // The doubles go in as their bits, so that no decimal reading stands between the two sides;
    // each value is printed with precision (its index modulo 21).
    std::vector<std::string> chunks;
    std::string chunk;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A new script starts every 4000 values, which makes five of them with 8000 numbers each.
        // That keeps the argument list of push.apply bounded, and "W || []" lets each script add
        // to the array that the ones before it left.
        if (i % 4'000 == 0) {
            if (!chunk.empty()) chunks.push_back(chunk + "]);");
            chunk = "var W = W || []; W.push.apply(W, [";
        } else {
            chunk += ',';
        }
        auto bits = std::bit_cast<std::uint64_t>(values[i]);
        // The low half goes first, because the script lays a Float64Array over the same bytes and
        // a little-endian machine expects that order.
        chunk += std::to_string(bits & 0xFFFFFFFFu) + "," + std::to_string(bits >> 32);
    }
    // The loop closes a chunk only when the next one begins, so the last one has to be closed
    // here.
    chunks.push_back(chunk + "]);");
    std::string script =
        "var v = new Float64Array(new Uint32Array(W).buffer); var out = [];"
        "for (var i = 0; i < v.length; i++) out.push(util.printf('%.' + (i % 21) + 'f', v[i]));"
        "out.join('\\n')";
    // The chunks are passed as the scripts that run besides the main one, which needs their
    // finished W.
    auto out = run(script, testing::console_event(), testing::doc(), {}, chunks, Limits{});
    ASSERT_FALSE(out.error) << *out.error;
    ASSERT_TRUE(out.notes.empty()) << out.notes.front();
    const std::string& got = *out.result;
    std::size_t at = 0;
    int mismatches = 0;
    // The longest text is a sign, 309 digits, a point and 20 decimals, 331 characters, so 400
    // leaves room for the closing zero byte and snprintf does not cut anything.
    std::vector<char> buf(400);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::size_t end = got.find('\n', at);
        if (end == std::string::npos) end = got.size();
        std::string mine = got.substr(at, end - at);
        at = end + 1;
        int n = std::snprintf(buf.data(), buf.size(), "%.*f", static_cast<int>(i % 21), values[i]);
        ASSERT_GT(n, 0);
        std::string libc(buf.data(), static_cast<std::size_t>(n));
        if (mine != libc && ++mismatches <= 10) {
            ADD_FAILURE() << "bits " << std::bit_cast<std::uint64_t>(values[i]) << " precision "
                          << i % 21 << ": util " << mine << ", C library " << libc;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The last line has no newline, so its end is got.size() and at stands one past it. A smaller
    // value would mean that the script wrote more lines than there are values.
    EXPECT_EQ(at, got.size() + 1);
}

}  // namespace

}  // namespace util_format_test

}  // namespace quorvant_js
