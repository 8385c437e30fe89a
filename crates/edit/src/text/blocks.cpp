/*
 * Builds a page's text blocks from its lines, finds a known block again in a list, works out which
 * line each part of an edited text belongs to, and wraps text to a width. To trace lines, words()
 * cuts the old and new text, myers() finds the kept words, replaced() settles the characters
 * between them, and spans_of() joins the result into ranges. Comparison runs on decoded characters
 * while ranges are in bytes, so the decoder's offset table links the two. Nothing is kept between
 * calls.
 */
#include "quorvant_edit/text/blocks.hpp"

#include "quorvant_edit/linebreak.hpp"
#include "quorvant_edit/text/grouping.hpp"
#include "quorvant_edit/text/lines.hpp"

#include "text/chars.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace quorvant_edit::text::blocks {

namespace {

// Tested against the old and the new text separately; one of them above it is enough for
// edited_spans to skip decoding and comparing.
constexpr std::size_t kMaxCompared = 4'000'000; // bytes
// Bounds the memory of myers as well as its time: at 64 it saves at most 65 rounds of 131 numbers
// each.
constexpr std::size_t kMaxEdits = 64;

using interp::is_white;

// The margin lets coordinates that differ by rounding count as the same. A NaN on either side
// fails the test, so a block with such a bound does not match even its own key.
bool near(double a, double b) {
    return std::fabs(a - b) <= 0.01;
}

bool matches(const BlockKey& key, const TextBlock& b) {
    if (b.text != key.text) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!near(b.bounds[i], key.bounds[i])) return false;
    }
    return true;
}

using WordList = std::vector<std::pair<std::size_t, std::size_t>>;

// One step of an edit script over words.
struct Step {
    // A word field that the kind does not use stays at 0, which must not be taken for the first
    // word.
    enum class Kind : std::uint8_t { Equal, Insert, Delete };
    Kind kind;
    std::size_t old_word = 0; // Equal, Delete
    std::size_t new_word = 0; // Equal, Insert
};

// Myers' shortest edit script from `a` to `b` with at most `limit` edits; nothing when none
// fits. Work grows with the words times the limit.
template <class Eq>
std::optional<std::vector<Step>> myers(std::size_t n, std::size_t m, std::size_t limit, Eq&& eq) {
    const auto max_d = static_cast<std::ptrdiff_t>(limit);
    // Diagonal k = x - y can be negative, so it is stored at k + off. The sizes leave a spare slot
    // beyond the outermost diagonals: with max_d 2, off is 3 and the 7 slots hold k from -3 to 3.
    const std::ptrdiff_t off = max_d + 1;
    std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * max_d + 3), 0);
    std::vector<std::vector<std::ptrdiff_t>> trace;
    const auto sn = static_cast<std::ptrdiff_t>(n);
    const auto sm = static_cast<std::ptrdiff_t>(m);
    std::optional<std::ptrdiff_t> found;
    for (std::ptrdiff_t d = 0; d <= max_d && !found; ++d) {
        // Saved before the round changes it, so trace[d] holds the furthest positions after d - 1
        // edits, from which the walk back repeats the same choice.
        trace.push_back(v);
        // Steps of 2 keep to diagonals with the parity of d, so a round reads only values it does
        // not write and v can be updated in place.
        for (std::ptrdiff_t k = -d; k <= d; k += 2) {
            std::ptrdiff_t x = 0;
            // Continues from the neighbour that got further through the old words; a tie goes to
            // the deletion. In round 0 the first test holds and reads the initial zero, which
            // starts the search at x = 0, y = 0.
            if (k == -d || (k != d && v[k - 1 + off] < v[k + 1 + off])) {
                x = v[k + 1 + off]; // a new word inserted
            } else {
                x = v[k - 1 + off] + 1; // an old word deleted
            }
            std::ptrdiff_t y = x - k;
            while (x < sn && y < sm &&
                   eq(static_cast<std::size_t>(x), static_cast<std::size_t>(y))) {
                ++x;
                ++y;
            }
            v[k + off] = x;
            if (x >= sn && y >= sm) {
                found = d;
                break;
            }
        }
    }
    if (!found) return std::nullopt;
    // Walk back through the saved rounds: round d's start is trace[d].
    std::vector<Step> steps;
    std::ptrdiff_t x = sn;
    std::ptrdiff_t y = sm;
    // For old words a b c and new words a x c, found is 2. Round 2 gives Equal (2, 2) and Insert
    // 1, round 1 gives Delete 1, round 0 gives Equal (0, 0), and the reversal puts them in reading
    // order. The choice of prev_k must stay the same as in the search above.
    for (std::ptrdiff_t d = *found; d >= 0; --d) {
        const auto& vd = trace[static_cast<std::size_t>(d)];
        const std::ptrdiff_t k = x - y;
        std::ptrdiff_t prev_k = 0;
        if (d == 0) {
            prev_k = 0;
        } else if (k == -d || (k != d && vd[k - 1 + off] < vd[k + 1 + off])) {
            prev_k = k + 1;
        } else {
            prev_k = k - 1;
        }
        const std::ptrdiff_t prev_x = d == 0 ? 0 : vd[prev_k + off];
        const std::ptrdiff_t prev_y = prev_x - prev_k;
        // Where this round's equal words began: just after its edit, which left x in place for an
        // insert and moved it on by one for a delete.
        const std::ptrdiff_t start_x = d == 0 ? 0 : (prev_k == k + 1 ? prev_x : prev_x + 1);
        while (x > start_x) {
            --x;
            --y;
            steps.push_back(
                {Step::Kind::Equal, static_cast<std::size_t>(x), static_cast<std::size_t>(y)});
        }
        if (d == 0) break;
        if (prev_k == k + 1) {
            steps.push_back({Step::Kind::Insert, 0, static_cast<std::size_t>(prev_y)});
        } else {
            steps.push_back({Step::Kind::Delete, static_cast<std::size_t>(prev_x), 0});
        }
        x = prev_x;
        y = prev_y;
    }
    std::reverse(steps.begin(), steps.end());
    return steps;
}

