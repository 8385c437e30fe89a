/*
 * Measures, reads and writes text in a PDF font: it splits strings into codes, finds the width of
 * a code, and encodes Unicode text back to the font's bytes. Codes::index prepares the lookup
 * tables that length_at uses to cut codes for Metrics::codes, and it has to run again if the
 * ranges change. encode looks for codes in reverse and in the ToUnicode ranges, and asks shows
 * whether a code from a range really displays the character. cid_of links codes to the CIDs that
 * width and shows look up. Glyph names are turned into text separately by glyph_text.
 */
#include "quorvant_fonts/pdf/metrics.hpp"

#include "quorvant_fonts/std14_metrics.hpp"

#include "quorvant_fonts/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace quorvant_fonts::pdf {

namespace {

#include "glyph_names.inc"

// Does not check for overflow: the callers here pass four to six digits, which fit in 32 bits.
std::optional<std::uint32_t> hex_value(std::string_view digits) {
    std::uint32_t v = 0;
    for (const char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return v;
}

// Surrogates are excluded because they are not characters on their own and have no valid UTF-8
// form.
bool is_scalar(std::uint32_t v) {
    return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF);
}

// Tries the name list, then "uni" with groups of four hex digits, then "u" with four to six
// digits. The binary search needs kGlyphNames sorted by name in byte order. On failure, out is
// left unchanged.
bool component_text(std::string_view comp, std::string& out) {
    const auto it =
        std::lower_bound(kGlyphNames.begin(), kGlyphNames.end(), comp,
                         [](const GlyphName& g, std::string_view n) { return g.name < n; });
    if (it != kGlyphNames.end() && it->name == comp) {
        detail::append_utf8(out, it->code);
        return true;
    }
    if (comp.starts_with("uni") && comp.size() > 3 && (comp.size() - 3) % 4 == 0) {
        // Collected apart from out so that a bad later group leaves nothing behind. "uni00410042"
        // gives "AB".
        std::string text;
        bool ok = true;
        for (std::size_t i = 3; i < comp.size(); i += 4) {
            const auto v = hex_value(comp.substr(i, 4));
            if (!v || !is_scalar(*v)) {
                ok = false;
                break;
            }
            detail::append_utf8(text, *v);
        }
        if (ok) {
            out += text;
            return true;
        }
    }
    if (comp.starts_with('u') && comp.size() >= 5 && comp.size() <= 7) {
        const auto v = hex_value(comp.substr(1));
        if (v && is_scalar(*v)) {
            detail::append_utf8(out, *v);
            return true;
        }
    }
    return false;
}

} // namespace

// Drops everything from the first dot, then joins the texts of the parts between underscores:
// "uni0066_uni0069.alt" gives "fi". One unknown part fails the whole name, and so does a name such
// as ".notdef", where nothing precedes the dot.
std::optional<std::string> glyph_text(std::string_view name_bytes) {
    const std::string name = detail::lossy_utf8(name_bytes);
    std::string_view base = name;
    base = base.substr(0, base.find('.'));
    if (base.empty()) return std::nullopt;
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t us = base.find('_', start);
        if (!component_text(base.substr(start, us - start), out)) return std::nullopt;
        if (us == std::string_view::npos) break;
        start = us + 1;
    }
    return out;
}

// Writes CMap sections that map each listed two-byte code to the same Unicode value, leaving out
// control characters and surrogates. A range stays within one high byte, because a bfrange may
// vary only the last byte of its codes.
std::string identity_to_unicode() {
    std::vector<std::pair<unsigned, unsigned>> ranges = {{0x0020, 0x007E}, {0x00A0, 0x00FF}};
    for (unsigned hi = 0x01; hi <= 0xFF; ++hi) {
        if (hi >= 0xD8 && hi <= 0xDF) continue;
        ranges.emplace_back(hi << 8, (hi << 8) | 0xFF);
    }
    std::string out = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    // A CMap section may hold at most 100 entries. The 249 ranges (2 + 255 - 8) are therefore
    // written as blocks of 100, 100 and 49.
    for (std::size_t i = 0; i < ranges.size(); i += 100) {
        const std::size_t n = std::min<std::size_t>(100, ranges.size() - i);
        out += fmt::format("{} beginbfrange\n", n);
        for (std::size_t k = i; k < i + n; ++k) {
            out += fmt::format("<{:04X}> <{:04X}> <{:04X}>\n", ranges[k].first, ranges[k].second,
                               ranges[k].first);
        }
        out += "endbfrange\n";
    }
    return out;
}

