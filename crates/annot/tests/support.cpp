/*
 * Turns object text into a Dict by copying it out of the parsed object, and throws
 * std::runtime_error quoting the text otherwise.
 */
#include "support.hpp"

#include "quorvant_cos/parser.hpp"

namespace annot_test {

Dict dict_of(std::string_view text) {
    quorvant_cos::parser::Lexer lexer(text, 0);
    auto parsed = lexer.object();
    if (!parsed || parsed->as_dict() == nullptr)
        throw std::runtime_error("not a dictionary: " + std::string(text));
    return *parsed->as_dict();
}

} // namespace annot_test
