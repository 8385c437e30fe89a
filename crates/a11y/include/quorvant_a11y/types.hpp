#pragma once
// Accessibility records and errors.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_cos/error.hpp"

namespace quorvant_a11y {

// A heading element of the structure tree, in document order, as bookmarks from structure take
// it: its level (1–6 for H1–H6; the section depth for a plain H), its title, its 0-based page
// and its element (none for an element written directly inside its parent's /K).
struct Heading {
    std::uint8_t level = 1;
    std::string title;
    std::uint64_t page = 0;
    std::optional<quorvant_cos::ObjRef> element;
};

// A structure element: (object number, generation).
using ElementId = std::pair<std::uint32_t, std::uint16_t>;

// An error of the library's operations as the engine keeps it: its kind and display text. The
// engine shows it as the edit's accessibility failure.
struct A11yError {
    enum class Kind : std::uint8_t { Unavailable, Tag, AutoTag, Alt, Artifact };
    Kind kind = Kind::Tag;
    std::string text;

    static A11yError unavailable() { return {Kind::Unavailable, {}}; }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const A11yError&, const A11yError&) = default;
};

}  // namespace quorvant_a11y
