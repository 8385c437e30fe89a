#pragma once
// Date patterns and date languages: the tokenizer, validation and formatting of the user's
// date pattern ("m/d/yyyy", "d mmmm yyyy", …). Pure functions; the session's clock and
// settings are in session.hpp.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/date_languages.hpp"
#include "quorvant_core/result.hpp"

namespace quorvant_engine::dates {

// The language table lives in core so that lower layers share it.
using quorvant_core::dates::DATE_LANGUAGES;
using quorvant_core::dates::DateLanguage;

// The row whose code equals the trimmed text, ASCII case ignored; none when nothing matches.
const DateLanguage* find_language(std::string_view code);
// The English row.
const DateLanguage& english();

// One token of a pattern: a run of `count` equal characters, or one escaped character.
struct DateRun {
    std::uint32_t count = 1;
    char32_t ch = 0;
    bool escaped = false;
    friend bool operator==(const DateRun&, const DateRun&) = default;
};

struct Day {
    std::int64_t year = 1970;
    std::uint32_t month = 1;
    std::uint32_t day = 1;
};

inline constexpr std::string_view kDefaultFormat = "m/d/yyyy";

// Tokenizes a pattern: a backslash takes the next character as a literal (a final backslash
// is an escaped backslash); equal unescaped characters join into one run.
std::vector<DateRun> runs(std::string_view pattern);
// The trimmed pattern, or the first rule it breaks as a user-facing text.
quorvant_core::Result<std::string, std::string> check_date_format(std::string_view text);
// The day written with the pattern in the language.
std::string format_day(std::string_view pattern, const Day& date, const DateLanguage& language);
// The distinct characters of `text` that WinAnsi cannot encode, in order of first appearance.
std::string unwritable(std::string_view text);
// 0 = Sunday; only for 1 ≤ year ≤ 9999, 1 ≤ month ≤ 12, 1 ≤ day ≤ 31.
int weekday(std::int64_t year, std::uint32_t month, std::uint32_t day);

}  // namespace quorvant_engine::dates
