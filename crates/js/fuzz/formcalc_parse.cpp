// Lexes and parses arbitrary bytes as a FormCalc script: a tree or one of the parser's texts,
// never a crash, whatever the nesting or length.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quorvant_js/formcalc/lexer.hpp"
#include "quorvant_js/formcalc/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvant_js::formcalc;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto tokens = lexer::lex(text)) {
        // The list ends with a line break and the end of the script.
        if (tokens->size() < 2 || tokens->back().tok != lexer::Tok::Eof ||
            (*tokens)[tokens->size() - 2].tok != lexer::Tok::Newline)
            std::abort();
        for (const auto& t : *tokens) (void)lexer::describe(t);
    } else if (tokens.error().rfind("line ", 0) != 0) {
        std::abort();
    }
    auto tree = parser::parse(text);
    if (!tree && tree.error().rfind("line ", 0) != 0 &&
        tree.error() != "the script is nested too deeply")
        std::abort();
    return 0;
}
