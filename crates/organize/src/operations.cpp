// Page operations that change the order of pages or add one. Moves and reversals change the
// nodes that list the pages concerned; a damaged tree, and an insertion, is written back flat.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "node.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/labels.hpp"
#include "quorvant_organize/pages.hpp"
#include "shape.hpp"

namespace quorvant_organize::pages {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

using node::sorted_unique;

// Moves the listed pages together, in document order whatever the order of the list. The target
// counts among the pages that stay: of 6 pages, moving 1 and 3 to 2 leaves 0, 2, 4, 5 and gives 0,
// 2, 1, 3, 4, 5.
Result<void> move_pages(Doc& doc, const std::vector<std::uint64_t>& list, std::uint64_t to) {
    shape::Tree tree;
    auto entries = shape::walk_shaped(doc, tree);
    if (!entries) return std::unexpected(entries.error());
    if (auto checked = check_indices(list, entries->size()); !checked)
        return std::unexpected(checked.error());
    const auto moved_at = sorted_unique(list);
    std::vector<std::size_t> moved;
    std::vector<std::size_t> rest;
    moved.reserve(moved_at.size());
    // Cannot wrap, because the indices have been checked and repeats removed.
    rest.reserve(entries->size() - moved_at.size());
    auto next = moved_at.begin();
    for (std::size_t i = 0; i < entries->size(); ++i) {
        if (next != moved_at.end() && *next == i) {
            moved.push_back(i);
            ++next;
        } else {
            rest.push_back(i);
        }
    }
    // A target past the end is clamped, which appends the pages.
    const auto at = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(to, rest.size()));
    std::vector<std::size_t> order = rest;
    order.insert(order.begin() + at, moved.begin(), moved.end());
    if (!tree.regular) {
        std::vector<PageEntry> placed;
        placed.reserve(order.size());
        for (std::size_t i : order) placed.push_back(std::move((*entries)[i]));
        return rebuild(doc, placed);
    }
    // A tree read whole keeps its shape: only the nodes the pages leave and enter change.
    bool same = true;
    for (std::size_t i = 0; i < order.size() && same; ++i) same = order[i] == i;
    // Besides avoiding a needless write, this covers moving every page, where rest is empty and
    // rest.front() below would be invalid.
    if (same) return {};
    // Pages are taken out first and then placed beside one that stays: after the page before the
    // target slot, or ahead of the first remaining page for slot 0.
    for (std::size_t m : moved) shape::remove_page(tree, m);
    if (at > 0) {
        shape::insert_pages(tree, rest[static_cast<std::size_t>(at) - 1], true, moved);
    } else {
        shape::insert_pages(tree, rest.front(), false, moved);
    }
    // The entries are still in walk order here, matching the page indices given to the shape
    // calls.
    return shape::write(doc, tree, *entries);
}

// The listed pages swap places among themselves while the others stay put: for 1, 4 and 6, pages 1
// and 6 trade and 4 remains.
Result<void> reverse_pages(Doc& doc, const std::vector<std::uint64_t>& list) {
    shape::Tree tree;
    auto entries = shape::walk_shaped(doc, tree);
    if (!entries) return std::unexpected(entries.error());
    if (auto checked = check_indices(list, entries->size()); !checked)
        return std::unexpected(checked.error());
    const auto at = sorted_unique(list);
    // Counted after repeats are removed, so a list of 3 and 3 is refused. It also keeps hi from
    // wrapping below.
    if (at.size() < 2)
        return std::unexpected(OrganizeError::other("reversing needs at least two pages"));
    if (tree.regular) {
        std::vector<std::size_t> slots(at.begin(), at.end());
        std::vector<std::size_t> reversed(at.rbegin(), at.rend());
        shape::trade_places(tree, slots, reversed);
        return shape::write(doc, tree, *entries);
    }
    for (std::size_t lo = 0, hi = at.size() - 1; lo < hi; ++lo, --hi)
        std::swap((*entries)[at[lo]], (*entries)[at[hi]]);
    return rebuild(doc, *entries);
}

// Adds an empty page and returns its reference. Size checks come first, so a bad size leaves the
// document unchanged.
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
    // MediaBox and Resources are set on the page itself, so it does not inherit them from its
    // ancestors.
    page.set("MediaBox", Object(Array{Object::integer(0), Object::integer(0), Object::real(width),
                                      Object::real(height)}));
    page.set("Resources", Object(Dict{}));
    ObjRef ref = doc.add(Object(std::move(page)));
    // An index past the end appends. The clamped position, not the one asked for, also goes to the
    // label step.
    const auto pos = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(at, entries->size()));
    entries->insert(entries->begin() + pos, PageEntry{ref, {}});
    if (auto rebuilt = rebuild(doc, *entries); !rebuilt) return std::unexpected(rebuilt.error());
    // Runs after the rebuild because it needs the new page count. The empty block means that, in a
    // document with readable labels, the blank page is labelled 1 and later pages keep theirs.
    if (auto labelled = labels::label_inserted_pages(doc, static_cast<std::uint64_t>(pos), 1, {});
        !labelled)
        return std::unexpected(labelled.error());
    return ref;
}

}  // namespace quorvant_organize::pages
