/*
 * Cuts a thread name to at most 15 bytes, keeping a trailing dash and digits whole where they fit,
 * so the number survives.
 */
#include "quorvant_core/thread_name.hpp"

#include <algorithm>
#include <cstddef>

namespace quorvant_core::log {

std::string kernel_thread_name(std::string_view name) {
    constexpr std::size_t kMax = 15;
    if (name.size() <= kMax) return std::string(name);
    std::size_t dash = name.rfind('-');
    std::string_view suffix;
    if (dash != std::string_view::npos && dash + 1 < name.size() &&
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dash) + 1, name.end(),
                    [](char c) { return c >= '0' && c <= '9'; })) {
        suffix = name.substr(dash);
    }
    if (suffix.size() >= kMax) return std::string(name.substr(0, kMax));
    // With "quorvant-render-2" (17 bytes), the suffix "-2" leaves 13 bytes for the front:
    // "quorvant-rend-2".
    return std::string(name.substr(0, kMax - suffix.size())) + std::string(suffix);
}

}  // namespace quorvant_core::log
