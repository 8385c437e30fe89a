// Glyph order along a line, word spaces, and the simplified bidirectional reordering of
// right-to-left lines.

#include "text/order.hpp"

#include "text/float_util.hpp"
#include "text/unicode.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvant_render::text::order {
namespace {

using detail::fmax_nan;
using detail::fmin_nan;
using detail::total_less;
using Glyphs = std::span<const TextGlyph* const>;

// Puts the glyphs of one line into reading order and decides where word spaces go. place_glyphs
// sorts by left edge, hands two or more wide runs to collide so that overlapping ones are not
// interleaved, and leaves its result in Scratch::line_order and Scratch::forced. finish_line must
// follow on the same Scratch: it measures gaps, sets a space flag per glyph, lets reorder_rtl
// rearrange both lists if the line holds right-to-left characters, and appends the line to the
// caller's lists. Positions break ties in the sorts, so the order is repeatable.
float height(const TextGlyph& g) {
    // The floor keeps the height positive for a flat or inverted box; the width and overlap limits
    // are scaled by it.
    return fmax_nan(g.box.y1 - g.box.y0, 0.1f);
}

// The position decides between equal left edges, so distinct glyphs never compare equal and the
// unstable std::sort still gives one fixed order.
bool by_x0_then_pos(Glyphs g, std::size_t a, std::size_t b) {
    const float xa = g[a]->box.x0;
    const float xb = g[b]->box.x0;
    if (total_less(xa, xb)) return true;
    if (total_less(xb, xa)) return false;
    return a < b;
}

// Climbs to the entry that is its own parent, which stands for the whole group.
std::size_t find_root(std::vector<std::size_t>& parent, std::size_t x) {
    while (parent[x] != x) {
        parent[x] = parent[parent[x]]; // path halving
        x = parent[x];
    }
    return x;
}

template <class Pred> bool any_char(std::string_view s, Pred pred) {
    for (std::size_t pos = 0; pos < s.size();) {
        if (pred(detail::next_code_point(s, pos))) return true;
    }
    return false;
}
template <class Pred> bool all_chars(std::string_view s, Pred pred) {
    for (std::size_t pos = 0; pos < s.size();) {
        if (!pred(detail::next_code_point(s, pos))) return false;
    }
    return true;
}

// A filler glyph (dot leaders, rules of dashes): no letter, digit or white space; empty counts.
bool is_filler(std::string_view s) {
    return all_chars(s, [](char32_t c) {
        return !detail::is_letter_class(c) && !detail::is_digit_class(c) &&
               !detail::is_white_space(c);
    });
}

enum Cls : std::uint8_t { kL, kR, kNumber, kNeutral };

bool is_number_separator(std::string_view t) {
    return t == "+" || t == "," || t == "-" || t == "." || t == "/" || t == ":" || t == "\u066B" ||
           t == "\u066C";
}
bool is_number_terminator(std::string_view t) {
    // reorder_rtl passes an empty view for a word separator. all_chars accepts empty text, so
    // without the first test a space beside a number would become part of it.
    return !t.empty() && all_chars(t, [](char32_t c) {
        return c == '#' || c == '$' || c == '%' || c == 0xB0 || (c >= 0xA2 && c <= 0xA5) ||
               c == 0x66A || c == 0x2030 || (c >= 0x20A0 && c <= 0x20CF);
    });
}

// Right-to-left lines are reordered with a simplified bidirectional algorithm: glyph and word
// separator items, weak types for numbers, neutral runs, levels 0..2, and reversal by level.
void reorder_rtl(Glyphs g, Scratch& s) {
    auto& items = s.items;
    items.clear();
    for (std::size_t i = 0; i < s.line_order.size(); ++i) {
        // A word space is an item of its own, so it moves with the text when stretches are
        // reversed.
        if (i >= 1 && s.flags[i]) items.push_back(Item{true, 0, kNeutral, 0});
        const std::string& t = g[s.line_order[i]]->text;
        Cls cls = kNeutral;
        // The tests are ranked: a right-to-left letter outweighs digits, and digits outweigh other
        // letters, so a glyph with the text "a1" is a number. Excluding digits here leaves
        // right-to-left digits to the number class.
        if (any_char(t, [](char32_t c) { return detail::is_rtl(c) && !detail::is_digit_class(c); }))
            cls = kR;
        else if (any_char(t, detail::is_digit_class))
            cls = kNumber;
        else if (any_char(t, detail::is_letter_class))
            cls = kL;
        items.push_back(Item{false, s.line_order[i], cls, 0});
    }
    const auto text = [&](const Item& it) -> std::string_view {
        return it.separator ? std::string_view{} : std::string_view{g[it.glyph]->text};
    };
    std::size_t count_r = 0;
    std::size_t count_l = 0;
    for (const Item& it : items) {
        count_r += it.cls == kR ? 1 : 0;
        count_l += it.cls == kL ? 1 : 0;
    }
    // The majority of strong glyphs sets the base direction; a tie reads as left to right.
    const bool rtl_base = count_r > count_l;
    const Cls base = rtl_base ? kR : kL;
    const std::size_t n = items.size();
    // Number separators between two numbers.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (!items[i].separator && is_number_separator(text(items[i])) &&
            items[i - 1].cls == kNumber && items[i + 1].cls == kNumber)
            items[i].cls = kNumber;
    }
    // Number terminators beside a number: forward, then backward.
    for (std::size_t i = 1; i < n; ++i) {
        // A converted sign counts as a number for the next one, so both signs of 5%% are reached.
        // The backward pass does this for signs in front.
        if (items[i].cls == kNeutral && is_number_terminator(text(items[i])) &&
            items[i - 1].cls == kNumber)
            items[i].cls = kNumber;
    }
    for (std::size_t i = n; i-- > 1;) {
        if (items[i - 1].cls == kNeutral && is_number_terminator(text(items[i - 1])) &&
            items[i].cls == kNumber)
            items[i - 1].cls = kNumber;
    }
    // Numbers after L text read as L.
    Cls tracker = base;
    // In a left-to-right line the tracker starts as L, so leading numbers become L too. Neutral
    // items leave it unchanged.
    for (Item& it : items) {
        if (it.cls == kL || it.cls == kR)
            tracker = static_cast<Cls>(it.cls);
        else if (it.cls == kNumber && tracker == kL)
            it.cls = kL;
    }
    // Neutral runs take the direction of agreeing neighbours, else the base direction.
    for (std::size_t i = 0; i < n;) {
        if (items[i].cls != kNeutral) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && items[j].cls == kNeutral)
            ++j;
        // A number that is still a number counts as R here, so a space between R text and a number
        // takes R.
        const auto strong = [](std::uint8_t c) { return c == kL ? kL : kR; };
        const Cls before = i == 0 ? base : strong(items[i - 1].cls);
        const Cls after = j == n ? base : strong(items[j].cls);
        const Cls dir = before == after ? before : base;
        for (std::size_t k = i; k < j; ++k)
            items[k].cls = dir;
        i = j;
    }
    std::uint8_t max_level = 0;
    for (Item& it : items) {
        // Odd levels read right to left. L text inside a right-to-left line gets 2, so it is
        // reversed twice and regains its own order; in a left-to-right line it is never reversed.
        it.level = it.cls == kR ? 1 : it.cls == kNumber ? 2 : (rtl_base ? 2 : 0);
        max_level = std::max(max_level, it.level);
    }
    // Example: c 1 2 b a from left to right has levels 1 2 2 1 1. Level 2 turns it into c 2 1 b a,
    // then level 1 reverses the whole line into a b 1 2 c, the reading order.
    for (std::uint8_t level = max_level; level >= 1; --level) {
        for (std::size_t i = 0; i < n;) {
            if (items[i].level < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < n && items[j].level >= level)
                ++j;
            std::reverse(items.begin() + static_cast<std::ptrdiff_t>(i),
                         items.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    s.line_order.clear();
    s.flags.clear();
    bool after_separator = false;
    for (const Item& it : items) {
        if (it.separator) {
            after_separator = true;
            continue;
        }
        s.flags.push_back(after_separator && !s.line_order.empty());
        s.line_order.push_back(it.glyph);
        after_separator = false;
    }
}

} // namespace

void collide(Glyphs g, float line_h, Scratch& s) {
    auto& pairs = s.pairs;
    pairs.clear();
    for (std::size_t r = 0; r < s.wide_runs.size(); ++r) {
        for (std::size_t k = s.wide_runs[r].start; k < s.wide_runs[r].end; ++k)
            pairs.emplace_back(k, r);
    }
    std::sort(pairs.begin(), pairs.end(),
              [&](const auto& a, const auto& b) { return by_x0_then_pos(g, a.first, b.first); });
    auto& parent = s.parent;
    // resize keeps the values of the preceding line, so each entry must be reset to its own group.
    parent.resize(s.wide_runs.size());
    for (std::size_t r = 0; r < parent.size(); ++r)
        parent[r] = r;

    // Each pair may spend 16 comparisons on average; a line that needs more (many runs stacked
    // on one spot) becomes one group.
    const std::size_t budget = 16 * pairs.size();
    std::size_t spent = 0;
    bool colliding = false;
    bool exhausted = false;
    for (std::size_t ia = 0; ia < pairs.size() && !exhausted; ++ia) {
        const TextGlyph& a = *g[pairs[ia].first];
        for (std::size_t ib = ia + 1; ib < pairs.size(); ++ib) {
            const TextGlyph& b = *g[pairs[ib].first];
            if (!(b.box.x0 < a.box.x1)) break;
            // With 100 glyphs, 1600 comparisons are allowed; needing one more ends both loops.
            if (spent == budget) {
                exhausted = true;
                break;
            }
            ++spent;
            const std::size_t ra = find_root(parent, pairs[ia].second);
            const std::size_t rb = find_root(parent, pairs[ib].second);
            // Small overlaps, such as kerned letters, must not merge runs: with heights of 10 and
            // 8, the shared width has to exceed 2. Pairs within one run merge nothing but still
            // use up budget.
            if (ra != rb &&
                fmin_nan(a.box.x1, b.box.x1) - b.box.x0 > 0.25f * fmin_nan(height(a), height(b))) {
                parent[ra] = rb;
                colliding = true;
            }
        }
    }
    if (exhausted) {
        for (std::size_t r = 0; r < parent.size(); ++r)
            parent[r] = 0;
        colliding = true;
    }
    s.wide_order.clear();
    if (!colliding) {
        for (const auto& p : pairs)
            s.wide_order.push_back(p.first);
        return;
    }

    s.units.clear();
    s.unit_glyphs.clear();
    std::vector<bool> done(s.wide_runs.size(), false);
    for (std::size_t r0 = 0; r0 < s.wide_runs.size(); ++r0) {
        if (done[r0]) continue;
        const std::size_t root = find_root(parent, r0);
        s.group_runs.clear();
        for (std::size_t r = r0; r < s.wide_runs.size(); ++r) {
            if (!done[r] && find_root(parent, r) == root) {
                s.group_runs.push_back(r);
                done[r] = true;
            }
        }
        // A run that collides with nothing becomes one unit per glyph, so its glyphs can fall on
        // either side of a group in the final sort.
        if (s.group_runs.size() == 1) {
            const Run& run = s.wide_runs[r0];
            for (std::size_t k = run.start; k < run.end; ++k) {
                const std::size_t at = s.unit_glyphs.size();
                s.unit_glyphs.push_back(k);
                s.units.push_back(Unit{at, at + 1, k, g[k]->box.x0});
            }
            continue;
        }
        s.rows.clear();
        s.row_glyphs.clear();
        for (std::size_t r : s.group_runs) {
            const Run& run = s.wide_runs[r];
            Row row;
            row.start = s.row_glyphs.size();
            row.run_start = run.start;
            // NaN means no edge yet. This relies on fmin_nan and fmax_nan passing over a NaN
            // operand, so that the first glyph sets the edge.
            row.left = std::numeric_limits<float>::quiet_NaN();
            row.right = std::numeric_limits<float>::quiet_NaN();
            for (std::size_t k = run.start; k < run.end; ++k) {
                s.row_glyphs.push_back(k);
                row.left = fmin_nan(row.left, g[k]->box.x0);
                row.right = fmax_nan(row.right, g[k]->box.x1);
            }
            row.end = s.row_glyphs.size();
            std::sort(s.row_glyphs.begin() + static_cast<std::ptrdiff_t>(row.start),
                      s.row_glyphs.begin() + static_cast<std::ptrdiff_t>(row.end),
                      [&](std::size_t a, std::size_t b) { return by_x0_then_pos(g, a, b); });
            row.first = s.row_glyphs[row.start];
            s.rows.push_back(row);
        }
        std::sort(s.rows.begin(), s.rows.end(), [](const Row& a, const Row& b) {
            if (total_less(a.left, b.left)) return true;
            if (total_less(b.left, a.left)) return false;
            return a.run_start < b.run_start;
        });
        Unit unit;
        unit.start = s.unit_glyphs.size();
        unit.key = s.rows.front().left;
        unit.tie = std::numeric_limits<std::size_t>::max();
        float reach = -std::numeric_limits<float>::infinity();
        // The mark is needed because finish_line sees a negative gap here. If one row ends at 100
        // and the next starts at 60, the gap of -40 never passes as a word space; with line_h 10,
        // 100 - 5 > 60 marks the row's first glyph instead.
        for (const Row& row : s.rows) {
            // A run that starts well before the end of what was already written gets a space.
            if (reach - 0.5f * line_h > row.left) s.forced.push_back(row.first);
            reach = fmax_nan(reach, row.right);
            for (std::size_t k = row.start; k < row.end; ++k)
                s.unit_glyphs.push_back(s.row_glyphs[k]);
            if (total_less(row.left, unit.key)) unit.key = row.left;
            unit.tie = std::min(unit.tie, row.run_start);
        }
        unit.end = s.unit_glyphs.size();
        s.units.push_back(unit);
    }
    // A group is placed by its leftmost edge and never split: a single glyph starting inside its
    // extent comes after the whole group.
    std::sort(s.units.begin(), s.units.end(), [](const Unit& a, const Unit& b) {
        if (total_less(a.key, b.key)) return true;
        if (total_less(b.key, a.key)) return false;
        return a.tie < b.tie;
    });
    for (const Unit& u : s.units) {
        for (std::size_t k = u.start; k < u.end; ++k)
            s.wide_order.push_back(s.unit_glyphs[k]);
    }
}

void place_glyphs(Glyphs g, std::span<const Run> runs, float line_h, Scratch& s) {
    s.wide_runs.clear();
    s.zero_width.clear();
    s.wide_order.clear();
    s.forced.clear();
    s.line_order.clear();
    for (const Run& run : runs) {
        bool wide = false;
        for (std::size_t k = run.start; k < run.end && !wide; ++k) {
            const TextGlyph& gl = *g[k];
            // One wide glyph makes the whole run wide; at height 10 it must be wider than 0.5.
            wide = gl.box.x1 - gl.box.x0 > 0.05f * height(gl);
        }
        if (wide) {
            s.wide_runs.push_back(run);
        } else {
            for (std::size_t k = run.start; k < run.end; ++k)
                s.zero_width.push_back(k);
        }
    }
    if (s.wide_runs.size() < 2) {
        if (!s.wide_runs.empty()) {
            for (std::size_t k = s.wide_runs[0].start; k < s.wide_runs[0].end; ++k)
                s.wide_order.push_back(k);
            std::sort(s.wide_order.begin(), s.wide_order.end(),
                      [&](std::size_t a, std::size_t b) { return by_x0_then_pos(g, a, b); });
        }
    } else {
        collide(g, line_h, s);
    }
    std::stable_sort(s.zero_width.begin(), s.zero_width.end(), [&](std::size_t a, std::size_t b) {
        return total_less(g[a]->box.x0, g[b]->box.x0);
    });
    std::size_t w = 0;
    for (std::size_t z : s.zero_width) {
        // A wide glyph starting at the same x goes first, so a zero-width mark follows its base. w
        // only moves forward, so each wide glyph is written once.
        while (w < s.wide_order.size() && g[s.wide_order[w]]->box.x0 <= g[z]->box.x0)
            s.line_order.push_back(s.wide_order[w++]);
        s.line_order.push_back(z);
    }
    while (w < s.wide_order.size())
        s.line_order.push_back(s.wide_order[w++]);
    std::sort(s.forced.begin(), s.forced.end());
}

void finish_line(Glyphs g, float line_h, Scratch& s, std::vector<std::size_t>& order,
                 std::vector<std::uint32_t>& lines, std::vector<bool>& spaces,
                 std::uint32_t line_no) {
    const auto& lo = s.line_order;
    const std::size_t n = lo.size();
    const auto gap_at = [&](std::size_t i) { // gap between lo[i - 1] and lo[i]
        return g[lo[i]]->box.x0 - g[lo[i - 1]]->box.x1;
    };

    // A. The line's own gap statistic, without the gaps inside runs of filler glyphs.
    s.gaps.clear();
    for (std::size_t i = 1; i < n; ++i) {
        const std::string& ta = g[lo[i - 1]]->text;
        const std::string& tb = g[lo[i]]->text;
        if (ta == tb && is_filler(ta)) {
            int same = 0;
            for (std::size_t back = 2; back <= 4 && back <= i; ++back) {
                if (g[lo[i - back]]->text != ta) break;
                ++same;
            }
            for (std::size_t ahead = i + 1; ahead <= i + 3 && ahead < n; ++ahead) {
                if (g[lo[ahead]]->text != ta) break;
                ++same;
            }
            // Three equal glyphs besides the pair mean a run of at least five. All four gaps of
            // five dots are skipped, while those of four dots are kept. A long leader would
            // otherwise dominate the statistic.
            if (same > 2) continue;
        }
        s.gaps.push_back(gap_at(i));
    }
    std::sort(s.gaps.begin(), s.gaps.end(), total_less);
    // A third of the way up usually lies a gap between letters, not words; of 9 gaps this is the
    // fourth smallest.
    float gap_g = s.gaps.empty() ? 0.0f : s.gaps[s.gaps.size() / 3];
    // The negated test also turns NaN into 0, not just negative gaps.
    if (!(gap_g >= 0.0f)) gap_g = 0.0f;
    // With a letter gap of 0.5 and a line height of 10, a space needs a gap above 2. Letter-spaced
    // text raises the limit by itself.
    const float thr = gap_g + 0.15f * line_h;

    // B. Space-before flags.
    s.flags.assign(n, false);
    bool has_rtl = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (any_char(g[lo[i]]->text, detail::is_rtl)) has_rtl = true;
        if (i == 0) continue;
        const std::string& ta = g[lo[i - 1]]->text;
        const std::string& tb = g[lo[i]]->text;
        const float gap = gap_at(i);
        // CJK is required on both sides, while one side suffices for the unspaced scripts below.
        // Both rules overrule a forced mark, since they skip the glyph before s.forced is
        // consulted.
        if (any_char(ta, detail::is_cjk) && any_char(tb, detail::is_cjk) && gap < 0.5f * line_h)
            continue;
        if ((any_char(ta, detail::is_unspaced_script) ||
             any_char(tb, detail::is_unspaced_script)) &&
            gap < 0.6f * line_h)
            continue;
        if (!(gap > thr) && !std::binary_search(s.forced.begin(), s.forced.end(), lo[i])) continue;
        // A blank glyph already separates words by its own text, so a flag beside it would double
        // the space.
        s.flags[i] = !detail::is_blank(ta) && !detail::is_blank(tb);
    }

    // C. Right-to-left lines.
    if (has_rtl && n > 1) reorder_rtl(g, s);

    // D. Append.
    for (std::size_t i = 0; i < s.line_order.size(); ++i) {
        // Reads the lists as reorder_rtl may have left them. The three results grow by one entry
        // per glyph and stay parallel.
        order.push_back(s.line_order[i]);
        lines.push_back(line_no);
        spaces.push_back(i > 0 && s.flags[i]);
    }
}

} // namespace quorvant_render::text::order
