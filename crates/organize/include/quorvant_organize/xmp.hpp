#pragma once
// The XMP counterparts of the standard document-information entries, read and edited in the
// packet's text without parsing it as XML.
//
// Not built yet: no key has a counterpart, nothing is read and no packet changes. The XMP work
// replaces this with the property table, the reader and the splicing editor.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_organize::xmp {

// How a property's value is written: a language alternative with one x-default item, an
// ordered list with one item, or simple text.
enum class PropertyForm : std::uint8_t { Alt, Seq, Text };

struct Property {
    std::string_view name;       // qualified, "dc:title"
    std::string_view namespace_uri;
    PropertyForm form = PropertyForm::Text;
};

// The counterpart of an Info key ("Title", "Author", "Subject", "Creator", "Keywords",
// "Producer"); none for every other key.
std::optional<Property> property(std::string_view info_key);
// The counterpart's value in the document's packet (the catalog's Metadata stream); none when
// it is missing, blank or unreadable.
std::optional<std::string> get_property(const quorvant_cos::document::Document& doc,
                                        std::string_view info_key);
// The packet with the property set to `value` (an empty value removes it); none when nothing
// changed.
std::optional<std::string> set_property(std::string_view packet, std::string_view name,
                                        std::string_view namespace_uri, PropertyForm form,
                                        std::string_view value);

}  // namespace quorvant_organize::xmp
