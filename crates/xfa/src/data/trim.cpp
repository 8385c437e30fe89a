#include "../text.hpp"

#include <unicode/uchar.h>

#include <cstdint>
#include <utility>

namespace quorvant_xfa::text {

namespace {

// The code point starting at `at` and its length; a byte that begins no well-formed sequence
// reads as itself (never white space) with length 1.
std::pair<std::uint32_t, std::size_t> code_point(std::string_view s, std::size_t at) {
    const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t lead = b(at);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (lead < 0x80) return {lead, 1};
    if ((lead & 0xE0) == 0xC0)
        len = 2, cp = lead & 0x1Fu;
    else if ((lead & 0xF0) == 0xE0)
        len = 3, cp = lead & 0x0Fu;
    else if ((lead & 0xF8) == 0xF0)
        len = 4, cp = lead & 0x07u;
    else
        return {0xFFFD, 1};
    if (at + len > s.size()) return {0xFFFD, 1};
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(at + k) & 0xC0) != 0x80) return {0xFFFD, 1};
        cp = (cp << 6) | (b(at + k) & 0x3Fu);
    }
    return {cp, len};
}

bool white(std::uint32_t cp) {
    return u_isUWhiteSpace(static_cast<UChar32>(cp)) != 0;
}

} // namespace

std::size_t white_at(std::string_view s, std::size_t at) {
    if (at >= s.size()) return 0;
    const auto [cp, len] = code_point(s, at);
    return white(cp) ? len : 0;
}

std::size_t white_tail(std::string_view s) {
    const auto trimmed = trim_unicode(s);
    if (trimmed.empty()) return 0; // all of it is white
    return static_cast<std::size_t>(trimmed.data() - s.data()) + trimmed.size();
}

std::string_view trim_unicode(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        const auto [cp, len] = code_point(s, start);
        if (!white(cp)) break;
        start += len;
    }
    std::size_t end = s.size();
    while (end > start) {
        // Step back to the lead byte of the last character.
        std::size_t lead = end - 1;
        while (lead > start && end - lead < 4 &&
               (static_cast<std::uint8_t>(s[lead]) & 0xC0) == 0x80)
            --lead;
        const auto [cp, len] = code_point(s, lead);
        if (lead + len != end || !white(cp)) break;
        end = lead;
    }
    return s.substr(start, end - start);
}

std::string utf8_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t at = 0; at < s.size();) {
        const auto [cp, len] = code_point(s, at);
        // A sequence that decodes to a surrogate, past U+10FFFF, or longer than needed is
        // malformed too.
        const bool overlong =
            (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if ((cp == 0xFFFD && len == 1) || overlong || (cp >= 0xD800 && cp <= 0xDFFF) ||
            cp > 0x10FFFF)
            out.append("\xEF\xBF\xBD");
        else
            out.append(s.substr(at, len));
        at += len;
    }
    return out;
}

} // namespace quorvant_xfa::text
