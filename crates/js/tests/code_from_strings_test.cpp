// The policy of contexts whose scripts may compile code from strings, in a context made for the
// test: no product context uses it yet.

#include "glue.hpp"
#include "host_fixture.hpp"
#include "run_frame.hpp"
#include "text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvant_js {

namespace code_from_strings_test {

namespace {

using testing::value_of;

model::Outcome run_checked(const std::string& script,
                           duk::CodeFromStrings policy = &frame::CheckedCodeFromStrings::check) {
    testing::pin_zone();
    return frame::run_shared_with(script, testing::console_event(), testing::doc(), nullptr, {},
                                  Limits{}, kInstructionBudget, nullptr, policy);
}

// What the admission check was last handed; runs are joined before it is read.
std::vector<std::string> g_scanned;

std::optional<std::string> scan_and_keep(std::string_view text) {
    g_scanned.emplace_back(text);
    return refuse(text);
}

void keeping_policy(duk_context* ctx, const duk::CodeRequest& request) {
    frame::CheckedCodeFromStrings::check_with(ctx, request, &scan_and_keep);
}

TEST(CheckedCodeFromStrings, AllowsShortPlainCode) {
    struct Row {
        const char* script;
        const char* expected;
    };
    const Row rows[] = {
        {"eval('1 + 1')", "2"},
        {"(0, eval)('var g = 3'); g", "3"},
        {"new Function('return 1')()", "1"},
        {"Function('a', 'b', 'return a + b')(2, 3)", "5"},
        {"Function('a, b', 'c', 'return a + b + c')(1, 2, 3)", "6"},
        {"Function()()", "(none)"},
        {"(function () {}).constructor('return 4')()", "4"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(value_of(run_checked(r.script)), r.expected);
    }
    // The engine's own errors come after the policy allowed the text.
    EXPECT_THAT(value_of(run_checked("eval('1 +')")), ::testing::StartsWith("error: SyntaxError"));
}

TEST(CheckedCodeFromStrings, Bounds) {
    const char* kLong = "error: RangeError: the code is too long to compile";
    const char* kDeep = "error: RangeError: the script is nested too deeply to run safely";
    struct Row {
        const char* script;
        std::string expected;
    };
    const Row rows[] = {
        // Parameters and body together, in UTF-16 code units.
        {"eval(' '.repeat(262145))", kLong},
        {"Function('a'.repeat(262140), 'return 1')", kLong},
        {"Function('a'.repeat(131072), 'b', 'b'.repeat(131072))", kLong},
        // A pair of surrogates is two code units.
        {"eval('\\uD83D\\uDE00'.repeat(131072) + ' ')", kLong},
        // At the limit the units pass; the line feed before the body makes one byte too many.
        {"eval(' '.repeat(262144))",
         "error: RangeError: the script is too long (256 KiB; the limit is 256 KiB)"},
        // The commas that join the parameter texts are no parameter's.
        {"Function('a'.repeat(131072), 'b'.repeat(131072), '')",
         "error: RangeError: the script is too long (256 KiB; the limit is 256 KiB)"},
        {"eval(' '.repeat(262142) + '7')", "7"},
        {"Function('a', ' '.repeat(262134) + 'return a')(8)", "8"},
        // Few code units can be many bytes.
        {"eval('\\u20ac'.repeat(100000))",
         "error: RangeError: the script is too long (292 KiB; the limit is 256 KiB)"},
        // Brackets and unary operators as the admission check counts them.
        {"eval('('.repeat(65))", kDeep},
        {"eval('[{('.repeat(22))", kDeep},
        {"eval('! '.repeat(65) + '1')", kDeep},
        {"eval('-\\t'.repeat(65) + '1')", kDeep},
        {"Function('a', 'return ' + '~'.repeat(65) + 'a')", kDeep},
        {"eval('! '.repeat(64) + '1')", "true"},
        {"eval('- '.repeat(63) + '1')", "-1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(value_of(run_checked(r.script)), r.expected);
    }
    // 64 open brackets pass the check; the engine then finds the text incomplete.
    EXPECT_THAT(value_of(run_checked("eval('('.repeat(64))")),
                ::testing::StartsWith("error: SyntaxError"));
    // A refusal is an ordinary exception: the script catches it and goes on.
    EXPECT_EQ(value_of(run_checked("var r = []; try { eval('('.repeat(65)); } catch (e) {"
                                   " r.push(e instanceof RangeError); }"
                                   " try { eval(' '.repeat(262145)); } catch (e) {"
                                   " r.push(e.name); } r.push(eval('1')); r.join()")),
              "true,RangeError,1");
}

TEST(CheckedCodeFromStrings, JoinedText) {
    struct Row {
        const char* script;
        std::string scanned;
    };
    const Row rows[] = {
        {"eval('1 + 1')", "\n1 + 1"},
        {"Function('a', 'b', 'return a + b')", "a,b\nreturn a + b"},
        {"Function('return 1')", "\nreturn 1"},
        {"Function()", "\n"},
        {"Function('', '')", "\n"},
        // An unpaired surrogate reaches the check as U+FFFD; a pair as its character.
        {"try { Function('a\\uD800', 'return 1'); } catch (e) {}", "a\xEF\xBF\xBD\nreturn 1"},
        {"eval(\"'\\uDC00x'\")", "\n'\xEF\xBF\xBDx'"},
        {"eval(\"'\\uD83D\\uDE00'\")", "\n'\xF0\x9F\x98\x80'"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        g_scanned.clear();
        auto o = run_checked(r.script, &keeping_policy);
        EXPECT_EQ(o.error, std::nullopt);
        EXPECT_EQ(g_scanned, std::vector<std::string>{r.scanned});
    }
    // Nothing is converted for a text that is too long.
    g_scanned.clear();
    EXPECT_EQ(value_of(run_checked("eval(' '.repeat(262145))", &keeping_policy)),
              "error: RangeError: the code is too long to compile");
    EXPECT_TRUE(g_scanned.empty());
}

TEST(CheckedCodeFromStrings, CountsCodeUnits) {
    // The interpreter stores characters beyond the Basic Multilingual Plane as surrogate pairs
    // (two three-byte sequences) or, from some sources, as one four-byte sequence: both are two.
    struct Row {
        std::string bytes;
        std::size_t units;
    };
    const Row rows[] = {
        {"", 0},
        {"abc", 3},
        {"\xE2\x82\xAC", 1},
        {"\xF0\x9F\x98\x80", 2},
        {"\xED\xA0\xBD\xED\xB8\x80", 2},
        {"\xED\xA0\x80", 1},
        {"\xFF", 1},
        {"\xE2\x82", 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.bytes));
        EXPECT_EQ(text::units(r.bytes), r.units);
    }
}

TEST(CheckedCodeFromStrings, DocumentScriptsStillCompileNothing) {
    // The product's runs keep the refusing policy.
    EXPECT_EQ(value_of(testing::run_script("try { eval('1'); } catch (e) { e.message }")),
              "scripts can't compile code from strings (eval, Function)");
}

}  // namespace

}  // namespace code_from_strings_test

}  // namespace quorvant_js
