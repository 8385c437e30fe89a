// Tokenizes arbitrary bytes, alone and as two joined pieces, and checks what callers rely on:
// ranges lie inside the bytes and never go back, a splice without replacements gives back every
// piece byte for byte, and written operators read back the same.

#include "quorvant_content/ops.hpp"
#include "quorvant_content/pieces.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

void check_ranges(const quorvant_content::Parsed& parsed, std::size_t size) {
    std::size_t last_end = 0;
    for (const auto& op : parsed.ops) {
        if (op.range.start > op.range.end || op.range.end > size) std::abort();
        if (op.range.start < last_end) std::abort();
        last_end = op.range.end;
    }
}

// Equal as content reads them: the writer turns an integral Real into an Integer and a
// non-finite one into 0, and picks the hexadecimal form of a string by its bytes.
bool same_value(const quorvant_cos::Object& a, const quorvant_cos::Object& b) {
    const auto na = a.as_f64(), nb = b.as_f64();
    if (na && nb) {
        const auto ia = std::get_if<std::int64_t>(&a.value),
                   ib = std::get_if<std::int64_t>(&b.value);
        if (ia && ib) return *ia == *ib;
        const double x = std::isfinite(*na) ? *na : 0.0, y = std::isfinite(*nb) ? *nb : 0.0;
        return x == y;
    }
    if (a.kind() != b.kind()) return false;
    if (const auto* sa = a.as_string()) return sa->bytes == b.as_string()->bytes;
    if (const auto* aa = a.as_array()) {
        const auto* ab = b.as_array();
        return aa->size() == ab->size() &&
               std::equal(aa->begin(), aa->end(), ab->begin(), same_value);
    }
    if (const auto* da = a.as_dict()) {
        const auto* db = b.as_dict();
        return da->size() == db->size() &&
               std::equal(da->begin(), da->end(), db->begin(), [](const auto& x, const auto& y) {
                   return x.first == y.first && same_value(x.second, y.second);
               });
    }
    return a == b;
}

// Content that cannot be written back operator for operator: inline image data may hold what
// reads as an end once written without its old spacing, and an operator named "R" after two
// integers reads back as a reference (ISO 32000-1 §7.3.10); neither is a content operator.
bool writes_back(const std::vector<quorvant_content::Op>& ops) {
    for (const auto& op : ops) {
        if (op.image || op.name == "R") return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto whole = quorvant_content::parse_pieces(bytes, {});
    check_ranges(whole, size);

    // Split at a point taken from the input, join, tokenize and splice back.
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    const std::vector<std::span<const std::uint8_t>> parts = {bytes.first(cut), bytes.subspan(cut)};
    const auto pieces = quorvant_content::Pieces::join(parts);
    const auto parsed = quorvant_content::parse_pieces(pieces.bytes, pieces.ends);
    check_ranges(parsed, pieces.bytes.size());
    if (parsed.comment_flags.size() != 2) std::abort();
    const auto back = pieces.splice({});
    if (back.size() != 2) std::abort();
    for (std::size_t i = 0; i < 2; ++i) {
        if (!std::equal(back[i].begin(), back[i].end(), parts[i].begin(), parts[i].end())) {
            std::abort();
        }
    }

    if (writes_back(whole.ops)) {
        const auto written = quorvant_content::serialize_ops(whole.ops);
        const auto again = quorvant_content::parse_pieces(written, {});
        const auto& first = whole.ops;
        if (again.ops.size() != first.size()) std::abort();
        for (std::size_t i = 0; i < first.size(); ++i) {
            if (first[i].name != again.ops[i].name) std::abort();
            if (!std::equal(first[i].operands.begin(), first[i].operands.end(),
                            again.ops[i].operands.begin(), again.ops[i].operands.end(),
                            same_value)) {
                std::abort();
            }
        }
    }
    return 0;
}
