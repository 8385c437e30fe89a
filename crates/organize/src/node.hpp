#pragma once
// Small helpers shared by the page-tree code: a node's dictionary and the store error of an
// object that must be a dictionary.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_organize/types.hpp"

namespace quorvant_organize::node {

// The keys a page inherits from its ancestors (ISO 32000-1 §7.7.3.4), in the order kept.
inline constexpr std::array<std::string_view, 4> kInherited{"Resources", "MediaBox", "CropBox",
                                                            "Rotate"};

// Page indices in ascending order, each once.
inline std::vector<std::uint64_t> sorted_unique(std::vector<std::uint64_t> list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// A dictionary, or a stream's dictionary; null for anything else.
inline const quorvant_cos::Dict* dict_of(const quorvant_cos::Object& o) {
    if (auto* d = o.as_dict()) return d;
    if (auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

inline quorvant_cos::Dict* dict_of(quorvant_cos::Object& o) {
    if (auto* d = o.as_dict_mut()) return d;
    if (auto* s = o.as_stream_mut()) return &s->dict;
    return nullptr;
}

inline OrganizeError not_dictionary(quorvant_cos::ObjRef ref) {
    return OrganizeError::cos(quorvant_cos::CosError::not_dictionary(ref).message());
}

}  // namespace quorvant_organize::node
