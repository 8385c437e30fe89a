#include "quorvant_cos/page_labels.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace quorvant_cos::page_labels {
namespace {

struct Numeral {
    std::uint64_t value;
    std::string_view text;
};

constexpr std::array<Numeral, 13> kRoman{{
    {1000, "m"},
    {900, "cm"},
    {500, "d"},
    {400, "cd"},
    {100, "c"},
    {90, "xc"},
    {50, "l"},
    {40, "xl"},
    {10, "x"},
    {9, "ix"},
    {5, "v"},
    {4, "iv"},
    {1, "i"},
}};

} // namespace

std::optional<std::string> alpha(std::uint64_t n, std::uint64_t limit) {
    const std::uint64_t cap = std::min(limit, kMaxLabelBytes);
    const std::uint64_t k = n == 0 ? 0 : n - 1;
    const std::uint64_t repeat = k / 26 + 1;
    if (repeat > cap) return std::nullopt;
    return std::string(static_cast<std::size_t>(repeat), static_cast<char>('a' + k % 26));
}

std::optional<std::string> roman(std::uint64_t n, std::uint64_t limit) {
    const std::uint64_t cap = std::min(limit, kMaxLabelBytes);
    std::string out;
    std::uint64_t rest = n;
    for (const Numeral& row : kRoman) {
        const std::uint64_t count = rest / row.value;
        // Compared by division so that a huge count cannot overflow the product.
        const std::uint64_t room = cap - out.size();
        if (count > room / row.text.size()) return std::nullopt;
        for (std::uint64_t i = 0; i < count; ++i)
            out += row.text;
        rest %= row.value;
    }
    return out;
}

} // namespace quorvant_cos::page_labels
