/*
 * Holds the wording and grouping of the checker's rules in constant tables and looks entries up by
 * the numeric value of an enumerator. Names and descriptions are parallel tables in the order of
 * Rule, while categories are stored only as the index at which each one begins. The text lookups
 * answer a value outside their table with an empty view instead of reading past the end.
 */
#include "quorvant_a11y/rules.hpp"

#include <array>
#include <utility>

namespace quorvant_a11y {

namespace {

// The position is the rule's numeric value, so inserting or moving a rule means the same change in
// Rule, in kDescriptions and, where a boundary shifts, in kCategoryStarts. A missing entry would
// still compile, since the array fills up with empty views.
constexpr std::array<std::string_view, kRuleCount> kNames{
    "Accessibility permission flag",
    "Image-only PDF",
    "Tagged PDF",
    "Logical Reading Order",
    "Primary language",
    "Title",
    "Bookmarks",
    "Color contrast",
    "Tagged content",
    "Tagged annotations",
    "Tab order",
    "Character encoding",
    "Tagged multimedia",
    "Screen flicker",
    "Scripts",
    "Timed responses",
    "Navigation links",
    "Tagged form fields",
    "Field descriptions",
    "Figures alternate text",
    "Nested alternate text",
    "Associated with content",
    "Hides annotation",
    "Other elements alternate text",
    "Rows",
    "TH and TD",
    "Headers",
    "Regularity",
    "Summary",
    "List items",
    "Lbl and LBody",
    "Appropriate nesting",
};
// Ties the table size to the enum: a rule added after the last one without raising kRuleCount, or
// the reverse, stops the build. It does not check the order of the entries.
static_assert(static_cast<std::size_t>(Rule::AppropriateNesting) + 1 == kRuleCount);

constexpr std::array<std::string_view, kRuleCount> kDescriptions{
    "Accessibility permission flag is set",
    "Document is not image-only PDF",
    "Document is tagged PDF",
    "Document structure provides a logical reading order",
    "Text language is specified",
    "Document title is showing in title bar",
    "Bookmarks are present in large documents",
    "Document has appropriate color contrast",
    "All page content is tagged",
    "All annotations are tagged",
    "Tab order is consistent with structure order",
    "Reliable character encoding is provided",
    "All multimedia objects are tagged",
    "Page will not cause screen flicker",
    "No inaccessible scripts",
    "Page does not require timed responses",
    "Navigation links are not repetitive",
    "All form fields are tagged",
    "All form fields have description",
    "Figures require alternate text",
    "Alternate text that will never be read",
    "Alternate text must be associated with some content",
    "Alternate text should not hide annotation",
    "Other elements that require alternate text",
    "TR must be a child of Table, THead, TBody, or TFoot",
    "TH and TD must be children of TR",
    "Tables should have headers",
    "Tables must contain the same number of columns in each row and rows in each column",
    "Tables must have a summary",
    "LI must be a child of L",
    "Lbl and LBody must be children of LI",
    "Appropriate nesting",
};

// The first rule of each category; a category runs up to the next one's first rule.
constexpr std::array<std::size_t, kCategoryCount> kCategoryStarts{0, 8, 17, 19, 24, 29, 31};

// Same order as kCategoryStarts, so position 2, "Forms", covers the rules from index 17 to 18.
constexpr std::array<std::string_view, kCategoryCount> kCategoryNames{
    "Document", "Page Content", "Forms", "Alternate Text", "Tables", "Lists", "Headings",
};

// Ordered by the numeric value of Status, like kStatusShort below. The two differ only for the
// manual status, where the short form is a single word that can serve as a class name in the HTML
// report.
constexpr std::array<std::string_view, 4> kStatusTexts{"Passed", "Failed", "Needs manual check",
                                                       "Skipped"};
constexpr std::array<std::string_view, 4> kStatusShort{"Passed", "Failed", "Manual", "Skipped"};

}  // namespace

std::string_view rule_name(Rule rule) {
    const auto i = static_cast<std::size_t>(std::to_underlying(rule));
    return i < kNames.size() ? kNames[i] : std::string_view();
}

std::string_view rule_description(Rule rule) {
    const auto i = static_cast<std::size_t>(std::to_underlying(rule));
    return i < kDescriptions.size() ? kDescriptions[i] : std::string_view();
}

Category rule_category(Rule rule) {
    const auto i = static_cast<std::size_t>(std::to_underlying(rule));
    // Steps forward while the next category starts at or before the rule, which needs the starts
    // in ascending order. For rule 18, the starts 8 and 17 are passed and 19 is not, so c ends at
    // 2, "Forms". A value beyond the last rule lands in the last category.
    std::size_t c = 0;
    while (c + 1 < kCategoryStarts.size() && kCategoryStarts[c + 1] <= i) ++c;
    return static_cast<Category>(c);
}

std::string_view category_name(Category category) {
    const auto i = static_cast<std::size_t>(std::to_underlying(category));
    return i < kCategoryNames.size() ? kCategoryNames[i] : std::string_view();
}

std::string_view status_text(Status status) {
    const auto i = static_cast<std::size_t>(std::to_underlying(status));
    return i < kStatusTexts.size() ? kStatusTexts[i] : std::string_view();
}

std::string_view status_short_name(Status status) {
    const auto i = static_cast<std::size_t>(std::to_underlying(status));
    return i < kStatusShort.size() ? kStatusShort[i] : std::string_view();
}

}  // namespace quorvant_a11y
