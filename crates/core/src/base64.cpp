/*
 * Converts between bytes and base64 text by packing three bytes into a 24-bit number and cutting
 * it into four 6-bit values, or the reverse. `encode` is `append` on an empty string, and `decode`
 * reads each character through `sextet` and gives up at the first one it cannot accept.
 */
#include "quorvant_core/base64.hpp"

namespace quorvant_core::base64 {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns -1 for '=' too, which is how `decode` refuses padding anywhere but at the end of the
// last group.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    append(out, bytes);
    return out;
}

void append(std::string& out, std::span<const std::uint8_t> bytes) {
    const std::size_t start = out.size();
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters. The writes below go
    // through a raw pointer and must fill exactly this room.
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* o = out.data() + start;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) |
                                bytes[i + 2];
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        // A single byte 0x41 becomes 0x410000, whose top two sextets are both 16, giving "QQ==".
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        // Only the last group may be padded; in any other, `pad` stays 0 and a '=' fails in
        // `sextet`.
        if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int s = 0;
            // Padding places count as zero bits, so `v` is 24 bits wide whatever the padding.
            if (k >= 4 - static_cast<std::size_t>(pad)) {
                s = 0;
            } else {
                s = sextet(text[i + k]);
                if (s < 0) return std::nullopt;
            }
            v = (v << 6) | static_cast<std::uint32_t>(s);
        }
        // Canonical only: the bits the padding drops must be zero ("QR==" is refused, "QQ==" kept).
        if ((pad == 2 && (v & 0xFFFFu) != 0) || (pad == 1 && (v & 0xFFu) != 0)) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

}  // namespace quorvant_core::base64
