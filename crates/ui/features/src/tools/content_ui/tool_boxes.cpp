// The geometry of the tool boxes painted on pages: the camera-page mask and the Fill & Sign
// text field's width.

#include "quorvant_ui/tools/content_ui/content_ui.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_ui::tools::content_ui {

namespace tk = quorvant_toolkit;

// Fills the ring between the quad and the page edge with four four-sided strips, one for each side
// of the quad. The quad's corners must run in the same direction as c, starting at any of them; in
// the opposite direction the strips would cross.
tk::Mesh camera_mask(const std::array<tk::Vec2, 4>& q, tk::Rect page, tk::Color color) {
    const std::array<tk::Vec2, 4> c{page.min, tk::Vec2{page.max.x, page.min.y}, page.max,
                                    tk::Vec2{page.min.x, page.max.y}};
    // Index of the page corner nearest to q[0], which lines the two rings up; on a tie the first
    // one stays.
    std::size_t j = 0;
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < 4; ++i) {
        const float d = std::hypot(c[i].x - q[0].x, c[i].y - q[0].y);
        if (d < best) {
            best = d;
            j = i;
        }
    }
    tk::Mesh m;
    for (std::size_t k = 1; k <= 4; ++k) {
        const auto base = static_cast<std::uint32_t>(m.vertices.size());
        // With j = 0 the first strip is q0, q1, c1, c0, and the last wraps round to q3, q0, c0,
        // c3.
        for (const tk::Vec2 p : {q[k - 1], q[k % 4], c[(j + k) % 4], c[(j + k - 1) % 4]})
            m.vertices.push_back(tk::Vertex{p, {0, 0}, color});
        for (const std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
    }
    return m;
}

// Counts at least 8 characters and limits the width after zooming: size 12 with 3 characters at
// zoom 1 gives 57.6, raised to 60, and with 20 characters 144.
float fill_text_width(double size, std::size_t characters, float zoom) {
    const double w = size * static_cast<double>(std::max<std::size_t>(characters, 8)) * 0.6 *
                     static_cast<double>(zoom);
    return static_cast<float>(std::clamp(w, 60.0, 600.0));
}

}  // namespace quorvant_ui::tools::content_ui
