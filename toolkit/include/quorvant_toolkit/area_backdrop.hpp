#pragma once
// An area drawing a frame of its caller's own under its contents.

#include <functional>

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/painter.hpp"

namespace quorvant_toolkit {

// Like area(), with `backdrop` called once the contents are laid out, with the area's rectangle,
// and drawn under them: a frame that fits its contents in the pass that lays them out, where a
// frame drawn first could only take the size of the pass before. The standard frame is drawn
// too when `options.frame` is set.
Response area(Context& ctx, const AreaOptions& options,
              const std::function<void(const Painter&, Rect)>& backdrop,
              const std::function<void(Ui&)>& contents);

}  // namespace quorvant_toolkit
