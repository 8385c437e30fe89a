#pragma once
// Small readers shared by the verification and the identification.

#include "quorvant_cos/object.hpp"

#include <string_view>

namespace quorvant_preflight::detail {

inline constexpr std::string_view kSpace = " \t\n\r\f\v";

// The dictionary of a Dictionary is itself, of a Stream its stream dictionary.
inline const quorvant_cos::Dict* dict_of(const quorvant_cos::Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

// A key is present whatever its value.
inline bool has(const quorvant_cos::Dict& d, std::string_view key) { return d.position(key).first; }

// A file identifier is two strings in the trailer, neither of them empty: an empty string
// identifies nothing, so a file that gives one has no identifier at all.
inline bool has_file_identifier(const quorvant_cos::Dict& trailer) {
    const quorvant_cos::Object* id = trailer.get("ID");
    const auto* a = id ? id->as_array() : nullptr;
    if (!a || a->size() != 2) return false;
    for (const quorvant_cos::Object& part : *a) {
        const auto* s = part.as_string();
        if (!s || s->bytes.empty()) return false;
    }
    return true;
}

inline std::string_view trim(std::string_view s) {
    const auto a = s.find_first_not_of(kSpace);
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(kSpace) - a + 1);
}

}  // namespace quorvant_preflight::detail
