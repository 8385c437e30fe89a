// Read-only queries of a page's text layer: copy, words, hit testing, area selection, highlight
// rectangles, column text and search.

#include "quorvant_render/text/page_text.hpp"

#include "text/float_util.hpp"
#include "text/unicode.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace quorvant_render::text {

using detail::total_less;
using detail::union_rect;

// Answers questions about a page whose glyphs are already in reading order. PageText holds three
// parallel lists (glyphs, line numbers, space-before flags), and its queries derive line breaks
// and spaces from them instead of from stored characters. Point and area queries work on the quads
// and boxes and return glyph indexes, which the rectangle and text methods take as input. For
// searching, SearchText flattens the page into one character sequence plus the start position of
// each glyph, so that find can match across glyphs and lines and translate a hit back into a glyph
// range.
PageText::PageText(std::vector<TextGlyph> glyphs, std::vector<std::uint32_t> line_numbers,
                   std::vector<bool> space_before)
    : glyphs_(std::move(glyphs)), lines_(std::move(line_numbers)),
      spaces_(std::move(space_before)) {
    // The queries index all three lists with one glyph number and do not compare the lengths
    // again.
    if (lines_.size() != glyphs_.size() || spaces_.size() != glyphs_.size())
        throw std::logic_error("page text lists differ in length");
}

// The range is half open and end is cut to the page. A separator depends on the glyph before it,
// so the first glyph gets none; a line change wins over a space flag.
std::string PageText::text_of(std::size_t start, std::size_t end) const {
    std::string out;
    if (start >= end || start >= glyphs_.size()) return out;
    end = std::min(end, glyphs_.size());
    out = glyphs_[start].text;
    for (std::size_t i = start + 1; i < end; ++i) {
        if (lines_[i] != lines_[i - 1])
            out.push_back('\n');
        else if (spaces_[i])
            out.push_back(' ');
        out += glyphs_[i].text;
    }
    return out;
}

// Grows outwards from index until a space flag, a line change or a blank neighbour. Both ends of
// the result are inclusive, unlike the ranges of text_of and find.
std::optional<WordSpan> PageText::word_at(std::size_t index) const {
    if (index >= glyphs_.size()) return std::nullopt;
    std::size_t first = index;
    while (first > 0 && !spaces_[first] && lines_[first - 1] == lines_[first] &&
           !detail::is_blank(glyphs_[first - 1].text))
        --first;
    std::size_t last = index;
    while (last + 1 < glyphs_.size() && !spaces_[last + 1] && lines_[last + 1] == lines_[last] &&
           !detail::is_blank(glyphs_[last + 1].text))
        ++last;
    return WordSpan{first, last};
}

namespace {

// The point is inside if it lies on the same side of all edges, whichever way the corners run. For
// the square (0,0) (10,0) (10,10) (0,10), point (5,5) gives 50 at each edge, while (15,5) gives 50
// and then -50 and is refused.
bool quad_contains(const std::array<Point, 4>& q, Point p) {
    int sign = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const Point a = q[k];
        const Point b = q[(k + 1) % 4];
        const float c = (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y);
        if (std::isnan(c)) return false;
        if (c == 0.0f) continue;
        const int s = c > 0.0f ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    // A quad collapsed to a line or point yields only zeros for a point on it, and contains
    // nothing.
    return sign != 0;
}

float centre_dist2(const std::array<Point, 4>& q, Point p) {
    const float cx = (q[0].x + q[1].x + q[2].x + q[3].x) / 4.0f;
    const float cy = (q[0].y + q[1].y + q[2].y + q[3].y) / 4.0f;
    const float dx = cx - p.x;
    const float dy = cy - p.y;
    return dx * dx + dy * dy;
}

float axis_distance(float v, float lo, float hi) {
    if (v < lo) return lo - v;
    if (v > hi) return v - hi;
    return 0.0f;
}

bool has_rtl_char(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();) {
        if (detail::is_rtl(detail::next_code_point(s, pos))) return true;
    }
    return false;
}

} // namespace

