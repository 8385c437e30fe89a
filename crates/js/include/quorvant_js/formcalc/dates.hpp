#pragma once
// Calendar counting of the script hosts' date routines, and FormCalc's day numbers and date
// pictures: day 1 is 1900-01-01, proleptic Gregorian, no time zones; month and weekday names in
// English unless a locale names a language.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorvant_core/date_languages.hpp"

namespace quorvant_js::formcalc::dates {

// The days of `month` (1 to 12) of `year` in the proleptic Gregorian calendar; any year is
// accepted; a month outside 1 to 12 gives 31.
std::uint32_t days_in(std::int32_t year, std::uint32_t month);

struct Civil {
    std::int64_t year = 1900;
    std::uint32_t month = 1;
    std::uint32_t day = 1;
    friend bool operator==(const Civil&, const Civil&) = default;
};

// The date of a day number; any 64-bit day number gives one.
Civil civil_from_days(std::int64_t day);
// The day number of a date (year within ±200,000, month and day valid).
std::int64_t days_from_civil(const Civil& date);
using quorvant_core::dates::DateLanguage;

// The names of a locale ("de_DE", "fr-CA", "de"): its language's row, English when the locale is
// empty or names no language the program knows.
const DateLanguage& language_of(std::string_view locale);
const DateLanguage& english();

// Writes a date with a picture: runs of D, M, Y (either case) and of upper-case E (weekday).
std::string format_date(std::int64_t year, std::uint32_t month, std::uint32_t day,
                        std::string_view picture, const DateLanguage& language = english());
// Reads a date with a picture, month names in the language (full or short, case ignored in
// ASCII); none when it does not fit or is no real date.
std::optional<Civil> parse_date(std::string_view text, std::string_view picture,
                                const DateLanguage& language = english());
// The date picture of a style (1 short, 2 medium, 3 long, 4 full; others medium) in a locale:
// English pictures unless the program knows the locale's own.
std::string_view date_picture(int style, std::string_view locale);

// Times of day in milliseconds after midnight GMT (0 to 86,399,999) with a time picture: runs of
// H (0-23), h (1-12), K (1-24), k (0-11), M (minutes), S (seconds), F (fraction), A (AM or PM),
// Z (zone, written "GMT") and quoted literal text.
std::string format_time(std::uint32_t ms, std::string_view picture);
// Reads a time with a picture, a zone turned to GMT; none when it does not fit.
std::optional<std::uint32_t> parse_time(std::string_view text, std::string_view picture);

}  // namespace quorvant_js::formcalc::dates
