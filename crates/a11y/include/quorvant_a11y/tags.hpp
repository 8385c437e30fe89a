#pragma once
// Editing structure tags: its error.

#include <cstddef>
#include <cstdint>
#include <string>

#include "quorvant_cos/error.hpp"

namespace quorvant_a11y::tags {

// The longest tag property text accepted, in bytes.
inline constexpr std::size_t kMaxPropertyBytes = 65536;

struct TagError {
    enum class Kind : std::uint8_t {
        NotStructureTag,
        InvalidType,
        TextTooLong,
        NotSiblings,
        ParentListing,
        AlreadyThere,
        NotApplicable,
        InvalidScope,
        Cos,
    };
    Kind kind = Kind::NotStructureTag;
    quorvant_cos::ObjRef element;  // NotStructureTag
    std::string property;          // NotApplicable
    std::string type;              // NotApplicable
    quorvant_cos::CosError cos;

    static TagError of(Kind k) { return {k, {}, {}, {}, {}}; }
    static TagError not_structure_tag(quorvant_cos::ObjRef r) {
        return {Kind::NotStructureTag, r, {}, {}, {}};
    }
    static TagError not_applicable(std::string property, std::string type) {
        return {Kind::NotApplicable, {}, std::move(property), std::move(type), {}};
    }
    static TagError from(quorvant_cos::CosError e) { return {Kind::Cos, {}, {}, {}, std::move(e)}; }
    std::string message() const;
    friend bool operator==(const TagError&, const TagError&) = default;
};

}  // namespace quorvant_a11y::tags
