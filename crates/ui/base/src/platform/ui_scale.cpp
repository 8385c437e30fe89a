// The interface scale.

#include "quorvant_ui/platform/ui_scale.hpp"

#include "quorvant_toolkit/context.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace quorvant_ui::platform::ui_scale {
namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Compares without regard to case, for ASCII letters only; the length check first keeps both
// indexes in range.
bool is_auto(std::string_view s) {
    if (s.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const char c = (s[i] >= 'A' && s[i] <= 'Z') ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
        if (c != "auto"[i]) return false;
    }
    return true;
}

}  // namespace

quorvant_core::Result<UiScale, std::string> parse(std::string_view text) {
    const std::string_view trimmed = trim(text);
    if (is_auto(trimmed)) return UiScale{};
    // Any number of percent signs is dropped, then the space before them: " 125 % " becomes "125"
    // and gives a factor of 1.25.
    std::string_view number = trimmed;
    while (!number.empty() && number.back() == '%') number.remove_suffix(1);
    number = trim(number);
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The number must use up the whole text, so "12x" is refused although from_chars reads 12 from
    // it.
    if (number.empty() || ec != std::errc() || end != number.data() + number.size() ||
        !std::isfinite(value)) {
        return std::unexpected(fmt::format("ui-scale must be auto or a percentage, not {}", text));
    }
    const double factor = value / 100;
    if (!(factor >= double{kMinFactor} && factor <= double{kMaxFactor})) {
        return std::unexpected(fmt::format("ui-scale must be between {}% and {}%", 50, 300));
    }
    return UiScale{static_cast<float>(factor)};
}

// A chosen scale is absolute, so the display's own density is divided out: 1.5 on a display with 2
// pixels per point gives 0.75. An automatic scale is used as it is, or replaced by 1 when it is
// out of range or not finite.
float frame_factor(UiScale scale, float auto_scale, float native_pixels_per_point) {
    if (scale) {
        const float native = std::isfinite(native_pixels_per_point) && native_pixels_per_point > 0
                                 ? native_pixels_per_point
                                 : 1.0f;
        return *scale / native;
    }
    if (std::isfinite(auto_scale) && auto_scale >= kMinFactor && auto_scale <= kMaxFactor) {
        return auto_scale;
    }
    return 1.0f;
}

void sync(quorvant_toolkit::Context& ctx, State& state, float factor) {
    // `ran` lets the first call through even if the factor equals the state's initial value.
    if (state.ran && state.factor == factor) return;
    // The toolkit has no keyboard zoom of its own to switch off: the zoom keys reach the
    // document view only.
    if (ctx.zoom_factor() != factor) {
        ctx.set_zoom_factor(factor);
        ctx.request_repaint();
    }
    state.ran = true;
    state.factor = factor;
}

}  // namespace quorvant_ui::platform::ui_scale
