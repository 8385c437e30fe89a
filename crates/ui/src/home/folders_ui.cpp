/*
 * Turns a text into an absolute folder path or rejects it with an empty optional. The text is
 * trimmed first, so the checks for emptiness, length and the leading slash see it without
 * surrounding white space.
 */
#include "quorvant_ui/home/folders_ui.hpp"

#include <cstdint>

namespace quorvant_ui::home::folders_ui {
namespace {

constexpr std::size_t kMaxPathChars = 4096;

// The length of the UTF-8 sequence of Unicode white space starting at `i` (0: none).
std::size_t space_at(std::string_view s, std::size_t i) {
    // Read as unsigned, because a plain char may be signed and would then never equal values such
    // as 0xc2.
    const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const auto c = b(i);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
    if (c == 0xc2 && i + 1 < s.size() && (b(i + 1) == 0x85 || b(i + 1) == 0xa0)) return 2;
    if (i + 2 >= s.size()) return 0;
    const auto c1 = b(i + 1), c2 = b(i + 2);
    if (c == 0xe1 && c1 == 0x9a && c2 == 0x80) return 3;                  // U+1680
    if (c == 0xe2 && c1 == 0x80 && (c2 <= 0x8a || c2 == 0xa8 || c2 == 0xa9 || c2 == 0xaf)) {
        return 3;                                                          // U+2000…200A, 2028, 2029, 202F
    }
    if (c == 0xe2 && c1 == 0x81 && c2 == 0x9f) return 3;                  // U+205F
    if (c == 0xe3 && c1 == 0x80 && c2 == 0x80) return 3;                  // U+3000
    return 0;
}

std::string_view trim(std::string_view s) {
    while (!s.empty()) {
        const std::size_t n = space_at(s, 0);
        if (n == 0) break;
        s.remove_prefix(n);
    }
    // Backwards: try each sequence length that could end here.
    for (bool cut = true; cut && !s.empty();) {
        cut = false;
        for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
            // The sequence must end exactly at the end of the text. For a trailing U+00A0 (c2 a0),
            // length 1 sees only a0 and fails, and length 2 matches.
            if (space_at(s, s.size() - n) == n) {
                s.remove_suffix(n);
                cut = true;
                break;
            }
        }
    }
    return s;
}

std::size_t characters(std::string_view s) {
    std::size_t n = 0;
    // Counts code points by skipping UTF-8 continuation bytes, so a two-byte letter counts once.
    for (char ch : s) n += (static_cast<std::uint8_t>(ch) & 0xc0) != 0x80;
    return n;
}

}  // namespace

std::optional<std::string> clean(std::string_view text) {
    std::string_view t = trim(text);
    if (t.empty()) return std::nullopt;
    if (characters(t) > kMaxPathChars || t.find('\0') != std::string_view::npos) return std::nullopt;
    std::size_t end = t.size();
    while (end > 0 && (t[end - 1] == '/' || t[end - 1] == '\\')) --end;
    // "/a/b//" becomes "/a/b". A text of nothing but separators stays whole, which keeps the root
    // "/", and so does one whose separators follow a colon.
    if (end > 0 && end < t.size() && t[end - 1] != ':') t = t.substr(0, end);
    if (!t.starts_with('/')) return std::nullopt;
    return std::string(t);
}

}  // namespace quorvant_ui::home::folders_ui
