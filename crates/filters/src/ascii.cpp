/*
 * Decodes and encodes the two PDF text filters, hexadecimal and base 85. Both decoders make one
 * pass, skip white space, gather digits into a group and check the limit before writing its bytes.
 * Corrupt input fails with the bytes decoded so far, whereas passing the limit fails with none.
 * The end marker is optional when decoding, and whatever follows it is ignored; the encoders
 * always write it.
 */
#include "ascii.hpp"

#include "room.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace quorvant_filters::ascii {
namespace {

constexpr std::string_view kHex = "ASCIIHexDecode";
constexpr std::string_view kA85 = "ASCII85Decode";

// PDF white space (ISO 32000-1 §7.2.2, Table 1).
bool is_white(std::uint8_t c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

int hex_value(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Failure over_limit(std::size_t limit) {
    return Failure{{}, FilterError::over_limit(limit)};
}

} // namespace

StepResult hex_decode(ByteView input, std::size_t limit) {
    ByteVec out;
    out.reserve(std::min(limit, input.size() / 2));
    // The pending high digit, or -1 when none is waiting; 0 can't serve as the mark because it is
    // a valid digit.
    int high = -1;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const std::uint8_t c = input[i];
        if (is_white(c)) continue;
        if (c == '>') break;
        const int v = hex_value(c);
        if (v < 0) {
            return std::unexpected(
                Failure{std::move(out),
                        FilterError::corrupt(
                            kHex, fmt::format("invalid character 0x{:02x} at offset {}", c, i))});
        }
        if (high < 0) {
            high = v;
            continue;
        }
        if (out.size() >= limit) return std::unexpected(over_limit(limit));
        make_room(out, 1, limit);
        out.push_back(static_cast<std::uint8_t>(high << 4 | v));
        high = -1;
    }
    if (high >= 0) {
        // An odd final digit stands for the high half; the low half is 0 (§7.4.2).
        if (out.size() >= limit) return std::unexpected(over_limit(limit));
        make_room(out, 1, limit);
        // For example, "4A6>" gives 0x4A and 0x60.
        out.push_back(static_cast<std::uint8_t>(high << 4));
    }
    return out;
}

ByteVec hex_encode(ByteView input) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    ByteVec out;
    // Two digits per byte, a newline between runs of 32 bytes, and the closing ">".
    out.reserve(2 * input.size() + input.size() / 32 + 1);
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (i > 0 && i % 32 == 0) out.push_back('\n');
        out.push_back(static_cast<std::uint8_t>(kDigits[input[i] >> 4]));
        out.push_back(static_cast<std::uint8_t>(kDigits[input[i] & 0x0F]));
    }
    out.push_back('>');
    return out;
}

StepResult a85_decode(ByteView input, std::size_t limit) {
    std::size_t start = 0;
    while (start < input.size() && is_white(input[start]))
        ++start;
    if (input.size() - start >= 2 && input[start] == '<' && input[start + 1] == '~') start += 2;
    // Positions in the error messages count from here, after leading white space and any "<~".
    const ByteView data = input.subspan(start);

    ByteVec out;
    out.reserve(std::min(limit, 4 * (data.size() / 5) + 4));
    // 64 bits wide because five digits can reach 85^5 - 1 = 4437053124, which is beyond 32 bits; a
    // narrower type would wrap and hide the overflow.
    std::uint64_t value = 0;
    unsigned digits = 0;
    // Moves out into the failure, so the caller must return at once.
    const auto fail = [&](std::string detail) {
        return std::unexpected(
            Failure{std::move(out), FilterError::corrupt(kA85, std::move(detail))});
    };
    // The first test keeps the unsigned subtraction from wrapping.
    const auto room = [&](std::size_t n) { return out.size() <= limit && limit - out.size() >= n; };
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint8_t c = data[i];
        if (is_white(c)) continue;
        if (c == '~') break;
        if (c == 'z') {
            // "z" stands for a full group of four zero bytes, so it is valid only between groups.
            if (digits != 0) return fail(fmt::format("'z' inside a group at {}", i));
            if (!room(4)) return std::unexpected(over_limit(limit));
            make_room(out, 4, limit);
            out.insert(out.end(), 4, 0);
            continue;
        }
        if (c < '!' || c > 'u') return fail(fmt::format("invalid character 0x{:02x} at {}", c, i));
        value = value * 85 + (c - '!');
        if (++digits < 5) continue;
        if (value > 0xFFFFFFFFu) return fail(fmt::format("group ending at {} exceeds 2^32", i));
        if (!room(4)) return std::unexpected(over_limit(limit));
        make_room(out, 4, limit);
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<std::uint8_t>(value >> shift));
        }
        value = 0;
        digits = 0;
    }
    // One base-85 digit carries less than a byte, so it can't yield any output.
    if (digits == 1) return fail("final group has a single character");
    if (digits > 1) {
        // §7.4.3: a final partial group is padded with "u" digits and gives digits − 1 bytes.
        for (unsigned d = digits; d < 5; ++d)
            value = value * 85 + 84;
        if (value > 0xFFFFFFFFu) return fail("final group exceeds 2^32");
        if (!room(digits - 1)) return std::unexpected(over_limit(limit));
        make_room(out, digits - 1, limit);
        for (unsigned k = 0; k + 1 < digits; ++k) {
            out.push_back(static_cast<std::uint8_t>(value >> (24 - 8 * k)));
        }
    }
    return out;
}

ByteVec a85_encode(ByteView input) {
    ByteVec out;
    // Five characters per four bytes and a newline per 60 bytes (75 characters); the 8 covers a
    // partial group's additional character and the end marker.
    out.reserve(input.size() / 4 * 5 + input.size() % 4 + input.size() / 60 + 8);
    std::size_t line = 0;
    const auto put = [&](std::uint8_t c) {
        if (line == 75) {
            out.push_back('\n');
            line = 0;
        }
        out.push_back(c);
        ++line;
    };
    std::size_t i = 0;
    while (i < input.size()) {
        const std::size_t n = std::min<std::size_t>(4, input.size() - i);
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            value = value << 8 | (k < n ? input[i + k] : 0u);
        }
        i += n;
        // Only a full group may shrink to "z", which decodes to four bytes. Two zero bytes are
        // written as "!!!" instead.
        if (n == 4 && value == 0) {
            put('z');
            continue;
        }
        std::uint8_t chars[5];
        // Division yields the least significant digit first, so the array is filled from its end.
        for (int k = 4; k >= 0; --k) {
            chars[k] = static_cast<std::uint8_t>('!' + value % 85);
            value /= 85;
        }
        // n bytes need n + 1 characters, matching the digits - 1 bytes that a85_decode() takes
        // from a partial group.
        for (std::size_t k = 0; k < n + 1; ++k)
            put(chars[k]);
    }
    // Bypasses put(), so no newline can split the "~>" marker.
    out.push_back('~');
    out.push_back('>');
    return out;
}

} // namespace quorvant_filters::ascii
