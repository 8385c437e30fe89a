#pragma once
// What the Tools pane draws for the tools with sections of their own: the user's own stamps
// below the built-in ones, and the saved signature and initials. Each is defined with its tool;
// the measuring tool's panel is app/measure_host.hpp's.

#include <optional>
#include <string_view>

namespace quorvant_toolkit {
class Ui;
}
namespace quorvant_ui::theme {
struct Tokens;
}

namespace quorvant_ui::tools::stamps_ui {
struct StampsHost;
// The custom stamps' section of the stamp palette, and the way to make one (tools/stamps).
void palette_section(quorvant_toolkit::Ui& ui, StampsHost host, const theme::Tokens& tokens);
}  // namespace quorvant_ui::tools::stamps_ui

namespace quorvant_ui::tools::fill_sign {
struct SavedSig;
// The rows of the saved `signature` and `initials` (none when not saved); the registry command
// a row chose, if any.
std::optional<std::string_view> signature_entries(quorvant_toolkit::Ui& ui,
                                                  const std::optional<SavedSig>& signature,
                                                  const std::optional<SavedSig>& initials,
                                                  const theme::Tokens& tokens);
}  // namespace quorvant_ui::tools::fill_sign
