// The element reader and its typed accessors.

#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "quorvant_sign/der.hpp"

namespace quorvant_sign::der {

namespace {

std::string hex_tag(std::uint8_t tag) { return fmt::format("0x{:02x}", tag); }

// Writes one code point in the shortest UTF-8 form. U+20AC falls in the three-octet range and
// becomes E2 82 AC. Surrogates aren't filtered here, so callers replace them first.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

constexpr std::uint32_t kReplacement = 0xFFFD;

// One code point from `s` at `i`, advancing `i`; nothing when the sequence is not valid UTF-8
// (then `i` moves past the longest prefix that could have started one, at least one octet).
std::optional<std::uint32_t> next_utf8(View s, std::size_t& i) {
    const std::uint8_t b = s[i];
    if (b < 0x80) {
        ++i;
        return b;
    }
    std::size_t len = 0;
    std::uint32_t cp = 0;
    // These bounds apply to the second octet only. E0 and F0 raise the lower one to refuse
    // overlong forms, ED lowers the upper one to refuse surrogates, and F4 lowers it to stop at
    // U+10FFFF.
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, cp = b & 0x0Fu;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, cp = b & 0x07u;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        ++i;
        return std::nullopt;
    }
    ++i;
    for (std::size_t k = 1; k < len; ++k) {
        if (i >= s.size()) return std::nullopt;
        const std::uint8_t c = s[i];
        // The offending octet isn't consumed, so the next call starts on it: E2 41 gives one
        // failure and then the letter A.
        if (c < lo || c > hi) return std::nullopt;
        lo = 0x80, hi = 0xBF;
        cp = (cp << 6) | (c & 0x3Fu);
        ++i;
    }
    return cp;
}

// Each failed sequence becomes one U+FFFD. The loop ends because next_utf8 advances by at least
// one octet even on failure.
std::string utf8_lossy(View s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) append_utf8(out, next_utf8(s, i).value_or(kReplacement));
    return out;
}

bool valid_utf8(View s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (!next_utf8(s, i)) return false;
    }
    return true;
}

// Each octet is its own code point, so E9 becomes C3 A9.
std::string latin1(View s) {
    std::string out;
    for (const auto b : s) append_utf8(out, b);
    return out;
}

// Decodes big-endian units and joins surrogate pairs: D83D DE00 gives 0x10000 + (0x3D << 10) +
// 0x200 = U+1F600. A lone surrogate becomes U+FFFD, and an odd last octet is dropped.
std::string utf16be(View s) {
    std::string out;
    const std::size_t units = s.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t u = (std::uint32_t{s[2 * i]} << 8) | s[2 * i + 1];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const std::uint32_t v = (std::uint32_t{s[2 * i + 2]} << 8) | s[2 * i + 3];
            if (v >= 0xDC00 && v <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++i;
                continue;
            }
        }
        append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
    }
    return out;
}

// Two decimal digits at `at`, or nothing.
std::optional<std::uint32_t> pair_at(std::string_view s, std::size_t at) {
    if (at + 2 > s.size()) return std::nullopt;
    const char a = s[at], b = s[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
    return static_cast<std::uint32_t>((a - '0') * 10 + (b - '0'));
}

}  // namespace

SignError bad(std::string message) { return SignError::malformed(std::move(message)); }

