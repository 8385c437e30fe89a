#pragma once
// The XMP counterparts of the standard document-information entries, read and edited in the
// packet's text without parsing it as XML: every byte outside the spliced span stays as it was,
// which an XML round trip would not promise.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_cos/object.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_organize::xmp {

// Packets larger than this once decoded are treated as absent.
inline constexpr std::size_t kMaxPacketBytes = std::size_t{16} * 1024 * 1024;

// How a property's value is written: a language alternative with one x-default item, an
// ordered list with one item, or simple text.
enum class PropertyForm : std::uint8_t { Alt, Seq, Text };

struct Property {
    std::string_view name;  // qualified, "dc:title"
    std::string_view namespace_uri;
    PropertyForm form = PropertyForm::Text;
};

// A whole element, from its "<" to after its end tag (or after "/>" when empty).
struct ElementSpan {
    std::size_t start = 0;
    std::size_t end = 0;
};

// An attribute: `run_start` is where removing it starts (the white space before it included),
// the value lies between `value_start` and `value_end`, and `quote` closes it at `value_end`.
struct AttributeSpan {
    std::size_t run_start = 0;
    std::size_t value_start = 0;
    std::size_t value_end = 0;
    char quote = '"';
};

struct ListItem {
    std::optional<std::string> lang;
    std::string text;  // raw, still escaped
    friend bool operator==(const ListItem&, const ListItem&) = default;
};

// The catalog's Metadata stream (a reference to a stream) decoded within kMaxPacketBytes, when
// it is valid UTF-8.
struct Packet {
    quorvant_cos::ObjRef ref;
    quorvant_cos::Stream stream;
    std::string text;
};
std::optional<Packet> read_packet(const quorvant_cos::document::Document& doc);

// The counterpart of an Info key ("Title", "Author", "Subject", "Creator", "Keywords",
// "Producer"); none for every other key.
std::optional<Property> property(std::string_view info_key);

// Matches of `name` count only when followed by white space, "/" or ">".
std::optional<ElementSpan> element_span(std::string_view packet, std::string_view name);
// The first attribute `name` preceded by white space, inside a tag, with a quoted value.
std::optional<AttributeSpan> attribute_span(std::string_view packet, std::string_view name);
// The rdf:li items of an element's inner text, in order.
std::vector<ListItem> list_items(std::string_view inner);
// The trimmed, unescaped text; none when it holds markup.
std::optional<std::string> text_value(std::string_view raw);
// Replaces the five XML entities and numeric character references (Unicode scalar values
// only); anything else keeps its ampersand.
std::string unescape(std::string_view text);

// The counterpart's value in the document's packet; none when it is missing, blank or
// unreadable.
std::optional<std::string> get_property(const quorvant_cos::document::Document& doc,
                                        std::string_view info_key);
// The packet with the property set to `value` (an empty value removes it); none when there is
// nothing to change or no place to add it. Storing the packet is the caller's part.
std::optional<std::string> set_property(std::string_view packet, std::string_view name,
                                        std::string_view namespace_uri, PropertyForm form,
                                        std::string_view value);
// The packet with a description holding `element` before its last "</rdf:RDF>"; none without
// one.
std::optional<std::string> insert_description(std::string_view packet, std::string_view name,
                                              std::string_view namespace_uri,
                                              std::string_view element);

}  // namespace quorvant_organize::xmp
