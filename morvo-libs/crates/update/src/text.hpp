#pragma once
// Small text helpers shared by the updater's modules.

#include <string_view>

namespace morvo_update::text {

// `s` without ASCII white space at either end.
inline std::string_view trim(std::string_view s) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

} // namespace morvo_update::text
