/*
 * Runs the chosen accessibility rules over a document and returns a report with one result per
 * rule, in the order of the Rule values. Page content is decoded at most once, into a scan shared
 * by the rules, and only when one of them needs it. The structure rules are answered by a single
 * call made before the loop, the others one by one inside it by page_rule or document_rule. Each
 * finding keeps its template and arguments beside the finished text, so that said can build the
 * same message in another language.
 */
#include "quorvant_a11y/check.hpp"

#include "quorvant_a11y/alt.hpp"
#include "quorvant_a11y/content.hpp"
#include "quorvant_a11y/structure.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/security.hpp"
#include "quorvant_model/page_tree.hpp"

#include "text.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace quorvant_a11y {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using Document = quorvant_cos::document::Document;

// The PDF permission to extract text and graphics for accessibility (ISO 32000-1 Table 22,
// bit 10).
constexpr std::uint32_t kAccessibilityBit = 0x200;
// Documents with fewer pages need no bookmarks.
constexpr std::size_t kBookmarksFrom = 21;

// Relies on the Rule values running from 0 to kRuleCount - 1 without gaps.
Rule rule_at(std::size_t i) {
    return static_cast<Rule>(i);
}

using detail::dict_like;

// A copy of the dictionary `value` resolves to through content::resolved; empty otherwise.
Dict dict_of(const Document& doc, const Object* value) {
    if (!value) return {};
    const Object o = content::resolved(doc, *value);
    const Dict* d = dict_like(o);
    return d ? *d : Dict{};
}

// A missing or broken catalog gives an empty dictionary, so the rules see absent entries and need
// no error path.
Dict catalog_of(const Document& doc) {
    const auto root = doc.trailer().reference("Root");
    if (!root) return {};
    const auto obj = doc.get(root->num);
    const Dict* d = obj ? dict_like(*obj) : nullptr;
    return d ? *d : Dict{};
}

// A missing entry, or one that isn't a boolean, counts as false.
bool is_true(const Document& doc, const Dict& d, std::string_view key) {
    const Object* v = d.get(key);
    return v && content::resolved(doc, *v).as_bool() == true;
}

// Answers the rules that concern the document as a whole. A rule without a case here yields no
// findings, which check reports as Passed.
std::vector<Finding> document_rule(const Document& doc, Rule rule, const content::Scan& scan,
                                   std::size_t page_count) {
    std::vector<Finding> out;
    switch (rule) {
    // Bit 10 counted from 1 is 1 << 9, or 0x200. Without a read handler there are no permissions
    // to test and the rule passes.
    case Rule::AccessibilityPermission:
        if (const auto& handler = doc.read_handler();
            handler && (handler->permissions().bits & kAccessibilityBit) == 0)
            out.push_back(Finding::plain(
                "The security settings don't allow screen readers to read the text"));
        break;
    case Rule::ImageOnly:
        if (!scan.has_text && scan.has_images)
            out.push_back(
                Finding::plain("No page has text: the document appears to be images of pages"));
        break;
    // The two conditions are independent, so a document can get both findings.
    case Rule::TaggedPdf: {
        const Dict catalog = catalog_of(doc);
        if (!catalog.get("StructTreeRoot"))
            out.push_back(Finding::plain("The document has no tags (structure tree)"));
        if (!is_true(doc, dict_of(doc, catalog.get("MarkInfo")), "Marked"))
            out.push_back(Finding::plain("The document isn't marked as tagged (MarkInfo Marked)"));
        break;
    }
    case Rule::PrimaryLanguage:
        // Without a document language, text that gives every piece its own language on its
        // spans or structure elements is read in the right voice all the same.
        if (!content::text_of(doc, catalog_of(doc), "Lang") &&
            !(scan.has_text && !scan.text_without_language && scan.incomplete.empty()))
            out.push_back(Finding::plain("No document language is set"));
        break;
    case Rule::Title: {
        const Dict catalog = catalog_of(doc);
        if (!content::text_of(doc, dict_of(doc, doc.trailer().get("Info")), "Title"))
            out.push_back(Finding::plain("The document has no title"));
        if (!is_true(doc, dict_of(doc, catalog.get("ViewerPreferences")), "DisplayDocTitle"))
            out.push_back(Finding::plain(
                "The window shows the file name, not the title (Initial View > Show)"));
        break;
    }
    case Rule::Bookmarks: {
        // With 20 pages the rule passes without bookmarks; with 21 an outline is needed.
        if (page_count < kBookmarksFrom) break;
        const Dict catalog = catalog_of(doc);
        const Object* outlines = catalog.get("Outlines");
        const Object o = outlines ? content::resolved(doc, *outlines) : Object();
        const Dict* d = dict_like(o);
        // An outline dictionary without a First entry has no items, so it counts as no bookmarks.
        if (d && d->get("First")) break;
        const Args args{{"{n}", std::to_string(page_count)}};
        Finding f;
        f.tmpl = "{n} pages and no bookmarks";
        f.text = say(f.tmpl, args);
        f.args = args;
        out.push_back(std::move(f));
        break;
    }
    default:
        break;
    }
    return out;
}

