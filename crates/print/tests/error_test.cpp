// The print error's display texts, its translated form and the placeholder filling.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_print/error.hpp"

namespace error_test {

namespace {

using quorvant_print::PrintError;
namespace error = quorvant_print::error;

TEST(PrintError, DisplayTexts) {
    struct Row {
        PrintError e;
        std::string want;
    };
    const std::vector<Row> rows = {
        {PrintError::no_pages(), "there are no pages to print"},
        {PrintError::out_of_range(0, 12), "page 0 is out of range (1\u201312)"},
        {PrintError::not_a_page("a\"b"), "\"a\\\"b\" is not a page number or label"},
        {PrintError::not_a_page("\\\n\r\t" + std::string(1, '\0')),
         "\"\\\\\\n\\r\\t\\0\" is not a page number or label"},
        // A combining mark on its own would join the quote; a zero-width space would vanish.
        {PrintError::not_a_page("e\u0301"), "\"e\\u{301}\" is not a page number or label"},
        {PrintError::not_a_page("4\u200b"), "\"4\\u{200b}\" is not a page number or label"},
        // Controls, separators other than the plain space, unassigned and private-use code
        // points; the single quote, letters and symbols of any script stay as they are.
        {PrintError::not_a_page("\x01\x7f \u00a0\u2028\u2029\U000E0001\uE000\U0010FFFF\u0378"),
         "\"\\u{1}\\u{7f} \\u{a0}\\u{2028}\\u{2029}\\u{e0001}\\u{e000}\\u{10ffff}\\u{378}\" is "
         "not a page number or label"},
        {PrintError::not_a_page("it's \u00e9\u4e09\u20ac"),
         "\"it's \u00e9\u4e09\u20ac\" is not a page number or label"},
        // Bytes that are not UTF-8 show as the replacement character.
        {PrintError::not_a_page("a\xff"), "\"a\uFFFD\" is not a page number or label"},
        {PrintError::impose("invalid paper size"), "invalid paper size"},
        {PrintError::spool("lp: no such printer"), "lp: no such printer"},
        {PrintError::pdf(quorvant_cos::CosError::syntax("unterminated string", 120)),
         quorvant_cos::CosError::syntax("unterminated string", 120).message()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.want);
        EXPECT_EQ(row.e.message(), row.want);
    }
}

TEST(Say, FillsKnownPlaceholdersAndKeepsTheRest) {
    const std::array<error::Pair, 2> pairs{error::Pair{"{n}", "3"}, error::Pair{"{count}", "9"}};
    EXPECT_EQ(error::say("{count} / {n} {x} {", pairs), "9 / 3 {x} {");
    EXPECT_EQ(error::say("{n}{n}}{", pairs), "33}{");
    EXPECT_EQ(error::say("no placeholders", pairs), "no placeholders");
    EXPECT_EQ(error::say("", pairs), "");
    EXPECT_EQ(error::say("{{n}", pairs), "{{n}");  // "{{n}" is one unknown placeholder
    const std::array<error::Pair, 2> twice{error::Pair{"{n}", "first"}, error::Pair{"{n}", "second"}};
    EXPECT_EQ(error::say("{n}", twice), "first");
}

// A catalog that reorders the out-of-range sentence and knows nothing else.
std::string_view german(std::string_view english) {
    if (english == "page {n} is out of range (1\u2013{count})") return "Seite {n} fehlt ({count})";
    if (english == "there are no pages to print") return "keine Seiten";
    if (english == "{page} is not a page number or label") return "{page}?";
    return "\u00fcbersetzt";
}

TEST(PrintError, SaidThroughALookup) {
    EXPECT_EQ(PrintError::out_of_range(14, 3).said(german), "Seite 14 fehlt (3)");
    EXPECT_EQ(PrintError::no_pages().said(german), "keine Seiten");
    EXPECT_EQ(PrintError::not_a_page("x\"\u0301").said(german), "\"x\\\"\\u{301}\"?");
    // English: the lookup hands the text back.
    auto same = [](std::string_view s) { return s; };
    EXPECT_EQ(PrintError::out_of_range(0, 12).said(same), "page 0 is out of range (1\u201312)");
    // The other kinds are never translated, whatever the lookup answers.
    for (const PrintError& e :
         {PrintError::impose("the poster would need more than 1024 sheets"),
          PrintError::spool("lp failed"), PrintError::pdf(quorvant_cos::CosError::not_pdf())}) {
        EXPECT_EQ(e.said(german), e.message());
    }
}

}  // namespace

}  // namespace error_test
