/*
 * Renders a finished accessibility report as one self-contained HTML page with an inline style
 * sheet. The results are first counted by status for the summary, then gone through once per
 * category for the detail tables. Fixed wording passes through the translator and is escaped
 * afterwards, so a translation cannot break the markup, while the file name, date and language are
 * only escaped.
 */
#include "quorvant_a11y/report.hpp"

#include <array>
#include <cstddef>
#include <utility>

namespace quorvant_a11y::report {

namespace {

constexpr std::string_view kStyle =
    "body{font:14px/1.45 system-ui,sans-serif;margin:24px;color:#1d1d1f}h1{font-size:22px}"
    "h2{font-size:17px;margin-top:28px}table{border-collapse:collapse;width:100%}th,td{border:"
    "1px solid #ccc;padding:6px 8px;text-align:left;vertical-align:top}th{background:#f2f2f2}"
    ".Failed{color:#b3261e;font-weight:600}.Passed{color:#1e7b34}ul{margin:4px 0 0;"
    "padding-left:18px}";
// With the line feed that ends it, the sheet is 359 bytes.
static_assert(kStyle.size() + 1 == 359);

} // namespace

// Works character by character and does not rescan its output, so "a<b" becomes "a&lt;b" with the
// new ampersand left alone. Text must pass through only once, or that ampersand is escaped again.
// Single quotes stay as they are, so an attribute holding escaped text needs double quotes.
std::string esc(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string report_html(const Report& report, std::string_view name, std::string_view date,
                        std::string_view lang, const Translate& tr) {
    const auto t = [&](std::string_view english) { return esc(tr(english)); };
    // Indexed by the numeric value of Status, which has to lie between 0 and 3.
    std::array<std::size_t, 4> counts{};
    for (const auto& r : report.results)
        ++counts[static_cast<std::size_t>(r.status)];
    const auto count_of = [&](Status s) { return counts[static_cast<std::size_t>(s)]; };

    const std::string title = t("Accessibility Report");
    std::string out;
    out += "<!doctype html>\n<html lang=\"" + esc(lang) +
           "\"><head><meta charset=\"utf-8\"><title>" + title + "</title>\n<style>\n";
    out += kStyle;
    out += "\n</style></head><body>\n<h1>" + title + "</h1>\n";
    out += "<p>" + t("Filename") + ": <b>" + esc(name) + "</b><br>" + t("Report created") + ": " +
           esc(date) + "</p>\n";
    out += "<h2>" + t("Summary") + "</h2>\n<p>";
    // Only the most pressing status gets the summary line, in the order failed, manual, skipped.
    // With no failures, 2 manual and 1 skipped result, it reads "Needs manual check: 2" before
    // translation.
    if (count_of(Status::Failed) > 0) {
        out += t("The checker found problems which may prevent the document from being fully "
                 "accessible.");
    } else if (count_of(Status::Manual) > 0) {
        out += t(status_text(Status::Manual)) + ": " + std::to_string(count_of(Status::Manual));
    } else if (count_of(Status::Skipped) > 0) {
        out += t(status_text(Status::Skipped)) + ": " + std::to_string(count_of(Status::Skipped));
    } else {
        out += t("The checker found no problems in this document.");
    }
    out += "</p>\n<ul>\n";
    for (const Status s : {Status::Manual, Status::Skipped, Status::Passed, Status::Failed})
        out += "<li>" + t(status_text(s)) + ": " + std::to_string(count_of(s)) + "</li>\n";
    out += "</ul>\n<h2>" + t("Detailed Report") + "</h2>\n";
    for (std::size_t c = 0; c < kCategoryCount; ++c) {
        const auto category = static_cast<Category>(c);
        out += "<h3>" + t(category_name(category)) + "</h3>\n<table><tr><th>" + t("Rule Name") +
               "</th><th>" + t("Status") + "</th><th>" + t("Description") + "</th></tr>\n";
        // Results keep their given order within a category, and a category without results still
        // gets its heading and table header.
        for (const auto& r : report.results) {
            if (rule_category(r.rule) != category) continue;
            // The class uses the untranslated short name because the style sheet selects on
            // .Failed and .Passed; the translated text would not match.
            out += "<tr><td>" + t(rule_name(r.rule)) + "</td><td class=\"" +
                   std::string(status_short_name(r.status)) + "\">" + t(status_text(r.status)) +
                   "</td><td>" + t(rule_description(r.rule));
            if (!r.findings.empty()) {
                out += "<ul>";
                // A finding receives the translator itself, so its text is only escaped here.
                for (const auto& f : r.findings)
                    out += "<li>" + esc(f.said(tr)) + "</li>";
                out += "</ul>";
            }
            out += "</td></tr>\n";
        }
        out += "</table>\n";
    }
    out += "</body></html>\n";
    return out;
}

} // namespace quorvant_a11y::report
