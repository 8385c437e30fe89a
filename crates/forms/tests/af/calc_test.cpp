/*
 * Checks how form calculations are read, evaluated and edited: notation text and JavaScript are
 * split into ranged tokens, notation is found inside comments, and the fields a script reads are
 * listed and renamed. Many tests are tables of rows run through one function. Field values reach
 * the evaluator through a lookup function built from a map, so no document is needed. Evaluation
 * and renaming return optionals, where an empty one means there is no value or no changed script.
 */
#include "quorvant_forms/af/calc.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace calc_test {

namespace {

using namespace quorvant_forms::af;
using calc::ByteRange;
using calc::Js;
using calc::Notation;
using calc::Site;

// A value lookup over full names: a name gives the first value of every field that is the
// name or lies below it, the empty text for a field without one.
calc::Lookup lookup_of(std::map<std::string, std::vector<std::string>> fields) {
    return [fields = std::move(fields)](std::string_view name) {
        std::vector<std::string> out;
        for (const auto& [full, values] : fields) {
            // The dot keeps neighbours apart: t covers t.0 and t.1 but not tt. The size test comes
            // first so that full[name.size()] stays in range.
            const bool below =
                full.size() > name.size() && full.starts_with(name) && full[name.size()] == '.';
            if (full == name || below) out.push_back(values.empty() ? std::string() : values.front());
        }
        return out;
    };
}

// Prints a name as N[decoded|raw], so a row checks the unescaped name and its source range in one
// text; ranges are half-open byte offsets. Operators are printed from n.op, so their ranges are
// not checked.
std::string describe(std::string_view text, const std::vector<std::pair<ByteRange, Notation>>& t) {
    std::string out;
    for (const auto& [r, n] : t) {
        if (!out.empty()) out += " ";
        const std::string_view raw = text.substr(r.start, r.end - r.start);
        switch (n.kind) {
        case Notation::Kind::Name:
            out += "N[" + n.name + "|" + std::string(raw) + "]";
            break;
        case Notation::Kind::Number:
            out += "#" + std::string(raw);
            break;
        case Notation::Kind::Op:
            out += std::string(1, n.op);
            break;
        }
    }
    return out;
}

// A leading digit starts a number, so 1a is the number 1 and the name a, while a backslash before
// the digit makes it one name. A backslash at the very end stays in the name. Malformed numbers
// such as 1.2.3 are single tokens here and are refused when evaluated.
TEST(AfNotation, Tokens) {
    struct Row {
        std::string_view text;
        std::string_view tokens;
    };
    const Row rows[] = {
        {"Total.1", "N[Total.1|Total.1]"},
        {"1a", "#1 N[a|a]"},
        {"\\1a", "N[1a|\\1a]"},
        {"Net\\ Total", "N[Net Total|Net\\ Total]"},
        {"N\\.CASS-N\\.CASSNONDED", "N[N.CASS|N\\.CASS] - N[N.CASSNONDED|N\\.CASSNONDED]"},
        {"a\\-b*(c/2.5)", "N[a-b|a\\-b] * ( N[c|c] / #2.5 )"},
        {"a\\\\b", "N[a\\b|a\\\\b]"},
        {"end\\", "N[end\\|end\\]"},
        {"x\u00A0+\u3000y", "N[x|x] + N[y|y]"},
        {"1.2.3 .", "#1.2.3 #."},
        {"", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.text));
        EXPECT_EQ(describe(r.text, calc::notation_tokens(r.text)), r.tokens);
    }
}

// Names turn into AFMakeNumber calls on getField with their escapes removed; operators, numbers
// and blanks are copied, so a notation without names comes back unchanged.
TEST(AfNotation, ToScript) {
    EXPECT_EQ(calc::notation_js("N\\.CASS - 2*(b)"),
              "AFMakeNumber(this.getField(\"N.CASS\").value) - "
              "2*(AFMakeNumber(this.getField(\"b\").value))");
    EXPECT_EQ(calc::notation_js("Net\\ Total"), "AFMakeNumber(this.getField(\"Net Total\").value)");
    EXPECT_EQ(calc::notation_js(" 1 + 2 "), " 1 + 2 ");
}

