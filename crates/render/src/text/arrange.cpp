// Reading order of one flow: repeated glyphs, segments, repeated segments, merging of line
// pieces, blocks and block order, then the line pass. All geometry is 32-bit float; the library
// is built with -ffp-contract=off so that every product and sum rounds as written.

#include "quorvant_render/text/layout.hpp"

#include "text/float_util.hpp"
#include "text/order.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <unordered_map>

namespace quorvant_render::text::layout {
namespace {

using detail::fmax_nan;
using detail::fmin_nan;
using detail::total_less;
using order::Run;

using Glyphs = std::span<const TextGlyph* const>;

// Passes 4 to 6 compare segments and blocks pairwise. A real page stays far below this many
// comparisons per pass; a hostile page of many thousands of scattered segments would otherwise
// keep a worker busy for minutes. Past it, a pass settles what it has: pass 4 stops merging,
// pass 5 gives each further segment a block of its own, the justified pieces not yet taken back
// stay blocks of their own, pass 6 places the remaining blocks in creation order. Every glyph
// is still emitted exactly once.
constexpr std::uint64_t kPassBudget = std::uint64_t{1} << 26;

float height(const TextGlyph& g) {
    return fmax_nan(g.box.y1 - g.box.y0, 0.1f);
}
float width(const TextGlyph& g) {
    return g.box.x1 - g.box.x0;
}
float center_y(const Rect& r) {
    return (r.y0 + r.y1) / 2.0f;
}

struct Seg {
    std::size_t start = 0;
    std::size_t end = 0;
    Rect rect;
    std::optional<std::vector<Run>> extra;
    float h = 0.1f;
};

// Pass 1: a glyph drawn again at the same place as one of the four glyphs before it.
std::vector<std::size_t> drop_repeated_glyphs(std::span<const TextGlyph> in) {
    std::vector<std::size_t> kept;
    std::vector<bool> is_kept(in.size(), false);
    for (std::size_t i = 0; i < in.size(); ++i) {
        bool drop = false;
        if (i > 0) {
            const TextGlyph& gi = in[i];
            const float ty = 0.2f * height(gi);
            const float w = width(gi);
            const float tx = w > 0.0f ? fmin_nan(ty, 0.5f * w) : ty;
            for (std::size_t back = 1; back <= 4 && back <= i; ++back) {
                const std::size_t j = i - back;
                const TextGlyph& gj = in[j];
                if (is_kept[j] && gj.text == gi.text && std::fabs(gj.box.x0 - gi.box.x0) < tx &&
                    std::fabs(gj.box.y0 - gi.box.y0) < ty) {
                    drop = true;
                    break;
                }
            }
        }
        if (!drop) {
            is_kept[i] = true;
            kept.push_back(i);
        }
    }
    return kept;
}

bool same_spot(const TextGlyph& a, const TextGlyph& b, float tol) {
    return a.text == b.text && std::fabs(a.box.x0 - b.box.x0) < tol &&
           std::fabs(a.box.y0 - b.box.y0) < tol;
}

// Pass 2: consecutive glyphs that continue one another on a line.
std::vector<Seg> cut_segments(Glyphs g) {
    std::vector<Seg> segs;
    const std::size_t count = g.size();
    if (count == 0) return segs;
    segs.push_back(Seg{0, 1, g[0]->box, std::nullopt, height(*g[0])});
    float reach = 0.0f;
    for (std::size_t n = 1; n < count; ++n) {
        Seg& seg = segs.back();
        const TextGlyph& p = *g[seg.end - 1];
        const TextGlyph& gn = *g[n];
        const float hp = height(p);
        const float hn = height(gn);
        const float hmin = fmin_nan(hp, hn);
        const float hmax = fmax_nan(hp, hn);
        const float dx = gn.box.x0 - p.box.x1;
        const float t = std::fabs(dx) < hmin ? hmax : hmin;
        bool continues = 3.0f * hmin > dx &&
                         0.5f * t > std::fabs(center_y(gn.box) - center_y(p.box)) &&
                         gn.box.x0 > p.box.x0 - 2.0f * hmin;
        if (continues) {
            // A run drawn a second time over itself starts a segment of its own, so that the
            // repeated-segment pass can drop it.
            const std::size_t f = seg.start;
            if (n + 2 < count && f + 2 < count) {
                const TextGlyph& gf = *g[f];
                const bool repeat = same_spot(gf, gn, 0.2f * hn) &&
                                    same_spot(*g[f + 1], *g[n + 1], 0.2f * height(*g[n + 1])) &&
                                    same_spot(*g[f + 2], *g[n + 2], 0.2f * height(*g[n + 2])) &&
                                    reach > height(gf) && std::isfinite(reach);
                if (repeat) continues = false;
            }
        }
        if (continues) {
            const float x0f = g[seg.start]->box.x0;
            seg.end = n + 1;
            seg.rect = detail::union_rect(seg.rect, gn.box);
            seg.h = fmax_nan(seg.h, hn);
            reach =
                fmax_nan(reach, fmax_nan(std::fabs(gn.box.x0 - x0f), std::fabs(gn.box.x1 - x0f)));
        } else {
            segs.push_back(Seg{n, n + 1, gn.box, std::nullopt, hn});
            reach = 0.0f;
        }
    }
    return segs;
}

std::uint64_t run_hash(Glyphs g, std::size_t start, std::size_t end) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto mix = [&](unsigned char b) {
        h ^= b;
        h *= 0x100000001b3ull;
    };
    for (std::size_t k = start; k < end; ++k) {
        const std::string& text = g[k]->text;
        std::uint64_t len = text.size();
        for (int i = 0; i < 8; ++i)
            mix(static_cast<unsigned char>((len >> (8 * i)) & 0xFFu));
        for (char c : text)
            mix(static_cast<unsigned char>(c));
    }
    return h;
}

struct CellKey {
    std::uint64_t hash;
    std::int64_t qx;
    std::int64_t qy;
    bool operator==(const CellKey&) const = default;
};
struct CellKeyHash {
    std::size_t operator()(const CellKey& k) const {
        std::uint64_t h = k.hash;
        h ^= static_cast<std::uint64_t>(k.qx) * 0x9E3779B97F4A7C15ull;
        h ^= (static_cast<std::uint64_t>(k.qy) + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// Pass 3: a segment of two or more glyphs that repeats an earlier one at the same place.
void drop_repeated_segments(Glyphs g, std::vector<Seg>& segs) {
    constexpr int kMaxComparisons = 32;
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::unordered_map<CellKey, std::size_t, CellKeyHash> latest; // key -> kept segment
    std::vector<std::size_t> chain; // per kept segment: the earlier one under the same key
    std::vector<Seg> kept;
    kept.reserve(segs.size());
    const auto matches = [&](const Seg& s, const Seg& t) {
        if (s.end - s.start != t.end - t.start) return false;
        for (std::size_t k = 0; k < s.end - s.start; ++k) {
            const TextGlyph& gs = *g[s.start + k];
            const TextGlyph& gt = *g[t.start + k];
            const float tol = 0.2f * height(gs);
            if (gs.text != gt.text || !(std::fabs(gt.box.x0 - gs.box.x0) < tol) ||
                !(std::fabs(gt.box.y0 - gs.box.y0) < tol))
                return false;
        }
        return true;
    };
    for (Seg& s : segs) {
        if (s.end - s.start < 2) {
            kept.push_back(std::move(s));
            chain.push_back(kNone);
            continue;
        }
        const float q = 0.2f * s.h;
        const TextGlyph& first = *g[s.start];
        const std::int64_t qx = detail::saturate_i32(std::floor(first.box.x0 / q));
        const std::int64_t qy = detail::saturate_i32(std::floor(first.box.y0 / q));
        const std::uint64_t hash = run_hash(g, s.start, s.end);
        int comparisons = 0;
        bool found = false;
        for (std::int64_t a = -1; a <= 1 && !found; ++a) {
            for (std::int64_t b = -1; b <= 1 && !found; ++b) {
                const auto hit = latest.find(CellKey{hash, qx + a, qy + b});
                if (hit == latest.end()) continue;
                for (std::size_t t = hit->second; t != kNone && !found; t = chain[t]) {
                    if (comparisons >= kMaxComparisons) break;
                    ++comparisons;
                    found = matches(s, kept[t]);
                }
            }
        }
        if (found) continue;
        const CellKey key{hash, qx, qy};
        const auto [it, inserted] = latest.try_emplace(key, kept.size());
        chain.push_back(inserted ? kNone : it->second);
        it->second = kept.size();
        kept.push_back(std::move(s));
    }
    segs = std::move(kept);
}

bool can_merge(const Seg& a, const Seg& b) {
    const float hmin = fmin_nan(a.h, b.h);
    const float gap = fmax_nan(b.rect.x0 - a.rect.x1, a.rect.x0 - b.rect.x1);
    return std::fabs(center_y(a.rect) - center_y(b.rect)) < 0.3f * hmin &&
           std::fabs(a.h / b.h - 1.0f) < 0.35f && gap < 1.2f * hmin;
}

void merge_into(Seg& into, Seg&& from) {
    into.rect = detail::union_rect(into.rect, from.rect);
    into.h = fmax_nan(into.h, from.h);
    if (!into.extra) into.extra.emplace();
    into.extra->push_back(Run{from.start, from.end});
    if (from.extra) into.extra->insert(into.extra->end(), from.extra->begin(), from.extra->end());
}

// Pass 4: segments side by side on one line merge; the scan restarts from the first pair after
// every merge. A merge changes only the receiving segment, so instead of rescanning every pair
// the loop keeps the invariant "no pair of an earlier row merges" and rechecks only the pairs
// that involve the changed segment: the result is that of a full restart, without its cost.
void merge_line_pieces(std::vector<Seg>& segs) {
    std::uint64_t budget = kPassBudget;
    const auto test = [&](const Seg& a, const Seg& b) {
        if (budget == 0) return false;
        --budget;
        return can_merge(a, b);
    };
    std::size_t i = 0;
    while (i < segs.size() && budget > 0) {
        std::size_t j = 0;
        for (; j < segs.size(); ++j) {
            if (j != i && test(segs[i], segs[j])) break;
        }
        if (j == segs.size()) {
            ++i;
            continue;
        }
        merge_into(segs[i], std::move(segs[j]));
        segs.erase(segs.begin() + static_cast<std::ptrdiff_t>(j));
        if (j < i) --i;
        // Rows before i held no merging pair; only their pair with the grown segment i changed.
        for (std::size_t a = 0; a < i; ++a) {
            if (test(segs[a], segs[i])) {
                i = a;
                break;
            }
        }
    }
}

float overlap_x(const Rect& a, const Rect& b) {
    return fmin_nan(a.x1, b.x1) - fmax_nan(a.x0, b.x0);
}
float overlap_y(const Rect& a, const Rect& b) {
    return fmin_nan(a.y1, b.y1) - fmax_nan(a.y0, b.y0);
}

struct Block {
    std::vector<std::size_t> segs;
    Rect rect;
};

// Pass 5: segments stack into blocks. A segment goes on with the block whose last line lies
// nearest above it, over part of its width; one under two such blocks side by side, as near (a
// line across a name and the note set apart at its right, across two columns of a table), goes
// on with neither: taking either would read the other's line after the line under both.
std::vector<Block> build_blocks(const std::vector<Seg>& segs) {
    std::vector<std::size_t> by_top(segs.size());
    std::iota(by_top.begin(), by_top.end(), std::size_t{0});
    std::stable_sort(by_top.begin(), by_top.end(), [&](std::size_t a, std::size_t b) {
        return total_less(segs[a].rect.y0, segs[b].rect.y0);
    });
    std::vector<Block> blocks;
    std::uint64_t budget = kPassBudget;
    for (std::size_t si : by_top) {
        const Seg& s = segs[si];
        const float ws = s.rect.x1 - s.rect.x0;
        Block* accepted = nullptr;
        float accepted_gap = 0.0f;
        bool beside = false;  // another block as close above, side by side with the accepted one
        for (Block& b : blocks) {
            if (budget == 0) break;
            --budget;
            const Seg& t = segs[b.segs.back()];
            const float bw = b.rect.x1 - b.rect.x0;
            const float gap = s.rect.y0 - t.rect.y1;
            if (!(gap > -0.5f * t.h && gap < 1.1f * fmax_nan(t.h, s.h) &&
                  overlap_x(s.rect, b.rect) > 0.3f * fmax_nan(fmin_nan(ws, bw), 1.0f) &&
                  std::fabs(t.h / s.h - 1.0f) < 0.6f))
                continue;
            if (accepted && std::fabs(gap - accepted_gap) < 0.5f * s.h) {
                beside = beside || !(overlap_x(accepted->rect, b.rect) > 0.0f);
                continue;
            }
            if (!accepted || gap < accepted_gap) {
                accepted = &b;
                accepted_gap = gap;
                beside = false;
            }
        }
        if (beside) accepted = nullptr;
        if (accepted) {
            accepted->segs.push_back(si);
            accepted->rect = detail::union_rect(accepted->rect, s.rect);
        } else {
            blocks.push_back(Block{{si}, s.rect});
        }
    }
    return blocks;
}

// A line set justified across a column can open gaps wider than pass 4 bridges (a reference
// entry whose few words the line spreads over the measure): its further pieces then stand as
// blocks of one line each, beside the paragraph's own line, and would be read after the column.
// They go back onto their line when the line shows the marks of justification: a segment of a
// paragraph and two or more one-segment blocks on its line (centres and heights as pass 4 takes
// them) inside the paragraph's width, set apart by gaps all of one width, the last ending at
// the paragraph's right edge, each gap spanned by at least two other lines of the paragraph. A
// gutter between columns is spanned by none of a column's lines, and the cells of a table row
// seldom stand evenly apart, so a column or a cell beside stays a block of its own.
void rejoin_justified_pieces(std::vector<Seg>& segs, std::vector<Block>& blocks) {
    std::uint64_t budget = kPassBudget;
    const auto charge = [&](std::uint64_t n) {
        if (budget <= n) {
            budget = 0;
            return false;
        }
        budget -= n;
        return true;
    };
    std::vector<bool> gone(blocks.size(), false);
    std::vector<std::size_t> pieces;  // blocks on the line, then sorted by x0
    std::vector<const Rect*> row;     // the line from left to right: t and its pieces
    for (std::size_t b = 0; b < blocks.size() && budget > 0; ++b) {
        Block& host = blocks[b];
        if (gone[b] || host.segs.size() < 3) continue;
        for (std::size_t ti : host.segs) {
            if (!charge(blocks.size())) break;
            Seg& t = segs[ti];
            pieces.clear();
            for (std::size_t p = 0; p < blocks.size(); ++p) {
                if (p == b || gone[p] || blocks[p].segs.size() != 1) continue;
                const Seg& s = segs[blocks[p].segs.front()];
                const float hmin = fmin_nan(s.h, t.h);
                const float slack = 0.5f * s.h;
                if (std::fabs(center_y(s.rect) - center_y(t.rect)) < 0.3f * hmin &&
                    std::fabs(s.h / t.h - 1.0f) < 0.35f && s.rect.x0 >= host.rect.x0 - slack &&
                    s.rect.x1 <= host.rect.x1 + slack)
                    pieces.push_back(p);
            }
            // One gap alone shows no even spacing: two cells of a table row look the same.
            if (pieces.size() < 2) continue;
            std::stable_sort(pieces.begin(), pieces.end(), [&](std::size_t x, std::size_t y) {
                return total_less(segs[blocks[x].segs.front()].rect.x0,
                                  segs[blocks[y].segs.front()].rect.x0);
            });
            row.clear();
            bool placed = false;
            for (std::size_t p : pieces) {
                const Rect& r = segs[blocks[p].segs.front()].rect;
                if (!placed && !(r.x0 < t.rect.x0)) {
                    row.push_back(&t.rect);
                    placed = true;
                }
                row.push_back(&r);
            }
            if (!placed) row.push_back(&t.rect);
            if (!charge(row.size() * host.segs.size())) break;
            const float h = t.h;
            const float first_gap = row[1]->x0 - row[0]->x1;
            bool justified = row.back()->x1 >= host.rect.x1 - 0.5f * h;
            for (std::size_t k = 1; justified && k < row.size(); ++k) {
                const float from = row[k - 1]->x1;
                const float to = row[k]->x0;
                if (!(to - from > 0.0f) || !(std::fabs((to - from) - first_gap) <= 0.15f * h)) {
                    justified = false;
                    break;
                }
                int spanning = 0;
                for (std::size_t ui : host.segs) {
                    const Rect& u = segs[ui].rect;
                    if (ui != ti && u.x0 <= from && u.x1 >= to && ++spanning >= 2) break;
                }
                justified = spanning >= 2;
            }
            if (!justified) continue;
            for (std::size_t p : pieces) {
                merge_into(t, std::move(segs[blocks[p].segs.front()]));
                gone[p] = true;
            }
            host.rect = detail::union_rect(host.rect, t.rect);
        }
    }
    std::size_t k = 0;
    std::erase_if(blocks, [&](const Block&) { return gone[k++]; });
}

// Pass 6: blocks in reading order, following columns downward.
std::vector<std::size_t> order_blocks(const std::vector<Seg>& segs,
                                      const std::vector<Block>& blocks) {
    std::vector<std::size_t> remaining(blocks.size());
    std::iota(remaining.begin(), remaining.end(), std::size_t{0});
    std::vector<std::size_t> placed;
    placed.reserve(blocks.size());
    std::uint64_t budget = kPassBudget;
    const auto bw = [&](std::size_t b) { return blocks[b].rect.x1 - blocks[b].rect.x0; };
    const auto bh = [&](std::size_t b) { return blocks[b].rect.y1 - blocks[b].rect.y0; };
    // The remaining position whose block has the smallest y0 among those `ok` accepts.
    const auto highest = [&](auto ok) {
        std::optional<std::size_t> best;
        for (std::size_t p = 0; p < remaining.size(); ++p) {
            if (!ok(remaining[p])) continue;
            if (!best || total_less(blocks[remaining[p]].rect.y0, blocks[remaining[*best]].rect.y0))
                best = p;
        }
        return best;
    };
    while (!remaining.empty()) {
        // One step scans the remaining blocks at most five times.
        const std::uint64_t cost = 5 * static_cast<std::uint64_t>(remaining.size());
        if (budget < cost) {
            placed.insert(placed.end(), remaining.begin(), remaining.end());
            break;
        }
        budget -= cost;
        const std::size_t t_pos = *highest([](std::size_t) { return true; });
        const std::size_t t = remaining[t_pos];
        std::optional<std::size_t> taken;
        if (!placed.empty()) {
            const Block& last = blocks[placed.back()];
            const Rect& ell = segs[last.segs.back()].rect;
            const float hl = 0.5f * fmax_nan(ell.y1 - ell.y0, 0.1f);
            const auto candidate = highest([&](std::size_t c) {
                return blocks[c].rect.y0 >= last.rect.y1 - hl &&
                       overlap_x(blocks[c].rect, last.rect) >
                           0.3f * fmax_nan(fmin_nan(bw(c), bw(placed.back())), 1.0f);
            });
            if (candidate) {
                const std::size_t c = remaining[*candidate];
                const Block& cb = blocks[c];
                bool ok = cb.rect.y0 - last.rect.y1 < 5.0f * hl;
                for (std::size_t p = 0; ok && p < remaining.size(); ++p) {
                    const std::size_t o = remaining[p];
                    if (o == c) continue;
                    const Block& ob = blocks[o];
                    const Seg& of = segs[ob.segs.front()];
                    const Seg& cf = segs[cb.segs.front()];
                    const bool bars =
                        (ob.rect.y0 < cb.rect.y0 && overlap_x(ob.rect, cb.rect) > 0.0f) ||
                        (ob.rect.x1 <= cb.rect.x0 + 1.0f &&
                         overlap_y(ob.rect, cb.rect) > 0.5f * fmin_nan(bh(o), bh(c))) ||
                        overlap_y(of.rect, cf.rect) > 0.3f * fmax_nan(of.h, cf.h);
                    if (bars) ok = false;
                }
                if (ok) taken = *candidate;
            }
        }
        if (!taken) {
            const Block& tb = blocks[t];
            std::optional<std::size_t> left;
            for (std::size_t p = 0; p < remaining.size(); ++p) {
                const std::size_t r = remaining[p];
                const Block& rb = blocks[r];
                if (!(rb.rect.x1 <= tb.rect.x0 + 1.0f &&
                      overlap_y(rb.rect, tb.rect) > 0.5f * fmin_nan(bh(r), bh(t))))
                    continue;
                if (!left || total_less(rb.rect.x0, blocks[remaining[*left]].rect.x0)) left = p;
            }
            taken = left ? *left : t_pos;
        }
        placed.push_back(remaining[*taken]);
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(*taken));
    }
    return placed;
}

} // namespace

Arranged arrange(std::span<const TextGlyph> glyphs) {
    Arranged out;
    const std::vector<std::size_t> kept = drop_repeated_glyphs(glyphs);
    if (kept.empty()) return out;
    std::vector<const TextGlyph*> g;
    g.reserve(kept.size());
    for (std::size_t i : kept)
        g.push_back(&glyphs[i]);

    std::vector<Seg> segs = cut_segments(g);
    drop_repeated_segments(g, segs);
    merge_line_pieces(segs);
    std::vector<Block> blocks = build_blocks(segs);
    rejoin_justified_pieces(segs, blocks);
    const std::vector<std::size_t> block_order = order_blocks(segs, blocks);

    order::Scratch scratch;
    std::vector<Run> runs;
    std::uint32_t line_no = 0;
    for (std::size_t b : block_order) {
        for (std::size_t si : blocks[b].segs) {
            const Seg& s = segs[si];
            runs.clear();
            runs.push_back(Run{s.start, s.end});
            if (s.extra) runs.insert(runs.end(), s.extra->begin(), s.extra->end());
            order::place_glyphs(g, runs, s.h, scratch);
            order::finish_line(g, s.h, scratch, out.order, out.lines, out.spaces, line_no);
            if (line_no < std::numeric_limits<std::uint32_t>::max()) ++line_no;
        }
    }
    // Pass 8: kept positions back to input indices.
    for (std::size_t& k : out.order)
        k = kept[k];
    return out;
}

Flow arrange_flow(std::span<const RecordedGlyph> table, std::span<const std::size_t> indices,
                  std::span<const Rect> boxes, bool upright, std::uint8_t quadrant) {
    Flow flow;
    flow.upright = upright;
    flow.quadrant = quadrant;
    flow.key = std::numeric_limits<float>::infinity();
    std::vector<TextGlyph> temp;
    temp.reserve(indices.size());
    for (std::size_t j = 0; j < indices.size(); ++j) {
        const TextGlyph& src = table[indices[j]].glyph;
        if (!std::isnan(src.box.y0) && src.box.y0 < flow.key) flow.key = src.box.y0;
        TextGlyph t;
        t.text = src.text;
        t.quad = src.quad;
        t.direction = src.direction;
        t.box = j < boxes.size() ? boxes[j] : src.box;
        temp.push_back(std::move(t));
    }
    Arranged a = arrange(temp);
    flow.order.reserve(a.order.size());
    for (std::size_t j : a.order)
        flow.order.push_back(indices[j]);
    flow.lines = std::move(a.lines);
    flow.spaces = std::move(a.spaces);
    return flow;
}

} // namespace quorvant_render::text::layout
