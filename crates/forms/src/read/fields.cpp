// The one reader of the form model: the field tree below /AcroForm /Fields, the trees only
// page /Annots reach, each field's widgets, values, scripts and button action, and the tab
// order. Every walk is bounded and every object is entered once, so damaged or hostile trees
// read to fewer fields, never to an error.

#include "quorvant_forms/read.hpp"
#include "quorvant_forms/kept_read.hpp"
#include "quorvant_forms/tab_order.hpp"

#include "read/kept.hpp"
#include "read/objects.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_cos/document/kept_objects.hpp"
#include "quorvant_cos/document/origin.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvant_forms::read {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

using read_detail::dict_of;
using read_detail::Resolved;

constexpr const char* kTarget = "quorvant_forms";

// Bits of /Ff. The first two mean something only for /Btn and the third only for /Ch, so kind_of
// looks at the type before testing them.
constexpr std::uint32_t kRadio = 0x8000;
constexpr std::uint32_t kPushButton = 0x10000;
constexpr std::uint32_t kCombo = 0x20000;

std::optional<std::string> resolved_text(const Doc& doc, const Dict& dict, std::string_view key) {
    const Object* entry = dict.get(key);
    if (entry == nullptr) return std::nullopt;
    return text_of(*Resolved(doc, *entry));
}

std::optional<std::int64_t> resolved_int(const Doc& doc, const Dict& dict, std::string_view key) {
    const Object* entry = dict.get(key);
    if (entry == nullptr) return std::nullopt;
    return Resolved(doc, *entry)->as_int();
}

