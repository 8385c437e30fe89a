// Reads every object of arbitrary bytes with the Lexer, as object streams and content do, and
// checks that writing a parsed value and reading it back gives the same bytes again.

#include "quorvant_cos/parser.hpp"
#include "quorvant_cos/writer.hpp"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

void check_stable(const quorvant_cos::object::Object& value) {
    std::vector<std::uint8_t> once;
    quorvant_cos::writer::serialize(value, once);
    quorvant_cos::parser::Lexer again(std::span<const std::uint8_t>(once), 0);
    auto back = again.object();
    if (!back) std::abort();
    std::vector<std::uint8_t> twice;
    quorvant_cos::writer::serialize(*back, twice);
    if (once != twice) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvant_cos::parser::Lexer lx(std::span<const std::uint8_t>(data, size), 0);
    while (lx.pos < size) {
        std::size_t before = lx.pos;
        lx.objects = 0;
        auto value = lx.object();
        if (value) check_stable(*value);
        if (lx.pos > size) std::abort();
        if (lx.pos == before) ++lx.pos; // a failure that did not move: step over one byte
    }
    return 0;
}
