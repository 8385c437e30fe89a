// Changing the places of a few pages inside the page tree as it stands: the Kids of the nodes
// that list them, the Counts above, and the Parent of what moved.

#include <algorithm>
#include <cstdint>
#include <utility>

#include "node.hpp"
#include "quorvant_cos/document/document.hpp"
#include "shape.hpp"

namespace quorvant_organize::pages::shape {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::ObjectPtr;

namespace {

std::vector<Kid>::iterator find_page(Node& node, std::size_t page) {
    return std::find_if(node.kids.begin(), node.kids.end(),
                        [&](const Kid& k) { return k.page == page; });
}

// Every node the root reaches, each after the nodes under it.
std::vector<std::size_t> children_first(const Tree& tree) {
    std::vector<std::size_t> order;
    order.reserve(tree.nodes.size());
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        const auto& kids = tree.nodes[node].kids;
        while (next < kids.size() && kids[next].node == kNone) ++next;
        if (next == kids.size()) {
            order.push_back(node);
            stack.pop_back();
            continue;
        }
        const std::size_t child = kids[next++].node;
        stack.emplace_back(child, 0);
    }
    return order;
}

// Splits node `n` into pieces of at most half the limit: it keeps the first and new nodes after
// it in its parent take the others, each carrying the attributes `n` holds itself. The root
// instead gets new children for all its pieces, which inherit its attributes from it.
void split(Tree& tree, std::size_t n) {
    std::vector<Kid> all = std::move(tree.nodes[n].kids);
    const std::size_t pieces = (all.size() + kMaxKids / 2 - 1) / (kMaxKids / 2);
    const std::size_t size = (all.size() + pieces - 1) / pieces;
    std::vector<Kid> made;
    tree.nodes[n].changed = true;
    const std::size_t parent = n == 0 ? 0 : tree.nodes[n].parent;
    for (std::size_t from = n == 0 ? 0 : size; from < all.size(); from += size) {
        const std::size_t at = tree.nodes.size();
        Node piece;
        piece.parent = parent;
        piece.holders = tree.nodes[n].holders;
        piece.attributes_of = n == 0 ? kNone : n;
        piece.changed = true;
        const auto first = all.begin() + static_cast<std::ptrdiff_t>(from);
        piece.kids.assign(first, all.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min(from + size, all.size())));
        for (const Kid& k : piece.kids)
            if (k.node != kNone) tree.nodes[k.node].parent = at;
        tree.nodes.push_back(std::move(piece));
        made.push_back({{}, at});
    }
    if (n == 0) {
        tree.nodes[0].kids = std::move(made);
        return;
    }
    all.resize(size);
    tree.nodes[n].kids = std::move(all);
    auto& siblings = tree.nodes[parent].kids;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [&](const Kid& k) { return k.node == n; });
    siblings.insert(it + 1, made.begin(), made.end());
    tree.nodes[parent].changed = true;
}

// Sets what a page needs after it changed parent: the new Parent and, for each inherited key
// it does not hold itself whose value in force changes, the value it had.
Result<void> rehome_page(Doc& doc, const PageEntry& entry, const Node& home) {
    ObjectPtr current = doc.get(entry.page.num);
    Object copy = *current;
    Dict* page = node::dict_of(copy);
    if (!page) return std::unexpected(node::not_dictionary(entry.page));
    for (std::size_t k = 0; k < node::kInherited.size(); ++k) {
        const std::string_view key = node::kInherited[k];
        if (page->get(key)) continue;
        const Object* was = entry.inherited.get(key);
        const Dict* holder = home.holders[k] ? node::dict_of(*home.holders[k]) : nullptr;
        const Object* now = holder ? holder->get(key) : nullptr;
        if (was == nullptr && now == nullptr) continue;
        if (was != nullptr && now != nullptr && *was == *now) continue;
        if (was != nullptr) {
            page->set(key, *was);
        } else if (key == "Rotate") {
            page->set(key, Object::integer(0));
        } else if (key == "Resources") {
            page->set(key, Object(Dict{}));
        } else if (key == "CropBox") {
            // No crop box was in force: the page showed its whole media box.
            const Object* media = page->get("MediaBox");
            if (!media) media = entry.inherited.get("MediaBox");
            if (media) page->set(key, *media);
        }
    }
    page->set("Parent", Object(home.ref));
    if (copy != *current) doc.set(entry.page.num, entry.page.generation, std::move(copy));
    return {};
}

}  // namespace

void remove_page(Tree& tree, std::size_t page) {
    Node& node = tree.nodes[tree.home[page]];
    auto it = find_page(node, page);
    if (it == node.kids.end()) return;
    node.kids.erase(it);
    node.changed = true;
}

