#pragma once
// Where a paragraph being edited will lie once rewritten. Plain data, for the editor's view.

#include <array>
#include <optional>

namespace quorvant_edit::text::session {

struct SessionLayout {
    using Box = std::array<double, 4>; // x0, y0, x1, y1, page space
    // The rewritten paragraph's lines; none when it keeps no line of its own (an empty text).
    std::optional<Box> bounds;
    // The paragraph's box before the edit.
    Box block_bounds{};
    // `bounds` reaches more than 0.5 beyond `block_bounds` on some side.
    bool grows = false;
    friend bool operator==(const SessionLayout&, const SessionLayout&) = default;
};

} // namespace quorvant_edit::text::session