// The lowest code wins whatever the order of the calls, so the outcome does not depend on how the
// candidates are walked.
void keep(std::unordered_map<char32_t, std::uint32_t>& map, char32_t c, std::uint32_t code) {
    auto [it, inserted] = map.emplace(c, code);
    if (!inserted) it->second = std::min(it->second, code);
}

// Bit cid % 64 of word cid / 64 marks a CID: 130 sets bit 2 of word 2. The vector ends at the
// highest CID marked, so readers have to treat an index past its end as unset.
std::vector<std::uint64_t> bit_set_below_64k(const std::vector<std::uint32_t>& cids) {
    std::vector<std::uint64_t> bits;
    for (const std::uint32_t cid : cids) {
        if (cid >= 65536) continue;
        if (bits.size() <= cid / 64) bits.resize(cid / 64 + 1, 0);
        bits[cid / 64] |= std::uint64_t{1} << (cid % 64);
    }
    return bits;
}

// Fills both directions for printable ASCII, code to text and character to code, so that encode
// and the width lookup agree on codes 32 to 126.
Metrics Metrics::fallback() {
    Metrics m;
    m.name = "Helvetica";
    m.std14 = Std14{Std14::Face::Helvetica};
    for (std::uint32_t c = 32; c <= 126; ++c) {
        m.unicode.encoding_texts.emplace(c, std::string(1, static_cast<char>(c)));
        m.reverse.emplace(static_cast<char32_t>(c), c);
    }
    return m;
}

// Returns each code with the number of bytes it took, and the lengths add up to the whole input.
std::vector<CodePart> Metrics::codes(std::string_view bytes) const {
    std::vector<CodePart> out;
    const std::size_t n = bytes.size();
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    switch (code_space.kind) {
    case Codes::Kind::OneByte:
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            out.push_back({byte(i), 1});
        break;
    case Codes::Kind::TwoBytes:
        out.reserve((n + 1) / 2);
        for (std::size_t i = 0; i < n; i += 2) {
            // An odd last byte becomes a one-byte code rather than being dropped: 00 41 42 gives
            // 0x41 with length 2, then 0x42 with length 1.
            if (i + 1 < n)
                out.push_back({static_cast<std::uint32_t>((byte(i) << 8) | byte(i + 1)), 2});
            else
                out.push_back({byte(i), 1});
        }
        break;
    case Codes::Kind::Ranges: {
        std::size_t pos = 0;
        while (pos < n) {
            const std::size_t left = n - pos;
            // At least one byte keeps the loop moving, and at most the bytes left keeps a code cut
            // short at the end of the string inside the input.
            const std::size_t take =
                std::clamp<std::size_t>(code_space.length_at(bytes.substr(pos)), 1, left);
            out.push_back({code_of(bytes.substr(pos, take)), take});
            pos += take;
        }
        break;
    }
    }
    return out;
}

namespace {

// Compares byte by byte, not as one number: for <8140> to <9FFC>, the code 90 20 lies between the
// bounds numerically but does not match, since 20 is below 40. The casts matter where char is
// signed.
bool holds(const CodeRange& r, std::string_view rest) {
    if (r.bytes > rest.size()) return false;
    for (std::size_t j = 0; j < r.bytes; ++j) {
        const auto b = static_cast<std::uint8_t>(rest[j]);
        if (b < static_cast<std::uint8_t>(r.lo[j]) || b > static_cast<std::uint8_t>(r.hi[j]))
            return false;
    }
    return true;
}

bool bit(const std::vector<std::uint64_t>& bits, std::size_t i) {
    return i / 64 < bits.size() && ((bits[i / 64] >> (i % 64)) & 1) != 0;
}

} // namespace

