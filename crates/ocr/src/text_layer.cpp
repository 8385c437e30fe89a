#include "quorvant_ocr/text_layer.hpp"

#include <unicode/uchar.h>

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "quorvant_fonts/std14.hpp"
#include "quorvant_fonts/std14_metrics.hpp"
#include "quorvant_fonts/utf8.hpp"

namespace quorvant_ocr {

namespace {

constexpr std::string_view kHeader = "/OCR BMC\nq\nBT\n3 Tr\n/QVHelv 1 Tf\n";
constexpr std::string_view kTrailer = "ET\nQ\nEMC\n";

// Helvetica's row of the standard-14 width table (WinAnsi codes).
constexpr std::size_t kHelvetica = 0;

// Helvetica's cap height and x-height, the depth of its descenders, and the extent of a word of
// punctuation only, in ems.
constexpr double kCapTop = 0.718;
constexpr double kSmallTop = 0.523;
constexpr double kDescent = -0.21;
constexpr double kMarksTop = 0.72;

constexpr std::u32string_view kTall = U"bdfhijklt!?/\\()[]{}|'\"#$%&@";
constexpr std::u32string_view kDescending = U"gjpqy()[]{}|_";

bool is_letter_or_digit(char32_t c) {
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_tall(char32_t c) {
    if (c >= U'0' && c <= U'9') return true;
    if (kTall.find(c) != std::u32string_view::npos) return true;
    if (u_isUUppercase(static_cast<UChar32>(c))) return true;
    return c >= 0x80 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// Top and bottom of the word's glyphs in ems, from its characters.
std::pair<double, double> extent_of(std::string_view text) {
    bool any_letter = false, tall = false, descends = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = quorvant_fonts::detail::next_char(text, pos);
        any_letter = any_letter || is_letter_or_digit(c);
        tall = tall || is_tall(c);
        descends = descends || kDescending.find(c) != std::u32string_view::npos;
    }
    if (!any_letter) return {kMarksTop, kDescent};
    return {tall ? kCapTop : kSmallTop, descends ? kDescent : 0.0};
}

// Fixed notation with 4 decimals, trailing zeros and dot dropped; never an exponent, never "-0".
void append_number(std::string& out, double v) {
    if (std::fabs(v) < 1e-9) v = 0;
    std::array<char, 400> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, 4);
    std::string_view s(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
    if (s.find('.') != std::string_view::npos) {
        while (s.ends_with('0')) s.remove_suffix(1);
        if (s.ends_with('.')) s.remove_suffix(1);
    }
    if (s == "-0") s = "0";
    out += s;
}

}  // namespace

std::vector<std::uint8_t> text_layer(std::span<const PlacedWord> words) {
    const auto& widths = quorvant_fonts::std14_metrics::WIDTHS[kHelvetica];
    std::string out(kHeader);
    for (const auto& word : words) {
        const std::string bytes = quorvant_fonts::win_ansi(word.text);
        double w = 0;
        for (const char b : bytes) w += widths[static_cast<unsigned char>(b)];
        w /= 1000.0;
        const double h = std::hypot(word.up[0], word.up[1]);
        if (!(w > 0) || !(h > 0)) continue;
        const auto [top, bottom] = extent_of(word.text);
        const double extent = top - bottom;
        const double c = word.up[0] / extent, d = word.up[1] / extent;
        const std::array<double, 6> m{word.along[0] / w, word.along[1] / w, c, d,
                                      word.origin[0] - bottom * c, word.origin[1] - bottom * d};
        // A NaN or infinite entry would write "nan" or "inf" into the stream, which no reader
        // parses as a number: such a word cannot be placed.
        bool finite = true;
        for (const double v : m) finite = finite && std::isfinite(v);
        if (!finite) continue;
        for (const double v : m) {
            append_number(out, v);
            out.push_back(' ');
        }
        out += "Tm ";
        out += quorvant_fonts::literal(bytes);
        out += " Tj\n";
    }
    out += kTrailer;
    return {out.begin(), out.end()};
}

}  // namespace quorvant_ocr
