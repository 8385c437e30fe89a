/*
 * Decodes UTF-8 strictly by hand and builds the other text helpers on that one decoder. next()
 * moves a caller's index past one scalar or one bad sequence; validation, lossy copying and
 * trimming are loops around it, so they agree on where a sequence ends. percent_decode works on
 * raw bytes, and its output may therefore be invalid UTF-8.
 */
#include "links/text.hpp"
#include "quorvant_core/utf8.hpp"

#include <unicode/uchar.h>

namespace quorvant_engine::links::text {

// Needs i < s.size(), since the first byte is read unchecked. Example: E2 82 AC starts with c = 2,
// becomes 130, then 8364, which is U+20AC.
std::optional<char32_t> next(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t len = 0;
    char32_t c = 0;
    // Bounds of the second byte, which rule out overlong forms and surrogates.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        ++i;
        return std::nullopt;
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) {
            i += k;
            return std::nullopt;
        }
        const auto b = static_cast<unsigned char>(s[i + k]);
        const bool ok = k == 1 ? (b >= lo && b <= hi) : (b & 0xC0) == 0x80;
        if (!ok) {
            // The byte that broke the sequence is not consumed: in E2 82 41 the index moves by two
            // and 41 is read next as "A".
            i += k;
            return std::nullopt;
        }
        c = (c << 6) | (b & 0x3F);
    }
    i += len;
    return c;
}

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (!next(s, i)) return false;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t start = i;
        if (next(bytes, i)) {
            out.append(bytes.substr(start, i - start));
        } else {
            quorvant_core::utf8::append(out, 0xFFFD);
        }
    }
    return out;
}

namespace {
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Output is not scanned again, so "%2541" gives "%41".
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string_view trim_white(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t i = start;
        const auto c = next(s, i);
        if (!c || !u_isUWhiteSpace(static_cast<UChar32>(*c))) break;
        start = i;
    }
    std::size_t end = s.size();
    while (end > start) {
        // Step back to the start of the last scalar.
        std::size_t b = end - 1;
        while (b > start && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80 && end - b < 4) --b;
        std::size_t i = b;
        const auto c = next(s, i);
        // When i stops short of end, stray continuation bytes follow the scalar; without this test
        // a space before them would be trimmed together with those bytes.
        if (!c || i != end || !u_isUWhiteSpace(static_cast<UChar32>(*c))) break;
        end = b;
    }
    return s.substr(start, end - start);
}

} // namespace quorvant_engine::links::text
