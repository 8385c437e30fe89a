/*
 * Tests the script layer of quorvant_forms::af: reading argument lists and literals, finding a
 * call in a script, turning scripts into Format, Validate and Calculate values, and writing those
 * values back as JavaScript. Most tests walk a table of rows, with SCOPED_TRACE naming the row
 * that failed and nullopt marking input that must give no value. The first ones drive the parser
 * directly through args_of and literal, later ones use the parse functions, and the round trips
 * feed the writers' output back into them. The tests share no state, so their order does not
 * matter.
 */
#include "quorvant_forms/af/script.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace script_test {

namespace {

using namespace quorvant_forms::af;
using script::Arg;

// Starts where a call's arguments start, just behind the opening parenthesis, which is why the
// texts end in a ) that has no partner.
std::optional<std::vector<Arg>> args_of(std::string_view text) {
    script::Parser p{text, 0, 0};
    return p.list(')');
}

// The opening quote, single or double, is part of the input. Whether anything follows the closing
// quote is not checked here.
std::optional<std::string> literal(std::string_view text) {
    script::Parser p{text, 0, 0};
    return p.string();
}

// Brackets and new Array(...) must give the same kind of list, so that later code need not tell
// them apart. A space before the parenthesis of new Array is allowed.
TEST(AfParser, ReadsEveryKindOfArgument) {
    const auto a = args_of("1, 'a', [2, [3]], true, new Array ('x', 'y'))");
    ASSERT_TRUE(a);
    const std::vector<Arg> want = {
        Arg::of_num(1),
        Arg::of_str("a"),
        Arg::of_list({Arg::of_num(2), Arg::of_list({Arg::of_num(3)})}),
        Arg::of_bool(true),
        Arg::of_list({Arg::of_str("x"), Arg::of_str("y")}),
    };
    EXPECT_EQ(*a, want);
}

TEST(AfParser, ListShapes) {
    struct Row {
        std::string_view text;
        std::optional<std::size_t> count; // none: the list fails
    };
    // One trailing comma is allowed and adds no element, so "1,)" counts 1, while a leading or
    // doubled comma fails. After a value only white space, a comma or the closing bracket may
    // come, which rules out "truex", "1-2" and "1 2". Tab, line feed and carriage return are white
    // space, a vertical tab is not.
    const Row rows[] = {
        {" )", 0},
        {"1,)", 1},
        {"1,,2)", std::nullopt},
        {"1 2)", std::nullopt},
        {",1)", std::nullopt},
        {"1", std::nullopt},
        {"truex)", std::nullopt},
        {"e5)", std::nullopt},
        {"+)", std::nullopt},
        {".)", std::nullopt},
        {"1-2)", std::nullopt},
        {"\t1\n,\r2 )", 2},
        {"1\v)", std::nullopt},
        {"new Array", std::nullopt},
        {"new Array  (1))", 1},
        {"'a)", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.text));
        const auto a = args_of(r.text);
        // Has to stop the test on a mismatch, since *r.count below needs a value.
        ASSERT_EQ(a.has_value(), r.count.has_value());
        if (a) {
            EXPECT_EQ(a->size(), *r.count);
        }
    }
    // A number beyond the range of a double, about 1.8e308, reads as infinity and does not fail
    // the list.
    const auto inf = args_of("1e400)");
    ASSERT_TRUE(inf);
    EXPECT_EQ((*inf)[0].number, std::numeric_limits<double>::infinity());
}

TEST(AfParser, NestingStopsAtSixtyFourLists) {
    // nested(2) builds "[[]])". The last parenthesis closes the argument list itself, which comes
    // on top of the 64 bracketed ones.
    const auto nested = [](int n) {
        return std::string(static_cast<std::size_t>(n), '[') +
               std::string(static_cast<std::size_t>(n), ']') + ")";
    };
    EXPECT_TRUE(args_of(nested(64)));
    EXPECT_FALSE(args_of(nested(65)));
    // Deep hostile nesting fails quickly instead of recursing.
    EXPECT_FALSE(args_of(std::string(1'000'000, '[')));
}