// Joins neighbouring characters of the same line into one span; lines needs an entry for each
// character. A line that comes back after another one gets a second span.
std::vector<LineSpan> spans_of(const chars::Decoded& chars, std::size_t bytes,
                               const std::vector<std::size_t>& lines) {
    std::vector<LineSpan> out;
    for (std::size_t i = 0; i < chars.chars.size(); ++i) {
        // A character ends where the next one starts, and the last one at the end of the text, so
        // the spans follow each other without gaps.
        const std::size_t end = i + 1 < chars.at.size() ? chars.at[i + 1] : bytes;
        if (!out.empty() && out.back().line == lines[i]) {
            out.back().end = end;
        } else {
            out.push_back({chars.at[i], end, lines[i]});
        }
    }
    return out;
}

} // namespace

BlockKey BlockKey::of(const TextBlock& block) {
    return BlockKey{block.text, block.bounds};
}

// The remembered index is tried first, which also settles duplicates: if blocks 2 and 5 both
// match, a remembered 5 gives 5, while an index past the end falls through to the scan and gives
// 2.
std::optional<std::size_t> BlockKey::find(const BlockKey& key, const std::vector<TextBlock>& blocks,
                                          std::size_t remembered) {
    if (remembered < blocks.size() && matches(key, blocks[remembered])) return remembered;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (matches(key, blocks[i])) return i;
    }
    return std::nullopt;
}

Result<std::vector<TextBlock>> text_blocks(const quorvant_cos::document::Document& doc,
                                           std::uint64_t page) {
    auto lines = lines::text_lines(doc, page);
    if (!lines) return std::unexpected(std::move(lines).error());
    return regions::grouping::group_layout(*lines, true);
}

// A word keeps the white space after it, so the ranges cover the text without gaps: "a  b" gives
// [0, 3) and [3, 4). White space at the very start becomes a word of its own. edited_spans relies
// on this when it tracks only the ends of a changed region.
std::vector<std::pair<std::size_t, std::size_t>> words(std::span<const char32_t> chars) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    if (chars.empty()) return out;
    std::size_t begin = 0;
    for (std::size_t i = 1; i < chars.size(); ++i) {
        if (!is_white(chars[i]) && is_white(chars[i - 1])) {
            out.emplace_back(begin, i);
            begin = i;
        }
    }
    out.emplace_back(begin, chars.size());
    return out;
}

