#include "quorvant_edit/text/grouping.hpp"

#include "quorvant_edit/text/fallback.hpp"

#include "text/chars.hpp"

#include <algorithm>
#include <cctype>
#include <limits>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>

namespace quorvant_edit::text::regions::grouping {

namespace {

constexpr double kDegrees = 57.29577951308232;
constexpr char32_t kIdeographicSpace = 0x3000;

using interp::is_white;

struct Axis {
    double x = 1.0;
    double y = 0.0;
};

// A text-space row vector carried into page space by the line's CTM.
std::pair<double, double> to_page(const TextLine& l, double ta, double tb) {
    return {l.ctm.a * ta + l.ctm.c * tb, l.ctm.b * ta + l.ctm.d * tb};
}

Axis unit_of(std::pair<double, double> v) {
    const double len = std::hypot(v.first, v.second);
    if (!std::isfinite(len) || !(len > 1e-9)) return {};
    return {v.first / len, v.second / len};
}

std::pair<double, double> baseline(const TextLine& l) {
    return to_page(l, l.matrix.a, l.matrix.b);
}

// The second baseline-frame coordinate of the start point: the baseline's height for upright
// text.
double perpendicular(const TextLine& l) {
    const Axis u = unit_of(baseline(l));
    return u.x * l.start[1] - u.y * l.start[0];
}

double angle_of(const TextLine& l) {
    const auto v = baseline(l);
    return std::atan2(v.second, v.first) * kDegrees;
}

double s_of(const TextLine& l) {
    return l.oriented[0];
}
double e_of(const TextLine& l) {
    return l.oriented[2];
}
bool invisible(const TextLine& l) {
    return l.origin.state.render == 3;
}

// A size that is not a number yields to the other.
double min_size(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}
double max_size(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}

char32_t first_char(std::string_view text) {
    std::size_t n = 1;
    return chars::next(text, 0, n);
}

char32_t last_char(std::string_view text) {
    std::size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
        --i;
    std::size_t n = 1;
    const char32_t c = chars::next(text, i, n);
    return i + n == text.size() ? c : 0xFFFD;
}

bool starts_white(std::string_view t) {
    return !t.empty() && is_white(first_char(t));
}
bool ends_white(std::string_view t) {
    return !t.empty() && is_white(last_char(t));
}

bool trimmable(char32_t c) {
    return is_white(c) && c != kIdeographicSpace;
}

// `text` without whitespace at either end; U+3000 stays.
std::string_view trim_row(std::string_view text) {
    const auto d = chars::decode(text);
    std::size_t b = 0;
    std::size_t e = d.chars.size();
    while (b < e && trimmable(d.chars[b]))
        ++b;
    while (e > b && trimmable(d.chars[e - 1]))
        --e;
    if (b == e) return {};
    const std::size_t from = d.at[b];
    const std::size_t to = e < d.at.size() ? d.at[e] : text.size();
    return text.substr(from, to - from);
}

// `text` without leading whitespace (every White_Space character).
std::string_view strip_leading(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = 1;
        if (!is_white(chars::next(text, i, n))) break;
        i += n;
    }
    return text.substr(i);
}

// The base font name without a subset tag (six capitals and "+").
std::string_view untagged(std::string_view name) {
    if (name.size() >= 7 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
        return name.substr(7);
    }
    return name;
}

void unite(Rect& b, const interp::Box& o) {
    b[0] = std::min(b[0], o[0]);
    b[1] = std::min(b[1], o[1]);
    b[2] = std::max(b[2], o[2]);
    b[3] = std::max(b[3], o[3]);
}

// Whether `n` is set in `p`'s face at another size on the same baseline: small capitals set as a
// capital and smaller capitals of one font ("R" "EQUIRES"), which reading would otherwise cut
// into rows, and so paragraphs, at every change of size. The row goes on across such a change
// as across any gap of its line; a raised or lowered mark (another baseline) stays apart.
bool resized_on_row(const TextLine& p, const TextLine& n) {
    TextLine resized = n;
    resized.size = p.size;
    const double min_s = min_size(p.size, n.size);
    return same_style(p, resized) && min_s >= 0.5 * max_size(p.size, n.size) &&
           std::fabs(perpendicular(p) - perpendicular(n)) < 0.2 * min_s;
}

// Pass 1: whether line `n` continues the row that ends with `p`.
bool joins_row(const TextLine& p, const TextLine& n, bool editing) {
    const double gap = s_of(n) - e_of(p);
    const double min_s = min_size(p.size, n.size);
    const double max_s = max_size(p.size, n.size);
    if (editing) {
        if (invisible(p) != invisible(n)) return false;
        if (invisible(p) && !(0.6 * max_s > gap)) return false;
    } else if (!same_style(p, n) && !resized_on_row(p, n)) {
        return false;
    }
    if (!same_plane(p, n)) return false;
    const double d = std::fabs(perpendicular(p) - perpendicular(n));
    if (0.2 * min_s > d) {
        if (!(gap >= -0.2 * min_s && gap < 1.5 * max_s)) return false;
    } else if (!(gap >= 0 && 0.9 * max_s > min_s && d < 0.5 * max_s && gap < 1.5 * max_s)) {
        return false;
    }
    // Two text objects that touch: without whitespace at the boundary they are separate words
    // the producer placed side by side, not one line's pieces.
    if (p.bt_op != n.bt_op && gap <= 0.01 * min_s && same_style(p, n)) {
        if (n.text.empty()) return false;
        return ends_white(p.text) || starts_white(n.text);
    }
    return true;
}

struct RowBox {
    Rect box{};
    double s = 0.0;
    double e = 0.0;
};

RowBox row_box(std::span<const TextLine> lines, const std::vector<std::size_t>& row) {
    RowBox r;
    const TextLine& first = lines[row.front()];
    r.box = first.bounds;
    r.s = s_of(first);
    r.e = e_of(first);
    for (std::size_t i : row) {
        unite(r.box, lines[i].bounds);
        r.s = std::min(r.s, s_of(lines[i]));
        r.e = std::max(r.e, e_of(lines[i]));
    }
    return r;
}

// The first line of the row whose text is not empty once leading whitespace is stripped.
bool row_opens_with_marker(std::span<const TextLine> lines, const std::vector<std::size_t>& row) {
    for (std::size_t i : row) {
        const auto t = strip_leading(lines[i].text);
        if (!t.empty()) return opens_with_marker(t);
    }
    return false;
}

// The line that gives a row its look: its first line, or, where reading joins sizes of one face
// into one row (small capitals), the line with the most text, so that a row opening with a
// smaller capital is still read in its paragraph's type.
std::size_t lead_of(std::span<const TextLine> lines, const std::vector<std::size_t>& row, bool editing) {
    std::size_t lead = row.front();
    if (editing) return lead;
    for (std::size_t i : row)
        if (lines[i].text.size() > lines[lead].text.size()) lead = i;
    return lead;
}

// Pass 2: whether row `r` opens a new paragraph after `block`, whose last row is `q`.
bool opens_paragraph(std::span<const TextLine> lines, const TextBlock& block,
                     const std::vector<std::size_t>& q, const std::vector<std::size_t>& r,
                     bool editing) {
    if (q.empty()) return true;
    if (row_opens_with_marker(lines, r)) return true;
    const TextLine& p = lines[lead_of(lines, q, editing)];
    const TextLine& c = lines[lead_of(lines, r, editing)];
    if (editing) {
        if (invisible(p) || invisible(c)) return true;
        // A title or a heading differs in size by more than a tenth from the row before it, at
        // both its ends; a heading or a run-in lead differs in weight or slant and follows a row
        // that ends short of the paragraph's measure. Either opens a paragraph of its own. A row
        // that goes on in the look the previous row ended with stays, and so does a word set
        // apart at the start of a line that follows a full one.
        const TextLine& q_end = lines[q.back()];
        const auto sized_apart = [](const TextLine& a, const TextLine& b) {
            return max_size(a.size, b.size) > 1.1 * min_size(a.size, b.size);
        };
        const auto styled_apart = [](const TextLine& a, const TextLine& b) {
            return a.bold != b.bold || a.italic != b.italic;
        };
        if (sized_apart(p, c) && sized_apart(q_end, c)) return true;
        if (styled_apart(p, c) && styled_apart(q_end, c)) {
            double measure = e_of(q_end);
            for (std::size_t i : block.lines) measure = std::max(measure, e_of(lines[i]));
            if (row_box(lines, q).e < measure - 2 * std::max(c.size, 1.0)) return true;
        }
    } else if (!same_style(p, c)) {
        return true;
    }
    if (!same_plane(p, c)) return true;
    // A rewritten paragraph fits each row to its measure by a horizontal scale of its own: in
    // editing mode rows a few percent apart still go on one paragraph.
    const double sp = p.origin.state.scale, sc = c.origin.state.scale;
    if (editing ? !(std::fabs(sp - sc) <= 0.1 * std::max(std::fabs(sp), std::fabs(sc)))
                : !(std::fabs(sp - sc) < 1e-6))
        return true;

    const double min_s = min_size(p.size, c.size);
    const double max_s = max_size(p.size, c.size);
    const double tol = std::max(max_s, 1.0);
    const RowBox rq = row_box(lines, q);
    const RowBox rr = row_box(lines, r);
    const std::string_view opening = block.lines.empty() ? std::string_view{} : strip_leading(lines[block.lines.front()].text);
    const bool hanging = rr.s > rq.s && rr.s - rq.s <= 3 * tol && !block.lines.empty() &&
                         (opens_with_marker(opening) || opens_with_label(opening));
    const bool aligned = hanging || std::fabs(rq.s - rr.s) < tol ||
                         std::fabs((rq.s + rq.e - rr.s - rr.e) / 2) < tol ||
                         std::fabs(rq.e - rr.e) < tol;
    if (!aligned) return true;
    if (min_s < 0.4 * max_s) return true;
    const double spacing = perpendicular(p) - perpendicular(c);
    return !(spacing > 0.8 * min_s && spacing < 2.5 * max_s);
}

TextBlock open_block(std::span<const TextLine> lines, const std::vector<std::size_t>& r, bool editing) {
    const TextLine& c = lines[lead_of(lines, r, editing)];
    TextBlock b;
    b.font_name = c.base_font;
    b.size = c.size;
    b.color = c.fill;
    b.angle = angle_of(c);
    b.bold = c.bold;
    b.italic = c.italic;
    b.bounds = row_box(lines, r).box;
    b.all_invisible = true;
    return b;
}

void append_row(std::span<const TextLine> lines, TextBlock& b, const std::vector<std::size_t>& r) {
    if (!b.rows.empty()) b.line_text.push_back('\n');
    std::string row;
    for (std::size_t k = 0; k < r.size(); ++k) {
        const TextLine& l = lines[r[k]];
        if (k > 0) {
            const TextLine& m = lines[r[k - 1]];
            const bool has_space = (!row.empty() && ends_white(row)) || starts_white(l.text);
            if (!has_space && s_of(l) - e_of(m) > 0.12 * l.size) {
                row.push_back(' ');
                b.line_text.push_back(' ');
            }
        }
        const std::size_t from = b.line_text.size();
        b.line_text += l.text;
        b.spans.push_back({from, b.line_text.size(), r[k]});
        row += l.text;
        if (!invisible(l)) b.all_invisible = false;
        b.lines.push_back(r[k]);
    }
    if (!b.text.empty()) {
        if (b.text.back() == '-') {
            b.text.pop_back();
        } else {
            b.text.push_back(' ');
        }
    }
    b.text += trim_row(row);
    unite(b.bounds, row_box(lines, r).box);
    b.rows.push_back(r);
}

bool same_axes(const TextLine& a, const TextLine& b) {
    const auto ax = to_page(a, a.matrix.a, a.matrix.b);
    const auto ay = to_page(a, a.matrix.c, a.matrix.d);
    const auto bx = to_page(b, b.matrix.a, b.matrix.b);
    const auto by = to_page(b, b.matrix.c, b.matrix.d);
    const auto close = [](std::pair<double, double> u, std::pair<double, double> v) {
        const double lu = std::hypot(u.first, u.second);
        const double lv = std::hypot(v.first, v.second);
        if (!(lu > 0) || !(lv > 0)) return false;
        return std::fabs(u.first / lu - v.first / lv) < 0.001 &&
               std::fabs(u.second / lu - v.second / lv) < 0.001;
    };
    return close(ax, bx) && close(ay, by);
}

} // namespace

