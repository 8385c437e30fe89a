/*
 * Turns name bytes into escaped text and back, quotes names for messages, names the field kinds,
 * and answers two questions about a Field: how its value is shown and which widget state stands
 * for a wanted value. name_text and name_bytes are a pair: the first escapes '#' along with the
 * bytes it can't show, so the second can restore the bytes exactly. The Field methods only read
 * the field's own value, options and widgets, and no function here keeps state between calls.
 */
#include "quorvant_forms/types.hpp"

#include "quorvant_core/utf8.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace quorvant_forms {

namespace {

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        // 0xC0 and 0xC1 match no branch: they could only begin two-byte forms of ASCII characters,
        // which are overlong.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            // Only the second byte has a narrowed range. E0 80 80 would be an overlong form and ED
            // A0 80 the surrogate U+D800, so both fail on their second byte, while ED 9F BF
            // (U+D7FF) passes.
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the string fails here, before the loop below would read
        // past it. `i` is below the size, so the subtraction can't wrap.
        if (s.size() - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return false;
        }
        i += len;
    }
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// The choice is made for the name as a whole. Bytes 41 20 42 are valid UTF-8 and stay "A B"; in 41
// 20 FF the last byte is not, so the space is escaped too and the result is "A#20#FF". A literal
// '#' becomes "#23" in both cases, or name_bytes would take it for the start of an escape.
std::string name_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const bool utf8 = valid_utf8(bytes);
    constexpr std::string_view kHex = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = utf8 ? c != '#' : (b >= 0x21 && b <= 0x7E && c != '#');
        if (plain) {
            out.push_back(c);
        } else {
            out.push_back('#');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        }
    }
    return out;
}

// Undoes name_text: "A#20B" gives "A B". A '#' without two hex digits after it is kept as it
// stands, so "A#4" and "#zz" come back unchanged and no input is an error. Both digit cases are
// accepted.
std::string name_bytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '#' && i + 2 < text.size()) {
            const int hi = hex_digit(text[i + 1]);
            const int lo = hex_digit(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string quoted_name(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out.push_back('"');
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    // U8_NEXT works with 32-bit signed indexes, so a longer name is cut at INT32_MAX bytes.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(name.size(), INT32_MAX));
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT has already moved `i` on and gives a negative value for ill-formed bytes; these
        // show as the replacement character. The `continue`s below rely on the same advance.
        if (c < 0) c = 0xFFFD;
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\t': out += "\\t"; continue;
        case '\r': out += "\\r"; continue;
        case '\n': out += "\\n"; continue;
        default: break;
        }
        // Line and paragraph separators would break the message's line like a line feed.
        const auto category = u_charType(c);
        if (!u_isprint(c) || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR)
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        else
            quorvant_core::utf8::append(out, static_cast<char32_t>(c));
    }
    out.push_back('"');
    return out;
}

std::string_view debug_name(FieldKind kind) {
    switch (kind) {
    case FieldKind::Text: return "Text";
    case FieldKind::CheckBox: return "CheckBox";
    case FieldKind::Radio: return "Radio";
    case FieldKind::PushButton: return "PushButton";
    case FieldKind::Combo: return "Combo";
    case FieldKind::List: return "List";
    case FieldKind::Signature: return "Signature";
    }
    // Reached only by a value cast from outside the enumerators.
    return "FieldKind?";
}

void PrintTo(FieldKind kind, std::ostream* out) { *out << debug_name(kind); }

// Joins the values with ", ". For a combo or list each export value is replaced by the display
// text of its first matching option: with option ("1", "One"), the values "1" and "x" give "One,
// x". A value without an option is shown as it is.
std::string Field::display_value() const {
    const bool choice = kind == FieldKind::Combo || kind == FieldKind::List;
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i > 0) out += ", ";
        const std::string* shown = &value[i];
        if (choice) {
            for (const auto& [export_text, display] : options)
                if (export_text == value[i]) {
                    shown = &display;
                    break;
                }
        }
        out += *shown;
    }
    return out;
}

// A widget's own state name wins over an export value. Otherwise, with states "0" and "1" and
// export values "a" and "b", wanting "b" gives "1". Widgets without an on-state are passed over in
// both searches.
std::optional<std::string> Field::state_for(std::string_view wanted) const {
    for (const auto& w : widgets)
        if (w.on_state && *w.on_state == wanted) return w.on_state;
    // Parallel /Opt export values name the widgets' states one by one.
    const bool check_or_radio = kind == FieldKind::CheckBox || kind == FieldKind::Radio;
    // Options and widgets are paired by index, which means nothing unless there are equally many
    // of both.
    if (!check_or_radio || options.size() != widgets.size()) return std::nullopt;
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i].first == wanted && widgets[i].on_state) return widgets[i].on_state;
    return std::nullopt;
}

} // namespace quorvant_forms
