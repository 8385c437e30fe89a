#pragma once
// The letter and roman numeral styles of page labels (ISO 32000-1 §12.4.2, /S /a and /S /r).
// Both produce lower-case text; callers upper-case it for /A and /R. Both refuse to build more
// text than the caller allows, so a label range with a huge /St cannot make an enormous string.

#include <cstdint>
#include <optional>
#include <string>

namespace quorvant_cos::page_labels {

// Text is never longer than the smaller of the caller's limit and this.
inline constexpr std::uint64_t kMaxLabelBytes = 1024;

// a..z, then aa..zz, aaa..: the letter for (n - 1) mod 26 repeated (n - 1) div 26 + 1 times;
// n = 0 reads as 1. Absent when the text would be longer than the limit.
std::optional<std::string> alpha(std::uint64_t n, std::uint64_t limit);

// Roman numerals by greedy subtraction; thousands repeat "m" without bound (4000 -> mmmm) and
// 0 gives the empty text. Absent when the text would be longer than the limit.
std::optional<std::string> roman(std::uint64_t n, std::uint64_t limit);

} // namespace quorvant_cos::page_labels
