// The ages of files, which the combine-files page words; until it lands there is no age.

#include "quorvant_ui/workflows/parts.hpp"

namespace quorvant_ui::workflows::parts {

std::string ago(std::int64_t, std::uint32_t) { return {}; }

}  // namespace quorvant_ui::workflows::parts