std::vector<std::size_t> replaced(std::span<const char32_t> old_chars,
                                  std::span<const std::size_t> old_lines, std::size_t old_begin,
                                  std::size_t old_end, std::span<const char32_t> new_chars,
                                  std::size_t new_begin, std::size_t new_end) {
    const std::size_t on = old_end - old_begin;
    const std::size_t nn = new_end - new_begin;
    const std::size_t shorter = std::min(on, nn);
    std::size_t p = 0;
    while (p < shorter && old_chars[old_begin + p] == new_chars[new_begin + p])
        ++p;
    std::size_t s = 0;
    // The bound keeps the common end off characters already counted in the common start: from "aa"
    // to "aaa", p is 2 and s stays 0.
    while (s < shorter - p && old_chars[old_end - 1 - s] == new_chars[new_end - 1 - s])
        ++s;
    std::size_t other = 0;
    if (!old_lines.empty()) {
        const std::size_t diff = old_begin + p;
        // A difference at the very start has no character before it, so it takes the first old
        // line.
        other = diff > 0 ? old_lines[std::min(diff - 1, old_lines.size() - 1)] : old_lines[0];
    }
    std::vector<std::size_t> out(nn, other);
    for (std::size_t i = 0; i < p; ++i)
        out[i] = old_lines[old_begin + i];
    for (std::size_t i = 0; i < s; ++i)
        out[nn - 1 - i] = old_lines[old_end - 1 - i];
    return out;
}

std::vector<LineSpan> TextBlock::edited_spans(std::string_view new_text) const {
    if (new_text.empty()) return {};
    if (line_text.size() > kMaxCompared || new_text.size() > kMaxCompared) {
        // Without a comparison the whole text is put on the block's first line.
        return {LineSpan{0, new_text.size(), lines.empty() ? 0 : lines.front()}};
    }
    const chars::Decoded old_chars = chars::decode(line_text);
    const chars::Decoded new_chars = chars::decode(new_text);
    // Each old character's line: the first span ending after it.
    std::vector<std::size_t> old_lines(old_chars.chars.size(), 0);
    {
        std::size_t s = 0;
        for (std::size_t i = 0; i < old_chars.chars.size(); ++i) {
            // Character offsets only grow, so s never has to go back; this needs the spans to be
            // in order. A character past the last span takes that span's line.
            while (s < spans.size() && spans[s].end <= old_chars.at[i])
                ++s;
            old_lines[i] = s < spans.size() ? spans[s].line : spans.empty() ? 0 : spans.back().line;
        }
    }
    const WordList old_words = words(old_chars.chars);
    const WordList new_words = words(new_chars.chars);
    // The trailing white space is part of the comparison, so "end" and "end " count as different
    // words.
    const auto eq = [&](std::size_t a, std::size_t b) {
        const auto [ab, ae] = old_words[a];
        const auto [bb, be] = new_words[b];
        return ae - ab == be - bb &&
               std::equal(old_chars.chars.begin() + static_cast<std::ptrdiff_t>(ab),
                          old_chars.chars.begin() + static_cast<std::ptrdiff_t>(ae),
                          new_chars.chars.begin() + static_cast<std::ptrdiff_t>(bb));
    };
    // Deleting all old words and inserting all new ones always works, so a limit of their sum
    // cannot fail; only the cap of kMaxEdits can leave myers without a script.
    const std::size_t limit = std::min(old_words.size() + new_words.size(), kMaxEdits);
    const auto script = myers(old_words.size(), new_words.size(), limit, eq);

    std::vector<std::size_t> new_lines(new_chars.chars.size(), 0);
    const auto resolve = [&](std::size_t ob, std::size_t oe, std::size_t nb, std::size_t ne) {
        const auto got = replaced(old_chars.chars, old_lines, ob, oe, new_chars.chars, nb, ne);
        std::copy(got.begin(), got.end(), new_lines.begin() + static_cast<std::ptrdiff_t>(nb));
    };
    if (!script) {
        // The whole text becomes one region, so only its common start and end keep their lines
        // exactly.
        resolve(0, old_chars.chars.size(), 0, new_chars.chars.size());
    } else {
        // The pending changed region, in characters.
        std::size_t ob = 0;
        std::size_t oe = 0;
        std::size_t nb = 0;
        std::size_t ne = 0;
        for (const Step& st : *script) {
            switch (st.kind) {
            case Step::Kind::Insert:
                // Moving just the end is enough: words touch each other and the region starts
                // where the last equal word ended, so neighbouring inserts and deletes merge into
                // one replacement.
                ne = new_words[st.new_word].second;
                break;
            case Step::Kind::Delete:
                oe = old_words[st.old_word].second;
                break;
            case Step::Kind::Equal: {
                // The region before this word is settled first, as its bounds are reset below.
                // With nothing pending it is empty on the new side and writes nothing.
                resolve(ob, oe, nb, ne);
                const auto [o0, o1] = old_words[st.old_word];
                const auto [n0, n1] = new_words[st.new_word];
                for (std::size_t i = 0; i < n1 - n0; ++i)
                    new_lines[n0 + i] = old_lines[o0 + i];
                ob = oe = o1;
                nb = ne = n1;
                break;
            }
            }
        }
        // Changes after the last equal word have no Equal step to settle them.
        resolve(ob, oe, nb, ne);
    }
    return spans_of(new_chars, new_text.size(), new_lines);
}