// Rules reported as Manual without being evaluated, since they need a person's judgement.
bool is_manual(Rule r) {
    switch (r) {
    case Rule::ReadingOrder:
    case Rule::ColorContrast:
    case Rule::ScreenFlicker:
    case Rule::Scripts:
    case Rule::TimedResponses:
    case Rule::NavigationLinks:
        return true;
    default:
        return false;
    }
}

// Decides between page_rule and document_rule. A page rule left out of this list would go to
// document_rule, find nothing and pass.
bool is_page_rule(Rule r) {
    switch (r) {
    case Rule::TaggedContent:
    case Rule::TaggedAnnotations:
    case Rule::TabOrder:
    case Rule::CharacterEncoding:
    case Rule::TaggedMultimedia:
    case Rule::TaggedFormFields:
    case Rule::FieldDescriptions:
        return true;
    default:
        return false;
    }
}

// Depends on the order of the enumeration: FiguresAltText and whatever follows it are structure
// rules.
bool is_structure_rule(Rule r) {
    return r >= Rule::FiguresAltText;
}

// Figure element -> (page, area), for the figures with a page and a proper area.
using FigureAreas = std::unordered_map<ObjRef, std::pair<std::size_t, Rect>>;

FigureAreas figure_areas(const Document& doc) {
    FigureAreas out;
    for (const auto& f : alt::figures(doc)) {
        if (!f.page || !f.bounds) continue;
        const auto& b = *f.bounds;
        if (!std::all_of(b.begin(), b.end(), [](double v) { return std::isfinite(v); })) continue;
        // Leaves out empty and inverted boxes. {10, 10, 10, 50} has no width and is dropped.
        if (!(b[0] < b[2] && b[1] < b[3])) continue;
        out.emplace(f.id, std::pair{*f.page, Rect{b[0], b[1], b[2], b[3]}});
    }
    return out;
}

} // namespace

// Selects all rules but ColorContrast, and sets no page selection.
Options Options::defaults() {
    Options o;
    for (std::size_t i = 0; i < kRuleCount; ++i)
        if (rule_at(i) != Rule::ColorContrast) o.rules.insert(rule_at(i));
    return o;
}

