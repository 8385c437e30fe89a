#pragma once
// Reading the program's added items and page marks back from a document: the /QVAdded property
// dictionary of an "Added" stream, and the scan of every page for the program's marks.

#include <optional>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_edit/added/types.hpp"

namespace quorvant_edit::added {

// The item a /QVAdded value describes (a dictionary, or a reference to one, followed one step),
// on a page whose user unit is now `page_user_unit`; nothing when the dictionary does not
// describe an item (no four /Rect numbers, another /Kind, an image without an indirect /Image).
std::optional<Content> read_properties(const quorvant_cos::document::Document& doc,
                                       const quorvant_cos::Object& properties,
                                       double page_user_unit);

// The mark kinds and added items of every page, in page and /Contents order. Only indirect
// "Added" streams count as items; an "Added" stream written directly into /Contents is passed
// over.
MarkerScan scan_markers(const quorvant_cos::document::Document& doc);

}  // namespace quorvant_edit::added
