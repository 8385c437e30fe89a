#pragma once
// Structure tags as a tags panel shows them: the listing with each tag's properties, the text
// of a tag's own marked content, and the edits of one property and of a tag's place among its
// siblings. Tags are the indirect structure elements reached from the structure tree root.
//
// Nothing is cached between calls. An edit stores at most one object, as its last step, so a
// refusal leaves the document as it was.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_a11y::tags {

using Document = quorvant_cos::document::Document;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

// The longest tag property text accepted, in bytes.
inline constexpr std::size_t kMaxPropertyBytes = 65536;

struct TagError {
    enum class Kind : std::uint8_t {
        NotStructureTag,
        InvalidType,
        TextTooLong,
        NotSiblings,
        ParentListing,
        AlreadyThere,
        NotApplicable,
        InvalidScope,
        Cos,
    };
    Kind kind = Kind::NotStructureTag;
    quorvant_cos::ObjRef element;  // NotStructureTag
    std::string property;          // NotApplicable
    std::string type;              // NotApplicable
    quorvant_cos::CosError cos;

    static TagError of(Kind k) { return {k, {}, {}, {}, {}}; }
    static TagError not_structure_tag(quorvant_cos::ObjRef r) {
        return {Kind::NotStructureTag, r, {}, {}, {}};
    }
    static TagError not_applicable(std::string property, std::string type) {
        return {Kind::NotApplicable, {}, std::move(property), std::move(type), {}};
    }
    static TagError from(quorvant_cos::CosError e) { return {Kind::Cos, {}, {}, {}, std::move(e)}; }
    std::string message() const;
    friend bool operator==(const TagError&, const TagError&) = default;
};

struct TagInfo {
    // 0-based index in the page list of the tag's page (its own /Pg or the nearest ancestor's).
    std::optional<std::size_t> page;
    // /S as written (not role-mapped), read as UTF-8 with invalid sequences replaced.
    std::string tag_type;
    std::optional<std::string> title;
    std::optional<std::string> actual_text;
    std::optional<std::string> alt;
    std::optional<std::string> lang;
    // From the tag's table attributes.
    std::optional<std::string> summary;
    std::optional<std::string> scope;
    ObjRef id;
    std::size_t depth = 0;
    std::optional<ObjRef> parent;
    friend bool operator==(const TagInfo&, const TagInfo&) = default;
};

// One marked-content sequence that belongs directly to a tag.
struct TagContentItem {
    std::optional<std::size_t> page;
    // Empty when the sequence shows no text or was not found.
    std::string text;
    std::int64_t mcid = 0;
    friend bool operator==(const TagContentItem&, const TagContentItem&) = default;
};

enum class TagProperty : std::uint8_t { Type, Title, ActualText, Alt, Lang, Summary, Scope };

// One entry of an element's /A: the attribute object (unresolved) and its revision number.
struct AttributeEntry {
    Object object;
    std::optional<std::int64_t> revision;
};
struct AttributeEntries {
    std::vector<AttributeEntry> entries;
    bool was_array = false;
};

template <class T>
using Result = quorvant_core::Result<T, TagError>;

std::vector<TagInfo> tags(const Document& doc);
Result<std::vector<TagContentItem>> tag_content(const Document& doc, std::uint32_t num,
                                                std::uint16_t generation);
// An absent or empty value removes the property (a type cannot be removed).
Result<void> set_tag_property(Document& doc, std::uint32_t num, std::uint16_t generation,
                              TagProperty property, const std::optional<std::string>& value);
// Moves the tag just before (or, with `after`, just after) a sibling in their parent's /K.
Result<void> move_tag(Document& doc, ObjRef tag, ObjRef target, bool after);

// The value of `key`, resolved, as text when it is a string.
std::optional<std::string> text(const Document& doc, const Dict& dict, std::string_view key);
AttributeEntries attribute_entries(const Document& doc, const Dict& element);
// The value of `key` in the first table attribute dictionary (/O /Table) that has it.
std::optional<Object> table_attribute(const Document& doc, const Dict& element, std::string_view key);
// Appends the (page, MCID) pairs of a /K value's own marked content, in kid order: MCIDs and
// direct or indirect /MCR dictionaries; kid elements and object references add nothing.
void direct_marks(const Document& doc, const Object& k, const std::optional<ObjRef>& page,
                  std::vector<std::pair<std::optional<ObjRef>, std::int64_t>>& out);

}  // namespace quorvant_a11y::tags
