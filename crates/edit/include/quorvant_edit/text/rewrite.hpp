#pragma once
// Rewriting support: whether a font writes vertically. Vertical text is read, never written.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_edit/types.hpp"

namespace quorvant_edit::text::rewrite {

// Follows a composite font's encoding CMap chain (at most 8 objects, each embedded CMap decoded
// within 8 MiB) to its writing mode: true when the font writes vertically. Only Type0 fonts can;
// every other font is horizontal without reading further. A chain that cannot be followed fails
// with a message that says why. Reads the document only.
Result<bool> vertical_encoding(const quorvant_cos::document::Document& doc,
                               const quorvant_cos::Dict& font);

}  // namespace quorvant_edit::text::rewrite
