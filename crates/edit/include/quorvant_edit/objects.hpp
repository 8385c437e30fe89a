#pragma once
// The page objects the object tool may select: added items, paragraphs and picture or form
// placements, each with the target a move names it by and its box in page space.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "quorvant_edit/types.hpp"

namespace quorvant_edit::objects {

struct EditableObject {
    // 0 an added item, 1 a paragraph, 2 a picture or form placement; the target's image flag
    // is set for kind 2 alone.
    std::uint8_t kind = 0;
    ObjectTarget target;
    // The added text box's or the paragraph's text; none for pictures and placements.
    std::optional<std::string> text;
    // "text", "image" or "form".
    std::string label;
    // Minimum x, minimum y, maximum x, maximum y in the page's default user space.
    std::array<double, 4> bounds{};
    friend bool operator==(const EditableObject& a, const EditableObject& b) {
        return a.kind == b.kind && a.target.index == b.target.index &&
               a.target.image == b.target.image && a.text == b.text && a.label == b.label &&
               a.bounds == b.bounds;
    }
};

}  // namespace quorvant_edit::objects
