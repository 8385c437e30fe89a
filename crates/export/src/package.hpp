#pragma once
// The pieces the DOCX and PPTX packages share: namespaces, relationships and the document
// properties part.

#include <string>
#include <string_view>

namespace quorvant_export::package {

inline constexpr std::string_view kR =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
// The officeDocument relationship types, completed by the type's name ("image", "styles", …).
inline constexpr std::string_view kRelTypes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
inline constexpr std::string_view kContentTypes =
    "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr std::string_view kRelsType =
    "application/vnd.openxmlformats-package.relationships+xml";

// One `Relationship` element; the target is escaped.
std::string relationship(std::string_view id, std::string_view type, std::string_view target);
// `<Relationships …>` around `inner`, with the declaration line.
std::string relationships(std::string_view inner);
// `_rels/.rels`: the main part as rId1 and the core properties as rId2.
std::string package_rels(std::string_view main_part);
// `docProps/core.xml` holding only the title.
std::string core_properties(std::string_view title);

} // namespace quorvant_export::package
