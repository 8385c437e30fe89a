/*
 * The repair does nothing here and ignores its argument.
 */
#include "quorvant_ui/platform/macos_association.hpp"

namespace quorvant_ui::platform::macos_association {

void repair(const std::string&) {}

}  // namespace quorvant_ui::platform::macos_association
