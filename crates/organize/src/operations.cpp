// Page operations that change the order of pages or add one: each takes the page list, changes
// it and writes it back as a flat tree.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "node.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/labels.hpp"
#include "quorvant_organize/pages.hpp"

namespace quorvant_organize::pages {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

using node::sorted_unique;

Result<void> move_pages(Doc& doc, const std::vector<std::uint64_t>& list, std::uint64_t to) {
    auto entries = walk(doc);
    if (!entries) return std::unexpected(entries.error());
    if (auto checked = check_indices(list, entries->size()); !checked)
        return std::unexpected(checked.error());
    const auto moved_at = sorted_unique(list);
    std::vector<PageEntry> moved;
    std::vector<PageEntry> rest;
    moved.reserve(moved_at.size());
    rest.reserve(entries->size() - moved_at.size());
    auto next = moved_at.begin();
    for (std::size_t i = 0; i < entries->size(); ++i) {
        if (next != moved_at.end() && *next == i) {
            moved.push_back(std::move((*entries)[i]));
            ++next;
        } else {
            rest.push_back(std::move((*entries)[i]));
        }
    }
    const auto at = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(to, rest.size()));
    rest.insert(rest.begin() + at, std::make_move_iterator(moved.begin()),
                std::make_move_iterator(moved.end()));
    return rebuild(doc, rest);
}

Result<void> reverse_pages(Doc& doc, const std::vector<std::uint64_t>& list) {
    auto entries = walk(doc);
    if (!entries) return std::unexpected(entries.error());
    if (auto checked = check_indices(list, entries->size()); !checked)
        return std::unexpected(checked.error());
    const auto at = sorted_unique(list);
    if (at.size() < 2)
        return std::unexpected(OrganizeError::other("reversing needs at least two pages"));
    for (std::size_t lo = 0, hi = at.size() - 1; lo < hi; ++lo, --hi)
        std::swap((*entries)[at[lo]], (*entries)[at[hi]]);
    return rebuild(doc, *entries);
}

Result<ObjRef> insert_blank_page(Doc& doc, std::uint64_t at, double width, double height) {
    // A NaN or infinite size would be written as a number no reader can parse; a page of no
    // area, or one beyond the 200-inch limit readers keep to, is no page anyone can use.
    if (!std::isfinite(width) || !std::isfinite(height))
        return std::unexpected(OrganizeError{OrganizeError::Kind::Invalid,
                                             "the page size must be a finite number of points"});
    if (width < kMinPageSide || height < kMinPageSide || width > kMaxPageSide ||
        height > kMaxPageSide)
        return std::unexpected(OrganizeError{
            OrganizeError::Kind::Invalid,
            "the page size must be between 1 and 14,400 points on each side"});
    auto entries = walk(doc);
    if (!entries) return std::unexpected(entries.error());
    auto root = pages_root(doc);
    if (!root) return std::unexpected(root.error());
    Dict page;
    page.set("Type", Object::name("Page"));
    page.set("Parent", Object(*root));
    page.set("MediaBox", Object(Array{Object::integer(0), Object::integer(0), Object::real(width),
                                      Object::real(height)}));
    page.set("Resources", Object(Dict{}));
    ObjRef ref = doc.add(Object(std::move(page)));
    const auto pos = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(at, entries->size()));
    entries->insert(entries->begin() + pos, PageEntry{ref, {}});
    if (auto rebuilt = rebuild(doc, *entries); !rebuilt) return std::unexpected(rebuilt.error());
    if (auto labelled = labels::label_inserted_pages(doc, static_cast<std::uint64_t>(pos), 1, {});
        !labelled)
        return std::unexpected(labelled.error());
    return ref;
}

}  // namespace quorvant_organize::pages