// Quads that contain the point come first, the closest centre winning where they overlap. Only if
// there is none does the box distance decide, so a page with glyphs always gives an answer.
std::optional<std::size_t> PageText::nearest(Point p) const {
    if (glyphs_.empty()) return std::nullopt;
    std::optional<std::size_t> best;
    float best_d = 0.0f;
    for (std::size_t i = 0; i < glyphs_.size(); ++i) {
        if (!quad_contains(glyphs_[i].quad, p)) continue;
        const float d = centre_dist2(glyphs_[i].quad, p);
        if (!best || total_less(d, best_d)) {
            best = i;
            best_d = d;
        }
    }
    if (best) return best;
    float best_score = 0.0f;
    for (std::size_t i = 0; i < glyphs_.size(); ++i) {
        const Rect& b = glyphs_[i].box;
        // Vertical distance weighs three times as much, which favours the line the point is on: a
        // glyph 10 to the side scores 10, one 4 above scores 12.
        const float score = axis_distance(p.x, b.x0, b.x1) + 3.0f * axis_distance(p.y, b.y0, b.y1);
        const float d = centre_dist2(glyphs_[i].quad, p);
        // Equal scores fall back to the centre distance; if that is equal too, the lower index
        // stays.
        if (!best || total_less(score, best_score) ||
            (!total_less(best_score, score) && total_less(d, best_d))) {
            best = i;
            best_score = score;
            best_d = d;
        }
    }
    return best;
}

// The corners may come in any order. A glyph counts by the centre of its box, so one spanning 0 to
// 10 is left out when the area begins at 6.
std::vector<std::size_t> PageText::glyphs_in(Point a, Point b) const {
    const float x0 = std::min(a.x, b.x);
    const float x1 = std::max(a.x, b.x);
    const float y0 = std::min(a.y, b.y);
    const float y1 = std::max(a.y, b.y);
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < glyphs_.size(); ++i) {
        const Rect& r = glyphs_[i].box;
        const float cx = (r.x0 + r.x1) / 2.0f;
        const float cy = (r.y0 + r.y1) / 2.0f;
        if (x0 <= cx && cx <= x1 && y0 <= cy && cy <= y1) out.push_back(i);
    }
    return out;
}

std::vector<Rect> PageText::line_rects(std::size_t start, std::size_t end) const {
    std::vector<Rect> out;
    end = std::min(end, glyphs_.size());
    for (std::size_t i = start; i < end; ++i) {
        if (i > start && lines_[i] == lines_[i - 1])
            out.back() = union_rect(out.back(), glyphs_[i].box);
        else
            out.push_back(glyphs_[i].box);
    }
    return out;
}

std::vector<Rect> PageText::glyph_rects(std::span<const std::size_t> indexes) const {
    std::vector<Rect> out;
    for (std::size_t k = 0; k < indexes.size(); ++k) {
        const std::size_t i = indexes[k];
        // Ends the whole list at the first index past the page, whereas column_text skips such an
        // index and goes on.
        if (i >= glyphs_.size()) break;
        if (k > 0 && i == indexes[k - 1] + 1 && lines_[i] == lines_[i - 1])
            out.back() = union_rect(out.back(), glyphs_[i].box);
        else
            out.push_back(glyphs_[i].box);
    }
    return out;
}

// Joins neighbouring indexes on one line into cells, groups the cells into rows by height, and
// writes tabs between cells and line breaks between rows. A single tilted glyph turns this off for
// the whole selection, and the cells then follow one per line in the given order.
std::string PageText::column_text(std::span<const std::size_t> indexes) const {
    struct Cell {
        std::vector<std::size_t> glyphs;
        Rect box;
    };
    std::vector<Cell> cells;
    bool tilted = false;
    for (std::size_t i : indexes) {
        if (i >= glyphs_.size()) continue;
        if (std::fabs(glyphs_[i].direction.y) > 0.15f) tilted = true;
        if (!cells.empty() && lines_[i] == lines_[cells.back().glyphs.back()]) {
            cells.back().glyphs.push_back(i);
            cells.back().box = union_rect(cells.back().box, glyphs_[i].box);
        } else {
            cells.push_back(Cell{{i}, glyphs_[i].box});
        }
    }
    if (cells.empty()) return {};
    const auto cell_text = [&](const Cell& c) {
        std::string t;
        for (std::size_t k = 0; k < c.glyphs.size(); ++k) {
            const std::size_t i = c.glyphs[k];
            // A jump in the indexes means glyphs were left out, so the parts are kept apart by a
            // space.
            if (k > 0 && (spaces_[i] || i != c.glyphs[k - 1] + 1)) t.push_back(' ');
            t += glyphs_[i].text;
        }
        return t;
    };
    std::string out;
    if (tilted) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0) out.push_back('\n');
            out += cell_text(cells[c]);
        }
        return out;
    }
    std::vector<std::size_t> by_middle(cells.size());
    for (std::size_t c = 0; c < cells.size(); ++c)
        by_middle[c] = c;
    const auto middle = [&](std::size_t c) { return (cells[c].box.y0 + cells[c].box.y1) / 2.0f; };
    std::stable_sort(by_middle.begin(), by_middle.end(), [&](std::size_t a, std::size_t b) {
        return total_less(middle(a), middle(b));
    });
    std::vector<std::vector<std::size_t>> rows;
    for (std::size_t c : by_middle) {
        if (!rows.empty()) {
            const Rect& first = cells[rows.back().front()].box;
            const float m = middle(c);
            // Cells arrive by ascending middle, so only the last row can match. Comparing with its
            // first cell stops a row from drifting down the page: if that box spans 10 to 20, a
            // middle of 18 joins and 21 opens a new row.
            if (first.y0 <= m && m <= first.y1) {
                rows.back().push_back(c);
                continue;
            }
        }
        rows.push_back({c});
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto& row = rows[r];
        // Each cell must contain a right-to-left character; a mixed row is ordered left to right.
        const bool rtl = std::all_of(row.begin(), row.end(), [&](std::size_t c) {
            return std::any_of(cells[c].glyphs.begin(), cells[c].glyphs.end(),
                               [&](std::size_t i) { return has_rtl_char(glyphs_[i].text); });
        });
        std::stable_sort(row.begin(), row.end(), [&](std::size_t a, std::size_t b) {
            return rtl ? total_less(cells[b].box.x0, cells[a].box.x0)
                       : total_less(cells[a].box.x0, cells[b].box.x0);
        });
        if (r > 0) out.push_back('\n');
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (k > 0) out.push_back('\t');
            out += cell_text(cells[row[k]]);
        }
    }
    return out;
}

