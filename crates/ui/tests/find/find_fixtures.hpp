#pragma once
// Hand-made text layers and views for the find's tests.

#include <memory>
#include <string_view>

#include "quorvant_render/text/page_text.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"

namespace find_test {

namespace cv = quorvant_ui::canvas;
namespace qt = quorvant_render::text;

// A layer of one glyph per character of `text`: a space marks a word start, a line feed a new
// line. Line i lies at y 100 + 20 i (12 points tall), glyphs 6 points apart.
inline std::shared_ptr<const qt::PageText> layer(std::string_view text) {
    std::vector<qt::TextGlyph> glyphs;
    std::vector<std::uint32_t> lines;
    std::vector<bool> spaces;
    std::uint32_t line = 0;
    bool space = false;
    float x = 50;
    for (char c : text) {
        if (c == ' ') {
            space = true;
            continue;
        }
        if (c == '\n') {
            ++line;
            x = 50;
            continue;
        }
        qt::TextGlyph g;
        g.text = std::string(1, c);
        const float y = 100 + 20 * static_cast<float>(line);
        g.box = {x, y, x + 5, y + 12};
        g.quad = {qt::Point{x, y + 12}, qt::Point{x + 5, y + 12}, qt::Point{x + 5, y},
                  qt::Point{x, y}};
        glyphs.push_back(std::move(g));
        lines.push_back(line);
        spaces.push_back(space);
        space = false;
        x += 6;
    }
    return std::make_shared<const qt::PageText>(std::move(glyphs), std::move(lines),
                                                std::move(spaces));
}

// A view of `n` US-letter pages with an open, empty find.
inline cv::DocView view_of(std::size_t n) {
    quorvant_render::inspect::DocInfo info;
    for (std::size_t i = 0; i < n; ++i) {
        quorvant_render::inspect::PageInfo p;
        p.visible_box = {0, 0, 612, 792};
        p.size = {612, 792};
        p.label = std::to_string(i + 1);
        info.pages.push_back(p);
    }
    cv::DocView v = cv::DocView::make(cv::DocId{1}, info, {});
    v.find.emplace();
    return v;
}

// A text result of page p arriving: its layer (or a failure when null), then the refresh.
inline void arrive(cv::DocView& v, std::uint32_t p, std::shared_ptr<const qt::PageText> text) {
    if (text)
        v.render.text_layers[p] = std::move(text);
    else
        v.render.text_failed.insert(p);
    v.refresh_find_page(p);
}

}  // namespace find_test
