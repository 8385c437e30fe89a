// The sections of the Tools pane that belong to tools not built yet: each draws nothing.

#include "quorvant_ui/tools/section_seams.hpp"

namespace quorvant_ui::tools {


}  // namespace quorvant_ui::tools
