#pragma once
// The look of a widget in the state its response reports: disabled, pressed, hovered or
// focused, or at rest.

#include "quorvant_toolkit/style.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace quorvant_toolkit::looks {

inline const WidgetLook& state_look(const Style& st, const Response& r) {
    if (!r.enabled) return st.visuals.noninteractive;
    if (r.is_pressed) return st.visuals.active;
    if (r.hovered || r.has_focus) return st.visuals.hovered;
    return st.visuals.inactive;
}

} // namespace quorvant_toolkit::looks
