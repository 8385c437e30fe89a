/*
 * Turns loosely written font names into a standard PDF font, measures text in it, and produces the
 * bytes and line breaks for showing that text. Characters are read one at a time through
 * next_char, and the WinAnsi measuring and encoding paths make the same substitutions, so a
 * computed width belongs to the bytes written. Line wrapping takes its measure as a function and
 * defaults to Helvetica. The only shared state is a table of Inter advances, filled on first use
 * and only read afterwards.
 */
#include "quorvant_fonts/std14.hpp"

#include "quorvant_fonts/morvo.hpp"
#include "quorvant_fonts/std14_metrics.hpp"

#include "sfnt.hpp"
#include "quorvant_fonts/utf8.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace quorvant_fonts::std14 {

using detail::append_utf8;
using detail::next_char;

std::string_view Std14::base_font() const {
    return std14_metrics::BASE_FONTS[index()];
}

// The flag beside the font is true when a generic word such as "mono", "serif" or "roman" picked
// the family, and false when the family's own name did. A name with no known word gives nullopt.
std::optional<std::pair<Std14, bool>> Std14::recognise(std::string_view name) {
    // Cuts a subset prefix: "ABCDEF+Arial" is matched as "Arial".
    if (const auto plus = name.rfind('+'); plus != std::string_view::npos)
        name.remove_prefix(plus + 1);
    // Only ASCII letters and digits survive, in lower case, so "Times New Roman" and
    // "Times-New-Roman" both become "timesnewroman".
    std::string n;
    for (const char ch : name) {
        if (ch >= 'A' && ch <= 'Z')
            n.push_back(static_cast<char>(ch - 'A' + 'a'));
        else if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
            n.push_back(ch);
    }
    const auto has = [&n](std::string_view w) { return n.find(w) != std::string::npos; };
    const bool bold = has("bold");
    const bool slanted = has("italic") || has("oblique");
    const auto family = [&](int fam, bool alias) {
        // Relies on Face listing each family of four as regular, bold, slanted, bold slanted.
        // "Courier-BoldOblique" has family 2, so 4*2 + 2 + 1 = 11.
        const int idx = 4 * fam + 2 * (slanted ? 1 : 0) + (bold ? 1 : 0);
        return std::make_optional(std::pair{Std14{static_cast<Face>(idx)}, alias});
    };
    // The order of these tests decides names holding several words. "TimesNewRoman" must meet
    // "times" before "roman" or it would be flagged as an alias, and "DejaVuSansMono" reaches
    // "mono" before anything looks at "sans".
    if (has("symbol")) return std::pair{Std14{Face::Symbol}, false};
    if (has("zapf") || has("dingbat")) return std::pair{Std14{Face::ZapfDingbats}, false};
    if (has("courier")) return family(2, false);
    if (has("mono")) return family(2, true);
    if (has("times")) return family(1, false);
    if (has("serif") && !has("sans")) return family(1, true);
    if (has("roman")) return family(1, true);
    if (has("helvetica") || has("arial")) return family(0, false);
    return std::nullopt;
}

// Table widths are thousandths of the font size, summed as integers and scaled once, so rounding
// does not build up per character. A width of 500 at size 12 gives 6.
double Std14::text_width(std::string_view text, double size) const {
    const auto& row = std14_metrics::WIDTHS[index()];
    std::uint64_t sum = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = next_char(text, pos);
        // Must stay the same substitution as in win_ansi: a tab counts as a space (32), and a
        // character with no WinAnsi byte as "?" (63).
        const std::uint8_t b = c == U'\t' ? 32 : win_ansi_byte(c).value_or(63);
        sum += row[b];
    }
    return static_cast<double>(sum) * size / 1000.0;
}

std::optional<std::uint8_t> win_ansi_byte(char32_t c) {
    // These two ranges have equal code point and byte values. U+0080 to U+009F are left out
    // because bytes 128 to 159 mean other characters here: 128 is the euro sign, U+20AC.
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
    switch (c) {
    case 0x20AC:
        return 128;
    case 0x201A:
        return 130;
    case 0x0192:
        return 131;
    case 0x201E:
        return 132;
    case 0x2026:
        return 133;
    case 0x2020:
        return 134;
    case 0x2021:
        return 135;
    case 0x02C6:
        return 136;
    case 0x2030:
        return 137;
    case 0x0160:
        return 138;
    case 0x2039:
        return 139;
    case 0x0152:
        return 140;
    case 0x017D:
        return 142;
    case 0x2018:
        return 145;
    case 0x2019:
        return 146;
    case 0x201C:
        return 147;
    case 0x201D:
        return 148;
    case 0x2022:
        return 149;
    case 0x2013:
        return 150;
    case 0x2014:
        return 151;
    case 0x02DC:
        return 152;
    case 0x2122:
        return 153;
    case 0x0161:
        return 154;
    case 0x203A:
        return 155;
    case 0x0153:
        return 156;
    case 0x017E:
        return 158;
    case 0x0178:
        return 159;
    default:
        return std::nullopt;
    }
}

