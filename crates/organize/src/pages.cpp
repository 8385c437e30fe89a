/*
 * Reads a PDF document's page tree as a flat list of pages in document order, and counts, finds
 * and turns pages by their place in that list. Listing, counting and finding all run the same walk
 * over an explicit stack and differ in the callback, which returns false to end the walk early.
 * Attributes a page takes from nodes above it travel down as pointers to the nodes that hold them;
 * values are copied only where page entries are built. When a shape tree is passed in, the same
 * walk fills it.
 */
#include "quorvant_organize/pages.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "node.hpp"
#include "quorvant_cos/document/document.hpp"
#include "shape.hpp"

namespace quorvant_organize::pages {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using ObjectPtr = quorvant_cos::document::ObjectPtr;

namespace {

using node::kInherited;

const Dict* node_dict(const Object& o) { return node::dict_of(o); }

// One open Kids array on the walk's stack. `next` moves on before an entry is handled, so a frame
// resumes at the following sibling once the frames above it are gone. `kids` shares ownership of
// the array, which keeps its entries valid while they are read.
struct Frame {
    ObjectPtr kids;
    std::size_t next = 0;
    std::array<ObjectPtr, 4> holders;  // the node objects holding each inherited key
    std::size_t node = shape::kNone;   // the node's place in the tree being recorded
};

// The turn a Rotate value stands for, 0…359; anything unusable counts as 0.
int turn_of(const Doc& doc, const Object* value) {
    if (!value) return 0;
    ObjectPtr v = doc.resolve(*value);
    std::int64_t t = 0;
    if (auto i = std::get_if<std::int64_t>(&v->value)) {
        t = *i;
    } else if (auto d = std::get_if<double>(&v->value)) {
        // A real counts only when it is finite and whole: 90.0 is read as 90, while 90.5 leaves t
        // at 0.
        if (std::isfinite(*d) && std::trunc(*d) == *d) t = v->as_int().value_or(0);
    }
    // The remainder keeps the sign of the dividend, so a negative one is moved up: -90 becomes
    // 270, and 450 becomes 90.
    std::int64_t r = t % 360;
    if (r < 0) r += 360;
    return static_cast<int>(r);
}

}  // namespace

// Follows the trailer's Root to the catalog and returns its Pages entry as a reference, without
// reading the node behind it. Both entries must be indirect references; a missing or direct one,
// or a catalog that is no dictionary, gives the no_page_tree error.
Result<ObjRef> pages_root(const Doc& doc) {
    const Object* root = doc.trailer().get("Root");
    auto root_ref = root ? root->as_ref() : std::nullopt;
    if (!root_ref) return std::unexpected(OrganizeError::no_page_tree());
    ObjectPtr catalog = doc.get(root_ref->num);
    const Dict* cat = node_dict(*catalog);
    if (!cat) return std::unexpected(OrganizeError::no_page_tree());
    const Object* pages = cat->get("Pages");
    auto pages_ref = pages ? pages->as_ref() : std::nullopt;
    if (!pages_ref) return std::unexpected(OrganizeError::no_page_tree());
    return *pages_ref;
}

namespace {

// The page-tree walk: calls `visit(page, holders)` for each page in document order until it
// returns false. `holders` are the node objects holding each inherited key. With `tree`, the
// walk also records the nodes and where each page sits.
template <class Visit>
Result<void> walk_pages(const Doc& doc, Visit&& visit, shape::Tree* tree = nullptr) {
    auto root = pages_root(doc);
    if (!root) return std::unexpected(root.error());
    // Holds the references entered so far, pages and inner nodes alike. It keeps a loop in Kids
    // from running for ever and makes a page listed twice count at its first place alone.
    std::unordered_set<ObjRef> seen;
    std::vector<Frame> stack;
    // The root is wrapped in a one-entry array so that it passes through the same checks as any
    // kid. While this frame is alone on the stack, the entry in hand is the root, and `node` stays
    // kNone because nothing lies above it.
    stack.push_back({std::make_shared<const Object>(quorvant_cos::Array{Object(*root)}), 0, {}});
    const auto irregular = [&] {
        if (tree) tree->regular = false;
    };
    while (!stack.empty()) {
        Frame& top = stack.back();
        const auto* kids = top.kids->as_array();
        // A Kids value that is not an array is treated like an exhausted one: its frame is dropped
        // and the walk goes on one level up.
        if (!kids || top.next >= kids->size()) {
            if (!kids) irregular();
            stack.pop_back();
            continue;
        }
        // `top` must not be used after the push_back below, which can move the stack's storage, so
        // what later steps need from the frame is copied here.
        const std::size_t parent = top.node;
        const auto holders_above = top.holders;
        const Object& entry = (*kids)[top.next++];
        auto ref = entry.as_ref();
        if (!ref) {
            irregular();
            continue;
        }
        if (seen.size() >= kMaxNodes) {
            irregular();
            break;
        }
        if (!seen.insert(*ref).second) {
            irregular();
            continue;
        }
        ObjectPtr node = doc.get(ref->num);
        const Dict* d = node_dict(*node);
        if (!d) {
            irregular();
            continue;
        }
        // The nearest holder wins. This runs for pages too, so a page with its own entry is its
        // own holder: with Rotate 90 on the parent and 0 on the page, the slot ends up pointing at
        // the page.
        auto holders = holders_above;
        for (std::size_t k = 0; k < kInherited.size(); ++k)
            if (d->get(kInherited[k])) holders[k] = node;
        const Object* type = d->get("Type");
        auto type_name = type ? type->as_name() : std::nullopt;
        const Object* kids_value = d->get("Kids");
        bool page;
        // A known Type wins over the entries: a node typed Page is a page even with Kids, and one
        // typed Pages is skipped when it has none. With another Type or none, Kids makes it an
        // inner node and their absence makes it a page, apart from the empty root handled below.
        if (type_name == "Pages") {
            if (!kids_value) {
                irregular();
                continue;
            }
            page = false;
        } else if (type_name == "Page") {
            page = true;
        } else if (!kids_value && stack.size() == 1 &&
                   std::all_of(d->begin(), d->end(),
                               [](const auto& item) { return item.first == "Count"; })) {
            // The tree's root holding nothing but a count is an empty tree, not a page: read
            // as one, a page edit would write into the tree's own node.
            irregular();
            continue;
        } else {
            page = kids_value == nullptr;
        }
        std::size_t here = shape::kNone;
        if (tree) {
            // The root has no parent to compare with, so here it clears the flag just when it is
            // itself a page. Elsewhere a node's Parent must name the node whose Kids led to it.
            if (parent == shape::kNone) {
                if (page) tree->regular = false;
            } else if (d->reference("Parent") != tree->nodes[parent].ref) {
                tree->regular = false;
            }
            if (page && parent != shape::kNone) {
                // The size of `home` before the push is the new page's index, so the kid record
                // has to be made first: the third page is recorded as 2 and then fills home[2].
                tree->nodes[parent].kids.push_back({*ref, shape::kNone, tree->home.size()});
                tree->home.push_back(parent);
            } else if (!page) {
                // The node's place is taken before it is added. The frame pushed below passes it
                // on, and the kids read it back as their parent.
                here = tree->nodes.size();
                if (parent != shape::kNone) tree->nodes[parent].kids.push_back({*ref, here});
                tree->nodes.push_back({*ref, node, parent, {}, 0, holders, false});
            }
        }
        if (!page) {
            ObjectPtr resolved = doc.resolve(*kids_value);
            if (tree) {
                const auto* list = resolved->as_array();
                tree->nodes[here].kids_read = list ? list->size() : 0;
            }
            stack.push_back({std::move(resolved), 0, holders, here});
            continue;
        }
        // A callback's early stop is no error: the walk returns success, just as it does at the
        // end of the tree.
        if (!visit(*ref, holders)) break;
    }
    return {};
}

}  // namespace

namespace {

// The first `most` pages in document order (all of them when the tree holds fewer).
Result<std::vector<PageEntry>> walk_first(const Doc& doc, std::uint64_t most,
                                          shape::Tree* tree = nullptr) {
    std::vector<PageEntry> out;
    auto walked = walk_pages(doc, [&](ObjRef page, const std::array<ObjectPtr, 4>& holders) {
        PageEntry e{page, {}};
        for (std::size_t k = 0; k < kInherited.size(); ++k) {
            // An empty slot means that neither the page nor a node above it has the entry.
            if (!holders[k]) continue;
            if (const Object* v = node_dict(*holders[k])->get(kInherited[k]))
                e.inherited.set(kInherited[k], *v);
        }
        out.push_back(std::move(e));
        // Tested after the page is added, so a limit of 3 ends the walk at the third page without
        // reading the nodes behind it.
        return out.size() < most;
    }, tree);
    if (!walked) return std::unexpected(walked.error());
    return out;
}

}  // namespace

Result<std::vector<PageEntry>> walk(const Doc& doc) {
    return walk_first(doc, std::numeric_limits<std::uint64_t>::max());
}

Result<std::vector<PageEntry>> shape::walk_shaped(const Doc& doc, Tree& tree) {
    // Cleared first, so a reused tree carries nothing over from an earlier walk.
    tree = Tree{};
    return walk_first(doc, std::numeric_limits<std::uint64_t>::max(), &tree);
}

// The index counts from 0. An empty optional means the walk ended without meeting the page, which
// is not an error.
Result<std::optional<std::uint64_t>> index_of(const Doc& doc, ObjRef page) {
    std::uint64_t index = 0;
    std::optional<std::uint64_t> found;
    auto walked = walk_pages(doc, [&](ObjRef p, const std::array<ObjectPtr, 4>&) {
        if (p == page) {
            found = index;
            return false;
        }
        ++index;
        return true;
    });
    if (!walked) return std::unexpected(walked.error());
    return found;
}

// Stops at the first index that is not below `count`. An empty list passes, even when the count is
// 0.
Result<void> check_indices(const std::vector<std::uint64_t>& list, std::size_t count) {
    for (auto index : list) {
        if (index < count) continue;
        if (count == 0)
            return std::unexpected(OrganizeError::other(
                "the document's page tree lists no pages: the file is damaged"));
        return std::unexpected(OrganizeError::no_such_page(index));
    }
    return {};
}

Result<std::uint64_t> page_count(const Doc& doc) {
    // Counted without copying each page's inherited entries: a long document is counted at
    // every open.
    std::uint64_t count = 0;
    auto walked = walk_pages(doc, [&](ObjRef, const std::array<ObjectPtr, 4>&) {
        ++count;
        return true;
    });
    if (!walked) return std::unexpected(walked.error());
    return count;
}

// Lists all pages whatever the index, then reads the page's own Rotate or the nearest one above
// it. With neither, the answer is 0.
Result<int> page_rotation(const Doc& doc, std::uint64_t page) {
    auto list = walk(doc);
    if (!list) return std::unexpected(list.error());
    if (page >= list->size()) return std::unexpected(OrganizeError::no_such_page(page));
    return turn_of(doc, (*list)[page].inherited.get("Rotate"));
}

// The turn is added to what the page has now, own or inherited, and the sum is stored on the page
// itself, so siblings that share an inherited Rotate stay as they are. A negative value turns
// back: -90 on a page at 0 stores 270.
Result<void> rotate_pages(Doc& doc, const std::vector<std::uint64_t>& list,
                          std::int64_t degrees) {
    if (degrees % 90 != 0)
        return std::unexpected(OrganizeError::other("rotation must be a multiple of 90 degrees"));
    std::int64_t by = degrees % 360;
    if (by < 0) by += 360;
    // The walk stops at the last page turned: turning the first pages of a long document
    // reads only the nodes above them. A walk that ends first has counted every page.
    const std::uint64_t last = list.empty() ? 0 : *std::max_element(list.begin(), list.end());
    auto entries = list.empty() ? walk(doc) : walk_first(doc, last + 1);
    if (!entries) return std::unexpected(entries.error());
    // All indices are checked before the first edit, so a bad one leaves the document unchanged.
    if (auto checked = check_indices(list, entries->size()); !checked)
        return std::unexpected(checked.error());
    for (auto index : list) {
        const PageEntry& e = (*entries)[index];
        // Read again for each index, so an index listed twice is turned twice, the second time
        // from the Rotate just stored.
        ObjectPtr current = doc.get(e.page.num);
        const Dict* own = node_dict(*current);
        if (!own) return std::unexpected(node::not_dictionary(e.page));
        const Object* stored = own->get("Rotate");
        int turn = turn_of(doc, stored ? stored : e.inherited.get("Rotate"));
        // Both terms lie between 0 and 359, so the result does too: 270 + 180 = 450 stores 90.
        std::int64_t next = (turn + by) % 360;
        auto changed = doc.update_dict(e.page.num, e.page.generation, [&](Dict& d) {
            d.set("Rotate", Object::integer(next));
        });
        if (!changed) return std::unexpected(OrganizeError::cos(changed.error().message()));
    }
    return {};
}

}  // namespace quorvant_organize::pages