TEST(AfParser, StringEscapes) {
    struct Row {
        std::string_view text;
        // A view carries its length, which the row that starts with a zero byte needs: built from
        // the bare literal it would be empty.
        std::optional<std::string_view> value;
    };
    const Row rows[] = {
        {R"('\u0041\x42\q')", "ABq"},
        {R"('\uD83D\uDE00')", "\U0001F600"},
        {R"('\uD83D\u0041')", "\uFFFD"
                              "A"},
        {R"('\uDE00')", "\uFFFD"},
        {R"('\uD83D')", std::nullopt}, // fewer than six bytes after the high surrogate
        {R"('\uD83D\uZZZZ')", std::nullopt},
        {R"('\x4')", std::nullopt},
        {R"('\xe9')", "\u00E9"},
        {R"('\0\b\f\n\r\t\v')", std::string_view("\0\b\f\n\r\t\v", 7)},
        {R"('say "hi"')", "say \"hi\""},
        {R"("it's")", "it's"},
        {R"('a\'b')", "a'b"},
        {"'abc", std::nullopt},
        {"'abc\\", std::nullopt},
        {"'\xff'", "\uFFFD"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.text));
        const auto v = literal(r.text);
        ASSERT_EQ(v.has_value(), r.value.has_value());
        if (v) {
            EXPECT_EQ(*v, *r.value);
        }
    }
}

TEST(AfParser, ArgumentValues) {
    struct Row {
        std::string_view number_text;
        std::string_view text;
    };
    // The text is made from the parsed double and not from the source, so 2.50 loses its zero and
    // 1e21 is written out in full. The sign of -0 survives.
    const Row rows[] = {
        {"2.50", "2.5"},  {"-0", "-0"},           {"1e21", "1000000000000000000000"},
        {"1e400", "inf"}, {"1e-7", "0.0000001"},  {"100", "100"},
        {"0.1", "0.1"},   {"-1234.5", "-1234.5"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.number_text));
        const auto a = args_of(std::string(r.number_text) + ")");
        ASSERT_TRUE(a);
        EXPECT_EQ((*a)[0].string(), std::string(r.text));
    }
    // A string converts only if all of it, apart from outer blanks, is a number: " 12 " gives 12
    // and "12px" none. Booleans go one way only, as true counts as 1 but has no text.
    EXPECT_EQ(Arg::of_str(" 12 ").num(), 12.0);
    EXPECT_EQ(Arg::of_str("12px").num(), std::nullopt);
    EXPECT_EQ(Arg::of_bool(true).num(), 1.0);
    EXPECT_EQ(Arg::of_list({}).num(), std::nullopt);
    EXPECT_EQ(Arg::of_bool(true).string(), std::nullopt);
}

TEST(AfCall, FirstOccurrenceOnly) {
    struct Row {
        std::string_view script;
        bool found;
    };
    // The character before the name decides: a letter, digit or underscore makes it the tail of a
    // longer identifier, while $, = and a dash do not. The accented letter and the dash both end
    // in a byte above 0x7F, so the check needs the whole character and not just the last byte.
    // Unlike new Array, a call allows no space before its parenthesis.
    const Row rows[] = {
        {"AFNumber_Format(2)", true},
        {"x=AFNumber_Format(2)", true},
        {"$AFNumber_Format(2)", true},
        {"MyAFNumber_Format(2)", false},
        {"_AFNumber_Format(2)", false},
        {"9AFNumber_Format(2)", false},
        {"\u00E9AFNumber_Format(2)", false}, // Unicode alphabetic
        {"\u0663AFNumber_Format(2)", false}, // Arabic-Indic digit three
        {"\u2014AFNumber_Format(2)", true},  // a dash is no letter
        {"AFNumber_Format (2)", false},
        // The first occurrence is glued to a letter; the later one is not looked at.
        {"xAFNumber_Format(1); AFNumber_Format(2)", false},
        {"AFNumber_Format(x)", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.script));
        // No value covers two cases, a name that is not found and arguments that cannot be read,
        // such as the bare x in the last row.
        EXPECT_EQ(script::call(r.script, "AFNumber_Format").has_value(), r.found);
    }
}

