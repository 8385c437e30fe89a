/*
 * Checks refuse, which scans a script's text and returns a message when the script is too long or
 * too deeply nested, and no value otherwise. The scan knows strings and comments but does not
 * parse the language. One table drives it, with most limits tried both at the last accepted size
 * and one step beyond.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "quorvant_js/run.hpp"

namespace quorvant_js {

namespace refuse_test {

namespace {

// Joins n copies of s; with n = 0 the result is empty.
std::string rep(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Bracket depth, runs of unary operators and the number of question marks all share this message,
// so a row's name tells which limit it means.
const std::string kDeep = "the script is nested too deeply to run safely";

TEST(Refuse, ScanTable) {
    struct Row {
        const char* what;
        std::string script;
        std::optional<std::string> verdict;
    };
    // Open brackets of all kinds share a depth of 64: 21 times "([{" is 63, "(" makes 64, and "["
    // is refused. Closers stop at 0, so "))))((" counts as 2. Unary operators may follow one
    // another 64 times; spaces, tabs, line ends, form feeds and comments do not break such a run,
    // but other bytes do. Question marks are counted over the whole script, up to 4096, wherever
    // they stand outside strings and comments. Lengths are shown in whole KiB, so 262'145 bytes
    // still read as 256.
    const Row rows[] = {
        {"exactly 256 KiB", std::string(262'144, 'a'), std::nullopt},
        {"one byte more", std::string(262'145, 'a'),
         "the script is too long (256 KiB; the limit is 256 KiB)"},
        {"far too long", std::string(3 * 262'144, 'a'),
         "the script is too long (768 KiB; the limit is 256 KiB)"},
        {"64 parentheses", rep("(", 64), std::nullopt},
        {"65 parentheses", rep("(", 65), kDeep},
        {"kinds share one depth", rep("([{", 21) + "(" + "[", kDeep},
        {"64 of mixed kinds", rep("([{", 21) + "(", std::nullopt},
        {"closing never below 0", "))))((" + rep("(", 62), std::nullopt},
        {"closing never below 0, one more", "))))((" + rep("(", 63), kDeep},
        {"closing brings the depth down", rep("(", 64) + ")(", std::nullopt},
        {"in double quotes", "\"" + rep("(", 100) + "\"", std::nullopt},
        {"in single quotes", "'" + rep("[", 100) + "'", std::nullopt},
        {"escaped quote stays in the string", "'\\'" + rep("(", 100) + "'", std::nullopt},
        {"string ends at a line feed", "'abc\n" + rep("(", 65), kDeep},
        {"other quote does not end it", "'\"" + rep("(", 100) + "'", std::nullopt},
        {"in a block comment", "/*" + rep("(", 100) + "*/", std::nullopt},
        {"after a block comment", "/*x*/" + rep("(", 65), kDeep},
        {"comment closes only after its opening", "/*/" + rep("(", 100) + "*/", std::nullopt},
        {"unterminated block comment", "/*" + rep("(", 100), std::nullopt},
        {"unterminated block comment after depth", rep("(", 10) + "/*" + rep("(", 100), std::nullopt},
        {"in a line comment", "//" + rep("(", 100) + "\n" + rep("(", 64), std::nullopt},
        {"after a line comment", "//x\n" + rep("(", 65), kDeep},
        {"line comment to the end", "//" + rep("(", 100), std::nullopt},
        {"64 minus signs", rep("-", 64), std::nullopt},
        {"65 minus signs", rep("-", 65), kDeep},
        {"65 minus signs with spaces", rep("- ", 65), kDeep},
        {"65 minus signs with tabs and line feeds", rep("-\t\n\r\f", 65), kDeep},
        {"65 minus signs with block comments", rep("-/**/", 65), kDeep},
        {"65 minus signs with line comments", rep("-//c\n", 65), kDeep},
        {"mixed unary operators", rep("!+-~", 16) + "!", kDeep},
        {"alternating with letters", rep("-a", 10'000), std::nullopt},
        {"a bracket resets the run", rep("-", 64) + "(" + rep("-", 64), std::nullopt},
        {"a string resets the run", rep("-", 64) + "''" + rep("-", 64), std::nullopt},
        {"a lone slash resets the run", rep("-", 64) + "/" + rep("-", 64), std::nullopt},
        {"a question mark resets the run", rep("-", 64) + "?" + rep("-", 64), std::nullopt},
        {"a vertical tab resets the run", rep("-", 64) + "\v" + rep("-", 64), std::nullopt},
        {"a non-ASCII byte resets the run", rep("-", 64) + "\xC3\xA9" + rep("-", 64), std::nullopt},
        {"slash as the last byte", rep("-", 64) + "/", std::nullopt},
        {"4096 question marks", rep("?", 4096), std::nullopt},
        {"4097 question marks", rep("?", 4097), kDeep},
        {"4097 question marks apart", rep("a ? b : c\n", 4097), kDeep},
        {"question marks in strings", "'" + rep("?", 5000) + "'", std::nullopt},
        {"question marks in comments", "/*" + rep("?", 5000) + "*/", std::nullopt},
        {"template literals are ordinary bytes", "`" + rep("(", 65) + "`", kDeep},
        {"regular expressions are ordinary bytes", "/" + rep("(", 65) + "/", kDeep},
        {"empty", "", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The verdict is compared with its full text, so a change to a message's wording must be
        // made here too.
        EXPECT_EQ(refuse(r.script), r.verdict);
    }
}

}  // namespace

}  // namespace refuse_test

}  // namespace quorvant_js