// The markers count only inside a comment and in order, so a quoted string holding them, or EVCALC
// ahead of BVCALC, gives no range. A comment without markers is passed over for the next one. The
// range leaves out the markers but keeps the blanks around the notation.
TEST(AfNotation, RangeInComments) {
    struct Row {
        std::string_view script;
        std::optional<std::string_view> inside;
    };
    const Row rows[] = {
        {"/** BVCALC a+b EVCALC **/ event.value = 1;", " a+b "},
        {"// BVCALC a+b EVCALC\nx", " a+b "},
        {"/* nothing */ /* BVCALC q EVCALC */", " q "},
        {"/* EVCALC BVCALC */", std::nullopt},
        {"'/* BVCALC a EVCALC */'", std::nullopt},
        {"/* BVCALC a", std::nullopt},
        {"/* BVCALC a EVCALC", " a "}, // an unclosed comment runs to the end
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.script));
        const auto js = calc::js_tokens(r.script);
        const auto range = calc::notation_range(r.script, js.comments);
        ASSERT_EQ(range.has_value(), r.inside.has_value());
        if (range) {
            EXPECT_EQ(r.script.substr(range->start, range->end - range->start), *r.inside);
        }
    }
}

// The rows show op 0 as sum, 1 as product, 2 as average, 3 as minimum and 4 as maximum. With no
// matching field the product is 1 and the others are 0. A number in parentheses is negative: -2
// times (3) gives 6. Negative zero is written 0, and 1e15 is written without an exponent.
TEST(AfCalculate, Simple) {
    const auto empty = lookup_of({{"a", {}}, {"b", {}}});
    struct Row {
        std::uint8_t op;
        std::vector<std::string> names;
        std::map<std::string, std::vector<std::string>> fields;
        std::optional<std::string> value;
    };
    const Row rows[] = {
        {0, {"a", "b"}, {}, "0"},
        {1, {"a", "b"}, {}, "1"},
        {2, {"a", "b"}, {}, "0"},
        {3, {"a", "b"}, {}, "0"},
        {4, {"a", "b"}, {}, "0"},
        {2, {"a", "b"}, {{"a", {"4"}}, {"b", {"abc"}}}, "2"},
        {0, {"t"}, {{"t.0", {"1.5"}}, {"t.1", {"2"}}, {"tt", {"100"}}}, "3.5"},
        {0, {"a", "b"}, {{"a", {"0.1"}}, {"b", {"0.2"}}}, "0.30000000000000004"},
        {1, {"a", "b"}, {{"a", {"-2"}}, {"b", {"(3)"}}}, "6"},
        {3, {"a", "b"}, {{"a", {"-2"}}, {"b", {"3"}}}, "-2"},
        {4, {"a", "b"}, {{"a", {"-2"}}, {"b", {"3"}}}, "3"},
        {0, {"a", "b"}, {{"a", {"1e308"}}, {"b", {"1e308"}}}, "0"}, // infinite: written 0
        {0, {"a"}, {{"a", {"-0"}}}, "0"},
        {1, {"a"}, {{"a", {"1e15"}}}, "1000000000000000"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value.value_or("none"));
        EXPECT_EQ(calc::calculate(Calculate::Simple{r.op, r.names}, lookup_of(r.fields)), r.value);
    }
    EXPECT_EQ(calc::calculate(Calculate::None{}, empty), std::nullopt);
}

