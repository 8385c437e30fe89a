#pragma once
// The page tree as one walk reads it, for the operations that change the places of a few pages:
// they edit the Kids of the nodes those pages sit in and leave every other object as it is,
// where a flat rebuild would store every page again (a one-page move in a long manual would
// otherwise append each of its pages to the file).

#include <array>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/pages.hpp"

namespace quorvant_organize::pages::shape {

inline constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// An insertion that takes a node past this many kids splits it in two. A node read with more
// (a flat tree) is left whole: splitting it would store every page under it.
inline constexpr std::size_t kMaxKids = 64;

struct Kid {
    quorvant_cos::ObjRef ref;
    std::size_t node = kNone;  // the node's index when the kid is a node
    std::size_t page = kNone;  // the page's index in the walk when it is a page
};

struct Node {
    quorvant_cos::ObjRef ref;
    quorvant_cos::document::ObjectPtr object;  // as read; null for a node made by a split
    std::size_t parent = kNone;
    std::vector<Kid> kids;
    std::size_t kids_read = 0;
    std::array<quorvant_cos::document::ObjectPtr, 4> holders;  // in force here, as in the walk
    bool changed = false;  // Kids differ from those read, or the node is new
    std::size_t attributes_of = kNone;  // a new node: the node whose own attributes it copies
};

struct Tree {
    std::vector<Node> nodes;  // the root first, then in the order the walk met them
    std::vector<std::size_t> home;  // for each page of the walk, the node listing it
    // False when the walk skipped anything (a kid that is no reference or no dictionary, a
    // node met twice, Kids that are no array, a node without Kids), when a kid's Parent is not
    // the node listing it, or when the root is itself a page: such a tree is rebuilt flat.
    bool regular = true;
};

// The page list as `walk` gives it, with the tree it was read from in `tree`.
Result<std::vector<PageEntry>> walk_shaped(const Doc& doc, Tree& tree);

// Takes page `page` out of the node listing it.
void remove_page(Tree& tree, std::size_t page);
// Puts `pages` (walk indices, already removed) into the node listing `anchor`, as a block just
// after it or, with `after` false, just before it.
void insert_pages(Tree& tree, std::size_t anchor, bool after, std::span<const std::size_t> pages);
// Puts page `pages[i]` where `slots[i]` was, for pages that trade places among themselves.
void trade_places(Tree& tree, std::span<const std::size_t> slots,
                  std::span<const std::size_t> pages);

// Stores what the changes above made: empty nodes leave their parents, a node grown past
// kMaxKids is split, each node whose Kids or Count changed is stored, and each page or node
// that changed parent gets its new Parent (a page also the inherited attributes it would
// otherwise lose or gain). `entries` is the walk the tree was read with.
Result<void> write(Doc& doc, Tree& tree, std::span<const PageEntry> entries);

}  // namespace quorvant_organize::pages::shape