bool same_style(const TextLine& a, const TextLine& b) {
    const bool untagged_empty = untagged(a.base_font).empty() && untagged(b.base_font).empty();
    bool font = false;
    if (a.font_key == b.font_key) {
        font = fallback::same_base_font(a.base_font, b.base_font) || untagged_empty;
    } else {
        font = fallback::same_base_font(a.base_font, b.base_font) ||
               (a.fallback_name && b.fallback_name && *a.fallback_name == *b.fallback_name &&
                untagged_empty);
    }
    return font && a.bold == b.bold && a.italic == b.italic && a.fill[0] == b.fill[0] &&
           a.fill[1] == b.fill[1] && a.fill[2] == b.fill[2] &&
           std::fabs(angle_of(a) - angle_of(b)) < 0.01 && std::fabs(a.size - b.size) < 0.01;
}

bool same_plane(const TextLine& a, const TextLine& b) {
    return a.block == b.block && a.paint.layers == b.paint.layers &&
           a.paint.blend == b.paint.blend && a.paint.soft_mask == b.paint.soft_mask &&
           a.paint.fill_alpha == b.paint.fill_alpha &&
           a.paint.stroke_alpha == b.paint.stroke_alpha && same_axes(a, b);
}

bool opens_with_marker(std::string_view text) {
    if (text.empty()) return false;
    const char32_t first = first_char(text);
    for (char32_t bullet : {U'*', U'-', U'\u2013', U'\u2014', U'\u2022', U'\u2023', U'\u2043',
                            U'\u25E6', U'\u25AA'}) {
        if (first == bullet) return true;
    }
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    std::size_t i = 0;
    if (digit(text[0])) {
        while (i < text.size() && digit(text[i]))
            ++i;
    } else if (letter(text[0])) {
        i = 1;
        if (i < text.size() && letter(text[i])) return false;
    } else {
        return false;
    }
    if (i >= text.size() || (text[i] != '.' && text[i] != ')')) return false;
    ++i;
    if (i == text.size()) return true;
    std::size_t n = 1;
    return is_white(chars::next(text, i, n));
}

