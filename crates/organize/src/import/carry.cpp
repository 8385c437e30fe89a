/*
 * Reads bookmarks and embedded files out of source documents and writes them into a target
 * document. Bookmarks pass through source_outline, which maps their destinations onto the imported
 * pages, into OutlineNode trees; add_outline hangs these under one item per Mark, and
 * write_outline_level writes them below a given parent. Files pass through collect_attachments,
 * which copies them into the target and appends them to the caller's list, to set_attachments,
 * which makes the names unique and stores one name tree. The pages have to be imported first,
 * because the page map decides which destinations survive.
 */
#include "quorvant_organize/import/carry.hpp"

#include <algorithm>
#include <fmt/core.h>
#include <set>
#include <string>

#include <utility>

#include "../node.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/outline.hpp"
#include "resolve.hpp"

namespace quorvant_organize::import::carry {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::PdfString;

namespace {

// The catalog's dictionary of a document whose trailer names it by reference; none otherwise.
std::optional<Dict> catalog_of(const Doc& doc) {
    const Object* root = doc.trailer().get("Root");
    const auto ref = root ? root->as_ref() : std::nullopt;
    if (!ref) return std::nullopt;
    const auto held = doc.get(ref->num);
    const Dict* d = node::dict_of(*held);
    if (!d) return std::nullopt;
    // Returned as a copy, since `d` points into `held`, which ends with this call.
    return *d;
}

// An empty result means the key is absent. The value comes back as a copy with its reference
// followed, so it can outlive the source object it was read from.
std::optional<Object> resolved_entry(const Doc& doc, const Dict& d, std::string_view key) {
    const Object* v = d.get(key);
    if (!v) return std::nullopt;
    return *detail::resolve(doc, *v);
}

// A positive whole "Count": the item was shown open (2.0 counts as 2).
bool shown_open(const Object* count) {
    const auto whole = count ? count->as_int() : std::nullopt;
    return whole && *whole > 0;
}

// The destination of the first bookmark among `nodes` and their children that has one.
std::optional<Object> first_dest(const std::vector<OutlineNode>& nodes) {
    // Depth first, parent before children: the result is the first destination met reading the
    // outline from top to bottom.
    for (const OutlineNode& n : nodes) {
        if (n.dest) return n.dest;
        if (auto below = first_dest(n.children)) return below;
    }
    return std::nullopt;
}

// A URI action rebuilt from its address alone: nothing else of the source's action (a /Next
// chain into pages that may not have come along) is carried.
std::optional<Object> web_link(const Doc& source, const Dict& action) {
    const Object* uri = action.get("URI");
    if (!uri) return std::nullopt;
    const detail::Resolved address = detail::resolve(source, *uri);
    if (!address->as_string()) return std::nullopt;
    Dict d;
    d.set("S", Object::name("URI"));
    d.set("URI", *address);
    return Object(std::move(d));
}

// Walks one source's outline. The copier is used here for its page map and destination mapping,
// and the budget is shared by all levels of the recursion, so it bounds the whole outline rather
// than one chain.
struct OutlineReader {
    const Doc& source;
    Copier copier;
    std::uint64_t budget = kMaxOutlineItems;

