/*
 * Spells non-negative amounts in English words, optionally with dollars and cents. word_num cuts
 * the amount into groups of three digits, has append_below_1000 spell each non-zero group, and
 * adds the scale and currency words. The pieces go into one string, with join putting a space
 * before each part except the first.
 */
#include "quorvant_js/formcalc/words.hpp"

#include <array>
#include <cmath>

namespace quorvant_js::formcalc::words {

namespace words_detail {
namespace {

constexpr std::array<const char*, 20> kUnits = {
    "Zero",    "One",     "Two",       "Three",    "Four",     "Five",    "Six",
    "Seven",   "Eight",   "Nine",      "Ten",      "Eleven",   "Twelve",  "Thirteen",
    "Fourteen", "Fifteen", "Sixteen",  "Seventeen", "Eighteen", "Nineteen"};
constexpr std::array<const char*, 10> kTens = {"",      "",      "Twenty",  "Thirty", "Forty",
                                               "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};

void join(std::string& out, std::string_view part) {
    if (!out.empty()) out += ' ';
    out += part;
}

}  // namespace
}  // namespace words_detail

using words_detail::join;
using words_detail::kTens;
using words_detail::kUnits;

namespace words_detail {
namespace {

// Appends `g` (0 to 999) in words, after a space when `out` holds something.
void append_below_1000(std::string& out, std::uint32_t g) {
    if (g == 0) {
        join(out, "Zero");
        return;
    }
    if (g >= 100) {
        // The remainder keeps the index within the digits 0 to 9 of the table.
        join(out, kUnits[(g / 100) % 10]);
        join(out, "Hundred");
    }
    const std::uint32_t r = g % 100;
    // Numbers up to 19 have words of their own, so the two blank entries of kTens are not reached.
    // 345 gives "Three Hundred Forty-five".
    if (r > 19) {
        join(out, kTens[r / 10]);
        if (r % 10 != 0) {
            // Only the first word of a compound is capitalised: "Twenty-three".
            std::string unit = kUnits[r % 10];
            unit[0] = static_cast<char>(unit[0] - 'A' + 'a');
            out += '-';
            out += unit;
        }
    } else if (r > 0) {
        join(out, kUnits[r]);
    }
}

}  // namespace
}  // namespace words_detail

using words_detail::append_below_1000;

std::string words_below_1000(std::uint32_t g) {
    std::string out;
    append_below_1000(out, g);
    return out;
}

std::string word_num(double n, int style) {
    // Amounts that no cheque can spell are written as one star.
    if (!std::isfinite(n) || n < 0 || n >= 1e12) return "*";
    const bool cents_too = style == 2;
    // Rounds to the nearest cent. With style 2, 1.999 becomes 200 cents and reads "Two Dollars And
    // Zero Cents"; the other styles cut the fraction off and read "One".
    const double scaled = std::trunc(n * 100 + 0.5);
    const auto cents = static_cast<std::uint64_t>(scaled);
    std::uint64_t whole = 0;
    if (cents_too) {
        // Rounding can carry an amount just under the limit up to 1e12, which would need a fourth
        // digit in the billions group.
        if (cents >= 100'000'000'000'000ULL) return "*";
        whole = cents / 100;
    } else {
        whole = static_cast<std::uint64_t>(std::trunc(n));
    }
    std::string out;
    out.reserve(160);
    // 1234567 splits into 0, 1 and 234, with 567 left for the last group.
    const std::uint64_t groups[] = {whole / 1'000'000'000, (whole / 1'000'000) % 1000,
                                    (whole / 1000) % 1000};
    const char* scale[] = {"Billion", "Million", "Thousand"};
    for (int k = 0; k < 3; ++k) {
        if (groups[k] == 0) continue;
        append_below_1000(out, static_cast<std::uint32_t>(groups[k]));
        join(out, scale[k]);
    }
    const std::uint64_t rest = whole % 1000;
    // "Zero" is spelled only when the whole amount is zero; 1000 stays "One Thousand".
    if (rest != 0 || out.empty()) append_below_1000(out, static_cast<std::uint32_t>(rest));
    if (style == 1 || cents_too) out += whole == 1 ? " Dollar" : " Dollars";
    if (cents_too) {
        out += " And";
        const std::uint64_t c = cents % 100;
        append_below_1000(out, static_cast<std::uint32_t>(c));
        out += c == 1 ? " Cent" : " Cents";
    }
    return out;
}

}  // namespace quorvant_js::formcalc::words
