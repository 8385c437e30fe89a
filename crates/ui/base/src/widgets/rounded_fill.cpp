/*
 * Builds a filled rounded rectangle as a triangle fan: one centre vertex, then the rim, corner by
 * corner, with each triangle joining the centre to two neighbouring rim points.
 */
#include "quorvant_ui/widgets/rounded_fill.hpp"

#include "quorvant_toolkit/painter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace quorvant_ui::widgets {

namespace qt = quorvant_toolkit;

qt::Mesh rounded_fill(qt::Rect r, float radius, qt::Color colour, int corner_steps) {
    qt::Mesh m;
    const int steps = std::max(corner_steps, 1);
    // At most half the shorter side, so corner arcs can't overlap: a 40 by 10 rectangle with
    // radius 6 gets 5. The sides must not be negative, as clamp needs an upper bound of at least
    // 0.
    const float rad = std::clamp(radius, 0.0f, std::min(r.width(), r.height()) / 2);
    m.vertices.reserve(static_cast<std::size_t>(rounded_fill_vertices(steps)));
    m.indices.reserve(static_cast<std::size_t>(rounded_fill_indices(steps)));
    m.vertices.push_back({r.center(), {0, 0}, colour});
    const std::array<qt::Vec2, 4> centres{{{r.max.x - rad, r.min.y + rad},
                                           {r.max.x - rad, r.max.y - rad},
                                           {r.min.x + rad, r.max.y - rad},
                                           {r.min.x + rad, r.min.y + rad}}};
    constexpr float kQuarter = 1.5707963267948966f;
    for (std::size_t corner = 0; corner < centres.size(); ++corner) {
        // Starts at -90, 0, 90 and 180 degrees match the order of `centres`, clockwise from the
        // top right with y downwards.
        const float start = -kQuarter + static_cast<float>(corner) * kQuarter;
        for (int i = 0; i <= steps; ++i) {
            const float a = start + kQuarter * static_cast<float>(i) / static_cast<float>(steps);
            m.vertices.push_back(
                {{centres[corner].x + rad * std::cos(a), centres[corner].y + rad * std::sin(a)},
                 {0, 0},
                 colour});
        }
    }
    const auto rim = static_cast<std::uint32_t>(m.vertices.size() - 1);
    for (std::uint32_t i = 0; i < rim; ++i) {
        m.indices.push_back(0);
        m.indices.push_back(1 + i);
        // The modulo closes the fan: with 20 rim points the last triangle is 0, 20, 1.
        m.indices.push_back(1 + (i + 1) % rim);
    }
    return m;
}

} // namespace quorvant_ui::widgets
