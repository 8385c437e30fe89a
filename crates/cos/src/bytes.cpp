/*
 * Holds bytes as a range of a shared, immutable buffer; two ranges are equal when their bytes are,
 * with the comparison skipped when both are the same range of one buffer.
 */
#include "quorvant_cos/bytes.hpp"

#include <algorithm>

namespace quorvant_cos::bytes {

Bytes Bytes::from_vec(std::vector<std::uint8_t> data) {
    auto n = data.size();
    return Bytes(std::make_shared<const std::vector<std::uint8_t>>(std::move(data)), 0, n);
}

bool operator==(const Bytes& a, const Bytes& b) {
    if (a.buf_ == b.buf_ && a.start_ == b.start_ && a.end_ == b.end_) return true;
    auto x = a.view();
    auto y = b.view();
    return std::ranges::equal(x, y);
}

} // namespace quorvant_cos::bytes
