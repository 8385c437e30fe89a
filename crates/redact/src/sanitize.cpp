// Hidden information: the counting scan, the content pass in its hidden modes, and the removal
// in its fixed order. The scan reads only; the removal changes the document it is given, which
// the caller keeps only when every step succeeded.

#include "quorvant_redact/sanitize.hpp"

#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#include <system_error>
#include <thread>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quorvant_core/processors.hpp"
#include "quorvant_annot/info.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/parallel_read.hpp"
#include "quorvant_edit/flatten.hpp"
#include "quorvant_forms/appearances.hpp"
#include "quorvant_forms/author/look.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/interp.hpp"
#include "quorvant_redact/prune.hpp"
#include "quorvant_redact/redact.hpp"
#include "quorvant_redact/tags.hpp"
#include "store.hpp"

namespace quorvant_redact::sanitize {

using quorvant_cos::CosError;

namespace {

// A stream answers with its dictionary, so callers need not tell the two apart. A reference is not
// followed and gives null, so callers resolve first. The pointer leads into the object, whose
// holder has to stay alive while it is used.
const Dict* resolved_dict_of(const Object* o) {
    if (!o) return nullptr;
    if (const auto* d = o->as_dict()) return d;
    if (const auto* s = o->as_stream()) return &s->dict;
    return nullptr;
}

// Adds and stops at the largest value instead of wrapping. The test subtracts, so it can't
// overflow itself: with a two below the maximum and b = 5, 5 > 2 gives the maximum. A wrapped
// count could read as zero, which here means there is nothing to remove.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

// A missing Subtype becomes an empty name, which equals none of the subtypes it is compared with.
std::string_view subtype_of(const Dict& d) { return d.name("Subtype").value_or(std::string_view{}); }

bool wants(std::span<const Hidden> kinds, Hidden h) {
    return std::find(kinds.begin(), kinds.end(), h) != kinds.end();
}

// A category that is not listed answers zero, the same as one that was counted and found empty.
std::uint64_t count_of(const HiddenCounts& counts, Hidden h) {
    for (const auto& [k, n] : counts)
        if (k == h) return n;
    return 0;
}

// An owner is an object together with the state it was reached in, so the hash mixes both and one
// object in two states gives two entries.
struct OwnerHash {
    std::size_t operator()(const Owner& o) const noexcept {
        return std::hash<ObjRef>{}(o.first) * 3 + o.second.value;
    }
};

// The references of an array entry of `dict`, resolved; only the reference elements.
std::vector<ObjRef> ref_list(const Doc& doc, const Dict& dict, std::string_view key) {
    std::vector<ObjRef> out;
    const Object* v = dict.get(key);
    // A missing key, or a value that is no array once resolved, gives an empty list. Order and
    // duplicates of the array are kept.
    if (!v) return out;
    const auto resolved = doc.resolve(*v);
    const auto* array = resolved ? resolved->as_array() : nullptr;
    if (!array) return out;
    for (const auto& e : *array)
        if (const auto r = e.as_ref()) out.push_back(*r);
    return out;
}

// Unlike ref_list this keeps elements of any kind, and it tells a missing list (no value) from an
// empty one, so that drop_hidden_groups does not write a key that was not there.
std::optional<Array> array_at(const Doc& doc, const Dict& dict, std::string_view key) {
    const Object* v = dict.get(key);
    if (!v) return std::nullopt;
    const auto resolved = doc.resolve(*v);
    const auto* array = resolved ? resolved->as_array() : nullptr;
    if (!array) return std::nullopt;
    return *array;
}

Dict resources_of(const Doc& doc, const Dict& page) {
    const Object* res = page.get("Resources");
    return res ? dict_copy_of(doc, *res).value_or(Dict{}) : Dict{};
}

// The annotation dictionaries of every page, in page and list order.
std::vector<Dict> all_annotations(const Doc& doc) {
    std::vector<Dict> out;
    for (const auto& page : quorvant_model::pages(doc)) {
        const auto list = annots_of(doc, page.dict);
        // next_annotation moves this position past what it returns, which is what ends the loop.
        // An annotation that two pages list comes out twice.
        std::size_t at = 0;
        while (auto d = next_annotation(doc, list, at)) out.push_back(std::move(*d));
    }
    return out;
}

// Whether one annotation goes for the categories, whoever lists it.
bool chosen(std::span<const Hidden> kinds, bool forms, std::string_view subtype) {
    // Widgets follow the forms flag, not the FormFields category: the removal passes whether the
    // form was really flattened, so a widget goes only after its look was drawn into the page.
    return (wants(kinds, Hidden::Comments) && is_comment(subtype)) ||
           (subtype == "Widget" && forms) ||
           (wants(kinds, Hidden::FileAttachments) && subtype == "FileAttachment") ||
           (wants(kinds, Hidden::LinksActionsScripts) && subtype == "Link");
}

}  // namespace

// ---- the state of a key's value ----

Held Held::child(Held parent, std::string_view key) {
    // The state tells whether a dictionary's own keys are structure or names picked by the file.
    // In /Font << /AF 5 0 R >> the AF is a font's name: the key Font gives NameMap, so that AF is
    // not taken for an owned key, and the font behind it is back in Keys.
    switch (parent.value) {
    case NameMap: return Keys;
    // Below AP the entries may each be a map from state names to streams, so their values are read
    // as name maps. If the value is a stream instead, find_owned puts the state back to Keys.
    case Appearance: return NameMap;
    case Keys: break;
    }
    if (key == "AP") return Appearance;
    // Keys whose dictionaries are indexed by free names. One left out of this list would have its
    // names mistaken for owned keys, then counted and stripped.
    static constexpr std::string_view kMaps[] = {
        "Font",      "Dests",     "Schema",    "XObject",    "Pattern",    "Shading",  "RoleMap",
        "ClassMap",  "ExtGState", "CharProcs", "Colorants",  "PieceInfo",  "ColorSpace",
        "Properties"};
    for (auto m : kMaps)
        if (key == m) return NameMap;
    return Keys;
}

// ---- reading ----

std::optional<Catalog> catalog(const Doc& doc) {
    const Object* root = doc.trailer().get("Root");
    const auto ref = root ? root->as_ref() : std::nullopt;
    // A Root that is no reference counts as no catalog: the removal writes the catalog back under
    // its object number, so it needs one.
    if (!ref) return std::nullopt;
    const auto object = doc.get(ref->num);
    const Dict* d = resolved_dict_of(object.get());
    if (!d) return std::nullopt;
    return Catalog{*ref, *d};
}

// Hands out a copy. A change to it reaches the document only when the caller puts it back, as the
// removal does for Names and OCProperties.
std::optional<Dict> sub(const Doc& doc, const Dict& dict, std::string_view key) {
    const Object* v = dict.get(key);
    if (!v) return std::nullopt;
    const auto resolved = doc.resolve(*v);
    const Dict* d = resolved_dict_of(resolved.get());
    if (!d) return std::nullopt;
    return *d;
}

// Starts the walk with an empty set of seen nodes and no visits, so each tree gets the full
// limits.
std::uint64_t name_tree_len(const Doc& doc, const Dict& root) {
    Seen seen;
    std::uint64_t visits = 0;
    return name_tree_len_seen(doc, root, 0, seen, visits);
}

// Counts the name and value pairs of a node and of the nodes under it. Depth, total visits and the
// set of seen references each bound the walk, so a tree that loops or fans out widely still ends.
// A limit that is hit gives what was counted so far, not an error.
std::uint64_t name_tree_len_seen(const Doc& doc, const Dict& node, std::uint32_t depth, Seen& seen,
                                 std::uint64_t& visits) {
    // The visit is charged before the limit is tested, so the node that crosses the limit adds
    // nothing.
    visits = add_sat(visits, 1);
    if (depth > kMaxNameTreeDepth || visits > kMaxNameTreeVisits) return 0;
    std::uint64_t n = 0;
    if (const Object* names = node.get("Names")) {
        const auto resolved = doc.resolve(*names);
        // The array alternates name and value: 6 elements are 3 entries, and an odd last element
        // is dropped by the division.
        if (const auto* a = resolved ? resolved->as_array() : nullptr) n = a->size() / 2;
    }
    const Object* kids_value = node.get("Kids");
    if (!kids_value) return n;
    const auto kids_ptr = doc.resolve(*kids_value);
    const auto* kids = kids_ptr ? kids_ptr->as_array() : nullptr;
    if (!kids) return n;
    for (const auto& kid : *kids) {
        if (visits > kMaxNameTreeVisits) break;
        // A kid written in place has no reference to remember, so it goes straight down; the depth
        // limit covers it.
        if (const Dict* d = resolved_dict_of(&kid)) {
            n = add_sat(n, name_tree_len_seen(doc, *d, depth + 1, seen, visits));
            continue;
        }
        const auto ref = kid.as_ref();
        // A kid that is no reference, or was met before, is skipped but still costs a visit.
        // Without that, a huge list of repeated kids would never reach the limit.
        if (!ref || !seen.insert(*ref).second) {
            visits = add_sat(visits, 1);
            continue;
        }
        const auto object = doc.get(ref->num);
        if (const Dict* d = resolved_dict_of(object.get())) {
            n = add_sat(n, name_tree_len_seen(doc, *d, depth + 1, seen, visits));
        } else {
            visits = add_sat(visits, 1);
        }
    }
    return n;
}

// Walks one chain of siblings through Next and goes down through First, counting each item and
// what is below it. An item with one child and one following sibling gives 1 + 1 + 1 = 3. The seen
// set is shared by all levels, so a link back to an ancestor ends the chain too.
std::uint64_t outline_len_seen(const Doc& doc, const Object* first, std::uint32_t depth,
                               Seen& seen, std::uint64_t& visits) {
    if (!first || depth > kMaxOutlineDepth) return 0;
    std::uint64_t n = 0;
    std::uint64_t walked = 0;
    Object item = *first;
    while (true) {
        // The first limit holds for this chain of siblings, the second for the whole outline
        // across all levels.
        if (walked >= kMaxOutlineChain || visits > kMaxOutlineVisits) break;
        ++walked;
        // Ends the chain instead of skipping one item, because what follows a seen item belongs to
        // the walk that met it first.
        if (const auto ref = item.as_ref(); ref && !seen.insert(*ref).second) break;
        const auto resolved = doc.resolve(item);
        const Dict* d = resolved_dict_of(resolved.get());
        if (!d) break;
        visits = add_sat(visits, 1);
        n = add_sat(n, add_sat(outline_len_seen(doc, d->get("First"), depth + 1, seen, visits), 1));
        const Object* next = d->get("Next");
        if (!next) break;
        // Copies the reference, since next points into the resolved item, which is released when
        // this turn of the loop ends.
        item = *next;
    }
    return n;
}

// Gives the groups that the default configuration turns off. A missing catalog, OCProperties or D
// means no layer is hidden.
std::vector<ObjRef> hidden_layers(const Doc& doc) {
    const auto cat = catalog(doc);
    if (!cat) return {};
    const auto props = sub(doc, cat->dict, "OCProperties");
    if (!props) return {};
    const auto d = sub(doc, *props, "D");
    if (!d) return {};
    const auto groups = ref_list(doc, *props, "OCGs");
    const auto on = ref_list(doc, *d, "ON");
    const auto off = ref_list(doc, *d, "OFF");
    std::vector<ObjRef> out;
    const Object* base = d->get("BaseState");
    // With everything off at first, the hidden groups are those ON does not name: OCGs 1, 2, 3
    // with ON 2 gives 1 and 3.
    if (base && base->as_name() == "OFF") {
        const std::unordered_set<ObjRef> shown(on.begin(), on.end());
        for (const auto& g : groups)
            if (!shown.contains(g)) out.push_back(g);
    } else {
        // Otherwise OFF names the hidden ones, and a reference that OCGs does not list is ignored:
        // OCGs 1, 2, 3 with OFF 2, 9 gives 2.
        const std::unordered_set<ObjRef> all(groups.begin(), groups.end());
        for (const auto& g : off)
            if (all.contains(g)) out.push_back(g);
    }
    return out;
}

// ---- the ownership walk ----

Result<bool> find_owned(const Object& object, Held held, std::span<const std::string_view> keys,
                        std::vector<std::uint64_t>& counts, std::vector<Owner>& stack,
                        std::uint32_t depth) {
    // Too deep a nesting is an error and not a quiet stop: a part that was not read could hold an
    // owned key the removal would then leave behind.
    if (depth > kMaxNesting) return std::unexpected(RedactError::of(RedactError::Kind::NestingRefused));
    if (const auto* array = object.as_array()) {
        bool holds = false;
        for (const auto& e : *array) {
            // A list has no keys of its own, so whatever state it was reached in, its elements
            // start again as ordinary objects.
            auto found = find_owned(e, Held::Keys, keys, counts, stack, depth + 1);
            if (!found) return found;
            holds = holds || *found;
        }
        return holds;
    }
    const Dict* dict = object.as_dict();
    if (const auto* s = object.as_stream()) {
        dict = &s->dict;
        // A stream's dictionary is structure even where a name map was expected, as when an
        // appearance entry is one stream and not a map of states.
        held = Held::Keys;
    }
    if (dict) {
        bool holds = false;
        // In a name map the entries are not tested as owned keys, but their values are still
        // walked below.
        if (held != Held::NameMap) {
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (!dict->get(keys[i])) continue;
                // The key counts once per dictionary that has it, whatever its value is, even null
                // or empty.
                counts[i] = add_sat(counts[i], 1);
                holds = true;
            }
        }
        for (const auto& [key, value] : *dict) {
            // Values of owned keys are walked as well, so whatever hangs below them is counted
            // too.
            auto found = find_owned(value, Held::child(held, key), keys, counts, stack, depth + 1);
            if (!found) return found;
            holds = holds || *found;
        }
        // True also when only a dictionary nested in this one holds a key: the indirect object
        // around it is what has to be rewritten.
        return holds;
    }
    // References are not followed here. They go on the stack with the state they were met in, and
    // the answer stays false because the target becomes an owner in its own right.
    if (const auto ref = object.as_ref()) stack.emplace_back(*ref, held);
    return false;
}

