// A hand-drawn redaction area moved onto the glyphs it takes: applying judges a glyph by how
// far a mark overlaps it, so an edge that grazes the next letter would take that letter while
// the outline seemed to stop before it.

#include "quorvant_redact/interp.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_ui/tools/redact_ui/operations.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_ui::tools::redact_ui {

namespace {

using quorvant_redact::Area;
namespace interp = quorvant_redact::interp;

constexpr int kRounds = 16;

bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    });
}

bool inside(const Area& box, const Area& area) {
    return box[0] >= area[0] && box[1] >= area[1] && box[2] <= area[2] && box[3] <= area[3];
}

bool middle_inside(const Area& box, const Area& area) {
    const double cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
    return cx >= area[0] && cx <= area[2] && cy >= area[1] && cy <= area[3];
}

Area united(const Area& a, const Area& b) {
    return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]), std::max(a[3], b[3])};
}

double extent(const Area& a) { return std::max(0.0, a[2] - a[0]) * std::max(0.0, a[3] - a[1]); }

// Grows the area over every glyph `takes` says it takes, until none is left half covered.
template <class Takes>
Area grow(Area area, const std::vector<Area>& glyphs, Takes takes) {
    for (int round = 0; round < kRounds; ++round) {
        bool grew = false;
        for (const Area& g : glyphs) {
            if (!takes(g, area) || inside(g, area)) continue;
            area = united(area, g);
            grew = true;
        }
        if (!grew) break;
    }
    return area;
}

Area snapped(const Area& drawn, const std::vector<Area>& glyphs) {
    // 1. Glyphs whose middle the area holds are covered whole.
    Area area = grow(drawn, glyphs, [](const Area& g, const Area& a) {
        return interp::overlaps(g, a) && middle_inside(g, a);
    });
    std::vector<Area> covered;
    for (const Area& g : glyphs)
        if (inside(g, area)) covered.push_back(g);
    // 2. A glyph it only grazes is cut out by the edge that gives up least, unless that would
    // uncover a covered glyph.
    for (int round = 0; round < kRounds; ++round) {
        bool moved = false;
        for (const Area& g : glyphs) {
            if (!interp::overlaps(g, area) || inside(g, area)) continue;
            std::optional<Area> best;
            const Area candidates[] = {
                {g[2], area[1], area[2], area[3]},  // the left edge past the glyph
                {area[0], area[1], g[0], area[3]},  // the right edge before it
                {area[0], g[3], area[2], area[3]},  // the bottom edge above it
                {area[0], area[1], area[2], g[1]},  // the top edge below it
            };
            for (const Area& c : candidates) {
                if (!(c[2] > c[0] && c[3] > c[1]) || interp::overlaps(g, c)) continue;
                const bool keeps = std::all_of(covered.begin(), covered.end(),
                                               [&](const Area& k) { return inside(k, c); });
                if (keeps && (!best || extent(c) > extent(*best))) best = c;
            }
            if (best) {
                area = *best;
                moved = true;
            }
        }
        if (!moved) break;
    }
    // 3. Whatever applying would still take is inside the outline.
    return grow(area, glyphs, [](const Area& g, const Area& a) { return interp::glyph_under(g, a); });
}

}  // namespace

std::vector<std::array<double, 8>> snap_to_glyphs(const quorvant_render::text::PageText& text,
                                                  const quorvant_render::inspect::PageInfo& page,
                                                  std::vector<std::array<double, 8>> quads) {
    std::vector<Area> glyphs;
    for (const auto& glyph : text.glyphs()) {
        if (blank(glyph.text)) continue;
        const auto [ax, ay] = page.view_to_user(glyph.box.x0, glyph.box.y0);
        const auto [bx, by] = page.view_to_user(glyph.box.x1, glyph.box.y1);
        const Area box{std::min<double>(ax, bx), std::min<double>(ay, by),
                       std::max<double>(ax, bx), std::max<double>(ay, by)};
        if (!std::all_of(box.begin(), box.end(), [](double v) { return std::isfinite(v); })) continue;
        if (box[2] - box[0] < 0.01 || box[3] - box[1] < 0.01) continue;
        glyphs.push_back(box);
    }
    if (glyphs.empty()) return quads;
    for (auto& q : quads) {
        if (!std::all_of(q.begin(), q.end(), [](double v) { return std::isfinite(v); })) continue;
        const Area drawn{std::min({q[0], q[2], q[4], q[6]}), std::min({q[1], q[3], q[5], q[7]}),
                         std::max({q[0], q[2], q[4], q[6]}), std::max({q[1], q[3], q[5], q[7]})};
        const Area a = snapped(drawn, glyphs);
        q = {a[0], a[3], a[2], a[3], a[0], a[1], a[2], a[1]};
    }
    return quads;
}

}  // namespace quorvant_ui::tools::redact_ui