// Every field a simple calculation names takes part: one without a value, or with a text that is
// no number, counts as 0 (so an empty quantity makes its row's product 0, and the average is
// over every field named).
TEST(AfCalculate, SimpleCountsEmptyFieldsAsZero) {
    const std::map<std::string, std::vector<std::string>> fields = {
        {"empty", {}}, {"blank", {"  "}}, {"comma", {"1,5"}}, {"word", {"abc"}}, {"four", {"4"}},
        {"hundred", {"100"}}};
    // These count as 0, 0, 1.5, 0 and 4, with the comma read as a decimal point: the sum is 5.5
    // and the average 5.5 / 5 = 1.1.
    const std::vector<std::string> all = {"empty", "blank", "comma", "word", "four"};
    struct Row {
        std::uint8_t op;
        std::vector<std::string> names;
        std::string value;
    };
    // A field without a value still counts in the divisor, an unknown name does not: empty and
    // hundred average 100 / 2 = 50, nothing and four average 4 / 1 = 4.
    const Row rows[] = {
        {0, all, "5.5"}, {1, all, "0"}, {2, all, "1.1"}, {3, all, "0"}, {4, all, "4"},
        {0, {"empty", "hundred"}, "100"}, {1, {"empty", "hundred"}, "0"},
        {2, {"empty", "hundred"}, "50"}, {3, {"empty", "hundred"}, "0"},
        {4, {"empty", "hundred"}, "100"},
        {1, {"empty"}, "0"}, {1, {"blank"}, "0"}, {1, {"word", "hundred"}, "0"},
        {1, {"comma", "four"}, "6"}, {2, {"comma", "four"}, "2.75"},
        // A name no field bears takes no part.
        {1, {"nothing", "hundred"}, "100"}, {2, {"nothing", "four"}, "4"},
        {1, {"nothing"}, "1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << int(r.op) << " " << ::testing::PrintToString(r.names));
        EXPECT_EQ(calc::calculate(Calculate::Simple{r.op, r.names}, lookup_of(fields)), r.value);
    }
}

// Evaluates with the usual precedence and from left to right: 3 + 2 * 2 is 7 and 3 - 2 - 1 is 0.
// An unknown name counts as 0 here, unlike in a simple calculation, where it takes no part. Text
// that does not parse as a whole gives no value. Unary minus may repeat, but unary plus is
// refused.
TEST(AfCalculate, Notation) {
    const auto fields = lookup_of({{"a", {"3"}},
                                   {"b", {"2"}},
                                   {"N.CASS", {"500"}},
                                   {"txt", {"abc"}},
                                   {"Net Total", {"1,5"}}});
    struct Row {
        std::string_view notation;
        std::optional<std::string_view> value;
    };
    // Division by zero gives no value even inside a larger term: with floating-point infinity,
    // 1/(1/0) would come out as 0. The product 0 * -1 must print as 0, not -0.
    const Row rows[] = {
        {"a + b * 2", "7"},
        {"(a + b) * 2", "10"},
        {"a - b - 1", "0"},
        {"a / b", "1.5"},
        {"-(a)", "-3"},
        {"--a", "3"},
        {"a * -b", "-6"},
        {"+a", std::nullopt},
        {"a b", std::nullopt},
        {"2 * (3", std::nullopt},
        {"1/0", std::nullopt},
        {"0/0", std::nullopt},
        {"1/(1/0)", std::nullopt},
        {"nobody + 1", "1"},
        {"txt + 1", "1"},
        {"N\\.CASS - 100", "400"},
        {"Net\\ Total * 2", "3"},
        {"1.2.3", std::nullopt},
        {".", std::nullopt},
        {".5 + 1.", "1.5"},
        {"3.0", "3"},
        {"2.5", "2.5"},
        {"1000000000000000", "1000000000000000"},
        {"0 * -1", "0"},
        {"0.1 + 0.2", "0.30000000000000004"},
        {"", std::nullopt},
        {")", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.notation));
        const auto got = calc::calculate(Calculate::FieldNotation{std::string(r.notation)}, fields);
        if (r.value)
            EXPECT_EQ(got, std::string(*r.value));
        else
            EXPECT_EQ(got, std::nullopt);
    }
}

// Nesting may reach 64 levels: 32 minus signs around 32 parentheses still give 1, and one more
// sign makes 65 and gives no value.
TEST(AfCalculate, NotationDepthLimit) {
    const auto none = lookup_of({});
    const auto parens = [](std::size_t n) {
        return std::string(n, '(') + "1" + std::string(n, ')');
    };
    const auto eval = [&none](std::string text) {
        return calc::calculate(Calculate::FieldNotation{std::move(text)}, none);
    };
    EXPECT_EQ(eval(parens(64)), "1");
    EXPECT_EQ(eval(parens(65)), std::nullopt);
    // Parentheses and unary minus count together.
    EXPECT_EQ(eval(std::string(32, '-') + parens(32)), "1");
    EXPECT_EQ(eval(std::string(33, '-') + parens(32)), std::nullopt);
    // Input far beyond the limit must also end as no value; a parser that recursed per symbol
    // without a limit could run out of stack here.
    EXPECT_EQ(eval(std::string(1'000'000, '(')), std::nullopt);
    EXPECT_EQ(eval(std::string(1'000'000, '-') + "1"), std::nullopt);
}

// Strings are shown by their decoded value, the other kinds by their source text. Numbers, regular
// expressions and template texts share the prefix o:, and comments do not show because they are
// kept in a separate list.
std::string kinds(std::string_view script) {
    std::string out;
    for (const auto& [r, t] : calc::js_tokens(script).tokens) {
        if (!out.empty()) out += " ";
        const std::string_view raw = script.substr(r.start, r.end - r.start);
        switch (t.kind) {
        case Js::Kind::Word:
            out += "w:" + std::string(raw);
            break;
        case Js::Kind::Str:
            out += "s:" + t.value;
            break;
        case Js::Kind::Punct:
            out += std::string(raw);
            break;
        case Js::Kind::Other:
            out += "o:" + std::string(raw);
            break;
        }
    }
    return out;
}

