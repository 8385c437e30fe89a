#pragma once
// Pieces every form-data reader and writer shares: the nesting check run before any XML is
// parsed, the reader of an XFDF `fields` element, the XML escaper, the annotation kinds and
// flag words that comments travel with, and the number, colour and rectangle forms of XFDF.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_platform/xml.hpp"
#include "quorvant_xfdf/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_xfdf::common {

// The namespace XFDF gives the `original` attribute, which carries a field name that is not an
// XML name.
inline constexpr std::string_view kTransitionNamespace = "http://ns.adobe.com/xfdf-transition/";

// Deepest element nesting read from a data file; deeper text is refused before it is parsed.
inline constexpr std::size_t kMaxXmlDepth = 1024;
// Deepest nesting of named `field` elements read below `fields`.
inline constexpr std::size_t kMaxFieldDepth = 64;

// Measures the element nesting of `text` in one pass over the bytes, building nothing, and
// refuses more than kMaxXmlDepth levels with `Unreadable`.
quorvant_core::Result<void, DataError> check_form_xml_depth(std::string_view text);

// Appends the entries of the `field` children of `element`, and of the fields inside them, in
// pre-order. `prefix` is the full name of `element` ("" for `fields`), `depth` its level (0 for
// `fields`). Fails only past kMaxFieldDepth levels.
quorvant_core::Result<void, DataError> walk_xfdf(const quorvant_platform::xml::Tree& tree,
                                                 quorvant_platform::xml::Index element,
                                                 const std::string& prefix, Values& out,
                                                 std::size_t depth);

// The text made safe for element content and for attribute values between double quotes. Tab,
// line feed and carriage return become character references; other control characters and
// U+FFFE, U+FFFF are dropped.
std::string esc(std::string_view text);

// The default namespace of an XFDF file's root element (ISO 19444-1).
inline constexpr std::string_view kXfdfNamespace = "http://ns.adobe.com/xfdf/";

// The annotation subtypes form data carries, each with its XFDF element name, in table order.
struct AnnotKind {
    std::string_view subtype;
    std::string_view element;
};
inline constexpr std::array<AnnotKind, 17> kAnnotKinds{{
    {"Text", "text"},         {"FreeText", "freetext"},   {"Line", "line"},
    {"Square", "square"},     {"Circle", "circle"},       {"Polygon", "polygon"},
    {"PolyLine", "polyline"}, {"Highlight", "highlight"}, {"Underline", "underline"},
    {"Squiggly", "squiggly"}, {"StrikeOut", "strikeout"}, {"Stamp", "stamp"},
    {"Caret", "caret"},       {"Ink", "ink"},             {"FileAttachment", "fileattachment"},
    {"Sound", "sound"},       {"Redact", "redact"},
}};

// The element name of a carried subtype; nothing for any other.
std::optional<std::string_view> element_of(std::string_view subtype);

// The annotation flag bits (/F) with the words XFDF writes for them, in table order.
struct FlagWord {
    std::uint32_t bit;
    std::string_view word;
};
inline constexpr std::array<FlagWord, 9> kFlagWords{{
    {1, "invisible"}, {2, "hidden"}, {4, "print"}, {8, "nozoom"}, {16, "norotate"},
    {32, "noview"}, {64, "readonly"}, {128, "locked"}, {256, "togglenoview"},
}};

// A number as annotation elements write it: four decimals rounded from the exact value (ties
// to even), never an exponent, trailing zeros and a trailing point removed, "-0" as "0".
std::string n(double value);

// The numbers of a resolved array: integers (as reals) and reals, other elements skipped.
// Anything but an array, and nothing, gives an empty list.
std::vector<double> nums_of(const quorvant_cos::document::Document& doc,
                            const quorvant_cos::Object* value);

// The bits of an /F value that is an integer, or a finite real without a fraction (saturated
// to the 64-bit range); nothing for anything else.
std::optional<std::uint64_t> flag_bits(const quorvant_cos::Object& value);

// A decimal number as it stands: optional sign, digits with an optional fraction, optional
// exponent (and the words for infinity and not-a-number). Nothing unless the whole text reads.
std::optional<double> decimal(std::string_view text);

// The numbers of a list split at ",", ";" and spaces; pieces that do not read are skipped. Any
// infinite or not-a-number value empties the whole list.
std::vector<double> csv(std::string_view text);

// Whether a spreadsheet would read the cell as a formula: after leading white space it begins
// with "=" or "@", or with "+" or "-" without reading, as a whole, as a finite number.
bool formula_like(std::string_view cell);
// The cell as it goes into CSV or tab-separated text that a spreadsheet may open: an apostrophe
// in front of a formula-like cell makes it text (and one goes in front of a formula-like cell
// behind apostrophes of its own, so every value reads back). Signed numbers stay as they are.
std::string defused_cell(std::string_view cell);
// The cell as read back: the apostrophe `defused_cell` put in front taken off again; any other
// cell unchanged.
std::string_view undefused_cell(std::string_view cell);

// "#RRGGBB" (any number of leading "#", either case, surrounding white space) as three
// channels in 0…1; nothing for any other text.
std::optional<std::array<double, 3>> parse_hex(std::string_view text);

// A resolved array of exactly four elements, each resolving to an integer or a finite real, in
// stored order; nothing otherwise.
std::optional<std::array<double, 4>> rect_strict(const quorvant_cos::document::Document& doc,
                                                 const quorvant_cos::Object* value);

// The annotation's /NM resolved in `doc`: a string's text, a name's text (as the form library
// writes names as text); nothing for anything else or no /NM.
std::optional<std::string> text_of(const quorvant_cos::document::Document& doc,
                                   const quorvant_cos::Dict& annot);

}  // namespace quorvant_xfdf::common