// Replaces tokens such as "{n}" in a single pass; argument names include the braces. Inserted
// values are not searched again, so a field name that contains "{p}" appears as it is. A token
// without an argument is kept unchanged.
std::string say(std::string_view tmpl, const Args& args) {
    std::string out;
    out.reserve(tmpl.size());
    std::size_t at = 0;
    while (at < tmpl.size()) {
        const auto open = tmpl.find('{', at);
        if (open == std::string_view::npos) break;
        out.append(tmpl.substr(at, open - at));
        const auto close = tmpl.find('}', open);
        if (close == std::string_view::npos) {
            // With no closing brace, the rest from the open one on is copied as plain text after
            // the loop.
            at = open;
            break;
        }
        const std::string_view token = tmpl.substr(open, close - open + 1);
        const auto it =
            std::find_if(args.begin(), args.end(), [&](const auto& a) { return a.first == token; });
        if (it != args.end())
            out += it->second;
        else
            out.append(token);
        at = close + 1;
    }
    if (at < tmpl.size()) out.append(tmpl.substr(at));
    return out;
}

namespace {

// Runs before say because say doesn't look inside the values it inserts, and `what` may hold
// tokens of its own. With `what` as "row {n}", "{what} is empty" becomes "row {n} is empty", and
// say can then fill {n}.
std::string replace_what(std::string_view tmpl, std::string_view what) {
    constexpr std::string_view kWhat = "{what}";
    std::string out;
    std::size_t at = 0;
    for (auto hit = tmpl.find(kWhat); hit != std::string_view::npos; hit = tmpl.find(kWhat, at)) {
        out.append(tmpl.substr(at, hit - at));
        out.append(what);
        at = hit + kWhat.size();
    }
    out.append(tmpl.substr(at));
    return out;
}

} // namespace

// The template and the "{what}" part are translated separately while their tokens are still
// unfilled, so the translator sees fixed phrases, not texts with page numbers in them. The
// arguments are filled in last.
std::string Finding::said(const Translate& tr) const {
    std::string t = tr(tmpl);
    const auto what =
        std::find_if(args.begin(), args.end(), [](const auto& a) { return a.first == "{what}"; });
    if (what != args.end()) t = replace_what(t, tr(what->second));
    return say(t, args);
}

Finding Finding::nested(std::optional<std::size_t> page, std::string_view tmpl,
                        std::string_view what, Args args) {
    Finding f;
    f.page = page;
    // The text is built before "{what}" joins the arguments. It is stored there so that said can
    // find and translate it, which is also why tmpl keeps the token unexpanded.
    f.text = say(replace_what(tmpl, what), args);
    args.emplace_back("{what}", std::string(what));
    f.args = std::move(args);
    f.tmpl = std::string(tmpl);
    return f;
}

// For messages without arguments: the text serves as its own template, so it can be looked up for
// translation.
Finding Finding::plain(std::string_view text) {
    Finding f;
    f.text = std::string(text);
    f.tmpl = std::string(text);
    return f;
}

