#pragma once
// XFDF: the exported file with its field tree and comments, the values it carries set on a
// document, and its annotation elements turned into annotations of the document.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_platform/xml.hpp"
#include "quorvant_xfdf/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_forms {
class Service;
}  // namespace quorvant_forms

namespace quorvant_xfdf::xfdf {

// Sets every entry that names a field of `doc` through the form library `forms`, with no
// document script run, read-only fields included (their flag is lifted for the set and put
// back after). Each value set adds to `report.values`; each the library refuses appends its
// name to `report.refused`. Entries naming no field, push buttons and signatures are passed
// over. Never fails.
void apply_values(quorvant_cos::document::Document& doc, const Values& entries, Report& report,
                  quorvant_forms::Service& forms);

// The document's comments (`annots`) and field values (`fields`) as one XFDF file, `href`
// naming the PDF file: UTF-8, each line ended by a line feed, nothing indented. Never fails.
std::string export_xfdf(const quorvant_cos::document::Document& doc, bool annots, bool fields,
                        std::string_view href);

// Appends one element per carried annotation, page by page, each on its own line. Never fails.
void xfdf_annots(const quorvant_cos::document::Document& doc, std::string& out);

// A new annotation dictionary from the XFDF element `element` of `tree`, of the PDF subtype
// `subtype`, for the page `page`; nothing when its `rect` is not four finite numbers.
std::optional<quorvant_cos::Dict> annot_from_xml(const quorvant_platform::xml::Tree& tree,
                                                 quorvant_platform::xml::Index element,
                                                 std::string_view subtype,
                                                 quorvant_cos::ObjRef page);

// Puts the annotation on the page, in place of the page's same-named annotations that may be
// replaced (the first keeps its object), and draws its appearance. Returns its reference. Fails
// only when the page object is neither a dictionary nor a stream.
quorvant_core::Result<quorvant_cos::ObjRef, DataError> place(quorvant_cos::document::Document& doc,
                                                             quorvant_cos::ObjRef page,
                                                             quorvant_cos::Dict annot);

// Adds the pop-up of `parent` with the rectangle `rect` (as given) and its open state, links
// the parent to it and lists it on the page when the page's /Annots is a direct array. Fails
// when the parent or the page object is neither a dictionary nor a stream.
quorvant_core::Result<void, DataError> add_popup(quorvant_cos::document::Document& doc,
                                                 quorvant_cos::ObjRef page,
                                                 quorvant_cos::ObjRef parent,
                                                 const std::array<double, 4>& rect, bool open);

// The first annotation, in page order and then /Annots order, whose /NM reads as `name` byte
// for byte; annotations no page lists are never found.
std::optional<quorvant_cos::ObjRef> find_by_name(const quorvant_cos::document::Document& doc,
                                                 std::string_view name);

namespace xfdf_fields {

// One node of the exported field tree: the values of the field that ends here (none written
// when empty) and the children by name part, in the order the parts were first met.
struct Node {
    std::vector<std::string> values;
    std::vector<std::pair<std::string, Node>> children;
};

// Appends the `field` element named `name` with its values and, recursively, its children; a
// line ends only after a closing tag.
void write_node(std::string_view name, const Node& node, std::string& out);

}  // namespace xfdf_fields

}  // namespace quorvant_xfdf::xfdf
