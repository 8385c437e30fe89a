#pragma once
// Pairs of small documents for the change classification: a signed revision and an update of
// it, written with the store's own incremental writer or by hand.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace changes_test {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;

// One value from PDF syntax ("<< /A 1 >>", "[1 0 R]").
Object parse(std::string_view text);
Dict parse_dict(std::string_view text);

Document open_text(const std::string& bytes);

// A one-page document with a text field, a signed signature field, a text note, resources with
// a font, a content stream, an XMP stream and an information dictionary. With `indirect_annots`
// the page's /Annots is its own object (14).
//   1 catalog   2 pages    3 page      4 resources  5 contents   6 font category
//   7 text field widget    8 signature field widget 9 AcroForm   10 font
//   11 signature dictionary 12 metadata 13 info     14 /Annots (when indirect)  15 text note
std::string signed_base(bool indirect_annots = false);

// The signed file, the file after the update and both reopened; `working` is the signed
// document with the change still unsaved.
struct Revised {
    std::string signed_bytes;
    std::string saved_bytes;
    Document saved;
    Document signed_revision;
    Document working;
};

// Applies `change` to the opened `base` and saves it incrementally (no modification date).
Revised revise(const std::string& base, const std::function<void(Document&)>& change);

// `base` followed by `body` and a cross-reference section of its own: one subsection per row
// (number, offset, generation), the trailer of `base` with /Prev and /Size, and startxref.
std::string append_update(const std::string& base, const std::string& body,
                          const std::vector<std::pair<std::uint32_t, std::uint64_t>>& rows);

// Offset of "N 0 obj" within `text`, searched from `from`.
std::uint64_t offset_of(const std::string& text, std::uint32_t num, std::size_t from = 0);

} // namespace changes_test
