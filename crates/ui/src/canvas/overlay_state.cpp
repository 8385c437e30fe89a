/*
 * Keeps one OverlayState per document id in a single map for the whole process; looking up an
 * unknown id creates its entry.
 */
#include "quorvant_ui/canvas/overlay_state.hpp"

#include <unordered_map>

namespace quorvant_ui::canvas {

namespace {

std::unordered_map<std::uint64_t, OverlayState>& states() {
    static std::unordered_map<std::uint64_t, OverlayState> map;
    return map;
}

}  // namespace

// The reference survives the adding of other ids, but not forget_overlay_state for this one.
OverlayState& overlay_state(std::uint64_t doc) { return states()[doc]; }

void forget_overlay_state(std::uint64_t doc) { states().erase(doc); }

}  // namespace quorvant_ui::canvas
