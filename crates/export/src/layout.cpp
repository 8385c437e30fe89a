#include "quorvant_export/layout.hpp"
#include "quorvant_export/white_space.hpp"
#include "units.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quorvant_export::white_space {
namespace {

bool white(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c) != 0; }

const std::uint8_t* bytes_of(std::string_view s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// The code point starting at byte `i`, and where the next one starts.
UChar32 char_at(std::string_view s, std::int32_t& i) {
    UChar32 c = 0;
    U8_NEXT(bytes_of(s), i, static_cast<std::int32_t>(s.size()), c);
    return c;
}

// Where the last code point of s[0, end) starts: at most three continuation bytes back.
std::int32_t last_start(std::string_view s, std::int32_t end) {
    std::int32_t i = end - 1;
    for (int k = 0; k < 3 && i > 0 && (bytes_of(s)[i] & 0xC0) == 0x80; ++k) --i;
    std::int32_t j = i;
    (void)char_at(s.substr(0, static_cast<std::size_t>(end)), j);
    // A sequence that does not reach the end is malformed: its last byte stands alone.
    return j == end ? i : end - 1;
}

}  // namespace

bool starts_with(std::string_view text) {
    std::int32_t i = 0;
    return !text.empty() && white(char_at(text, i));
}

bool ends_with(std::string_view text) {
    if (text.empty()) return false;
    std::int32_t i = last_start(text, static_cast<std::int32_t>(text.size()));
    return white(char_at(text, i));
}

