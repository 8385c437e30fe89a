#pragma once
// The interactive form dictionary and its default fonts, kept whole while fields change.

#include "quorvant_core/result.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_forms/types.hpp"

#include <utility>

namespace quorvant_forms::author::tree {

template <class T>
using Result = quorvant_core::Result<T, FormError>;

// The reference of the interactive form dictionary, made when the catalog has none (a form
// written in place in the catalog moves into an object of its own). An existing form keeps
// every entry; only a missing /Fields, a missing /DA "/Helv 0 Tf 0 g" and missing standard
// fonts Helv, TiRo and Cour are added, and fonts written in place become objects. The form is
// always written back. Fails without a /Root reference (no form) or when the catalog is not a
// dictionary.
Result<quorvant_cos::ObjRef> ensure_form(quorvant_cos::document::Document& doc);

// Copies of the form's /DR and of its /Font, each resolved; empty when absent or not
// dictionaries.
std::pair<quorvant_cos::Dict, quorvant_cos::Dict>
form_fonts(const quorvant_cos::document::Document& doc, const quorvant_cos::Dict& form);

// Every font written in place becomes an object of its own, the entry a reference to it, in
// entry order. True when some entry moved.
bool inline_fonts_as_objects(quorvant_cos::document::Document& doc, quorvant_cos::Dict& fonts);

// Stores `fonts` where /DR /Font points (the object when it is a reference, else as the
// entry) and `resources` where the form's /DR points, the same way. The caller writes `form`.
void store_form_fonts(quorvant_cos::document::Document& doc, quorvant_cos::Dict& form,
                      quorvant_cos::Dict resources, quorvant_cos::Dict fonts);

} // namespace quorvant_forms::author::tree
