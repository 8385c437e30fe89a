#pragma once
// Readers of annotation dictionaries shared across the library. They never fail: what they
// cannot read is absent.

#include "quorvant_annot/types.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document
namespace quorvant_cos::object {
class Dict;
} // namespace quorvant_cos::object

namespace quorvant_annot::info {

// The value of `key`, resolved once, as text: a string decoded as a PDF text string, a name's
// bytes as UTF-8. NUL characters, then white space, are cut from both ends; an empty result,
// an absent key or a value of another type gives nothing.
std::optional<std::string> text_value(const quorvant_cos::document::Document& doc,
                                      const quorvant_cos::object::Dict& dict, std::string_view key);

// The line endings of a line or polyline (two) or of a callout text box (one), read directly
// from /LE; nothing for other kinds or an /LE that does not read.
std::optional<std::vector<LineEnding>> line_endings_of(const quorvant_cos::object::Dict& dict);

} // namespace quorvant_annot::info
