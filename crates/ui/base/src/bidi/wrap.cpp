// Paragraph directions by UAX #9 (P1–P3) through ICU, and the greedy word wrap.

#include "quorvant_ui/bidi/bidi.hpp"

#include <unicode/ubidi.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <memory>

namespace quorvant_ui::bidi {
namespace {

// One character of the input: its scalar value and where its bytes start.
struct Char {
    char32_t cp;
    std::uint32_t at;
};

// Decodes UTF-8; each byte of a broken sequence becomes one U+FFFD of its own.
std::vector<Char> decode(std::string_view s) {
    std::vector<Char> out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        // Zero marks a byte that cannot start a character: a stray continuation byte, C0, C1 or
        // anything from F5 up.
        std::size_t len = 0;
        char32_t cp = 0;
        if (b0 < 0x80) {
            len = 1;
            cp = b0;
        } else if (b0 >= 0xC2 && b0 < 0xE0) {
            len = 2;
            cp = b0 & 0x1Fu;
        } else if (b0 >= 0xE0 && b0 < 0xF0) {
            len = 3;
            cp = b0 & 0x0Fu;
        } else if (b0 >= 0xF0 && b0 < 0xF5) {
            len = 4;
            cp = b0 & 0x07u;
        }
        // The length test comes first, so a sequence cut off by the end of the text is broken and
        // `s[i + k]` stays in bounds.
        bool ok = len > 0 && i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (b & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are broken too.
        if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp <= 0xDFFF))) {
            ok = false;
        }
        if (!ok) {
            // Only one byte is skipped, so decoding picks up again at the next one: E2 82 41 gives
            // U+FFFD at 0, U+FFFD at 1 and "A" at 2.
            out.push_back({0xFFFD, static_cast<std::uint32_t>(i)});
            ++i;
            continue;
        }
        out.push_back({cp, static_cast<std::uint32_t>(i)});
        i += len;
    }
    return out;
}

// The characters that end a paragraph. U+001C to U+001E are not White_Space, so `wrap` has to
// strip them from a paragraph's end or they would count as part of a word.
bool is_separator(char32_t c) {
    return c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2029 || (c >= 0x1C && c <= 0x1E);
}

// The Unicode White_Space property.
bool is_white(char32_t c) {
    // The no-break spaces U+00A0 and U+202F belong to the property, so `wrap` breaks lines at them
    // as at a plain space.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// A half-open range that still includes the paragraph's closing separator; `wrap` trims it.
struct Paragraph {
    std::size_t begin, end;  // indices into the characters
    bool rtl;
};

struct BidiDeleter {
    void operator()(UBiDi* b) const { ubidi_close(b); }
};

// The paragraphs and their base directions, with no direction imposed from outside.
std::vector<Paragraph> paragraphs(const std::vector<Char>& chars) {
    std::u16string units;
    // ICU answers in UTF-16 units while the rest of the file counts characters. For "a", U+1F600,
    // "b" the units number 4 and this holds 0, 1, 1, 2, then the end entry 3.
    std::vector<std::size_t> char_of;  // the character each UTF-16 unit belongs to
    units.reserve(chars.size());
    char_of.reserve(chars.size() + 1);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i].cp;
        if (c > 0xFFFF) {
            units.push_back(static_cast<char16_t>(U16_LEAD(c)));
            units.push_back(static_cast<char16_t>(U16_TRAIL(c)));
            char_of.insert(char_of.end(), {i, i});
        } else {
            units.push_back(static_cast<char16_t>(c));
            char_of.push_back(i);
        }
    }
    // The last paragraph's limit equals the number of units, so the lookup needs this one entry
    // past the end.
    char_of.push_back(chars.size());
    std::vector<Paragraph> out;
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, BidiDeleter> bidi(ubidi_openSized(static_cast<int32_t>(units.size()), 0, &err));
    if (U_SUCCESS(err)) {
        // The default level takes each paragraph's direction from its first strong character, left
        // to right when it has none. ICU keeps a pointer to the units, not a copy, so `units` must
        // outlive the queries below.
        ubidi_setPara(bidi.get(), units.data(), static_cast<int32_t>(units.size()), UBIDI_DEFAULT_LTR,
                      nullptr, &err);
    }
    if (U_FAILURE(err)) {
        // ICU refuses only texts it cannot hold (memory); one left-to-right paragraph then.
        out.push_back({0, chars.size(), false});
        return out;
    }
    const int32_t count = ubidi_countParagraphs(bidi.get());
    for (int32_t i = 0; i < count; ++i) {
        int32_t start = 0, limit = 0;
        UBiDiLevel level = 0;
        ubidi_getParagraphByIndex(bidi.get(), i, &start, &limit, &level, &err);
        if (U_FAILURE(err)) break;
        out.push_back({char_of[static_cast<std::size_t>(start)],
                       char_of[static_cast<std::size_t>(limit)], (level & 1) != 0});
    }
    return out;
}

}  // namespace

