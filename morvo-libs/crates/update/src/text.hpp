#pragma once
// Small text helpers shared by the updater's modules.

#include <string>
#include <string_view>

namespace morvo_update::text {

// `s` without ASCII white space at either end.
inline std::string_view trim(std::string_view s) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// `s` with A-Z in lower case, whatever the process's locale.
inline std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Equal but for the case of A-Z.
inline bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && lower(a) == lower(b);
}

} // namespace morvo_update::text
