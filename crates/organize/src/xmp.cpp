/*
 * Reads and writes document properties in the XMP metadata packet by searching and splicing its
 * text, without building an XML tree. For reading, get_property maps an Info key to a property
 * name, takes the packet through read_packet, looks for the property first as an element and then
 * as an attribute, and undoes the escaping. For writing, set_property works on packet text alone
 * and returns the new text; storing it is left to the caller. Both directions rely on the byte
 * spans of element_span and attribute_span, which hold only for the exact text they were computed
 * from. Names match with their prefix as written.
 */
#include "quorvant_organize/xmp.hpp"

#include <array>
#include <cstdint>
#include <fmt/core.h>

#include "node.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/pdfx.hpp"
#include "text.hpp"

namespace quorvant_organize::xmp {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::document::ObjectPtr;

namespace {

constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kXmpBasic = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kPdfSchema = "http://ns.adobe.com/pdf/1.3/";

struct Row {
    std::string_view key;
    Property property;
};

// Each name carries the prefix that its namespace belongs to, and the two must stay paired:
// insert_description declares the part of the name before the colon with the URI it is given. The
// form decides both the markup element_for writes and how get_property reads a list.
constexpr std::array<Row, 6> kTable{{
    {"Title", {"dc:title", kDublinCore, PropertyForm::Alt}},
    {"Author", {"dc:creator", kDublinCore, PropertyForm::Seq}},
    {"Subject", {"dc:description", kDublinCore, PropertyForm::Alt}},
    {"Creator", {"xmp:CreatorTool", kXmpBasic, PropertyForm::Text}},
    {"Keywords", {"pdf:Keywords", kPdfSchema, PropertyForm::Text}},
    {"Producer", {"pdf:Producer", kPdfSchema, PropertyForm::Text}},
}};

// Whether a match may end before `at`: a tag or attribute name ends at white space, "/" or ">".
bool boundary_at(std::string_view s, std::size_t at) {
    // The end of the text is no boundary, so a tag cut off right after its name is not a match.
    if (at >= s.size()) return false;
    if (s[at] == '/' || s[at] == '>') return true;
    return text::is_space(text::decode_at(s, at).first);
}

// Keeps an attribute search from matching the tail of a longer name: "b" is not found inside
// "ab=".
bool space_before(std::string_view s, std::size_t at) {
    return at > 0 && text::is_space(text::decode_before(s, at).first);
}

// Steps by whole characters, since white space here may take more than one byte. Returns the size
// of the text when nothing else follows, so callers check the range before reading.
std::size_t skip_space(std::string_view s, std::size_t at) {
    while (at < s.size()) {
        auto [c, len] = text::decode_at(s, at);
        if (!text::is_space(c)) break;
        at += len;
    }
    return at;
}

// Puts `escaped` into the markup as it stands, so it must be escaped beforehand. Alt gets a single
// x-default item, which is the one get_property prefers when reading back; Seq gets one item
// holding the whole value, even if that value lists several names.
std::string element_for(std::string_view name, PropertyForm form, std::string_view escaped) {
    switch (form) {
    case PropertyForm::Alt:
        return fmt::format("<{0}><rdf:Alt><rdf:li xml:lang=\"x-default\">{1}</rdf:li></rdf:Alt></{0}>",
                           name, escaped);
    case PropertyForm::Seq:
        return fmt::format("<{0}><rdf:Seq><rdf:li>{1}</rdf:li></rdf:Seq></{0}>", name, escaped);
    case PropertyForm::Text: break;
    }
    return fmt::format("<{0}>{1}</{0}>", name, escaped);
}

// Goes on after each match in the source, so inserted text is never searched again and `with` may
// contain `what`. `what` must not be empty: an empty match would not advance `from`, and the loop
// would not end.
std::string replace_all(std::string_view s, std::string_view what, std::string_view with) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = s.find(what, from)) != std::string_view::npos; from = at + what.size())
        out.append(s.substr(from, at - from)).append(with);
    out.append(s.substr(from));
    return out;
}

// Replaces the bytes from `from` up to but not including `to`. It needs from <= to <= s.size();
// equal positions make it a plain insertion, as insert_description uses it.
std::string spliced(std::string_view s, std::size_t from, std::size_t to, std::string_view with) {
    std::string out;
    out.reserve(s.size() - (to - from) + with.size());
    out.append(s.substr(0, from)).append(with).append(s.substr(to));
    return out;
}

