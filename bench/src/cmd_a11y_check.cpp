// `qv-bench a11y-check [--pages A-B] [--rules all|default|N,...] [--report OUT.html] [--details]
// FILE...`: opens the file and runs the accessibility checker on it, timed apart from the
// open; prints the number of rules in each status. --details prints one line per rule first
// (number, status, findings, name); --report writes the HTML report.

#include "bench.hpp"

#include <fmt/core.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#if defined(QV_HAVE_QUORVANT_A11Y)
#include "quorvant_a11y/check.hpp"
#include "quorvant_a11y/report.hpp"
#include "quorvant_cos/document/document.hpp"

namespace qv_bench {
namespace {

using quorvant_cos::document::Document;
namespace a11y = quorvant_a11y;

// Accepts the text only when all of it is one decimal number. from_chars stops at the first
// character that isn't a digit, so "12x" leaves ptr short of end and is refused; empty text, a
// leading sign or space, and a value too big for size_t are refused too.
std::optional<std::size_t> number(std::string_view s) {
    std::size_t v = 0;
    const auto* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return v;
}

// "all", "default" or rule numbers separated by commas.
std::optional<std::set<a11y::Rule>> rules_of(std::string_view spec) {
    if (spec == "default") return a11y::Options::defaults().rules;
    std::set<a11y::Rule> out;
    if (spec == "all") {
        for (std::size_t i = 0; i < a11y::kRuleCount; ++i)
            out.insert(static_cast<a11y::Rule>(i));
        return out;
    }
    // Takes one number off the front per turn: "3,7" inserts 3 and leaves "7", then inserts 7 and
    // leaves nothing. An empty piece between commas fails in number(), a trailing comma is
    // accepted, and repeated numbers collapse in the set.
    while (!spec.empty()) {
        const auto comma = spec.find(',');
        const auto n = number(spec.substr(0, comma));
        if (!n || *n >= a11y::kRuleCount) return std::nullopt;
        out.insert(static_cast<a11y::Rule>(*n));
        spec = comma == std::string_view::npos ? std::string_view() : spec.substr(comma + 1);
    }
    return out;
}

// "A-B" of 1-based page numbers, both included; or a single page "A".
std::optional<std::vector<std::size_t>> pages_of(std::string_view spec) {
    // Without a dash both ends are the same number, so "3" gives {2} and "2-4" gives {1, 2, 3}.
    // "4-" and "-4" fail because one side is empty. The document isn't open yet, so the range
    // isn't compared with its page count.
    const auto dash = spec.find('-');
    const auto a = number(spec.substr(0, dash));
    const auto b = dash == std::string_view::npos ? a : number(spec.substr(dash + 1));
    if (!a || !b || *a == 0 || *b < *a) return std::nullopt;
    std::vector<std::size_t> out;
    for (std::size_t p = *a; p <= *b; ++p)
        out.push_back(p - 1);
    return out;
}

// The date is in UTC, so it can differ from the local day.
std::string today() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::optional<std::string> check_file(const Args& args, const std::string& file, Fields& fields) {
    a11y::Options options = a11y::Options::defaults();
    if (auto r = args.get("--rules")) {
        auto rules = rules_of(*r);
        if (!rules) return "--rules takes all, default or rule numbers 0-31 separated by commas";
        options.rules = std::move(*rules);
    }
    if (auto p = args.get("--pages")) {
        // An empty optional here means the text didn't parse, so it has to be caught before the
        // options reach the checker.
        options.pages = pages_of(*p);
        if (!options.pages) return "--pages takes A-B, 1-based";
    }
    const auto opened_at = now_ms();
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
    // This one reading ends the open time, which includes reading the file, and starts the check
    // time.
    const auto start = now_ms();
    const auto report = a11y::check(*doc, options);
    const auto ms = now_ms() - start;

    // Indexed by the numeric value of a rule's status, which must stay below 4 and in the order of
    // kKeys further down.
    std::array<std::size_t, 4> counts{};
    for (const auto& r : report.results) {
        ++counts[static_cast<std::size_t>(r.status)];
        if (args.has("--details"))
            std::printf("rule\t%u\t%s\t%zu\t%s\n", static_cast<unsigned>(r.rule),
                        std::string(a11y::status_short_name(r.status)).c_str(), r.findings.size(),
                        std::string(a11y::rule_name(r.rule)).c_str());
    }
    // Sends the rule lines out before the report is tried, so a report error doesn't hold them
    // back.
    std::fflush(stdout);
    if (auto out = args.get("--report")) {
        const auto slash = file.find_last_of('/');
        const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
        const auto html = a11y::report::report_html(
            report, name, today(), "en", [](std::string_view s) { return std::string(s); });
        std::FILE* f = std::fopen(out->c_str(), "wb");
        if (!f) return "cannot write the report";
        // The result is kept rather than returned at once so that the file is closed after a short
        // write too. fclose can itself fail while flushing buffered data, so both are tested.
        const bool written = std::fwrite(html.data(), 1, html.size(), f) == html.size();
        if (std::fclose(f) != 0 || !written) return "cannot write the report";
    }
    constexpr std::array<std::string_view, 4> kKeys{"passed", "failed", "manual", "skipped"};
    for (std::size_t s = 0; s < counts.size(); ++s)
        fields.emplace_back(std::string(kKeys[s]), std::to_string(counts[s]));
    fields.emplace_back("open_ms", fmt::format("{:.1f}", start - opened_at));
    fields.emplace_back("ms", fmt::format("{:.1f}", ms));
    return std::nullopt;
}

// --details is left out of valued_options, which makes it a flag that takes no value.
const Registrar kA11yCheck{{.name = "a11y-check",
                            .usage =
                                "[--pages A-B] [--rules all|default|N,...] [--report OUT.html] "
                                "[--details] FILE...",
                            .valued_options = {"--pages", "--rules", "--report"},
                            .run_file = check_file}};

} // namespace
} // namespace qv_bench
#endif
