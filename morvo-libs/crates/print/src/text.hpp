#pragma once
// Character tests shared by the parsers.

#include <string_view>

namespace morvo_print::text {

// Whether the text's first character is Unicode white space.
bool starts_with_space(std::string_view text);

}  // namespace morvo_print::text
