#pragma once
// Texts shared by the script hosts.

#include <string>
#include <string_view>

namespace quorvant_js::xfa::model {

// A text of at most 4,096 characters (Unicode scalar values) unchanged; a longer one cut after
// its 4,096th character with "…" appended. The text is UTF-8.
std::string clip(std::string_view text);

}  // namespace quorvant_js::xfa::model