std::string_view trim(std::string_view text) {
    std::int32_t begin = 0;
    auto end = static_cast<std::int32_t>(text.size());
    while (begin < end) {
        std::int32_t next = begin;
        if (!white(char_at(text.substr(0, static_cast<std::size_t>(end)), next))) break;
        begin = next;
    }
    while (end > begin) {
        std::int32_t at = last_start(text, end);
        if (at < begin) at = begin;
        std::int32_t next = at;
        if (!white(char_at(text.substr(0, static_cast<std::size_t>(end)), next))) break;
        end = at;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

bool blank(std::string_view text) { return trim(text).empty(); }

}  // namespace quorvant_export::white_space

namespace quorvant_export::layout {
namespace {

// Every ordering here is the IEEE 754 total order, so that a NaN lands in a fixed place and
// a sort never sees an inconsistent comparison.
bool less(double a, double b) { return std::strong_order(a, b) < 0; }
bool greater(double a, double b) { return std::strong_order(a, b) > 0; }

using white_space::char_at;
using white_space::ends_with;
using white_space::last_start;
using white_space::starts_with;
using white_space::trim;

std::string_view trimmed(std::string_view s) { return trim(s); }
bool starts_white(std::string_view s) { return starts_with(s); }
bool ends_white(std::string_view s) { return ends_with(s); }

std::size_t char_count(std::string_view s) {
    const auto n = static_cast<std::int32_t>(s.size());
    std::size_t count = 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    for (std::int32_t i = 0; i < n; ++count) {
        UChar32 c = 0;
        U8_NEXT(p, i, n, c);
    }
    return count;
}

double left(const Block& b) { return b.rect[0]; }
double bottom(const Block& b) { return b.rect[1]; }
double right(const Block& b) { return b.rect[2]; }
double top(const Block& b) { return b.rect[3]; }
double height(const Block& b) { return top(b) - bottom(b); }

// Whether two blocks overlap vertically by more than half the smaller height.
bool same_line(const Block& a, const Block& b) {
    const double overlap = std::min(top(a), top(b)) - std::max(bottom(a), bottom(b));
    return overlap > 0.5 * std::min(height(a), height(b));
}

using units::round_sat;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t s = a + b;
    return s < a ? std::numeric_limits<std::uint64_t>::max() : s;
}

// The heading class of one run's block against the paragraph's first block and the body size.
std::uint8_t heading_class(const Block& b, double body) {
    if (b.text.size() > 199) return 0;
    if (b.size >= 1.6 * body) return 1;
    if (b.size >= 1.25 * body) return 2;
    const bool full_stop = !b.text.empty() && b.text.back() == '.';
    if (b.size >= body && b.bold && b.text.size() < 80 && !full_stop) return 2;
    return 0;
}

std::uint8_t heading_level(const std::vector<Run>& runs, double body) {
    const Block& first = runs.front().block.get();
    std::optional<std::uint8_t> level;
    for (const Run& run : runs) {
        const Block& b = run.block.get();
        // Small type takes part only with some words of its own: a footnote mark or a stray
        // symbol does not make a heading body text.
        const bool takes_part = b.size >= 0.9 * first.size || char_count(trimmed(b.text)) >= 4;
        if (!takes_part) continue;
        const std::uint8_t c = heading_class(b, body);
        level = level ? std::min(*level, c) : c;
    }
    return level.value_or(0);
}

// Where a paragraph's text ends in a hyphen (U+002D or the soft U+00AD) after a letter, as a
// word broken at the end of a line: the byte offset of the hyphen, if so.
std::optional<std::size_t> line_end_hyphen(std::string_view text) {
    const std::string_view t = trimmed(text);
    auto end = static_cast<std::int32_t>(t.size());
    if (end < 2) return std::nullopt;
    const std::int32_t at = last_start(t, end);
    std::int32_t i = at;
    const UChar32 hyphen = char_at(t, i);
    if (hyphen != U'-' && hyphen != 0xAD) return std::nullopt;
    if (at == 0) return std::nullopt;
    std::int32_t j = last_start(t, at);
    if (u_isalpha(char_at(t.substr(0, static_cast<std::size_t>(at)), j)) == 0) return std::nullopt;
    return static_cast<std::size_t>(t.data() - text.data()) + static_cast<std::size_t>(at);
}

// Whether `next` goes on with a word `last` broke at its end: `last` ends in a hyphen after a
// letter, `next` starts with a small letter on the line below, turned alike, and starts under
// the line `last` ends (which starts at `line_start`). A `last` of several lines ends at its
// foot: the line below starts there.
bool continues_broken_word(const Block& line_start, const Block& last, std::string_view last_text,
                           const Block& next, std::string_view next_text) {
    if (last.code_line || next.code_line || !line_end_hyphen(last_text)) return false;
    const std::string_view n = trimmed(next_text);
    std::int32_t i = 0;
    if (n.empty() || u_islower(char_at(n, i)) == 0) return false;
    if (!(std::abs(last.angle - next.angle) <= 0.1)) return false;
    const double line = std::max(last.size, next.size);
    const double drop = top(last) - top(next);
    const bool several = height(last) > 1.5 * line;
    const bool below = several ? top(next) <= bottom(last) + 0.5 * line && top(next) >= bottom(last) - 1.0 * line
                               : drop > 0.5 * line && drop <= 2.0 * line;
    const bool under = left(next) >= left(line_start) - 2.0 * line && left(next) < right(last);
    return below && under;
}

// The bounds of a paragraph's runs' blocks.
Rect extent_of(const std::vector<Run>& runs) {
    Rect r = runs.front().block.get().rect;
    for (const Run& run : runs) {
        const Rect& b = run.block.get().rect;
        r = {std::fmin(r[0], b[0]), std::fmin(r[1], b[1]), std::fmax(r[2], b[2]), std::fmax(r[3], b[3])};
    }
    return r;
}

bool monospaced(const Block& b) { return b.font == "Courier New"; }

// Whether paragraph `next` goes on with the sentence `last` leaves open, where the page's reading
// cut one paragraph in two at a line with a change of face: `next` starts with a small letter on
// the line right under the last line of `last`, at its left edge, turned alike, in type of about
// the same size, and `last` ends in a letter, a digit, a comma, a semicolon or a closing
// parenthesis (not a full stop, a colon, a hyphen or a dash). Lines of code (fixed pitch) stay
// apart.
bool continues_sentence(const std::vector<Run>& last, const std::vector<Run>& next) {
    const Block& end = last.back().block.get();
    const Block& start = next.front().block.get();
    const std::string_view n = trimmed(next.front().text);
    std::int32_t i = 0;
    if (n.empty() || u_islower(char_at(n, i)) == 0) return false;
    const std::string_view t = trimmed(last.back().text);
    if (t.empty()) return false;
    std::int32_t at = last_start(t, static_cast<std::int32_t>(t.size()));
    const UChar32 c = char_at(t, at);
    if (u_isalnum(c) == 0 && c != U',' && c != U';' && c != U')') return false;
    if (monospaced(end) || monospaced(start)) return false;
    if (!(std::abs(end.angle - start.angle) <= 0.1)) return false;
    if (!(start.size >= 0.8 * end.size && start.size <= 1.25 * end.size)) return false;
    const Rect a = extent_of(last);
    const Rect b = extent_of(next);
    const double line = std::max(end.size, start.size);
    const double gap = a[1] - b[3];
    // A paragraph's bounds may reach a line into the next one's first (the reading's bounds of a
    // cut paragraph hold some of the line it was cut at); `next` still ends lower.
    const bool under = gap >= -1.0 * line && gap <= 0.8 * line && b[1] < a[1];
    const bool at_edge = b[0] >= a[0] - line && b[0] <= a[0] + 2.0 * line && b[2] <= a[2] + 2.0 * line;
    return under && at_edge;
}

}  // namespace

double body_size(std::span<const Page> pages) {
    std::vector<std::pair<std::int64_t, std::uint64_t>> totals;
    std::unordered_map<std::int64_t, std::size_t> slot;
    for (const Page& page : pages) {
        for (const Block& b : page.blocks) {
            const std::int64_t key = round_sat(b.size * 2.0);
            auto [it, fresh] = slot.try_emplace(key, totals.size());
            if (fresh) totals.emplace_back(key, 0);
            auto& total = totals[it->second].second;
            total = saturating_add(total, b.text.size());
        }
    }
    if (totals.empty()) return 11.0;
    // On equal totals the key that appeared last wins.
    std::size_t best = 0;
    for (std::size_t i = 1; i < totals.size(); ++i)
        if (totals[i].second >= totals[best].second) best = i;
    return static_cast<double>(totals[best].first) * 0.5;
}

std::vector<std::optional<std::size_t>> continued_from(std::span<const Block> blocks) {
    constexpr std::size_t kLook = 64;
    std::vector<std::pair<double, std::size_t>> by_right;
    by_right.reserve(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) by_right.emplace_back(right(blocks[i]), i);
    std::stable_sort(by_right.begin(), by_right.end(),
                     [](const auto& a, const auto& b) { return less(a.first, b.first); });

    std::vector<std::optional<std::size_t>> out(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& bi = blocks[i];
        const double l = left(bi);
        const double lower = l - 0.5 * bi.size;
        const double upper = l + 1.0;
        auto it = std::lower_bound(by_right.begin(), by_right.end(), lower,
                                   [](const auto& e, double v) { return less(e.first, v); });
        std::optional<std::size_t> best;
        double best_distance = 0.0;
        for (std::size_t seen = 0; it != by_right.end() && seen < kLook; ++it, ++seen) {
            if (!(it->first <= upper)) break;
            const std::size_t b = it->second;
            if (b == i || !same_line(bi, blocks[b])) continue;
            const double distance = std::abs(it->first - l);
            if (!best || distance < best_distance) {
                best = b;
                best_distance = distance;
            }
        }
        out[i] = best;
    }
    return out;
}

std::vector<std::vector<Run>> paragraphs(std::span<const Block> blocks, const Used& used) {
    const auto cont = continued_from(blocks);
    // A piece is free with the block it follows: the first of its chain.
    std::vector<std::size_t> head(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i)
        head[i] = i > 0 && blocks[i].joins_previous ? head[i - 1] : i;
    const auto is_free = [&](std::size_t i) { return head[i] >= used.size() || !used[head[i]]; };
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (is_free(i) && head[i] == i) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return less(left(blocks[a]), left(blocks[b]));
    });

    std::vector<std::size_t> root(blocks.size());
    std::iota(root.begin(), root.end(), std::size_t{0});
    std::vector<std::vector<std::size_t>> members(blocks.size());
    for (const std::size_t i : order) {
        if (const auto p = cont[i]; p && is_free(*p) && left(blocks[*p]) < left(blocks[i]) &&
                                    std::abs(blocks[*p].angle - blocks[i].angle) <= 0.1) {
            root[i] = root[*p];
        }
        members[root[i]].push_back(i);
        for (std::size_t k = i + 1; k < blocks.size() && head[k] == i; ++k) {
            root[k] = root[i];
            members[root[i]].push_back(k);
        }
    }

    std::vector<std::vector<Run>> out;
    for (std::size_t r = 0; r < members.size(); ++r) {
        if (members[r].empty()) continue;
        std::vector<Run> runs;
        for (const std::size_t m : members[r]) {
            const Block& b = blocks[m];
            // A piece carries the spaces of its line in its own text.
            if (b.joins_previous) {
                runs.push_back(Run{b.text, std::cref(b)});
                continue;
            }
            if (!runs.empty()) {
                Run& prev = runs.back();
                const Block& a = prev.block.get();
                const bool gap = a.space_after || b.space_before ||
                                 left(b) - right(a) > 0.12 * b.size;
                if (!ends_white(prev.text) && !starts_white(b.text) && gap) prev.text += ' ';
            }
            runs.push_back(Run{b.text, std::cref(b)});
        }
        out.push_back(std::move(runs));
    }
    return out;
}