// Page indexes are zero-based, and those beyond the last page are dropped. The selection limits
// the content scan and the page rules; the structure rules get the options themselves.
Report check(const Document& doc, const Options& options) {
    const auto pages = quorvant_model::pages(doc);
    std::vector<std::size_t> selected;
    if (options.pages) {
        for (const auto p : *options.pages)
            if (p < pages.size()) selected.push_back(p);
    } else {
        selected.reserve(pages.size());
        for (std::size_t i = 0; i < pages.size(); ++i)
            selected.push_back(i);
    }

    // Only rules 1, 8 and 11, and rule 4 without a document language, read the content scan,
    // so without them no page is decoded.
    content::Scan scan;
    const bool find_languages = options.rules.contains(Rule::PrimaryLanguage) &&
                                !content::text_of(doc, catalog_of(doc), "Lang");
    const bool scan_needed = options.rules.contains(Rule::ImageOnly) ||
                             options.rules.contains(Rule::TaggedContent) ||
                             options.rules.contains(Rule::CharacterEncoding) || find_languages;
    if (scan_needed) {
        // The parent tree serves only the search for languages, so it is read once for all pages,
        // and only in that case.
        const content::ParentTree parents =
            find_languages ? content::parent_tree(doc) : content::ParentTree{};
        for (const std::size_t p : selected) {
            const Dict resources = content::Walk::sub(doc, pages[p].dict, "Resources");
            // Each page gets a new budget, so one costly page doesn't use up what the next ones
            // may decode.
            quorvant_cos::budget::DecodeBudget budget;
            const auto bytes = alt::page_content_within(doc, pages[p].dict, budget);
            // A budget used up here means the page's content may have been cut short, so later
            // conclusions from this page are limited.
            if (budget.remaining == 0) scan.incomplete.insert(p);
            content::Walk walk(doc, scan, budget, p);
            // Has to come before the walk, which looks up the page's structure elements as it
            // meets marked content.
            if (find_languages) walk.find_languages(pages[p].dict, parents);
            walk.content(bytes, resources, false, 0);
        }
    }
    const bool tagged = structure::struct_root(doc).has_value();
    auto structure_found = structure::run(doc, options);
    // Filled when the first finding with an element needs it, then reused by the other alternate
    // text rules.
    std::optional<FigureAreas> areas;

    Report report;
    report.results.reserve(kRuleCount);
    for (std::size_t i = 0; i < kRuleCount; ++i) {
        const Rule rule = rule_at(i);
        RuleResult result;
        result.rule = rule;
        if (!options.rules.contains(rule)) {
            result.status = Status::Skipped;
            report.results.push_back(std::move(result));
            continue;
        }
        if (is_manual(rule)) {
            result.status = Status::Manual;
            report.results.push_back(std::move(result));
            continue;
        }
        std::uint64_t total = 0;
        if (is_structure_rule(rule)) {
            // The count is kept apart from the list because it may be larger than the number of
            // findings returned.
            auto& [findings, count] = structure_found[rule];
            result.findings = std::move(findings);
            total = count;
            // Uses the order of the enumeration again: only the rules from FiguresAltText to
            // OtherElementsAltText get figure areas.
            if (rule <= Rule::OtherElementsAltText &&
                std::any_of(result.findings.begin(), result.findings.end(),
                            [](const Finding& f) { return f.element.has_value(); })) {
                if (!areas) areas = figure_areas(doc);
                for (auto& f : result.findings) {
                    if (!f.element) continue;
                    const auto it = areas->find(*f.element);
                    // The area is in the coordinates of the figure's page, so it is used only if
                    // the finding names that same page. A finding without a page never matches.
                    if (it != areas->end() && f.page == it->second.first)
                        f.rect = it->second.second;
                }
            }
        } else {
            result.findings = is_page_rule(rule)
                                  ? content::page_rule(doc, rule, pages, selected, scan, tagged)
                                  : document_rule(doc, rule, scan, pages.size());
            total = result.findings.size();
        }

        // An incomplete scan can't prove that nothing is wrong, so an empty result becomes Manual,
        // while findings already made still stand. For ImageOnly it is the reverse: unread content
        // might hold the text that seems to be missing. PrimaryLanguage tests scan.incomplete
        // itself.
        const bool downgraded =
            !scan.incomplete.empty() &&
            (((rule == Rule::TaggedContent || rule == Rule::CharacterEncoding) &&
              result.findings.empty()) ||
             (rule == Rule::ImageOnly && !scan.has_text));
        if (downgraded) {
            result.findings.clear();
            result.status = Status::Manual;
            report.results.push_back(std::move(result));
            continue;
        }
        // The list is cut to the limit and one closing line gives the rest. A total 5 above the
        // limit ends with "… and 5 more", counted from the total and not from the list, which may
        // already be shortened.
        if (total > kKeptFindings) {
            if (result.findings.size() > kKeptFindings) result.findings.resize(kKeptFindings);
            const Args args{{"{n}", std::to_string(total - kKeptFindings)}};
            Finding more;
            more.tmpl = "… and {n} more";
            more.text = say(more.tmpl, args);
            more.args = args;
            result.findings.push_back(std::move(more));
        }
        result.status = result.findings.empty() ? Status::Passed : Status::Failed;
        report.results.push_back(std::move(result));
    }
    return report;
}

} // namespace quorvant_a11y
