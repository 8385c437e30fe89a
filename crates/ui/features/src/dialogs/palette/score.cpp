#include "quorvant_ui/dialogs/palette.hpp"

#include "quorvant_render/text/page_text.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_ui::dialogs::palette {
namespace {

std::uint32_t offset(std::size_t at) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(at, UINT32_MAX));
}

// The length of the UTF-8 sequence that starts with `c` (1 for a stray byte).
std::size_t seq_len(unsigned char c) {
    return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
}

// The code point at `i` and its length; U+FFFD for a broken sequence.
std::pair<char32_t, std::size_t> next(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = std::min(seq_len(c), s.size() - i);
    if (n == 1) return {c < 0x80 ? c : U'\uFFFD', 1};
    char32_t cp = c & (0xFFu >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {U'\uFFFD', k};
        cp = (cp << 6) | (b & 0x3Fu);
    }
    return {cp, n};
}

// The query's pieces between runs of Unicode white space; none when it holds no white space.
std::vector<std::string_view> words(std::string_view q) {
    std::vector<std::string_view> out;
    bool spaced = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < q.size();) {
        const auto [c, n] = next(q, i);
        if (u_isUWhiteSpace(static_cast<UChar32>(c))) {
            spaced = true;
            if (i > start) out.push_back(q.substr(start, i - start));
            start = i + n;
        }
        i += n;
    }
    if (!spaced) return {};
    if (start < q.size()) out.push_back(q.substr(start));
    return out;
}

// Whether the characters of `q` occur in `s` in order. UTF-8 never matches a character's bytes
// inside another one, so looking for each character's bytes in turn is enough.
bool in_order(std::string_view s, std::string_view q) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < q.size();) {
        const std::size_t n = next(q, i).second;
        const auto found = s.find(q.substr(i, n), from);
        if (found == std::string_view::npos) return false;
        from = found + n;
        i += n;
    }
    return true;
}

}  // namespace

std::optional<std::uint32_t> score_in(std::string_view label, std::string_view query, bool rtl) {
    if (query.empty()) return 0;
    const std::string folded = quorvant_render::text::fold_case(label);
    if (const auto first = folded.find(query); first != std::string::npos) {
        // The first occurrence that begins a word: after a space or punctuation mark.
        for (auto at = first; at != std::string::npos; at = folded.find(query, at + 1)) {
            const auto before = at == 0 ? ' ' : static_cast<unsigned char>(folded[at - 1]);
            if (before < 0x80 && !std::isalnum(before)) return offset(at);
        }
        return kInsideWord + offset(first);
    }
    if (rtl) {
        const auto pieces = words(query);
        if (!pieces.empty()) {
            std::size_t best = std::string::npos;
            bool all = true;
            for (const auto piece : pieces) {
                const auto at = folded.find(piece);
                if (at == std::string::npos) {
                    all = false;
                    break;
                }
                best = std::min(best, at);
            }
            if (all) return offset(best);
        }
    }
    if (in_order(folded, query)) return kInOrder;
    return std::nullopt;
}

std::optional<std::uint32_t> score(std::string_view label, std::string_view query) {
    return score_in(label, query, i18n::CURRENT.rtl());
}

}  // namespace quorvant_ui::dialogs::palette
