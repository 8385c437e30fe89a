#pragma once
// Conversion to PDF/A-2b or PDF/A-3b: fixes in place what an automatic repair can (encryption,
// forbidden actions, annotation flags, image properties, multimedia annotations, embedded
// files' relationship), adds an sRGB output intent, writes a new XMP packet that identifies
// the file, and verifies the result. Content streams, the header version and the trailer /ID
// are left as they are.

#include <optional>
#include <string>
#include <string_view>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_preflight/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_preflight {

// The changes made, in order, and what verification at the same level still finds. Fails when
// the catalog, a referenced form dictionary or a page is no dictionary; the document is then
// partly changed, and the caller drops it.
quorvant_core::Result<Report, quorvant_cos::CosError> convert(quorvant_cos::document::Document& doc,
                                                              PdfaLevel level);

namespace xmp {

// The text of one entry of the document information dictionary; none when empty or no string.
std::optional<std::string> info(const quorvant_cos::document::Document& doc, std::string_view key);

// The text (as UTF-8, invalid sequences replaced) without the characters XML 1.0 does not
// allow: C0 controls other than tab, line feed and carriage return, U+FFFE and U+FFFF.
std::string xml_chars(std::string_view text);

// The text for an XML element: `xml_chars`, then "&", "<", ">" and the double quote escaped in
// that order. Apostrophes stay.
std::string esc(std::string_view text);

// A PDF date ("D:20240131123456+05'30'") in the XMP form ("2024-01-31T12:34:56+05:30"); none
// when fewer than four digits open it.
std::optional<std::string> iso_date(std::string_view text);

// The packet conversion writes: the identification at `level` and the information entries.
std::string packet(const quorvant_cos::document::Document& doc, PdfaLevel level);

}  // namespace xmp

}  // namespace quorvant_preflight