namespace {

// What one object holds when it is reached as a plain dictionary (the usual way): the counts
// of the keys its own structure has, whether it holds one, and the references it leads to,
// in the order the walk meets them. A stream, an array or anything but a bare dictionary
// answers the same however it is reached.
struct Summary {
    // Whether the object or anything written in place inside it has one of the keys.
    bool holds = false;
    bool refused = false;     // nested too deep: an error once the walk reaches it
    bool any_entry = false;   // answers the same for every state it is reached in
    // Start and length of this object's part of its lane's lists. Positions are kept and not
    // pointers, because those lists grow while objects are read.
    std::uint32_t first_child = 0, children = 0;
    std::uint32_t first_count = 0, count_keys = 0;
};

// Object numbers above this many are read by the walk itself: the summaries of every object
// in the file would cost more memory than the walk's own reads are worth.
constexpr std::size_t kMostSummarised = std::size_t{1} << 22;

// The numbers, rows and lane lists run in step: position i in each speaks of the same object.
// Children and counts are kept per lane so that threads can append without a lock.
struct Summaries {
    std::vector<std::uint32_t> numbers;  // ascending
    std::vector<Summary> rows;
    std::vector<std::vector<Owner>> children;                                  // per lane
    std::vector<std::vector<std::pair<std::uint32_t, std::uint64_t>>> counts;  // per lane
    // Says which lane's lists a row's positions refer to; with another lane they would point at
    // other objects' entries.
    std::vector<std::uint8_t> lane;