// A negative or too large number counts as absent, just like a missing /Ff: -1 and 4294967296 both
// give nullopt, and walk then keeps the flags inherited from the parent.
std::optional<std::uint32_t> flags_of(const Doc& doc, const Dict& dict) {
    const auto v = resolved_int(doc, dict, "Ff");
    if (!v || *v < 0 || *v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

// The push button bit is tested before the radio bit, so flags 0x18000, which have both, give
// PushButton. An unknown type gives nullopt, and walk then makes no field of the node.
std::optional<FieldKind> kind_of(std::string_view type, std::uint32_t flags) {
    if (type == "Tx") return FieldKind::Text;
    if (type == "Btn") {
        if ((flags & kPushButton) != 0) return FieldKind::PushButton;
        return (flags & kRadio) != 0 ? FieldKind::Radio : FieldKind::CheckBox;
    }
    if (type == "Ch") return (flags & kCombo) != 0 ? FieldKind::Combo : FieldKind::List;
    if (type == "Sig") return FieldKind::Signature;
    return std::nullopt;
}

// The indirect entries of a resolved /Kids array; direct kids are not fields of this tree.
std::vector<ObjRef> kids_of(const Doc& doc, const Dict& node) {
    std::vector<ObjRef> out;
    const Object* entry = node.get("Kids");
    if (entry == nullptr) return out;
    // `kids` must stay in scope during the loop: it may be what keeps the referenced array alive.
    const Resolved kids(doc, *entry);
    const auto* items = kids->as_array();
    if (items == nullptr) return out;
    out.reserve(items->size());
    for (const auto& item : *items)
        if (const auto ref = item.as_ref()) out.push_back(*ref);
    return out;
}

// Only the presence of /T counts, not its text. This fetches the kid's object, which is why walk
// has to tidy the read trace after calling it.
bool has_title(const Doc& doc, ObjRef ref) {
    const auto object = doc.get(ref.num);
    const Dict* dict = dict_of(*object);
    return dict != nullptr && dict->get("T") != nullptr;
}

// The page's /Annots resolved to an array, held alive by `holder`; null otherwise. With `kept`
// the page and the array are fetched through it.
const quorvant_cos::Array* annots_of(const Doc& doc, ObjRef page,
                                     quorvant_cos::document::ObjectPtr& page_holder,
                                     quorvant_cos::document::ObjectPtr& holder,
                                     quorvant_cos::document::KeptObjects* kept = nullptr) {
    // The array returned points into one of the two holders: into the page object when /Annots is
    // direct, into the referenced object otherwise. The caller must keep both for as long as it
    // uses the array.
    page_holder = kept != nullptr ? kept->get(doc, page.num) : doc.get(page.num);
    const Dict* dict = dict_of(*page_holder);
    if (dict == nullptr) return nullptr;
    const Object* entry = dict->get("Annots");
    if (entry == nullptr) return nullptr;
    if (const auto ref = entry->as_ref()) {
        holder = kept != nullptr ? kept->get(doc, ref->num) : doc.get(ref->num);
        return holder->as_array();
    }
    return entry->as_array();
}

// The form's own /DA and /Q are the defaults from which every top-level walk starts. Without a
// form the state is empty, yet widgets found on pages can still be read with it.
Inherited root_state(const Doc& doc, const std::optional<Dict>& form) {
    Inherited root;
    if (!form) return root;
    root.da = resolved_text(doc, *form, "DA");
    root.quadding = resolved_int(doc, *form, "Q");
    return root;
}

// A widget with none of /FT, /T and /Parent has neither a type, a name nor an ancestor to get them
// from, so it can't lead to a field.
bool is_adoptable(const Dict& annot) {
    return annot.name("Subtype") == "Widget" &&
           (annot.get("FT") != nullptr || annot.get("T") != nullptr ||
            annot.get("Parent") != nullptr);
}

} // namespace

quorvant_cos::budget::DecodeBudget read_budget() {
    quorvant_cos::budget::DecodeBudget budget;
    budget.limit = kReadBudget;
    budget.remaining = kReadBudget;
    return budget;
}

std::optional<Dict> acroform(const Doc& doc) {
    const auto root = doc.trailer().reference("Root");
    if (!root) return std::nullopt;
    const auto catalog_object = doc.get(root->num);
    const Dict* catalog = dict_of(*catalog_object);
    if (catalog == nullptr) return std::nullopt;
    const Object* entry = catalog->get("AcroForm");
    if (entry == nullptr) return std::nullopt;
    const Resolved form(doc, *entry);
    const Dict* dict = dict_of(*form);
    if (dict == nullptr) return std::nullopt;
    // Returned as a copy, since the object the dictionary was read from may be released with the
    // local holders.
    return *dict;
}

// Gives one entry of the form dictionary without copying the form. Null covers each missing step
// on the way: no /Root, no catalog dictionary, no form, no such key.
quorvant_cos::document::ObjectPtr acroform_value(const Doc& doc, std::string_view key) {
    const auto root = doc.trailer().reference("Root");
    if (!root) return nullptr;
    const auto catalog_object = doc.get(root->num);
    const Dict* catalog = catalog_object ? dict_of(*catalog_object) : nullptr;
    if (catalog == nullptr) return nullptr;
    const Object* entry = catalog->get("AcroForm");
    if (entry == nullptr) return nullptr;
    const Resolved form(doc, *entry);
    const Dict* dict = dict_of(*form);
    const Object* value = dict != nullptr ? dict->get(key) : nullptr;
    if (value == nullptr) return nullptr;
    if (value->as_ref()) return doc.resolve(*value);
    // A direct value lives in the object that holds the form dictionary.
    const auto holder = form.holder() ? form.holder() : catalog_object;
    // The pointer shares ownership of the holder but points at the value inside it, so the value
    // stays valid after this function returns. A form written directly in the catalog has no
    // holder of its own, and the catalog object is kept instead.
    return quorvant_cos::document::ObjectPtr(holder, value);
}

namespace {

std::vector<ObjRef> page_refs_through(const Doc& doc, quorvant_cos::document::KeptObjects* kept) {
    std::vector<ObjRef> out;
    const auto root = doc.trailer().reference("Root");
    if (!root) return out;
    const auto catalog_object = kept != nullptr ? kept->get(doc, root->num) : doc.get(root->num);
    const Dict* catalog = dict_of(*catalog_object);
    if (catalog == nullptr) return out;
    const auto pages = catalog->reference("Pages");
    if (!pages) return out;
    auto walk = kept != nullptr ? PageWalk(doc, quorvant_cos::Array{Object(*pages)}, *kept)
                                : PageWalk(doc, quorvant_cos::Array{Object(*pages)});
    while (const auto page = walk.next())
        out.push_back(*page);
    return out;
}

} // namespace

std::vector<ObjRef> page_refs(const Doc& doc) { return page_refs_through(doc, nullptr); }

// An empty result means there is no value to show: null, an empty string, a stream the budget
// refuses, or "Off" for a check box or radio, where it is the unselected state. An array is handed
// on whole, and the "Off" test doesn't apply to it.
std::vector<std::string> values_of(const Doc& doc, const Object* value, bool button,
                                   quorvant_cos::budget::DecodeBudget& budget) {
    std::vector<std::string> out;
    if (value == nullptr) return out;
    const Resolved resolved(doc, *value);
    if (resolved->as_array() != nullptr) return value_texts(doc, *resolved);
    if (const auto* stream = resolved->as_stream()) {
        auto bytes = budget.charge(*stream, SIZE_MAX, &quorvant_cos::Stream::decoded_within_counted);
        if (!bytes) {
            QV_LOG_INFO(kTarget, "a field value held in a stream is read as absent: {}",
                        bytes.error().message());
            return out;
        }
        out.push_back(quorvant_cos::PdfString{std::string(bytes->begin(), bytes->end())}.to_text());
        return out;
    }
    auto text = text_of(*resolved);
    if (!text || text->empty() || (button && *text == "Off")) return out;
    out.push_back(std::move(*text));
    return out;
}

// Reads one node and what lies below it. The node's entries are laid over a copy of the parent's
// state, named kids are walked with the result, and then the node itself becomes a field if it has
// widgets of its own or no named kids. Fields of named kids therefore come before their parent's
// in `out`. `walked` ends cycles and repeated references, since a node is entered once per read,
// and also tells the page pass which nodes are done.
void walk(const Doc& doc, ObjRef node, const Inherited& parent, ReadState& state,
          std::vector<Field>& out, unsigned depth) {
    if (depth > kMaxDepth) return;
    if (!state.walked.insert(node).second) return;
    // Taken before the node's object is fetched, so that this object too falls in the part cut out
    // for a terminal field at the end.
    const std::size_t entered =
        state.log != nullptr && state.log->trace != nullptr ? state.log->trace->numbers().size() : 0;
    const auto object = doc.get(node.num);
    const Dict* dict = dict_of(*object);
    if (dict == nullptr) return;

    Inherited here = parent;
    // A node "b" below "a" is named "a.b". Without a title the parent's name stays, so an untitled
    // node reads under its ancestor's name.
    if (auto title = resolved_text(doc, *dict, "T"))
        here.name = parent.name.empty() ? std::move(*title) : parent.name + "." + *title;
    if (const auto type = dict->name("FT")) here.field_type = std::string(*type);
    if (const auto flags = flags_of(doc, *dict)) here.flags = flags;
    // Kept unresolved, possibly still a reference. values_of follows it later, and only for nodes
    // that become fields.
    if (const Object* v = dict->get("V")) here.value = *v;
    if (const Object* dv = dict->get("DV")) here.default_value = *dv;
    if (auto da = resolved_text(doc, *dict, "DA")) here.da = std::move(da);
    if (const auto q = resolved_int(doc, *dict, "Q")) here.quadding = q;
    // Zero or less removes an inherited limit, while a missing entry leaves it: below a parent
    // with 10, a node with /MaxLen 0 has no limit and a node without the entry has 10.
    if (const auto max_len = resolved_int(doc, *dict, "MaxLen")) {
        if (*max_len > 0)
            here.max_len = static_cast<std::size_t>(*max_len);
        else
            here.max_len.reset();
    }

    const std::vector<ObjRef> kids = kids_of(doc, *dict);
    std::vector<ObjRef> named;
    std::vector<ObjRef> bare;
    LeafLog* const log = state.log;
    auto* const trace = log != nullptr ? log->trace : nullptr;
    // Marks the trace just before has_title fetches the kids, so that those fetches can be taken
    // out again.
    const std::size_t titles_from = trace != nullptr ? trace->numbers().size() : 0;
    for (const auto& kid : kids)
        (has_title(doc, kid) ? named : bare).push_back(kid);
    if (trace != nullptr && !named.empty()) {
        // A named kid's object belongs to its own walk; that it has a title is this node's
        // concern, kept apart so that a fill of the kid does not count as a change here.
        trace->numbers().resize(titles_from);
        for (const auto& kid : named) log->titled.insert(kid.num);
        // The resize dropped the numbers of all kids, but the bare ones are this node's widgets
        // and must count as read here. With kids 12 (named) and 13 (bare), only 13 goes back in.
        for (const auto& kid : bare) trace->numbers().push_back(kid.num);
    }
    // A node with a /Rect is its own widget, and its kids are then not taken as widgets. Otherwise
    // its kids are the widgets; with neither, the field is still made, without widgets.
    std::vector<ObjRef> candidates =
        dict->get("Rect") != nullptr ? std::vector<ObjRef>{node} : kids;
    if (!named.empty()) {
        for (const auto& kid : named)
            walk(doc, kid, here, state, out, depth + 1);
        // Widgets without /T beside named kids (a radio group with one named kid and plain
        // buttons) are this node's own: it is then a field of its own as well, so that every
        // button answers a click and the group's name fills it.
        if (bare.empty()) return;
        candidates = std::move(bare);
    }

    // Tested only after the named kids are walked: a parent without a type is common, as the kids
    // may carry their own.
    if (!here.field_type) return;
    const std::uint32_t flags = here.flags.value_or(0);
    const auto kind = kind_of(*here.field_type, flags);
    if (!kind) return;

    std::vector<ObjRef> widgets;
    // A widget belongs to the first field that claims it. A later field listing the same widget
    // goes without it, and the page pass skips claimed widgets altogether.
    for (const auto& w : candidates)
        if (state.claimed.insert(w).second) widgets.push_back(w);

    Field field;
    // The budget is part of the state shared by the whole read, so actions, button and values of
    // all fields draw on the same one.
    field.actions = actions_of(doc, *dict, widgets, state.budget);
    if (*here.field_type == "Btn" && here.flags && (*here.flags & kPushButton) != 0)
        field.button = button_action(doc, *dict, widgets, state.page_list, state.budget);
    // A view into `here`, which outlives the call below. widget_record is told when no /DA was
    // found, whereas the field itself gets kDefaultDa.
    std::optional<std::string_view> da;
    if (here.da) da = *here.da;
    field.widgets = widget_record(doc, node, *kind, flags, da, *dict, state.pages, widgets);
    if (const Object* opt = dict->get("Opt")) field.options = options_of(doc, *opt);
    const bool button = *kind == FieldKind::CheckBox || *kind == FieldKind::Radio;
    field.value = values_of(doc, here.value ? &*here.value : nullptr, button, state.budget);
    field.default_value =
        values_of(doc, here.default_value ? &*here.default_value : nullptr, button, state.budget);
    field.name = here.name;
    field.da = here.da ? *here.da : std::string(kDefaultDa);
    field.quadding = here.quadding.value_or(0);
    field.max_len = here.max_len;
    field.flags = flags;
    field.tooltip = resolved_text(doc, *dict, "TU");
    field.reference = node;
    field.kind = *kind;
    out.push_back(std::move(field));
    if (trace != nullptr && named.empty()) {
        // A terminal field: what its walk read is its own, and leaves the read's common part.
        LeafWalk leaf{node, parent, depth, out.size() - 1, {}};
        // Moves the numbers noted since `entered` into the leaf. With [3, 7, 9, 7] and `entered`
        // at 1, the leaf gets {7, 9} and the trace keeps [3]. Sorting comes first because
        // std::unique drops only neighbouring repeats.
        auto& numbers = trace->numbers();
        leaf.objects.assign(numbers.begin() + static_cast<std::ptrdiff_t>(entered), numbers.end());
        std::sort(leaf.objects.begin(), leaf.objects.end());
        leaf.objects.erase(std::unique(leaf.objects.begin(), leaf.objects.end()), leaf.objects.end());
        numbers.resize(entered);
        log->leaves.push_back(std::move(leaf));
    }
}

// What one read leaves for the next: the annotations found to be no adoptable widget. `origin`
// tells whether the object still reads as it did, and `walk` is the number of the last read that
// met it, by which stale entries are dropped. `skipped` and `fetched` describe the latest read
// only.
struct NonWidgets::Impl {
    struct Kept {
        quorvant_cos::document::ObjectOrigin origin;
        std::uint64_t walk = 0;
    };
    std::unordered_map<ObjRef, Kept> refs;
    // The page tree's objects and the pages' /Annots arrays, which every read walks.
    quorvant_cos::document::KeptObjects objects;
    std::uint64_t walk = 0;
    std::size_t skipped = 0;
    std::size_t fetched = 0;
};

NonWidgets::NonWidgets() : impl_(std::make_unique<Impl>()) {}
NonWidgets::~NonWidgets() = default;
// A copy starts empty. What is kept only saves work, so the copy's first read fills it anew, at
// the cost of looking at every annotation again.
NonWidgets::NonWidgets(const NonWidgets&) : NonWidgets() {}
// Assigning drops what this object had kept and takes nothing over. Self-assignment must not
// clear, hence the test.
NonWidgets& NonWidgets::operator=(const NonWidgets& other) {
    if (this != &other) clear();
    return *this;
}
// Leaves `other` without an Impl. The counters then answer 0, and the public readers make a new
// Impl before using it.
NonWidgets::NonWidgets(NonWidgets&& other) noexcept : impl_(std::exchange(other.impl_, nullptr)) {}
NonWidgets& NonWidgets::operator=(NonWidgets&& other) noexcept {
    impl_ = std::exchange(other.impl_, nullptr);
    return *this;
}

std::size_t NonWidgets::skipped() const { return impl_ ? impl_->skipped : 0; }
std::size_t NonWidgets::fetched() const { return impl_ ? impl_->fetched : 0; }
void NonWidgets::clear() { impl_ = std::make_unique<Impl>(); }

namespace {

// The whole read; with `known`, annotations it holds as no adoptable widget are passed over
// while their objects read as they did, and the others found to be none are added. Those that
// `widgets` holds as no widget are none without a look (an adoptable one is a widget).
Fields read_fields(const Doc& doc, NonWidgets::Impl* known,
                   const store::WidgetIndex* widgets = nullptr, LeafLog* log = nullptr) {
    // Runs in two passes: the trees listed in /Fields first, then the trees reached only from page
    // annotations. The order matters, because the second pass relies on `walked` and `claimed` to
    // leave alone what the first has read.
    const std::optional<Dict> form = acroform(doc);
    ReadState state;
    state.log = log;
    quorvant_cos::document::KeptObjects* objects = known ? &known->objects : nullptr;
    state.page_list = page_refs_through(doc, objects);

    // Where each page annotation is listed, which only the fields' widgets look up: made before
    // the first field is read, so a file without fields (a long manual of links) is spared
    // tens of thousands of entries on every read.
    bool indexed = false;
    const auto index_pages = [&] {
        if (indexed) return;
        indexed = true;
        for (std::size_t i = 0; i < state.page_list.size(); ++i) {
            quorvant_cos::document::ObjectPtr page_holder;
            quorvant_cos::document::ObjectPtr holder;
            const auto* annots = annots_of(doc, state.page_list[i], page_holder, holder, objects);
            if (annots == nullptr) continue;
            for (std::size_t j = 0; j < annots->size(); ++j) {
                const auto ref = (*annots)[j].as_ref();
                if (!ref) continue;
                // The first listing wins: an annotation on pages 2 and 5 belongs to page 2. Both
                // maps use try_emplace in the same loop, so page and position come from the same
                // entry.
                state.pages.try_emplace(*ref, i);
                state.annot_index.try_emplace(*ref, j);
            }
        }
    };

    const Inherited root = root_state(doc, form);
    Fields result;
    if (form) {
        if (const Object* entry = form->get("Fields")) {
            const Resolved listed(doc, *entry);
            if (const auto* items = listed->as_array())
                for (const auto& item : *items)
                    if (const auto ref = item.as_ref()) {
                        // Must come before walk, which passes `state.pages` on to find each
                        // widget's page. Later calls return at once.
                        index_pages();
                        walk(doc, *ref, root, state, result.fields, 0);
                    }
        }
    }
    const std::size_t listed_count = result.fields.size();

    const std::uint64_t walk_number = known ? ++known->walk : 0;
    if (known) {
        known->skipped = 0;
        known->fetched = 0;
    }
    for (const auto& page : state.page_list) {
        quorvant_cos::document::ObjectPtr page_holder;
        quorvant_cos::document::ObjectPtr holder;
        const auto* annots = annots_of(doc, page, page_holder, holder, objects);
        if (annots == nullptr) continue;
        for (const auto& item : *annots) {
            const auto ref = item.as_ref();
            // The sets grow during this pass. Once one widget's tree is adopted, its sibling
            // widgets are found here as walked or claimed and are not adopted again.
            if (!ref || state.walked.contains(*ref) || state.claimed.contains(*ref)) continue;
            if (widgets != nullptr) {
                if (const auto it = widgets->find(*ref); it != widgets->end() && !it->second) {
                    // Passed over unread, yet what the read gives depends on it.
                    quorvant_cos::document::ReadTrace::note(ref->num);
                    if (known)
                        known->refs.insert_or_assign(
                            *ref, NonWidgets::Impl::Kept{
                                      quorvant_cos::document::ObjectOrigin::of(doc, ref->num),
                                      walk_number});
                    continue;
                }
            }
            if (known) {
                if (const auto it = known->refs.find(*ref);
                    it != known->refs.end() && it->second.origin.holds(doc, ref->num)) {
                    // The object isn't fetched, so it is noted by hand: the result still depends
                    // on it being no widget. The new walk number keeps the entry from being erased
                    // at the end of this read.
                    quorvant_cos::document::ReadTrace::note(ref->num);
                    it->second.walk = walk_number;
                    ++known->skipped;
                    continue;
                }
                ++known->fetched;
            }
            auto got = doc.try_get(ref->num);
            // A failed fetch becomes an empty object, which has no dictionary, so the annotation
            // is passed over and the read goes on.
            const auto object = got ? std::move(*got) : std::make_shared<const Object>();
            const Dict* annot = dict_of(*object);
            if (annot == nullptr || !is_adoptable(*annot)) {
                // A failed fetch is not kept: it says nothing of the object.
                if (known && got)
                    known->refs.insert_or_assign(
                        *ref, NonWidgets::Impl::Kept{
                                  quorvant_cos::document::ObjectOrigin::of(doc, ref->num),
                                  walk_number});
                continue;
            }
            // The walk begins at the root found above the widget, not at the widget, so that
            // names, types and values inherited from its ancestors are picked up. Adoptable
            // widgets are never added to `refs` and are looked at again on the next read.
            if (const auto top = unlisted_root(doc, *ref, state.walked)) {
                index_pages();
                walk(doc, *top, root, state, result.fields, 0);
            }
        }
    }
    // walk only appends, so the growth since the first pass is the number of adopted fields.
    result.adopted = result.fields.size() - listed_count;
    if (known) {
        // Drops entries this read did not stamp. In read 4 an entry still at 3 is for an
        // annotation that is no longer listed, was claimed by a field, couldn't be fetched or has
        // become adoptable.
        std::erase_if(known->refs, [walk_number](const auto& entry) {
            return entry.second.walk != walk_number;
        });
        known->objects.end_walk();
    }

    // Has to run before the log below takes `page_list` by move.
    tab_order::rank_tabs(doc, state.page_list, result.fields, state.annot_index);
    if (log != nullptr) {
        const auto& b = state.budget;
        const quorvant_cos::budget::DecodeBudget fresh = read_budget();
        // Any difference from a fresh budget counts as use, so the log tells whether this read
        // depended on the shared budget at all.
        log->budget_used = b.remaining != fresh.remaining || !b.visited.empty() ||
                           b.streams_left != fresh.streams_left;
        log->pages = std::move(state.pages);
        log->page_list = std::move(state.page_list);
    }
    return result;
}

} // namespace

Fields fields_with_adopted(const Doc& doc) { return read_fields(doc, nullptr); }

Fields fields_logged(const Doc& doc, NonWidgets* known, LeafLog& log) {
    if (known == nullptr) return read_fields(doc, nullptr, nullptr, &log);
    // An object that was moved from has no Impl and starts over with an empty one.
    if (!known->impl_) known->impl_ = std::make_unique<NonWidgets::Impl>();
    return read_fields(doc, known->impl_.get(), nullptr, &log);
}

Fields fields_with_adopted(const Doc& doc, NonWidgets& known) {
    if (!known.impl_) known.impl_ = std::make_unique<NonWidgets::Impl>();
    return read_fields(doc, known.impl_.get());
}

// An entry of `widgets` that says "no widget" is taken at its word and the annotation is not
// fetched, so the index has to describe the document as it is now. Annotations missing from it are
// looked at in the usual way.
Fields fields_with_adopted(const Doc& doc, NonWidgets& known, const store::WidgetIndex& widgets) {
    if (!known.impl_) known.impl_ = std::make_unique<NonWidgets::Impl>();
    return read_fields(doc, known.impl_.get(), &widgets);
}

} // namespace quorvant_forms::read
