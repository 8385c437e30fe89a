#pragma once
// Accessibility records and errors.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_a11y {

// A heading in reading order, as bookmarks from structure take it.
struct Heading {
    std::string title;
    std::optional<std::uint64_t> page;
    double top = 0.0;
    std::uint32_t level = 1;
    bool from_tags = false;
};

// A structure element: (object number, generation).
using ElementId = std::pair<std::uint32_t, std::uint16_t>;

// The tagging, auto-tagging, alternate-text and artifact errors. The engine shows each as its
// accessibility failure with the error's text.
struct A11yError {
    enum class Kind : std::uint8_t { Unavailable, Tag, AutoTag, Alt, Artifact };
    Kind kind = Kind::Tag;
    std::string text;

    static A11yError unavailable() { return {Kind::Unavailable, {}}; }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const A11yError&, const A11yError&) = default;
};
using TagError = A11yError;
using AutoTagError = A11yError;
using AltError = A11yError;
using ArtifactError = A11yError;

}  // namespace quorvant_a11y
