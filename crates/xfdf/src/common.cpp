/*
 * Turns loosely written text and document values into checked numbers, names and strings, and back
 * into text, for the XFDF, FDF and cell handling that shares these helpers. Input that cannot be
 * read mostly yields an empty optional or a shorter list, while nesting past a limit is an error.
 * The number readers build on one another: csv and the formula test both go through decimal, which
 * may return an infinity or NaN, so they check for finiteness themselves. check_form_xml_depth
 * works on raw text and walk_xfdf on a parsed tree; the functions keep no state between calls.
 */
#include "quorvant_xfdf/common.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/types.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace quorvant_xfdf::common {

namespace {

// The position just past the next `end` at or after `from`, or npos.
std::size_t past(std::string_view text, std::size_t from, std::string_view end) {
    const auto at = text.find(end, from);
    return at == std::string_view::npos ? at : at + end.size();
}

bool starts(std::string_view text, std::size_t at, std::string_view what) {
    return text.substr(at, what.size()) == what;
}

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

// Measures nesting by scanning for "<" without building a tree, so its memory use does not grow
// with the depth. For "<a><b/></a>" the greatest depth is 2: `a` opens level 1, `b` touches level
// 2 without staying open, and the end tag returns to 0. Tag names are not matched, and markup that
// breaks off ends the scan without an error of its own.
quorvant_core::Result<void, DataError> check_form_xml_depth(std::string_view text) {
    std::size_t depth = 0, greatest = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const void* lt = std::memchr(text.data() + i, '<', n - i);
        if (!lt) break;
        i = static_cast<std::size_t>(static_cast<const char*>(lt) - text.data());
        // Comments, CDATA sections and processing instructions are jumped over whole, since a "<"
        // inside them opens no element. The longer openings have to be tested before the plain
        // "<!", which would stop at the first ">".
        if (starts(text, i, "<!--")) {
            i = past(text, i + 4, "-->");
        } else if (starts(text, i, "<![CDATA[")) {
            i = past(text, i + 9, "]]>");
        } else if (starts(text, i, "<?")) {
            i = past(text, i + 2, "?>");
        } else if (starts(text, i, "<!")) {
            i = past(text, i + 2, ">");
        } else if (starts(text, i, "</")) {
            i = past(text, i + 2, ">");
            // The guard keeps a surplus end tag from wrapping the unsigned depth round to a huge
            // number.
            if (depth > 0) --depth;
        } else {
            // Counted before the tag's end is looked for, so an empty element and a tag that
            // breaks off both count as a level.
            greatest = std::max(greatest, depth + 1);
            // To the tag's closing ">", passing over quoted values; the last character that
            // counts tells an empty-element tag.
            char last = 0;
            std::size_t j = i + 1;
            bool closed = false;
            while (j < n) {
                const char c = text[j];
                // A quoted value may hold ">" or "/", as in <a b="x>y/">, so it is skipped up to
                // the same kind of quote and does not touch `last`.
                if (c == '"' || c == '\'') {
                    const auto q = text.find(c, j + 1);
                    if (q == std::string_view::npos) {
                        j = n;
                        break;
                    }
                    j = q + 1;
                    continue;
                }
                if (c == '>') {
                    closed = true;
                    break;
                }
                if (!xml_space(c)) last = c;
                ++j;
            }
            if (!closed) break;
            if (last != '/') ++depth;
            i = j + 1;
        }
        if (i == std::string_view::npos) break;
    }
    // Compared after the scan, so the message can give the greatest depth rather than the first
    // one past the limit.
    if (greatest > kMaxXmlDepth) {
        return std::unexpected(DataError::unreadable(fmt::format(
            "the file nests XML elements {} deep, past the {} the reader accepts", greatest,
            kMaxXmlDepth)));
    }
    return {};
}

