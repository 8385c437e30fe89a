// What the field appearance writers read alike: the text field flags they test, a dictionary
// whether given bare or as a stream's, a resolved entry, and a text's lines.
#pragma once

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvant_forms::appearance::parts {

inline constexpr std::uint32_t kMultiline = 0x1000;
inline constexpr std::uint32_t kPassword = 0x2000;
inline constexpr std::uint32_t kComb = 0x1000000;

inline const quorvant_cos::object::Dict* dict_of(const quorvant_cos::object::Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

// The value under `key`, resolved; null when absent. The pointer keeps the object alive.
inline quorvant_cos::document::ObjectPtr value_of(const quorvant_cos::document::Document& doc,
                                                  const quorvant_cos::object::Dict* dict,
                                                  std::string_view key) {
    if (dict == nullptr) return nullptr;
    const auto* v = dict->get(key);
    return v != nullptr ? doc.resolve(*v) : nullptr;
}

// The pieces of a text between its line breaks ("\n" and "\r" each cut).
inline std::vector<std::string_view> pieces_of(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

} // namespace quorvant_forms::appearance::parts
