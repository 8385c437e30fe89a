#pragma once
// Field actions: the widget triggers and how many actions are chained behind each.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_forms::actions {

// The six widget triggers, in the order they are examined and shown.
enum class Trigger : std::uint8_t { MouseUp, MouseDown, Enter, Exit, Focus, Blur };

// How many actions follow a trigger's first action through /Next (ISO 32000-1 §12.6.2) are
// counted at most.
inline constexpr std::uint64_t kMaxChained = 1000;

// (trigger, count) for each trigger whose action is followed by at least one more through
// /Next, in trigger order. Mouse up is the widget's /A, or /AA /U when it has none; the others
// are /AA's /D, /E, /X, /Fo and /Bl. The first action is not counted; each indirect action is
// counted once, and counting stops at kMaxChained. `aa` is the widget's resolved /AA, or null.
std::vector<std::pair<Trigger, std::uint64_t>>
trigger_chains(const quorvant_cos::document::Document& doc, const quorvant_cos::Dict& widget,
               const quorvant_cos::Dict* aa);

} // namespace quorvant_forms::actions
