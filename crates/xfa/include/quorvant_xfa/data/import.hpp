#pragma once
// Whole XFA data in and out of a form: a user's data file read against hard limits and put in
// place of the form's data, the data exported as XML or as an XDP package, and pictures kept in
// the data.

#include "quorvant_platform/xml.hpp"
#include "quorvant_xfa/data.hpp"
#include "quorvant_xfa/data/write.hpp"
#include "quorvant_xfa/types.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_xfa::data::import {

using Doc = quorvant_cos::document::Document;

inline constexpr std::size_t kMaxDataFile = 16'777'216;
inline constexpr std::uint64_t kMaxDataDepth = 64;
inline constexpr std::uint64_t kMaxImportNodes = 1'000'000;
inline constexpr std::uint64_t kMaxImportBytes = 67'108'864;
inline constexpr std::size_t kMaxAttributes = 256;
inline constexpr std::size_t kMaxPicture = 8'388'608;

struct ImportAttribute {
    std::string name;
    std::optional<std::string> ns;
    std::string value;
    friend bool operator==(const ImportAttribute&, const ImportAttribute&) = default;
};

// One element read from a data file, with its subtree.
struct ImportNode {
    std::string name;
    std::optional<std::string> ns;
    std::vector<ImportAttribute> attributes; // namespace declarations excluded
    std::string text;
    std::vector<ImportNode> children;
    friend bool operator==(const ImportNode&, const ImportNode&) = default;
};

// What one data file may still spend.
struct ImportBudget {
    std::uint64_t nodes = kMaxImportNodes;
    std::uint64_t bytes = kMaxImportBytes;
};

struct Imported {
    write::DatasetsWrite write;
    std::uint64_t nodes = 0;
};

// The data file put in place of the form's data. `form_root` is the template's root subform
// name when the caller has the template. Nothing is written unless the whole file reads and the
// write changes the document; otherwise the first note of the write is the error.
Result<Imported> import_data(Doc& doc, std::string_view text,
                             const std::optional<std::string>& form_root,
                             std::optional<quorvant_cos::ObjRef> known);
// Plain XFA data, a datasets packet or an XDP package: the nodes to import. Read strictly: a
// user's file is never repaired.
Result<std::vector<ImportNode>> parse_data_file(std::string_view text,
                                                const std::optional<std::string>& form_root);
Result<ImportNode> import_node(const quorvant_platform::xml::Tree& tree,
                               quorvant_platform::xml::Index element, std::uint64_t depth,
                               ImportBudget& budget);
// The nodes of the lists and all their descendants.
std::uint64_t count(std::span<const ImportNode> nodes);
// Appends the node's markup; `prefix` is bound to the XFA data namespace by the caller, other
// namespaces are declared on each element that uses them.
void serialize_node(const ImportNode& node, std::string_view prefix, std::string& out,
                    std::uint64_t depth);
// The element's markup, with the declarations it relies on from its ancestors added to its
// start tag so that it stands alone.
std::optional<std::string> element_markup(std::string_view source,
                                          const quorvant_platform::xml::Tree& tree,
                                          quorvant_platform::xml::Index element);
// The decoded text of the datasets packet (a single XFA stream: the whole XDP).
Result<std::optional<std::string>> datasets_packet(const Doc& doc);
// The data as XML (the data root alone when there is one) or as an XDP package pointing at
// `pdf_ref`.
Result<std::string> export_data(const Doc& doc, bool as_xdp, std::string_view pdf_ref);
// Stores the picture Base64-encoded, with its content type, in the node at the path.
Result<write::DatasetsWrite> write_data_image(Doc& doc, const DataPath& path,
                                              std::string_view content_type,
                                              std::span<const std::uint8_t> image,
                                              std::optional<quorvant_cos::ObjRef> known);

} // namespace quorvant_xfa::data::import
