#pragma once
// Small helpers the value writers share: rewriting one dictionary object, and reading a
// dictionary out of an object that may be a stream.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_forms/values.hpp"

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_forms::values::detail {

// `redraw` with the form as the caller holds it, up to date with what it wrote: a format
// script sees `fields` instead of a fresh read of the whole form.
Result<void> redraw_over(Doc& doc, const Field& field, const std::vector<std::string>& values,
                         scripting::Scripts& scripts, std::span<const Field> fields);

inline const quorvant_cos::Dict* dict_of(const quorvant_cos::Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

// Changes the dictionary (or stream dictionary) of the object and stores it under the same
// reference; anything else fails with "object N G R is not a dictionary".
template <class Fn>
Result<void> update(Doc& doc, quorvant_cos::ObjRef at, Fn&& change) {
    auto r = doc.update_dict(at.num, at.generation, std::forward<Fn>(change));
    if (!r) return std::unexpected(FormError::from_cos(r.error()));
    return {};
}

} // namespace quorvant_forms::values::detail
