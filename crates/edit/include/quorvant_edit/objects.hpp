#pragma once
// The page objects the object tool may select: the program's added items, paragraphs and picture
// or form placements, each with the target a move names it by and its box in page space. The
// listing and moving are in objects/select.hpp.

#include <array>
#include <optional>
#include <string>

#include "quorvant_edit/types.hpp"

namespace quorvant_edit::objects {

// One selectable object of a page.
struct EditableObject {
    ObjectTarget target;
    // An added text box's text or a paragraph's joined text (UTF-8); none for pictures and
    // placements.
    std::optional<std::string> text;
    // "text" (an added text box, a paragraph), "image" (an added image, an image placement) or
    // "form" (a form placement).
    std::string kind;
    // Minimum x, minimum y, maximum x, maximum y in page space: finite, within 1e9, non-empty.
    std::array<double, 4> bounds{};
    friend bool operator==(const EditableObject&, const EditableObject&) = default;
};

}  // namespace quorvant_edit::objects