namespace {

// One character as case folding maps it (always to one character).
char32_t fold_one(char32_t c) {
    // The result must stay a single character, because find folds chars_ in place and its
    // positions have to keep matching starts_.
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    // Dotted capital and dotless small i both meet the plain i.
    if (c == 0x130 || c == 0x131) return 'i';
    // Capital and final sigma become the ordinary small one, so a word matches whatever its ending
    // form.
    if (c == 0x3A3 || c == 0x3C2) return 0x3C3;
    return detail::to_lower(c);
}

// The Latin ligatures U+FB00 to U+FB06 as the letters they stand for (their compatibility
// decompositions), so that "fi" finds a word set with the single "ﬁ" glyph; none for others.
std::u32string_view ligature_letters(char32_t c) {
    switch (c) {
    case 0xFB00: return U"ff";
    case 0xFB01: return U"fi";
    case 0xFB02: return U"fl";
    case 0xFB03: return U"ffi";
    case 0xFB04: return U"ffl";
    case 0xFB05:
    case 0xFB06: return U"st";
    default: return {};
    }
}

void append_folded(std::u32string& out, char32_t c) {
    out.push_back(fold_one(c));
}

bool is_alnum(char32_t c) {
    return detail::is_alphabetic(c) || detail::is_numeric(c);
}

} // namespace

// Changes case only: ligatures and white space stay as they are, unlike in SearchText::find.
std::string fold_case(std::string_view text) {
    std::u32string folded;
    for (std::size_t pos = 0; pos < text.size();)
        append_folded(folded, detail::next_code_point(text, pos));
    std::string out;
    out.reserve(text.size());
    for (char32_t c : folded)
        detail::append_utf8(out, c);
    return out;
}

// Builds a new SearchText on each call; for several searches of one page, keeping a SearchText
// avoids the repeated work.
std::vector<GlyphRange> PageText::find_opts_limited(std::string_view query, bool match_case,
                                                    bool whole_words, std::size_t limit) const {
    if (limit == 0) return {};
    return SearchText(*this).find(query, match_case, whole_words, limit);
}

SearchText::SearchText(const PageText& page, bool join_hyphenated) {
    const auto& glyphs = page.glyphs();
    const auto& lines = page.line_numbers();
    const auto& spaces = page.space_before();
    starts_.reserve(glyphs.size());
    // Positions are 32-bit: a page would need gigabytes of glyphs to pass that, and whatever
    // lies beyond it is left unsearchable rather than mis-tagged.
    constexpr std::size_t kMaxChars = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (chars_.size() >= kMaxChars) break;
        const bool new_line = i > 0 && lines[i] != lines[i - 1];
        const std::size_t n = chars_.size();
        // Only a hyphen after a letter is joined: "exam-" and "ple" become "example", while "1-"
        // and "2" keep the hyphen and get a space.
        const bool hyphen_ends_line = join_hyphenated && new_line && n >= 2 &&
                                      (chars_[n - 1] == U'-' || chars_[n - 1] == 0xAD) &&
                                      detail::is_alphabetic(chars_[n - 2]);
        if (hyphen_ends_line) {
            chars_.pop_back();
            // The hyphen's glyph now puts no character: it starts where this one does.
            if (starts_.back() > chars_.size())
                starts_.back() = static_cast<std::uint32_t>(chars_.size());
        }
        // Recorded before the joining space is added, so that space belongs to the glyph after it.
        // The values never decrease, which the binary search in find depends on.
        starts_.push_back(static_cast<std::uint32_t>(chars_.size()));
        if (!hyphen_ends_line && i > 0 && (spaces[i] || new_line) && !chars_.empty() &&
            chars_.back() != ' ')
            chars_.push_back(' ');
        const std::string& text = glyphs[i].text;
        for (std::size_t pos = 0; pos < text.size();) {
            const char32_t c = detail::next_code_point(text, pos);
            if (detail::is_white_space(c)) {
                if (chars_.empty() || chars_.back() != ' ') chars_.push_back(' ');
                continue;
            }
            if (const auto letters = ligature_letters(c); !letters.empty())
                chars_.append(letters);
            else
                chars_.push_back(c);
        }
    }
    chars_.shrink_to_fit();
    starts_.shrink_to_fit();
}

