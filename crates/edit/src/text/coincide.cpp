// What goes when text is taken out of a page: the lines that repeat it at the same place.

#include "quorvant_edit/text/rewrite.hpp"

#include "text/chars.hpp"
#include "text/line_direction.hpp"
#include "text/messages.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

namespace quorvant_edit::text::rewrite {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto d = chars::decode(text);
    std::size_t b = 0;
    std::size_t e = d.chars.size();
    while (b < e && interp::is_white(d.chars[b]))
        ++b;
    while (e > b && interp::is_white(d.chars[e - 1]))
        --e;
    if (b == e) return {};
    const std::size_t to = e < d.at.size() ? d.at[e] : text.size();
    return text.substr(d.at[b], to - d.at[b]);
}

double area(const interp::Box& b) {
    return std::max(0.0, (b[2] - b[0]) * (b[3] - b[1]));
}

bool invisible(const TextLine& l) {
    return l.origin.state.render == 3;
}

// The geometric tests come first: they are cheap, and rule out nearly every pair of a page.
bool coincide(const TextLine& p, const TextLine& q) {
    const double m = std::min(area(p.bounds), area(q.bounds));
    if (!(m > 0)) return false;
    const interp::Box cut{std::max(p.bounds[0], q.bounds[0]), std::max(p.bounds[1], q.bounds[1]),
                          std::min(p.bounds[2], q.bounds[2]), std::min(p.bounds[3], q.bounds[3])};
    const double w = cut[2] - cut[0];
    const double h = cut[3] - cut[1];
    const double shared = w > 0 && h > 0 ? w * h : 0.0;
    if (!(shared / m > 0.5)) return false;
    double a = p.size;
    double b = q.size;
    if (std::isnan(a)) a = b;
    if (std::isnan(b)) b = a;
    const double smaller = std::min(a, b);
    if (!(smaller >= 0.8 * std::max(a, b))) return false;
    const Unit up = direction(p);
    const Unit uq = direction(q);
    if (!(std::fabs(up.x - uq.x) < 0.001 && std::fabs(up.y - uq.y) < 0.001)) return false;
    const double theta = std::atan2(uq.y, uq.x);
    const double c = std::isfinite(theta) ? std::cos(theta) : 1.0;
    const double s = std::isfinite(theta) ? std::sin(theta) : 0.0;
    const double dist = (p.start[1] - q.start[1]) * c - (p.start[0] - q.start[0]) * s;
    if (!(std::isfinite(dist) && std::fabs(dist) < 0.3 * std::max(smaller, 1.0))) return false;
    return trimmed(p.text) == trimmed(q.text) || invisible(p) != invisible(q);
}

} // namespace

std::set<std::uint64_t> coincident_ops(std::span<const TextLine> page_lines,
                                       std::span<const TextLine> removed) {
    std::set<std::uint64_t> out;
    for (const TextLine& p : page_lines) {
        for (const TextLine& q : removed) {
            if (coincide(p, q)) {
                out.insert(p.ops.begin(), p.ops.end());
                break;
            }
        }
    }
    return out;
}

Result<void> refuse_clipping_text(std::span<const TextLine> page_lines,
                                  const std::set<std::uint64_t>& removal) {
    for (const TextLine& l : page_lines) {
        if (!l.clipping) continue;
        for (std::uint64_t op : l.ops) {
            if (removal.contains(op)) {
                return std::unexpected(EditError::message_of(messages::kClippingText));
            }
        }
    }
    return {};
}

lines::SpliceRule removal_rule(std::set<std::uint64_t> removal, std::size_t insert_at,
                               std::vector<interp::Op> inserted) {
    struct State {
        std::set<std::uint64_t> removal;
        std::vector<interp::Op> inserted;
        bool handed = false;
    };
    auto state = std::make_shared<State>(State{std::move(removal), std::move(inserted), false});
    return [state, insert_at](std::size_t i) {
        const bool removed = state->removal.contains(i);
        if (i == insert_at && !state->handed) {
            state->handed = true;
            return lines::SpliceEdit{std::move(state->inserted), !removed};
        }
        if (removed) return lines::SpliceEdit{{}, false};
        return lines::SpliceEdit{};
    };
}

} // namespace quorvant_edit::text::rewrite