// Greedy wrap, paragraph by paragraph: a word joins the open line while the whole line still
// measures within `max_width`. With 1 point a character and a width of 5, "aa bb cc" gives "aa bb"
// and "cc"; the white space at the break is dropped, that inside a line is kept.
std::vector<Line> wrap(std::string_view text, float max_width, const Measure& measure) {
    std::vector<Line> lines;
    if (text.empty()) return lines;
    const std::vector<Char> chars = decode(text);
    auto byte_at = [&](std::size_t i) {
        return i < chars.size() ? std::size_t{chars[i].at} : text.size();
    };
    // A width that does not compare (NaN) is too wide.
    auto fits = [&](std::size_t from, std::size_t to) {
        return measure(text.substr(byte_at(from), byte_at(to) - byte_at(from))) <= max_width;
    };
    auto emit = [&](std::size_t from, std::size_t to, bool rtl) {
        lines.push_back({std::string(text.substr(byte_at(from), byte_at(to) - byte_at(from))), rtl});
    };
    for (const Paragraph& p : paragraphs(chars)) {
        std::size_t end = p.end;
        while (end > p.begin && is_separator(chars[end - 1].cp)) --end;
        // While `open` is true, `line_start` to `line_end` is the line not yet emitted. It starts
        // and ends at a word, so no white space hangs at either side.
        bool open = false;
        std::size_t line_start = 0, line_end = 0;
        // Opens a line at a word, cutting it wherever a character no longer fits.
        auto open_word = [&](std::size_t from, std::size_t to) {
            // The loop starts at the second character, so a line holds at least one even when that
            // one is too wide, and the cutting always moves on. At 1 point each and a width of 4,
            // "abcdef" emits "abcd" and leaves "ef" open for the next word to join.
            line_start = from;
            for (std::size_t c = from + 1; c < to; ++c) {
                if (!fits(line_start, c + 1)) {
                    emit(line_start, c, p.rtl);
                    line_start = c;
                }
            }
            line_end = to;
            open = true;
        };
        std::size_t i = p.begin;
        while (i < end) {
            if (is_white(chars[i].cp)) {
                ++i;
                continue;
            }
            std::size_t w = i;
            while (w < end && !is_white(chars[w].cp)) ++w;
            if (!open) {
                // White space before the first word was skipped, so the indent of a paragraph is
                // not shown.
                open_word(i, w);
            } else if (fits(line_start, w)) {
                line_end = w;
            } else {
                emit(line_start, line_end, p.rtl);
                open_word(i, w);
            }
            i = w;
        }
        // A paragraph without a word still gives one empty line, which keeps blank lines: "a\n\nb"
        // wraps to "a", "" and "b".
        if (open) emit(line_start, line_end, p.rtl);
        else lines.push_back({std::string(), p.rtl});
    }
    return lines;
}

// Tests code point ranges only, without asking ICU. Direction marks such as U+200F lie outside
// them, and so does the U+FFFD of a broken byte.
bool has_rtl(std::string_view text) {
    for (const Char& c : decode(text)) {
        const char32_t v = c.cp;
        if ((v >= 0x0590 && v <= 0x08FF) || (v >= 0xFB1D && v <= 0xFDFF) ||
            (v >= 0xFE70 && v <= 0xFEFC) || (v >= 0x10800 && v <= 0x10FFF) ||
            (v >= 0x1E800 && v <= 0x1EFFF)) {
            return true;
        }
    }
    return false;
}

}  // namespace quorvant_ui::bidi
