#include "quorvant_a11y/rules.hpp"

#include <array>
#include <utility>

namespace quorvant_a11y {

namespace {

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
static_assert(static_cast<std::size_t>(Rule::AppropriateNesting) + 1 == kRuleCount);

}  // namespace

std::string_view rule_name(Rule rule) {
    const auto i = static_cast<std::size_t>(std::to_underlying(rule));
    return i < kNames.size() ? kNames[i] : std::string_view();
}

}  // namespace quorvant_a11y
