#pragma once
// Pages and views for the document view's tests.

#include <vector>

#include "quorvant_ui/canvas/doc_view.hpp"

namespace canvas_test {

namespace ins = quorvant_render::inspect;
namespace cv = quorvant_ui::canvas;

// A page whose visible box is (x0, y0, x0 + w, y0 + h) turned by `rotation`.
inline ins::PageInfo page(float w, float h, std::uint16_t rotation = 0, float x0 = 0, float y0 = 0) {
    ins::PageInfo p;
    p.visible_box = {x0, y0, x0 + w, y0 + h};
    p.rotation = rotation;
    p.size = (rotation == 90 || rotation == 270) ? std::pair{h, w} : std::pair{w, h};
    return p;
}

inline ins::DocInfo doc(std::size_t n, float w = 612, float h = 792) {
    ins::DocInfo d;
    for (std::size_t i = 0; i < n; ++i) {
        d.pages.push_back(page(w, h));
        d.pages.back().label = std::to_string(i + 1);
    }
    return d;
}

inline cv::DocView view(const ins::DocInfo& info, cv::ViewDefaults defaults = {}) {
    return cv::DocView::make(cv::DocId{1}, info, defaults);
}

}  // namespace canvas_test
