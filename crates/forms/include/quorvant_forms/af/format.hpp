#pragma once
// The standard formats evaluated natively: the keystroke check of a committed text, the range
// check, and the display text of a stored value, with the number and date readers and writers
// they need. Pure functions of their arguments.

#include "quorvant_forms/af.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_forms::af::format {

// A date and time; the reader starts from 2000-01-01 00:00:00.
struct DateTime {
    std::int32_t year = 2000;
    std::uint32_t month = 1;
    std::uint32_t day = 1;
    std::uint32_t hour = 0;
    std::uint32_t minute = 0;
    std::uint32_t second = 0;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// A finite number read from a typed or stored text (currency signs, thousands separators and
// a parenthesised negative allowed), or none.
std::optional<double> make_number(std::string_view text);

// The magnitude of `value` with `decimals` digits after the separator of style `separator`;
// no sign.
std::string number_text(std::uint8_t decimals, std::uint8_t separator, double value);

// The text fitted into the mask ("9" digit, "A" letter, "O"/"X" any alphanumeric, every other
// mask character copied), or none when it does not fit.
std::optional<std::string> apply_mask(std::string_view mask, std::string_view text);

std::optional<DateTime> parse_date(std::string_view text, std::string_view pattern);
std::string format_date(const DateTime& date, std::string_view pattern);

// The display text of a stored value.
std::string format_value(const Format& format, std::string_view value);

// The value to store for a committed text, or the message refusing it. `name` is the field's
// full name, used in the message.
std::expected<std::string, std::string> keystroke(const Format& format, std::string_view name,
                                                  std::string_view text);

// Whether a text being typed can still grow into a value the keystroke check accepts, judged
// by its characters: a number or percent takes digits, white space, separators, signs, an
// exponent, parentheses and the currency signs the number reader drops; a date or time takes
// digits, white space, punctuation and words that begin a month or weekday name, "am" or "pm".
// Every text fits the other formats.
bool typing_fits(const Format& format, std::string_view text);

// The range message for a value, or none when it is accepted.
std::optional<std::string> validate(const std::optional<Validate>& range, std::string_view value);

} // namespace quorvant_forms::af::format
