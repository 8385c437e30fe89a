#pragma once
// Steps of the appearance dispatch that its tests reach directly.

#include "quorvant_annot/appearance.hpp"

namespace quorvant_annot::appearance::detail {

// The measured value of a measuring line, polygon or polyline, written centred just below the
// top of the rectangle.
void measurement_label(const DrawContext& ctx, AppearanceDrawing& drawing);

} // namespace quorvant_annot::appearance::detail
