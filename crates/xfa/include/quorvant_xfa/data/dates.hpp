#pragma once
// Dates between the ISO text of the data, XFA date pictures and lower-case date patterns
// ("mm/dd/yyyy") as AcroForm date formats write them. Gregorian calendar, English names.

#include "quorvant_xfa/model.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_xfa::data::dates {

inline constexpr std::array<std::string_view, 12> MONTH_NAMES = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
inline constexpr std::array<std::string_view, 7> DAY_NAMES = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Runs of d, m or y in either case (as lower-case runs) and single other characters.
std::vector<std::string> date_tokens(std::string_view pattern);
// The date pattern of an XFA date picture; none for anything beyond D, E, J, M, Y and the
// separators.
std::optional<std::string> date_letters(std::string_view picture);
// The pattern of the field's data picture when it is a purely numeric date.
std::optional<std::string> data_date_letters(const model::Field& field);
// The ISO date written in the pattern; the input unchanged when that cannot be done.
std::string iso_to_pattern(std::string_view iso, std::string_view pattern);
// A date written in the pattern read back as YYYY-MM-DD.
std::optional<std::string> pattern_to_iso(std::string_view text, std::string_view pattern);
// A name of the table at the very start of the text: its index and length in bytes.
std::optional<std::pair<std::size_t, std::size_t>>
name_at(std::string_view text, std::span<const std::string_view> names, bool abbreviated);

} // namespace quorvant_xfa::data::dates
