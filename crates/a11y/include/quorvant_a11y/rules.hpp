#pragma once
// The rules of the accessibility checker in their fixed report order; a rule's number is its
// position.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvant_a11y {

enum class Rule : std::uint8_t {
    AccessibilityPermission,
    ImageOnly,
    TaggedPdf,
    ReadingOrder,
    PrimaryLanguage,
    Title,
    Bookmarks,
    ColorContrast,
    TaggedContent,
    TaggedAnnotations,
    TabOrder,
    CharacterEncoding,
    TaggedMultimedia,
    ScreenFlicker,
    Scripts,
    TimedResponses,
    NavigationLinks,
    TaggedFormFields,
    FieldDescriptions,
    FiguresAltText,
    NestedAltText,
    AssociatedWithContent,
    HidesAnnotation,
    OtherElementsAltText,
    Rows,
    ThAndTd,
    Headers,
    Regularity,
    Summary,
    ListItems,
    LblAndLBody,
    AppropriateNesting,
};

inline constexpr std::size_t kRuleCount = 32;

// The rule's display name, an English source text ("Tagged PDF").
std::string_view rule_name(Rule rule);

// The groups of the rules, in report order; every rule belongs to one.
enum class Category : std::uint8_t {
    Document,
    PageContent,
    Forms,
    AlternateText,
    Tables,
    Lists,
    Headings,
};

inline constexpr std::size_t kCategoryCount = 7;

// The outcome of one rule, in this order.
enum class Status : std::uint8_t { Passed, Failed, Manual, Skipped };

// The rule's one-line description, an English source text (the check-options label).
std::string_view rule_description(Rule rule);
Category rule_category(Rule rule);
// "Page Content", an English source text.
std::string_view category_name(Category category);
// "Needs manual check", an English source text.
std::string_view status_text(Status status);
// The fixed machine-readable word ("Manual"), never translated.
std::string_view status_short_name(Status status);

}  // namespace quorvant_a11y
