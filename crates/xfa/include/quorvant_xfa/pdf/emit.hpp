#pragma once
// Writing a laid-out XFA form into a document as ordinary PDF: pages of standard-font text,
// device colours and image XObjects, link annotations, and AcroForm fields that carry their
// template path under "QVSom" so every later reader finds them again.

#include "quorvant_cos/object.hpp"
#include "quorvant_xfa/layout/items.hpp"
#include "quorvant_xfa/types.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quorvant_cos::document {
class Document;
}

namespace quorvant_xfa::pdf {

using Digest = std::array<std::uint8_t, 32>;

struct DigestHash {
    std::size_t operator()(const Digest& d) const noexcept;
};

// What a signed signature field keeps across a new layout: its /V and /AP as stored.
struct Signed {
    quorvant_cos::Object value;
    std::optional<quorvant_cos::Object> appearance;
};

// What a widget's kind decides about where its field sits.
struct FieldResult {
    std::uint64_t flags = 0;
    // The caller names the field and lists it in the AcroForm's /Fields.
    bool top_level = true;
    // A signature field under name nodes: the path of its parent node.
    std::optional<std::string> parent_path;
};

struct Written {
    std::vector<std::string> notes;
    std::uint64_t pages = 0;
    std::uint64_t fields = 0;
    bool usage_rights_removed = false;
};

// The writer of one form: the state its pages share.
class Emitter {
  public:
    static constexpr std::size_t kMaxImages = 1000;

    using Kids = std::pair<quorvant_cos::ObjRef, std::vector<quorvant_cos::ObjRef>>;

    explicit Emitter(quorvant_cos::document::Document& target) : doc(target) {}

    // Writes one page under the page-tree node `parent` and returns its reference. Fails only
    // when an earlier link annotation of the page can no longer be widened.
    quorvant_core::Result<quorvant_cos::ObjRef, quorvant_cos::CosError> page(const layout::items::Page& page,
                                                    quorvant_cos::ObjRef parent);

    // The kind-specific entries of a widget's field, its radio group or its name nodes.
    FieldResult populate_widget_kind(const layout::items::Widget& widget, quorvant_cos::Dict& field,
                                     quorvant_cos::Dict& mk);

    // "/{font} {size} Tf {r} {g} {b} rg" with the standard-font resource of the style.
    static std::string da(const text::TextStyle& style);

    quorvant_cos::document::Document& doc;
    std::vector<quorvant_cos::ObjRef> fields;
    std::uint64_t field_count = 0;
    std::vector<std::string> notes;
    std::unordered_map<Digest, quorvant_cos::ObjRef, DigestHash> images;
    std::unordered_map<std::string, Kids> radio_groups;
    std::unordered_map<std::string, std::string> radio_values;
    std::unordered_map<std::string, Signed> signed_fields;
    std::unordered_set<std::string> taken_names;
    std::unordered_map<std::string, Kids> nodes;
    // Radio groups and name nodes in the order made, so they are written back in that order.
    std::vector<std::string> group_order;
    std::vector<std::string> node_order;
};

// The change that widens a link annotation to `rect` (lower-left x, y, upper-right x, y).
void text_link(quorvant_cos::Dict& annotation, const std::array<double, 4>& rect);

// The laid-out form's pages and fields written into the document, replacing the page tree's
// kids; the earlier fields stay listed. Fails without a catalog, or when a page, a radio group,
// a name node or the page tree cannot be written back; objects added before a failure stay
// unreferenced and the catalog, the page tree and the AcroForm are unchanged.
Result<Written> write_form(quorvant_cos::document::Document& doc, const layout::items::Form& form);

// Whether the text after "//" of a web address names a host.
bool has_host(std::string_view after_slashes);

} // namespace quorvant_xfa::pdf
