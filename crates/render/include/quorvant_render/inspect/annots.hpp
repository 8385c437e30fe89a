#pragma once
// Readings shared by the annotation and field steps of an inspection.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorvant_render/inspect.hpp"
#include "quorvant_render/inspect/structure.hpp"

namespace quorvant_render::inspect {

// A rectangle from an array of exactly four numbers, normalised (a NaN corner loses to the other
// one); anything else reads as all zeros. Elements are not dereferenced: a reference reads as 0.
Rect rect4(const InspObject& value);

// Raw string bytes as UTF-8 text (invalid sequences replaced), charged to `allowance`: the
// larger of the raw and the decoded length. Nothing, and the allowance kept, when the raw bytes
// do not fit; nothing, and the raw length charged, when only the decoded text does not fit.
std::optional<std::string> spend(std::string_view raw, std::uint64_t& allowance);

// The running size estimate past which no further annotation is listed.
inline constexpr std::uint64_t kAnnotationEstimateLimit = std::uint64_t{64} << 20;

// A link destination that names no page of this file: the link is still listed, past the last
// page, so that its label reads "?" rather than the link vanishing.
inline constexpr PageIndex kPageOutsideFile = ~PageIndex{0};

}  // namespace quorvant_render::inspect
