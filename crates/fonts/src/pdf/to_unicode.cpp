/*
 * Turns the text of a ToUnicode CMap into a map from character codes to UTF-8 text and answers
 * lookups in it. `parse_to_unicode` stores single codes as explicit entries and keeps ranges
 * unexpanded, numbering both from one counter so that a later definition can win over an earlier
 * one. `Unicode::index` then builds the lookup tables that `Unicode::text` relies on, so it must
 * run again after ranges or explicit entries change. A shared allowance bounds how much one CMap
 * can add.
 */
#include "quorvant_fonts/pdf/to_unicode.hpp"

#include "quorvant_fonts/utf8.hpp"

#include <algorithm>

namespace quorvant_fonts::pdf {

namespace {

// Budget for one `parse_to_unicode` call. An explicit entry costs 1 and a range 2, so it covers at
// most 1,048,576 single codes or 524,288 ranges.
constexpr std::uint32_t kAllowance = 1048576;
// Longer destination strings are cut to this many UTF-16 units, which is 512 bytes.
constexpr std::size_t kMaxUnits = 256;
// Marks a code in `dense` that no range covers.
constexpr std::uint32_t kNoRange = 0xFFFFFFFF;

} // namespace

// Pairs bytes big-endian and treats a missing last low byte as zero: 00 41 42 gives 0x0041 and
// 0x4200.
std::vector<std::uint16_t> code_units(std::string_view bytes) {
    std::vector<std::uint16_t> units;
    const std::size_t n = std::min(bytes.size(), kMaxUnits * 2);
    units.reserve((n + 1) / 2);
    for (std::size_t i = 0; i < n; i += 2) {
        const auto hi = static_cast<std::uint8_t>(bytes[i]);
        const auto lo = i + 1 < n ? static_cast<std::uint8_t>(bytes[i + 1]) : std::uint8_t{0};
        units.push_back(static_cast<std::uint16_t>((hi << 8) | lo));
    }
    return units;
}

std::string decode_units(const std::vector<std::uint16_t>& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint16_t u = units[i];
        if (u < 0xD800 || u > 0xDFFF) {
            detail::append_utf8(out, u);
        } else if (u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                   units[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. A
            // surrogate without its partner becomes the replacement character instead.
            detail::append_utf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) +
                                         (char32_t{units[i + 1]} - 0xDC00));
            ++i;
        } else {
            detail::append_utf8(out, detail::kReplacement);
        }
    }
    return out;
}

std::string utf16(std::string_view bytes) {
    return decode_units(code_units(bytes));
}

// Adds the code's distance from `lo` to the last unit before decoding, so it also works on the low
// half of a surrogate pair. With `lo` 0x20 and unit 0x0041, code 0x22 gives 0x0043, "C". The sum
// wraps within 16 bits without a carry into the unit before, and `hi` is not checked here.
std::string BfRange::text_at(std::uint32_t code) const {
    const std::uint32_t offset = code < lo ? 0 : code - lo;
    std::vector<std::uint16_t> u = units;
    if (!u.empty()) u.back() = static_cast<std::uint16_t>((u.back() + offset) & 0xFFFF);
    return decode_units(u);
}

// A repeated code replaces the earlier entry and takes a newer order number, but still uses up
// allowance. On false nothing has been changed.
bool add_explicit(std::unordered_map<std::uint32_t, Explicit>& map, std::uint32_t& allowance,
                  std::uint32_t& counter, std::uint32_t code, std::string text) {
    if (allowance < 1) return false;
    allowance -= 1;
    map[code] = Explicit{++counter, std::move(text)};
    return true;
}

bool add_range(std::vector<BfRange>& ranges, std::uint32_t& allowance, std::uint32_t& counter,
               std::uint32_t lo, std::uint32_t hi, std::vector<std::uint16_t> units) {
    if (allowance < 2) return false;
    allowance -= 2;
    ranges.push_back(BfRange{std::move(units), lo, hi, ++counter});
    return true;
}

void Unicode::index() {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    pairs.reserve(ranges.size());
    for (const auto& r : ranges)
        pairs.emplace_back(r.lo, r.hi);
    stretch_list = stretches(pairs, true);

    dense.clear();
    for (std::size_t i = 0; i < stretch_list.size(); ++i) {
        const auto& s = stretch_list[i];
        if (s.start >= 65536 || !s.winner) continue;
        // A stretch reaches to the start of the next one, or to the end of the table if it is the
        // last. With starts 32 and 127, the first fills `dense` from 32 to 126.
        const std::uint64_t end = std::min<std::uint64_t>(
            i + 1 < stretch_list.size() ? stretch_list[i + 1].start : 65536, 65536);
        if (dense.size() < end) dense.resize(end, kNoRange);
        std::fill(dense.begin() + static_cast<std::ptrdiff_t>(s.start),
                  dense.begin() + static_cast<std::ptrdiff_t>(end), *s.winner);
    }

    explicit_bits.clear();
    for (const auto& [code, e] : explicit_map) {
        if (code >= 65536) continue;
        const std::size_t word = code / 64;
        if (explicit_bits.size() <= word) explicit_bits.resize(word + 1, 0);
        // One bit per code lets `text` skip the hash lookup for codes without an explicit entry:
        // code 70 is bit 6 of word 1.
        explicit_bits[word] |= std::uint64_t{1} << (code % 64);
    }
}

