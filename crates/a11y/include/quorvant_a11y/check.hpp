#pragma once
// The accessibility checker: one read-only pass over a document against the 32 rules, giving
// a status and the problems found for every rule.
//
// Messages are English templates with named placeholders ("{p}", "{what}"); a finding keeps
// its template and values so that it can be translated when shown.

#include "quorvant_a11y/rules.hpp"
#include "quorvant_cos/error.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_a11y {

// (placeholder with its braces, value), in the order added.
using Args = std::vector<std::pair<std::string, std::string>>;
// English text in, translated text out.
using Translate = std::function<std::string(std::string_view)>;
// x0, y0, x1, y1 (minimum corner, maximum corner) in the page's user space.
using Rect = std::array<double, 4>;

// What one check run is asked to do.
struct Options {
    // 0-based page indices whose page rules are run, in this order, repeats included; indices
    // not below the page count are ignored. Absent: every page.
    std::optional<std::vector<std::size_t>> pages;
    // The rules evaluated; the others are reported as skipped.
    std::set<Rule> rules;

    // Every rule but "Color contrast", on every page.
    static Options defaults();
};

// One problem a rule found.
struct Finding {
    std::optional<std::size_t> page; // 0-based
    std::optional<Rect> rect;
    // The English message with its placeholders filled.
    std::string text;
    Args args;
    // The English template, the key for translation.
    std::string tmpl;
    // The structure element concerned.
    std::optional<quorvant_cos::ObjRef> element;

    // The message in the user's language: the template and the "{what}" value go through
    // `tr`; the other values are filled in as they are.
    std::string said(const Translate& tr) const;

    // A finding about `what`: "{what}" in `tmpl` is replaced by it, the result is filled from
    // `args`, and ("{what}", what) is appended to the values so that a translated template
    // can be filled again.
    static Finding nested(std::optional<std::size_t> page, std::string_view tmpl,
                          std::string_view what, Args args);
    // A finding whose message is its template, with no values.
    static Finding plain(std::string_view text);
};

struct RuleResult {
    std::vector<Finding> findings;
    Status status = Status::Passed;
    Rule rule = Rule::AccessibilityPermission;
};

// Always 32 results, one per rule in rule order.
struct Report {
    std::vector<RuleResult> results;
};

// The most findings a rule reports; a rule hit more often ends with "… and {n} more".
inline constexpr std::size_t kKeptFindings = 200;

// `tmpl` with each "{name}" that one of `args` names replaced by the first such value; other
// braces are copied as they are.
std::string say(std::string_view tmpl, const Args& args);

// Runs the enabled rules. Only reads the document and never fails: damaged or hostile parts
// read as absent and show up as findings or as "Needs manual check".
Report check(const quorvant_cos::document::Document& doc, const Options& options);

} // namespace quorvant_a11y