std::vector<Item> items(std::span<const Page> pages) {
    const double body = body_size(pages);
    std::vector<Item> out;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const Page& page = pages[p];
        if (p > 0) out.emplace_back(PageBreak{});
        Tables found = tables(page.blocks);
        auto paras = paragraphs(page.blocks, found.used);
        // A word broken at a line end where the page's text was cut into paragraphs: the two
        // become one paragraph and the word is whole again, as the text layer reads it. So do
        // two where a sentence goes on from one into the other.
        std::vector<std::vector<Run>> joined;
        joined.reserve(paras.size());
        for (auto& runs : paras) {
            if (!joined.empty()) {
                Run& end = joined.back().back();
                const Run& start = runs.front();
                if (continues_broken_word(joined.back().front().block.get(), end.block.get(), end.text,
                                          start.block.get(), start.text)) {
                    end.text.erase(*line_end_hyphen(end.text));
                    std::string& first = runs.front().text;
                    first.erase(0, static_cast<std::size_t>(trimmed(first).data() - first.data()));
                    for (Run& r : runs) joined.back().push_back(std::move(r));
                    continue;
                }
                if (continues_sentence(joined.back(), runs)) {
                    if (!ends_white(end.text) && !starts_white(start.text)) end.text += ' ';
                    for (Run& r : runs) joined.back().push_back(std::move(r));
                    continue;
                }
            }
            joined.push_back(std::move(runs));
        }
        paras = std::move(joined);

        // Tables and pictures take their place among the paragraphs by position: top down,
        // then left to right, exactly. The paragraphs themselves keep the reading order the
        // page's text came in, which follows its columns: sorting them by position too would
        // interleave the paragraphs of a two-column page.
        struct Keyed {
            double top;
            double left;
            Item item;
        };
        const auto before = [](const Keyed& a, const Keyed& b) {
            if (greater(a.top, b.top)) return true;
            if (less(a.top, b.top)) return false;
            return less(a.left, b.left);
        };
        std::vector<Keyed> placed;
        placed.reserve(found.tables.size() + page.images.size());
        for (auto& t : found.tables) {
            const double t_top = t.rect[3];
            const double t_left = t.rect[0];
            placed.push_back({t_top, t_left, std::move(t)});
        }
        for (const Image& image : page.images)
            placed.push_back({image.rect[3], image.rect[0], std::cref(image)});
        std::stable_sort(placed.begin(), placed.end(), before);
        std::size_t next = 0;
        for (auto& runs : paras) {
            const Block& first = runs.front().block.get();
            Keyed para{top(first), left(first), PageBreak{}};
            // On equal keys the paragraph goes first.
            while (next < placed.size() && before(placed[next], para)) out.push_back(std::move(placed[next++].item));
            const std::uint8_t level = heading_level(runs, body);
            out.emplace_back(Paragraph{std::move(runs), level});
        }
        for (; next < placed.size(); ++next) out.push_back(std::move(placed[next].item));
    }
    return out;
}

