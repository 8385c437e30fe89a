#pragma once
// Synthetic glyphs for the text layer's tests: upright boxes for the reading order, and glyphs
// drawn through the text device at any angle for the page grouping.

#include "quorvant_render/text/device.hpp"
#include "quorvant_render/text/layout.hpp"
#include "quorvant_render/text/page_text.hpp"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace qv_text_test {

namespace qt = quorvant_render::text;
namespace dev = quorvant_render::text::device;

// A horizontal glyph with the given box.
inline qt::TextGlyph glyph(std::string text, float x0, float y0, float x1, float y1) {
    qt::TextGlyph g;
    g.text = std::move(text);
    g.box = {x0, y0, x1, y1};
    g.quad = {qt::Point{x0, y1}, qt::Point{x1, y1}, qt::Point{x1, y0}, qt::Point{x0, y0}};
    g.direction = {1.0f, 0.0f};
    return g;
}

// Splits UTF-8 into code points.
inline std::vector<std::string> chars(std::string_view s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = 1;
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0xF0)
            len = 4;
        else if (b >= 0xE0)
            len = 3;
        else if (b >= 0xC0)
            len = 2;
        out.emplace_back(s.substr(i, len));
        i += len;
    }
    return out;
}

// Lays out text on one line from x with box top y: each character `w` wide, `gap` between
// characters, and a space character adds `space` to the gap instead of a glyph.
inline std::vector<qt::TextGlyph> line(std::string_view text, float x, float y, float h = 10.0f,
                                       float w = 6.0f, float gap = 0.5f, float space = 4.0f) {
    std::vector<qt::TextGlyph> out;
    for (const std::string& c : chars(text)) {
        if (c == " ") {
            x += space;
            continue;
        }
        out.push_back(glyph(c, x, y, x + w, y + h));
        x += w + gap;
    }
    return out;
}

inline void append(std::vector<qt::TextGlyph>& to, const std::vector<qt::TextGlyph>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// The copied text of an arrangement, as a PageText of it would give.
inline std::string arranged_text(const std::vector<qt::TextGlyph>& input) {
    const qt::layout::Arranged a = qt::layout::arrange(input);
    std::vector<qt::TextGlyph> glyphs;
    for (std::size_t i : a.order)
        glyphs.push_back(input[i]);
    const qt::PageText page(std::move(glyphs), a.lines, a.spaces);
    return page.text_of(0, page.size());
}

// A glyph transform for text of `size` points whose baseline starts at (x, y) in y-down page
// space and runs at `angle` degrees (positive turns clockwise on screen, since y is down).
inline dev::Matrix glyph_matrix(float x, float y, double angle, double size) {
    const double r = angle * 3.14159265358979323846 / 180.0;
    const double s = size / 1000.0;
    return dev::Matrix{std::cos(r) * s,  std::sin(r) * s,        std::sin(r) * s,
                       -std::cos(r) * s, static_cast<double>(x), static_cast<double>(y)};
}

inline dev::DrawnGlyph outline(std::string text, double width = 500.0) {
    dev::DrawnGlyph g;
    g.kind = dev::GlyphKind::TrueType;
    g.unicode = std::move(text);
    g.width = width;
    return g;
}

// Draws a string glyph by glyph along a straight baseline.
inline void draw_text(dev::TextDevice& d, std::string_view text, float x, float y,
                      double angle = 0.0, double size = 10.0, double advance = 500.0) {
    const double r = angle * 3.14159265358979323846 / 180.0;
    const double step = advance * size / 1000.0;
    double px = x, py = y;
    for (const std::string& c : chars(text)) {
        d.draw_glyph(outline(c, advance), dev::Matrix{},
                     glyph_matrix(static_cast<float>(px), static_cast<float>(py), angle, size),
                     dev::DrawMode::Fill);
        px += std::cos(r) * step;
        py += std::sin(r) * step;
    }
}

} // namespace qv_text_test