TEST(AfParseFormat, Cases) {
    using F = Format;
    struct Row {
        std::string_view script;
        std::optional<Format> format;
    };
    // Arguments are coerced, not refused: in (300, -1, 2.7) the 300 is capped at 255, -1 is raised
    // to 0 and 2.7 is cut to 2. ' 3 ' reads as 3, 'x' as 0 and true as 1. Left-out numbers become
    // 0, the symbol becomes empty and the last flag true. That flag follows JavaScript truth, so
    // 'x' is true and '' is false.
    const Row rows[] = {
        {"AFNumber_Format(2, 0, 0, 0, '\u20AC', true);", F::Number{2, 0, 0, "\u20AC", true}},
        {"AFNumber_Format(2,0,0,0,'$')", F::Number{2, 0, 0, "$", true}},
        {"AFNumber_Format(2,0,0,0,'$', false)", F::Number{2, 0, 0, "$", false}},
        {"AFNumber_Format(2,0,0,0,'$', 'x')", F::Number{2, 0, 0, "$", true}},
        {"AFNumber_Format(2,0,0,0,'$', '')", F::Number{2, 0, 0, "$", false}},
        {"AFNumber_Format(2,0,0,0,[1], 0)", F::Number{2, 0, 0, "", false}},
        {"AFNumber_Format(300, -1, 2.7)", F::Number{255, 0, 2, "", true}},
        {"AFNumber_Format(' 3 ', 'x', true)", F::Number{3, 0, 1, "", true}},
        {"AFNumber_Format()", F::Number{0, 0, 0, "", true}},
        {"AFDate_FormatEx('mm/dd'); AFNumber_Format(1);", F::Number{1, 0, 0, "", true}},
        {"AFNumber_Format(x); AFDate_FormatEx('mm/dd');", F::Date{"mm/dd"}},
        {"AFPercent_Format(1, 2)", F::Percent{1, 2}},
        {"AFPercent_Format()", F::Percent{0, 0}},
        {"AFDate_FormatEx()", std::nullopt},
        {"AFDate_FormatEx(true)", std::nullopt},
        // The first call found decides even when it gives none.
        {"AFDate_FormatEx(true); AFTime_Format(1)", std::nullopt},
        {"AFDate_FormatEx(5)", F::Date{"5"}},
        {"AFDate_Format()", F::Date{"m/d"}},
        {"AFDate_Format(13)", F::Date{"m/d/yy HH:MM"}},
        {"AFDate_Format(14)", std::nullopt},
        {"AFTime_FormatEx('HH:MM')", F::Time{"HH:MM"}},
        {"AFTime_Format(2)", F::Time{"HH:MM:ss"}},
        {"AFTime_Format(4)", std::nullopt},
        {"AFSpecial_Format(2)", F::Special{2}},
        {"AFSpecial_Format(9)", F::Special{3}},
        {"AFSpecial_KeystrokeEx('999')", F::Mask{"999"}},
        {"AFSpecial_KeystrokeEx()", std::nullopt},
        {"event.value = 1;", std::nullopt},
        {"", std::nullopt},
    };
    // The place in the script does not settle which call wins: the number call is taken although a
    // date call stands before it. A call with unreadable arguments counts as absent and the search
    // goes on, but one that reads and yields no format ends it.
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.script));
        // Preset numbers out of range are handled by kind: date 14 and time 4 give no format,
        // while special 9 is brought down to 3.
        EXPECT_EQ(script::parse_format(r.script), r.format);
    }
}

