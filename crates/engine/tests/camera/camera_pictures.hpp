/*
 * Builds, loads, converts and saves small 8-bit pictures for the camera tests. Drawn pictures
 * start from a uniform RGBA fill, and a sheet is then painted over it wherever a pixel's centre
 * passes the convex-quad test. Files from other tools come in with the channel count of their
 * format, so code that needs a fixed layout passes them through a converter to three or four
 * channels first. The buffers are packed row by row without padding, and width, height, channels
 * and pixel count must agree, because the accessors and converters index without bounds checks.
 */
#pragma once
// Pictures for the camera tests: photos of a sheet drawn in code, and PNM files read back from
// the peer tools (pdftoppm, ImageMagick) that make the realistic ones.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorvant_geom/perspective.hpp"
#include "quorvant_testkit/tool.hpp"

namespace camera_pictures {

using quorvant_geom::perspective::Point;
using quorvant_geom::perspective::Quad;

// The initialisers below rely on this member order. Pixel (x, y) starts at byte (y * width + x) *
// channels: in a 20-wide RGBA picture, (3, 2) starts at (40 + 3) * 4 = 172.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t channels = 4;
    std::vector<std::uint8_t> pixels;
    std::uint8_t* at(std::size_t x, std::size_t y) {
        return pixels.data() + (y * width + x) * channels;
    }
};

// A uniform RGBA picture.
inline Picture filled(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g,
                      std::uint8_t b, std::uint8_t a = 255) {
    Picture p{w, h, 4, {}};
    // Widening w first makes the whole product std::size_t, so large sizes don't wrap in 32 bits.
    p.pixels.resize(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < p.pixels.size(); i += 4) {
        p.pixels[i] = r;
        p.pixels[i + 1] = g;
        p.pixels[i + 2] = b;
        p.pixels[i + 3] = a;
    }
    return p;
}

inline bool inside(const Quad& q, double x, double y) {
    // The quad is convex and in clockwise order on screen (y down): every edge has the point on
    // the same side.
    int sign = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const Point a = q[k], b = q[(k + 1) % 4];
        // The cross product of the edge and the vector to the point. For a = (0, 0), b = (20, 0)
        // and the point (5, 3) it is 20 * 3 - 0 * 5 = 60, positive and so on the inner side of a
        // clockwise quad.
        const double c = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        const int s = c > 0 ? 1 : (c < 0 ? -1 : 0);
        // A point on the line of an edge takes no side there, so points on the outline count as
        // inside.
        if (s == 0) continue;
        if (sign == 0) sign = s;
        if (s != sign) return false;
    }
    return true;
}

// A dark photo with a sheet of the given colour inside `sheet` (pixel centres inside it).
inline Picture sheet_photo(std::uint32_t w, std::uint32_t h, const Quad& sheet,
                           std::uint8_t paper = 240, std::uint8_t background = 40,
                           std::uint8_t paper_alpha = 255) {
    Picture p = filled(w, h, background, background, background);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            if (!inside(sheet, x + 0.5, y + 0.5)) continue;
            std::uint8_t* px = p.at(x, y);
            px[0] = px[1] = px[2] = paper;
            px[3] = paper_alpha;
        }
    }
    return p;
}

inline double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Reads binary PGM (P5), PPM (P6) or PAM (P7) with 8-bit samples.
inline std::optional<Picture> read_pnm(const std::string& path) {
    const std::string data = quorvant_testkit::read_file(path);
    std::size_t pos = 0;
    // Skips whitespace and # comments, then returns the next word and leaves pos on the byte that
    // ended it. At the end of the data the word is empty.
    const auto token = [&]() {
        while (pos < data.size()) {
            if (data[pos] == '#') {
                while (pos < data.size() && data[pos] != '\n') ++pos;
            } else if (std::isspace(static_cast<unsigned char>(data[pos]))) {
                ++pos;
            } else {
                break;
            }
        }
        const std::size_t start = pos;
        while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
        return data.substr(start, pos - start);
    };
    const std::string magic = token();
    Picture p;
    if (magic == "P5" || magic == "P6") {
        // std::stoul throws when the word is no number, so a malformed size ends in an exception
        // and not in nullopt.
        p.width = static_cast<std::uint32_t>(std::stoul(token()));
        p.height = static_cast<std::uint32_t>(std::stoul(token()));
        if (token() != "255") return std::nullopt;
        p.channels = magic == "P5" ? 1 : 3;
        // Exactly one whitespace byte separates the header from the samples. Another token() call
        // would be wrong here, since sample bytes can look like whitespace or #.
        ++pos;
    } else if (magic == "P7") {
        // Words that match no keyword, such as TUPLTYPE and its value, are passed over one at a
        // time. The empty word stops the loop when ENDHDR never comes.
        for (std::string t = token(); t != "ENDHDR" && !t.empty(); t = token()) {
            if (t == "WIDTH") p.width = static_cast<std::uint32_t>(std::stoul(token()));
            if (t == "HEIGHT") p.height = static_cast<std::uint32_t>(std::stoul(token()));
            if (t == "DEPTH") p.channels = std::stoul(token());
            if (t == "MAXVAL" && token() != "255") return std::nullopt;
        }
        ++pos;
    } else {
        return std::nullopt;
    }
    const std::size_t n = std::size_t{p.width} * p.height * p.channels;
    // Only too little data is refused; bytes after the last sample are ignored.
    if (data.size() < pos + n) return std::nullopt;
    p.pixels.assign(data.begin() + static_cast<std::ptrdiff_t>(pos),
                    data.begin() + static_cast<std::ptrdiff_t>(pos + n));
    return p;
}

// Four-channel copy of a one- or three-channel picture, opaque.
inline Picture to_rgba(const Picture& in) {
    if (in.channels == 4) return in;
    // Filling with 255 sets the alpha in advance, so the loop writes just the three colour
    // channels.
    Picture p{in.width, in.height, 4, std::vector<std::uint8_t>(std::size_t{in.width} * in.height * 4, 255)};
    for (std::size_t i = 0; i < std::size_t{in.width} * in.height; ++i) {
        for (std::size_t k = 0; k < 3; ++k)
            p.pixels[i * 4 + k] = in.pixels[i * in.channels + (in.channels == 1 ? 0 : k)];
    }
    return p;
}

// Repeats a single grey sample three times, or takes the first three channels. Alpha is dropped
// without blending, so a translucent pixel keeps its stored colour.
inline Picture to_rgb(const Picture& in) {
    Picture p{in.width, in.height, 3, std::vector<std::uint8_t>(std::size_t{in.width} * in.height * 3)};
    for (std::size_t i = 0; i < std::size_t{in.width} * in.height; ++i) {
        for (std::size_t k = 0; k < 3; ++k)
            p.pixels[i * 3 + k] = in.pixels[i * in.channels + (in.channels == 1 ? 0 : k)];
    }
    return p;
}

// The caller must pass w * h * 3 bytes, because the length isn't compared with the header written
// here.
inline void write_ppm(const std::string& path, std::uint32_t w, std::uint32_t h,
                      std::span<const std::uint8_t> rgb) {
    std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    out.append(rgb.begin(), rgb.end());
    quorvant_testkit::write_file(path, out);
}

}  // namespace camera_pictures
