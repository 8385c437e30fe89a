#pragma once
// CMap text (ISO 32000-1 §9.7.5, Adobe Technical Note #5014): the small tokenizer shared by the
// encoding-CMap and ToUnicode readers, the stretch sweep that turns overlapping code ranges into
// a sorted lookup list, and the encoding-CMap reader.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_fonts::pdf {

// One entry of a stretch list: from `start` up to the next entry's start, the codes lie in the
// range `winner` (an index into the range list) or, without one, in none.
struct Stretch {
    std::uint64_t start = 0;
    std::optional<std::uint32_t> winner;
    friend bool operator==(const Stretch&, const Stretch&) = default;
};

// Sweeps possibly overlapping (lo, hi) ranges into a stretch list; where ranges overlap the
// first-listed wins, or the last-listed when `last_wins`. A pair with hi < lo never wins.
std::vector<Stretch> stretches(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges,
                               bool last_wins);

// Index of the stretch that holds `code` (the last one whose start <= code), or nothing.
std::optional<std::uint32_t> stretch_winner(const std::vector<Stretch>& list, std::uint64_t code);

// Ranges (lo, hi, value) in the order read, with their first-listed-wins stretch list.
template <class T> struct Spans {
    struct Range {
        std::uint32_t lo = 0;
        std::uint32_t hi = 0;
        T value{};
    };
    std::vector<Range> ranges;
    std::vector<Stretch> stretch_list;

    bool empty() const { return ranges.empty(); }

    // Builds the stretch list; call once after the ranges are filled.
    void index() {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
        pairs.reserve(ranges.size());
        for (const auto& r : ranges)
            pairs.emplace_back(r.lo, r.hi);
        stretch_list = stretches(pairs, false);
    }

    // The range that holds the code, or null. The pointer lives as long as this value.
    const Range* find(std::uint32_t code) const {
        const auto w = stretch_winner(stretch_list, code);
        return w && *w < ranges.size() ? &ranges[*w] : nullptr;
    }
};

// One token of a CMap.
struct Tok {
    enum class Kind : std::uint8_t { ArrayOpen, ArrayClose, Word, Hex, BadHex };
    Kind kind = Kind::Word;
    std::string_view word; // Word: a slice of the input
    std::string hex;       // Hex: the string's bytes

    bool is_word(std::string_view w) const { return kind == Kind::Word && word == w; }
};

class Lexer {
  public:
    // The input must outlive the lexer and the words it yields.
    explicit Lexer(std::string_view input) : in_(input) {}
    std::optional<Tok> next();

  private:
    std::string_view in_;
    std::size_t pos_ = 0;
};

// Reads `n` (2 or 3) tokens; nothing when the input ends first or one of them is the word
// `end_word` (which is consumed).
std::optional<std::array<Tok, 3>> entry(Lexer& lexer, std::string_view end_word, std::size_t n);

// A decimal word with at most a leading "+", fitting 32 bits.
std::optional<std::uint32_t> number(const Tok& tok);

// Big-endian value of the bytes, keeping the low 32 bits.
std::uint32_t code_of(std::string_view bytes);

// A codespace range of an encoding CMap: lo and hi have `bytes` bytes each.
struct CodeRange {
    std::size_t bytes = 0;
    std::string lo;
    std::string hi;
    friend bool operator==(const CodeRange&, const CodeRange&) = default;
};

struct EncodingCMap {
    std::vector<CodeRange> code_ranges; // sorted by byte count, stable
    Spans<std::uint32_t> cid_map;       // code ranges to their first CID
};

// Reads the codespace ranges and cid entries of an encoding CMap; never fails.
EncodingCMap parse_cmap(std::string_view text);

} // namespace quorvant_fonts::pdf
