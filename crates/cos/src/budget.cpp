#include "quorvant_cos/budget.hpp"

#include "quorvant_filters/filters.hpp"

namespace quorvant_cos::budget {
namespace {

using quorvant_filters::FilterError;

CosError decode_error(const FilterError& e) {
    return CosError::decode(e.message());
}

} // namespace

quorvant_core::Result<std::vector<std::uint8_t>, CosError>
DecodeBudget::charge(const object::Stream& stream, std::size_t cap, Decoder decoder) {
    if (remaining == 0 && !stream.data.empty()) {
        return std::unexpected(decode_error(FilterError::over_limit(limit)));
    }
    const auto spend = [&](std::size_t n) { remaining -= std::min(remaining, n); };
    const bool capped = cap < remaining;
    object::CountedDecode r = (stream.*decoder)(capped ? cap : remaining);
    if (r) {
        spend(r->second);
        return std::move(r->first);
    }
    auto [error, produced] = std::move(r).error();
    if (error.kind != FilterError::Kind::Limit) {
        spend(produced);
        return std::unexpected(decode_error(error));
    }
    if (capped) {
        // The stream alone passed its cap: it costs the cap, and the allowance goes on.
        spend(cap);
        return std::unexpected(decode_error(error));
    }
    remaining = 0;
    return std::unexpected(decode_error(FilterError::over_limit(limit)));
}

} // namespace quorvant_cos::budget
