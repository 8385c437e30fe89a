#pragma once
// The mark an annotation keeps of the first character its standard-font appearance could not
// draw, the test for such characters and the message shown when such text is refused.

#include <optional>
#include <string>
#include <string_view>

namespace quorvant_cos::object {
class Dict;
} // namespace quorvant_cos::object

namespace quorvant_fonts {

// Sets "QVUndrawn" to the one-character text string (in place when present, else appended);
// without a character removes the key.
void set_undrawn_mark(quorvant_cos::object::Dict& dict, std::optional<char32_t> c);
// The first character of a "QVUndrawn" string held directly; nothing for any other value.
std::optional<char32_t> undrawn_mark(const quorvant_cos::object::Dict& dict);
// The first character other than tab, line feed and carriage return that WinAnsi lacks.
std::optional<char32_t> first_undrawable(std::string_view text);
// The character as messages quote it: itself when printable; NUL, tab, line feed, carriage
// return, quotes and the backslash as backslash escapes; other controls, formatting and
// combining characters as "\u{hex}" in lower case.
std::string debug_escape(char32_t c);
// The user message for a refused character; `place` is a phrase such as "the reason".
std::string undrawable_message(std::string_view place, char32_t c);

} // namespace quorvant_fonts
