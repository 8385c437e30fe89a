// FormCalc scripts into syntax trees (written as short texts) or their syntax errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "quorvant_js/formcalc/lexer.hpp"

#include "formcalc_fixture.hpp"

namespace quorvant_js::formcalc {

namespace formcalc_parser_test {

namespace {

using testing::parsed;

TEST(FormCalcParser, Trees) {
    struct Row {
        const char* script;
        const char* tree;
    };
    // Trees are written operator first, with statement lists in braces. In x.5 the dot starts a
    // number, so the line holds two statements; 1e+x has no exponent digits and splits into 1 and
    // e + x. A signed literal index is relative (rel) and loses its fraction, as +999999.5 gives
    // 999999, but +1000000 and -x are read as absolute (at). An end word of another block, such as
    // endwhile inside an if, is read as a name.
    const Row rows[] = {
        {"", "{}"},
        {"; a comment\n\n// another\n   \n", "{}"},
        {"IF a THEN b = 1 ENDIF", "{(if (a {(= b 1)}))}"},
        {"if a then b = 1 EndIf", "{(if (a {(= b 1)}))}"},
        {"WHILE x DO y ENDWHILE", "{(while x {y})}"},
        {"\"He said \"\"hi\"\"\"", "{\"He said \"hi\"\"}"},
        {"\"a\\nb\"", "{\"a\\nb\"}"},
        {"x.5", "{x 0.5}"},
        {"a.b.c", "{(. (. a b) c)}"},
        {"a..b", "{(.. a b)}"},
        {"1e5", "{100000}"},
        {"1e+x", "{1 (+ e x)}"},
        {"1E-2", "{0.01}"},
        {".5 + 5.", "{(+ 0.5 5)}"},
        {"a[*]", "{([] a *)}"},
        {"a[2]", "{([] a at 2)}"},
        {"a[-1]", "{([] a rel -1)}"},
        {"a[+1]", "{([] a rel 1)}"},
        {"a[+999999.5]", "{([] a rel 999999)}"},
        {"a[1+1]", "{([] a at (+ 1 1))}"},
        {"a[-x]", "{([] a at (neg x))}"},
        {"a[+1000000]", "{([] a at 1000000)}"},
        {"a or b and c", "{(| a (& b c))}"},
        {"a OR b AnD c | d & e", "{(| (| a (& b c)) (& d e))}"},
        {"not a == b", "{(== (not a) b)}"},
        {"a < b == c", "{(== (< a b) c)}"},
        {"a eq b ne c lt d le e gt f ge g", "{(>= (> (<= (< (<> (== a b) c) d) e) f) g)}"},
        {"1 - 2 - 3 * 4 / 5", "{(- (- 1 2) (/ (* 3 4) 5))}"},
        {"-a.b", "{(neg (. a b))}"},
        {"+a", "{a}"},
        {"!x", "{(not x)}"},
        {"not x", "{(not x)}"},
        {"not !x", "{(not x)}"},
        {"!!x", "{(not (not x))}"},
        {"$ + $form + $record", "{(+ (+ $ $form) $record)}"},
        {"true + FALSE + Null", "{(+ (+ 1 0) null)}"},
        {"nan infinity", "{nan inf}"},
        {"a = 1 b = 2", "{(= a 1) (= b 2)}"},
        {"f(1,\n 2)(3)", "{(call (call f 1 2) 3)}"},
        {"f()", "{(call f)}"},
        {"o.m(x)[0].n", "{(. ([] (call (. o m) x) at 0) n)}"},
        {"(\n1 + 2\n)", "{(+ 1 2)}"},
        {"return\nx", "{(return) x}"},
        {"return x", "{(return x)}"},
        {"return", "{(return)}"},
        {"break continue exit", "{break continue exit}"},
        {"throw \"bad\"", "{(throw \"bad\")}"},
        {"var x", "{(var x)}"},
        {"var x = 1 + 2", "{(var x (+ 1 2))}"},
        {"do x = 1 end", "{(if (1 {(= x 1)}))}"},
        {"if a then 1 elseif b then 2 elseif c then 3 else 4 endif",
         "{(if (a {1}) (b {2}) (c {3}) (else {4}))}"},
        {"if a then endwhile endif", "{(if (a {endwhile}))}"},
        {"for i = 1 upto 3 do endfor", "{(for i 1 upto 3 {})}"},
        {"for i = 3 downto 1 step 2 do x endfor", "{(for i 3 downto 1 step 2 {x})}"},
        {"foreach v in (1, a, \"b\") do v endfor", "{(foreach v (1 a \"b\") {v})}"},
        {"foreach v in () do endfor", "{(foreach v () {})}"},
        {"func Add(a, b) do return a + b endfunc", "{(func Add (a b) {(return (+ a b))})}"},
        {"func f() do endfunc", "{(func f () {})}"},
        {"gr\xC3\xB6\xC3\x9F" "e = x\xD9\xA3", "{(= gr\xC3\xB6\xC3\x9F" "e x\xD9\xA3)}"},
        {"_a$b = 1", "{(= _a$b 1)}"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        // parsed gives either the tree or a text starting with "error: ", so a script that stops
        // parsing shows its message in the mismatch.
        EXPECT_EQ(parsed(r.script), r.tree);
    }
}

TEST(FormCalcParser, Errors) {
    struct Row {
        const char* script;
        const char* error;
    };
    const Row rows[] = {
        {"1..2", "line 1: expected a name after .."},
        {"a.(b)", "line 1: expected a name after ."},
        {"a.\nb", "line 2: expected a name after ."},
        {"1.2.3", "line 1: bad number 1.2.3"},
        {"a = b = c", "line 1: unexpected \"=\""},
        {"#", "line 1: unexpected character '#'"},
        {"x = 1\n\n  y #", "line 3: unexpected character '#'"},
        {"\xC2\xA0", "line 1: unexpected character '\\u{a0}'"},
        {"'", "line 1: unexpected character '\\''"},
        {"\\", "line 1: unexpected character '\\\\'"},
        {"\"abc", "line 1: unterminated string"},
        {"\"a\nb", "line 2: unterminated string"},
        {"\"a\nb\" + #", "line 2: unexpected character '#'"},
        {"1 +\n2", "line 2: unexpected end of line"},
        {"1 +", "line 1: unexpected end of line"},
        {"1 + )", "line 1: unexpected \")\""},
        {"(1", "line 1: expected )"},
        {"a[1", "line 1: expected ]"},
        {"a[*2]", "line 1: expected ]"},
        {"f(1", "line 1: expected )"},
        {"f(1 2)", "line 1: expected )"},
        {"if 1 2 endif", "line 1: expected then"},
        {"if 1 then", "line 1: expected endif"},
        {"while x do\nendif\n", "line 3: expected endwhile"},
        {"while x y endwhile", "line 1: expected do"},
        {"for 1", "line 1: expected a variable after for"},
        {"for i 1", "line 1: expected ="},
        {"for i = 1 to 3 do endfor", "line 1: expected upto or downto"},
        {"for i = 1 upto 3 do", "line 1: expected endfor"},
        {"foreach 1", "line 1: expected a variable after foreach"},
        {"foreach x (1)", "line 1: expected in"},
        {"foreach x in 1", "line 1: expected ("},
        {"foreach x in (1 do", "line 1: expected )"},
        {"var 1", "line 1: expected a name after var"},
        {"func (a)", "line 1: expected a name after func"},
        {"func f(1) do endfunc", "line 1: expected a parameter name"},
        {"func f a", "line 1: expected ("},
        {"func f(a) a endfunc", "line 1: expected do"},
        {"func f(a) do a", "line 1: expected endfunc"},
        {"do x", "line 1: expected end"},
        // `return` takes the next word for its expression unless the line ends.
        {"func f() do return endfunc", "line 1: expected endfunc"},
        {"\n\nif 1 then\n 2 else\n 3", "line 5: expected endif"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        // The whole message is compared, so a change in wording or in line counting fails the row.
        EXPECT_EQ(parsed(r.script), std::string("error: ") + r.error);
    }
}

// For example, 2 gives ((1)). The tree is the same for any number of pairs, as parentheses leave
// no node behind.
std::string parens(int pairs) {
    return std::string(static_cast<std::size_t>(pairs), '(') + "1" +
           std::string(static_cast<std::size_t>(pairs), ')');
}

// Counts operators, not operands: 2 gives 1 + 1 + 1.
std::string additions(int ops) {
    std::string s = "1";
    for (int i = 0; i < ops; ++i) s += " + 1";
    return s;
}

TEST(FormCalcParser, Limits) {
    // Nesting: the statement list, its expression and prefix level take three levels, each
    // pair of parentheses two more.
    EXPECT_EQ(parsed(parens(30)), "{1}");
    // 30 pairs take 3 + 60 = 63 levels and 31 take 65, so these two cases lie around the limit of
    // 64 without touching it.
    EXPECT_EQ(parsed(parens(31)), "error: the script is nested too deeply");
    // A sign costs one level, which allows an exact test: 61 signs and the three fixed levels make
    // 64, and 62 make 65.
    std::string unary(61, '-');
    // rfind with position 0 finds a match only at the very start, so a result other than 0 means
    // that a tree came back.
    EXPECT_NE(parsed(unary + "1").rfind("error", 0), 0u);
    EXPECT_EQ(parsed(std::string(62, '-') + "1"), "error: the script is nested too deeply");
    std::string blocks;
    // Blocks draw on the same nesting limit as expressions. 70 open ifs are over 64 even at one
    // level each.
    for (int i = 0; i < 70; ++i) blocks += "if 1 then ";
    for (int i = 0; i < 70; ++i) blocks += "endif ";
    EXPECT_EQ(parsed(blocks), "error: the script is nested too deeply");

    // Length: binary operators and suffixes of one statement-level expression.
    EXPECT_TRUE(parser::parse(additions(1'000)));
    EXPECT_EQ(parsed(additions(1'001)), "error: line 1: an expression is too long");
    // The count starts again with each statement: these two hold 2,000 operators together and
    // still parse.
    EXPECT_EQ(parsed("x = " + additions(1'000) + "\ny = " + additions(1'000)).rfind("error", 0),
              std::string::npos);
    std::string members = "a";
    // Member suffixes use the same budget as operators, so 1,001 of them fail just as 1,001
    // additions do.
    for (int i = 0; i < 1'001; ++i) members += ".b";
    EXPECT_EQ(parsed(members), "error: line 1: an expression is too long");

    // String literals: 1 MiB of UTF-8 at most.
    const std::string at_limit = "\"" + std::string(1'048'576, 'x') + "\"";
    EXPECT_TRUE(parser::parse(at_limit));
    const std::string past = "\"" + std::string(1'048'577, 'x') + "\"";
    EXPECT_EQ(parsed(past), "error: line 1: a string is too long");
    // A doubled quote counts as the one it gives.
    EXPECT_TRUE(parser::parse("\"" + std::string(1'048'575, 'x') + "\"\"\""));
    EXPECT_EQ(parsed("\"" + std::string(1'048'576, 'x') + "\"\"\""),
              "error: line 1: a string is too long");
}

TEST(FormCalcParser, TokensAndTheirWords) {
    // The source puts a line break inside parentheses and a comment before another break, so one
    // input covers both the dropped and the kept line ends.
    auto tokens = lexer::lex("a (\n1\n) \"s\" // c\n<= ..");
    ASSERT_TRUE(tokens);
    std::vector<std::string> words;
    std::vector<std::uint32_t> lines;
    for (const auto& t : *tokens) {
        // Both lists grow together, so the same position in words and lines belongs to the same
        // token.
        words.push_back(lexer::describe(t));
        lines.push_back(t.line);
    }
    // No line break inside brackets; a Newline carries the line it leads to; the list ends
    // with a Newline and an Eof on the last line.
    EXPECT_THAT(words, ::testing::ElementsAre("a", "\"(\"", "number 1", "\")\"", "string \"s\"",
                                              "end of line", "\"<=\"", "\"..\"", "end of line",
                                              "end of script"));
    EXPECT_THAT(lines, ::testing::ElementsAre(1, 1, 2, 3, 3, 4, 4, 4, 4, 4));

    // The zero byte is added as a one-character string because a literal converted from a C string
    // would end at it.
    lexer::Token str{lexer::Tok::Str, 1, 0, "q\"\\\n\r\t" + std::string(1, '\0') + "\xC2\xA0\xC3\xA9"};
    // Quotes, backslashes and control characters are escaped, and the no-break space is given by
    // its code, while the accented letter stays as it is.
    EXPECT_EQ(lexer::describe(str), "string \"q\\\"\\\\\\n\\r\\t\\0\\u{a0}\xC3\xA9\"");
    EXPECT_EQ(lexer::describe({lexer::Tok::Num, 1, 3.0, {}}), "number 3");
    EXPECT_EQ(lexer::describe({lexer::Tok::Num, 1, 0.25, {}}), "number 0.25");
    // Large numbers are written out in full digits, without an exponent.
    EXPECT_EQ(lexer::describe({lexer::Tok::Num, 1, 1e21, {}}), "number 1000000000000000000000");
    // A name is shown bare, without the quotes that operators get, whatever its text holds.
    EXPECT_EQ(lexer::describe({lexer::Tok::Ident, 1, 0, "!"}), "!");
}

}  // namespace

}  // namespace formcalc_parser_test

}  // namespace quorvant_js::formcalc
