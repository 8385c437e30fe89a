#pragma once
// Numbers spelt in English words, as cheques write amounts.

#include <cstdint>
#include <string>

namespace quorvant_js::formcalc::words {

// 0 to 999 in words ("Zero" for 0), as in "One Hundred Forty-two".
std::string words_below_1000(std::uint32_t g);
// `n` in words: style 0 the whole number, 1 the whole number in dollars, 2 dollars and cents
// in words; "*" for NaN, infinities, negatives and a trillion or more.
std::string word_num(double n, int style);

}  // namespace quorvant_js::formcalc::words
