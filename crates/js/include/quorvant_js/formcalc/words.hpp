#pragma once
// Numbers spelt in English words, as cheques write amounts.

#include <cstdint>
#include <string>

namespace quorvant_js::formcalc::words {

// 0 to 999 in words ("Zero" for 0), as in "One Hundred Forty-Two".
std::string words_below_1000(std::uint32_t g);
// `n` in words, or with `money` as dollars and cents; empty text for NaN, infinities, negatives
// and a trillion or more.
std::string word_num(double n, bool money);

}  // namespace quorvant_js::formcalc::words