std::string win_ansi(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = next_char(text, pos);
        const std::uint8_t b = c == U'\t' ? 32 : win_ansi_byte(c).value_or(63);
        out.push_back(static_cast<char>(b));
    }
    return out;
}

// Every parenthesis is escaped, so unbalanced ones cannot end the string early. Line ends are
// escaped because a PDF reader would take a raw CR inside a string as LF.
std::string literal(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 2);
    out.push_back('(');
    for (const char b : bytes) {
        switch (b) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '(':
        case ')':
        case '\\':
            out.push_back('\\');
            out.push_back(b);
            break;
        default:
            out.push_back(b);
        }
    }
    out.push_back(')');
    return out;
}

double helvetica_width(std::string_view text, double size) {
    return Std14{Std14::Face::Helvetica}.text_width(text, size);
}

// Estimates width without a CJK font: half an em for halfwidth forms, a full em for wide
// characters, and Helvetica for the rest. At size 10 a halfwidth katakana adds 5 and an ideograph
// 10.
double cjk_width(std::string_view text, double size) {
    double total = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = next_char(text, pos);
        const auto in = [c](char32_t lo, char32_t hi) { return c >= lo && c <= hi; };
        if (in(0xFF61, 0xFFDC) || in(0xFFE8, 0xFFEE)) {
            total += 0.5 * size;
        } else if (in(0x1100, 0x115F) || in(0x2E80, 0x303E) || in(0x3041, 0x33FF) ||
                   in(0x3400, 0x4DBF) || in(0x4E00, 0x9FFF) || in(0xA000, 0xA4CF) ||
                   in(0xAC00, 0xD7A3) || in(0xF900, 0xFAFF) || in(0xFE30, 0xFE4F) ||
                   in(0xFF00, 0xFF60) || in(0xFFE0, 0xFFE6) || in(0x20000, 0x3FFFD)) {
            total += size;
        } else {
            total += helvetica_width(text.substr(start, pos - start), size);
        }
    }
    return total;
}

namespace {

struct InterAdvances {
    unsigned units_per_em = 1;
    std::unordered_map<char32_t, std::uint32_t> advance;
};

// call_once makes racing first callers wait until the table is complete. If the face cannot be
// opened the table stays empty with 1 unit per em, and the attempt is not repeated.
const InterAdvances& inter_advances() {
    static InterAdvances table;
    static std::once_flag once;
    std::call_once(once, [] {
        auto face = detail::Sfnt::borrow(morvo::INTER_REGULAR_FACE.data);
        if (!face) return;
        // Zero becomes 1 because inter_width divides by this value.
        table.units_per_em = face->units_per_em() == 0 ? 1 : face->units_per_em();
        face->for_each_unicode([&](char32_t c, std::uint32_t g) {
            table.advance.emplace(c, face->advance(g).value_or(0));
        });
    });
    return table;
}

} // namespace

// A character the face does not map adds nothing here, whereas text_width charges it as "?".
double inter_width(std::string_view text, double size) {
    const auto& t = inter_advances();
    std::uint64_t units = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (auto it = t.advance.find(next_char(text, pos)); it != t.advance.end())
            units += it->second;
    }
    return static_cast<double>(units) * size / static_cast<double>(t.units_per_em);
}

std::vector<std::string> wrap(std::string_view text, double size, double max_width) {
    return wrap_with(text, size, max_width, helvetica_width);
}

namespace {

// False for an empty line and for one made only of Unicode white space, which includes the
// no-break space.
bool has_visible(std::string_view line) {
    std::size_t pos = 0;
    while (pos < line.size()) {
        const char32_t c = next_char(line, pos);
        if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE)) return true;
    }
    return false;
}

} // namespace