bool opens_with_label(std::string_view text) {
    constexpr std::size_t kLongest = 8;
    if (text.empty() || text[0] != '[') return false;
    std::size_t i = 1;
    while (i < text.size() && i <= kLongest && std::isalnum(static_cast<unsigned char>(text[i])) != 0) ++i;
    if (i == 1 || i >= text.size() || text[i] != ']') return false;
    ++i;
    if (i == text.size()) return true;
    std::size_t n = 1;
    return is_white(chars::next(text, i, n));
}

bool is_centred(const TextBlock& block, std::span<const TextLine> lines, double centre,
                double tol) {
    if (block.rows.empty()) return false;
    const double middle = (block.bounds[0] + block.bounds[2]) / 2;
    std::vector<std::pair<double, double>> edges; // per row: smallest x0, largest x1
    for (const auto& row : block.rows) {
        double x0 = INFINITY;
        double x1 = -INFINITY;
        for (std::size_t i : row) {
            if (i >= lines.size()) continue;
            x0 = std::min(x0, lines[i].bounds[0]);
            x1 = std::max(x1, lines[i].bounds[2]);
        }
        edges.emplace_back(x0, x1);
    }
    if (edges.size() == 1) {
        if (!(std::fabs(middle - centre) < tol)) return false;
        const std::unordered_set<std::size_t> members(block.lines.begin(), block.lines.end());
        // Quarter-unit keys of the other lines' left edges; of equally frequent keys the
        // smallest, the leftmost margin, counts.
        std::map<std::int64_t, std::size_t> counts;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (members.contains(i)) continue;
            const double k = std::round(4 * lines[i].bounds[0]);
            const std::int64_t key =
                std::isnan(k) ? 0 : static_cast<std::int64_t>(std::clamp(k, -9.0e18, 9.0e18));
            ++counts[key];
        }
        if (counts.empty()) return true;
        auto best = counts.begin();
        for (auto it = counts.begin(); it != counts.end(); ++it) {
            if (it->second > best->second) best = it;
        }
        const double margin = static_cast<double>(best->first) / 4;
        return std::fabs(edges.front().first - margin) > tol / 2;
    }
    double lo = INFINITY;
    double hi = -INFINITY;
    for (const auto& [x0, x1] : edges) {
        lo = std::min(lo, x0);
        hi = std::max(hi, x0);
    }
    if (!(hi - lo > tol / 2)) return false;
    return std::all_of(edges.begin(), edges.end(), [&](const auto& e) {
        return std::fabs((e.first + e.second) / 2 - middle) < tol;
    });
}

