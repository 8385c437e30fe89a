/*
 * Works out the size and pixel scale for a screenshot from the window facts, with fallbacks where
 * these are unusable.
 */
#include "quorvant_ui/control/screenshot.hpp"

#include "quorvant_toolkit/context.hpp"

namespace quorvant_ui::control::screenshot {

Geometry Geometry::current(const quorvant_toolkit::Context& ctx, std::uint64_t capture_epoch) {
    const auto& facts = ctx.window();
    quorvant_toolkit::Rect rect = facts.inner_rect;
    // A window rectangle without area gives way to the input's screen rectangle.
    if (rect.width() <= 0 || rect.height() <= 0) rect = ctx.input().screen_rect;
    // Zero or less counts as 1; native 2 at zoom 1.5 gives 3.
    const float native = facts.native_pixels_per_point > 0 ? facts.native_pixels_per_point : 1.0f;
    return Geometry{rect.width(), rect.height(), capture_epoch, native * ctx.zoom_factor()};
}

}  // namespace quorvant_ui::control::screenshot
