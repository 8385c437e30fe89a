#pragma once
// Region comparison of two RGBA pictures (a screenshot against a peer tool's rendering): the
// share of pixels within a tolerance on every colour channel and the mean absolute error.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace quorvant_testkit {

// A picture held elsewhere: `rgba` has width × height pixels of four bytes, rows top down.
struct PixelView {
    const std::uint8_t* rgba = nullptr;
    int width = 0;
    int height = 0;

    const std::uint8_t* at(int x, int y) const {
        return rgba + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)) * 4;
    }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

struct PixelMatch {
    double within = 0;   // share of pixels within the tolerance on every channel
    double mae = 1e9;    // mean absolute error per colour channel
    std::size_t pixels = 0;
};

// Compares the w × h region of `a` starting at (ax, ay) with the region of `b` starting at
// (bx, by); pixels outside either picture are left out. Alpha is not compared.
inline PixelMatch match_region(PixelView a, int ax, int ay, PixelView b, int bx, int by, int w,
                               int h, int tolerance = 16) {
    PixelMatch m;
    std::size_t ok = 0;
    double sum = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!a.contains(ax + x, ay + y) || !b.contains(bx + x, by + y)) continue;
            const std::uint8_t* p = a.at(ax + x, ay + y);
            const std::uint8_t* q = b.at(bx + x, by + y);
            int worst = 0;
            for (int k = 0; k < 3; ++k) {
                const int d = std::abs(int{p[k]} - int{q[k]});
                worst = std::max(worst, d);
                sum += d;
            }
            ok += worst <= tolerance;
            ++m.pixels;
        }
    }
    if (m.pixels > 0) {
        m.within = static_cast<double>(ok) / static_cast<double>(m.pixels);
        m.mae = sum / (3.0 * static_cast<double>(m.pixels));
    }
    return m;
}

}  // namespace quorvant_testkit
