#pragma once
// The order in which the keyboard visits a document's form widgets.

#include "quorvant_forms/read.hpp"
#include "quorvant_forms/types.hpp"

#include <span>
#include <vector>

namespace quorvant_forms::tab_order {

// Gives every widget of `fields` its `tab_index`: 0 for the first widget in tab order,
// counting on across pages in page order; widgets on no page keep all ones. A page's own
// /Tabs, written directly as a one-letter name, picks rows (R) or columns (C), measured on the
// widgets' normalised rectangles; every other page follows its /Annots order (`positions`).
void rank_tabs(const read::Doc& doc, std::span<const quorvant_cos::ObjRef> pages,
               std::vector<Field>& fields, const read::AnnotIndex& positions);

} // namespace quorvant_forms::tab_order