// The character a numeric reference body ("#65", "#x41") names, when it is a scalar value.
std::optional<char32_t> numeric_reference(std::string_view body) {
    if (body.size() < 2 || body[0] != '#') return std::nullopt;
    const bool hex = body[1] == 'x' || body[1] == 'X';
    std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char ch : digits) {
        int d = -1;
        if (ch >= '0' && ch <= '9') d = ch - '0';
        else if (hex && ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
        else if (hex && ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
        if (d < 0) return std::nullopt;
        // Cannot overflow with the bodies unescape passes: they have at most 11 bytes, so at most
        // 10 decimal or 9 hex digits. For "#x41" the value goes 4, then 4 * 16 + 1 = 65, the
        // letter A.
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(value);
}

}  // namespace

// Gives nothing unless the catalog's Metadata is an indirect reference to a stream. The reference
// is returned with the text so that a caller knows which object the packet came from.
std::optional<Packet> read_packet(const quorvant_cos::document::Document& doc) {
    const Object* root = doc.trailer().get("Root");
    auto root_ref = root ? root->as_ref() : std::nullopt;
    if (!root_ref) return std::nullopt;
    ObjectPtr catalog = doc.get(root_ref->num);
    const Dict* cat = node::dict_of(*catalog);
    const Object* metadata = cat ? cat->get("Metadata") : nullptr;
    auto ref = metadata ? metadata->as_ref() : std::nullopt;
    if (!ref) return std::nullopt;
    ObjectPtr object = doc.get(ref->num);
    const quorvant_cos::Stream* stream = object->as_stream();
    if (!stream) return std::nullopt;
    auto data = stream->decoded_within(kMaxPacketBytes);
    // The size is checked again after decoding, so no text longer than kMaxPacketBytes is passed
    // on.
    if (!data || data->size() > kMaxPacketBytes) return std::nullopt;
    std::string text(data->begin(), data->end());
    // The searches below step through this text by character, forwards and backwards, so bytes
    // that are not valid UTF-8 count as no packet.
    if (!quorvant_core::utf8::is_valid(text)) return std::nullopt;
    return Packet{*ref, *stream, std::move(text)};
}

std::optional<Property> property(std::string_view info_key) {
    for (const Row& row : kTable)
        if (row.key == info_key) return row.property;
    return std::nullopt;
}

// Finds the first element of that name and spans it from its "<" to just past its end. In
// "x<a:b>t</a:b>" the name "a:b" gives 1 to 13; a self-closed element ends after its own ">". An
// opening tag without its closing tag gives nothing.
std::optional<ElementSpan> element_span(std::string_view packet, std::string_view name) {
    const std::string open = "<" + std::string(name);
    std::size_t from = 0;
    std::size_t at = std::string_view::npos;
    while (true) {
        at = packet.find(open, from);
        if (at == std::string_view::npos) return std::nullopt;
        // Without this, "dc:title" would also match an element named "dc:titles".
        if (boundary_at(packet, at + open.size())) break;
        from = at + open.size();
    }
    const std::size_t gt = packet.find('>', at + open.size());
    if (gt == std::string_view::npos) return std::nullopt;
    if (packet[gt - 1] == '/') return ElementSpan{at, gt + 1};
    const std::string close = "</" + std::string(name) + ">";
    const std::size_t end = packet.find(close, gt + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return ElementSpan{at, end + close.size()};
}

// In <a b="c"/> the name "b" gives run_start 2, value_start 6 and value_end 7: the run takes in
// the white space before the name, while the value excludes both quotes. The quote character is
// returned because a replacement value must not contain it.
std::optional<AttributeSpan> attribute_span(std::string_view packet, std::string_view name) {
    // An empty name would match at every position.
    if (name.empty()) return std::nullopt;
    // The last '<' and '>' before each match, kept as the matches go forward: searching back
    // from every match would take quadratic time on a packet full of the name.
    std::size_t scanned = 0;
    std::size_t lt = std::string_view::npos;
    std::size_t gt = std::string_view::npos;
    for (std::size_t at = packet.find(name); at != std::string_view::npos;
         at = packet.find(name, at + 1)) {
        for (; scanned < at; ++scanned) {
            if (packet[scanned] == '<') lt = scanned;
            else if (packet[scanned] == '>') gt = scanned;
        }
        if (!space_before(packet, at)) continue;
        // The match counts only inside a tag, that is, when the last "<" comes after the last ">".
        // The same words in element text are passed over.
        if (lt == std::string_view::npos || (gt != std::string_view::npos && gt > lt)) continue;
        std::size_t i = skip_space(packet, at + name.size());
        if (i >= packet.size() || packet[i] != '=') continue;
        i = skip_space(packet, i + 1);
        if (i >= packet.size() || (packet[i] != '"' && packet[i] != '\'')) continue;
        const char quote = packet[i];
        const std::size_t close = packet.find(quote, i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        std::size_t run = at;
        while (run > 0 && text::is_space(text::decode_before(packet, run).first))
            run -= text::decode_before(packet, run).second;
        return AttributeSpan{run, i + 1, close, quote};
    }
    return std::nullopt;
}

// Collects the items in order, with their text still escaped and untrimmed; get_property passes it
// through text_value. A self-closed item is kept with empty text. An item that is never closed
// ends the search, and those found before it are still returned.
std::vector<ListItem> list_items(std::string_view inner) {
    static constexpr std::string_view kOpen = "<rdf:li";
    static constexpr std::string_view kClose = "</rdf:li>";
    static constexpr std::string_view kLang = "xml:lang=";
    std::vector<ListItem> items;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = inner.find(kOpen, from);
        if (at == std::string_view::npos) break;
        const std::size_t after = at + kOpen.size();
        if (!boundary_at(inner, after)) {
            from = after;
            continue;
        }
        const std::size_t gt = inner.find('>', after);
        if (gt == std::string_view::npos) break;
        // Only the part of the tag after its name, so the language is never taken from the item's
        // text.
        const std::string_view tag = inner.substr(after, gt - after);
        ListItem item;
        if (const std::size_t l = tag.find(kLang); l != std::string_view::npos) {
            const std::size_t q = l + kLang.size();
            if (q < tag.size() && (tag[q] == '"' || tag[q] == '\'')) {
                const std::size_t end = tag.find(tag[q], q + 1);
                if (end != std::string_view::npos)
                    item.lang = std::string(tag.substr(q + 1, end - q - 1));
            }
        }
        if (inner[gt - 1] == '/') {
            items.push_back(std::move(item));
            from = gt + 1;
            continue;
        }
        const std::size_t end = inner.find(kClose, gt + 1);
        if (end == std::string_view::npos) break;
        item.text = std::string(inner.substr(gt + 1, end - gt - 1));
        items.push_back(std::move(item));
        from = end + kClose.size();
    }
    return items;
}

// Looks for "<" before unescaping: nested markup gives no value, while an escaped "&lt;" is
// ordinary text and comes out as "<".
std::optional<std::string> text_value(std::string_view raw) {
    const std::string_view trimmed = text::trim_space(raw);
    if (trimmed.find('<') != std::string_view::npos) return std::nullopt;
    return unescape(trimmed);
}

// Makes a single pass and does not read its own output again: "&amp;lt;" becomes "&lt;", not "<".
// A reference it does not know stays as written.
std::string unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t amp = s.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(s.substr(i));
            break;
        }
        out.append(s.substr(i, amp - i));
        const std::size_t semi = s.find(';', amp + 1);
        std::optional<std::string> replaced;
        // A semicolon further away is taken to belong to other text. The limit also bounds the
        // digits numeric_reference has to add up.
        if (semi != std::string_view::npos && semi - amp <= 12) {
            const std::string_view body = s.substr(amp + 1, semi - amp - 1);
            if (body == "lt") replaced = "<";
            else if (body == "gt") replaced = ">";
            else if (body == "amp") replaced = "&";
            else if (body == "quot") replaced = "\"";
            else if (body == "apos") replaced = "'";
            else if (auto c = numeric_reference(body)) {
                replaced.emplace();
                quorvant_core::utf8::append(*replaced, *c);
            }
        }
        if (replaced) {
            out.append(*replaced);
            i = semi + 1;
        } else {
            // Only the ampersand is consumed, so a real reference further on is still found: in
            // "&x &amp;" the first body is "x &amp", which is unknown, yet the second ampersand is
            // then read properly.
            out.push_back('&');
            i = amp + 1;
        }
    }
    return out;
}

