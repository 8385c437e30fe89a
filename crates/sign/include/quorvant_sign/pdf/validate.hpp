#pragma once
// Certification: the DocMDP level a signature dictionary states, and which change classes each
// level permits.

#include <cstdint>
#include <optional>
#include <string_view>

#include "quorvant_cos/document/document.hpp"

namespace quorvant_sign::pdf::validate {

// The level (1 to 3) of a certifying signature, none for an approval signature: the first
// /Reference entry whose own /TransformMethod is the name DocMDP, its /TransformParams /P taken
// directly (an integer, or an integral finite real; anything else reads as 2), clamped.
// References are resolved in `doc`.
std::optional<std::uint8_t> docmdp(const quorvant_cos::document::Document& doc,
                                   const quorvant_cos::Dict& signature);

// Whether a change class is permitted after a signature of this certification: comments only
// when not certified or at level 3, form fill when not certified or at level 2 or 3; signing,
// metadata and the security store always; anything else never.
bool permitted(std::string_view change_class, bool certified, std::uint8_t level);

} // namespace quorvant_sign::pdf::validate
