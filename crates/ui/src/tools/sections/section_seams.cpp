// The sections of the Tools pane that belong to tools not built yet: each draws nothing.

#include "quorvant_ui/tools/section_seams.hpp"

namespace quorvant_ui::tools {

std::optional<std::string_view> fill_sign::signature_entries(quorvant_toolkit::Ui&, app::QuorvantApp&,
                                                             const theme::Tokens&) {
    return std::nullopt;
}

}  // namespace quorvant_ui::tools
