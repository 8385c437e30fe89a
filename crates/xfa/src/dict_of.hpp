#pragma once
// The dictionary of an object read where a dictionary is wanted: a stream's own stands in.

#include "quorvant_cos/object.hpp"

namespace quorvant_xfa::objects {

// Borrowed from `o`; null for every other kind and for a null pointer.
inline const quorvant_cos::Dict* dict_of(const quorvant_cos::Object* o) {
    if (!o) return nullptr;
    if (const auto* d = o->as_dict()) return d;
    if (const auto* s = o->as_stream()) return &s->dict;
    return nullptr;
}

} // namespace quorvant_xfa::objects