    // A binary search, which relies on the numbers being ascending. An object not in the list
    // gives no value, and the walk then reads it itself.
    std::optional<std::size_t> slot(std::uint32_t num) const {
        const auto it = std::lower_bound(numbers.begin(), numbers.end(), num);
        if (it == numbers.end() || *it != num) return std::nullopt;
        return static_cast<std::size_t>(it - numbers.begin());
    }
};

// Reads every object of the file once, on a few threads, and keeps what each holds in a small
// summary the walk then follows.
std::optional<Summaries> summarise(const Doc& doc, std::span<const std::string_view> keys) {
    namespace cd = quorvant_cos::document;
    Summaries out;
    out.numbers = doc.object_numbers();
    // Summaries are made for 1024 up to 4194304 objects. Outside that range the answer is empty
    // and owners reads each object as it gets there, with the same result.
    if (out.numbers.size() > kMostSummarised || out.numbers.size() < 1024) return std::nullopt;
    const unsigned lanes = cd::read_lanes();
    // Sized in full before the threads start, so each writes its own element and nothing is moved
    // under another.
    out.rows.assign(out.numbers.size(), Summary{});
    out.lane.assign(out.numbers.size(), 0);
    out.children.resize(lanes);
    out.counts.resize(lanes);
    // Working lists, one set per lane, cleared and used again for each object instead of being
    // allocated each time.
    std::vector<std::vector<std::uint64_t>> found(lanes, std::vector<std::uint64_t>(keys.size()));
    std::vector<std::vector<Owner>> pushed(lanes);
    const bool read = cd::read_in_parallel(
        doc, out.numbers, lanes, [&](unsigned lane, std::size_t i, const cd::ObjectPtr& object) {
            // The callback writes row i and the lists of its own lane, nothing else. It depends on
            // a lane never running two calls at the same time.
            Summary& row = out.rows[i];
            out.lane[i] = static_cast<std::uint8_t>(lane);
            // Only a bare dictionary reads differently by state. A missing object, an array, a
            // stream or a plain value needs just one answer.
            row.any_entry = !object || !object->as_dict();
            if (!object) return;
            auto& counts_found = found[lane];
            std::fill(counts_found.begin(), counts_found.end(), 0);
            auto& refs = pushed[lane];
            refs.clear();
            // The summary is made for the Keys state. A dictionary that the walk reaches in
            // another state is read again there.
            auto holds = find_owned(*object, Held::Keys, keys, counts_found, refs, 0);
            if (!holds) {
                // The refusal is noted and not raised, since this object may be one that the walk
                // from the root never reaches.
                row.refused = true;
                return;
            }
            auto& children = out.children[lane];
            auto& counts = out.counts[lane];
            row.holds = *holds;
            row.first_child = static_cast<std::uint32_t>(children.size());
            row.children = static_cast<std::uint32_t>(refs.size());
            children.insert(children.end(), refs.begin(), refs.end());
            row.first_count = static_cast<std::uint32_t>(counts.size());
            // Only keys that were found are stored: counts of 0, 2, 0 become the single pair (1,
            // 2).
            for (std::size_t k = 0; k < counts_found.size(); ++k)
                if (counts_found[k]) counts.emplace_back(static_cast<std::uint32_t>(k), counts_found[k]);
            row.count_keys = static_cast<std::uint32_t>(counts.size()) - row.first_count;
        });
    if (!read) return std::nullopt;  // out of memory: the walk reads by itself
    return out;
}

}  // namespace