// Builds one bitmap for one-byte codes, one for two-byte codes, and for longer codes a list of
// range indexes per first byte.
void Codes::index() {
    one_byte_.assign(4, 0);
    two_bytes_.assign(1024, 0);
    longer_.assign(256, {});
    // Two-byte ranges are filled row by row through difference counts, so a hostile list of
    // wide ranges costs 256 steps per range rather than 65,536.
    std::vector<std::int32_t> diff(256 * 257, 0);
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const CodeRange& r = ranges[i];
        // A range whose bounds are shorter than its length would be read past their end, so it is
        // left out.
        if (r.bytes == 0 || r.lo.size() < r.bytes || r.hi.size() < r.bytes) continue;
        const auto lo0 = static_cast<std::uint8_t>(r.lo[0]);
        const auto hi0 = static_cast<std::uint8_t>(r.hi[0]);
        if (r.bytes == 1) {
            for (unsigned b = lo0; b <= hi0; ++b)
                one_byte_[b / 64] |= std::uint64_t{1} << (b % 64);
        } else if (r.bytes == 2) {
            const auto lo1 = static_cast<std::uint8_t>(r.lo[1]);
            const auto hi1 = static_cast<std::uint8_t>(r.hi[1]);
            // No second byte fits such a range. Counting it would put the -1 before the +1 and
            // cancel other ranges in between.
            if (lo1 > hi1) continue;
            for (unsigned b = lo0; b <= hi0; ++b) {
                // Each row has 257 columns so that the -1 for a range ending at 0xFF still fits.
                // For second bytes 40 to 7E, the +1 goes to column 40 and the -1 to column 7F.
                ++diff[b * 257 + lo1];
                --diff[b * 257 + hi1 + 1u];
            }
        } else {
            // An identical earlier range already answers for this one.
            std::string key = std::to_string(r.bytes) + ":" + r.lo + ":" + r.hi;
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
            if (seen.size() < 4096) seen.push_back(std::move(key));
            // Indexes are added in list order, so length_at meets the longer ranges in the order
            // they have in ranges.
            for (unsigned b = lo0; b <= hi0; ++b)
                longer_[b].push_back(static_cast<std::uint32_t>(i));
        }
    }
    for (unsigned b0 = 0; b0 < 256; ++b0) {
        std::int32_t run = 0;
        for (unsigned b1 = 0; b1 < 256; ++b1) {
            run += diff[b0 * 257 + b1];
            // The running sum is the number of ranges covering this second byte, so overlapping
            // ranges need no special care.
            if (run > 0) {
                const unsigned v = b0 * 256 + b1;
                two_bytes_[v / 64] |= std::uint64_t{1} << (v % 64);
            }
        }
    }
}

// Gives the length of the code at the start of rest, trying one byte, then two, then the longer
// ranges. Where nothing matches, the first range's length is used; it may exceed what is left, and
// Metrics::codes cuts it down.
std::size_t Codes::length_at(std::string_view rest) const {
    if (ranges.empty() || rest.empty()) return 1;
    // index always gives longer_ 256 entries, so an empty one means it has not run.
    if (longer_.empty()) { // not indexed: walk the list
        for (const auto& r : ranges) {
            if (holds(r, rest)) return r.bytes;
        }
        return ranges.front().bytes;
    }
    const auto b0 = static_cast<std::uint8_t>(rest[0]);
    if (bit(one_byte_, b0)) return 1;
    if (rest.size() >= 2 && bit(two_bytes_, b0 * 256u + static_cast<std::uint8_t>(rest[1])))
        return 2;
    for (const std::uint32_t i : longer_[b0]) {
        if (holds(ranges[i], rest)) return ranges[i].bytes;
    }
    return ranges.front().bytes;
}