// Absent, unreadable and blank values all come back as nothing. An element, once found, decides
// the result: the attribute form is not consulted even if the element is empty.
std::optional<std::string> get_property(const quorvant_cos::document::Document& doc,
                                        std::string_view info_key) {
    const auto prop = property(info_key);
    if (!prop) return std::nullopt;
    const auto packet = read_packet(doc);
    if (!packet) return std::nullopt;
    const std::string_view text = packet->text;
    std::optional<std::string> value;
    if (const auto span = element_span(text, prop->name)) {
        const std::size_t gt = text.find('>', span->start);
        if (text[gt - 1] == '/') return std::nullopt;
        // The closing tag is the name plus three characters, "</" and ">". For "dc:title" that is
        // 8 + 3 = 11 bytes off the end of the span.
        const std::size_t inner_end = span->end - (prop->name.size() + 3);
        const std::string_view inner = text.substr(gt + 1, inner_end - gt - 1);
        const auto items = list_items(inner);
        if (items.empty()) {
            value = text_value(inner);
        } else if (prop->form == PropertyForm::Alt) {
            // The first item stands in when none is marked x-default.
            const ListItem* chosen = &items.front();
            for (const ListItem& item : items)
                if (item.lang && *item.lang == "x-default") {
                    chosen = &item;
                    break;
                }
            value = text_value(chosen->text);
        } else {
            // Items that are blank or hold markup are skipped without leaving a separator: "Ann",
            // "" and "Bob" give "Ann; Bob".
            std::string joined;
            for (const ListItem& item : items) {
                auto v = text_value(item.text);
                if (!v || v->empty()) continue;
                if (!joined.empty()) joined += "; ";
                joined += *v;
            }
            value = std::move(joined);
        }
    } else if (const auto attr = attribute_span(text, prop->name)) {
        value = unescape(text::trim_space(
            text.substr(attr->value_start, attr->value_end - attr->value_start)));
    }
    if (!value || text::trim_space(*value).empty()) return std::nullopt;
    return value;
}

