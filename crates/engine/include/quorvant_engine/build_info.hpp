#pragma once
// Facts about this build.

#include <string_view>

namespace quorvant_engine::build_info {

// The program's version, "major.minor.patch".
extern const std::string_view version;

}  // namespace quorvant_engine::build_info
