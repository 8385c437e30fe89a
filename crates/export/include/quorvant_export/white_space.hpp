#pragma once
// Unicode White_Space tests on UTF-8 text, shared by the page model and the export entry.
// Malformed bytes count as characters that are not white space.

#include <string_view>

namespace quorvant_export::white_space {

bool starts_with(std::string_view text);
bool ends_with(std::string_view text);
// The text without white space at either end.
std::string_view trim(std::string_view text);
bool blank(std::string_view text);

}  // namespace quorvant_export::white_space
