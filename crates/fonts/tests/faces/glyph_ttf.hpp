#pragma once
// A small TrueType program whose glyph outlines are the point of a test: each glyph is a list
// of contours of (x, y, on-curve) points in font units, with its own advance; characters map to
// glyphs through a (3,1) Unicode map, or a (3,0) symbol map.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace faces_test {

struct GlyphPoint {
    int x;
    int y;
    bool on = true;
};
using GlyphContour = std::vector<GlyphPoint>;

struct GlyphTtf {
    struct Glyph {
        std::vector<GlyphContour> contours;
        std::uint16_t advance = 500;
    };
    std::vector<Glyph> glyphs{Glyph{}};          // glyph 0 (.notdef) is empty
    std::map<std::uint16_t, std::uint16_t> cmap; // character -> glyph
    bool symbol = false;
    // When not empty, these subtables (each format 4) stand in for `cmap` and `symbol`.
    struct Subtable {
        std::uint16_t platform;
        std::uint16_t encoding;
        std::map<std::uint16_t, std::uint16_t> map;
    };
    std::vector<Subtable> subtables;
    std::uint16_t units_per_em = 1000;

    std::string build() const;
};

} // namespace faces_test
