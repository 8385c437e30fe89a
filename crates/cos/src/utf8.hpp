#pragma once
// UTF-8 reading and writing shared by text decoding and error messages.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvant_cos::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at s[i], advancing i. An invalid or truncated sequence gives U+FFFD
// and advances over its longest valid prefix (at least one byte), as lossy decoders do.
char32_t next(std::string_view s, std::size_t& i);
// Whether all of s is well-formed UTF-8 (no surrogates, no overlongs, at most U+10FFFF).
bool valid(std::string_view s);
void append(std::string& out, char32_t cp);

} // namespace quorvant_cos::utf8
