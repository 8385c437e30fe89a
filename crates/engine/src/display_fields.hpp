#pragma once
// The display bytes of a document whose fields were just read and found to be none.

#include "quorvant_engine/open.hpp"

namespace quorvant_engine::document {

// As display_bytes, for an editor whose document the form library's field read (fields and
// widgets taken from the page annotations) found without any field: the widget pass reads the
// same fields and would draw nothing, so it is not asked.
// `known`, when given, tells which comments lack an appearance, as display_bytes takes it.
doc_state::Bytes display_bytes_without_fields(
    history::Editor* editor, const doc_state::Bytes& file, const Services& services,
    const quorvant_annot::draw::AppearanceNeeds* known = nullptr);

// As display_bytes, drawing the widgets of `fields`, the field read's answer for the editor's
// document as it is now: the read over every widget is not made again. Without any field, as
// display_bytes_without_fields.
doc_state::Bytes display_bytes_of(history::Editor* editor, const doc_state::Bytes& file,
                                  const Services& services,
                                  const std::vector<quorvant_forms::Field>& fields);

}  // namespace quorvant_engine::document
