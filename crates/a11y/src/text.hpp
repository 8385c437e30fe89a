#pragma once
// Helpers shared by the library's readers.

#include "quorvant_cos/object.hpp"

#include <string_view>

namespace quorvant_a11y::alt {

// `s` without Unicode white space at either end; invalid UTF-8 is never white space.
std::string_view trim_unicode(std::string_view s);

} // namespace quorvant_a11y::alt

namespace quorvant_a11y::detail {

// A dictionary, or a stream's dictionary; null for anything else. Borrowed from `o`.
inline const quorvant_cos::Dict* dict_like(const quorvant_cos::Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

} // namespace quorvant_a11y::detail
