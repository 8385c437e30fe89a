#pragma once
// The FormCalc lexer: a script text into its complete token list.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/result.hpp"

namespace quorvant_js::formcalc::lexer {

inline constexpr std::size_t kMaxStringBytes = 1'048'576;

enum class Tok : std::uint8_t {
    Num,      // `num` holds the value
    Str,      // `text` holds the text, quotes removed and doubled quotes undone
    Ident,    // `text` holds the identifier or keyword as written; also the lone "!"
    Op,       // `text` holds one of the fixed operator texts
    Newline,  // a line break outside brackets
    Eof,
};

struct Token {
    Tok tok = Tok::Eof;
    std::uint32_t line = 0;  // 1-based; a Newline carries the line it leads to
    double num = 0;
    std::string text;
    // An operator's one or two characters packed (first | second << 8), for quick comparison.
    std::uint16_t code = 0;
};

constexpr std::uint16_t op_code(std::string_view op) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(op[0]) |
                                      (op.size() > 1 ? static_cast<unsigned char>(op[1]) << 8 : 0));
}

// The tokens of `text`, ending with a Newline and an Eof; or the first error, "line {}: ...".
quorvant_core::Result<std::vector<Token>, std::string> lex(std::string_view text);

// A token in words for messages: "number 3", "string \"a\"", the identifier, "\"+\"",
// "end of line", "end of script".
std::string describe(const Token& token);

// A character as messages show it, in single quotes with escapes ('\'', '\\', '\u{a0}').
std::string quote_char(char32_t c);

}  // namespace quorvant_js::formcalc::lexer