void insert_pages(Tree& tree, std::size_t anchor, bool after, std::span<const std::size_t> pages) {
    Node& node = tree.nodes[tree.home[anchor]];
    auto at = find_page(node, anchor);
    if (after && at != node.kids.end()) ++at;
    std::vector<Kid> block;
    block.reserve(pages.size());
    for (std::size_t p : pages) block.push_back({{}, kNone, p});
    node.kids.insert(at, block.begin(), block.end());
    node.changed = true;
}

void trade_places(Tree& tree, std::span<const std::size_t> slots,
                  std::span<const std::size_t> pages) {
    std::vector<std::pair<std::size_t, std::size_t>> where;  // (node, kid index) of each slot
    where.reserve(slots.size());
    for (std::size_t s : slots) {
        Node& node = tree.nodes[tree.home[s]];
        where.emplace_back(tree.home[s],
                           static_cast<std::size_t>(find_page(node, s) - node.kids.begin()));
    }
    for (std::size_t i = 0; i < slots.size() && i < pages.size(); ++i) {
        auto [n, k] = where[i];
        if (k >= tree.nodes[n].kids.size() || tree.nodes[n].kids[k].page == pages[i]) continue;
        tree.nodes[n].kids[k].page = pages[i];
        tree.nodes[n].changed = true;
    }
}

Result<void> write(Doc& doc, Tree& tree, std::span<const PageEntry> entries) {
    // Empty nodes leave their parents, children before parents so that emptiness rises; the
    // root stays. Then nodes grown past the limit split, which may take their parents past it.
    for (std::size_t n : children_first(tree)) {
        Node& node = tree.nodes[n];
        if (n != 0 && node.kids.empty() && node.changed) {
            auto& siblings = tree.nodes[node.parent].kids;
            std::erase_if(siblings, [&](const Kid& k) { return k.node == n; });
            tree.nodes[node.parent].changed = true;
        }
    }
    for (std::size_t n : children_first(tree)) {
        Node& node = tree.nodes[n];
        if (node.changed && node.kids.size() > kMaxKids && node.kids_read <= kMaxKids &&
            node.object)
            split(tree, n);
    }
    // New nodes get their numbers now that their parents are known.
    for (Node& node : tree.nodes)
        if (!node.object) node.ref = doc.add(Object(Dict{}));

    // Walk the tree as it now stands: each node's page count, and where each page now sits.
    const auto order = children_first(tree);
    std::vector<std::int64_t> count(tree.nodes.size(), 0);
    std::vector<std::size_t> now_home(tree.home.size(), kNone);
    for (std::size_t n : order) {
        for (const Kid& k : tree.nodes[n].kids) {
            if (k.node != kNone) {
                count[n] += count[k.node];
            } else {
                count[n] += 1;
                now_home[k.page] = n;
            }
        }
    }

    for (std::size_t p = 0; p < now_home.size(); ++p) {
        if (now_home[p] == kNone || now_home[p] == tree.home[p]) continue;
        if (auto moved = rehome_page(doc, entries[p], tree.nodes[now_home[p]]); !moved)
            return std::unexpected(moved.error());
    }

    for (std::size_t n : order) {
        Node& node = tree.nodes[n];
        Dict own;
        if (node.object) {
            const Dict* read = node::dict_of(*node.object);
            if (!read) return std::unexpected(node::not_dictionary(node.ref));
            if (!node.changed && read->integer("Count") == count[n]) continue;
            own = *read;
        } else {
            own.set("Type", Object::name("Pages"));
            if (node.attributes_of != kNone)
                if (const Dict* twin = node::dict_of(*tree.nodes[node.attributes_of].object))
                    for (std::string_view key : node::kInherited)
                        if (const Object* value = twin->get(key)) own.set(key, *value);
        }
        Array kids;
        kids.reserve(node.kids.size());
        for (const Kid& k : node.kids)
            kids.emplace_back(k.node != kNone ? tree.nodes[k.node].ref : entries[k.page].page);
        own.set("Kids", Object(std::move(kids)));
        own.set("Count", Object::integer(count[n]));
        if (node.parent != kNone) own.set("Parent", Object(tree.nodes[node.parent].ref));
        Object stored(std::move(own));
        if (node.object && stored == *node.object) continue;
        doc.set(node.ref.num, node.ref.generation, std::move(stored));
        // Nodes that a split moved under a new parent.
        for (const Kid& k : node.kids) {
            if (k.node == kNone || !tree.nodes[k.node].object) continue;
            const Node& child = tree.nodes[k.node];
            const Dict* read = node::dict_of(*child.object);
            if (!read || read->reference("Parent") == node.ref || child.changed) continue;
            auto moved = doc.update_dict(child.ref.num, child.ref.generation,
                                         [&](Dict& d) { d.set("Parent", Object(node.ref)); });
            if (!moved) return std::unexpected(OrganizeError::cos(moved.error().message()));
        }
    }
    return {};
}

}  // namespace quorvant_organize::pages::shape