// Breaks greedily at spaces, and inside a word only when the word does not fit on the current
// line. Runs of spaces are kept while they fit, since each extra space yields an empty word. Empty
// text gives one empty line.
std::vector<std::string> wrap_with(std::string_view text, double size, double max_width,
                                   const WidthFn& width) {
    const double space_width = width(" ", size);
    std::string norm;
    norm.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops the CR of a CRLF pair so that it breaks once; a lone CR or LF still breaks by
        // itself.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        norm.push_back(text[i]);
    }
    std::vector<std::string> lines;
    // A view into norm, which must therefore stay unchanged from here on.
    std::string_view rest = norm;
    while (true) {
        const std::size_t brk = rest.find_first_of("\r\n");
        const std::string_view para = rest.substr(0, brk);
        std::string line;
        double line_width = 0;
        bool holds_word = false;
        std::size_t wstart = 0;
        while (true) {
            const std::size_t wend = para.find(' ', wstart);
            const std::string_view word = para.substr(wstart, wend - wstart);
            const double w = width(word, size);
            const double needed = holds_word ? line_width + space_width + w : w;
            if (needed <= max_width) {
                if (holds_word) line.push_back(' ');
                line += word;
                line_width = needed;
                holds_word = true;
            } else {
                // The word does not fit: the line so far is emitted unless blank, and the word
                // restarts by character. If each character is 5 wide and the limit is 20, "ab
                // cdefg" gives "ab", "cdef" and "g".
                if (has_visible(line)) lines.push_back(line);
                line.clear();
                line_width = 0;
                holds_word = false;
                std::size_t pos = 0;
                while (pos < word.size()) {
                    const std::size_t start = pos;
                    next_char(word, pos);
                    const std::string_view ch = word.substr(start, pos - start);
                    const double c = width(ch, size);
                    // The emptiness test lets a character wider than max_width stand alone on a
                    // line instead of pushing an empty line before it.
                    if (!line.empty() && line_width + c > max_width) {
                        lines.push_back(line);
                        line.clear();
                        line_width = 0;
                    }
                    line += ch;
                    line_width += c;
                    holds_word = true;
                }
            }
            if (wend == std::string_view::npos) break;
            wstart = wend + 1;
        }
        // Pushed even when empty, so a blank paragraph keeps its line: "a\n\nb" gives three lines.
        lines.push_back(line);
        if (brk == std::string_view::npos) break;
        rest.remove_prefix(brk + 1);
    }
    return lines;
}

// Accepts only horizontal Unicode CMaps, and the first piece between dashes that exactly names an
// encoding decides: "UniJIS-UTF16-H" gives Utf16. Names ending in "-V" are refused.
std::optional<UnicodeCMap> UnicodeCMap::from_name(std::string_view name) {
    if (name.size() < 3 || detail::lossy_utf8(name) != name) return std::nullopt;
    if (!name.starts_with("Uni") || !name.ends_with("-H")) return std::nullopt;
    std::size_t start = 0;
    while (true) {
        const std::size_t dash = name.find('-', start);
        const std::string_view piece = name.substr(start, dash - start);
        if (piece == "UCS2") return UnicodeCMap{Form::Ucs2};
        if (piece == "UTF16") return UnicodeCMap{Form::Utf16};
        if (piece == "UTF8") return UnicodeCMap{Form::Utf8};
        if (piece == "UTF32") return UnicodeCMap{Form::Utf32};
        if (dash == std::string_view::npos) return std::nullopt;
        start = dash + 1;
    }
}

std::string UnicodeCMap::encode(std::string_view text) const {
    std::string out;
    out.reserve(text.size() * 2);
    // High byte first, as the two-byte and four-byte forms need.
    const auto put16 = [&out](std::uint32_t u) {
        out.push_back(static_cast<char>((u >> 8) & 0xFF));
        out.push_back(static_cast<char>(u & 0xFF));
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = next_char(text, pos);
        if (c == U'\t') c = U' ';
        switch (form) {
        case Form::Ucs2:
            // UCS-2 has no surrogate pairs, so a character above U+FFFF becomes "?".
            put16(c > 0xFFFF ? 0x3F : c);
            break;
        case Form::Utf16:
            if (c > 0xFFFF) {
                // For U+20BB7, v is 0x10BB7, which gives the pair D842 DFB7.
                const std::uint32_t v = c - 0x10000;
                put16(0xD800 + (v >> 10));
                put16(0xDC00 + (v & 0x3FF));
            } else {
                put16(c);
            }
            break;
        case Form::Utf8:
            append_utf8(out, c);
            break;
        case Form::Utf32:
            put16(c >> 16);
            put16(c & 0xFFFF);
            break;
        }
    }
    return out;
}

} // namespace quorvant_fonts::std14
