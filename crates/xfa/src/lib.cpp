/*
 * Finds out whether a document holds an XFA form that has to be laid out, and if so lays it out
 * and writes the result into the document. `render_into` drives this: it asks `is_dynamic`, runs
 * the layout, refuses one with too many fields, writes the form and returns a report with the
 * warnings. The XML helpers stand apart from that path and keep no state between calls. One
 * measures nesting without building a tree; another parses text and, if that fails, tries once
 * more with stray ampersands escaped.
 */
#include "quorvant_xfa/lib.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/pdf/emit.hpp"
#include "quorvant_xfa/pdf/strip.hpp"

#include "lay_out.hpp"

#include <cstdint>
#include <cstring>
#include <string>

namespace quorvant_xfa {

std::string XfaError::message() const {
    switch (kind) {
    case Kind::NotXfa:
        return "the document is not an XFA form";
    case Kind::Template:
        return "the XFA template could not be read: " + text;
    case Kind::Message:
        return text;
    case Kind::Cos:
        return cos.message();
    case Kind::Unavailable:
        return "XFA forms aren't available yet";
    }
    return text;
}

namespace {

// The index just past the first `close` at or after `from`, or npos.
std::size_t past(std::string_view s, std::size_t from, std::string_view close) {
    const auto at = s.find(close, from);
    return at == std::string_view::npos ? at : at + close.size();
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

} // namespace

// Counts open tags without keeping their names, so it doesn't check that tags match.
// "<a><b/><c><d>" gives 3: `a` is at 1, `b` and `c` at 2, `d` at 3. At an unterminated construct
// the scan stops and returns the deepest level found so far.
std::uint64_t xml_nesting_depth(std::string_view s) {
    std::uint64_t depth = 0;
    std::uint64_t deepest = 0;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const void* hit = std::memchr(s.data() + i, '<', n - i);
        if (!hit) break;
        i = static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
        // Dispatched on the character after "<": this scan runs before every parse of a form's
        // XML, and a form's data is mostly short tags.
        const char second = i + 1 < n ? s[i + 1] : '\0';
        std::size_t next = std::string_view::npos;
        if (second == '!') {
            const std::string_view rest = s.substr(i);
            if (rest.starts_with("<!--")) {
                next = past(s, i + 4, "-->");
            } else if (rest.starts_with("<![CDATA[")) {
                next = past(s, i + 9, "]]>");
            } else {
                next = past(s, i + 2, ">");
            }
        } else if (second == '?') {
            next = past(s, i + 2, "?>");
        } else if (second == '/') {
            // A surplus closing tag must not wrap the unsigned depth.
            if (depth > 0) --depth;
            const void* close = i + 2 < n ? std::memchr(s.data() + i + 2, '>', n - i - 2) : nullptr;
            if (close) next = static_cast<std::size_t>(static_cast<const char*>(close) - s.data()) + 1;
        } else {
            if (deepest < depth + 1) deepest = depth + 1;
            char quote = 0;
            char last = 0;
            std::size_t j = i + 1;
            for (; j < n; ++j) {
                const char c = s[j];
                if (quote) {
                    if (c == quote) quote = 0;
                    continue;
                }
                if (c == '"' || c == '\'') {
                    quote = c;
                    last = c;
                    continue;
                }
                if (c == '>') break;
                if (!is_space(c)) last = c;
            }
            // `last` is the final non-space character outside quotes, with a quoted value standing
            // as its quote mark. So "<a / >" counts as self-closing, while "<a b='/'>" ends in a
            // quote and opens a level.
            if (last != '/') ++depth;
            if (deepest < depth) deepest = depth;
            if (j >= n) break;
            next = j + 1;
        }
        if (next == std::string_view::npos) break;
        i = next;
    }
    return deepest;
}

namespace {

bool name_start(unsigned char c) {
    // Bytes from 0x80 up are accepted undecoded, so multi-byte UTF-8 letters can be part of a
    // name. This relies on `unsigned char`; in a signed one those bytes would be negative and fail
    // the test.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}
bool name_char(unsigned char c) {
    return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool is_hex(unsigned char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether the "&" at `at` begins a reference: "&name;", "&#digits;" or "&#xhex;".
bool begins_reference(std::string_view s, std::size_t at) {
    // Checks the form alone, not whether the name is defined: "&foo;" passes, while "& b", "&#;"
    // and "&amp" without its semicolon don't.
    std::size_t j = at + 1;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    if (j < s.size() && s[j] == '#') {
        ++j;
        const bool hex = j < s.size() && s[j] == 'x';
        if (hex) ++j;
        const std::size_t first = j;
        while (j < s.size() && (hex ? is_hex(byte(j)) : is_digit(byte(j))))
            ++j;
        return j > first && j < s.size() && s[j] == ';';
    }
    if (j >= s.size() || !name_start(byte(j))) return false;
    while (j < s.size() && name_char(byte(j)))
        ++j;
    return j < s.size() && s[j] == ';';
}

} // namespace

// Returns nullopt when there is nothing to escape, so no copy is made. "a & b &lt; c" becomes "a
// &amp; b &lt; c", and a second run on that finds nothing more to do.
std::optional<std::string> escape_bare_ampersands(std::string_view s) {
    std::optional<std::string> out;
    std::size_t copied = 0;
    for (std::size_t at = s.find('&'); at != std::string_view::npos; at = s.find('&', at + 1)) {
        if (begins_reference(s, at)) continue;
        if (!out) {
            out.emplace();
            out->reserve(s.size() + 64);
        }
        out->append(s.substr(copied, at + 1 - copied));
        out->append("amp;");
        copied = at + 1;
    }
    if (out) out->append(s.substr(copied));
    return out;
}

quorvant_core::Result<XmlReading, std::string> read_xfa_xml(std::string_view text,
                                                            std::uint64_t max_nodes) {
    namespace xml = quorvant_platform::xml;
    const xml::Limits limits{max_nodes, true};
    auto first = xml::parse(text, limits);
    if (first) return XmlReading{std::move(*first), std::nullopt};
    auto repaired = escape_bare_ampersands(text);
    // Text that parses is left unaltered. If there is nothing to repair, or the repaired text
    // fails too, the caller gets the first error, which is about the text it passed in.
    if (!repaired) return std::unexpected(std::move(first).error());
    auto second = xml::parse(*repaired, limits);
    if (!second) return std::unexpected(std::move(first).error());
    return XmlReading{std::move(*second), std::move(repaired)};
}

} // namespace quorvant_xfa

namespace quorvant_xfa {

// A layout found by `existing_layout` rules the form out first. Packets that can't be read count
// the same as none, so a read error shows up here as false. After that either sign is enough: the
// rendering flag is set, or there are no fields.
bool is_dynamic(const quorvant_cos::document::Document& doc) {
    if (pdf::strip::existing_layout(doc)) return false;
    auto packets = packets::read_packets(doc);
    if (!packets || !*packets) return false;
    return (*packets)->needs_rendering || !(*packets)->has_fields;
}

// An open writes every field the layout makes, draws it and reads it back, at about 50
// microseconds a field: past this many the window would wait seconds for one form (a few nested
// repeating subforms make hundreds of thousands), so such a layout is refused before anything
// is written.
constexpr std::uint64_t kMaxOpenFields = 50'000;

Result<Report> render_into(quorvant_cos::document::Document& doc) {
    if (!is_dynamic(doc)) return std::unexpected(XfaError::not_xfa());
    auto laid = relayout::lay_out(doc, nullptr);
    if (!laid) return std::unexpected(std::move(laid).error());
    // The field count is known once the layout is done, so the check sits between it and
    // `write_form`. Exactly 50,000 fields pass; 50,001 are refused.
    if (laid->form.widget_count > kMaxOpenFields)
        return std::unexpected(XfaError::message_of(
            "the form lays out to " + std::to_string(laid->form.widget_count) +
            " fields, more than the " + std::to_string(kMaxOpenFields) + " an open can draw"));
    auto written = pdf::write_form(doc, laid->form);
    if (!written) return std::unexpected(std::move(written).error());
    return relayout::report_of(std::move(laid->warnings), std::move(*written), laid->xfa_bytes);
}

} // namespace quorvant_xfa
