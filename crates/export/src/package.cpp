/*
 * Builds, by joining strings, the small XML parts that Office packages have in common.
 * relationship() makes one element, relationships() wraps any number of them, and package_rels()
 * uses both for the package's root.
 */
#include "package.hpp"

#include "quorvant_export/as_html.hpp"

#include "units.hpp"

namespace quorvant_export::package {

// Only the target goes through esc(). The id and type are written as they are, so callers must
// pass text that can stand in a quoted attribute, as the fixed ids and type URLs here do.
std::string relationship(std::string_view id, std::string_view type, std::string_view target) {
    std::string out = "<Relationship Id=\"";
    out += id;
    out += "\" Type=\"";
    out += type;
    out += "\" Target=\"";
    out += as_html::esc(target);
    out += "\"/>";
    return out;
}

std::string relationships(std::string_view inner) {
    std::string out(units::kXmlDeclaration);
    out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    out += inner;
    out += "</Relationships>";
    return out;
}

std::string package_rels(std::string_view main_part) {
    return relationships(
        relationship("rId1", std::string(kRelTypes) + "officeDocument", main_part) +
        relationship(
            "rId2",
            "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
            "docProps/core.xml"));
}

std::string core_properties(std::string_view title) {
    return std::string(units::kXmlDeclaration) +
           "<cp:coreProperties "
           "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" +
           as_html::esc(title) + "</dc:title></cp:coreProperties>";
}

} // namespace quorvant_export::package