TEST(AfParseValidate, Cases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        std::string_view script;
        std::optional<Validate> validate;
    };
    // Arguments come in pairs, a switch and its bound. A bound is set only if its switch is
    // truthy, as 1 and 'x' are, and its value converts to a number. With true and 'abc' it stays
    // unset, yet the call still gives an empty Validate; none is left for scripts without a
    // readable call.
    const Row rows[] = {
        {"AFRange_Validate(false, 0, true, 100)", Validate{std::nullopt, 100.0}},
        {"AFRange_Validate(true, 'abc', false, 0)", Validate{}},
        {"AFRange_Validate(true, ' 5 ', 1, true)", Validate{5.0, 1.0}},
        {"AFRange_Validate(true, 0.5)", Validate{0.5, std::nullopt}},
        {"AFRange_Validate(true, 1, true)", Validate{1.0, std::nullopt}},
        {"AFRange_Validate(true, [1], 'x', 3)", Validate{std::nullopt, 3.0}},
        {"AFRange_Validate()", Validate{}},
        {"AFRange_Validate(true", std::nullopt},
        {"event.rc = true;", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.script));
        EXPECT_EQ(script::parse_validate(r.script), r.validate);
    }
    // A NaN bound is never equal, not even to itself.
    const auto v = script::parse_validate("AFRange_Validate(true, 'nan', false, 0)");
    // Unlike 'abc', the string 'nan' does convert, so the bound is set and holds NaN. Both levels
    // must have a value before *v->min is read.
    ASSERT_TRUE(v && v->min);
    EXPECT_TRUE(std::isnan(*v->min));
    EXPECT_NE(*v, *v);
    EXPECT_NE((Validate{nan, std::nullopt}), (Validate{nan, std::nullopt}));
}

TEST(AfParseCalculate, Cases) {
    using C = Calculate;
    struct Row {
        std::string_view script;
        std::optional<Calculate> calculate;
    };
    // Operation names become numbers, here SUM 0, AVG 2, MIN 3 and MAX 4, and case matters, so
    // 'sum' gives none. One string of names is split at commas, trimmed and rid of empty parts:
    // 'a, b,,c ' gives three. In an array numbers turn into text, while booleans and nested lists
    // are left out.
    const Row rows[] = {
        {"AFSimple_Calculate('SUM', 'a, b,,c ')", C::Simple{0, {"a", "b", "c"}}},
        {"AFSimple_Calculate('MAX', new Array('x', 3, true))", C::Simple{4, {"x", "3"}}},
        {"AFSimple_Calculate('AVG', ['x', [3], 2.5])", C::Simple{2, {"x", "2.5"}}},
        {"AFSimple_Calculate('sum', 'a')", std::nullopt},
        {"AFSimple_Calculate('SUM')", std::nullopt},
        {"AFSimple_Calculate()", std::nullopt},
        {"AFSimple_Calculate('PRD', 3)", std::nullopt},
        {"AFSimple_Calculate('MIN', '')", C::Simple{3, {}}},
        {"/** BVCALC  a + b  EVCALC **/ event.value = 1;", C::FieldNotation{"a + b"}},
        {"// BVCALC a*2 EVCALC\nevent.value = 2;", C::FieldNotation{"a*2"}},
        // The markers in a string are no notation; the simple call is read instead.
        {"var s = 'BVCALC a EVCALC'; AFSimple_Calculate('SUM', 'q')", C::Simple{0, {"q"}}},
        {"/* BVCALC a */ /* EVCALC */", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.script));
        // Notation is found in block and line comments alike and comes back trimmed. Both markers
        // must lie in the same comment; with EVCALC in a second one there is nothing to read.
        EXPECT_EQ(script::parse_calculate(r.script), r.calculate);
    }
}

