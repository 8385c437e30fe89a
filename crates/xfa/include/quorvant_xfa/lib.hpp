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

namespace quorvant_xfa {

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