// Splits one element off the front and returns it with the octets after it. Both are views into
// `bytes`, so the buffer must outlive every Tlv taken from it.
Result<std::pair<Tlv, View>> Tlv::read(View bytes, bool ber, unsigned depth) {
    if (bytes.empty()) return std::unexpected(bad("truncated DER"));
    const std::uint8_t tag = bytes[0];
    // Five set low bits announce a tag number that continues in further octets.
    if ((tag & 0x1F) == 0x1F) return std::unexpected(bad("multi-byte DER tags are not supported"));
    if (bytes.size() < 2) return std::unexpected(bad("truncated DER length"));
    const std::uint8_t first = bytes[1];
    std::size_t header = 2;
    std::size_t length = 0;
    std::size_t trailer = 0;
    if (first < 0x80) {
        length = first;
    } else if (first == 0x80) {
        if (!ber) return std::unexpected(bad("indefinite lengths are not allowed in DER"));
        if ((tag & 0x20) == 0) {
            return std::unexpected(bad("an indefinite length needs a constructed element"));
        }
        // The length isn't stated, so the content is walked up to its 00 00 marker. Those two
        // octets form the trailer, which belongs to raw but not to content.
        length = QV_TRY(contents_len(bytes.subspan(2), depth));
        trailer = 2;
    } else {
        const std::size_t n = first & 0x7Fu;
        // At most four length octets keep the value within 32 bits, and the size check above keeps
        // the subtraction from wrapping. For 82 01 00, n is 2, the length 256 and the header 4
        // octets.
        if (n > 4 || n > bytes.size() - 2) return std::unexpected(bad("unsupported DER length"));
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < n; ++i) value = (value << 8) | bytes[2 + i];
        length = static_cast<std::size_t>(value);
        header = 2 + n;
    }
    // Subtracting instead of adding the sizes avoids overflow with a huge length. The order
    // matters: the second difference can't wrap once the first test has passed.
    if (bytes.size() - header < length || bytes.size() - header - length < trailer) {
        return std::unexpected(bad("DER element runs past the end"));
    }
    Tlv t;
    t.tag = tag;
    t.content = bytes.subspan(header, length);
    t.raw = bytes.first(header + length + trailer);
    // children() reads with this flag, so nested elements follow the same rules as their parent.
    t.ber = ber;
    return std::pair{t, bytes.subspan(header + length + trailer)};
}

// Counts the octets before the end-of-contents marker, leaving out the marker itself. It and
// Tlv::read call each other for nested indefinite lengths, and the depth limit bounds that
// recursion. Definite-length elements are stepped over whole without being entered.
Result<std::size_t> contents_len(View bytes, unsigned depth) {
    if (depth >= kMaxIndefiniteDepth) return std::unexpected(bad("BER elements nested too deeply"));
    std::size_t walked = 0;
    View rest = bytes;
    for (;;) {
        if (rest.size() >= 2 && rest[0] == 0 && rest[1] == 0) return walked;
        if (rest.empty()) return std::unexpected(bad("an indefinite length with no end-of-contents"));
        const auto [element, after] = QV_TRY(Tlv::read(rest, true, depth + 1));
        // raw includes a nested element's own end marker, so that marker isn't mistaken for this
        // level's.
        walked += element.raw.size();
        rest = after;
    }
}

// For places where one element must fill the whole input; anything after it is an error.
Result<Tlv> Tlv::only(View bytes, bool ber) {
    const auto [element, rest] = QV_TRY(read(bytes, ber, 0));
    if (!rest.empty()) return std::unexpected(bad("trailing bytes after DER element"));
    return element;
}

// Reads elements until the content is used up. Empty content gives an empty vector, and one bad
// child fails the whole call.
Result<std::vector<Tlv>> Tlv::children() const {
    std::vector<Tlv> out;
    View rest = content;
    while (!rest.empty()) {
        auto [element, after] = QV_TRY(read(rest, ber, 0));
        out.push_back(element);
        rest = after;
    }
    return out;
}

Result<Tlv> Tlv::expect(std::uint8_t want, std::string_view context) const {
    if (tag == want) return *this;
    return std::unexpected(
        bad(fmt::format("{}: expected tag {}, found {}", context, hex_tag(want), hex_tag(tag))));
}

// Decodes base-128 arcs, whose octets have the high bit set on all but the last.
Result<std::string> Tlv::oid() const {
    if (tag != 0x06) return std::unexpected(bad("expected an OID"));
    std::string out;
    bool first = true;
    std::size_t i = 0;
    while (i < content.size()) {
        std::uint64_t v = 0;
        for (;;) {
            if (i >= content.size()) return std::unexpected(bad("truncated OID"));
            const std::uint8_t b = content[i++];
            v = (v << 7) | (b & 0x7Fu);
            if ((b & 0x80) == 0) break;
            // Another octet follows and the next shift is by 7 bits, so a value of 2^57 or more
            // would lose its top bits.
            if (i < content.size() && v >= (std::uint64_t{1} << 57)) {
                return std::unexpected(bad("OID arc too large"));
            }
        }
        if (first) {
            // The first number packs two arcs as 40 * x + y, with x at most 2. So 42 gives 1.2,
            // and 85 gives 2.5 since x is capped at 2.
            const std::uint64_t x = v / 40 < 2 ? v / 40 : 2;
            out += fmt::format("{}.{}", x, v - 40 * x);
            first = false;
        } else {
            out += fmt::format(".{}", v);
        }
    }
    return out;
}

