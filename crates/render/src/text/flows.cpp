// Grouping a page's glyphs into flows of one writing direction (curved runs, oblique groups and
// the four axis directions), seeing each in an upright frame, and joining the ordered flows
// into the page's text layer.

#include "quorvant_render/text/layout.hpp"

#include "text/float_util.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvant_render::text::layout {
namespace {

using detail::dmax_nan;
using detail::dmin_nan;

// The 32-bit float 0.15 widened to 64 bits is the threshold of obliqueness throughout.
constexpr double kOblique = static_cast<double>(0.15f);
// Marks a glyph or flow without a reading rank. As the largest value it sorts behind real ranks,
// and sums saturate at it.
constexpr std::uint32_t kNoRank = std::numeric_limits<std::uint32_t>::max();

// Holds the unit vectors stored by the device, so dot gives the cosine and cross the sine of the
// angle between two directions.
struct Dir {
    double x;
    double y;
};

Dir dir_of(const RecordedGlyph& g) {
    return Dir{g.dir_x, g.dir_y};
}
double dot(Dir a, Dir b) {
    return a.x * b.x + a.y * b.y;
}
double cross(Dir a, Dir b) {
    return a.x * b.y - a.y * b.x;
}
double along(Dir d, Point p) {
    return d.x * static_cast<double>(p.x) + d.y * static_cast<double>(p.y);
}
// Projects onto d turned by 90 degrees, the same axis that merge uses in the device.
double across(Dir d, Point p) {
    return d.x * static_cast<double>(p.y) - d.y * static_cast<double>(p.x);
}

// True when the direction is more than about 8.6 degrees from both axes: 10 degrees gives (0.985,
// 0.174) and is oblique, 5 degrees gives (0.996, 0.087) and is not.
bool is_oblique(const RecordedGlyph& g) {
    return std::fabs(g.dir_x) > kOblique && std::fabs(g.dir_y) > kOblique;
}

// A glyph measured in the frame of direction d.
struct Measure {
    // start and end follow the glyph's own corner order, so start exceeds end when the glyph runs
    // against d. Use lo and hi where the order matters.
    double start;
    double end;
    double across_min;
    double across_max;
    double lo() const { return dmin_nan(start, end); }
    double hi() const { return dmax_nan(start, end); }
    double extent() const { return across_max - across_min; }
    double centre() const { return (across_max + across_min) / 2.0; }
};

Measure measure(const TextGlyph& g, Dir d) {
    const auto& q = g.quad;
    Measure m{};
    // Averaging the two corners of each edge evens out a slanted cell, whose corners lie at
    // different positions along d.
    m.start = (along(d, q[0]) + along(d, q[3])) / 2.0;
    m.end = (along(d, q[1]) + along(d, q[2])) / 2.0;
    m.across_min = std::numeric_limits<double>::quiet_NaN();
    m.across_max = std::numeric_limits<double>::quiet_NaN();
    for (const Point& p : q) {
        m.across_min = dmin_nan(m.across_min, across(d, p));
        m.across_max = dmax_nan(m.across_max, across(d, p));
    }
    return m;
}

// Step 1: glyph i continues the run of glyph i - 1.
bool continues_run(const RecordedGlyph& prev, const RecordedGlyph& cur) {
    const Dir d = dir_of(prev);
    const Dir e = dir_of(cur);
    // Requires less than 45 degrees between neighbours. Each glyph is compared only with the one
    // before it, so a run may bend through any total angle.
    if (!(std::fabs(cross(d, e)) < dot(d, e))) return false;
    const Measure mp = measure(prev.glyph, d);
    const Measure mc = measure(cur.glyph, d);
    const double own = measure(cur.glyph, e).extent();
    // The smaller of the two heights sets the scale, with a floor of 0.1 so that flat cells do not
    // shrink the limits to zero.
    const double h = dmax_nan(std::isnan(own) ? mp.extent() : dmin_nan(mp.extent(), own), 0.1);
    // With h = 10, the centres must differ by less than 5, the gap must stay below 30 and the
    // glyph may start less than 20 before its predecessor. A NaN makes a comparison false and so
    // starts a new run.
    return std::fabs(mc.centre() - mp.centre()) < h / 2.0 && mc.lo() - mp.hi() < 3.0 * h &&
           mc.lo() > mp.lo() - 2.0 * h;
}

float to_f32(double v) {
    // Out-of-range doubles become infinities rather than undefined conversions.
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    if (v > static_cast<double>(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (v < -static_cast<double>(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// Turns a page box so that its text reads along +x. Negated axes swap minimum and maximum: for
// quadrant 1 and w = 600, {100, 200, 110, 250} becomes {200, 490, 250, 500}.
Rect quadrant_box(const Rect& b, std::uint8_t quadrant, float w, float h) {
    switch (quadrant) {
    case 1:
        return Rect{b.y0, w - b.x1, b.y1, w - b.x0};
    case 2:
        return Rect{w - b.x1, h - b.y1, w - b.x0, h - b.y0};
    case 3:
        return Rect{h - b.y1, b.x0, h - b.y0, b.x1};
    default:
        return b;
    }
}

// The curved run unrolled onto one straight line along +x.
std::vector<Rect> unroll(std::span<const RecordedGlyph> glyphs,
                         const std::vector<std::size_t>& run) {
    std::vector<Rect> boxes;
    boxes.reserve(run.size());
    // Position of the current glyph on the straightened line: x is its start, y its centre. Both
    // are summed in double and narrowed only for the boxes, so rounding does not build up along
    // the run.
    double x = 0.0;
    double y = 0.0;
    for (std::size_t k = 0; k < run.size(); ++k) {
        const RecordedGlyph& g = glyphs[run[k]];
        const Measure own = measure(g.glyph, dir_of(g));
        if (k > 0) {
            const RecordedGlyph& p = glyphs[run[k - 1]];
            const Dir dp = dir_of(p);
            const Measure prev_own = measure(p.glyph, dp);
            const Measure cur_in_prev = measure(g.glyph, dp);
            // The step is taken in the predecessor's frame, where the bend between neighbours is
            // small. Two steps of 6 along and 1 across put the third glyph at (12, 2).
            x += cur_in_prev.lo() - prev_own.lo();
            y += cur_in_prev.centre() - prev_own.centre();
        }
        const double r = own.extent() / 2.0;
        const double w = own.hi() - own.lo();
        boxes.push_back(Rect{to_f32(x), to_f32(y - r), to_f32(x + w), to_f32(y + r)});
    }
    return boxes;
}

// Direction flows in quadrant order, then ordered by key in the total order (stable).
std::vector<Flow> upright_flows(std::span<const RecordedGlyph> glyphs,
                                const std::vector<std::size_t> (&groups)[4], float w, float h) {
    std::vector<Flow> flows;
    std::vector<Rect> boxes;
    for (std::uint8_t q = 0; q < 4; ++q) {
        if (groups[q].empty()) continue;
        boxes.clear();
        // boxes[k] belongs to groups[q][k]; the two lists must stay parallel, which is why the
        // reused vector is cleared for each quadrant.
        for (std::size_t i : groups[q])
            boxes.push_back(quadrant_box(glyphs[i].glyph.box, q, w, h));
        flows.push_back(arrange_flow(glyphs, groups[q], boxes, true, q));
    }
    std::stable_sort(flows.begin(), flows.end(),
                     [](const Flow& a, const Flow& b) { return detail::total_less(a.key, b.key); });
    return flows;
}

std::uint32_t add_sat(std::uint32_t a, std::uint32_t b) {
    // Comparing against kNoRank - b avoids the wrap-around that testing a + b would suffer.
    return a > kNoRank - b ? kNoRank : a + b;
}

} // namespace

// Upright flows supply the sequence of lines; curved and oblique flows are slotted in before the
// first line that ranks after them. The glyphs are moved into the result as they are emitted.
PageText order_page(std::vector<RecordedGlyph> glyphs, float width, float height) {
    const std::size_t n = glyphs.size();

    // 1. Runs in drawing order.
    std::vector<std::vector<std::size_t>> runs;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 0 || !continues_run(glyphs[i - 1], glyphs[i])) runs.emplace_back();
        runs.back().push_back(i);
    }

    // 2. Curved runs: some glyph oblique and some glyph turned away from the first.
    std::vector<std::vector<std::size_t>> curved;
    std::vector<bool> in_curve(n, false);
    for (auto& run : runs) {
        const Dir d = dir_of(glyphs[run.front()]);
        bool oblique = false;
        bool turned = false;
        for (std::size_t i : run) {
            const Dir e = dir_of(glyphs[i]);
            oblique = oblique || is_oblique(glyphs[i]);
            // Turning is measured against the run's first glyph. Letters at 0, 10 and 20 degrees
            // form a curve, since 10 degrees is oblique and sin 20 = 0.34 exceeds the limit. A
            // straight diagonal run never turns and goes to the oblique groups instead.
            turned = turned || dot(d, e) <= 0.0 || std::fabs(cross(d, e)) > kOblique;
        }
        if (oblique && turned) {
            for (std::size_t i : run)
                in_curve[i] = true;
            curved.push_back(std::move(run));
        }
    }

    // 3. Direction groups.
    std::vector<std::size_t> upright[4];
    std::vector<std::vector<std::size_t>> oblique_groups;
    std::vector<Dir> oblique_dirs;
    for (std::size_t i = 0; i < n; ++i) {
        if (in_curve[i]) continue;
        const RecordedGlyph& g = glyphs[i];
        if (!is_oblique(g)) {
            // The mask keeps the index within the four groups.
            upright[g.quadrant & 3u].push_back(i);
            continue;
        }
        const Dir e = dir_of(g);
        std::size_t k = 0;
        for (; k < oblique_dirs.size(); ++k) {
            // Groups keep the direction of the glyph that opened them, and the first match wins.
            // At 30, 36 and 42 degrees the second joins the first (sin 6 = 0.10), but the third
            // opens a new group (sin 12 = 0.21), so drawing order matters.
            if (dot(oblique_dirs[k], e) > 0.0 && std::fabs(cross(oblique_dirs[k], e)) <= kOblique)
                break;
        }
        if (k == oblique_dirs.size()) {
            oblique_dirs.push_back(e);
            oblique_groups.emplace_back();
        }
        oblique_groups[k].push_back(i);
    }

    // 4 and 5. Frames and flows.
    const std::vector<Flow> direction_flows = upright_flows(glyphs, upright, width, height);
    std::vector<Flow> side;
    for (const auto& run : curved)
        side.push_back(arrange_flow(glyphs, run, unroll(glyphs, run), false, 0));
    for (std::size_t k = 0; k < oblique_groups.size(); ++k) {
        std::vector<Rect> boxes;
        boxes.reserve(oblique_groups[k].size());
        for (std::size_t i : oblique_groups[k]) {
            // All members are measured in the group's direction, not their own, so that their
            // boxes share one frame.
            const Measure m = measure(glyphs[i].glyph, oblique_dirs[k]);
            boxes.push_back(
                Rect{to_f32(m.lo()), to_f32(m.across_min), to_f32(m.hi()), to_f32(m.across_max)});
        }
        side.push_back(arrange_flow(glyphs, oblique_groups[k], boxes, false, 0));
    }

    // 6. Reading ranks from a whole-page arrangement by quadrant alone.
    std::vector<std::uint32_t> rank;
    std::vector<std::uint32_t> side_rank;
    if (!side.empty()) {
        // Ranks are needed only to place side flows, so rank stays empty without them. This second
        // arrangement includes the curved and oblique glyphs under their nearest axis, which gives
        // them positions comparable with the upright lines; its line numbers are not used.
        rank.assign(n, kNoRank);
        std::vector<std::size_t> by_quadrant[4];
        for (std::size_t i = 0; i < n; ++i)
            by_quadrant[glyphs[i].quadrant & 3u].push_back(i);
        std::uint32_t next = 0;
        for (const Flow& f : upright_flows(glyphs, by_quadrant, width, height)) {
            for (std::size_t i : f.order) {
                // A glyph keeps the first position it is given, and the counter stops at kNoRank
                // instead of wrapping.
                if (i < n && rank[i] == kNoRank) rank[i] = next < kNoRank ? next++ : kNoRank;
            }
        }
        std::vector<std::pair<std::uint32_t, std::size_t>> keyed;
        for (std::size_t k = 0; k < side.size(); ++k) {
            std::uint32_t r = kNoRank;
            // A side flow takes the rank of its earliest glyph. Ties keep the order of creation,
            // curved runs before oblique groups.
            for (std::size_t i : side[k].order)
                r = std::min(r, i < n ? rank[i] : kNoRank);
            keyed.emplace_back(r, k);
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Flow> sorted;
        for (const auto& [r, k] : keyed) {
            sorted.push_back(std::move(side[k]));
            side_rank.push_back(r);
        }
        side = std::move(sorted);
    }

    // 7. Emission.
    std::vector<TextGlyph> out_glyphs;
    std::vector<std::uint32_t> out_lines;
    std::vector<bool> out_spaces;
    out_glyphs.reserve(n);
    std::vector<bool> emitted(n, false);
    // Line numbers run on across flows: one past the last emitted line, or 0 at the start.
    const auto next_number = [&] { return out_lines.empty() ? 0u : add_sat(out_lines.back(), 1); };
    const auto emit = [&](std::size_t i, std::uint32_t line, bool space) {
        // A glyph leaves its slot by move, so a repeated or out-of-range index must be skipped.
        // The three output lists grow together and stay parallel.
        if (i >= n || emitted[i]) return;
        emitted[i] = true;
        out_glyphs.push_back(std::move(glyphs[i].glyph));
        out_lines.push_back(line);
        out_spaces.push_back(space);
    };
    std::size_t next_side = 0;
    const auto emit_side = [&](const Flow& f) {
        const std::uint32_t base = next_number();
        for (std::size_t p = 0; p < f.order.size(); ++p)
            emit(f.order[p], add_sat(base, p < f.lines.size() ? f.lines[p] : 0),
                 p < f.spaces.size() && f.spaces[p]);
    };
    for (const Flow& f : direction_flows) {
        for (std::size_t p = 0; p < f.order.size();) {
            std::size_t q = p;
            std::uint32_t line_rank = kNoRank;
            // Collects the consecutive entries that share a line number and finds the lowest rank
            // among them.
            while (q < f.order.size() && f.lines[q] == f.lines[p]) {
                if (!rank.empty() && f.order[q] < n)
                    line_rank = std::min(line_rank, rank[f.order[q]]);
                ++q;
            }
            // side is sorted by rank, so checking its front is enough. With side ranks 5 and 40
            // and lines starting at ranks 0, 12 and 30, the first side flow goes before the second
            // line and the other waits for the end.
            while (next_side < side.size() && side_rank[next_side] < line_rank)
                emit_side(side[next_side++]);
            // Must be read after the side flows are emitted, because they use up line numbers.
            const std::uint32_t number = next_number();
            for (std::size_t k = p; k < q; ++k)
                emit(f.order[k], number, f.spaces[k]);
            p = q;
        }
    }
    // Takes the side flows that rank behind the last line or have no rank, and all of them when
    // the page has no upright text.
    while (next_side < side.size())
        emit_side(side[next_side++]);

    return PageText(std::move(out_glyphs), std::move(out_lines), std::move(out_spaces));
}

} // namespace quorvant_render::text::layout
