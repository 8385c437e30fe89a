#pragma once
// The settings by key, one function per group of keys, and the value readers they share.
// Each group answers none for a key it does not hold; otherwise success (none) or the refusal.
// A refusal changes nothing: every value is read completely before anything is applied.

#include "quorvant_core/result.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_ui::app::option_keys {

using Answer = std::optional<std::string>;  // none: done

// The active view's keys (and `layer`, which needs the active document).
std::optional<Answer> view_key(QuorvantApp& app, std::string_view key, std::string_view value);
// The window's: mode, tools, panes, the pointer tool, dialogs, the palette and the combine
// workspace.
std::optional<Answer> window_key(QuorvantApp& app, std::string_view key, std::string_view value);
// The preferences the settings store saves.
std::optional<Answer> preference_key(QuorvantApp& app, std::string_view key, std::string_view value);

// ---- readers ----

bool is_space(char c);
std::string_view trim(std::string_view s);
// An unsigned decimal integer: digits only, with the integer reader's messages.
quorvant_core::Result<std::uint64_t, std::string> read_integer(std::string_view text);
// A percentage as a factor: every trailing "%" removed, the rest a decimal 32-bit float with the
// float reader's messages; then the factor (number / 100) must lie in [low, high], else
// `range_error`. A number that is not finite fails the range check.
quorvant_core::Result<float, std::string> read_percentage(std::string_view text, float low, float high,
                                                          std::string_view range_error);
// Exactly "on" or "off"; none for anything else.
std::optional<bool> read_on_off(std::string_view text);
// Exactly "true" or "false"; none for anything else.
std::optional<bool> read_true_false(std::string_view text);

}  // namespace quorvant_ui::app::option_keys