// Fills each line with as many pieces as fit. A piece wider than the limit is not cut but gets a
// line to itself. With a limit of 10 and 2 per character, "aa bb cc" gives "aa bb", exactly 10
// wide, and then "cc".
std::vector<std::string> wrap(std::string_view text, const Measure& measure, double limit) {
    std::vector<std::string> out;
    const chars::Decoded d = chars::decode(text);
    const auto bytes_of = [&](std::size_t from, std::size_t to) {
        const std::size_t b = from < d.at.size() ? d.at[from] : text.size();
        const std::size_t e = to < d.at.size() ? d.at[to] : text.size();
        return text.substr(b, e - b);
    };
    // The ideographic space U+3000 is treated as text, so it is kept as it is, while separators
    // come out as plain spaces.
    const auto separator = [](char32_t c) { return is_white(c) && c != 0x3000; };
    std::size_t i = 0;
    const std::size_t n = d.chars.size();
    while (true) {
        // One piece: up to the next U+000A.
        std::size_t end = i;
        while (end < n && d.chars[end] != U'\n')
            ++end;
        std::string line;
        // The line's width once measured; a line's first piece is never measured alone, so the
        // line is measured whole when its second piece is tried, and grows by its pieces' widths
        // after that (an advance adds up), which keeps a long paragraph linear.
        std::optional<double> width;
        bool only_spaces = true; // the line is empty or holds only spaces
        bool emitted = false;
        std::size_t gap = 0;
        std::size_t k = i;
        while (k < end) {
            if (separator(d.chars[k])) {
                ++gap;
                ++k;
                continue;
            }
            std::size_t w = k;
            while (w < end && !separator(d.chars[w]))
                ++w;
            // Segments of the word [k, w).
            std::size_t seg = k;
            bool first = true;
            while (seg < w) {
                std::size_t seg_end = seg + 1;
                // Grows the segment until linebreak::between allows a break, so a word can wrap
                // inside where its characters permit it.
                while (seg_end < w && !linebreak::between(d.chars[seg_end - 1], d.chars[seg_end]))
                    ++seg_end;
                const std::string_view piece = bytes_of(seg, seg_end);
                // The gap belongs before the word's first segment only; later segments join on
                // directly.
                const std::string spaces(first ? gap : 0, ' ');
                if (only_spaces) {
                    line += spaces;
                    line += piece;
                    width.reset();
                    only_spaces = false;
                } else {
                    const std::string tail = spaces + std::string(piece);
                    const double added = width ? *width + measure(tail) : measure(line + tail);
                    if (added > limit) {
                        out.push_back(std::move(line));
                        emitted = true;
                        // The gap before the piece is dropped at a wrap. The string was moved from
                        // just above, and assign gives it a known value again.
                        line.assign(piece);
                        width.reset();
                    } else {
                        line += spaces;
                        line += piece;
                        width = added;
                    }
                }
                first = false;
                seg = seg_end;
            }
            gap = 0;
            k = w;
        }
        // Spaces at the end of a paragraph are kept without being measured, so they may run past
        // the limit.
        line.append(gap, ' ');
        // An empty paragraph still yields an empty line, so empty text gives one line and "a\n"
        // gives "a" and "".
        if (!line.empty() || !emitted) out.push_back(std::move(line));
        if (end >= n) break;
        i = end + 1;
    }
    return out;
}

} // namespace quorvant_edit::text::blocks
