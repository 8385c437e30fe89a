#pragma once
// Calendar counting of the script hosts' date routines.

#include <cstdint>

namespace quorvant_js::formcalc::dates {

// The days of `month` (1 to 12) of `year` in the proleptic Gregorian calendar; any year is
// accepted; a month outside 1 to 12 gives 31.
std::uint32_t days_in(std::int32_t year, std::uint32_t month);

}  // namespace quorvant_js::formcalc::dates