Result<std::uint64_t> Tlv::u64() const {
    const auto fail = [] { return std::unexpected(bad("expected a small non-negative INTEGER")); };
    // A set high bit in the first octet means a negative INTEGER. Nine octets are let through at
    // this point because a value of 2^63 or more needs a leading zero.
    if (tag != 0x02 || content.empty() || content.size() > 9 || (content[0] & 0x80) != 0) {
        return fail();
    }
    if (content.size() == 9 && content[0] != 0) return fail();
    std::uint64_t v = 0;
    for (const auto b : content) v = (v << 8) | b;
    return v;
}

// The first content octet counts the unused bits at the end, so zero means whole bytes, and it is
// cut from the result.
Result<View> Tlv::bits() const {
    if (tag != 0x03 || content.empty() || content[0] != 0) {
        return std::unexpected(bad("expected a whole-byte BIT STRING"));
    }
    return content.subspan(1);
}

// A primitive string passes its content view on, while a constructed one, accepted only under BER,
// has its segments joined in order into a new buffer. Segments may be constructed in turn, so
// depth is limited.
Result<Octets> Tlv::join(std::string_view context, unsigned depth) const {
    if (tag == 0x04) return Octets(content);
    if (tag == 0x24 && ber) {
        if (depth >= kMaxSegmentDepth) {
            return std::unexpected(
                bad(fmt::format("{}: OCTET STRING segments nested too deeply", context)));
        }
        std::vector<std::uint8_t> out;
        for (const auto& child : QV_TRY(children())) {
            const auto piece = QV_TRY(child.join(context, depth + 1));
            const View b = piece.bytes();
            out.insert(out.end(), b.begin(), b.end());
        }
        return Octets(std::move(out));
    }
    return std::unexpected(
        bad(fmt::format("{}: expected an OCTET STRING, found tag {}", context, hex_tag(tag))));
}

std::optional<std::string> Tlv::text() const {
    // The tag picks the decoding: UTF8String, PrintableString and IA5String as UTF-8, T61String as
    // Latin-1, BMPString as UTF-16. Other tags give nothing.
    switch (tag) {
    case 0x0C:
    case 0x13:
    case 0x16: return utf8_lossy(content);
    case 0x14: return latin1(content);
    case 0x1E: return utf16be(content);
    default: return std::nullopt;
    }
}

Result<Time> Tlv::time() const {
    const auto fail = [] { return std::unexpected(bad("time")); };
    if (!valid_utf8(content)) return fail();
    const std::string_view s(reinterpret_cast<const char*>(content.data()), content.size());
    if (s.empty() || s.back() != 'Z') return std::unexpected(bad("times must be in UTC (Z)"));
    if (tag != 0x17 && tag != 0x18) return std::unexpected(bad("expected a time"));
    const std::string_view body = s.substr(0, s.size() - 1);
    Time t;
    std::size_t at = 0;
    if (tag == 0x17) {
        const auto yy = pair_at(body, 0);
        if (!yy) return fail();
        // UTCTime has a two-digit year with its pivot at 50: 49 is 2049 and 50 is 1950.
        t.year = *yy < 50 ? 2000 + *yy : 1900 + *yy;
        at = 2;
    } else {
        const auto hi = pair_at(body, 0), lo = pair_at(body, 2);
        if (!hi || !lo) return fail();
        t.year = *hi * 100 + *lo;
        at = 4;
    }
    std::uint32_t* fields[] = {&t.month, &t.day, &t.hour, &t.minute};
    for (auto* f : fields) {
        const auto v = pair_at(body, at);
        if (!v) return fail();
        *f = *v;
        at += 2;
    }
    // Seconds may be absent, and what follows them, such as a fraction, isn't read.
    if (at + 2 <= body.size()) {
        const auto v = pair_at(body, at);
        if (!v) return fail();
        t.second = *v;
    }
    return t;
}

}  // namespace quorvant_sign::der
