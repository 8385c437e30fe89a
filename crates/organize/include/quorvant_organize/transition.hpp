#pragma once
// The presentation settings of pages: the transition a viewer shows when it moves to a page
// (/Trans, ISO 32000-1 §12.4.4.1) and the time the page is shown (/Dur, §12.4.4).

#include <cstdint>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_organize/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_organize::transition {

template <class T>
using Result = quorvant_core::Result<T, OrganizeError>;

// The styles in the order messages list them.
inline constexpr const char* kStyles[] = {"Split", "Blinds",  "Box",   "Wipe",
                                          "Dissolve", "Glitter", "R",     "Fly",
                                          "Push",  "Cover",   "Uncover", "Fade"};

// Gives each listed page (0-based) its own direct copy of the transition, or removes /Trans
// when the spec has no effect; /Dur is set to the display time or removed. Every argument and
// page index is checked before the first write; a page object that is no dictionary fails
// while writing (Cos), leaving the caller's copy partly changed.
Result<void> set_transition(quorvant_cos::document::Document& doc,
                            const std::vector<std::uint64_t>& pages, const TransitionSpec& spec);

}  // namespace quorvant_organize::transition
