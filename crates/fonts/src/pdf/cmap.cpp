/*
 * Turns the text of a PDF CMap into code-space ranges and a code-to-CID map, and reduces
 * overlapping code ranges to a sorted list for searching. parse_cmap drives one Lexer over the
 * text; at the opening word of a section it lets entry pull operands from that same Lexer up to
 * the closing word, so the read position is the state they share. number and code_of turn the
 * operands into values. Separately, stretches builds the list that stretch_winner searches, and
 * the search relies on its ascending starts.
 */
#include "quorvant_fonts/pdf/cmap.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <queue>

namespace quorvant_fonts::pdf {

// Sweeps over the points where a range starts or has just ended and records the index of the
// winning range at each change. For {0,10} and {5,7} with last_wins, the result is range 0 from 0,
// range 1 from 5, range 0 from 8 and no winner from 11. With last_wins false, range 0 holds from 0
// to 11 without a break.
std::vector<Stretch> stretches(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges,
                               bool last_wins) {
    const std::size_t n = ranges.size();
    std::vector<std::uint32_t> starts(n);
    for (std::size_t i = 0; i < n; ++i)
        starts[i] = static_cast<std::uint32_t>(i);
    std::sort(starts.begin(), starts.end(), [&](std::uint32_t a, std::uint32_t b) {
        return ranges[a].first != ranges[b].first ? ranges[a].first < ranges[b].first : a < b;
    });
    std::vector<std::uint64_t> ends(n);
    // An end is one past the last code, held in 64 bits because a range ending at 0xFFFFFFFF would
    // otherwise wrap to 0.
    for (std::size_t i = 0; i < n; ++i)
        ends[i] = std::uint64_t{ranges[i].second} + 1;
    std::sort(ends.begin(), ends.end());

    // The top of the queue is the range that wins where several are active.
    const auto cmp = [last_wins](std::uint32_t a, std::uint32_t b) {
        return last_wins ? a < b : a > b;
    };
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, decltype(cmp)> active(cmp);

    std::vector<Stretch> out;
    std::size_t si = 0;
    std::size_t ei = 0;
    while (si < n || ei < n) {
        std::uint64_t p = 0;
        if (si < n && ei < n)
            p = std::min<std::uint64_t>(ranges[starts[si]].first, ends[ei]);
        else if (si < n)
            p = ranges[starts[si]].first;
        else
            p = ends[ei];
        // Taking all starts and ends up to p makes the next p strictly greater, so the loop
        // finishes and no two stretches share a start.
        while (si < n && ranges[starts[si]].first <= p)
            active.push(starts[si++]);
        while (ei < n && ends[ei] <= p)
            ++ei;
        // Ended ranges are dropped only once they reach the top, which is enough because the top
        // alone decides. A range whose end lies below its start can never win, as p is already
        // past its end when it is pushed.
        while (!active.empty() && ranges[active.top()].second < p)
            active.pop();
        const std::optional<std::uint32_t> winner =
            active.empty() ? std::nullopt : std::optional<std::uint32_t>(active.top());
        if (out.empty() || out.back().winner != winner) out.push_back({p, winner});
    }
    return out;
}

// The search finds the first stretch that starts after the code, so the one before it covers the
// code. A code below the first stretch has no winner.
std::optional<std::uint32_t> stretch_winner(const std::vector<Stretch>& list, std::uint64_t code) {
    auto it = std::upper_bound(list.begin(), list.end(), code,
                               [](std::uint64_t c, const Stretch& s) { return c < s.start; });
    if (it == list.begin()) return std::nullopt;
    return std::prev(it)->winner;
}

namespace {

bool is_white(char c) {
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

bool is_delim(char c) {
    switch (c) {
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// Skips white space and comments, then cuts one token; nullopt means the input is used up. Every
// branch moves pos_ forward by at least one byte, so callers can loop on it.
std::optional<Tok> Lexer::next() {
    const std::size_t n = in_.size();
    while (pos_ < n) {
        if (is_white(in_[pos_])) {
            ++pos_;
        } else if (in_[pos_] == '%') {
            while (pos_ < n && in_[pos_] != '\n' && in_[pos_] != '\r')
                ++pos_;
        } else {
            break;
        }
    }
    if (pos_ >= n) return std::nullopt;
    const std::size_t start = pos_;
    const char c = in_[pos_];
    Tok tok;
    if (c == '[' || c == ']') {
        ++pos_;
        tok.kind = c == '[' ? Tok::Kind::ArrayOpen : Tok::Kind::ArrayClose;
        return tok;
    }
    // The opening parenthesis is read by the loop itself and brings depth to 1, so "(a(b)c)" ends
    // at its last byte. The byte after a backslash is skipped, which keeps "\)" from closing the
    // string. An unclosed string runs to the end of the input.
    if (c == '(') {
        int depth = 0;
        while (pos_ < n) {
            const char b = in_[pos_++];
            if (b == '\\') {
                if (pos_ < n) ++pos_;
            } else if (b == '(') {
                ++depth;
            } else if (b == ')' && --depth == 0) {
                break;
            }
        }
        tok.word = in_.substr(start, pos_ - start);
        return tok;
    }
    // This test has to come before the hex string branch, which would otherwise take the second
    // "<" for a bad digit.
    if (c == '<' && pos_ + 1 < n && in_[pos_ + 1] == '<') {
        pos_ += 2;
        tok.word = in_.substr(start, 2);
        return tok;
    }
    if (c == '>') {
        pos_ += (pos_ + 1 < n && in_[pos_ + 1] == '>') ? 2 : 1;
        tok.word = in_.substr(start, pos_ - start);
        return tok;
    }
    if (c == ')' || c == '{' || c == '}') {
        ++pos_;
        tok.word = in_.substr(start, 1);
        return tok;
    }
    // A bad digit does not stop the loop: reading on to ">" lets the next token start after the
    // whole string. "<0041>" gives the bytes 00 41, while an empty, unclosed or odd-length string
    // such as "<123>" becomes BadHex.
    if (c == '<') {
        ++pos_;
        bool bad = false;
        bool closed = false;
        int high = -1;
        std::string bytes;
        while (pos_ < n) {
            const char b = in_[pos_++];
            if (b == '>') {
                closed = true;
                break;
            }
            if (is_white(b)) continue;
            const int d = hex_digit(b);
            if (d < 0) {
                bad = true;
            } else if (high < 0) {
                high = d;
            } else {
                bytes.push_back(static_cast<char>(high * 16 + d));
                high = -1;
            }
        }
        if (bad || !closed || high >= 0 || bytes.empty()) {
            tok.kind = Tok::Kind::BadHex;
        } else {
            tok.kind = Tok::Kind::Hex;
            tok.hex = std::move(bytes);
        }
        return tok;
    }
    // The slash stays in the word, so a name "/begincidchar" does not match the section word
    // "begincidchar".
    ++pos_; // the first byte, a "/" included
    while (pos_ < n && !is_white(in_[pos_]) && !is_delim(in_[pos_]))
        ++pos_;
    tok.word = in_.substr(start, pos_ - start);
    return tok;
}

// Reads the n operands of one section entry. The closing word or the end of the input, in whatever
// position, gives nullopt and discards a half-read entry; slots from n on stay default-made. A
// malformed operand still fills its slot, so later entries stay aligned.
std::optional<std::array<Tok, 3>> entry(Lexer& lexer, std::string_view end_word, std::size_t n) {
    std::array<Tok, 3> out;
    for (std::size_t i = 0; i < n && i < 3; ++i) {
        auto t = lexer.next();
        if (!t || t->is_word(end_word)) return std::nullopt;
        out[i] = std::move(*t);
    }
    return out;
}

// Accepts decimal digits with at most one leading plus: "+12" gives 12, while "-1" and "1.5" give
// nullopt. A value above 32 bits, such as 4294967296, fails in from_chars and gives nullopt too.
std::optional<std::uint32_t> number(const Tok& tok) {
    if (tok.kind != Tok::Kind::Word) return std::nullopt;
    std::string_view w = tok.word;
    if (w.starts_with('+')) w.remove_prefix(1);
    if (w.empty()) return std::nullopt;
    for (const char c : w) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint32_t v = 0;
    const auto [ptr, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc{} || ptr != w.data() + w.size()) return std::nullopt;
    return v;
}

// Reads the bytes as a big-endian number, so 01 02 gives 258. Beyond four bytes, the earlier ones
// are shifted out.
std::uint32_t code_of(std::string_view bytes) {
    std::uint32_t v = 0;
    for (const char b : bytes)
        v = (v << 8) | static_cast<std::uint8_t>(b);
    return v;
}

EncodingCMap parse_cmap(std::string_view text) {
    constexpr std::size_t kMaxCodeRanges = 65536;
    constexpr std::size_t kMaxCidEntries = 65536;
    EncodingCMap out;
    Lexer lex(text);
    while (auto tok = lex.next()) {
        if (tok->is_word("begincodespacerange")) {
            while (auto e = entry(lex, "endcodespacerange", 2)) {
                const auto& [lo, hi, unused] = *e;
                // Both bounds need the same length because they are compared byte by byte. Past
                // the cap, entries are still read, so the lexer reaches the closing word, but they
                // are not stored.
                if (lo.kind == Tok::Kind::Hex && hi.kind == Tok::Kind::Hex &&
                    lo.hex.size() == hi.hex.size() && out.code_ranges.size() < kMaxCodeRanges) {
                    out.code_ranges.push_back({lo.hex.size(), lo.hex, hi.hex});
                }
            }
        } else if (tok->is_word("begincidchar")) {
            while (auto e = entry(lex, "endcidchar", 2)) {
                const auto& [src, cid_tok, unused] = *e;
                const auto cid = number(cid_tok);
                if (src.kind == Tok::Kind::Hex && cid &&
                    out.cid_map.ranges.size() < kMaxCidEntries) {
                    // A single code is stored as a range of one, sharing the list and its cap with
                    // the entries of begincidrange.
                    const std::uint32_t code = code_of(src.hex);
                    out.cid_map.ranges.push_back({code, code, *cid});
                }
            }
        } else if (tok->is_word("begincidrange")) {
            while (auto e = entry(lex, "endcidrange", 3)) {
                const auto& [lo, hi, cid_tok] = *e;
                const auto cid = number(cid_tok);
                if (lo.kind == Tok::Kind::Hex && hi.kind == Tok::Kind::Hex && cid &&
                    out.cid_map.ranges.size() < kMaxCidEntries) {
                    out.cid_map.ranges.push_back({code_of(lo.hex), code_of(hi.hex), *cid});
                }
            }
        }
    }
    // Puts shorter codes first and keeps file order among equal lengths, so a walk that takes the
    // first match prefers the shortest code.
    std::stable_sort(out.code_ranges.begin(), out.code_ranges.end(),
                     [](const CodeRange& a, const CodeRange& b) { return a.bytes < b.bytes; });
    out.cid_map.index();
    return out;
}

} // namespace quorvant_fonts::pdf