// An empty value removes the property. The result is the whole new packet, or nothing in two
// cases: there was nothing to remove, or a new description was needed and the packet has no
// closing rdf:RDF tag.
std::optional<std::string> set_property(std::string_view packet, std::string_view name,
                                        std::string_view namespace_uri, PropertyForm form,
                                        std::string_view value) {
    std::string escaped;
    std::string element;
    if (!value.empty()) {
        escaped = pdfx::esc(value);
        element = element_for(name, form, escaped);
    }
    // With an empty value `element` is empty too, so this one splice both replaces and deletes.
    if (const auto span = element_span(packet, name))
        return spliced(packet, span->start, span->end, element);
    if (const auto attr = attribute_span(packet, name)) {
        // Plain text can stay in the attribute. Inside single quotes a bare apostrophe would end
        // the value early, so it is written as a reference.
        if (form == PropertyForm::Text && !value.empty()) {
            const std::string quoted =
                attr->quote == '\'' ? replace_all(escaped, "'", "&apos;") : escaped;
            return spliced(packet, attr->value_start, attr->value_end, quoted);
        }
        // An attribute cannot hold a list, so it is cut out, with the white space before it and
        // its closing quote, and the value goes in again as an element. Leaving it would state the
        // property twice.
        const std::string cut = spliced(packet, attr->run_start, attr->value_end + 1, "");
        if (value.empty()) return cut;
        return insert_description(cut, name, namespace_uri, element);
    }
    if (value.empty()) return std::nullopt;
    return insert_description(packet, name, namespace_uri, element);
}

std::optional<std::string> insert_description(std::string_view packet, std::string_view name,
                                              std::string_view namespace_uri,
                                              std::string_view element) {
    // The description declares this prefix itself, so the element does not depend on declarations
    // elsewhere in the packet.
    const std::string_view prefix = name.substr(0, name.find(':'));
    const std::size_t at = packet.rfind("</rdf:RDF>");
    if (at == std::string_view::npos) return std::nullopt;
    std::string about;
    // Takes over the first rdf:about value so that the new description speaks of the same
    // resource, or leaves it empty if there is none. The value is already escaped, but it may have
    // stood in single quotes, where a bare double quote is allowed; here it would end the
    // attribute.
    if (const auto attr = attribute_span(packet, "rdf:about"))
        about = replace_all(packet.substr(attr->value_start, attr->value_end - attr->value_start),
                            "\"", "&quot;");
    const std::string description =
        fmt::format("<rdf:Description rdf:about=\"{}\" xmlns:{}=\"{}\">{}</rdf:Description>\n",
                    about, prefix, namespace_uri, element);
    return spliced(packet, at, at, description);
}

}  // namespace quorvant_organize::xmp
