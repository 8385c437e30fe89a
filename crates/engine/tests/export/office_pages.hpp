#pragma once
// Hand-built pages for the office writers' tests.

#include "quorvant_export/layout.hpp"

#include <memory>
#include <string>
#include <vector>

namespace office_pages {

// A block whose top-left corner is (l, t), as wide as six points a byte.
inline quorvant_export::layout::Block blk(std::string text, double l, double t,
                                          double size = 10.0) {
    quorvant_export::layout::Block b;
    b.text = std::move(text);
    b.rect = {l, t - size, l + 6.0 * static_cast<double>(b.text.size()), t};
    b.size = size;
    return b;
}

// A Letter page holding the blocks.
inline quorvant_export::layout::Page page_of(std::vector<quorvant_export::layout::Block> blocks) {
    quorvant_export::layout::Page p;
    p.blocks = std::move(blocks);
    p.width = 612;
    p.height = 792;
    return p;
}

inline quorvant_export::layout::FileBytes bytes_of(std::vector<std::uint8_t> v) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(v));
}

// Three rows of three cells, with a heading row whose first cell spans two columns.
inline std::vector<quorvant_export::layout::Block> grid_blocks() {
    std::vector<quorvant_export::layout::Block> blocks;
    blocks.push_back(blk("Title across", 50, 650));
    blocks.back().rect[2] = 200;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            blocks.push_back(blk("cell " + std::to_string(r * 3 + c), 50 + 100 * c, 620 - 20 * r));
    return blocks;
}

} // namespace office_pages
