#include "quorvant_edit/indic.hpp"

#include "text_order.hpp"

#include <vector>

namespace quorvant_edit::indic {

namespace {

using text_order::Char;

bool consonant(char32_t c) {
    return (c >= 0x0915 && c <= 0x0939) || (c >= 0x0958 && c <= 0x095F) ||
           (c >= 0x0978 && c <= 0x097F) ||                                 // Devanagari
           (c >= 0x0995 && c <= 0x09B9) || (c >= 0x09DC && c <= 0x09DF) || // Bengali
           (c >= 0x0A15 && c <= 0x0A39) || (c >= 0x0A59 && c <= 0x0A5E) || // Gurmukhi
           (c >= 0x0A95 && c <= 0x0AB9) ||                                 // Gujarati
           (c >= 0x0B15 && c <= 0x0B39) || (c >= 0x0B5C && c <= 0x0B5F) || // Oriya
           (c >= 0x0B95 && c <= 0x0BB9) ||                                 // Tamil
           (c >= 0x0C15 && c <= 0x0C39) || (c >= 0x0C58 && c <= 0x0C5A) || // Telugu
           (c >= 0x0C95 && c <= 0x0CB9) || c == 0x0CDE ||                  // Kannada
           (c >= 0x0D15 && c <= 0x0D3A);                                   // Malayalam
}

bool nukta(char32_t c) {
    return c == 0x093C || c == 0x09BC || c == 0x0A3C || c == 0x0ABC || c == 0x0B3C;
}

bool virama(char32_t c) {
    return c == 0x094D || c == 0x09CD || c == 0x0A4D || c == 0x0ACD || c == 0x0B4D || c == 0x0BCD ||
           c == 0x0C4D || c == 0x0CCD || c == 0x0D4D;
}

bool joiner(char32_t c) {
    return c == 0x200C || c == 0x200D;
}

bool pre_base(char32_t c) {
    return c == 0x093F || c == 0x09BF || c == 0x09C7 || c == 0x09C8 || c == 0x0A3F || c == 0x0ABF ||
           c == 0x0B3F || (c >= 0x0BC6 && c <= 0x0BC8) || (c >= 0x0D46 && c <= 0x0D48);
}

// Candrabindu, anusvara and visarga of the North Indian scripts.
bool travels(char32_t c) {
    return (c >= 0x0901 && c <= 0x0903) || (c >= 0x0981 && c <= 0x0983) ||
           (c >= 0x0A01 && c <= 0x0A03) || (c >= 0x0A81 && c <= 0x0A83) ||
           (c >= 0x0B01 && c <= 0x0B03);
}

struct Decoded {
    std::vector<Char> chars;
    std::u32string code;
};

Decoded decoded(std::string_view text) {
    Decoded d;
    d.chars = text_order::decode(text);
    d.code.reserve(d.chars.size());
    for (const Char& ch : d.chars)
        d.code.push_back(ch.c);
    return d;
}

// After the pre-base sign at `i` and the travelling signs that follow it.
std::size_t after_sign(std::u32string_view c, std::size_t i) {
    std::size_t f = i + 1;
    while (f < c.size() && travels(c[f]))
        ++f;
    return f;
}

// The original bytes of characters [from, to).
void copy(std::string& out, std::string_view text, const std::vector<Char>& chars, std::size_t from,
          std::size_t to) {
    if (from >= to) return;
    out.append(text.substr(chars[from].begin, chars[to - 1].end - chars[from].begin));
}

} // namespace

std::size_t cluster_end(std::u32string_view c, std::size_t start) {
    if (start >= c.size() || !consonant(c[start])) return start;
    std::size_t i = start;
    for (;;) {
        ++i; // the consonant
        if (i < c.size() && nukta(c[i])) ++i;
        if (i >= c.size() || !virama(c[i])) return i;
        ++i;
        if (i < c.size() && joiner(c[i])) ++i;
        if (i >= c.size() || !consonant(c[i])) return i;
    }
}

std::string to_visual(std::string_view logical) {
    const Decoded d = decoded(logical);
    const std::u32string_view c = d.code;
    std::string out;
    out.reserve(logical.size());
    std::size_t i = 0;
    while (i < c.size()) {
        if (!consonant(c[i])) {
            copy(out, logical, d.chars, i, i + 1);
            ++i;
            continue;
        }
        const std::size_t e = cluster_end(c, i);
        if (e < c.size() && pre_base(c[e])) {
            const std::size_t f = after_sign(c, e);
            copy(out, logical, d.chars, e, f);
            copy(out, logical, d.chars, i, e);
            i = f;
        } else {
            copy(out, logical, d.chars, i, e);
            i = e;
        }
    }
    return out;
}

std::string to_logical(std::string_view visual) {
    const Decoded d = decoded(visual);
    const std::u32string_view c = d.code;
    std::string out;
    out.reserve(visual.size());
    std::size_t i = 0;
    while (i < c.size()) {
        if (!pre_base(c[i])) {
            copy(out, visual, d.chars, i, i + 1);
            ++i;
            continue;
        }
        const std::size_t b = after_sign(c, i);
        const std::size_t e = cluster_end(c, b);
        if (e > b) {
            copy(out, visual, d.chars, b, e);
            copy(out, visual, d.chars, i, b);
            i = e;
        } else {
            copy(out, visual, d.chars, i, i + 1);
            ++i;
        }
    }
    return out;
}

} // namespace quorvant_edit::indic
