/*
 * Takes the version text from the QV_PROJECT_VERSION macro at compile time.
 */
#include "quorvant_engine/build_info.hpp"

namespace quorvant_engine::build_info {

const std::string_view version = QV_PROJECT_VERSION;

}  // namespace quorvant_engine::build_info