    std::vector<OutlineNode> level(std::optional<ObjRef> start, std::uint32_t depth) {
        std::vector<OutlineNode> out;
        // Level 0 is the top, so items at depth kMaxOutlineLevel are still read and their children
        // are not.
        if (depth > kMaxOutlineLevel) return out;
        // A fresh set for each call, which ends a /Next chain that loops back on itself. A loop
        // through /First is ended by the depth limit and the budget instead.
        RefSet chain;
        for (std::optional<ObjRef> at = start; at;) {
            if (budget == 0 || !chain.insert(*at).second) break;
            --budget;
            const auto held = source.get(at->num);
            const Dict* item = node::dict_of(*held);
            if (!item) break;
            // Advanced before the item is judged, because the `continue` below would otherwise
            // stay on the same item.
            at = item->reference("Next");
            OutlineNode n;
            n.title = resolved_entry(source, *item, "Title");
            n.color = resolved_entry(source, *item, "C");
            n.style = resolved_entry(source, *item, "F");
            std::optional<Object> raw;
            // /Dest wins over /A. `raw` records that the item had a page destination at all, which
            // later separates a lost destination from a plain heading; it may still be a reference
            // or a name, as the mapping follows both.
            if (const Object* d = item->get("Dest")) {
                raw = *d;
            } else if (const Object* a = item->get("A")) {
                const detail::Resolved action = detail::resolve(source, *a);
                const Dict* ad = node::dict_of(*action);
                if (ad && ad->name("S") == "GoTo") {
                    if (const Object* target = ad->get("D")) raw = *detail::resolve(source, *target);
                } else if (ad && ad->name("S") == "URI") {
                    n.action = web_link(source, *ad);
                }
            }
            // Comes back empty when the page is not in the page map, among other cases.
            if (raw) n.dest = copier.map_dest_depth(*raw, 0);
            n.open = shown_open(item->get("Count"));
            // Read even if this item's own destination was lost, because the children decide
            // whether it stays.
            if (const auto first = item->reference("First")) n.children = level(first, depth + 1);
            // A bookmark whose page did not come along would lead nowhere; it stays only as
            // the parent of bookmarks that still lead somewhere, and leads where the first of
            // them does.
            if (raw && !n.dest && n.children.empty()) continue;
            // For example, a chapter on a page left out, with a first section on an imported page,
            // now leads to that section's page.
            if (raw && !n.dest) n.dest = first_dest(n.children);
            out.push_back(std::move(n));
        }
        return out;
    }
};

}  // namespace

// Gives an empty list when the catalog, the outline or its first item cannot be found, so a source
// without bookmarks is no error.
std::vector<OutlineNode> source_outline(const Doc& source, RefMap page_map) {
    const auto catalog = catalog_of(source);
    if (!catalog) return {};
    const auto outlines = resolved_entry(source, *catalog, "Outlines");
    const Dict* root = outlines ? node::dict_of(*outlines) : nullptr;
    const auto first = root ? root->reference("First") : std::nullopt;
    if (!first) return {};
    OutlineReader reader{source, Copier(source)};
    // Has to be in place before the walk: with an empty map no destination would be found and
    // those bookmarks would drop out.
    reader.copier.page_map = std::move(page_map);
    return reader.level(first, 0);
}

// Works from the leaves up, so a parent is judged by the children that are left. An item with just
// a web link counts as having no destination and goes unless something below it is kept.
std::vector<OutlineNode> kept_bookmarks(std::vector<OutlineNode> nodes) {
    std::vector<OutlineNode> kept;
    for (OutlineNode& n : nodes) {
        n.children = kept_bookmarks(std::move(n.children));
        if (n.dest || !n.children.empty()) kept.push_back(std::move(n));
    }
    return kept;
}

// Writes one level of siblings and, by recursion, all below it. The returned span gives the caller
// its /First, /Last and /Count; it is empty for no nodes, so a leaf gets none of the three.
quorvant_core::Result<std::optional<LevelSpan>, quorvant_cos::CosError> write_outline_level(
    Doc& doc, ObjRef parent, const std::vector<OutlineNode>& nodes) {
    if (nodes.empty()) return std::optional<LevelSpan>();
    LevelSpan span;
    std::optional<ObjRef> previous;
    for (const OutlineNode& n : nodes) {
        // A placeholder that reserves the object number, which the children need for /Parent
        // before this item's dictionary is complete.
        const ObjRef item = doc.add(Object::null());
        Dict d;
        if (n.title) d.set("Title", *n.title);
        if (n.color) d.set("C", *n.color);
        if (n.style) d.set("F", *n.style);
        if (n.dest) {
            d.set("Dest", *n.dest);
        } else if (n.action) {
            d.set("A", *n.action);
        }
        d.set("Parent", Object(parent));
        if (previous) {
            d.set("Prev", Object(*previous));
            // The previous item was stored before this one had a number, so its /Next is added
            // afterwards. This relies on each item being set as a dictionary at the end of its
            // turn.
            auto linked = doc.update_dict(previous->num, previous->generation,
                                          [&](Dict& p) { p.set("Next", Object(item)); });
            if (!linked) return std::unexpected(linked.error());
        } else {
            span.first = item;
        }
        auto below = write_outline_level(doc, item, n.children);
        if (!below) return std::unexpected(below.error());
        if (*below) {
            d.set("First", Object((*below)->first));
            d.set("Last", Object((*below)->last));
            const auto c = static_cast<std::int64_t>((*below)->count);
            // The size is the number of direct children and the sign tells open from closed: three
            // children give 3 if shown open and -3 if not.
            d.set("Count", Object(n.open ? c : -c));
        }
        doc.set(item.num, item.generation, Object(std::move(d)));
        previous = item;
        span.last = item;
        ++span.count;
    }
    return std::optional<LevelSpan>(span);
}

Result<void> add_outline(Doc& doc, const std::vector<Mark>& marks) {
    if (marks.empty()) return {};
    const ObjRef root = doc.add(Object::null());
    std::vector<ObjRef> items;
    items.reserve(marks.size());
    // All top items get their numbers first, so /Prev and /Next can be written in one go without
    // updating stored items.
    for (std::size_t i = 0; i < marks.size(); ++i) items.push_back(doc.add(Object::null()));
    for (std::size_t i = 0; i < marks.size(); ++i) {
        Dict d;
        d.set("Title", Object(PdfString::text(marks[i].title)));
        d.set("Parent", Object(root));
        d.set("Dest", Object(Array{Object(marks[i].page), Object::name("Fit")}));
        if (i > 0) d.set("Prev", Object(items[i - 1]));
        if (i + 1 < marks.size()) d.set("Next", Object(items[i + 1]));
        auto below = write_outline_level(doc, items[i], marks[i].nodes);
        if (!below) return std::unexpected(OrganizeError::cos(below.error().message()));
        if (*below) {
            d.set("First", Object((*below)->first));
            d.set("Last", Object((*below)->last));
            // Negative, so each source's bookmarks start folded under its title.
            d.set("Count", Object(-static_cast<std::int64_t>((*below)->count)));
        }
        doc.set(items[i].num, items[i].generation, Object(std::move(d)));
    }
    Dict r;
    r.set("Type", Object::name("Outlines"));
    r.set("First", Object(items.front()));
    r.set("Last", Object(items.back()));
    // With every top item folded, just the titles show: two marks holding 5 and 3 top bookmarks
    // get -5 and -3, and the root gets 2.
    r.set("Count", Object(static_cast<std::int64_t>(marks.size())));
    doc.set(root.num, root.generation, Object(std::move(r)));

    const Object* cat = doc.trailer().get("Root");
    const auto catalog = cat ? cat->as_ref() : std::nullopt;
    if (!catalog) return std::unexpected(OrganizeError::no_page_tree());
    auto stored = doc.update_dict(catalog->num, catalog->generation, [&](Dict& d) {
        d.set("Outlines", Object(root));
        // Asks the viewer to open with the bookmark panel showing.
        d.set("PageMode", Object::name("UseOutlines"));
    });
    if (!stored) return std::unexpected(OrganizeError::cos(stored.error().message()));
    // Runs last, once the catalog points to the finished outline.
    auto counted = outline::recount(doc);
    if (!counted) return std::unexpected(OrganizeError::from(counted.error()));
    return {};
}

// Appends to `out`, so calls for several sources build up one list. Names may repeat in it until
// set_attachments settles them.
Result<void> collect_attachments(Doc& target, const Doc& source, NameEntries& out) {
    const auto catalog = catalog_of(source);
    if (!catalog) return {};
    const auto names = resolved_entry(source, *catalog, "Names");
    const Dict* nd = names ? node::dict_of(*names) : nullptr;
    const Object* tree = nd ? nd->get("EmbeddedFiles") : nullptr;
    if (!tree) return {};
    NameEntries entries;
    RefSet visited;
    name_tree_entries(source, *tree, 0, visited, entries);
    // One copier for all entries, so an object that two files share is copied into the target
    // once.
    Copier copier(source);
    for (auto& [key, value] : entries) {
        auto copied = copier.copy_value(target, value, std::nullopt);
        if (!copied) return std::unexpected(copied.error());
        out.emplace_back(std::move(key), std::move(*copied));
    }
    return {};
}

Result<void> set_attachments(Doc& doc, NameEntries attachments) {
    if (attachments.empty()) return {};
    std::set<std::string> taken;
    for (auto& [key, value] : attachments) {
        // Names are compared as decoded text, so the same name spelled in two encodings still
        // counts as a duplicate.
        const std::string decoded = PdfString{key, false}.to_text();
        std::string chosen = decoded;
        // Three files called "a" become "a", "a (2)" and "a (3)"; a number already in use is
        // passed over.
        for (std::uint64_t n = 2; taken.contains(chosen); ++n)
            chosen = fmt::format("{} ({})", decoded, n);
        // An unchanged name keeps its original bytes.
        if (chosen != decoded) key = PdfString::text(chosen).bytes;
        taken.insert(std::move(chosen));
    }
    // A name tree is searched by key order, so its keys must be sorted by their bytes, and after
    // renaming, which changes them.
    std::stable_sort(attachments.begin(), attachments.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Array names;
    names.reserve(attachments.size() * 2);
    // Key and value alternate in the array, hence twice the number of entries.
    for (auto& [key, value] : attachments) {
        names.emplace_back(PdfString{std::move(key), false});
        names.push_back(std::move(value));
    }
    Dict leaf;
    leaf.set("Names", Object(std::move(names)));

    const Object* root = doc.trailer().get("Root");
    const auto catalog = root ? root->as_ref() : std::nullopt;
    if (!catalog) return std::unexpected(OrganizeError::no_page_tree());
    const auto tree = doc.add(Object(std::move(leaf)));

    const auto held = doc.get(catalog->num);
    const Dict* cat = node::dict_of(*held);
    if (!cat) return std::unexpected(node::not_dictionary(*catalog));
    const Object* names_entry = cat->get("Names");
    // A /Names dictionary held as its own object is updated in place, which keeps its other
    // entries. The fetched object is a temporary, so it is tested here and not kept.
    if (const auto names_ref = names_entry ? names_entry->as_ref() : std::nullopt;
        names_ref && node::dict_of(*doc.get(names_ref->num))) {
        auto stored = doc.update_dict(names_ref->num, names_ref->generation,
                                      [&](Dict& d) { d.set("EmbeddedFiles", Object(tree)); });
        if (!stored) return std::unexpected(OrganizeError::cos(stored.error().message()));
        return {};
    }
    Dict direct;
    // Starts from a copy of a direct /Names dictionary so that its other entries survive; in the
    // remaining cases a new one is written to the catalog.
    if (const Dict* existing = names_entry ? names_entry->as_dict() : nullptr) direct = *existing;
    direct.set("EmbeddedFiles", Object(tree));
    auto stored = doc.update_dict(catalog->num, catalog->generation,
                                  [&](Dict& d) { d.set("Names", Object(std::move(direct))); });
    if (!stored) return std::unexpected(OrganizeError::cos(stored.error().message()));
    return {};
}

}  // namespace quorvant_organize::import::carry
