#pragma once
// Steps shared by the operations that change an existing comment's geometry, text and style.

#include "quorvant_annot/error.hpp"
#include "quorvant_annot/types.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_annot::modify::detail {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

// Finite and below 1e7 in magnitude.
bool usable(double v);
bool usable(const Rect& r);
// The smaller corner values first; a NaN of the second corner takes the first corner's value.
Rect normalized(const Rect& r);

// The numbers (Integers and Reals) of the array, other entries skipped.
std::vector<double> numbers(const Array& array);
// The numbers of `key` when it holds an array directly; nothing otherwise.
std::optional<std::vector<double>> direct_numbers(const Dict& d, std::string_view key);
Array reals(const Rect& r);

// The subtype's name read as UTF-8 with replacement characters; empty without one.
std::string subtype_text(const Dict& d);

std::unexpected<AnnotError> refuse(std::string text);
// The comment's lock (bit 128 of /F).
bool locked(const quorvant_cos::document::Document& doc, ObjRef annot);

// Changes a copy of the comment object (a dictionary, or a stream's dictionary) and stores it
// back; NotDictionary for anything else, with nothing stored.
template <class Fn>
quorvant_core::Result<void, AnnotError> change_object(quorvant_cos::document::Document& doc,
                                                      ObjRef annot, Fn&& change) {
    auto done = doc.update_dict(annot.num, annot.generation, std::forward<Fn>(change));
    if (!done) return std::unexpected(AnnotError(std::move(done).error()));
    return {};
}

// Stores `before` as the comment's dictionary again (a stream keeps its data).
void restore(quorvant_cos::document::Document& doc, ObjRef annot, Dict before);

} // namespace quorvant_annot::modify::detail