TEST(AfWriters, ExactTexts) {
    using F = Format;
    struct Row {
        Format format;
        std::string_view f;
        std::string_view k;
    };
    // Each format gives two scripts, first the one for display and then the one for keystrokes. A
    // mask has only the second, so its first text is empty. Characters outside ASCII are written
    // as escapes, as the euro sign shows.
    const Row rows[] = {
        {F::Number{2, 0, 0, "$", true}, "AFNumber_Format(2, 0, 0, 0, \"$\", true);",
         "AFNumber_Keystroke(2, 0, 0, 0, \"$\", true);"},
        {F::Number{2, 0, 0, "\u20AC", false}, "AFNumber_Format(2, 0, 0, 0, \"\\u20AC\", false);",
         "AFNumber_Keystroke(2, 0, 0, 0, \"\\u20AC\", false);"},
        {F::Percent{1, 3}, "AFPercent_Format(1, 3);", "AFPercent_Keystroke(1, 3);"},
        {F::Date{"m/d"}, "AFDate_FormatEx(\"m/d\");", "AFDate_KeystrokeEx(\"m/d\");"},
        {F::Time{"HH:MM"}, "AFTime_FormatEx(\"HH:MM\");", "AFTime_KeystrokeEx(\"HH:MM\");"},
        {F::Special{3}, "AFSpecial_Format(3);", "AFSpecial_Keystroke(3);"},
        {F::Mask{"99-A"}, "", "AFSpecial_KeystrokeEx(\"99-A\");"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.k));
        const auto js = script::format_js(r.format);
        ASSERT_TRUE(js);
        EXPECT_EQ(js->first, r.f);
        EXPECT_EQ(js->second, r.k);
    }
    // No format gives no pair at all, which differs from the mask's pair with one empty text.
    EXPECT_EQ(script::format_js(F::None{}), std::nullopt);

    const double inf = std::numeric_limits<double>::infinity();
    // No Validate writes nothing, whereas an empty one, checked below, still writes a call with
    // both switches off. The two thus stay distinct when read back.
    EXPECT_EQ(script::validate_js(std::nullopt), std::nullopt);
    EXPECT_EQ(script::validate_js(Validate{0.5, std::nullopt}),
              "AFRange_Validate(true, 0.5, false, 0);");
    EXPECT_EQ(script::validate_js(Validate{-0.0, 100.0}), "AFRange_Validate(true, -0, true, 100);");
    EXPECT_EQ(script::validate_js(Validate{-inf, inf}), "AFRange_Validate(true, -inf, true, inf);");
    EXPECT_EQ(script::validate_js(Validate{}), "AFRange_Validate(false, 0, false, 0);");

    EXPECT_EQ(script::calculate_js(Calculate::None{}), std::nullopt);
    EXPECT_EQ(script::calculate_js(Calculate::Simple{2, {"a", "b\"c"}}),
              "AFSimple_Calculate(\"AVG\", new Array(\"a\", \"b\\\"c\"));");
    EXPECT_EQ(script::calculate_js(Calculate::Simple{0, {}}),
              "AFSimple_Calculate(\"SUM\", new Array());");
    // The notation stands unchanged in the comment and again as runnable code behind it. Its
    // backslash escapes the dot, so N\.B in the comment becomes the field name N.B in getField.
    // The constant 2 is copied as it is.
    EXPECT_EQ(script::calculate_js(Calculate::FieldNotation{"a + N\\.B*2"}),
              "/** BVCALC a + N\\.B*2 EVCALC **/ event.value = "
              "AFMakeNumber(this.getField(\"a\").value) + "
              "AFMakeNumber(this.getField(\"N.B\").value)*2;");
}

TEST(AfWriters, JsStr) {
    struct Row {
        std::string_view text;
        std::string_view literal;
    };
    const Row rows[] = {
        {"a\"b\\c\n", R"("a\"b\\c\n")"},
        {"\t\r", R"("\t\r")"},
        {"\f\v", R"("\u000C\u000B")"},
        {"\u00E9", R"("\u00E9")"},
        {"\U0001F600", R"("\uD83D\uDE00")"},
        {"~\x7f", R"("~\u007F")"},
        {"", R"("")"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.text));
        EXPECT_EQ(script::js_str(r.text), r.literal);
        // Every literal reads back to its text.
        EXPECT_EQ(literal(r.literal), std::string(r.text));
    }
}

// Both letter cases are accepted; a character that is no hex digit or a missing fourth one gives
// none.
TEST(AfWriters, Hex4) {
    EXPECT_EQ(script::hex4("00e9"), 0x00E9);
    EXPECT_EQ(script::hex4("D83D"), 0xD83D);
    EXPECT_EQ(script::hex4("12g4"), std::nullopt);
    EXPECT_EQ(script::hex4("123"), std::nullopt);
}

