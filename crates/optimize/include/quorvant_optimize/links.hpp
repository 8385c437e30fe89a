#pragma once
// Link and destination clean-up: link annotations and outline items that lead nowhere in this
// document, and named destinations that nothing names.

#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_optimize/service.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quorvant_optimize::links {

using quorvant_cos::CosError;
using quorvant_cos::ObjRef;
using quorvant_cos::object::Dict;
using quorvant_cos::object::Object;
template <class T> using CosResult = quorvant_core::Result<T, CosError>;
using Names = std::unordered_set<std::string>;

struct TreeEntry {
    std::string key;
    Object value; // as stored
};

// Where the annotation or outline item goes: its Dest, else a GoTo action's D; resolved.
std::optional<Object> destination(const Doc& doc, const Dict& item);

// Whether the destination leads to a page of the document or a defined name.
bool valid(const Object& dest, const std::unordered_set<ObjRef>& pages, std::size_t page_count,
           const Names& known);

// The catalog's Names → Dests value as stored.
std::optional<Object> names_tree(const Doc& doc, const Dict& catalog);

// The tree's entries breadth first; nodes deeper than 64 below the root are not read.
std::vector<TreeEntry> tree_entries(const Doc& doc, const Object& root);

// Adds the destination names that `object` itself uses (references are not followed).
void referenced_names(const Doc& doc, Names& names, const Object& object);

// (link annotations deleted, outline items whose destination was taken off).
CosResult<std::pair<std::uint64_t, std::uint64_t>> remove_invalid(Doc& doc,
                                                                  std::span<const ObjRef> pages);

// The number of named destinations deleted.
CosResult<std::uint64_t> remove_unreferenced_dests(Doc& doc);

} // namespace quorvant_optimize::links