// Without a map the code itself is the CID. Otherwise the offset into the range is added to its
// first CID: code 0x41 in a range from 0x20 that starts at CID 1 gives 34. The sum is made in 64
// bits and capped instead of wrapping.
std::optional<std::uint32_t> Metrics::cid_of(std::uint32_t code) const {
    if (cid_map.empty()) return code;
    const auto* r = cid_map.find(code);
    if (!r) return std::nullopt;
    const std::uint64_t value = std::uint64_t{code - r->lo} + r->value;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFF));
}

double Metrics::width(std::uint32_t code) const {
    if (cid) {
        // A code without a CID is measured as CID 0. A width given for the single CID takes
        // precedence over one from a range, and both over the default.
        const std::uint32_t id = cid_of(code).value_or(0);
        double w = default_width;
        if (auto it = single_widths.find(id); it != single_widths.end())
            w = it->second;
        else if (const auto* r = cid_widths.find(id))
            w = r->value;
        return w * scale;
    }
    // The first test keeps the subtraction from going below zero; the second, in 64 bits, rejects
    // codes past the table.
    if (code >= first_char && std::uint64_t{code} - first_char < widths.size())
        return widths[code - first_char] * scale;
    if (std14) {
        std::optional<std::uint32_t> b;
        if (!std14->symbolic()) {
            // The glyph drawn follows the encoding, so a ToUnicode text does not choose it.
            if (const auto it = unicode.encoding_texts.find(code);
                it != unicode.encoding_texts.end()) {
                const char32_t c = detail::single_char(it->second);
                if (c != detail::kNoChar) {
                    if (const auto wb = win_ansi_byte(c)) b = *wb;
                }
            }
        }
        // Symbolic faces come here directly, as do codes without a single-character text in
        // WinAnsi; the code is then used as the table index.
        if (!b && code <= 255) b = code;
        if (b) {
            const auto w = std14_metrics::WIDTHS[std14->index()][*b];
            // Table widths are in thousandths, so 500 gives 0.5, and scale is not applied. A zero
            // entry falls through to the default width.
            if (w != 0) return w / 1000.0;
        }
    }
    return default_width * scale;
}

// True when the code reads as exactly this character and the font data suggests that it has a
// glyph for it.
bool Metrics::shows(std::uint32_t code, char32_t c) const {
    const auto text = unicode.text(code);
    if (!text || detail::single_char(*text) != c) return false;
    if (cid) {
        const auto id = cid_of(code);
        if (!id || *id == 0) return false;
        // A width listed for the CID counts as a sign that the glyph is there. Without one, a font
        // that is not a subset is taken to have it, and a subset is judged by its outlines or,
        // lacking those, by whether a default width was given.
        if (single_widths.contains(*id) || cid_widths.find(*id)) return true;
        if (!subset) return true;
        if (outlines.empty()) return dw_given;
        if (*id / 64 >= outlines.size()) return false;
        return ((outlines[*id / 64] >> (*id % 64)) & 1) != 0;
    }
    if (code >= first_char && std::uint64_t{code} - first_char < widths.size()) {
        // Code 32 is exempt here and from the width test below, since a space draws nothing even
        // when it is present.
        if (code != 32 && code / 64 < undrawn.size() && ((undrawn[code / 64] >> (code % 64)) & 1))
            return false;
        return widths[code - first_char] > 0 || code == 32;
    }
    // Outside the width table, a code counts as shown only if the font has no widths at all and is
    // not a subset.
    return widths.empty() && !subset;
}

