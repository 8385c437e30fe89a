// The HTML report: its exact opening, the summary sentence and counts, the categories and
// rows, and escaping.

#include "quorvant_a11y/report.hpp"
#include "quorvant_testkit/corpus.hpp"

#include "checker_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace a11y_test {
namespace {

namespace report = quorvant_a11y::report;
using a11y::Rule;
using a11y::Status;

// A translation that changes nothing, so the tests can expect the English source texts.
std::string english(std::string_view s) {
    return std::string(s);
}

// One result for each rule, in rule order and without findings. The tests rely on that order when
// they change a single entry, as results[i] belongs to the rule numbered i.
a11y::Report all(Status status) {
    a11y::Report r;
    for (std::size_t i = 0; i < a11y::kRuleCount; ++i)
        r.results.push_back({{}, status, static_cast<Rule>(i)});
    return r;
}

std::size_t count(const std::string& s, std::string_view what) {
    std::size_t n = 0;
    // Moves on by one character after a hit, so overlapping hits would count too. The tags
    // searched for here cannot overlap themselves, so the result is the plain number of tags.
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

TEST(Report, OpeningIsExact) {
    const std::string html =
        report::report_html(all(Status::Passed), "a&b.pdf", "2025-03-07", "en", english);
    const std::string sheet =
        "body{font:14px/1.45 system-ui,sans-serif;margin:24px;color:#1d1d1f}h1{font-size:22px}"
        "h2{font-size:17px;margin-top:28px}table{border-collapse:collapse;width:100%}th,td{border:"
        "1px solid #ccc;padding:6px 8px;text-align:left;vertical-align:top}th{background:#f2f2f2}"
        ".Failed{color:#b3261e;font-weight:600}.Passed{color:#1e7b34}ul{margin:4px 0 0;padding-"
        "left:18px}\n";
    // Guards the expected text itself: a slip in the copied style sheet shows up here as a wrong
    // length, before the long comparison below fails with a less clear message.
    ASSERT_EQ(sheet.size(), 359u);
    const std::string head =
        "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Accessibility "
        "Report</title>\n<style>\n" +
        sheet +
        "</style></head><body>\n<h1>Accessibility Report</h1>\n"
        "<p>Filename: <b>a&amp;b.pdf</b><br>Report created: 2025-03-07</p>\n"
        "<h2>Summary</h2>\n<p>The checker found no problems in this document.</p>\n<ul>\n"
        "<li>Needs manual check: 0</li>\n<li>Skipped: 0</li>\n<li>Passed: 32</li>\n"
        "<li>Failed: 0</li>\n</ul>\n<h2>Detailed Report</h2>\n<h3>Document</h3>\n"
        "<table><tr><th>Rule Name</th><th>Status</th><th>Description</th></tr>\n"
        "<tr><td>Accessibility permission flag</td><td class=\"Passed\">Passed</td><td>"
        "Accessibility permission flag is set</td></tr>\n";
    // Only the start is compared byte for byte, up to and including the first table row. The file
    // name shows that `a&b.pdf` is escaped in the heading.
    EXPECT_EQ(html.substr(0, head.size()), head);
    EXPECT_TRUE(html.ends_with("</table>\n</body></html>\n"));
    EXPECT_EQ(count(html, "<h3>"), 7u);
    // One row for each of the 32 rules. Header rows begin with <tr><th> and are not counted.
    EXPECT_EQ(count(html, "<tr><td>"), 32u);
    EXPECT_EQ(count(html, "<ul>"), 1u); // the summary list only: no empty finding lists
}

TEST(Report, SummarySentence) {
    const auto skipped = report::report_html(all(Status::Skipped), "f", "d", "en", english);
    EXPECT_NE(skipped.find("<p>Skipped: 32</p>\n<ul>\n<li>Needs manual check: 0</li>\n"
                           "<li>Skipped: 32</li>\n<li>Passed: 0</li>\n<li>Failed: 0</li>"),
              std::string::npos);
    auto mixed = all(Status::Passed);
    // A single manual result among passed ones is enough to replace the "no problems" sentence
    // with the manual count.
    mixed.results[3].status = Status::Manual;
    EXPECT_NE(
        report::report_html(mixed, "f", "d", "en", english).find("<p>Needs manual check: 1</p>"),
        std::string::npos);
    // The manual result from above stays in place, so this also shows that a failure takes
    // precedence over it in the sentence.
    mixed.results[9].status = Status::Failed;
    const auto failed = report::report_html(mixed, "f", "d", "en", english);
    EXPECT_NE(failed.find("<p>The checker found problems which may prevent the document from "
                          "being fully accessible.</p>"),
              std::string::npos);
    EXPECT_NE(failed.find("<td class=\"Manual\">Needs manual check</td>"), std::string::npos);
    EXPECT_NE(failed.find("<td class=\"Failed\">Failed</td>"), std::string::npos);
}

TEST(Report, FindingsAreTranslatedAndEscaped) {
    auto r = all(Status::Passed);
    r.results[18].status = Status::Failed;
    // The last text, "x", is translated on its own and then fills {what}. The translator below
    // turns it into "<x>", and the page must show &lt;x&gt;, so escaping has to come after
    // translating and filling in.
    r.results[18].findings.push_back(a11y::Finding::nested(0, "Field \"{}\" on page {p}: {what}",
                                                           "x", {{"{}", "a<b&\"c"}, {"{p}", "1"}}));
    r.results[18].findings.push_back(a11y::Finding::plain("a < b & c"));
    const auto tr = [](std::string_view s) -> std::string {
        if (s == "Passed") return "Bestanden";
        if (s == "x") return "<x>";
        return std::string(s);
    };
    // The language code only has to reach the report; the German wording comes from `tr`, which
    // passes on unchanged what it does not know.
    const auto html = report::report_html(r, "f", "d", "de", tr);
    EXPECT_NE(html.find("<ul><li>Field &quot;a&lt;b&amp;&quot;c&quot; on page 1: &lt;x&gt;</li>"
                        "<li>a &lt; b &amp; c</li></ul></td></tr>"),
              std::string::npos);
    // The class is the untranslated short name.
    EXPECT_NE(html.find("<td class=\"Passed\">Bestanden</td>"), std::string::npos);
    // The ampersands that escaping brings in are not escaped again, and the single quote stays as
    // it is.
    EXPECT_EQ(report::esc("&<>\"'"), "&amp;&lt;&gt;&quot;'");
}

} // namespace
} // namespace a11y_test
