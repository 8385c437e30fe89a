// Where two page images differ: 8 × 8 cells with a changed pixel, grown into regions over
// neighbourhoods of two cells.

#include "quorvant_compare/compare.hpp"

#include <algorithm>
#include <cstdlib>

namespace quorvant_compare {

namespace {

constexpr std::uint32_t kCell = 8;
constexpr std::uint8_t kChanged = 1;
constexpr std::uint8_t kVisited = 2;

}  // namespace

std::vector<Region> visual_regions(ImageView a, ImageView b, std::uint8_t threshold) {
    std::vector<Region> out;
    if (a.width == 0 || a.height == 0 || b.width == 0 || b.height == 0) return out;
    const std::uint64_t w = a.width, h = a.height;
    const std::uint64_t cols = (w + kCell - 1) / kCell, rows = (h + kCell - 1) / kCell;
    // One byte a cell: whether it changed and whether a region took it.
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(cols * rows), 0);
    const auto differs = [threshold](const std::uint8_t* p, const std::uint8_t* q) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(int{p[c]} - int{q[c]}) > threshold) return true;
        return false;
    };
    // Rows past the end of a's buffer have no pixel to compare.
    const std::uint64_t a_pixels = a.pixels.size() / 4, b_pixels = b.pixels.size() / 4;
    const std::uint64_t filled_rows = std::min(h, a_pixels / w + 1);
    for (std::uint64_t y = 0; y < filled_rows; ++y) {
        const std::uint64_t by = y * b.height / h;
        const std::size_t row_cells = static_cast<std::size_t>((y / kCell) * cols);
        for (std::uint64_t x = 0; x < w; ++x) {
            auto& cell = cells[row_cells + static_cast<std::size_t>(x / kCell)];
            if (cell) {
                // The rest of the cell's row segment cannot change the answer.
                x = (x / kCell + 1) * kCell - 1;
                continue;
            }
            const std::uint64_t bx = x * b.width / w;
            const std::uint64_t ia = y * w + x, ib = by * b.width + bx;
            if (ia >= a_pixels || ib >= b_pixels) continue;
            if (differs(a.pixels.data() + ia * 4, b.pixels.data() + ib * 4)) cell = kChanged;
        }
    }
    // Grown with an explicit stack: a page that changed everywhere is one region of every cell.
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < cells.size(); ++start) {
        if (cells[start] != kChanged) continue;
        cells[start] |= kVisited;
        stack.push_back(start);
        std::uint64_t c0 = start % cols, c1 = c0, r0 = start / cols, r1 = r0;
        while (!stack.empty()) {
            const std::size_t at = stack.back();
            stack.pop_back();
            const std::uint64_t c = at % cols, r = at / cols;
            c0 = std::min(c0, c);
            c1 = std::max(c1, c);
            r0 = std::min(r0, r);
            r1 = std::max(r1, r);
            const std::uint64_t rlo = r >= 2 ? r - 2 : 0, rhi = std::min(rows - 1, r + 2);
            const std::uint64_t clo = c >= 2 ? c - 2 : 0, chi = std::min(cols - 1, c + 2);
            for (std::uint64_t rr = rlo; rr <= rhi; ++rr)
                for (std::uint64_t cc = clo; cc <= chi; ++cc) {
                    auto& cell = cells[static_cast<std::size_t>(rr * cols + cc)];
                    if (cell != kChanged) continue;
                    cell |= kVisited;
                    stack.push_back(static_cast<std::size_t>(rr * cols + cc));
                }
        }
        out.push_back({static_cast<std::uint32_t>(c0 * kCell), static_cast<std::uint32_t>(r0 * kCell),
                       static_cast<std::uint32_t>(std::min(w, (c1 + 1) * kCell)),
                       static_cast<std::uint32_t>(std::min(h, (r1 + 1) * kCell))});
    }
    return out;
}

}  // namespace quorvant_compare