// Counts capacity, not size, hence the shrink_to_fit calls at the end of the constructor.
std::size_t SearchText::bytes() const {
    return chars_.capacity() * sizeof(char32_t) + starts_.capacity() * sizeof(std::uint32_t);
}

std::vector<GlyphRange> SearchText::find(std::string_view query, bool match_case,
                                         bool whole_words, std::size_t limit) const {
    std::vector<GlyphRange> out;
    if (limit == 0) return out;

    // The query: folded, then its words joined by single spaces.
    std::u32string q;
    bool pending_space = false;
    for (std::size_t pos = 0; pos < query.size();) {
        const char32_t c = detail::next_code_point(query, pos);
        if (detail::is_white_space(c)) {
            // A space is written only once another character follows, so " a  b " becomes "a b"
            // and a blank query stays empty.
            pending_space = !q.empty();
            continue;
        }
        if (pending_space) q.push_back(' ');
        pending_space = false;
        if (const auto letters = ligature_letters(c); !letters.empty())
            q.append(letters);
        else
            q.push_back(match_case ? c : fold_one(c));
    }
    if (q.empty() || chars_.size() < q.size()) return out;

    const auto at = [&](std::size_t i) { return match_case ? chars_[i] : fold_one(chars_[i]); };
    // The glyph that put character i into the sequence.
    const auto glyph_of = [&](std::size_t i) {
        // Glyphs that put no character share their start with the next one, and upper_bound passes
        // over them: with starts 0 1 1 2, character 1 belongs to glyph 2, not to the empty glyph
        // 1.
        const auto it = std::upper_bound(starts_.begin(), starts_.end(), i);
        return static_cast<std::size_t>(it - starts_.begin()) - 1;
    };

    // Knuth-Morris-Pratt failure table.
    std::vector<std::size_t> fail(q.size(), 0);
    // For each prefix, the length of its longest proper prefix that is also its suffix: "abab"
    // gives 0 0 1 2.
    for (std::size_t i = 1, k = 0; i < q.size(); ++i) {
        while (k > 0 && q[i] != q[k])
            k = fail[k - 1];
        if (q[i] == q[k]) ++k;
        fail[i] = k;
    }
    // Between matches most characters cannot start one: they are passed over with a compare of
    // their own code (an ASCII character folds only to itself or its lower case), and only the
    // others are folded.
    const char32_t first = q[0];
    const char32_t first_upper = (!match_case && first >= 'a' && first <= 'z') ? first - ('a' - 'A') : first;
    const std::size_t n = chars_.size();
    std::size_t state = 0;
    for (std::size_t e = 0; e < n; ++e) {
        if (state == 0) {
            while (e < n) {
                const char32_t raw = chars_[e];
                if (raw < 0x80 ? (raw == first || raw == first_upper) : at(e) == first) break;
                ++e;
            }
            if (e == n) break;
        }
        const char32_t c = at(e);
        while (state > 0 && c != q[state])
            state = fail[state - 1];
        if (c == q[state]) ++state;
        if (state < q.size()) continue;
        const std::size_t s = e + 1 - q.size();
        const bool refused = whole_words && ((s > 0 && is_alnum(at(s - 1))) ||
                                             (e + 1 < chars_.size() && is_alnum(at(e + 1))));
        if (refused) {
            // state equals q.size() here and must drop before the next round reads q[state].
            // Falling back instead of restarting keeps an overlapping candidate alive after a
            // refusal.
            state = fail[state - 1];
            continue;
        }
        // A hit covers whole glyphs, so finding "f" in a ligature returns the entire ligature
        // glyph.
        out.push_back(GlyphRange{glyph_of(s), glyph_of(e) + 1});
        if (out.size() >= limit) break;
        // Accepted matches do not overlap: "aa" is found twice in "aaaa", not three times.
        state = 0;
    }
    return out;
}

} // namespace quorvant_render::text
