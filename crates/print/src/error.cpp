/*
 * Builds the text of print errors, in English or through a caller's translation function. What the
 * user typed is first put in quotes with unreadable characters escaped, then placed into a
 * sentence template by named placeholders. Errors that already carry their own text, from
 * imposition, the spooler or the PDF layer, bypass both steps and read the same in every language.
 */
#include "quorvant_print/error.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>

namespace quorvant_print::error {

namespace {

// Whether `c` is shown as "\u{hex}": a combining mark, which would join the quote before it,
// or a character that draws nothing recognisable (controls, format characters, separators
// other than the plain space, unassigned and private-use code points).
bool hidden(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) return true;
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_UNASSIGNED:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
        return true;
    case U_SPACE_SEPARATOR:
        return c != 0x20;
    default:
        return false;
    }
}

// Plain digits without grouping, so a translated message shows the same number as the English one.
std::string decimal(std::uint64_t v) { return fmt::format("{}", v); }

}  // namespace

std::string quoted(std::string_view token) {
    std::string out = "\"";
    out.reserve(token.size() + 2);
    const auto* s = reinterpret_cast<const std::uint8_t*>(token.data());
    // U8_NEXT indexes with a signed 32-bit integer, so the length is capped at INT32_MAX and bytes
    // beyond that are not shown.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(token.size(), INT32_MAX));
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // Moves `i` past one character and leaves its code point in `c`, negative for malformed
        // bytes; `start` to `i` is then the character's own bytes.
        U8_NEXT(s, i, length, c);
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case 0: out += "\\0"; continue;
        default: break;
        }
        if (c < 0) {
            // A byte that is not UTF-8: shown as the replacement character, so that the
            // message stays valid text.
            out += "\uFFFD";
        } else if (hidden(c)) {
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
            out.append(token.substr(static_cast<std::size_t>(start),
                                    static_cast<std::size_t>(i - start)));
        }
    }
    out += '"';
    return out;
}

// Fills the template in one pass from left to right. Inserted values are not scanned again, so
// braces in typed text stay as typed. With {n} = 12 and {count} = 10, "page {n} of {count}" gives
// "page 12 of 10".
std::string say(std::string_view tmpl, std::span<const Pair> pairs) {
    std::string out;
    out.reserve(tmpl.size());
    std::size_t at = 0;
    while (at < tmpl.size()) {
        const std::size_t open = tmpl.find('{', at);
        // Without a further complete placeholder the loop ends, and the rest of the template is
        // copied unchanged below.
        if (open == std::string_view::npos) break;
        const std::size_t close = tmpl.find('}', open + 1);
        if (close == std::string_view::npos) break;
        out.append(tmpl.substr(at, open - at));
        // The name includes its braces, so the keys in `pairs` must have them too.
        const std::string_view name = tmpl.substr(open, close - open + 1);
        const Pair* hit = nullptr;
        for (const Pair& p : pairs) {
            if (p.first == name) {
                hit = &p;
                break;
            }
        }
        // An unknown placeholder stays visible as written.
        out.append(hit ? hit->second : name);
        at = close + 1;
    }
    out.append(tmpl.substr(std::min(at, tmpl.size())));
    return out;
}

std::string PrintError::message() const {
    switch (kind) {
    case Kind::NoPages: return "there are no pages to print";
    case Kind::OutOfRange: return fmt::format("page {} is out of range (1\u2013{})", n, count);
    case Kind::NotAPage: return quoted(text) + " is not a page number or label";
    case Kind::Impose:
    case Kind::Spool: return text;
    case Kind::Pdf: return cos.message();
    }
    // The switch must cover every kind: reaching this point is undefined behaviour, so a new kind
    // needs its own case here and in said().
    std::unreachable();
}

std::string PrintError::said(Translate translate) const {
    switch (kind) {
    case Kind::NoPages: return std::string(translate("there are no pages to print"));
    case Kind::OutOfRange: {
        const std::string a = decimal(n), b = decimal(count);
        const std::array<Pair, 2> pairs{Pair{"{n}", a}, Pair{"{count}", b}};
        // The English template is what gets translated. Placeholders are found by name, so a
        // translation may reorder them but must keep their spelling.
        return say(translate("page {n} is out of range (1\u2013{count})"), pairs);
    }
    case Kind::NotAPage: {
        const std::string q = quoted(text);
        const std::array<Pair, 1> pairs{Pair{"{page}", q}};
        return say(translate("{page} is not a page number or label"), pairs);
    }
    case Kind::Impose:
    case Kind::Spool:
    case Kind::Pdf: return message();
    }
    std::unreachable();
}

}  // namespace quorvant_print::error
