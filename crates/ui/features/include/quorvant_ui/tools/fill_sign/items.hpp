#pragma once
// The preview slots that show the saved signature and initials, kept in the window's memory so
// that a texture is made once, not every frame.

#include <optional>
#include <vector>

#include "quorvant_ui/tools/fill_sign/preview.hpp"
#include "quorvant_ui/tools/fill_sign/saved.hpp"

namespace quorvant_toolkit {
class Context;
}  // namespace quorvant_toolkit

namespace quorvant_ui::tools::fill_sign {

// What the window keeps between frames.
struct WindowItems {
    Previews previews;
};

WindowItems& window_items(quorvant_toolkit::Context& ctx);

}  // namespace quorvant_ui::tools::fill_sign