// What stands before a slash decides its meaning. After return, typeof, an equals sign or the
// start of the script it opens a regular expression; after a name, a string or a call's closing
// parenthesis it divides. After the parenthesis of if or while it opens an expression again,
// unless the word is a property, as in a.if (x).
TEST(AfJsTokens, RegularExpressionOrDivision) {
    struct Row {
        std::string_view script;
        std::string_view tokens;
    };
    // A slash inside a character class does not end the expression. If the line ends before the
    // expression closes, the slash is read as division and the text behind it as ordinary tokens.
    const Row rows[] = {
        {"return /a\\/b/g.test(x)", "w:return o:/a\\/b/g . w:test ( w:x )"},
        {"x = a / b / c", "w:x = w:a / w:b / w:c"},
        {"if (x) /re/.test(y)", "w:if ( w:x ) o:/re/ . w:test ( w:y )"},
        {"f(x) / 2", "w:f ( w:x ) / o:2"},
        {"a.if (x) /re/", "w:a . w:if ( w:x ) / w:re /"},
        {"while ((a)) /b/", "w:while ( ( w:a ) ) o:/b/"},
        {"a] /b/ ; c} /d/", "w:a ] / w:b / ; w:c } / w:d /"},
        {"'s' /b/ 1", "s:s / w:b / o:1"},
        {"typeof /x/", "w:typeof o:/x/"},
        {"/[/]/ x", "o:/[/]/ w:x"},
        {"= /[/ a / b\nc / d", "= / [ / w:a / w:b w:c / w:d"},
        {"x = /ab\n/", "w:x = / w:ab /"},
        {"`a\\`b` / 2", "o:`a\\`b` / o:2"},
        {"1.5e3.x", "o:1.5e3.x"},
        {"\u00E9t\u00E9 $_", "w:\u00E9t\u00E9 w:$_"},
        {"a\u2028b\vc", "w:a w:b \v w:c"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.script));
        EXPECT_EQ(kinds(r.script), r.tokens);
    }
}

// Comment ranges leave out the comment signs, and a line comment stops before its line feed.
TEST(AfJsTokens, CommentsAndUnterminatedTexts) {
    {
        const std::string_view s = "a /* one */ b // two\nc";
        const auto js = calc::js_tokens(s);
        ASSERT_EQ(js.comments.size(), 2u);
        EXPECT_EQ(s.substr(js.comments[0].start, js.comments[0].end - js.comments[0].start),
                  " one ");
        EXPECT_EQ(s.substr(js.comments[1].start, js.comments[1].end - js.comments[1].start),
                  " two");
        EXPECT_EQ(kinds(s), "w:a w:b w:c");
    }
    // An unterminated string ends the list just before it; the comment after it is lost.
    {
        const auto js = calc::js_tokens("a 'open /* c */");
        EXPECT_EQ(js.tokens.size(), 1u);
        EXPECT_TRUE(js.comments.empty());
    }
    EXPECT_EQ(kinds("a `open"), "w:a");
    // A broken escape ends the list as an unterminated string does: \x needs two hex digits, so
    // the b after the string is lost too.
    EXPECT_EQ(kinds("a '\\x4' b"), "w:a");
    {
        const auto js = calc::js_tokens("a /* open");
        ASSERT_EQ(js.comments.size(), 1u);
        EXPECT_EQ(js.comments[0], (ByteRange{4, 9}));
    }
}

TEST(AfJsTokens, ManySlashesStayLinear) {
    // 256 KiB of "/" and "[" without a line end: each stretch is scanned for a regular
    // expression at most once, so this finishes at once even under the sanitizers.
    std::string s;
    while (s.size() < 256 * 1024)
        s += "[/";
    const auto js = calc::js_tokens(s);
    // The class opened by the bracket is not closed, so no slash becomes a regular expression and
    // each of the 262144 characters is a token of its own.
    EXPECT_EQ(js.tokens.size(), s.size());
    std::string t;
    while (t.size() < 256 * 1024)
        t += "x=(/";
    EXPECT_FALSE(calc::js_tokens(t).tokens.empty());
}

