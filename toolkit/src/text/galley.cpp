// Caret and selection geometry over a laid-out galley.

#include "quorvant_toolkit/text.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_toolkit::text {

std::size_t Galley::row_of(std::uint32_t offset) const {
    if (rows.empty()) return 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        if (offset < r.begin) return i == 0 ? 0 : i - 1;
        if (offset < r.end) return i;
        if (offset == r.end && (r.ends_paragraph || i + 1 == rows.size())) return i;
    }
    return rows.size() - 1;
}

namespace {

// The x of a caret before `offset` on a row.
float caret_x(const Row& r, std::uint32_t offset) {
    if (r.stops.empty()) return r.rtl ? r.rect.x1 : r.rect.x0;
    // The grapheme that starts here: its leading edge.
    for (const CaretStop& s : r.stops)
        if (s.begin == offset) return s.rtl ? s.x1 : s.x0;
    // Inside a grapheme (not a boundary): the grapheme that holds it.
    for (const CaretStop& s : r.stops)
        if (s.begin < offset && offset < s.end) return s.rtl ? s.x1 : s.x0;
    // After the row's last grapheme in logical order: the trailing edge of the grapheme that
    // ends here.
    for (const CaretStop& s : r.stops)
        if (s.end == offset) return s.rtl ? s.x0 : s.x1;
    return r.rtl ? r.rect.x0 : r.rect.x1;
}

} // namespace

Box Galley::cursor_rect(std::uint32_t offset, bool prefer_next_row) const {
    if (rows.empty()) return {};
    std::size_t i = row_of(offset);
    if (prefer_next_row && i + 1 < rows.size() && offset == rows[i].end && !rows[i].ends_paragraph)
        ++i;
    else if (!prefer_next_row && i > 0 && offset == rows[i].begin && !rows[i - 1].ends_paragraph &&
             rows[i - 1].end == offset)
        --i;
    const Row& r = rows[i];
    const float x = caret_x(r, offset);
    return Box{x, r.rect.y0, x, r.rect.y1};
}

std::uint32_t Galley::cursor_from_point(Point p) const {
    if (rows.empty()) return 0;
    std::size_t i = 0;
    while (i + 1 < rows.size() && p.y >= rows[i].rect.y1) ++i;
    const Row& r = rows[i];
    // The end of a row that wraps is the start of the next: stay before its last grapheme.
    const std::uint32_t row_last = r.end;
    if (r.stops.empty()) return r.begin;
    const CaretStop* best = nullptr;
    float best_d = std::numeric_limits<float>::max();
    for (const CaretStop& s : r.stops) {
        float d = 0;
        if (p.x < s.x0) d = s.x0 - p.x;
        else if (p.x > s.x1) d = p.x - s.x1;
        if (d < best_d) {
            best_d = d;
            best = &s;
        }
    }
    const float mid = (best->x0 + best->x1) / 2;
    const bool before_half = best->rtl ? p.x > mid : p.x < mid;
    std::uint32_t at = before_half ? best->begin : best->end;
    if (!r.ends_paragraph && at == row_last && i + 1 < rows.size() && !r.elided) {
        // Clicking past a wrapped row's end puts the caret before its trailing space.
        at = best->begin;
    }
    if (r.elided && at > r.end) at = r.end;
    return at;
}

std::vector<Box> Galley::selection_rects(std::uint32_t a, std::uint32_t b) const {
    if (a > b) std::swap(a, b);
    std::vector<Box> out;
    if (a == b) return out;
    for (const Row& r : rows) {
        if (r.end < a || r.begin > b) continue;
        std::optional<Box> run;
        for (const CaretStop& s : r.stops) {
            const bool in = s.begin >= a && s.end <= b;
            if (in) {
                if (run && std::abs(run->x1 - s.x0) < 0.01f) {
                    run->x1 = s.x1;
                } else {
                    if (run) out.push_back(*run);
                    run = Box{s.x0, r.rect.y0, s.x1, r.rect.y1};
                }
            } else if (run) {
                out.push_back(*run);
                run.reset();
            }
        }
        if (run) out.push_back(*run);
        // A selected newline shows as a sliver at the paragraph's end.
        if (r.ends_paragraph && r.end >= a && r.end < b && &r != &rows.back()) {
            const float x = r.rtl ? r.rect.x0 : r.rect.x1;
            const float w = (r.rect.y1 - r.rect.y0) / 4;
            out.push_back(r.rtl ? Box{x - w, r.rect.y0, x, r.rect.y1} : Box{x, r.rect.y0, x + w, r.rect.y1});
        }
    }
    return out;
}

} // namespace quorvant_toolkit::text
