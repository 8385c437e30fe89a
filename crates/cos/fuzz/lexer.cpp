// Reads every object of arbitrary bytes with the Lexer, as object streams and content do, and
// checks that writing a parsed value and reading it back gives the same bytes again, and that
// walking the object item by item (as the full rewrite copies arrays) reads the same.

#include "quorvant_cos/parser.hpp"
#include "quorvant_cos/writer.hpp"

#include "../src/array_walk.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>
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

// Builds back the value from the walk's events.
struct Build final : quorvant_cos::parser::ArrayEvents {
    std::vector<quorvant_cos::object::Array> open_arrays;
    std::optional<quorvant_cos::object::Object> done;
    void open() override { open_arrays.emplace_back(); }
    void item(quorvant_cos::object::Object&& value) override {
        if (open_arrays.empty()) {
            done = std::move(value);
        } else {
            open_arrays.back().push_back(std::move(value));
        }
    }
    void close() override {
        if (open_arrays.empty()) std::abort();
        quorvant_cos::object::Array a = std::move(open_arrays.back());
        open_arrays.pop_back();
        item(quorvant_cos::object::Object(std::move(a)));
    }
};

// The walk from `at` succeeds exactly when the read did, ends where it ended and gives the
// same value (compared as written: a NaN is not equal to itself).
void check_walk(std::span<const std::uint8_t> bytes, std::size_t at,
                const quorvant_core::Result<quorvant_cos::object::Object, quorvant_cos::CosError>& read,
                std::size_t read_end) {
    quorvant_cos::parser::Lexer lx(bytes, at);
    Build events;
    const auto walked = quorvant_cos::parser::walk_object(lx, 0, events);
    if (walked.has_value() != read.has_value()) std::abort();
    if (!read) return;
    if (!events.done || !events.open_arrays.empty() || lx.pos != read_end) std::abort();
    std::vector<std::uint8_t> a;
    std::vector<std::uint8_t> b;
    quorvant_cos::writer::serialize(*read, a);
    quorvant_cos::writer::serialize(*events.done, b);
    if (a != b) std::abort();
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
        check_walk(std::span<const std::uint8_t>(data, size), before, value, lx.pos);
        if (lx.pos > size) std::abort();
        if (lx.pos == before) ++lx.pos; // a failure that did not move: step over one byte
    }
    return 0;
}