// Codes below 65,536 use the flat tables, higher ones search the stretches and the hash map.
// Encoding texts are consulted only when neither a range nor an explicit entry exists.
std::optional<std::string> Unicode::text(std::uint32_t code) const {
    std::optional<std::uint32_t> range;
    if (code < 65536) {
        if (code < dense.size() && dense[code] != kNoRange) range = dense[code];
    } else {
        range = stretch_winner(stretch_list, code);
    }
    if (range && *range >= ranges.size()) range.reset();

    const Explicit* exp = nullptr;
    const bool search = code >= 65536 || (code / 64 < explicit_bits.size() &&
                                          ((explicit_bits[code / 64] >> (code % 64)) & 1) != 0);
    if (search) {
        if (auto it = explicit_map.find(code); it != explicit_map.end()) exp = &it->second;
    }
    if (range && exp) {
        // The definition read later wins: a range numbered 3 loses to an explicit entry numbered
        // 5.
        if (ranges[*range].order >= exp->order) return ranges[*range].text_at(code);
        return exp->text;
    }
    if (exp) return exp->text;
    if (range) return ranges[*range].text_at(code);
    if (auto it = encoding_texts.find(code); it != encoding_texts.end()) return it->second;
    return std::nullopt;
}

// Adds to `map` without clearing it.
void parse_to_unicode(std::string_view text, Unicode& map) {
    std::uint32_t allowance = kAllowance;
    std::uint32_t counter = 0;
    Lexer lex(text);
    bool full = false;
    while (!full) {
        auto tok = lex.next();
        if (!tok) break;
        if (tok->is_word("beginbfchar")) {
            while (auto e = entry(lex, "endbfchar", 2)) {
                const auto& [src, dst, unused] = *e;
                if (src.kind != Tok::Kind::Hex || dst.kind != Tok::Kind::Hex) continue;
                if (!add_explicit(map.explicit_map, allowance, counter, code_of(src.hex),
                                  utf16(dst.hex))) {
                    full = true;
                    break;
                }
            }
        } else if (tok->is_word("beginbfrange")) {
            while (!full) {
                auto e = entry(lex, "endbfrange", 3);
                if (!e) break;
                const auto& [lo_tok, hi_tok, dst] = *e;
                // A malformed bound ends the section; its remaining tokens are skipped by the
                // outer loop up to the next begin word.
                if (lo_tok.kind != Tok::Kind::Hex || hi_tok.kind != Tok::Kind::Hex) break;
                const std::uint32_t lo = code_of(lo_tok.hex);
                const std::uint32_t hi = code_of(hi_tok.hex);
                if (dst.kind == Tok::Kind::Hex) {
                    // A reversed range, or one of more than 65,536 codes, is dropped and reading
                    // goes on with the next entry.
                    if (hi < lo || hi - lo > 65535) continue;
                    // A range of a single code is stored as an explicit entry, which costs half as
                    // much.
                    const bool ok = lo == hi ? add_explicit(map.explicit_map, allowance, counter,
                                                            lo, utf16(dst.hex))
                                             : add_range(map.ranges, allowance, counter, lo, hi,
                                                         code_units(dst.hex));
                    if (!ok) full = true;
                } else if (dst.kind == Tok::Kind::ArrayOpen) {
                    // Array elements are explicit mappings of consecutive codes from lo.
                    std::uint64_t code = lo;
                    // For <20> <22> [<0041> <0042> <0043>] the codes 0x20 to 0x22 become A, B and
                    // C. Elements beyond `hi` are read but ignored, so that the lexer still
                    // arrives at the closing bracket. The 64-bit `code` can pass 0xFFFFFFFF
                    // without wrapping.
                    while (auto t = lex.next()) {
                        if (t->kind == Tok::Kind::ArrayClose) break;
                        if (hi < lo || code > hi) continue;
                        if (t->kind == Tok::Kind::Hex &&
                            !add_explicit(map.explicit_map, allowance, counter,
                                          static_cast<std::uint32_t>(code), utf16(t->hex))) {
                            full = true;
                            break;
                        }
                        // An element that is not a hex string also uses up its code, so the ones
                        // after it stay aligned.
                        ++code;
                    }
                }
            }
        }
    }
    // Runs after an early stop too, so the entries read before the allowance ran out can be looked
    // up.
    map.index();
}

} // namespace quorvant_fonts::pdf
