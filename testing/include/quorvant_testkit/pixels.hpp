#pragma once
// Region comparison of two RGBA pictures (a screenshot against a peer tool's rendering): the
// share of pixels within a tolerance on every colour channel and the mean absolute error; and
// the binary PPM pictures peer renderers write.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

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

// A binary PPM picture (P6, 8 bits a channel) as peer renderers write it: rows of RGB bytes,
// top down.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::string rgb;  // width × height × 3 bytes
};

// The picture in `data`, or an empty one when the bytes are not a whole 8-bit P6 picture.
inline RgbPicture parse_ppm(std::string_view data) {
    std::size_t at = 0;
    // The next whitespace-separated header field (comments skipped) as a number; -1 if none.
    auto number = [&]() -> long {
        while (at < data.size()) {
            if (data[at] == '#') {
                while (at < data.size() && data[at] != '\n') ++at;
            } else if (data[at] == ' ' || data[at] == '\t' || data[at] == '\n' || data[at] == '\r') {
                ++at;
            } else {
                break;
            }
        }
        long v = -1;
        while (at < data.size() && data[at] >= '0' && data[at] <= '9' && v < 100000)
            v = (v < 0 ? 0 : v * 10) + (data[at++] - '0');
        return v;
    };
    if (!data.starts_with("P6")) return {};
    at = 2;
    const long w = number(), h = number(), maxval = number();
    if (w <= 0 || h <= 0 || maxval != 255 || at >= data.size()) return {};
    ++at;  // the one whitespace byte before the pixels
    const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3;
    if (data.size() - at != size) return {};
    return {static_cast<int>(w), static_cast<int>(h), std::string(data.substr(at))};
}

// ImageMagick's normalised mean absolute error between two pictures (`compare -metric MAE`, the
// figure in brackets): the mean over every pixel's three channels of the absolute difference
// over 255. 1 when the sizes differ or either picture is empty, where compare gives no figure.
// Reading the peer renderer's PPM here costs a fraction of starting compare once a page.
inline double normalised_mae(const RgbPicture& a, const RgbPicture& b) {
    if (a.rgb.empty() || a.width != b.width || a.height != b.height) return 1.0;
    if (a.rgb.size() != b.rgb.size()) return 1.0;
    const auto* p = reinterpret_cast<const unsigned char*>(a.rgb.data());
    const auto* q = reinterpret_cast<const unsigned char*>(b.rgb.data());
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i)
        sum += static_cast<std::uint64_t>(std::abs(int{p[i]} - int{q[i]}));
    return static_cast<double>(sum) / (255.0 * static_cast<double>(a.rgb.size()));
}

}  // namespace quorvant_testkit
