#pragma once
// Page image listings made by hand, for tests of the callers of the service.

#include <array>
#include <optional>

#include "quorvant_edit/types.hpp"

namespace quorvant_edit::testing {

// A drawing of the unit square stretched onto `box` (x0 y0 x1 y1), unclipped and wholly
// visible; `form` marks form artwork, whose hit test is its box.
inline PageImage placed_image(const std::array<double, 4>& box, std::optional<ObjectRef> object,
                              bool form) {
    PageImage im;
    im.bounds = {box[0], box[1], box[2], box[3]};
    im.visible = im.bounds;
    im.clip_box = im.bounds;
    im.matrix = {box[2] - box[0], 0, 0, box[3] - box[1], box[0], box[1]};
    im.ctm = im.matrix;
    if (object) im.xobject = images::ObjRef{object->first, object->second};
    im.is_form = form;
    return im;
}

}  // namespace quorvant_edit::testing