// Follows references from the catalog with a stack instead of recursion, so a long chain of
// objects can't exhaust the call stack. Each pair of object and state is handled once. The result
// has the total per key, in the order of keys, and the objects that hold one, each with the state
// strip_owned must be given.
Result<Owned> owners(const Doc& doc, std::span<const std::string_view> keys) {
    Owned out;
    out.counts.assign(keys.size(), 0);
    const Object* root = doc.trailer().get("Root");
    const auto ref = root ? root->as_ref() : std::nullopt;
    // Without a catalog reference nothing can be reached: all counts stay zero, and that is no
    // error.
    if (!ref) return out;
    const auto summaries = summarise(doc, keys);
    std::vector<Owner> stack{{*ref, Held::Keys}};
    std::unordered_set<Owner, OwnerHash> visited;
    // One bit per state for each summarised object: the set is only for the others.
    std::vector<std::uint8_t> seen(summaries ? summaries->numbers.size() : 0, 0);
    while (!stack.empty()) {
        const Owner pair = stack.back();
        stack.pop_back();
        const auto slot = summaries ? summaries->slot(pair.first.num) : std::nullopt;
        if (slot) {
            // State number 2, for example, has the mask 4. An object already seen in one state is
            // still read when it turns up in another, because its keys may count there.
            const auto bit = static_cast<std::uint8_t>(1u << pair.second.value);
            if (seen[*slot] & bit) continue;
            seen[*slot] |= bit;
            const Summary& row = summaries->rows[*slot];
            // The summary holds if the object reads the same in any state or was reached in the
            // usual one. Otherwise control falls through to the reading below, with the pair
            // already marked as seen.
            if (row.any_entry || pair.second == Held::Keys) {
                if (row.refused) return std::unexpected(RedactError::of(RedactError::Kind::NestingRefused));
                const unsigned lane = summaries->lane[*slot];
                const auto& counts = summaries->counts[lane];
                for (std::uint32_t c = 0; c < row.count_keys; ++c) {
                    const auto& [key, n] = counts[row.first_count + c];
                    out.counts[key] = add_sat(out.counts[key], n);
                }
                const auto& children = summaries->children[lane];
                // Pushed in the order find_owned would push them, so the order of the walk does
                // not depend on whether there are summaries.
                stack.insert(stack.end(), children.begin() + row.first_child,
                             children.begin() + row.first_child + row.children);
                if (row.holds) out.owners.push_back(pair);
                continue;
            }
        } else if (!visited.insert(pair).second) {
            continue;
        }
        const auto object = doc.get(pair.first.num);
        // A reference to an object that does not exist holds nothing and is passed over.
        if (!object) continue;
        auto found = find_owned(*object, pair.second, keys, out.counts, stack, 0);
        if (!found) return std::unexpected(found.error());
        if (*found) out.owners.push_back(pair);
    }
    return out;
}

// The counterpart of find_owned: it goes through the same states, so it removes the keys that were
// counted and leaves equal names in name maps. It does not follow references, since owners lists
// their targets separately.
void strip_owned(Object& object, Held held, std::span<const std::string_view> keys,
                 std::uint32_t depth) {
    // Can stop quietly because remove_hidden strips only what owners has returned, and owners ends
    // with an error on anything nested deeper.
    if (depth > kMaxNesting) return;
    if (auto* array = object.as_array_mut()) {
        for (auto& e : *array) strip_owned(e, Held::Keys, keys, depth + 1);
        return;
    }
    Dict* dict = object.as_dict_mut();
    if (auto* s = object.as_stream_mut()) {
        dict = &s->dict;
        held = Held::Keys;
    }
    if (!dict) return;
    if (held != Held::NameMap)
        for (auto k : keys) dict->remove(k);
    // The names are gathered first, so no value is changed while the dictionary is being looped
    // over. Keys removed above are no longer among them.
    std::vector<std::string> nested;
    for (const auto& [key, value] : *dict)
        if (value.as_array() || value.as_dict()) nested.push_back(key);
    for (const auto& key : nested)
        if (Object* value = dict->get_mut(key))
            strip_owned(*value, Held::child(held, key), keys, depth + 1);
}

// ---- annotations and optional content ----

bool is_comment(std::string_view subtype) {
    // File attachments are a category of their own, so removing comments alone leaves them, and
    // redaction marks are not treated as comments either.
    if (subtype == "Redact" || subtype == "FileAttachment") return false;
    return quorvant_annot::info::is_comment_subtype(quorvant_core::utf8::lossy(subtype));
}

// Adds to the set, so one set can gather the choices of all pages. An annotation written in place
// has no reference to add; rewrite_annotation_lists judges those itself.
void select_annotations(const Doc& doc, std::span<const Hidden> kinds, bool forms,
                        std::span<const Object> annots, std::unordered_set<ObjRef>& out) {
    for (const auto& entry : annots) {
        const auto ref = entry.as_ref();
        if (!ref) continue;
        const auto object = doc.get(ref->num);
        const Dict* d = resolved_dict_of(object.get());
        if (!d) continue;
        if (chosen(kinds, forms, subtype_of(*d))) out.insert(*ref);
    }
}

// A group leaves only if it is to be removed and not protected by keep: elements 1, 2, 3 with
// remove 2, 3 and keep 3 give 1, 3. Elements that are no references stay as they are, in their
// order.
Array filter_groups(std::span<const Object> elements, std::span<const ObjRef> remove,
                    const std::unordered_set<ObjRef>& keep) {
    const std::unordered_set<ObjRef> gone(remove.begin(), remove.end());
    Array out;
    for (const auto& e : elements) {
        const auto ref = e.as_ref();
        if (ref && gone.contains(*ref) && !keep.contains(*ref)) continue;
        out.push_back(e);
    }
    return out;
}

// Moves the position on before looking, so entries that are no dictionary are skipped and the next
// call starts after the one returned. No value means the list is at its end.
std::optional<Dict> next_annotation(const Doc& doc, std::span<const Object> annots,
                                    std::size_t& at) {
    while (at < annots.size()) {
        const auto resolved = doc.resolve(annots[at++]);
        if (const Dict* d = resolved_dict_of(resolved.get())) return *d;
    }
    return std::nullopt;
}

// ---- the content pass ----