// ---- tables ----

namespace {

constexpr double kNear = 4.0;
constexpr std::size_t kMostColumns = 63;
// Blocks looked at while judging whether table entries are pieces of running text; past it the
// entries left are judged by their own width.
constexpr std::size_t kMostLooks = 1'000'000;

bool near(double a, double b) { return std::abs(a - b) <= kNear; }

struct Column {
    double mean = 0.0;
    std::vector<std::size_t> members;
};

// Ascending values with each one within 4 points of the last kept one dropped.
std::vector<double> distinct_positions(std::vector<double> xs) {
    std::stable_sort(xs.begin(), xs.end(), less);
    std::vector<double> out;
    for (const double x : xs)
        if (out.empty() || !near(x, out.back())) out.push_back(x);
    return out;
}

// Whether a row of one block spans the table: it starts at a column position and crosses
// another by more than 4 points on both sides.
bool spans_columns(const Block& b, const std::vector<double>& positions) {
    const bool starts = std::any_of(positions.begin(), positions.end(),
                                    [&](double p) { return near(left(b), p); });
    const bool crosses = std::any_of(positions.begin(), positions.end(), [&](double p) {
        return left(b) + kNear < p && p < right(b) - kNear;
    });
    return starts && crosses;
}

using Entry = std::pair<std::size_t, std::size_t>;  // column, block
using Row = std::vector<Entry>;

struct Slot {
    std::optional<Cell> cell;
    std::vector<std::size_t> blocks;
};

// The cells of one table row over the table's column positions, flagging the blocks that
// went into a cell.
std::vector<Cell> row_cells(std::span<const Block> blocks, const Row& row,
                            const std::vector<double>& xs, Used& used) {
    const std::size_t m = xs.size();
    std::vector<Slot> slots(m);
    for (const auto& [c, bi] : row) {
        (void)c;
        const Block& b = blocks[bi];
        std::size_t j = 0;
        while (j < m && !near(xs[j], left(b))) ++j;
        if (j == m) continue;
        std::size_t span = 1;
        for (std::size_t k = j + 1; k < m; ++k)
            if (left(b) + kNear < xs[k] && xs[k] < right(b) - kNear) ++span;
        const std::string_view text = trimmed(b.text);
        Slot& slot = slots[j];
        if (!slot.cell) {
            slot.cell = Cell{std::string(text), b.size, b.color, span, b.bold, b.italic, b.font};
        } else {
            slot.cell->text += ' ';
            slot.cell->text += text;
        }
        slot.blocks.push_back(bi);
    }
    std::vector<Cell> cells;
    for (std::size_t j = 0; j < m;) {
        Slot& slot = slots[j];
        if (!slot.cell) {
            cells.push_back(Cell{});
            ++j;
            continue;
        }
        for (const std::size_t bi : slot.blocks) used[bi] = true;
        const std::size_t span = std::max<std::size_t>(1, std::min(slot.cell->span, m - j));
        slot.cell->span = span;
        cells.push_back(std::move(*slot.cell));
        j += span;
    }
    // A row with a spanning cell loses its trailing fillers; one without keeps all m columns.
    const bool spanning = std::any_of(cells.begin(), cells.end(), [](const Cell& c) { return c.span > 1; });
    while (spanning && !cells.empty() && cells.back().text.empty()) cells.pop_back();
    return cells;
}

}  // namespace

