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

}  // namespace quorvant_a11y
