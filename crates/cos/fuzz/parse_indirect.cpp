// Reads indirect objects from arbitrary bytes taken as a file: at the start and at every
// "obj" keyword, with and without a shared image and endstream list. Writing a parsed object
// and reading it back must give the same bytes again.

#include "quorvant_cos/parser.hpp"
#include "quorvant_cos/writer.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

using namespace quorvant_cos;

namespace {

void check_stable(ObjRef ref, const object::Object& value) {
    std::vector<std::uint8_t> once;
    writer::write_indirect(ref.num, ref.generation, value, once);
    auto back = parser::parse_indirect_in(once, nullptr, 0, parser::no_length, nullptr);
    if (!back || back->first != ref) std::abort();
    std::vector<std::uint8_t> twice;
    writer::write_indirect(ref.num, ref.generation, back->second, twice);
    if (once != twice) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    auto image = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    parser::EndstreamOffsets ends;
    // An /Length answered by a number taken from the input, so that resolved lengths of any
    // size are tried too.
    parser::LengthResolver resolve = [&](ObjRef r) -> std::optional<std::int64_t> {
        if (r.num % 3 == 0) return std::nullopt;
        return static_cast<std::int64_t>(r.num) - 1000 * static_cast<std::int64_t>(r.generation);
    };
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::size_t> offsets{0, size + 5};
    for (std::size_t at = text.find("obj"); at != std::string_view::npos && offsets.size() < 64;
         at = text.find("obj", at + 1)) {
        offsets.push_back(at >= 8 ? at - 8 : 0);
    }
    for (std::size_t off : offsets) {
        auto a = parser::parse_indirect_in(bytes, image, off, resolve, &ends);
        auto b = parser::parse_indirect_in(bytes, nullptr, off, resolve, nullptr);
        if (a.has_value() != b.has_value()) std::abort();
        if (a) {
            if (!(a->second == b->second)) std::abort();
            check_stable(a->first, a->second);
        } else if (a.error() != b.error()) {
            std::abort();
        }
    }
    return 0;
}