quorvant_core::Result<void, DataError> walk_xfdf(const quorvant_platform::xml::Tree& tree,
                                                 quorvant_platform::xml::Index element,
                                                 const std::string& prefix, Values& out,
                                                 std::size_t depth) {
    namespace xml = quorvant_platform::xml;
    // `depth` grows by one per nested field and bounds the recursion.
    if (depth > kMaxFieldDepth) {
        return std::unexpected(
            DataError::unreadable(fmt::format("XFDF fields nest more than {} deep", kMaxFieldDepth)));
    }
    for (xml::Index c = tree.first_child(element); c != xml::kNone; c = tree.next_sibling(c)) {
        if (tree.kind(c) != xml::Kind::Element || tree.name(c) != "field") continue;
        const auto name = tree.attribute(c, "name");
        // A field without a name is skipped together with the fields inside it, as they would have
        // no full name.
        if (!name) continue;
        // Partial names are joined with a period: a field "city" inside "home" comes out as
        // "home.city".
        std::string full = prefix.empty() ? std::string(*name) : prefix + "." + std::string(*name);
        std::vector<std::string> values;
        bool group = false;
        for (xml::Index v = tree.first_child(c); v != xml::kNone; v = tree.next_sibling(v)) {
            if (tree.kind(v) != xml::Kind::Element) continue;
            const auto local = tree.name(v);
            if (local == "value") {
                values.push_back(tree.direct_text(v));
            } else if (local == "field" || local == "value-richtext") {
                group = true;
            }
        }
        // A field with neither values nor nested fields is still reported, with an empty list. One
        // that holds just nested fields or rich text is not, since it has no plain value to give.
        // `full` is copied here, not moved, because the recursion below needs it as the prefix.
        if (!group || !values.empty()) out.emplace_back(full, std::move(values));
        QV_TRY(walk_xfdf(tree, c, full, out, depth + 1));
    }
    return {};
}

std::string esc(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        // Written as character references because an XML reader turns a raw tab or line break in
        // an attribute into a space and normalises a raw carriage return.
        case '\t': out += "&#9;"; continue;
        case '\n': out += "&#10;"; continue;
        case '\r': out += "&#13;"; continue;
        case '"': out += "&quot;"; continue;
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        default: break;
        }
        const auto u = static_cast<unsigned char>(c);
        // The remaining control characters are not allowed in XML 1.0 even as references, so they
        // are dropped. Bytes from 0x80 up pass through unchanged, which keeps UTF-8 sequences
        // whole.
        if (u < 0x20) continue;
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
        if (u == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) == 0xBE ||
             static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
            // Skips two bytes, and the loop's own step skips the third.
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

// The comparison is exact, unlike the folded lookup of element names, as PDF names are
// case-sensitive.
std::optional<std::string_view> element_of(std::string_view subtype) {
    for (const AnnotKind& k : kAnnotKinds)
        if (k.subtype == subtype) return k.element;
    return std::nullopt;
}

std::string n(double value) {
    // Fixed notation of a double needs at most 309 integer digits, a sign, the point and the
    // four decimals.
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
    if (ec != std::errc{}) return "0";
    std::string out(buf, end);
    // Zeros are trimmed just when there is a point, so 100 keeps its own. 12 goes from "12.0000"
    // to "12", and 1.25 from "1.2500" to "1.25".
    if (out.find('.') != std::string::npos) {
        while (!out.empty() && out.back() == '0') out.pop_back();
        if (!out.empty() && out.back() == '.') out.pop_back();
    }
    // A small negative such as -0.00001 rounds to "-0.0000" and is trimmed to "-0", which is
    // written as plain zero.
    if (out == "-0") out = "0";
    return out;
}

std::vector<double> nums_of(const quorvant_cos::document::Document& doc,
                            const quorvant_cos::Object* value) {
    std::vector<double> out;
    if (!value) return out;
    const auto held = doc.resolve(*value);
    const auto* items = held->as_array();
    if (!items) return out;
    out.reserve(items->size());
    for (const quorvant_cos::Object& item : *items) {
        const auto v = doc.resolve(item);
        // Items that are not numbers are left out, so the result can be shorter than the array and
        // positions may shift; rect_strict refuses such an array instead.
        if (const auto i = std::get_if<std::int64_t>(&v->value)) {
            out.push_back(static_cast<double>(*i));
        } else if (const auto r = std::get_if<double>(&v->value)) {
            out.push_back(*r);
        }
    }
    return out;
}