Tables tables(std::span<const Block> blocks) {
    const std::size_t n = blocks.size();
    Tables out;
    out.used.assign(n, false);

    // 1. Candidates: not blank, and not taller than five lines of their size; a paragraph of
    // several faces is text, not a cell.
    std::vector<bool> candidate(n, false);
    for (std::size_t i = 0; i < n; ++i)
        candidate[i] = 5.0 * blocks[i].size >= height(blocks[i]) && !trimmed(blocks[i].text).empty() &&
                       !blocks[i].joins_previous && !blocks[i].code_line && !(i + 1 < n && blocks[i + 1].joins_previous);

    // 2. Columns: left edges clustered within 4 points of a running mean.
    std::vector<std::pair<double, std::size_t>> lefts;
    for (std::size_t i = 0; i < n; ++i)
        if (candidate[i]) lefts.emplace_back(left(blocks[i]), i);
    std::stable_sort(lefts.begin(), lefts.end(),
                     [](const auto& a, const auto& b) { return less(a.first, b.first); });
    std::vector<Column> clusters;
    for (const auto& [l, i] : lefts) {
        if (!clusters.empty() && near(l, clusters.back().mean)) {
            Column& c = clusters.back();
            const auto k = static_cast<double>(c.members.size());
            c.mean = (l + c.mean * k) / (k + 1.0);
            c.members.push_back(i);
        } else {
            clusters.push_back(Column{l, {i}});
        }
    }
    std::vector<double> means;
    std::vector<std::optional<std::size_t>> column_of(n);
    for (const Column& c : clusters) {
        if (c.members.size() < 2) continue;
        for (const std::size_t i : c.members) column_of[i] = means.size();
        means.push_back(c.mean);
    }
    if (means.size() < 2) return out;

    // 3. Rows: candidates at a column, top to bottom, side by side.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (greater(top(blocks[a]), top(blocks[b]))) return true;
        if (less(top(blocks[a]), top(blocks[b]))) return false;
        return less(left(blocks[a]), left(blocks[b]));
    });
    std::vector<Row> rows;
    for (const std::size_t i : order) {
        if (!candidate[i]) continue;
        const Block& b = blocks[i];
        const auto it = std::lower_bound(means.begin(), means.end(), left(b) - kNear, less);
        if (it == means.end() || !near(*it, left(b))) continue;
        const auto c = static_cast<std::size_t>(it - means.begin());
        if (!rows.empty() && same_line(b, blocks[rows.back().front().second])) {
            rows.back().emplace_back(c, i);
        } else {
            rows.push_back(Row{{c, i}});
        }
    }

    // The measure of the page's running text: the middle width of its paragraphs of three lines
    // or more and twenty ems or wider. A line that wide is running text, and one beside
    // something else (a figure's labels across a column gap) makes no table row.
    std::vector<double> widths;
    for (const Block& b : blocks)
        if (height(b) >= 3.0 * b.size && right(b) - left(b) >= 20.0 * b.size) widths.push_back(right(b) - left(b));
    std::optional<double> measure;
    if (!widths.empty()) {
        const auto mid = widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2);
        std::nth_element(widths.begin(), mid, widths.end(), less);
        measure = *mid;
    }

    // 4. Table-like rows, judged by the entries that continue no other block.
    const auto cont = continued_from(blocks);
    // A line of running text set in several faces is cut into blocks: its first piece is an
    // entry of no table either. It is one when the blocks that continue it along its line reach
    // the measure, or when it lies in a paragraph of running text (the rest of its line starts a
    // block of several lines, whose bounds take in the whole column).
    std::vector<std::optional<std::size_t>> continued_by(n);
    for (std::size_t i = 0; i < n; ++i)
        if (const auto p = cont[i]; p && !continued_by[*p]) continued_by[*p] = i;
    std::vector<std::size_t> running;
    if (measure)
        for (std::size_t i = 0; i < n; ++i)
            if (height(blocks[i]) >= 2.0 * blocks[i].size && right(blocks[i]) - left(blocks[i]) >= 0.9 * *measure)
                running.push_back(i);
    std::size_t looked = 0;
    const auto in_running_line = [&](std::size_t i) {
        if (!measure) return false;
        double reach = right(blocks[i]);
        std::size_t k = i;
        for (std::size_t steps = 0; continued_by[k] && steps < n; ++steps) {
            k = *continued_by[k];
            reach = std::fmax(reach, right(blocks[k]));
        }
        if (reach - left(blocks[i]) >= 0.9 * *measure) return true;
        const double x = (left(blocks[i]) + right(blocks[i])) / 2.0;
        const double y = (top(blocks[i]) + bottom(blocks[i])) / 2.0;
        for (const std::size_t w : running) {
            if (++looked > kMostLooks) return false;
            if (w != i && x >= left(blocks[w]) && x <= right(blocks[w]) && y >= bottom(blocks[w]) && y <= top(blocks[w]))
                return true;
        }
        return false;
    };
    std::vector<bool> table_like(rows.size(), false);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<std::pair<double, double>> spans;
        std::vector<std::size_t> cols;
        bool running_text = false;
        for (const auto& [c, i] : rows[r]) {
            if (cont[i]) continue;
            running_text = running_text || (measure && right(blocks[i]) - left(blocks[i]) >= 0.9 * *measure) ||
                           in_running_line(i);
            spans.emplace_back(left(blocks[i]), right(blocks[i]));
            if (std::find(cols.begin(), cols.end(), c) == cols.end()) cols.push_back(c);
        }
        std::stable_sort(spans.begin(), spans.end(),
                         [](const auto& a, const auto& b) { return less(a.first, b.first); });
        bool apart = true;
        for (std::size_t k = 1; k < spans.size(); ++k)
            if (!(spans[k].first >= spans[k - 1].second - kNear)) apart = false;
        table_like[r] = apart && cols.size() >= 2 && !running_text;
    }

    // 5-7. Runs of table-like rows, with a title above and a line below that span columns.
    const auto single = [&](std::size_t r) -> const Block* {
        return rows[r].size() == 1 ? &blocks[rows[r].front().second] : nullptr;
    };
    for (std::size_t r = 0; r < rows.size();) {
        if (!table_like[r]) {
            ++r;
            continue;
        }
        std::size_t e = r;
        while (e < rows.size() && table_like[e]) ++e;
        std::vector<double> at;
        for (std::size_t k = r; k < e; ++k)
            for (const auto& entry : rows[k])
                if (const auto c = column_of[entry.second]) at.push_back(means[*c]);
        const std::vector<double> positions = distinct_positions(std::move(at));

        // A line of running text is neither (the first line of the paragraph under a figure's
        // labels, cut from the rest by a word in another face): it stays in its paragraph.
        const auto spanning = [&](std::size_t row) {
            const Block* b = single(row);
            return b && spans_columns(*b, positions) && !in_running_line(rows[row].front().second);
        };
        std::vector<std::size_t> table_rows;
        if (r > 0 && spanning(r - 1)) table_rows.push_back(r - 1);
        for (std::size_t k = r; k < e; ++k) table_rows.push_back(k);
        if (e < rows.size() && spanning(e)) table_rows.push_back(e);
        r = e;
        if (table_rows.size() < 2) continue;

        std::vector<std::size_t> members;
        for (const std::size_t k : table_rows)
            for (const auto& entry : rows[k]) members.push_back(entry.second);
        std::sort(members.begin(), members.end());
        members.erase(std::unique(members.begin(), members.end()), members.end());
        std::vector<double> member_means;
        for (const std::size_t i : members)
            if (const auto c = column_of[i]) member_means.push_back(means[*c]);
        std::vector<double> xs = distinct_positions(std::move(member_means));
        // The first and last columns of a table have entries in two of its rows at least: an
        // entry alone at a place far left or right of all the others is a neighbour on the row's
        // line (a heading of the page's other column, a label beside the table), which stays
        // text. A table of two rows keeps all its places.
        if (table_rows.size() >= 3) {
            const auto rows_at = [&](double x) {
                std::size_t there = 0;
                for (const std::size_t k : table_rows)
                    there += std::any_of(rows[k].begin(), rows[k].end(), [&](const Entry& entry) {
                        const auto c = column_of[entry.second];
                        return c && near(means[*c], x);
                    }) ? 1 : 0;
                return there;
            };
            // Only across a white of half the running text's measure: a lone entry nearer the
            // others is the table's own (a heading over its first column).
            const auto apart = [&](double a, double b) { return measure && std::fabs(b - a) >= 0.5 * *measure; };
            std::size_t from = 0, to = xs.size();
            while (from + 1 < to && rows_at(xs[from]) < 2 && apart(xs[from], xs[from + 1])) ++from;
            while (to > from + 1 && rows_at(xs[to - 1]) < 2 && apart(xs[to - 2], xs[to - 1])) --to;
            xs = std::vector<double>(xs.begin() + static_cast<std::ptrdiff_t>(from), xs.begin() + static_cast<std::ptrdiff_t>(to));
        }
        const std::size_t m = xs.size();
        if (!((m >= 3 || (m == 2 && table_rows.size() >= 3)) && m <= kMostColumns)) continue;

        Table table;
        for (const std::size_t k : table_rows) table.rows.push_back(row_cells(blocks, rows[k], xs, out.used));
        double low = std::numeric_limits<double>::quiet_NaN();
        double high = low;
        double far = low;
        for (const std::size_t i : members) {
            if (!out.used[i]) continue;
            low = std::fmin(low, bottom(blocks[i]));
            high = std::fmax(high, top(blocks[i]));
            far = std::fmax(far, right(blocks[i]));
        }
        table.rect = {xs.front(), low, far + kNear, high};
        table.columns = xs;
        out.tables.push_back(std::move(table));
    }
    return out;
}

