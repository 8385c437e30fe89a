// Structure-tree clean-up. The walks reach elements through /K and through the parent and ID
// trees alike, each reference once, and rewrite only the elements they recorded.

#include "quorvant_redact/tags.hpp"

#include <algorithm>
#include <limits>

#include "quorvant_content/op.hpp"
#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_redact/interp.hpp"

namespace quorvant_redact::tags {

using quorvant_content::Op;
using quorvant_cos::CosError;
using quorvant_cos::document::Document;

namespace {

// A stream counts as its dictionary here, so a tree object stored as a stream is still followed.
// The pointer reaches into `o` and must not outlive it.
const Dict* dict_of(const Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

RedactError refused() { return RedactError::of(RedactError::Kind::TagsRefused); }

// Objects as one walk reads them. A walk fetches each element once to test it as a kid and
// again to walk it; with `keep` every object fetched is held for the rest of the walk (the
// walk writes nothing, so nothing held goes stale).
class Reader {
  public:
    explicit Reader(const Document& doc, bool keep = false) : doc_(doc), keep_(keep) {}
    // Objects are looked up by number alone. With `keep`, a lookup that found nothing is held too,
    // so a dangling reference costs one fetch. Without it each call reads the document as it is
    // now, which the passes that write between reads depend on.
    quorvant_cos::document::ObjectPtr get(std::uint32_t num) const {
        if (!keep_) return doc_.get(num);
        if (const auto it = held_.find(num); it != held_.end()) return it->second;
        auto obj = doc_.get(num);
        held_.emplace(num, obj);
        return obj;
    }
    // The value itself, or the object it refers to (held in `hold`).
    const Object* deref(const Object& value, quorvant_cos::document::ObjectPtr& hold) const {
        // A direct value comes back as its own address and leaves `hold` alone. For a reference
        // the pointer reaches into what `hold` owns, so `hold` has to outlive it, and a missing
        // object gives null.
        const auto r = value.as_ref();
        if (!r) return &value;
        hold = get(r->num);
        return hold.get();
    }
    const Document& doc() const { return doc_; }

  private:
    const Document& doc_;
    bool keep_;
    mutable std::unordered_map<std::uint32_t, quorvant_cos::document::ObjectPtr> held_;
};

// The marked content a kid names: its page (its own, else its element's), its stream (none
// for the page's own content) and its identifier.
struct Named {
    ObjRef page;
    std::optional<ObjRef> stream;
    std::int64_t mcid = 0;
};

// Accepts the two shapes of a marked-content kid. The integer 4 under an element of page 10 names
// identifier 4 in that page's own content; an MCR dictionary with /Pg 11 and /Stm 12 names content
// of stream 12 on page 11. With no page from either source nothing is named, because an identifier
// has no meaning without one.
std::optional<Named> named_in(const Reader& reader, const Object& kid, std::optional<ObjRef> page) {
    quorvant_cos::document::ObjectPtr hold;
    const Object* resolved = reader.deref(kid, hold);
    if (!resolved) return std::nullopt;
    if (const Dict* d = resolved->as_dict()) {
        if (d->name("Type") != "MCR") return std::nullopt;
        if (const auto pg = d->reference("Pg")) page = pg;
        if (!page) return std::nullopt;
        const Object* m = d->get("MCID");
        if (!m) return std::nullopt;
        quorvant_cos::document::ObjectPtr mhold;
        const Object* v = reader.deref(*m, mhold);
        const auto mcid = v ? v->as_int() : std::nullopt;
        if (!mcid) return std::nullopt;
        return Named{*page, d->reference("Stm"), *mcid};
    }
    if (resolved->kind() == Object::Kind::Integer && page)
        if (const auto mcid = resolved->as_int()) return Named{*page, std::nullopt, *mcid};
    return std::nullopt;
}

// Page and stream must both match. An empty `stream` matches just the kids without /Stm, so
// identifier 3 of a form isn't taken for identifier 3 of the page's own content.
std::optional<std::int64_t> mcid_of_in(const Reader& reader, const Object& kid,
                                       std::optional<ObjRef> page, ObjRef target,
                                       std::optional<ObjRef> stream) {
    const auto named = named_in(reader, kid, page);
    if (!named || named->page != target || named->stream != stream) return std::nullopt;
    return named->mcid;
}

// /K may hold one kid or an array, directly or by reference. A single kid is returned as written,
// not resolved, so that the caller can still see a reference and update the object behind it.
std::vector<Object> kids_in(const Reader& reader, const Dict& element) {
    const Object* k = element.get("K");
    if (!k) return {};
    quorvant_cos::document::ObjectPtr hold;
    const Object* resolved = reader.deref(*k, hold);
    if (resolved)
        if (const auto* array = resolved->as_array()) return {array->begin(), array->end()};
    return {*k};
}

// The object an object-reference kid names.
std::optional<ObjRef> objr_in(const Reader& reader, const Object& kid) {
    quorvant_cos::document::ObjectPtr hold;
    const Object* resolved = reader.deref(kid, hold);
    const Dict* d = nullptr;
    if (resolved) {
        if (const auto* dd = resolved->as_dict()) d = dd;
        else if (const auto* st = resolved->as_stream()) d = &st->dict;
    }
    if (!d || d->name("Type") != "OBJR") return std::nullopt;
    return d->reference("Obj");
}

bool refers_in(const Reader& reader, const Object& kid, const std::unordered_set<ObjRef>& removed) {
    const auto obj = objr_in(reader, kid);
    return obj && removed.contains(*obj);
}

// These entries can repeat in words what the marked content shows. The keys must stay the same as
// in remove_texts, or clear_ancestors would count elements it left as they were, or pass over some
// that still carry text. /T is not among them; drop_object_refs removes it separately.
bool has_texts(const Dict& d) { return d.get("Alt") || d.get("ActualText") || d.get("E"); }

void remove_texts(Dict& d) {
    d.remove("Alt");
    d.remove("ActualText");
    d.remove("E");
}

bool non_empty_string(const Object& o) {
    const auto* s = o.as_string();
    return s && !s->bytes.empty();
}

// Decides whether an identifier still shows something. Text operators count when they carry a
// non-empty string, which `'` and `"` take as their last operand; `() Tj` and `[-250] TJ`
// therefore paint nothing.
bool paints(const Op& op) {
    const std::string_view n = op.name;
    if (n == "B" || n == "F" || n == "S" || n == "b" || n == "f" || n == "s" || n == "B*" ||
        n == "b*" || n == "f*" || n == "BI" || n == "Do" || n == "sh")
        return true;
    if (n == "Tj" || n == "'" || n == "\"")
        return !op.operands.empty() && non_empty_string(op.operands.back());
    if (n == "TJ") {
        if (op.operands.empty()) return false;
        const auto* array = op.operands.front().as_array();
        return array && std::any_of(array->begin(), array->end(), non_empty_string);
    }
    return false;
}

// Both the property list and its /MCID may be references, so each is resolved. An identifier that
// isn't an integer is treated as absent.
std::optional<std::int64_t> mcid_in(const Document& doc, const Object& value) {
    const auto resolved = doc.resolve(value);
    const Dict* d = resolved ? dict_of(*resolved) : nullptr;
    const Object* m = d ? d->get("MCID") : nullptr;
    if (!m) return std::nullopt;
    const auto v = doc.resolve(*m);
    return v ? v->as_int() : std::nullopt;
}

// The structure root, or nothing when the catalog or the root is missing or of another kind.
std::optional<Dict> struct_tree_root(const Document& doc) {
    const auto root = doc.root();
    if (!root) return std::nullopt;
    const auto catalog = doc.get(root->num);
    const Dict* c = catalog ? dict_of(*catalog) : nullptr;
    const Object* str = c ? c->get("StructTreeRoot") : nullptr;
    if (!str) return std::nullopt;
    const auto resolved = doc.resolve(*str);
    const Dict* d = resolved ? dict_of(*resolved) : nullptr;
    if (!d) return std::nullopt;
    return *d;
}

// Asked of the element before its kids are replaced, so that set_kids can write /K back in the
// shape it had. An array behind a reference counts as an array.
bool k_is_array(const Document& doc, const Dict& element) {
    const Object* k = element.get("K");
    if (!k) return false;
    const auto resolved = doc.resolve(*k);
    return resolved && resolved->as_array();
}

// An array stays an array even when it ends up empty, while a single kid that is gone takes /K
// with it. The result is written into the element itself: an array that was an object of its own
// is not edited, so other users of it see no change. Without `as_array` at most one kid is
// expected, as kids_in returns no more for that shape.
void set_kids(Dict& element, bool as_array, std::vector<Object> kids) {
    if (as_array) {
        element.set("K", Object(quorvant_cos::Array(std::move(kids))));
    } else if (!kids.empty()) {
        element.set("K", std::move(kids.front()));
    } else {
        element.remove("K");
    }
}

// A value still to be visited, with what it inherits from above: the page its kids fall back on,
// and the parent information that clear_ancestors needs later.
struct Pending {
    Object value;
    std::optional<ObjRef> page;
    Above above;
};

// Items are pushed in order and therefore taken last to first.
void push_all(std::vector<Pending>& stack, std::vector<Object> items, std::optional<ObjRef> page,
              const Above& above) {
    for (auto& item : items) stack.push_back({std::move(item), page, above});
}

std::vector<Object> array_items(const quorvant_cos::Array& a) { return {a.begin(), a.end()}; }

}  // namespace

// One reference may be recorded several times, since more than one parent can list it and each has
// to be cleared. A reference with no element above it, as in the ID and parent trees, adds
// nothing.
void Parents::record(ObjRef ref, const Above& above) {
    if (!above.parent && !above.in_place_text) return;
    by_ref[ref].push_back(above);
}

// ---- marked content ----

Marked by_mcid(const Document& doc, const Dict& resources, std::span<const std::uint8_t> bytes) {
    // Operators inside sequences that have an identifier are written one after another to
    // `out.bytes`, and each identifier keeps the ranges it covered there. The marked-content
    // operators themselves are left out, so a different tag alone doesn't count as a change.
    Marked out;
    const auto parsed = quorvant_content::parse_pieces(bytes, {});
    const Dict properties = interp::res_dict(doc, resources, "Properties");
    struct Sequence {
        std::optional<std::int64_t> mcid;
        std::size_t start = 0;
        std::uint64_t painted = 0;
    };
    std::vector<Sequence> open;
    // Counts the open sequences that have an identifier, not all open ones; content is kept while
    // it is above zero.
    std::size_t depth = 0;
    // A running total that isn't reset: a sequence painted if the total rose while it was open.
    // Identifier 3 opened at 4 with one `(a) Tj` inside closes at 5, so it is painted, and so is a
    // sequence with an identifier around it.
    std::uint64_t painting = 0;
    auto close = [&] {
        const Sequence s = open.back();
        open.pop_back();
        if (!s.mcid) return;
        auto& entry = out.mcids[*s.mcid];
        entry.ranges.emplace_back(s.start, out.bytes.size());
        if (painting > s.painted) entry.painted = true;
        if (depth > 0) --depth;
    };
    for (const Op& op : parsed.ops) {
        if (op.name == "BMC") {
            // Pushed although it has no identifier, so that its EMC closes it and not the sequence
            // around it.
            open.push_back({});
        } else if (op.name == "BDC") {
            std::optional<std::int64_t> mcid;
            if (op.operands.size() >= 2) {
                const Object& props = op.operands[1];
                // A name is looked up in the /Properties resources; anything else is taken as the
                // property list itself. A name that isn't found leaves the sequence without an
                // identifier.
                if (const auto n = props.as_name()) {
                    if (const Object* found = properties.get(*n)) mcid = mcid_in(doc, *found);
                } else {
                    mcid = mcid_in(doc, props);
                }
            }
            if (mcid) {
                out.mcids.try_emplace(*mcid);
                ++depth;
            }
            open.push_back({mcid, out.bytes.size(), painting});
        } else if (op.name == "EMC") {
            // An EMC with nothing open is ignored. Sequences still open when the content ends are
            // closed after the loop, so their ranges run to the last byte.
            if (!open.empty()) close();
        } else if (depth > 0) {
            quorvant_content::write_op(op, out.bytes);
            if (paints(op)) ++painting;
        }
    }
    while (!open.empty()) close();
    return out;
}

Touched touched(const Document& doc, const Dict& resources, std::span<const std::uint8_t> before,
                std::span<const std::uint8_t> after) {
    const Marked old_side = by_mcid(doc, resources, before);
    const Marked new_side = by_mcid(doc, resources, after);
    Touched out;
    std::size_t budget = kCompareBudget;
    auto total = [](const Marked::Entry& e) {
        std::size_t sum = 0;
        for (const auto& [start, end] : e.ranges) {
            // The sum stops at the largest value and doesn't wrap, so an enormous total can't look
            // small enough for the budget.
            const std::size_t len = end > start ? end - start : 0;
            sum = len > std::numeric_limits<std::size_t>::max() - sum
                      ? std::numeric_limits<std::size_t>::max()
                      : sum + len;
        }
        return sum;
    };
    // The bytes of one identifier's occurrences, as one sequence.
    auto joined = [](const Marked& side, const Marked::Entry& e) {
        // Where the content is split makes no difference: ranges of 10 and 20 bytes equal one
        // range of 30 with the same bytes.
        std::vector<std::uint8_t> seq;
        for (const auto& [start, end] : e.ranges) {
            if (end <= start || end > side.bytes.size()) continue;
            seq.insert(seq.end(), side.bytes.begin() + static_cast<std::ptrdiff_t>(start),
                       side.bytes.begin() + static_cast<std::ptrdiff_t>(end));
        }
        return seq;
    };
    // The old side leads, so an identifier found in the new content alone is not reported.
    for (const auto& [mcid, entry] : old_side.mcids) {
        const auto it = new_side.mcids.find(mcid);
        if (it == new_side.mcids.end()) {
            out.changed.insert(mcid);
            out.emptied.insert(mcid);
            continue;
        }
        const std::size_t a = total(entry);
        const std::size_t b = total(it->second);
        // The budget is shared by all identifiers and spent when bytes are compared. With 100
        // bytes left, comparing 60 leaves 40, and a following identifier of 50 counts as changed
        // without a look. The doubt falls on the side of removing texts, since keeping them could
        // leave removed words in the tree.
        if (a != b || budget < a) {
            out.changed.insert(mcid);
        } else {
            budget -= a;
            if (joined(old_side, entry) != joined(new_side, it->second)) out.changed.insert(mcid);
        }
        // Independent of the comparison: an identifier that painted nothing before or after lands
        // in `emptied` without being in `changed`.
        if (!it->second.painted) out.emptied.insert(mcid);
    }
    return out;
}

// ---- the tree ----

std::optional<std::int64_t> mcid_of(const Document& doc, const Object& kid,
                                    std::optional<ObjRef> page, ObjRef target,
                                    std::optional<ObjRef> stream) {
    return mcid_of_in(Reader(doc), kid, page, target, stream);
}

std::vector<Object> kids_of(const Document& doc, const Dict& element) {
    return kids_in(Reader(doc), element);
}

// Covers the nodes of number trees and name trees. Keys sit beside the values in these arrays, as
// in `[(a) 7 0 R]`; the walk follows the reference and passes over strings and numbers.
std::vector<Object> tree_node_entries(const Dict& node) {
    std::vector<Object> out;
    for (const char* key : {"Nums", "Names", "Kids"})
        if (const Object* v = node.get(key)) out.push_back(*v);
    return out;
}

namespace {

TagsResult<std::optional<ObjRef>> inherited_page_in(const Reader& reader, const Dict& element,
                                                    PageCache& cache);

}  // namespace

TagsResult<std::optional<ObjRef>> inherited_page(const Document& doc, const Dict& element,
                                                 PageCache& cache) {
    return inherited_page_in(Reader(doc), element, cache);
}

namespace {

TagsResult<std::optional<ObjRef>> inherited_page_in(const Reader& reader, const Dict& element,
                                                    PageCache& cache) {
    // The climb starts at the parent. An element's own /Pg is not looked at here, so a caller has
    // to test it first, as page_of does.
    auto current = element.reference("P");
    if (!current) return std::optional<ObjRef>{};
    std::vector<ObjRef> visited;
    std::optional<ObjRef> answer;
    for (;;) {
        if (const auto it = cache.find(*current); it != cache.end()) {
            answer = it->second;
            break;
        }
        // A chain that loops or grows too long is refused. Answering "no page" would make the
        // element's integer kids match nothing, and their texts would stay.
        if (visited.size() >= kMaxAncestors ||
            std::find(visited.begin(), visited.end(), *current) != visited.end())
            return std::unexpected(refused());
        visited.push_back(*current);
        const auto obj = reader.get(current->num);
        const Dict* d = obj ? dict_of(*obj) : nullptr;
        if (!d) break;
        if (const auto pg = d->reference("Pg")) {
            answer = pg;
            break;
        }
        current = d->reference("P");
        if (!current) break;
    }
    // Each ancestor passed gets the answer, "no page" included. A climb through 20, 21 and 22 that
    // finds the page at 22 stores it for all three, so the next element under 20 needs a single
    // lookup.
    for (const ObjRef r : visited) cache[r] = answer;
    return answer;
}

}  // namespace

bool refers_to(const Document& doc, const Object& kid, const std::unordered_set<ObjRef>& removed) {
    return refers_in(Reader(doc), kid, removed);
}

TagsResult<std::uint64_t> clear_ancestors(Document& doc, std::span<const ObjRef> start,
                                          const Parents& parents) {
    // The starting elements go into `seen` at once, so this function doesn't clear their texts;
    // the callers deal with those before calling. What is cleared here are the elements above
    // them, whose texts may describe the same content.
    std::vector<ObjRef> stack(start.begin(), start.end());
    std::unordered_set<ObjRef> seen(start.begin(), start.end());
    std::uint64_t count = 0;
    while (!stack.empty()) {
        const ObjRef element = stack.back();
        stack.pop_back();
        std::vector<ObjRef> candidates;
        // Parents come from two sources, the element's /P and the parents the walk recorded. The
        // two can disagree in a file, so both are followed.
        if (const auto obj = doc.get(element.num)) {
            if (const Dict* d = dict_of(*obj))
                if (const auto p = d->reference("P")) candidates.push_back(*p);
        }
        if (const auto it = parents.by_ref.find(element); it != parents.by_ref.end()) {
            for (const Above& above : it->second) {
                // The texts of an element written in place can't be removed on their own.
                if (above.in_place_text) return std::unexpected(refused());
                if (above.parent) candidates.push_back(*above.parent);
            }
        }
        for (const ObjRef c : candidates) {
            if (!seen.insert(c).second) continue;
            if (seen.size() > kMaxReferences) return std::unexpected(refused());
            const auto obj = doc.get(c.num);
            const Dict* d = obj ? dict_of(*obj) : nullptr;
            // The climb ends at anything without /S, such as the structure root.
            if (!d || !d->get("S")) continue;
            if (has_texts(*d)) {
                Object copy = *obj;
                Dict* target = copy.as_dict_mut() ? copy.as_dict_mut() : &copy.as_stream_mut()->dict;
                remove_texts(*target);
                doc.set(c.num, c.generation, std::move(copy));
                ++count;
            }
            // Pushed whether or not it had texts, since an element further up may still have some.
            stack.push_back(c);
        }
    }
    return count;
}

namespace {

// An element as it was before the rewrite wrote anything. `changed` tells content that really
// changed from content that merely moved to another stream.
struct Recorded {
    ObjRef ref;
    Dict dict;
    std::optional<ObjRef> page;
    bool changed = false;
};

Dict* dict_mut(Object& o) {
    if (auto* d = o.as_dict_mut()) return d;
    if (auto* s = o.as_stream_mut()) return &s->dict;
    return nullptr;
}

// A marked-content reference moved with its form to the replacement stream.
void point_at(Dict& mcr, const StreamPair& streams) {
    // With a form copied from 12 to 40, /Stm becomes 40. /StmOwn follows if it named 12 and
    // otherwise keeps its owner.
    mcr.set("Stm", Object(streams.replacement));
    if (const auto own = mcr.reference("StmOwn"); own && *own == streams.current)
        mcr.set("StmOwn", Object(streams.replacement));
}

}  // namespace

namespace {

using Target = Walked::Target;

// The walk itself: every element reached, each reference once. Elements written in place whose
// kids name content one of the rewrites changes refuse; elements given by reference are kept
// when a kid names content of a rewritten target or names an object. With no rewrites the
// walk reads no pages (the object-reference clean-up needs none).
TagsResult<void> walk(const Document& doc, const Dict& root,
                      std::span<const Rewrite* const> rewrites, Walked& walked) {
    // Rewrites are grouped by the content they replace, and an empty stream stands for the page's
    // own content. Several may share one target, hence the list.
    std::map<Target, std::vector<const Rewrite*>> targets;
    for (const Rewrite* r : rewrites)
        targets[{r->page, r->streams ? std::optional<ObjRef>(r->streams->current) : std::nullopt}]
            .push_back(r);
    const bool pages = !rewrites.empty();

    std::vector<Pending> stack;
    // The stack is taken from its end, so /K is walked to the bottom before the two trees.
    // Elements found that way get their page and parents from the walk; the trees then add those
    // that /K doesn't reach.
    for (const char* key : {"IDTree", "ParentTree", "K"})
        if (const Object* v = root.get(key)) stack.push_back({*v, std::nullopt, {}});
    std::unordered_set<ObjRef> seen;
    PageCache cache;
    const Reader reader(doc, true);

    // An element's own /Pg wins, then the page handed down by the walk. The climb through /P is
    // left for elements reached without one, as from the parent tree.
    auto page_of = [&](const Dict& d,
                       std::optional<ObjRef> from_walk) -> TagsResult<std::optional<ObjRef>> {
        if (!pages) return std::optional<ObjRef>{};
        if (const auto pg = d.reference("Pg")) return pg;
        if (from_walk) return from_walk;
        return inherited_page_in(reader, d, cache);
    };

    while (!stack.empty()) {
        Pending node = std::move(stack.back());
        stack.pop_back();
        if (const auto* array = node.value.as_array()) {
            push_all(stack, array_items(*array), node.page, node.above);
        } else if (const Dict* d = node.value.as_dict()) {
            // No /S means no structure element. Tree nodes give their entries, and a
            // marked-content or object reference has none of those keys, so it ends here.
            if (!d->get("S")) {
                push_all(stack, tree_node_entries(*d), node.page, node.above);
                continue;
            }
            auto element_page = page_of(*d, node.page);
            if (!element_page) return std::unexpected(element_page.error());
            auto kids = kids_in(reader, *d);
            for (const Object& kid : kids) {
                // Noted and not refused yet, because which objects go away is known later, in
                // drop_object_refs.
                if (const auto obj = objr_in(reader, kid)) walked.in_place_objects.insert(*obj);
                if (!pages) continue;
                const auto t = named_in(reader, kid, *element_page);
                if (!t) continue;
                const auto it = targets.find({t->page, t->stream});
                if (it == targets.end()) continue;
                // An element written in place can't be rewritten on its own.
                for (const Rewrite* r : it->second)
                    if (r->streams || r->changed.contains(t->mcid) || r->emptied.contains(t->mcid))
                        return std::unexpected(refused());
            }
            // The kids keep the nearest parent given by reference, as that is the one that can be
            // rewritten. The flag stays set through further elements written in place, so texts
            // anywhere between that parent and a kid are remembered.
            push_all(stack, std::move(kids), *element_page,
                     Above{node.above.parent, node.above.in_place_text || has_texts(*d)});
        } else if (const auto ref = node.value.as_ref()) {
            // Recorded before the test for a repeat visit, otherwise a second parent of the same
            // element would be lost and its texts would stay.
            walked.parents.record(*ref, node.above);
            if (!seen.insert(*ref).second) continue;
            if (seen.size() > kMaxReferences) return std::unexpected(refused());
            const auto obj = reader.get(ref->num);
            if (!obj) continue;
            if (const auto* items = obj->as_array()) {
                push_all(stack, array_items(*items), node.page, node.above);
                continue;
            }
            const Dict* element = dict_of(*obj);
            if (!element) continue;
            if (!element->get("S")) {
                push_all(stack, tree_node_entries(*element), node.page, node.above);
                continue;
            }
            auto element_page = page_of(*element, node.page);
            if (!element_page) return std::unexpected(element_page.error());
            auto kids = kids_in(reader, *element);
            // Kept when it names a rewritten target or an object; the index in `by_target` is its
            // place in `elements`, so that list must not be reordered.
            Walked::Element kept{*ref, *element_page, {}};
            std::vector<Target> named;
            for (const Object& kid : kids) {
                if (const auto o = objr_in(reader, kid)) kept.objects.push_back(*o);
                if (!pages) continue;
                const auto t = named_in(reader, kid, *element_page);
                if (!t) continue;
                const Target target{t->page, t->stream};
                if (targets.contains(target) &&
                    std::find(named.begin(), named.end(), target) == named.end())
                    named.push_back(target);
            }
            if (!named.empty() || !kept.objects.empty()) {
                const std::size_t at = walked.elements.size();
                for (const Target& target : named) walked.by_target[target].insert(at);
                walked.elements.push_back(std::move(kept));
            }
            // An element given by reference starts afresh: it is the parent of its kids, and texts
            // written in place above it are already recorded against its own reference.
            push_all(stack, std::move(kids), *element_page, Above{*ref, false});
        }
    }
    // Set at the very end, so a walk that was refused isn't taken for a complete list by
    // drop_object_refs.
    walked.done = true;
    return {};
}

// One rewrite over the elements the walk kept for its target: those that name its content
// (as the tree is now, earlier rewrites included) are recorded first, then rewritten.
TagsResult<std::uint64_t> clean_one(Document& doc, const Rewrite& rewrite, Walked& walked) {
    const std::optional<StreamPair>& streams = rewrite.streams;
    const std::optional<ObjRef> stream =
        streams ? std::optional<ObjRef>(streams->current) : std::nullopt;
    const auto listed = walked.by_target.find({rewrite.page, stream});
    if (listed == walked.by_target.end()) return 0;

    std::vector<std::pair<std::size_t, Recorded>> recorded;
    // The walk noted where to look, but the kids are read again from the document, because an
    // earlier rewrite may have moved or dropped some.
    for (const std::size_t at : listed->second) {
        const Walked::Element& e = walked.elements[at];
        const auto obj = doc.get(e.ref.num);
        const Dict* element = obj ? dict_of(*obj) : nullptr;
        if (!element || !element->get("S")) continue;
        bool denotes = false;
        bool hit = false;
        for (const Object& kid : kids_of(doc, *element)) {
            const auto m = mcid_of(doc, kid, e.page, rewrite.page, stream);
            if (!m) continue;
            denotes = true;
            hit = hit || rewrite.changed.contains(*m);
        }
        // When the stream is replaced, each element naming it must be updated, even for an
        // identifier that didn't change. For the page's own content the object stays in place, so
        // just the elements with changed content matter.
        if (streams ? denotes : hit) recorded.push_back({at, {e.ref, *element, e.page, hit}});
    }

    std::uint64_t count = 0;
    std::vector<ObjRef> cleared;
    for (const auto& [at, r] : recorded) {
        const bool as_array = k_is_array(doc, r.dict);
        std::vector<Object> kids;
        bool moved = false;
        for (Object& kid : kids_of(doc, r.dict)) {
            const auto m = mcid_of(doc, kid, r.page, rewrite.page, stream);
            // Tested before the move, so a kid whose content is gone is dropped and not pointed at
            // the replacement.
            if (m && rewrite.emptied.contains(*m)) continue;
            if (m && streams) {
                moved = true;
                // A direct kid is edited in this copy of the list, while one given by reference
                // has its own object rewritten. An integer kid doesn't get here, since it names no
                // stream.
                if (auto* direct = kid.as_dict_mut()) {
                    point_at(*direct, *streams);
                } else if (const auto kref = kid.as_ref()) {
                    auto stored = doc.get(kref->num);
                    Object copy = stored ? *stored : Object();
                    Dict* target = dict_mut(copy);
                    if (!target) return std::unexpected(RedactError(CosError::not_dictionary(*kref)));
                    point_at(*target, *streams);
                    doc.set(kref->num, kref->generation, std::move(copy));
                }
            }
            kids.push_back(std::move(kid));
        }
        // Content moved to the replacement is named there now, for a later rewrite of it.
        if (moved) walked.by_target[{rewrite.page, streams->replacement}].insert(at);
        const auto stored = doc.get(r.ref.num);
        Object copy = stored ? *stored : Object();
        Dict* target = dict_mut(copy);
        if (!target) return std::unexpected(RedactError(CosError::not_dictionary(r.ref)));
        // An element whose content just moved keeps its texts, because they still describe what is
        // shown.
        if (r.changed) remove_texts(*target);
        set_kids(*target, as_array, std::move(kids));
        doc.set(r.ref.num, r.ref.generation, std::move(copy));
        // A mere move is neither counted nor passed on to the ancestors.
        if (!r.changed) continue;
        cleared.push_back(r.ref);
        const auto back = doc.get(r.ref.num);
        const Dict* now = back ? dict_of(*back) : nullptr;
        // Counts elements that differ from their recorded state. One without texts that lost no
        // kid can come back equal.
        if (!now || !(*now == r.dict)) ++count;
    }
    auto ancestors = clear_ancestors(doc, cleared, walked.parents);
    if (!ancestors) return std::unexpected(ancestors.error());
    return count + *ancestors;
}

}  // namespace

TagsResult<std::uint64_t> clean_all(Document& doc, std::span<const Rewrite> rewrites,
                                    Walked& walked) {
    // A rewrite with nothing in `changed` and no replaced stream is skipped, even if `emptied` has
    // entries. With none left the tree isn't read and `walked` stays as the caller passed it.
    std::vector<const Rewrite*> active;
    for (const Rewrite& r : rewrites)
        if (!r.changed.empty() || r.streams) active.push_back(&r);
    if (active.empty()) return 0;
    const auto root = struct_tree_root(doc);
    if (!root) return 0;
    walked = Walked{};
    // One walk serves all rewrites and writes nothing, so a refusal it makes comes before the
    // first edit.
    if (auto walk_done = walk(doc, *root, active, walked); !walk_done)
        return std::unexpected(walk_done.error());
    std::uint64_t count = 0;
    // The order matters. If one rewrite turns stream 12 into 40 and another turns 40 into 55, the
    // first has to run first: it lists its elements under 40, where the second finds them.
    for (const Rewrite* r : active) {
        auto cleaned = clean_one(doc, *r, walked);
        if (!cleaned) return std::unexpected(cleaned.error());
        count += *cleaned;
    }
    return count;
}

TagsResult<std::uint64_t> clean_within(Document& doc, ObjRef page,
                                       const std::optional<StreamPair>& streams,
                                       const Mcids& changed, const Mcids& emptied) {
    const Rewrite rewrite{page, streams, changed, emptied};
    Walked walked;
    return clean_all(doc, std::span<const Rewrite>(&rewrite, 1), walked);
}

TagsResult<std::uint64_t> drop_object_refs(Document& doc,
                                           const std::unordered_set<ObjRef>& removed,
                                           const Walked* walked) {
    if (removed.empty()) return 0;
    Walked own;
    // A finished walk from clean_all is reused, as it notes object references whatever the
    // rewrites were. Otherwise a walk without rewrites is made here, which skips the page lookups.
    if (!walked || !walked->done) {
        const auto root = struct_tree_root(doc);
        if (!root) return 0;
        if (auto walk_done = walk(doc, *root, {}, own); !walk_done)
            return std::unexpected(walk_done.error());
        walked = &own;
    }
    // Tested before anything is written. An element written in place has no object number under
    // which it could be stored again.
    for (const ObjRef o : walked->in_place_objects)
        if (removed.contains(o)) return std::unexpected(refused());
    std::vector<ObjRef> listed;
    for (const Walked::Element& e : walked->elements)
        if (std::any_of(e.objects.begin(), e.objects.end(),
                        [&](ObjRef o) { return removed.contains(o); }))
            listed.push_back(e.ref);

    std::uint64_t count = 0;
    for (const ObjRef ref : listed) {
        const auto stored = doc.get(ref.num);
        Object copy = stored ? *stored : Object();
        Dict* target = dict_mut(copy);
        if (!target) continue;
        const bool as_array = k_is_array(doc, *target);
        std::vector<Object> kids;
        std::uint64_t dropped = 0;
        for (Object& kid : kids_of(doc, *target)) {
            if (refers_to(doc, kid, removed)) {
                ++dropped;
                continue;
            }
            kids.push_back(std::move(kid));
        }
        set_kids(*target, as_array, std::move(kids));
        // The texts go along with the reference, as they may describe the removed object, and so
        // does the title in /T.
        remove_texts(*target);
        target->remove("T");
        doc.set(ref.num, ref.generation, std::move(copy));
        // The result is the number of references dropped. Ancestors that lose their texts below
        // are not added, unlike in clean_one.
        count += dropped;
    }
    auto ancestors = clear_ancestors(doc, listed, walked->parents);
    if (!ancestors) return std::unexpected(ancestors.error());
    return count;
}

TagsResult<std::uint64_t> drop_object_refs(Document& doc,
                                           const std::unordered_set<ObjRef>& removed) {
    // Null stands for "no earlier walk", so the tree is walked afresh.
    return drop_object_refs(doc, removed, nullptr);
}

}  // namespace quorvant_redact::tags
