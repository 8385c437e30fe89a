#include "quorvant_ui/panels/page_selection_ui.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace quorvant_ui::panels::page_selection_ui {
namespace {

using quorvant_print::error::PrintError;
using Range = std::pair<std::uint64_t, std::uint64_t>;  // 1-based, low to high

// The length of the white-space character at the start of `s` (0 when there is none): ASCII
// white space and the other spaces of Unicode, which a pasted text may carry.
std::size_t space_at_start(std::string_view s) {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    static constexpr std::array<std::string_view, 17> kWide = {
        "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
        "\u2006", "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u3000"};
    for (auto w : kWide) {
        if (s.starts_with(w)) return w.size();
    }
    for (std::string_view w : {"\u202f", "\u205f"}) {
        if (s.starts_with(w)) return w.size();
    }
    return 0;
}

std::size_t space_at_end(std::string_view s) {
    // Every space above is at most three bytes long.
    for (std::size_t n = 1; n <= std::min<std::size_t>(3, s.size()); ++n) {
        if (space_at_start(s.substr(s.size() - n)) == n) return n;
    }
    return 0;
}

std::string_view trim(std::string_view s) {
    while (std::size_t n = space_at_start(s)) s.remove_prefix(n);
    while (std::size_t n = space_at_end(s)) s.remove_suffix(n);
    return s;
}

// The first `n` characters of UTF-8 text, cut on a character boundary.
std::string first_characters(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t seen = 0; i < s.size() && seen < n; ++seen) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return std::string(s.substr(0, i));
}

// A page number as typed: an optional "+", then decimal digits; from 1 to the page count.
quorvant_core::Result<std::uint64_t, PrintError> page_number(std::string_view part,
                                                            std::uint64_t page_count) {
    std::string_view t = trim(part);
    std::string_view digits = t.starts_with('+') ? t.substr(1) : t;
    std::uint64_t n = 0;
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::unexpected(PrintError::not_a_page(std::string(part)));
    }
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        return std::unexpected(PrintError::not_a_page(std::string(part)));
    }
    if (n == 0 || n > page_count) return std::unexpected(PrintError::out_of_range(n, page_count));
    return n;
}

quorvant_core::Result<Range, PrintError> item_range(std::string_view item,
                                                    std::uint64_t page_count) {
    const std::size_t dash = item.find('-');
    if (dash == std::string_view::npos) {
        auto n = page_number(item, page_count);
        if (!n) return std::unexpected(n.error());
        return Range{*n, *n};
    }
    auto a = page_number(item.substr(0, dash), page_count);
    if (!a) return std::unexpected(a.error());
    auto b = page_number(item.substr(dash + 1), page_count);
    if (!b) return std::unexpected(b.error());
    return Range{std::min(*a, *b), std::max(*a, *b)};
}

}  // namespace

quorvant_core::Result<std::vector<std::uint64_t>, PrintError> parse(std::string_view text,
                                                                    std::uint64_t page_count) {
    if (text.size() > kMaxTextBytes) {
        return std::unexpected(PrintError::not_a_page(first_characters(text, 80)));
    }
    if (trim(text).empty()) return std::vector<std::uint64_t>{};
    // Ranges are kept as they are and merged at the end, so that a large range costs one entry
    // until it has passed the budget, and the result costs one entry per page named.
    std::vector<Range> ranges;
    std::uint64_t budget = kPageBudget;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t cut = text.find_first_of(",;", start);
        if (cut == std::string_view::npos) cut = text.size();
        const std::string_view item = trim(text.substr(start, cut - start));
        auto range = item_range(item, page_count);
        if (!range) return std::unexpected(range.error());
        const std::uint64_t cost = range->second - range->first + 1;
        if (cost > budget) return std::unexpected(PrintError::not_a_page(std::string(item)));
        budget -= cost;
        ranges.push_back(*range);
        start = cut + 1;
    }
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::uint64_t> pages;
    std::uint64_t next = 1;  // the lowest page not yet listed
    for (const auto& [lo, hi] : ranges) {
        for (std::uint64_t p = std::max(lo, next); p <= hi; ++p) pages.push_back(p - 1);
        next = std::max(next, hi + 1);
    }
    return pages;
}

std::string formatted(std::span<const std::uint64_t> pages) {
    std::string out;
    for (std::size_t i = 0; i < pages.size();) {
        std::size_t j = i;
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
        if (!out.empty()) out += ", ";
        if (j == i) {
            out += fmt::format("{}", pages[i] + 1);
        } else {
            out += fmt::format("{}-{}", pages[i] + 1, pages[j] + 1);
        }
        i = j + 1;
    }
    return out;
}

}  // namespace quorvant_ui::panels::page_selection_ui
