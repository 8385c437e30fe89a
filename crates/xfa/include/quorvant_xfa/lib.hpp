#pragma once
// What every XML reading of the library shares: the nesting scan that runs before the reader
// sees a text, and the one reading step for the XFA texts of a document.

#include "quorvant_core/result.hpp"
#include "quorvant_platform/xml.hpp"
#include "quorvant_xfa/types.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_xfa {

// Whether the document's XFA form must be laid out to show: it asks for rendering or lists no
// fields, and no layout by this program is recorded in it.
bool is_dynamic(const quorvant_cos::document::Document& doc);

// Lays the dynamic form out from its template and data and writes the pages and fields into
// `doc`. Nothing is written unless the layout gave pages; on any later failure the caller
// discards `doc`. The report's warnings are the template's notes, the layout's warnings, the
// writer's notes and the usage-rights sentence, consecutive repeats collapsed.
Result<Report> render_into(quorvant_cos::document::Document& doc);

// The deepest element nesting of `text`, the root element being depth 1; 0 for a text without
// elements. One forward pass that allocates nothing and never fails: it is not a validator,
// only a bound on recursion measured before a reader runs.
std::uint64_t xml_nesting_depth(std::string_view text);

// The deepest nesting the template and datasets readers accept, and the reader's node limit.
inline constexpr std::uint64_t kMaxXmlDepth = 1024;
inline constexpr std::uint64_t kMaxXmlNodes = 2'000'000;

// `text` with every "&" that begins no entity or character reference ("&name;", "&#digits;",
// "&#xhex;") written as "&amp;"; none when it holds no such "&".
std::optional<std::string> escape_bare_ampersands(std::string_view text);

struct XmlReading {
    quorvant_platform::xml::Tree tree;
    // The text the tree was read from when it is not the text given: the one with its bare
    // ampersands escaped. A writer that splices into the text and stores it stores this one.
    std::optional<std::string> repaired;
};

// Reads an XFA text of a document (its nesting already measured by the caller) with document
// type declarations refused and at most kMaxXmlNodes nodes. Forms written by hand often hold a
// bare "&" in a code list; when the reader refuses the text and it holds one, the text is read
// once more with each such "&" escaped. A second refusal, or a refusal with no bare "&",
// gives the first reading's message. Files a user hands in for import stay strict: they do not
// come through here.
quorvant_core::Result<XmlReading, std::string> read_xfa_xml(std::string_view text,
                                                            std::uint64_t max_nodes = kMaxXmlNodes);

} // namespace quorvant_xfa
