#include "quorvant_cos/budget.hpp"

#include "quorvant_filters/filters.hpp"

namespace quorvant_cos::budget {
namespace {

using quorvant_filters::FilterError;

CosError decode_error(const FilterError& e) {
    return CosError::decode(e.message());
}

// The charging rule of charge() and charge_marked(): `run(limit)` decodes under a limit and
// gives the value and the count produced, or the filter error and the count.
template <class T, class Run>
quorvant_core::Result<T, CosError> charge_with(DecodeBudget& b, const object::Stream& stream,
                                               std::size_t cap, Run&& run) {
    if (b.remaining == 0 && !stream.data.empty()) {
        return std::unexpected(decode_error(FilterError::over_limit(b.limit)));
    }
    const auto spend = [&](std::size_t n) { b.remaining -= std::min(b.remaining, n); };
    const bool capped = cap < b.remaining;
    auto r = run(capped ? cap : b.remaining);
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
    b.remaining = 0;
    return std::unexpected(decode_error(FilterError::over_limit(b.limit)));
}

} // namespace

quorvant_core::Result<std::vector<std::uint8_t>, CosError>
DecodeBudget::charge(const object::Stream& stream, std::size_t cap, Decoder decoder) {
    return charge_with<std::vector<std::uint8_t>>(
        *this, stream, cap, [&](std::size_t most) { return (stream.*decoder)(most); });
}

quorvant_core::Result<object::DecodedData, CosError>
DecodeBudget::charge_marked(const object::Stream& stream, std::size_t cap) {
    return charge_with<object::DecodedData>(*this, stream, cap, [&](std::size_t most) {
        return object::decoded_within_counted_marked(stream, most);
    });
}

} // namespace quorvant_cos::budget
