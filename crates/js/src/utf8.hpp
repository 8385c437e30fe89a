#pragma once
// UTF-8 steps shared by the FormCalc language and the XFA host: decoding one character at a
// time (a malformed byte reads as U+FFFD and is skipped alone), writing characters, trimming
// Unicode white space and counting characters (Unicode scalar values).

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvant_js::utf8 {

// The character at `s[i]`; `i` moves past it. `i` must be below `s.size()`.
char32_t next(std::string_view s, std::size_t& i);
void append(std::string& out, char32_t c);
// Whether `c` has the Unicode White_Space property.
bool is_white(char32_t c);
// `s` without white space at either end.
std::string_view trim(std::string_view s);
// The byte length of the first `chars` characters of `s` (all of `s` when it has fewer), and
// whether `s` has more characters than that.
std::size_t prefix(std::string_view s, std::size_t chars, bool& longer);

}  // namespace quorvant_js::utf8
