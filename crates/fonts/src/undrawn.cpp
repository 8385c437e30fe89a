/*
 * Handles characters the standard fonts can't draw: finds the first one in a text, words the
 * message about it, and stores or reads a mark for it in a PDF dictionary. The search decodes
 * UTF-8 and tests against WinAnsi; the message passes its character through the escaper so that
 * invisible ones become readable. The mark's writer and reader share one key and hold a single
 * character as a text string.
 */
#include "quorvant_fonts/undrawn.hpp"

#include "quorvant_cos/object.hpp"
#include "quorvant_fonts/std14.hpp"

#include "quorvant_fonts/utf8.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

namespace quorvant_fonts {

namespace {

constexpr std::string_view kKey = "QVUndrawn";

// True for characters that would be invisible or would merge with the quotes around them. Code
// points from U+F0000 up are settled before ICU is asked.
bool escaped_as_code(char32_t c) {
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) return true;
    const auto u = static_cast<UChar32>(c);
    if (c != U' ' && u_hasBinaryProperty(u, UCHAR_WHITE_SPACE)) return true;
    if (u_hasBinaryProperty(u, UCHAR_GRAPHEME_EXTEND) && c != 0xFF9E && c != 0xFF9F) return true;
    const auto type = u_charType(u);
    return type == U_FORMAT_CHAR || type == U_UNASSIGNED;
}

} // namespace

std::string debug_escape(char32_t c) {
    switch (c) {
    case 0:
        return "\\0";
    case U'\t':
        return "\\t";
    case U'\n':
        return "\\n";
    case U'\r':
        return "\\r";
    case U'"':
        return "\\\"";
    case U'\'':
        return "\\'";
    case U'\\':
        return "\\\\";
    default:
        break;
    }
    if (c >= 0x20 && c <= 0x7E) return std::string(1, static_cast<char>(c));
    if (escaped_as_code(c)) return fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    std::string out;
    detail::append_utf8(out, c);
    return out;
}

// No value removes the mark, so one call can set or clear it.
void set_undrawn_mark(quorvant_cos::object::Dict& dict, std::optional<char32_t> c) {
    if (!c) {
        (void)dict.remove(kKey);
        return;
    }
    std::string text;
    detail::append_utf8(text, *c);
    dict.set(std::string(kKey), quorvant_cos::object::PdfString::text(text));
}

std::optional<char32_t> undrawn_mark(const quorvant_cos::object::Dict& dict) {
    const auto* value = dict.get(kKey);
    if (!value) return std::nullopt;
    const auto* s = value->as_string();
    if (!s) return std::nullopt;
    const std::string text = s->to_text();
    if (text.empty()) return std::nullopt;
    // Decodes the first character and ignores whatever follows it.
    std::size_t pos = 0;
    return detail::next_char(text, pos);
}

// Malformed bytes reach the WinAnsi test as kReplacement. An empty text gives no result.
std::optional<char32_t> first_undrawable(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = detail::next_char(text, pos);
        // Layout characters need no glyph, so they don't count as undrawable.
        if (c == U'\t' || c == U'\n' || c == U'\r') continue;
        if (!win_ansi_byte(c)) return c;
    }
    return std::nullopt;
}

std::string undrawable_message(std::string_view place, char32_t c) {
    return fmt::format("the standard fonts can't draw \"{}\" (U+{:04X}) in {}; only Western "
                       "European characters can be written there for now",
                       debug_escape(c), static_cast<std::uint32_t>(c), place);
}

} // namespace quorvant_fonts