// Finds the lowest known code for each distinct character, then writes the codes in text order. A
// single character without a code fails the whole call, so no partial string is returned.
std::optional<std::string> Metrics::encode(std::string_view text) const {
    const std::u32string chars = detail::chars_of(text);
    std::u32string distinct = chars;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());

    std::unordered_map<char32_t, std::uint32_t> found;
    for (const char32_t c : distinct) {
        if (auto it = reverse.find(c); it != reverse.end()) keep(found, c, it->second);
    }
    for (const auto& r : unicode.ranges) {
        // A reversed range would make the span below wrap to a huge number.
        if (r.hi < r.lo) continue;
        const std::uint32_t span = r.hi - r.lo;
        // Callers work out which offset would give the character; this checks that it lies within
        // the range and that shows agrees before the code is kept.
        const auto try_offset = [&](std::uint32_t offset, char32_t t) {
            const std::uint64_t code = std::uint64_t{r.lo} + offset;
            if (offset <= span && code <= 0xFFFFFFFF && shows(static_cast<std::uint32_t>(code), t))
                keep(found, t, static_cast<std::uint32_t>(code));
        };
        // Solving for the offset per character keeps the cost tied to the text rather than to the
        // width of the range.
        for (const char32_t t : distinct) {
            if (r.units.size() == 2 && t >= 0x10000 && t <= 0x10FFFF &&
                r.units[0] == 0xD800 + ((t - 0x10000) >> 10)) {
                // In a pair only the low unit moves with the code. U+1F600 is D83D DE00, so a
                // range starting at D83D DC00 reaches it at offset 0x200.
                const std::uint32_t low = 0xDC00 + ((t - 0x10000) & 0x3FF);
                try_offset((low - r.units[1]) & 0xFFFF, t);
            } else if (r.units.size() == 1 && t == 0xFFFD) {
                // The codes whose unit is a lone surrogate or U+FFFD read as U+FFFD; take the
                // first in code order that the font shows. Their offsets are the surrogate
                // block (two stretches when it wraps past FFFF) and one more, each cut to the
                // range's span: one pass over the range's own candidates, nothing allocated.
                struct Candidates {
                    std::uint32_t lo, hi;
                };
                const std::uint32_t first = (0xD800u - r.units[0]) & 0xFFFF;
                Candidates stretches[3];
                std::size_t count = 0;
                // From unit 0000 the surrogates are the offsets D800 to DFFF, one stretch. From
                // unit DC00, first is FC00 and the block wraps, giving 0 to 3FF and FC00 to FFFF.
                if (first + 0x7FF <= 0xFFFF) {
                    stretches[count++] = {first, first + 0x7FF};
                } else {
                    stretches[count++] = {0, first + 0x7FF - 0x10000};
                    stretches[count++] = {first, 0xFFFF};
                }
                const std::uint32_t fffd = (0xFFFDu - r.units[0]) & 0xFFFF;
                stretches[count++] = {fffd, fffd};
                // Ascending offsets mean ascending codes, so the first one shown is the lowest and
                // the scan can stop there.
                std::sort(stretches, stretches + count,
                          [](const Candidates& x, const Candidates& y) { return x.lo < y.lo; });
                bool taken = false;
                for (std::size_t i = 0; i < count && !taken; ++i) {
                    const std::uint32_t last = std::min(stretches[i].hi, span);
                    for (std::uint32_t off = stretches[i].lo; off <= last && !taken; ++off) {
                        const std::uint64_t code = std::uint64_t{r.lo} + off;
                        if (code > 0xFFFFFFFF) break;
                        if (shows(static_cast<std::uint32_t>(code), t)) {
                            keep(found, t, static_cast<std::uint32_t>(code));
                            taken = true;
                        }
                    }
                }
            } else if (r.units.size() == 1 && t <= 0xFFFF) {
                // A range from code 0x20 with unit 0041 reaches "C" at offset 2, code 0x22. A
                // character below the first unit wraps to a large offset, which the span check
                // then tests.
                try_offset((static_cast<std::uint32_t>(t) - r.units[0]) & 0xFFFF, t);
            }
        }
    }

    // A code has 32 bits, so more than four bytes would shift too far, and zero would write
    // nothing.
    const std::size_t n = std::clamp<std::size_t>(code_bytes, 1, 4);
    std::string out;
    out.reserve(text.size() * n);
    for (const char32_t c : chars) {
        const auto it = found.find(c);
        if (it == found.end()) return std::nullopt;
        // Writes the high byte first, matching how codes reads them: 0x22 in two bytes is 00 22.
        for (std::size_t i = n; i-- > 0;)
            out.push_back(static_cast<char>((it->second >> (8 * i)) & 0xFF));
    }
    return out;
}

} // namespace quorvant_fonts::pdf