TEST(AfWriters, NumberTexts) {
    struct Row {
        double value;
        std::string plain;
        std::string result;
    };
    // The two texts differ only for negative zero, which result_number writes without its sign.
    // Neither uses an exponent, so 5e-324, the smallest positive double, takes 323 zeros after the
    // point.
    const Row rows[] = {
        {3.0, "3", "3"},
        {2.5, "2.5", "2.5"},
        {1e15, "1000000000000000", "1000000000000000"},
        {-0.0, "-0", "0"},
        {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
        {1e-7, "0.0000001", "0.0000001"},
        {-123.456, "-123.456", "-123.456"},
        {1e100, "1" + std::string(100, '0'), "1" + std::string(100, '0')},
        {5e-324, "0." + std::string(323, '0') + "5", "0." + std::string(323, '0') + "5"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(script::plain_number(r.value), r.plain);
        EXPECT_EQ(script::result_number(r.value), r.result);
        // The text must lead back to the same double, which is why 0.1 + 0.2 needs all 17 digits:
        // 0.3 is a different value. The comparison does not see the sign of zero.
        EXPECT_EQ(script::read_decimal(r.plain), r.value);
    }
}

// Writing a value and reading the script back gives the same value.
TEST(AfWriters, RoundTrip) {
    using F = Format;
    // The quote, line feed and backslash in the date and the emoji in the mask send the escaping
    // through writer and parser together.
    std::vector<Format> formats = {F::Date{"d-mmm-yyyy \"q\"\n\\"},
                                   F::Time{"h:MM tt"},
                                   F::Percent{4, 1},
                                   F::Special{0},
                                   F::Special{3},
                                   F::Mask{"\u00E9\U0001F600-99"}};
    // Three values of d, three of s and two flags give 18 formats. The third field comes from d %
    // 4, so 0, 2 and 255 give 0, 2 and 3 without a further loop.
    for (const std::uint8_t d : {std::uint8_t{0}, std::uint8_t{2}, std::uint8_t{255}})
        for (const std::uint8_t s : {std::uint8_t{0}, std::uint8_t{4}, std::uint8_t{9}})
            for (bool first : {true, false})
                formats.push_back(
                    F::Number{d, s, static_cast<std::uint8_t>(d % 4), "\u00A3 ", first});
    for (const Format& f : formats) {
        const auto js = script::format_js(f);
        ASSERT_TRUE(js);
        SCOPED_TRACE(js->second);
        // A mask has no display script, so its keystroke script is read instead.
        const auto back =
            js->first.empty() ? script::parse_format(js->second) : script::parse_format(js->first);
        EXPECT_EQ(back, f);
    }
    // Eight bounds make 64 pairs, including ones whose minimum lies above the maximum; these must
    // come back in the same order too. NaN is left out because it would never compare equal.
    const std::vector<std::optional<double>> bounds = {std::nullopt, 0.0,    -0.0,          0.5,
                                                       -1e300,       1e-300, 123456789.125, 1e21};
    for (const auto& lo : bounds)
        for (const auto& hi : bounds) {
            const Validate v{lo, hi};
            const auto js = script::validate_js(v);
            ASSERT_TRUE(js);
            SCOPED_TRACE(*js);
            const auto back = script::parse_validate(*js);
            ASSERT_TRUE(back);
            EXPECT_EQ(*back, v);
            // Equality treats 0 and -0 as the same, so the sign is compared on its own.
            if (back->min) {
                EXPECT_EQ(std::signbit(*back->min), std::signbit(*lo));
            }
        }
    // The notation is taken back from the comment and not from the generated code, so its
    // brackets, escaped dot and escaped blank must return exactly as they were written.
    const std::vector<Calculate> calcs = {Calculate::Simple{0, {"a", "b.c", "N\u00E9"}},
                                          Calculate::Simple{3, {}}, Calculate::Simple{4, {"x y"}},
                                          Calculate::FieldNotation{"(a + b) * 2 - N\\.CASS / 4"},
                                          Calculate::FieldNotation{"Net\\ Total"}};
    for (const Calculate& c : calcs) {
        const auto js = script::calculate_js(c);
        ASSERT_TRUE(js);
        SCOPED_TRACE(*js);
        EXPECT_EQ(script::parse_calculate(*js), c);
    }
}

} // namespace

}  // namespace script_test
