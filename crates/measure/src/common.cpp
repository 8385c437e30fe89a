/*
 * Small stateless helpers: they bound coordinates, print doubles as text, decode UTF-8 and find a
 * page by its index. Trimming walks the text one character at a time through the same decoder that
 * yields whole code point lists, so both treat malformed bytes alike. The page look-up goes from
 * the trailer to the page tree and pulls pages one by one until it reaches the wanted one.
 */
#include "common.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace quorvant_measure::detail {

bool usable(Point p) {
    return std::isfinite(p.first) && std::isfinite(p.second) &&
           std::fabs(p.first) <= 1e9 && std::fabs(p.second) <= 1e9;
}

std::string shortest_plain(double value) {
    // A double's plain form has at most 309 integer digits and 767 significant decimals.
    std::array<char, 1100> buf;
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    return std::string(buf.data(), r.ptr);
}

// The buffer takes a sign, 309 integer digits, the point and 89 decimals; a request that needs
// more comes back as an empty string.
std::string fixed(double value, int decimals) {
    std::array<char, 400> buf;
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed,
                           decimals);
    if (r.ec != std::errc{}) return {};
    return std::string(buf.data(), r.ptr);
}

std::vector<char32_t> code_points(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the length, and 0 marks a byte that can't lead. For
        // C3 A9 the length is 2, the lead leaves 3, and (3 << 6) | 0x29 gives U+00E9.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t >> 6) != 2) ok = false;
            c = (c << 6) | (t & 0x3F);
        }
        constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms (C0 80 would decode to 0, below 0x80), values above U+10FFFF and
        // surrogates. `ok` is tested first.
        if (ok && (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            // Only one byte is passed over, so a valid character right after a broken sequence
            // survives: E2 82 41 gives U+FFFD, U+FFFD, 'A'.
            ++i;
            continue;
        }
        out.push_back(c);
        i += len;
    }
    return out;
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

namespace {

// The length of the UTF-8 sequence starting at `i` when it is a valid one, else 1.
std::size_t step(std::string_view s, std::size_t i, char32_t& c) {
    // Needs `i` below the size of `s`, or there is no first code point. Later characters may be
    // cut off by the window, but only the first is used.
    auto points = code_points(s.substr(i, std::min<std::size_t>(4, s.size() - i)));
    c = points.front();
    if (c == 0xFFFD && s.substr(i, 3) != "\xEF\xBF\xBD") return 1;
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

}  // namespace

std::string_view trim(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        char32_t c;
        const std::size_t n = step(s, begin, c);
        if (!is_space(c)) break;
        begin += n;
    }
    // `kept` moves only past characters that aren't space, so inner space stays: " a b " ends with
    // begin 1 and kept 4, giving "a b".
    std::size_t end = begin, kept = begin;
    while (end < s.size()) {
        char32_t c;
        const std::size_t n = step(s, end, c);
        end += n;
        if (!is_space(c)) kept = end;
    }
    return s.substr(begin, kept - begin);
}

std::optional<quorvant_model::Page> page_at(const quorvant_cos::document::Document& doc,
                                            std::uint64_t index) {
    // The same road to the tree as the whole list takes: the trailer's /Root, its /Pages.
    const auto catalog_of = [](const quorvant_cos::Object& o) -> const quorvant_cos::Dict* {
        if (const auto* d = o.as_dict()) return d;
        if (const auto* s = o.as_stream()) return &s->dict;
        return nullptr;
    };
    const auto root = doc.trailer().reference("Root");
    if (!root) return std::nullopt;
    const auto catalog = doc.get(root->num);
    const auto* d = catalog_of(*catalog);
    if (!d) return std::nullopt;
    const auto tree_root = d->reference("Pages");
    if (!tree_root) return std::nullopt;
    quorvant_model::PageTree tree(doc, *tree_root);
    for (std::uint64_t i = 0;; ++i) {
        auto p = tree.next();
        // An index past the last page ends here too, with the empty result of the exhausted tree.
        if (!p || i == index) return p;
    }
}

}  // namespace quorvant_measure::detail