TEST(AfSites, FoundInScripts) {
    struct Row {
        std::string_view script;
        std::vector<std::string> reads;
    };
    // Names come in script order without repeats. getField counts when its single argument is a
    // string literal; a variable or a second argument rules it out. A text list is split at
    // commas, trimmed, and its empty parts dropped. An array is read up to its first element that
    // is not a string, so ['a', 'b', 3, 'c'] gives a and b.
    const Row rows[] = {
        {"var a = this.getField('x').value + getField(\"y\").value;", {"x", "y"}},
        {"getField('x', 2); getField(x); getField ( 'z' )", {"z"}},
        {"AFSimple_Calculate('SUM', 'a, b,,c , ');", {"a", "b", "c"}},
        {"AFSimple_Calculate('SUM', new Array('a', 'b'));", {"a", "b"}},
        {"AFSimple_Calculate('SUM', ['a', 'b', 3, 'c']);", {"a", "b"}},
        {"AFSimple_Calculate(\"AVG\", new Array(\"a\", \"b\", \"a\"));", {"a", "b"}},
        {"AFSimple_Calculate(op, 'a')", {}},
        {"/** BVCALC a + b EVCALC **/ event.value = AFMakeNumber(getField(\"a\").value);",
         {"a", "b"}},
        {"getField('q'); /* BVCALC z EVCALC */", {"q", "z"}},
        {"getField('a') + getField('b') + getField('a')", {"a", "b"}},
        {"'unterminated getField('x')", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.script));
        EXPECT_EQ(calc::calculation_reads(r.script), r.reads);
    }
    // The sites of a written notation script: the notation's names, then the getField calls.
    const std::string_view s =
        "/** BVCALC a-b EVCALC **/ event.value = AFMakeNumber(this.getField(\"a\").value)";
    const auto sites = calc::calculation_sites(s);
    ASSERT_EQ(sites.size(), 3u);
    EXPECT_EQ(sites[0].second, (Site{Site::Kind::Notation, "a"}));
    EXPECT_EQ(s.substr(sites[0].first.start, 1), "a");
    EXPECT_EQ(sites[1].second, (Site{Site::Kind::Notation, "b"}));
    EXPECT_EQ(sites[2].second, (Site{Site::Kind::Field, "a"}));
    // The range of a string site includes its quotes, so a rename can replace the whole literal.
    EXPECT_EQ(s.substr(sites[2].first.start, sites[2].first.end - sites[2].first.start), "\"a\"");
}

TEST(AfSites, NamesOfAList) {
    const Site list{Site::Kind::List, "a, b,,c , "};
    EXPECT_EQ(list.names(), (std::vector<std::string_view>{"a", "b", "c"}));
    // A Field site is one name as it stands, blanks included; trimming and splitting are for
    // lists.
    const Site one{Site::Kind::Field, " a "};
    EXPECT_EQ(one.names(), (std::vector<std::string_view>{" a "}));
    const std::vector<std::string> names = {"a", "b", "a", "c", "b"};
    EXPECT_EQ(calc::unique(names), (std::vector<std::string>{"a", "b", "c"}));
}

// Renaming rewrites the sites that name the old field and leaves the rest of the script alone.
// There is no result when nothing matches or when a comma-separated text cannot hold the new name:
// x,y would read as two names and a leading blank would be trimmed. An array element has its own
// literal, so x,y fits there.
TEST(AfRename, Cases) {
    struct Row {
        std::string_view script;
        std::string_view from;
        std::string_view to;
        std::optional<std::string_view> result;
    };
    const Row rows[] = {
        {"AFSimple_Calculate('SUM', 'a, b ,c');", "b", "x",
         "AFSimple_Calculate('SUM', \"a, x ,c\");"},
        {"AFSimple_Calculate('SUM', 'a, b ,c');", "b", "x,y", std::nullopt},
        {"AFSimple_Calculate('SUM', 'a, b ,c');", "b", " x", std::nullopt},
        {"AFSimple_Calculate('SUM', 'a, b ,c');", "q", "x", std::nullopt},
        {"AFSimple_Calculate('SUM', ['a', 'b']);", "b", "x,y",
         "AFSimple_Calculate('SUM', ['a', \"x,y\"]);"},
        {"/* BVCALC Total*2 EVCALC */", "Total", "Net Total", "/* BVCALC Net\\ Total*2 EVCALC */"},
        {"/* BVCALC Total*2 EVCALC */", "Total", "1.a+b", "/* BVCALC \\1.a\\+b*2 EVCALC */"},
        {"/* BVCALC a EVCALC */", "a", "\u00E9", "/* BVCALC \u00E9 EVCALC */"},
        {"getField('old').value; getField(\"old\")", "old", "n\u00E9w",
         "getField(\"n\\u00E9w\").value; getField(\"n\\u00E9w\")"},
        // Escaped, a new name cannot close the comment that holds the notation.
        {"/* BVCALC a EVCALC */ getField('a')", "a", "*/",
         "/* BVCALC \\*\\/ EVCALC */ getField(\"*/\")"},
        {"getField('a')", "b", "c", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.script) + " : " + std::string(r.to));
        const auto got = calc::rename_in_calculation(r.script, r.from, r.to);
        if (r.result)
            EXPECT_EQ(got, std::string(*r.result));
        else
            EXPECT_EQ(got, std::nullopt);
    }
}

} // namespace

}  // namespace calc_test