namespace {

// The width the first word of `l` takes, in page units, estimated from its share of the line's
// characters.
double first_word_width(const TextLine& l) {
    const std::string_view text = strip_leading(l.text);
    const auto all = chars::decode(text).chars;
    if (all.empty()) return 0;
    std::size_t n = 0;
    while (n < all.size() && !is_white(all[n]))
        ++n;
    const auto full = chars::decode(l.text).chars.size();
    return std::fabs(e_of(l) - s_of(l)) * static_cast<double>(n) / static_cast<double>(std::max<std::size_t>(full, 1));
}

// A row that ends short of the paragraph's measure by more than the next row's first word and a
// space was broken there by its author (an address, a list of names, a verse), not by the
// measure: the flowing text keeps a line feed there, so that a rewrite keeps the break. A row
// that ends in a hyphen goes on in the next.
void keep_short_rows(std::span<const TextLine> lines, TextBlock& b) {
    if (b.rows.size() < 2) return;
    double measure = 0;
    double end = -std::numeric_limits<double>::infinity();
    for (const auto& r : b.rows) {
        const RowBox box = row_box(lines, r);
        measure = std::max(measure, box.e - box.s);
        end = std::max(end, box.e);
    }
    std::string text;
    for (std::size_t k = 0; k < b.rows.size(); ++k) {
        const auto& r = b.rows[k];
        std::string row;
        for (std::size_t i = 0; i < r.size(); ++i) {
            const TextLine& l = lines[r[i]];
            if (i > 0) {
                const TextLine& m = lines[r[i - 1]];
                const bool has_space = (!row.empty() && ends_white(row)) || starts_white(l.text);
                if (!has_space && s_of(l) - e_of(m) > 0.12 * l.size) row.push_back(' ');
            }
            row += l.text;
        }
        if (k > 0) {
            const RowBox prev = row_box(lines, b.rows[k - 1]);
            const TextLine& next = lines[r.front()];
            // Room at the row's end: a first row's indent is no room, and a centred row has half
            // of what it lacks at either end.
            const double room = std::min(measure - (prev.e - prev.s), end - prev.e);
            if (!text.empty() && text.back() == '-') {
                text.pop_back();
            } else if (!text.empty()) {
                const bool short_row = room > first_word_width(next) + 0.5 * std::max(next.size, 1.0);
                text.push_back(short_row ? '\n' : ' ');
            }
        }
        text += trim_row(row);
    }
    b.text = std::move(text);
}

} // namespace

std::vector<TextBlock> group_layout(std::span<const TextLine> lines, bool editing) {
    std::vector<std::vector<std::size_t>> rows;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!rows.empty() && joins_row(lines[rows.back().back()], lines[i], editing)) {
            rows.back().push_back(i);
        } else {
            rows.push_back({i});
        }
    }
    std::vector<TextBlock> out;
    for (const auto& r : rows) {
        if (out.empty() || opens_paragraph(lines, out.back(), out.back().rows.back(), r, editing)) {
            out.push_back(open_block(lines, r, editing));
        }
        append_row(lines, out.back(), r);
    }
    if (editing)
        for (TextBlock& b : out) keep_short_rows(lines, b);
    return out;
}

} // namespace quorvant_edit::text::regions::grouping
