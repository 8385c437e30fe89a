#pragma once
// Pieces every form-data reader and writer shares: the nesting check run before any XML is
// parsed, the reader of an XFDF `fields` element and the XML escaper.

#include <cstddef>
#include <string>
#include <string_view>

#include "quorvant_core/result.hpp"
#include "quorvant_platform/xml.hpp"
#include "quorvant_xfdf/types.hpp"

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

}  // namespace quorvant_xfdf::common
