#pragma once
// UTF-8 helpers for the engine's own texts, over the reader the link checks use. Invalid bytes
// decode as U+FFFD.

#include <string>
#include <string_view>

namespace quorvant_engine::utf8 {

std::u32string decode(std::string_view text);
std::string encode(char32_t c);
// The text without leading and trailing Unicode White_Space.
std::string_view trim(std::string_view text);

}  // namespace quorvant_engine::utf8
