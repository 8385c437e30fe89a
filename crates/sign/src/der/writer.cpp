// The DER encoders.

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "quorvant_sign/der.hpp"

namespace quorvant_sign::der {

namespace {

// Splits v into 7-bit groups, lowest first, and writes them in reverse with the high bit on all
// but the last. 300 becomes 82 2C. Ten groups are enough for 64 bits.
void base128(std::vector<std::uint8_t>& out, std::uint64_t v) {
    std::uint8_t groups[10];
    std::size_t n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n > 1) out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

// An unsigned decimal arc; an empty text, a sign or anything past 2^64 - 1 is not one.
std::optional<std::uint64_t> arc(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first non-digit without an error, so the end must be compared too;
    // otherwise "12a" would pass as 12.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Returns at least one part, even for an empty text, so callers may use the first without a check.
// Empty parts, as in "1..2", are kept for arc to refuse. The parts are views into s.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const auto dot = s.find('.', start);
        if (dot == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
}

std::vector<std::uint8_t> concat_seq(const std::vector<View>& parts) {
    std::vector<std::uint8_t> body;
    for (const auto p : parts) body.insert(body.end(), p.begin(), p.end());
    return tlv(0x30, body);
}

}  // namespace

std::vector<std::uint8_t> tlv(std::uint8_t tag, View content) {
    std::vector<std::uint8_t> out;
    out.reserve(content.size() + 6);
    out.push_back(tag);
    const std::size_t len = content.size();
    // DER demands the shortest length form: one octet below 128, otherwise a count octet and the
    // big-endian length without leading zeros. A length of 300 is written 82 01 2C.
    if (len < 128) {
        out.push_back(static_cast<std::uint8_t>(len));
    } else {
        std::uint8_t octets[sizeof(std::size_t)];
        std::size_t n = 0;
        for (std::size_t v = len; v != 0; v >>= 8) octets[n++] = static_cast<std::uint8_t>(v);
        out.push_back(static_cast<std::uint8_t>(0x80 | n));
        while (n > 0) out.push_back(octets[--n]);
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

std::vector<std::uint8_t> seq(std::initializer_list<View> parts) {
    return concat_seq(std::vector<View>(parts));
}

std::vector<std::uint8_t> seq(const std::vector<std::vector<std::uint8_t>>& parts) {
    return concat_seq(std::vector<View>(parts.begin(), parts.end()));
}

std::vector<std::uint8_t> set_of(const std::vector<std::vector<std::uint8_t>>& parts) {
    auto sorted = parts;
    // DER orders a SET OF by its encoded elements, and comparing the octet vectors gives that
    // order. The same elements thus encode alike however the caller listed them.
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::uint8_t> body;
    for (const auto& p : sorted) body.insert(body.end(), p.begin(), p.end());
    return tlv(0x31, body);
}

std::vector<std::uint8_t> uint(View magnitude) {
    std::size_t skip = 0;
    while (skip < magnitude.size() && magnitude[skip] == 0) ++skip;
    std::vector<std::uint8_t> body;
    // A set high bit would make the INTEGER negative, so a zero goes in front: 00 00 8F is written
    // 02 02 00 8F. Zero or an empty magnitude still needs one content octet and gives 02 01 00.
    if (skip == magnitude.size() || (magnitude[skip] & 0x80) != 0) body.push_back(0);
    body.insert(body.end(), magnitude.begin() + static_cast<std::ptrdiff_t>(skip), magnitude.end());
    return tlv(0x02, body);
}

std::vector<std::uint8_t> null() { return {0x05, 0x00}; }

std::vector<std::uint8_t> bit_string(View bytes) {
    std::vector<std::uint8_t> body;
    body.reserve(bytes.size() + 1);
    // States that no bits are unused, the only form Tlv::bits accepts.
    body.push_back(0);
    body.insert(body.end(), bytes.begin(), bytes.end());
    return tlv(0x03, body);
}

// Encodes without reporting errors: an arc that isn't a number becomes 0, so this suits texts
// known to be well formed, and try_oid the others. "1.2.840" has the body 2A 86 48.
std::vector<std::uint8_t> oid(std::string_view dotted) {
    const auto arcs = split_dots(dotted);
    std::vector<std::uint8_t> body;
    const std::uint64_t x = arc(arcs[0]).value_or(0);
    const std::uint64_t y = arcs.size() > 1 ? arc(arcs[1]).value_or(0) : 0;
    base128(body, 40 * x + y);
    for (std::size_t i = 2; i < arcs.size(); ++i) base128(body, arc(arcs[i]).value_or(0));
    return tlv(0x06, body);
}

Result<std::vector<std::uint8_t>> try_oid(std::string_view dotted) {
    const auto arcs = split_dots(dotted);
    const auto x = arc(arcs[0]);
    if (!x) return std::unexpected(bad("invalid OID arc"));
    if (arcs.size() < 2) return std::unexpected(bad("OID needs two arcs"));
    const auto y = arc(arcs[1]);
    if (!y) return std::unexpected(bad("invalid OID arc"));
    // The first two arcs share one number. Under 0 and 1 the second must stay below 40, as 1.40
    // would give 80 and read back as 2.0. The last test keeps 40 * x + y from wrapping.
    if (*x > 2 || (*x < 2 && *y > 39) || *y > UINT64_MAX - 40 * *x) {
        return std::unexpected(bad("invalid OID prefix"));
    }
    for (std::size_t i = 2; i < arcs.size(); ++i) {
        if (!arc(arcs[i])) return std::unexpected(bad("invalid OID arc"));
    }
    return oid(dotted);
}

std::vector<std::uint8_t> algorithm(std::string_view dotted,
                                    const std::optional<std::vector<std::uint8_t>>& params) {
    const auto id = oid(dotted);
    // Absent parameters and an explicit NULL are different encodings; a caller that wants NULL
    // must pass it.
    if (!params) return seq({View(id)});
    return seq({View(id), View(*params)});
}

}  // namespace quorvant_sign::der
