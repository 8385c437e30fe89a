#pragma once
// The month and weekday names of the program's 35 date languages, for every layer that writes
// or reads dates in words (the user's date pattern, FormCalc's locale arguments).

#include <array>
#include <string_view>

namespace quorvant_core::dates {

// One date language: its code, own name, and month and weekday names (Sunday first).
struct DateLanguage {
    std::string_view code;
    std::string_view name;
    std::array<std::string_view, 12> months;
    std::array<std::string_view, 12> short_months;
    std::array<std::string_view, 7> days;
    std::array<std::string_view, 7> short_days;
    // The month names used after a day number; empty in languages without them.
    std::array<std::string_view, 12> genitive_months{};

    bool has_genitive() const { return !genitive_months[0].empty(); }
};

// English first.
extern const std::array<DateLanguage, 35> DATE_LANGUAGES;

}  // namespace quorvant_core::dates