// ---- code ----

namespace {

// A token of code: a block in fixed pitch, one line high and straight, with the pieces that join it.
struct Token {
    std::size_t head = 0;
    std::size_t end = 0;   // one past its last piece
    double advance = 0.0;  // the width of one of its characters; 0 with fewer than two
};

// Tokens past it are left as the reading gave them.
constexpr std::size_t kMostTokens = 200'000;
// Spaces written for one white of a line at most.
constexpr double kMostSpaces = 160.0;

std::string_view without_leading_white(std::string_view s) {
    const std::string_view t = trimmed(s);
    return t.empty() ? std::string_view{} : s.substr(static_cast<std::size_t>(t.data() - s.data()));
}
std::string_view without_trailing_white(std::string_view s) {
    const std::string_view t = trimmed(s);
    return t.empty() ? std::string_view{} : s.substr(0, static_cast<std::size_t>(t.data() + t.size() - s.data()));
}

double middle_of(std::vector<double> v) {
    if (v.empty()) return 0.0;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end(), less);
    return *mid;
}

}  // namespace

std::vector<Block> code_lines(std::span<const Block> blocks) {
    const std::size_t n = blocks.size();
    // A word of code amid running text (a name in a sentence) is no line of code: a block not in
    // fixed pitch goes on from it or it from one on its line, or it lies inside a paragraph of
    // several lines.
    std::vector<bool> in_text(n, false);
    const auto cont = continued_from(blocks);
    for (std::size_t i = 0; i < n; ++i)
        if (const auto p = cont[i]; p && monospaced(blocks[i]) != monospaced(blocks[*p])) {
            in_text[i] = true;
            in_text[*p] = true;
        }
    std::vector<std::size_t> paragraphs_of_text;
    for (std::size_t i = 0; i < n; ++i)
        if (!monospaced(blocks[i]) && !blocks[i].joins_previous && height(blocks[i]) > 1.6 * blocks[i].size)
            paragraphs_of_text.push_back(i);
    std::uint64_t looks = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!monospaced(blocks[i]) || in_text[i]) continue;
        const double x = (left(blocks[i]) + right(blocks[i])) / 2.0, y = (bottom(blocks[i]) + top(blocks[i])) / 2.0;
        for (const std::size_t w : paragraphs_of_text) {
            // Past the budget the page's code is left as the reading gave it.
            if (++looks > kMostLooks) return {blocks.begin(), blocks.end()};
            const Block& b = blocks[w];
            if (x >= left(b) && x <= right(b) && y >= bottom(b) && y <= top(b)) {
                in_text[i] = true;
                break;
            }
        }
    }
    std::vector<Token> tokens;
    std::vector<std::optional<std::size_t>> token_of(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (blocks[i].joins_previous || in_text[i]) continue;
        std::size_t e = i + 1;
        while (e < n && blocks[e].joins_previous) ++e;
        const Block& b = blocks[i];
        if (!monospaced(b) || !(std::fabs(b.angle) <= 0.1) || !(b.size > 0.0) || !(height(b) <= 1.6 * b.size) ||
            !(right(b) > left(b)) || !std::isfinite(right(b) - left(b)) || !std::isfinite(height(b)))
            continue;
        if (tokens.size() == kMostTokens) return {blocks.begin(), blocks.end()};
        std::string whole;
        for (std::size_t k = i; k < e; ++k) whole += blocks[k].text;
        const std::size_t chars = char_count(trimmed(whole));
        if (chars == 0) continue;
        token_of[i] = tokens.size();
        tokens.push_back(Token{i, e, chars >= 2 ? (right(b) - left(b)) / static_cast<double>(chars) : 0.0});
    }
    if (tokens.empty()) return {blocks.begin(), blocks.end()};
    const auto head = [&](std::size_t t) -> const Block& { return blocks[tokens[t].head]; };

    // Lines: tokens side by side, left to right, a white of at most six ems between two.
    std::vector<std::size_t> order(tokens.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (greater(top(head(a)), top(head(b)))) return true;
        if (less(top(head(a)), top(head(b)))) return false;
        return less(left(head(a)), left(head(b)));
    });
    std::vector<std::vector<std::size_t>> rows;
    for (const std::size_t t : order) {
        if (!rows.empty() && same_line(head(t), head(rows.back().front()))) rows.back().push_back(t);
        else rows.push_back({t});
    }
    struct Line {
        std::vector<std::size_t> tokens;  // left to right
        Rect rect{};
        double size = 0.0;
    };
    std::vector<Line> lines;
    for (auto& row : rows) {
        std::stable_sort(row.begin(), row.end(), [&](std::size_t a, std::size_t b) { return less(left(head(a)), left(head(b))); });
        for (std::size_t k = 0; k < row.size(); ++k) {
            const Block& b = head(row[k]);
            const bool apart = k == 0 || left(b) - lines.back().rect[2] > 6.0 * std::max(b.size, lines.back().size);
            if (apart) {
                lines.push_back(Line{{}, b.rect, b.size});
            } else {
                Rect& r = lines.back().rect;
                r = {std::fmin(r[0], b.rect[0]), std::fmin(r[1], b.rect[1]), std::fmax(r[2], b.rect[2]), std::fmax(r[3], b.rect[3])};
                lines.back().size = std::fmax(lines.back().size, b.size);
            }
            lines.back().tokens.push_back(row[k]);
        }
    }

    // Blocks of lines: a line right under the last of a block (at most two and a half lines
    // lower), starting within its width and in type of about its size, goes on with it.
    struct Stack {
        std::vector<std::size_t> lines;
        double left = 0.0;
        double right = 0.0;
    };
    std::vector<Stack> stacks;
    std::vector<std::size_t> open;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const Line& line = lines[l];
        std::optional<std::size_t> into;
        for (std::size_t k = 0; k < open.size() && !into; ++k) {
            // Past the budget the page's code is left as the reading gave it.
            if (++looks > kMostLooks) return {blocks.begin(), blocks.end()};
            const Stack& s = stacks[open[k]];
            const Line& last = lines[s.lines.back()];
            const double drop = last.rect[3] - line.rect[3];
            const double em = std::max(last.size, line.size);
            const bool under = drop >= 0.5 * em && drop <= 2.5 * em;
            const bool within = line.rect[0] >= s.left - 3.0 * em && line.rect[0] < s.right;
            const bool alike = line.size >= 0.8 * last.size && line.size <= 1.25 * last.size;
            if (under && within && alike) into = open[k];
        }
        if (!into) {
            into = stacks.size();
            stacks.push_back(Stack{{}, line.rect[0], line.rect[2]});
            open.push_back(*into);
        }
        Stack& s = stacks[*into];
        s.lines.push_back(l);
        s.left = std::fmin(s.left, line.rect[0]);
        s.right = std::fmax(s.right, line.rect[2]);
        // Blocks whose last line is far above this one take no more lines.
        std::erase_if(open, [&](std::size_t k) {
            return lines[stacks[k].lines.back()].rect[1] - line.rect[3] > 3.0 * line.size;
        });
    }

    // Each block of code whose lines join tokens or stack, at the place of its first token in
    // the reading.
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> stack_of(tokens.size(), kNone);
    std::vector<std::size_t> first_head(stacks.size(), kNone);
    for (std::size_t s = 0; s < stacks.size(); ++s) {
        const bool joins = stacks[s].lines.size() >= 2 || lines[stacks[s].lines.front()].tokens.size() >= 2;
        if (!joins) continue;
        for (const std::size_t l : stacks[s].lines)
            for (const std::size_t t : lines[l].tokens) {
                stack_of[t] = s;
                first_head[s] = std::min(first_head[s], tokens[t].head);
            }
    }

    std::vector<Block> out;
    out.reserve(n);
    const auto emit_stack = [&](const Stack& s) {
        std::vector<double> advances, drops;
        for (std::size_t k = 0; k < s.lines.size(); ++k) {
            for (const std::size_t t : lines[s.lines[k]].tokens)
                if (tokens[t].advance > 0.0) advances.push_back(tokens[t].advance);
            if (k > 0) drops.push_back(lines[s.lines[k - 1]].rect[3] - lines[s.lines[k]].rect[3]);
        }
        const double size = lines[s.lines.front()].size;
        // Courier New's characters are six tenths of an em wide.
        const double advance = advances.empty() ? 0.6 * size : middle_of(advances);
        const double pitch = middle_of(drops);
        const double tracking = advance - 0.6 * size < -0.005 * size ? advance - 0.6 * size : 0.0;
        const auto spaces = [&](double white) {
            const double count = std::clamp(std::round(white / advance), 0.0, kMostSpaces);
            return std::string(std::isfinite(count) ? static_cast<std::size_t>(count) : 0, ' ');
        };
        for (const std::size_t l : s.lines) {
            const Line& line = lines[l];
            double reached = s.left;
            for (std::size_t k = 0; k < line.tokens.size(); ++k) {
                const Token& token = tokens[line.tokens[k]];
                const std::string gap = spaces(left(blocks[token.head]) - reached);
                reached = right(blocks[token.head]);
                for (std::size_t j = token.head; j < token.end; ++j) {
                    Block b = blocks[j];
                    std::string_view text = b.text;
                    if (j == token.head) text = without_leading_white(text);
                    if (j + 1 == token.end) text = without_trailing_white(text);
                    b.text = (j == token.head ? gap : std::string()) + std::string(text);
                    const bool starts = k == 0 && j == token.head;
                    b.rect = starts ? line.rect : Rect{line.rect[0], line.rect[3], line.rect[2], line.rect[3]};
                    b.joins_previous = !starts;
                    b.space_before = false;
                    b.space_after = false;
                    b.leading = pitch;
                    b.tracking = tracking;
                    b.code_line = true;
                    out.push_back(std::move(b));
                }
            }
        }
    };
    for (std::size_t i = 0; i < n;) {
        const auto t = token_of[i];
        if (!t || stack_of[*t] == kNone) {
            out.push_back(blocks[i++]);
            continue;
        }
        if (first_head[stack_of[*t]] == i) emit_stack(stacks[stack_of[*t]]);
        i = tokens[*t].end;
    }
    return out;
}

}  // namespace quorvant_export::layout
