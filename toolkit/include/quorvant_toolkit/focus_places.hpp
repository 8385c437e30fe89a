#pragma once
// Where the focusable widgets were in the last pass, for code that must tell which part of the
// window holds the keyboard focus (the pane a newly focused widget belongs to).

#include <optional>
#include <vector>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/painter.hpp"

namespace quorvant_toolkit {

class Context;

// A widget's rectangle and the layer it was on.
struct WidgetPlace {
    Rect rect;
    LayerId layer;
};

// Where the focusable widget `id` was in the last pass (the first time it took part when it
// did twice); none when it was not there or could not take focus. Main thread.
std::optional<WidgetPlace> last_focusable_place(Context& ctx, Id id);

// The focusable widgets that were on `layer` in the last pass, in focus order (a popup's rows,
// for arrow-key navigation inside it). Main thread.
std::vector<Id> last_focusables_on(Context& ctx, LayerId layer);

}  // namespace quorvant_toolkit
