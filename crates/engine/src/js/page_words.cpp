// A page's text layer as words with user-space rectangles.

#include "quorvant_engine/js.hpp"

#include "quorvant_render/inspect.hpp"
#include "quorvant_render/text/page_text.hpp"

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

namespace quorvant_engine::js {

namespace {

// An empty text counts as blank too, since all_of holds for an empty range; spaces outside ASCII,
// such as U+00A0, do not.
bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

bool underscores(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '_'; });
}

}  // namespace

// Glyphs are joined in text-layer order while they share a line, and each word's box grows to
// enclose its glyphs. The boxes are turned into user space at the end.
std::vector<PageWord> page_words(const quorvant_render::text::PageText& text,
                                 const quorvant_render::inspect::PageInfo& page) {
    struct Building {
        std::string text;
        quorvant_render::text::Rect box;
        bool underscore = false;
    };
    std::vector<Building> words;
    std::optional<std::uint32_t> last_line;
    // The text layer marks no space beside a space glyph of the page's own: the glyph is the
    // space. So a blank glyph ends the word before it, as a marked space does.
    bool after_blank = false;
    const auto& glyphs = text.glyphs();
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const auto& g = glyphs[i];
        if (blank(g.text)) {
            after_blank = true;
            continue;
        }
        const bool under = underscores(g.text);
        const std::uint32_t line = text.line_numbers()[i];
        // The empty test comes first because words.back() needs a word. A change to or from
        // underscores also splits, so "Name____" gives "Name" and "____".
        const bool starts = words.empty() || line != last_line || text.space_before()[i] ||
                            after_blank || under != words.back().underscore;
        last_line = line;
        after_blank = false;
        if (starts) {
            words.push_back({g.text, g.box, under});
            continue;
        }
        auto& w = words.back();
        w.text += g.text;
        w.box = {std::min(w.box.x0, g.box.x0), std::min(w.box.y0, g.box.y0),
                 std::max(w.box.x1, g.box.x1), std::max(w.box.y1, g.box.y1)};
    }
    // The floor keeps the divisions in to_user from dividing by zero on a page without size.
    const double width = std::max(static_cast<double>(page.size.first), 0.001);
    const double height = std::max(static_cast<double>(page.size.second), 0.001);
    const double x0 = page.visible_box.x0, y0 = page.visible_box.y0;
    const double x1 = page.visible_box.x1, y1 = page.visible_box.y1;
    // Takes a point of the displayed page, with y running down, as fractions of its size, undoes
    // the rotation, and scales into the visible box with y running up. At rotation 90 the
    // displayed corner (0, 0) becomes fractions (0, 1), which is (x0, y0), the box's lower left.
    auto to_user = [&](double x, double y) {
        double fx = x / width, fy = y / height;
        switch (page.rotation) {
        // The pair is built from the old fx and fy before tie assigns either of them.
        case 90: std::tie(fx, fy) = std::pair{fy, 1.0 - fx}; break;
        case 180: std::tie(fx, fy) = std::pair{1.0 - fx, 1.0 - fy}; break;
        case 270: std::tie(fx, fy) = std::pair{1.0 - fy, fx}; break;
        default: break;
        }
        return std::pair{x0 + fx * (x1 - x0), y1 - fy * (y1 - y0)};
    };
    std::vector<PageWord> out;
    out.reserve(words.size());
    for (auto& w : words) {
        const auto [ax, ay] = to_user(static_cast<double>(w.box.x0), static_cast<double>(w.box.y0));
        const auto [bx, by] = to_user(static_cast<double>(w.box.x1), static_cast<double>(w.box.y1));
        // The y flip and the rotation can swap which corner is smaller, so the rectangle is put
        // back in min, max order.
        out.push_back({std::move(w.text),
                       {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)}});
    }
    return out;
}

}  // namespace quorvant_engine::js