std::optional<std::uint64_t> flag_bits(const quorvant_cos::Object& value) {
    // A negative integer keeps its two's complement bits, so -1 has all 64 flags set.
    if (const auto i = std::get_if<std::int64_t>(&value.value)) return static_cast<std::uint64_t>(*i);
    if (const auto r = std::get_if<double>(&value.value)) {
        if (!std::isfinite(*r) || std::trunc(*r) != *r) return std::nullopt;
        // 2^63 is the first real past the 64-bit range; both ends saturate.
        if (*r >= 9223372036854775808.0)
            return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        if (*r < -9223372036854775808.0)
            return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::min());
        // Goes through the signed type first, because converting a negative double straight to an
        // unsigned integer is undefined.
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(*r));
    }
    return std::nullopt;
}

std::optional<double> decimal(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') {
        // std::from_chars accepts a leading minus but no plus, so the plus is taken off here; the
        // test after it stops "+-5" and "++5" from passing.
        digits.remove_prefix(1);
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) return std::nullopt;
    }
    if (digits.empty()) return std::nullopt;
    double v = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, v, std::chars_format::general);
    // The whole text has to be used up, so "12pt" is no number.
    if (ptr != end) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Past the range of a double: too large reads as infinite, too small as zero.
        const bool negative = digits.front() == '-';
        // from_chars reports both ends of the range with the same code and leaves `v` unset, so
        // the direction is read from the text: "1e999" is large, "1e-999" is small. Without an
        // exponent, a nonzero digit before the point means large.
        const auto e = digits.find_first_of("eE");
        bool large;
        if (e != std::string_view::npos) {
            large = e + 1 >= digits.size() || digits[e + 1] != '-';
        } else {
            const auto mantissa = digits.substr(negative ? 1 : 0);
            const auto point = mantissa.find('.');
            large = mantissa.substr(0, point).find_first_not_of('0') != std::string_view::npos;
        }
        if (large) {
            v = negative ? -std::numeric_limits<double>::infinity()
                         : std::numeric_limits<double>::infinity();
        } else {
            v = negative ? -0.0 : 0.0;
        }
    } else if (ec != std::errc{}) {
        return std::nullopt;
    }
    return v;
}

std::vector<double> csv(std::string_view text) {
    std::vector<double> out;
    std::size_t from = 0;
    // The bound includes the end, so the last piece is handled too; `at` then equals the size and
    // the next start lies past it.
    while (from <= text.size()) {
        auto at = text.find_first_of(",; ", from);
        if (at == std::string_view::npos) at = text.size();
        std::string_view piece = text.substr(from, at - from);
        while (!piece.empty() && xml_space(piece.front())) piece.remove_prefix(1);
        while (!piece.empty() && xml_space(piece.back())) piece.remove_suffix(1);
        if (!piece.empty()) {
            if (const auto v = decimal(piece)) {
                // An infinity or NaN voids the whole list, whereas a piece that is no number is
                // just left out: "1,x,2" gives two numbers and "1,inf,2" none.
                if (!std::isfinite(*v)) return {};
                out.push_back(*v);
            }
        }
        from = at + 1;
    }
    return out;
}

std::optional<std::array<double, 3>> parse_hex(std::string_view text) {
    while (!text.empty() && xml_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && xml_space(text.back())) text.remove_suffix(1);
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    std::array<double, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        unsigned v = 0;
        const char* first = text.data() + 2 * i;
        const auto [ptr, ec] = std::from_chars(first, first + 2, v, 16);
        // Both characters must be hex digits; the pointer test catches "F?", where from_chars
        // succeeds after one. "#FF8000" gives 1, 128/255 and 0.
        if (ec != std::errc{} || ptr != first + 2) return std::nullopt;
        out[i] = v / 255.0;
    }
    return out;
}