namespace {

// What counting found on one page.
struct HiddenOnPage {
    std::uint64_t count = 0;
    std::unordered_set<ObjRef> keep;
    // Kept with the page because a worker thread has no caller to return it to; count_hidden
    // raises it after the join.
    std::optional<RedactError> error;
};

HiddenOnPage count_hidden_on(Doc& doc, const quorvant_model::Page& page, std::uint64_t index,
                     bool hidden_text, bool hidden_layers_on, const std::vector<ObjRef>& hidden) {
    HiddenOnPage found;
    // A budget for each page, so one heavy page does not use up what the others may decode, and
    // the outcome does not depend on which thread came first.
    quorvant_cos::budget::DecodeBudget budget;
    auto content = page_streams_within(doc, page.dict, index, budget);
    if (!content) {
        // An unreadable page counts as one find. With zero, remove_hidden could skip the content
        // pass; counted, the pass runs and refuses the page with an error.
        found.count = 1;
        return found;
    }
    const Dict resources = resources_of(doc, page.dict);
    RedactReport stats;
    // The last argument asks for counting only; content_pass gives the opposite of apply in the
    // same place.
    interp::Scope scope({}, stats, budget, true);
    if (hidden_text) {
        const auto box = page.crop(doc);
        // A box may name its corners in either order. With x0 = 612 and x1 = 0 this still gives 0
        // to 612, where the raw values would make an area nothing lies in.
        scope.area = Area{std::min(box.x0, box.x1), std::min(box.y0, box.y1),
                          std::max(box.x0, box.x1), std::max(box.y0, box.y1)};
    }
    scope.drop_hidden_layers = hidden_layers_on;
    scope.hidden_groups.insert(hidden.begin(), hidden.end());
    auto out = interp::process(doc, scope, content->bytes, resources);
    if (out.error) {
        found.error = RedactError(*out.error);
        return found;
    }
    // Content the interpreter could not read whole may hide anything.
    if (out.unreadable) found.count = add_sat(found.count, 1);
    found.count = add_sat(found.count, scope.hidden_count);
    found.count = add_sat(found.count, stats.glyphs_removed);
    found.count = add_sat(found.count, out.findings);
    found.keep = std::move(scope.keep);
    return found;
}

// Counting changes nothing, so the pages are read on a few threads at once (reading a document
// from several threads is allowed); the totals and the first error are those of page order.
Result<PassResult> count_hidden(Doc& doc, bool hidden_text, bool hidden_layers_on,
                                const std::vector<ObjRef>& hidden) {
    const std::vector<quorvant_model::Page> pages = quorvant_model::pages(doc);
    // One place per page, filled without a lock because each page goes to one thread.
    std::vector<HiddenOnPage> found(pages.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto count_pages = [&] {
        // The shared counter hands out each page number once. After a failure no further page is
        // started, since the whole result will be an error anyway.
        for (std::size_t i = next++; i < pages.size() && !failed; i = next++) {
            found[i] = count_hidden_on(doc, pages[i], i, hidden_text, hidden_layers_on, hidden);
            if (found[i].error) failed = true;
        }
    };
    // One thread per 8 pages, at most 4 and never more than the processors: 20 pages give 2, 100
    // pages on 8 processors give 4, and 5 pages give 0, raised to 1.
    const std::size_t threads = std::clamp<std::size_t>(
        std::min<std::size_t>(quorvant_core::usable_processors(), pages.size() / 8), 1, 4);
    std::vector<std::thread> others;
    try {
        // Starts at 1 because the calling thread counts pages too.
        for (std::size_t t = 1; t < threads; ++t) others.emplace_back(count_pages);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started and this one count the rest.
    }
    count_pages();
    // The threads use locals of this function by reference, so they must all have ended before the
    // results are read or the function returns.
    for (auto& t : others) t.join();
    PassResult result;
    for (auto& page : found) {
        if (page.error) return std::unexpected(std::move(*page.error));
        result.count = add_sat(result.count, page.count);
        result.keep.insert(page.keep.begin(), page.keep.end());
    }
    return result;
}

} // namespace

// Without apply it only counts, on several threads. With apply it rewrites the pages one after
// another and then mends what refers to the dropped objects. An error may come after some pages
// were already stored, so the document is then half changed.
Result<PassResult> content_pass(Doc& doc, bool hidden_text, bool hidden_layers_on, bool apply) {
    PassResult result;
    if (!hidden_text && !hidden_layers_on) return result;
    // Read once, before any page is rewritten, so all pages are judged by the same hidden layers.
    const std::vector<ObjRef> hidden = hidden_layers_on ? hidden_layers(doc) : std::vector<ObjRef>{};
    if (!apply) return count_hidden(doc, hidden_text, hidden_layers_on, hidden);
    // These three gather over all pages and are used after the loop, when no page is left to
    // rewrite.
    std::vector<ObjRef> doomed;
    std::vector<Object> retired;
    std::vector<tags::Rewrite> rewrites;

    // The page list is read again after each rewrite: giving a page its own resources can change
    // what the pages after it inherit. A page left alone changes nothing for the others.
    std::vector<quorvant_model::Page> pages = quorvant_model::pages(doc);
    for (std::uint64_t index = 0; index < pages.size(); ++index) {
        // A copy, because the list it comes from is replaced further down in the same turn.
        const quorvant_model::Page page = pages[index];
        quorvant_cos::budget::DecodeBudget budget;
        auto content = page_streams_within(doc, page.dict, index, budget);
        if (!content) {
            // Errors count pages from one: index 0 is reported as page 1.
            if (apply) return std::unexpected(RedactError::unreadable(index + 1));
            result.count = add_sat(result.count, 1);
            continue;
        }
        const Dict resources = resources_of(doc, page.dict);

        RedactReport stats;
        interp::Scope scope({}, stats, budget, !apply);
        if (hidden_text) {
            const auto box = page.crop(doc);
            scope.area = Area{std::min(box.x0, box.x1), std::min(box.y0, box.y1),
                              std::max(box.x0, box.x1), std::max(box.y0, box.y1)};
        }
        scope.drop_hidden_layers = hidden_layers_on;
        scope.hidden_groups.insert(hidden.begin(), hidden.end());
        auto out = interp::process(doc, scope, content->bytes, resources);
        if (out.error) return std::unexpected(RedactError(*out.error));
        // Content the interpreter could not read whole can't be rewritten without losing what it
        // skipped; in a count it may hide anything.
        if (out.unreadable) {
            if (apply) return std::unexpected(RedactError::unreadable(index + 1));
            result.count = add_sat(result.count, 1);
        }
        result.count = add_sat(result.count, scope.hidden_count);
        result.count = add_sat(result.count, stats.glyphs_removed);
        result.count = add_sat(result.count, out.findings);
        result.keep.insert(scope.keep.begin(), scope.keep.end());
        if (!apply) continue;

        doomed.insert(doomed.end(), out.dropped_refs.begin(), out.dropped_refs.end());
        retired.insert(retired.end(), out.retired.begin(), out.retired.end());
        // True if the page gained or lost a named resource or had any of its streams rewritten. If
        // none of that happened, the costly reading of the page list is saved.
        const bool touched = !out.added_xobjects.empty() || !out.dropped_names.empty() ||
                             std::any_of(out.contents.begin(), out.contents.end(),
                                         [](const auto& c) { return c.has_value(); });
        auto stored = store_rewritten_page(doc, page, index, *content, resources, out, retired,
                                           rewrites, true);
        if (!stored) return std::unexpected(stored.error());
        if (touched) pages = quorvant_model::pages(doc);
    }
    if (apply) {
        // The structure tree follows every page's rewrites in one walk.
        tags::Walked walked;
        if (auto cleaned = tags::clean_all(doc, rewrites, walked); !cleaned)
            return std::unexpected(cleaned.error());
        if (auto unlinked = interp::prune::unlink_doomed(doc, doomed, retired); !unlinked)
            return std::unexpected(unlinked.error());
    }
    return result;
}

// ---- the scan ----

namespace {

// The counts of the categories in `kinds` alone: a removal of bookmarks or metadata reads
// neither the pages' content (two passes over every page) nor every object for owned keys.
HiddenCounts scan_of(const Doc& doc, std::span<const Hidden> kinds) {
    const auto cat = catalog(doc);
    // Without a catalog the lookups below run on an empty dictionary and find nothing.
    const Dict catalog_dict = cat ? cat->dict : Dict{};
    const Dict names = sub(doc, catalog_dict, "Names").value_or(Dict{});
    const std::vector<Dict> annots = all_annotations(doc);

    std::vector<std::string_view> keys;
    for (const auto& k : kOwnedKeys)
        if (wants(kinds, k.category)) keys.push_back(k.key);
    // The walk of every object and the page passes only read the document, so the walk runs
    // on a thread of its own beside the passes.
    Doc scratch = doc.clone();
    // Holds references to doc and keys, so both have to outlive the thread. They do, as the future
    // that waits for it is declared later and is thus destroyed first.
    auto walk_owners = [&doc, &keys] {
        // Every key starts at one, and that stays if the walk is refused: a file that can't be
        // searched is not reported as clear, and the removal then meets the same refusal as an
        // error.
        std::vector<std::uint64_t> counts(keys.size(), 1);
        if (auto walked = owners(doc, keys)) counts = std::move(walked->counts);
        return counts;
    };
    std::future<std::vector<std::uint64_t>> owners_later;
    if (!keys.empty()) {
        try {
            // The async policy asks for a real thread. Without it the walk might be put off until
            // its result is fetched, and nothing would run side by side.
            owners_later = std::async(std::launch::async, walk_owners);
        } catch (const std::system_error&) {
            // No thread to be had: the walk runs after the passes.
        }
    }
    auto pass = [&](bool text, bool layers) -> std::optional<std::uint64_t> {
        auto r = content_pass(scratch, text, layers, false);
        if (!r) return std::nullopt;
        return r->count;
    };
    // Text and layers get a pass each because a pass gives one total, from which the two could not
    // be told apart.
    const std::optional<std::uint64_t> hidden_text =
        wants(kinds, Hidden::HiddenText) ? pass(true, false) : std::optional<std::uint64_t>(0);
    const std::optional<std::uint64_t> hidden_layer_content =
        wants(kinds, Hidden::HiddenLayers) ? pass(false, true) : std::optional<std::uint64_t>(0);
    // Takes the thread's result if one was started. With keys but no thread the walk runs now, and
    // without keys there is nothing to walk.
    const std::vector<std::uint64_t> owned = owners_later.valid() ? owners_later.get()
                                             : keys.empty()       ? std::vector<std::uint64_t>{}
                                                                  : walk_owners();
    auto owned_count = [&](std::string_view key) {
        // The counts stand in the order of keys. A key that was not asked for gives zero, and its
        // category is dropped at the end.
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return owned[i];
        return std::uint64_t{0};
    };

    auto annotations_where = [&](auto&& pred) {
        return static_cast<std::uint64_t>(std::count_if(annots.begin(), annots.end(), pred));
    };

    HiddenCounts out;
    {
        std::uint64_t n = 0;
        if (const Object* info = doc.trailer().get("Info")) {
            const auto resolved = doc.resolve(*info);
            // Each entry of the information dictionary counts as one: a title and an author
            // together with one owned Metadata key give 3.
            if (const Dict* d = resolved_dict_of(resolved.get())) n = d->size();
        }
        out.emplace_back(Hidden::Metadata, add_sat(n, owned_count("Metadata")));
    }
    {
        std::uint64_t n = 0;
        if (const auto files = sub(doc, names, "EmbeddedFiles")) n = name_tree_len(doc, *files);
        n = add_sat(n, annotations_where([](const Dict& a) { return subtype_of(a) == "FileAttachment"; }));
        out.emplace_back(Hidden::FileAttachments, add_sat(n, owned_count("AF")));
    }
    out.emplace_back(Hidden::Comments,
                     annotations_where([](const Dict& a) { return is_comment(subtype_of(a)); }));
    {
        std::uint64_t n = quorvant_forms::read::fields_with_adopted(doc).fields.size();
        // A form without fields still counts as one, so that its AcroForm entry is seen as
        // something to remove.
        if (n == 0 && catalog_dict.get("AcroForm")) n = 1;
        out.emplace_back(Hidden::FormFields, n);
    }
    out.emplace_back(Hidden::HiddenText, hidden_text.value_or(0));
    // Adds the hidden groups themselves to the content found in them, so an empty hidden layer is
    // reported too.
    out.emplace_back(Hidden::HiddenLayers,
                     add_sat(hidden_layers(doc).size(), hidden_layer_content.value_or(0)));
    {
        std::uint64_t n = 0;
        if (const auto outlines = sub(doc, catalog_dict, "Outlines")) {
            Seen seen;
            std::uint64_t visits = 0;
            n = outline_len_seen(doc, outlines->get("First"), 0, seen, visits);
        }
        out.emplace_back(Hidden::Bookmarks, n);
    }
    {
        std::uint64_t n = annotations_where([](const Dict& a) { return subtype_of(a) == "Link"; });
        // Only an OpenAction that is a dictionary is an action; an array is just the place where
        // the document opens. The removal uses the same test.
        if (sub(doc, catalog_dict, "OpenAction")) n = add_sat(n, 1);
        n = add_sat(n, owned_count("AA"));
        // A widget with both AA and A is left to the count of AA keys, so it is not counted twice.
        n = add_sat(n, annotations_where([](const Dict& a) {
                        return !a.get("AA") && a.get("A") && subtype_of(a) == "Widget";
                    }));
        if (const auto scripts = sub(doc, names, "JavaScript"))
            n = add_sat(n, name_tree_len(doc, *scripts));
        out.emplace_back(Hidden::LinksActionsScripts, n);
    }
    out.emplace_back(Hidden::PrivateData, owned_count("PieceInfo"));
    // Only the categories asked for: the others were not counted.
    std::erase_if(out, [&](const auto& entry) { return !wants(kinds, entry.first); });
    return out;
}

}  // namespace

HiddenCounts scan(const Doc& doc) {
    std::vector<Hidden> all;
    // Builds the categories from their numbers, which needs the enumeration to run from 0 to
    // kHiddenCount - 1 without gaps.
    for (std::uint8_t k = 0; k < kHiddenCount; ++k) all.push_back(static_cast<Hidden>(k));
    return scan_of(doc, all);
}

// ---- removal ----

namespace {

// Step 4: the fields' appearances are made current and drawn into the pages; the form goes.
Result<void> flatten_forms(Doc& doc, ObjRef catalog_ref) {
    const auto fields = quorvant_forms::read::fields_with_adopted(doc);
    for (const auto& field : fields.fields) {
        const bool stale = std::any_of(field.widgets.begin(), field.widgets.end(), [&](const auto& w) {
            const auto object = doc.get(w.reference.num);
            const Dict* d = resolved_dict_of(object.get());
            // A widget that can't be read or has no appearance makes the whole field stale. It is
            // redrawn before the flattening, which has only the appearance to draw.
            return !d || !d->get("AP");
        });
        if (!stale) continue;
        if (auto drawn = quorvant_forms::author::look::redraw_field(doc, field); !drawn)
            return std::unexpected(RedactError(drawn.error()));
    }
    // A form that asks viewers to draw its appearances holds stale or empty ones: the values
    // the user sees are those drawn for display, so those are the ones that go into the page.
    if (quorvant_forms::appearances::need_appearances(doc)) {
        quorvant_forms::FieldAppearanceCache cache;
        // Gives back another document, which takes the place of doc as a whole, so the flattening
        // below works on the appearances as shown.
        if (auto shown = quorvant_forms::appearances::with_field_appearances_cached(doc, cache))
            doc = std::move(*shown);
    }
    std::vector<std::uint64_t> all(quorvant_model::pages(doc).size());
    // Names every page by its index, from 0: three pages give 0, 1, 2.
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    if (auto flat = quorvant_edit::flatten::flatten_which(doc, all, quorvant_edit::flatten::FlattenWhich::NoComments,
                                                          true);
        !flat)
        return std::unexpected(RedactError(flat.error()));
    // Done last, once the fields have been read and drawn. Later steps read the catalog again and
    // so find no form.
    auto stored = doc.update_dict(catalog_ref.num, catalog_ref.generation,
                                  [](Dict& c) { c.remove("AcroForm"); });
    if (!stored) return std::unexpected(RedactError(stored.error()));
    return {};
}

// Step 7: every page's list without what goes; kept annotations lose their actions when links
// go. Every page is written back.
Result<void> rewrite_annotation_lists(Doc& doc, std::span<const Hidden> kinds, bool forms,
                                      const std::unordered_set<ObjRef>& removal) {
    const bool links = wants(kinds, Hidden::LinksActionsScripts);
    for (const auto& page : quorvant_model::pages(doc)) {
        const auto stored_page = doc.get(page.id.num);
        const Dict* page_dict = resolved_dict_of(stored_page.get());
        // An error and not a skip: a page passed over would keep its old list, with the
        // annotations that should go.
        if (!page_dict) return std::unexpected(RedactError(CosError::not_dictionary(page.id)));
        const auto entries = annots_of(doc, *page_dict);
        Array kept;
        for (const auto& entry : entries) {
            if (const auto ref = entry.as_ref()) {
                const auto object = doc.get(ref->num);
                const Dict* found = resolved_dict_of(object.get());
                // A copy, as the stored object may be changed below. An entry that can't be read
                // becomes an empty dictionary, which matches none of the tests.
                const Dict d = found ? *found : Dict{};
                if (removal.contains(*ref)) continue;
                // A pop-up goes with its parent, also with one that no page lists: kept, it
                // would keep the parent, contents and author, alive through /Parent.
                const auto parent = d.reference("Parent");
                if (subtype_of(d) == "Popup" && parent) {
                    if (removal.contains(*parent)) continue;
                    // The removal set was built from the pages' lists, so a parent that is on none
                    // of them has to be judged here by its own subtype.
                    const auto owner = doc.get(parent->num);
                    const Dict* owner_dict = resolved_dict_of(owner.get());
                    if (owner_dict && chosen(kinds, forms, subtype_of(*owner_dict))) continue;
                }
                if (links && (d.get("AA") || (subtype_of(d) == "Widget" && d.get("A")))) {
                    auto changed = doc.update_dict(ref->num, ref->generation, [](Dict& a) {
                        a.remove("AA");
                        a.remove("A");
                    });
                    if (!changed) return std::unexpected(RedactError(changed.error()));
                }
                kept.push_back(entry);
                continue;
            }
            const auto resolved = doc.resolve(entry);
            // An annotation written in place can't be in the removal set, which holds references,
            // so it is judged directly.
            if (const Dict* d = resolved_dict_of(resolved.get());
                d && chosen(kinds, forms, subtype_of(*d)))
                continue;
            kept.push_back(entry);
        }
        auto written = doc.update_dict(page.id.num, page.id.generation, [&](Dict& p) {
            // An emptied list takes its key with it, so no page is left with an empty Annots.
            // Otherwise the list is moved out, which works for one call of this function only.
            if (kept.empty()) {
                p.remove("Annots");
            } else {
                p.set("Annots", Object(std::move(kept)));
            }
        });
        if (!written) return std::unexpected(RedactError(written.error()));
    }
    return {};
}

// Step 10 for hidden layers: the groups that no kept content names leave the lists.
void drop_hidden_groups(const Doc& doc, Dict& catalog_copy, const std::vector<ObjRef>& hidden,
                        const std::unordered_set<ObjRef>& keep) {
    if (hidden.empty()) return;
    // Works on copies and puts them back from the inside out: D into the properties, the
    // properties into the catalog copy. What was a reference before is now written in place, and
    // nothing reaches the document until the caller stores the catalog.
    auto props = sub(doc, catalog_copy, "OCProperties");
    if (!props) return;
    if (const auto groups = array_at(doc, *props, "OCGs"))
        props->set("OCGs", Object(filter_groups(*groups, hidden, keep)));
    if (auto d = sub(doc, *props, "D")) {
        // Lists that D does not have are not created. Each of the others goes through the same
        // filter, so a group that leaves OCGs is not still named here.
        for (const char* key : {"ON", "OFF", "Order", "Locked"})
            if (const auto list = array_at(doc, *d, key))
                d->set(key, Object(filter_groups(*list, hidden, keep)));
        props->set("D", Object(std::move(*d)));
    }
    catalog_copy.set("OCProperties", Object(std::move(*props)));
}

}  // namespace

// Counts first, then removes, and returns the counts taken before the change, in the order asked
// and without categories that had none. The order of steps matters: flattening adds page content
// that the content pass must still see, and the owned keys go last, from the catalog as it was
// finally written. Finding nothing is the NoMarks error.
Result<HiddenCounts> remove_hidden(Doc& doc, std::span<const Hidden> requested) {
    // A category named twice is handled once, where it first appears.
    std::vector<Hidden> kinds;
    for (const Hidden h : requested)
        if (!wants(kinds, h)) kinds.push_back(h);

    // 1-3. What there is, the catalog, and what the pages list before anything changes.
    const HiddenCounts counts = scan_of(doc, kinds);
    const auto cat = catalog(doc);
    // No catalog is answered like a document with nothing to remove.
    if (!cat) return std::unexpected(RedactError::no_marks());
    // Taken before the flattening, which can take widgets off the pages. Step 8 compares with this
    // list and so notices those as well.
    const auto listed_before = listed_annotations(doc);
    const bool had_form = cat->dict.get("AcroForm") != nullptr;

    // 4. Form fields.
    const bool flattened = wants(kinds, Hidden::FormFields) &&
                           (count_of(counts, Hidden::FormFields) != 0 || had_form);
    if (flattened) {
        if (auto done = flatten_forms(doc, cat->ref); !done) return std::unexpected(done.error());
    }

    // 5. Hidden content.
    const bool text = wants(kinds, Hidden::HiddenText);
    const bool layers = wants(kinds, Hidden::HiddenLayers);
    std::unordered_set<ObjRef> keep;
    // After a flattening the pass runs even if the scan found nothing, because the fields drawn
    // into the pages are content the scan did not see there.
    if ((text && (flattened || count_of(counts, Hidden::HiddenText) != 0)) ||
        (layers && (flattened || count_of(counts, Hidden::HiddenLayers) != 0))) {
        auto pass = content_pass(doc, text, layers, true);
        if (!pass) return std::unexpected(pass.error());
        keep = std::move(pass->keep);
    }

    // 6-7. The annotations that go, and every page's list without them.
    std::unordered_set<ObjRef> removal;
    // Reads the pages again, since the steps before may have rewritten them, and passes flattened
    // so that widgets are chosen only if the form was drawn.
    for (const auto& page : quorvant_model::pages(doc))
        select_annotations(doc, kinds, flattened, annots_of(doc, page.dict), removal);
    if (auto lists = rewrite_annotation_lists(doc, kinds, flattened, removal); !lists)
        return std::unexpected(lists.error());

    // 8. The structure tree forgets the annotations no page lists any more.
    {
        const auto listed_after = listed_annotations(doc);
        std::unordered_set<ObjRef> gone;
        // With 4, 5, 6 listed before and 5 listed now, 4 and 6 are gone and the structure tree
        // must drop its references to them.
        for (const auto& ref : listed_before)
            if (!listed_after.contains(ref)) gone.insert(ref);
        if (!gone.empty()) {
            if (auto dropped = tags::drop_object_refs(doc, gone); !dropped)
                return std::unexpected(dropped.error());
        }
    }

    // 9-10. Catalog entries, and the result in the order asked.
    const std::vector<ObjRef> hidden = hidden_layers(doc);
    HiddenCounts result;
    {
        // Read again and not taken from cat: the earlier steps may have changed the catalog, and
        // writing back the old copy would undo that.
        const auto now = catalog(doc);
        Dict catalog_copy = now ? now->dict : Dict{};
        std::optional<Dict> names = sub(doc, catalog_copy, "Names");
        for (const Hidden h : kinds) {
            switch (h) {
            // Only the Info entry of the trailer goes here; Metadata keys on the objects are
            // stripped in step 11.
            case Hidden::Metadata: doc.trailer_mut().remove("Info"); break;
            case Hidden::FileAttachments:
                if (names) names->remove("EmbeddedFiles");
                break;
            case Hidden::FormFields:
                catalog_copy.remove("AcroForm");
                // The permission signatures (usage rights, certification) sign bytes the full
                // rewrite changes, and name fields that went.
                catalog_copy.remove("Perms");
                break;
            case Hidden::HiddenLayers: drop_hidden_groups(doc, catalog_copy, hidden, keep); break;
            case Hidden::Bookmarks: {
                catalog_copy.remove("Outlines");
                const Object* mode = catalog_copy.get("PageMode");
                // This mode opens the bookmarks panel, which would now be empty. Other modes stay.
                if (mode && mode->as_name() == "UseOutlines") catalog_copy.remove("PageMode");
                break;
            }
            case Hidden::LinksActionsScripts:
                // The same test as in the scan, so a plain destination is kept.
                if (sub(doc, catalog_copy, "OpenAction")) catalog_copy.remove("OpenAction");
                if (names) names->remove("JavaScript");
                break;
            // These have no entry in the catalog to take out here: annotations and page content
            // were dealt with above, and owned keys follow below.
            case Hidden::Comments:
            case Hidden::HiddenText:
            case Hidden::PrivateData: break;
            }
            const std::uint64_t n = count_of(counts, h);
            if (h == Hidden::FormFields && flattened) {
                // At least one is reported, because a form was taken out even if no field was
                // counted.
                result.emplace_back(h, std::max<std::uint64_t>(n, 1));
            } else if (n != 0) {
                result.emplace_back(h, n);
            }
        }
        // The edited names are put back in place of the old entry, also when that was a reference
        // to another object.
        if (names) catalog_copy.set("Names", Object(std::move(*names)));
        const auto stored = doc.get(cat->ref.num);
        Object written = stored ? *stored : Object{};
        // Keeps the kind of object the catalog had: in a stream only the dictionary is replaced,
        // and anything that is neither stream nor dictionary is refused before it is overwritten.
        if (auto* s = written.as_stream_mut()) {
            s->dict = std::move(catalog_copy);
        } else if (written.as_dict()) {
            written = Object(std::move(catalog_copy));
        } else {
            return std::unexpected(RedactError(CosError::not_dictionary(cat->ref)));
        }
        doc.set(cat->ref.num, cat->ref.generation, std::move(written));
    }

    // 11. The owned keys, wherever the document holds them.
    std::vector<std::string_view> keys;
    for (const auto& row : kOwnedKeys)
        if (wants(kinds, row.category)) keys.push_back(row.key);
    if (!keys.empty()) {
        // Walks the document again, as the one from the scan describes objects that have since
        // been rewritten or dropped. It must come after the catalog is stored, or the copy written
        // there would bring stripped keys back.
        auto walked = owners(doc, keys);
        if (!walked) return std::unexpected(walked.error());
        for (const auto& [ref, held] : walked->owners) {
            // Read anew in each turn: an object listed in two states is then stripped a second
            // time from what the first turn stored, and neither result is lost.
            const auto stored = doc.get(ref.num);
            if (!stored) continue;
            Object copy = *stored;
            strip_owned(copy, held, keys, 0);
            doc.set(ref.num, ref.generation, std::move(copy));
        }
    }

    // 12. The outcome.
    if (result.empty()) return std::unexpected(RedactError::no_marks());
    doc.set_content_removed();
    return result;
}

// Asks for every category. Here a document with nothing hidden is a success with an empty list,
// and it is marked just like one that lost something. Other errors are passed on as they are.
Result<HiddenCounts> sanitize(Doc& doc) {
    std::vector<Hidden> all;
    for (std::uint8_t k = 0; k < kHiddenCount; ++k) all.push_back(static_cast<Hidden>(k));
    auto removed = remove_hidden(doc, all);
    if (!removed && removed.error().kind == RedactError::Kind::NoMarks) {
        doc.set_content_removed();
        return HiddenCounts{};
    }
    return removed;
}

}  // namespace quorvant_redact::sanitize
