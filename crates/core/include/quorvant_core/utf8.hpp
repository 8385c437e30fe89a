#pragma once
// UTF-8 checks for texts that arrive as bytes (command-line arguments, file names).

#include <string>
#include <string_view>

namespace quorvant_core::utf8 {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool is_valid(std::string_view bytes);

// The bytes with every maximal invalid sequence replaced by U+FFFD. For display and log lines
// only: a file name must keep its own bytes to be opened.
std::string lossy(std::string_view bytes);

// Appends the UTF-8 form of a Unicode scalar value.
void append(std::string& out, char32_t c);

}  // namespace quorvant_core::utf8