std::optional<std::array<double, 4>> rect_strict(const quorvant_cos::document::Document& doc,
                                                 const quorvant_cos::Object* value) {
    if (!value) return std::nullopt;
    const auto held = doc.resolve(*value);
    const auto* items = held->as_array();
    if (!items || items->size() != 4) return std::nullopt;
    std::array<double, 4> out{};
    // One item that is no finite number refuses the rectangle, so a result has four usable values.
    // The order of the corners is left as found.
    for (std::size_t i = 0; i < 4; ++i) {
        const auto v = doc.resolve((*items)[i]);
        if (const auto whole = std::get_if<std::int64_t>(&v->value)) {
            out[i] = static_cast<double>(*whole);
        } else if (const auto r = std::get_if<double>(&v->value); r && std::isfinite(*r)) {
            out[i] = *r;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<std::string> text_of(const quorvant_cos::document::Document& doc,
                                   const quorvant_cos::Dict& annot) {
    // /NM is accepted as a string or a name and may be a reference. The result is the key by which
    // comments are matched, so both forms have to give comparable text.
    const quorvant_cos::Object* nm = annot.get("NM");
    if (!nm) return std::nullopt;
    const auto held = doc.resolve(*nm);
    if (const auto* s = held->as_string()) return s->to_text();
    if (const auto name = held->as_name()) return quorvant_forms::name_text(*name);
    return std::nullopt;
}

namespace {

bool white_space(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0; }

// The text with its leading Unicode white space skipped.
std::string_view after_space(std::string_view text) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t at = 0;
    while (at < text.size()) {
        // The window of at most four bytes, the longest UTF-8 sequence, keeps the length within
        // the 32-bit counters of U8_NEXT however long the text is.
        const auto left = std::min<std::size_t>(text.size() - at, 4);
        std::int32_t i = 0;
        UChar32 c = 0;
        U8_NEXT(p + at, i, static_cast<std::int32_t>(left), c);
        // A malformed sequence decodes to a negative value and ends the skipping, so it stays in
        // the text.
        if (c < 0 || !white_space(c)) break;
        at += static_cast<std::size_t>(i);
    }
    return text.substr(at);
}

}  // namespace

bool formula_like(std::string_view cell) {
    const std::string_view s = after_space(cell);
    if (s.empty()) return false;
    if (s.front() == '=' || s.front() == '@') return true;
    if (s.front() != '+' && s.front() != '-') return false;
    // A sign alone does not make a formula: "-5" and "+1.5" are plain numbers, while "-5+A1" and
    // "-inf" count as formula-like.
    const auto number = decimal(s);
    return !number || !std::isfinite(*number);
}

namespace {

// A cell that gets the apostrophe: formula-like once the apostrophes in front are skipped, so
// that a value starting with an apostrophe of its own also reads back unchanged.
bool needs_apostrophe(std::string_view cell) {
    while (cell.starts_with('\'')) cell.remove_prefix(1);
    return formula_like(cell);
}

}  // namespace

// Puts one apostrophe in front where needed: "=A1" becomes "'=A1", and "'=A1" becomes "''=A1".
// "'abc" stays as it is.
std::string defused_cell(std::string_view cell) {
    if (!needs_apostrophe(cell)) return std::string(cell);
    std::string out = "'";
    out += cell;
    return out;
}

std::string_view undefused_cell(std::string_view cell) {
    // The test looks at the text behind the first apostrophe, which is what defused_cell was
    // given, and takes off just that one. So "''=A1" returns to "'=A1", and "'abc" keeps its
    // apostrophe. Both functions must share needs_apostrophe for the round trip to hold.
    if (cell.starts_with('\'') && needs_apostrophe(cell.substr(1))) cell.remove_prefix(1);
    return cell;
}

}  // namespace quorvant_xfdf::common
