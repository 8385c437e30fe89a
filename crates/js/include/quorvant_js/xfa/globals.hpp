#pragma once
// What the JavaScript run decides about a node name before it makes it a global.

#include <string_view>

namespace quorvant_js::xfa::globals {

// An ASCII identifier ("_", "$", letters, then digits too) that is none of the 15 words a
// script cannot use as a name.
bool is_identifier(std::string_view name);

}  // namespace quorvant_js::xfa::globals
