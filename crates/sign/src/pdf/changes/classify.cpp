// Sorting the changes made after a signature into classes: facts from the signed revision
// first, then every object of the current document, then the objects that went away.

#include "quorvant_sign/pdf/changes.hpp"

#include "quorvant_annot/lookup.hpp"
#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_sign/pdf/validate.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

namespace quorvant_sign::pdf::changes {

namespace {

using quorvant_cos::Array;
using quorvant_cos::document::EntryMap;
using quorvant_cos::document::XrefEntry;

// A stream answers through its dictionary, so callers can read keys without asking which of the
// two kinds they hold. The pointer leads into the object, which must outlive it.
const Dict* dict_of(const Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

std::optional<XrefEntry> entry(const quorvant_cos::document::EntryMap& entries,
                               std::uint32_t num) {
    if (const XrefEntry* e = entries.find(num)) return *e;
    return std::nullopt;
}

// The entries of an object stream in the two revisions say the same.
bool entries_agree(const std::optional<XrefEntry>& a, const std::optional<XrefEntry>& b) {
    // Two absent entries agree; one present against one absent does not.
    if (!a || !b) return !a && !b;
    return *a == *b;
}

// The numbers Document::object_numbers gives, from an index already read: in use or in an
// object stream, merged with the edits (set ones in, freed ones out).
std::vector<std::uint32_t> numbers_of(const quorvant_cos::document::EntryMap& entries,
                                      const Doc& doc) {
    using quorvant_cos::document::Slot;
    const auto& edits = doc.edits();
    std::vector<std::uint32_t> out;
    out.reserve(entries.size() + edits.size());
    // One merge over two ascending sequences. The result ascends too, and both run and
    // removed_objects depend on that.
    auto e = edits.begin();
    const auto set = [](const Slot& slot) { return std::holds_alternative<Slot::Set>(slot.value); };
    for (const auto& [n, entry] : entries.items()) {
        // A free entry is skipped before the edits are looked at, so an edit that sets the same
        // number is still picked up by a later pass or by the closing loop.
        if (entry.is_free()) continue;
        // Edits below the next index number are objects the index lacks. Index numbers 3 and 7
        // with 5 set and 7 freed give 3 and 5.
        for (; e != edits.end() && e->first < n; ++e)
            if (set(e->second)) out.push_back(e->first);
        // An edit overrides the index entry of the same number: a set one is listed once, a freed
        // one is dropped.
        if (e != edits.end() && e->first == n) {
            if (set(e->second)) out.push_back(n);
            ++e;
            continue;
        }
        out.push_back(n);
    }
    for (; e != edits.end(); ++e)
        if (set(e->second)) out.push_back(e->first);
    return out;
}

bool is_xref_or_objstm(const Object& o) {
    const auto* s = o.as_stream();
    if (!s) return false;
    const auto type = s->dict.name("Type");
    return type == "ObjStm" || type == "XRef";
}

// An absent type compares unequal to all four names, so a dictionary without /Type fails this
// test.
bool is_sig_type(std::optional<std::string_view> type) {
    return type == "Sig" || type == "SigRef" || type == "DocTimeStamp" ||
           type == "TransformParams";
}

bool contains(const std::vector<ObjRef>& list, const ObjRef& r) {
    return std::ranges::find(list, r) != list.end();
}

} // namespace

bool same_value(const Dict& a, const Dict& b) {
    return same_entries(a.entries(), b.entries());
}

// References are not followed: two equal references match even if the object behind them changed,
// because that object is judged under its own number.
bool same_value(const Object& a, const Object& b) {
    using K = Object::Kind;
    const K ka = a.kind(), kb = b.kind();
    const bool number_a = ka == K::Integer || ka == K::Real;
    const bool number_b = kb == K::Integer || kb == K::Real;
    if (number_a && number_b) {
        if (ka == kb) return a == b;
        // Exact: the integer must be the very value of the real.
        const double real = ka == K::Real ? std::get<double>(a.value) : std::get<double>(b.value);
        const std::int64_t integer =
            ka == K::Integer ? std::get<std::int64_t>(a.value) : std::get<std::int64_t>(b.value);
        // Real 1.0 equals integer 1, while 1.5 equals no integer. The bound keeps infinity and
        // values beyond the 64-bit range away from the cast; NaN already fails the comparison with
        // its truncated self.
        return real == std::trunc(real) && std::fabs(real) < 9.2e18 &&
               static_cast<std::int64_t>(real) == integer;
    }
    if (ka != kb) return false;
    switch (ka) {
    case K::String:
        return a.as_string()->bytes == b.as_string()->bytes;
    case K::Array: {
        const auto& x = *a.as_array();
        const auto& y = *b.as_array();
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!same_value(x[i], y[i])) return false;
        return true;
    }
    case K::Dictionary:
        return same_value(*a.as_dict(), *b.as_dict());
    case K::Stream:
        return same_value(a.as_stream()->dict, b.as_stream()->dict) &&
               a.as_stream()->data == b.as_stream()->data;
    default:
        return a == b;
    }
}

// Compares position by position, so callers for whom key order must not matter pass lists that
// without has sorted.
bool same_entries(std::span<const Dict::Entry> a, std::span<const Dict::Entry> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].first != b[i].first || !same_value(a[i].second, b[i].second)) return false;
    return true;
}

// Takes the array itself or a reference to it. Elements that are not references are left out, and
// a null or non-array value gives an empty list.
std::vector<ObjRef> refs(const Doc& doc, const Object* value) {
    std::vector<ObjRef> out;
    if (!value) return out;
    const auto resolved = doc.resolve(*value);
    if (const auto* a = resolved->as_array())
        for (const Object& e : *a)
            if (const auto r = e.as_ref()) out.push_back(*r);
    return out;
}

std::optional<Dict> acroform(const Doc& doc) {
    const auto root = doc.trailer().reference("Root");
    if (!root) return std::nullopt;
    const auto catalog = doc.get(root->num);
    const Dict* cat = dict_of(*catalog);
    if (!cat) return std::nullopt;
    const Object* form = cat->get("AcroForm");
    if (!form) return std::nullopt;
    const auto resolved = doc.resolve(*form);
    // Copied, because the resolved object is held by a local handle that ends with this call.
    if (const Dict* d = dict_of(*resolved)) return *d;
    return std::nullopt;
}

// Picks the narrowest class that covers all added annotations. A signature widget alone is a
// signature, together with a text widget it is form filling, and with a link among them it is
// comments. An object that is not a dictionary counts as no widget.
std::string_view added_annots(const Doc& doc, std::span<const ObjRef> added) {
    // Reached when the list differs without gaining a reference, for example after it shrank or
    // was reordered.
    if (added.empty()) return classes::kComments;
    bool all_widgets = true;
    bool all_signatures = true;
    for (const ObjRef& r : added) {
        const auto obj = doc.get(r.num);
        const Dict* d = dict_of(*obj);
        const bool widget = d && d->name("Subtype") == "Widget";
        const bool signature = widget && d->name("FT") == "Sig";
        all_widgets = all_widgets && widget;
        all_signatures = all_signatures && signature;
    }
    if (all_signatures) return classes::kSignature;
    if (all_widgets) return classes::kFormFill;
    return classes::kComments;
}

std::string_view acroform_kind(const Doc& now, const Doc& old, const Dict& new_form,
                               const Dict* old_form) {
    std::optional<Dict> fallback;
    // A null old_form means the form of the signed revision. If that has none, an empty one stands
    // in, so a new form with any key besides /Fields and /SigFlags is form filling.
    if (!old_form) {
        fallback = acroform(old);
        if (!fallback) fallback.emplace();
        old_form = &*fallback;
    }
    static constexpr std::array<std::string_view, 2> kFieldKeys = {"Fields", "SigFlags"};
    if (!same_entries(without(new_form, kFieldKeys), without(*old_form, kFieldKeys)))
        return classes::kFormFill;
    // Only references that the signed /Fields lacks are weighed. When [5 0 R] grows to [5 0 R 9 0
    // R], the result is a signature if 9 is a signature widget and form filling otherwise.
    const auto before = refs(old, old_form->get("Fields"));
    std::vector<ObjRef> added;
    for (const ObjRef& r : refs(now, new_form.get("Fields")))
        if (!contains(before, r)) added.push_back(r);
    if (added.empty()) return classes::kSignature;
    return added_annots(now, added) == classes::kSignature ? classes::kSignature
                                                            : classes::kFormFill;
}

// Sorted by key so that same_entries can compare two results whatever order the dictionaries list
// their keys in.
std::vector<Dict::Entry> without(const Dict& dict, std::span<const std::string_view> excluded) {
    std::vector<Dict::Entry> out;
    for (const auto& e : dict)
        if (std::ranges::find(excluded, std::string_view(e.first)) == excluded.end())
            out.push_back(e);
    std::ranges::sort(out, [](const Dict::Entry& a, const Dict::Entry& b) {
        return std::string_view(a.first) < std::string_view(b.first);
    });
    return out;
}

// The comparison runs one way: keys may be added, but each signed key must survive with the same
// value. A signed catalog without readable extensions accepts anything, while one that had them
// and lost them fails.
bool extensions_kept(const Doc& now, const Doc& old, const Dict& new_catalog,
                     const Dict& old_catalog) {
    const auto read = [](const Doc& doc, const Dict& catalog) -> std::optional<Dict> {
        const Object* ext = catalog.get("Extensions");
        if (!ext) return std::nullopt;
        const auto resolved = doc.resolve(*ext);
        if (const Dict* d = dict_of(*resolved)) return *d;
        return std::nullopt;
    };
    const auto before = read(old, old_catalog);
    if (!before) return true;
    const auto after = read(now, new_catalog);
    if (!after) return false;
    return std::ranges::all_of(*before, [&](const Dict::Entry& e) {
        const Object* v = after->get(e.first);
        return v && same_value(*v, e.second);
    });
}

// Reads the signed revision alone, so one result can serve comparisons with several later
// revisions. The classifier calls this itself when it is handed no facts.
SignedFacts signed_facts(const Doc& old) {
    SignedFacts f;
    // Signed pages; a page tree that cannot be walked gives none.
    std::vector<ObjRef> pages;
    if (auto walked = quorvant_annot::lookup::page_refs(old)) pages = std::move(*walked);
    f.pages.insert(pages.begin(), pages.end());

    // Signed contents and annotation arrays.
    for (const ObjRef& p : pages) {
        const auto page = old.get(p.num);
        const Dict* d = dict_of(*page);
        if (!d) continue;
        // /Contents may name one stream or an array of streams. The reference itself is recorded
        // first, then the elements if it leads to an array; for a single stream the second step
        // adds nothing.
        if (const Object* c = d->get("Contents")) {
            if (const auto r = c->as_ref()) f.contents.insert(*r);
            for (const ObjRef& r : refs(old, c)) f.contents.insert(r);
        }
        // Only an indirect array has a number of its own to watch. An inline one changes together
        // with the page dictionary and is handled by page_change.
        if (const auto a = d->reference("Annots")) f.annot_arrays.insert(*a);
    }

    // Signed metadata.
    const auto root = old.trailer().reference("Root");
    if (root) {
        const auto catalog = old.get(root->num);
        if (const Dict* cat = dict_of(*catalog)) f.metadata = cat->reference("Metadata");
    }

    // The XFA packets that filling a form rewrites.
    if (const auto form = acroform(old)) {
        if (const Object* xfa = form->get("XFA")) {
            const auto packets = old.resolve(*xfa);
            if (const auto* a = packets->as_array()) {
                // Names and packets alternate: of [(template) 10 0 R (datasets) 11 0 R] only 11 is
                // kept. The bound on i + 1 leaves out a last name that has no partner.
                for (std::size_t i = 0; i + 1 < a->size(); i += 2) {
                    const auto name = old.resolve((*a)[i]);
                    const auto* s = name->as_string();
                    if (!s) continue;
                    const auto text = s->to_text();
                    if (text != "form" && text != "datasets") continue;
                    if (const auto r = (*a)[i + 1].as_ref()) f.xfa_packets.insert(*r);
                }
            }
        }
    }

    // The resource walk never enters the pages or the catalog.
    f.stop = f.pages;
    // The stop set has to be complete before the walk over the first page's resources begins.
    if (root) f.stop.insert(*root);
    for (const ObjRef& p : pages) signed_page_resources(old, p, f.stop, f.resources);

    f.info = old.trailer().reference("Info");
    // Read once: looking entries up one by one decodes the sections every time.
    f.entries = old.xref().to_map(old.file_bytes());
    // Entries noted here are kept from counting as carried over by read_in_place, so judge loads
    // and compares those objects.
    for (const auto& [num, e] : f.entries.items())
        if (e.in_use() && !old.entry_reads(num, e)) f.misread.insert(num);
    // Each signature is filed under the offset where its signed bytes end, the third plus the
    // fourth number: [0 840 960 240] gives 1200.
    for (const auto& field : listing::sig_fields(old)) {
        const auto sig = field.signature(old);
        if (!sig) continue;
        const auto n = listing::nums(old, *sig, "ByteRange");
        // The negated comparisons turn away NaN as well as negative numbers.
        if (!n || n->size() != 4 || !((*n)[2] >= 0) || !((*n)[3] >= 0)) continue;
        const double end = (*n)[2] + (*n)[3];
        // Keeps the cast below the unsigned 64-bit limit of about 1.84e19. Casting back then
        // rejects fractions such as 1200.5.
        if (!(end < 1.8e19)) continue;
        const auto at = static_cast<std::uint64_t>(end);
        if (static_cast<double>(at) != end) continue;
        // When two signatures end at the same offset, the first one listed keeps the place.
        if (std::ranges::none_of(f.signatures, [&](const auto& s) { return s.first == at; }))
            f.signatures.emplace_back(at, *sig);
    }
    return f;
}

// Facts and entries handed in must belong to the same two documents, as nothing here checks it.
// The initialisers build on each other (facts_ on old_, now_entries_ on now_held_, the sets on
// facts_) and run in the order the class declares the members, so that order must not be changed
// carelessly.
ChangedObjectClassifier::ChangedObjectClassifier(const Doc& current, const Doc& signed_revision,
                                                 bool certified, std::uint8_t level,
                                                 std::shared_ptr<const SignedFacts> facts,
                                                 std::shared_ptr<const EntryMap> entries)
    : now_(current), old_(signed_revision),
      facts_(facts ? std::move(facts) : std::make_shared<const SignedFacts>(signed_facts(old_))),
      // Read once: looking entries up one by one decodes the sections every time.
      now_held_(entries ? std::move(entries)
                        : std::make_shared<const EntryMap>(
                              current.xref().to_map(current.file_bytes()))),
      now_entries_(*now_held_), old_entries_(facts_->entries), certified_(certified), level_(level), pages_(facts_->pages),
      contents_(facts_->contents), annot_arrays_(facts_->annot_arrays),
      resources_(facts_->resources), metadata_(facts_->metadata), info_(facts_->info),
      xfa_packets_(facts_->xfa_packets) {
    no_xfa_packets_ = xfa_packets_.empty();
    kept_store_ = kept_security_store(now_, old_);
}

// A refusal wins over what the class alone would allow. Each class enters a list once, in the
// order first seen.
void ChangedObjectClassifier::report(std::string_view change, bool refused) {
    auto& list = !refused && validate::permitted(change, certified_, level_) ? permitted_
                                                                              : not_permitted_;
    if (std::ranges::find(list, change) == list.end()) list.push_back(change);
}

// Pairs that were already doubtful in the signed revision are passed over. Neither class reported
// here is permitted at any level, so one new pair is enough to make the whole result NotPermitted.
void ChangedObjectClassifier::unusable_entries() {
    const auto& before = old_.doubtful();
    for (const auto& pair : now_.doubtful()) {
        if (std::ranges::find(before, pair) != before.end()) continue;
        const ObjRef ref{pair.second, now_.generation(pair.second)};
        report(contents_.contains(ref) || pages_.contains(ref) ? classes::kPageContent
                                                                : classes::kOther);
    }
}

// Any difference outside /Annots, /Contents and /Resources included, is page content. Otherwise
// the annotations newly listed decide, so a page that only gains a signature widget is a signature
// change.
std::string_view ChangedObjectClassifier::page_change(const Dict& now, const Dict& old) const {
    static constexpr std::array<std::string_view, 1> kAnnots = {"Annots"};
    if (!same_entries(without(now, kAnnots), without(old, kAnnots))) return classes::kPageContent;
    const auto before = refs(old_, old.get("Annots"));
    std::vector<ObjRef> added;
    for (const ObjRef& r : refs(now_, now.get("Annots")))
        if (!contains(before, r)) added.push_back(r);
    return added_annots(now_, added);
}

// The tests run from the gravest to the mildest, so one altered key outside the list is structure
// even if the form changed as well. What passes them all, such as a new /DSS, ends as metadata.
std::string_view ChangedObjectClassifier::catalog_change(const Dict& now, const Dict& old) const {
    static constexpr std::array<std::string_view, 6> kKeys = {
        "AcroForm", "DSS", "Perms", "Metadata", "NeedsRendering", "Extensions"};
    if (!same_entries(without(now, kKeys), without(old, kKeys))) return classes::kStructure;
    if (!extensions_kept(now_, old_, now, old)) return classes::kStructure;
    const auto differs = [&](std::string_view key) {
        const Object* a = now.get(key);
        const Object* b = old.get(key);
        // A key on one side only is a difference; a key missing on both sides is none.
        if (!a || !b) return (a == nullptr) != (b == nullptr);
        return !same_value(*a, *b);
    };
    // This sees the value written in the catalog. If /AcroForm still refers to the same object,
    // nothing differs here and a change inside the form is judged under the form's own number.
    if (differs("AcroForm")) {
        const auto form = acroform(now_);
        const Dict empty;
        return acroform_kind(now_, old_, form ? *form : empty, nullptr);
    }
    if (differs("Perms")) return classes::kSignature;
    return classes::kMetadata;
}

// Removals are weighed before additions. From [4 0 R 5 0 R] to [4 0 R 6 0 R], with 5 a text note,
// the answer is comments whatever 6 is; had 5 been a widget, it would be other.
std::string_view ChangedObjectClassifier::annotation_array_change(const Array& old_array,
                                                                  const Array& new_array) const {
    std::vector<ObjRef> before;
    for (const Object& e : old_array)
        if (const auto r = e.as_ref()) before.push_back(*r);
    RefSet after;
    for (const Object& e : new_array)
        if (const auto r = e.as_ref()) after.insert(*r);
    bool removed = false;
    for (const ObjRef& r : before) {
        if (after.contains(r)) continue;
        removed = true;
        // Read from the signed revision, because the object may be gone from the current one.
        const auto obj = old_.get(r.num);
        if (const Dict* d = dict_of(*obj); d && d->name("Subtype") == "Widget")
            return classes::kOther;
    }
    if (removed) return classes::kComments;
    std::vector<ObjRef> added;
    for (const Object& e : new_array)
        if (const auto r = e.as_ref(); r && !contains(before, *r)) added.push_back(*r);
    return added_annots(now_, added);
}

// The order of the tests matters. What the signed revision says about an object is asked before
// the new dictionary's own /Type and /Subtype, so a signed page rewritten as an annotation is
// still judged as a page.
std::optional<std::string_view> ChangedObjectClassifier::change_kind(ObjRef ref, const Dict& now,
                                                                     const Object* old) const {
    // Null for a new object and also for an old one that was neither a dictionary nor a stream.
    const Dict* od = old ? dict_of(*old) : nullptr;
    const bool signed_page = pages_.contains(ref);
    if (!od) {
        if (signed_page) return classes::kPageContent;
    } else {
        if (signed_page) return page_change(now, *od);
        if (info_ == ref) return classes::kMetadata;
    }
    // An old object that was signature machinery, or none at all.
    const bool sig_like = !od || is_sig_type(od->name("Type")) || od->name("FT") == "Sig";
    // A field signed in the signed revision keeps that signature: a signed widget may not move
    // or change its look, and no field may point its /V at another dictionary (whose /Reason
    // or /M would then be shown for this signature).
    if (od && od->name("FT") == "Sig") {
        // Applies once /V leads to a dictionary, so a signature field left empty in the signed
        // revision can still be signed later.
        if (const Object* v = od->get("V"); v && dict_of(*old_.resolve(*v))) {
            if (od->name("Subtype") == "Widget" && !same_value(now, *od))
                return classes::kPageContent;
            // /V is compared as written: a reference to another object fails even if that object
            // is an identical copy.
            const Object* nv = now.get("V");
            if (!nv || !same_value(*nv, *v)) return classes::kOther;
        }
    }
    const auto type = now.name("Type");
    if (type) {
        if (is_sig_type(type)) {
            // An existing dictionary of these types falls through. If it has none of the keys
            // tested below, it ends as other.
            if (!od) return classes::kSignature;
        } else if (*type == "Page") {
            // Putting a new page into the tree also changes an existing /Pages dictionary, which
            // is classed as pages by the next test.
            return od ? page_change(now, *od) : classes::kComments;
        } else if (*type == "Pages") {
            return od ? classes::kPages : classes::kStructure;
        } else if (*type == "Catalog") {
            return od ? catalog_change(now, *od) : classes::kFormFill;
        }
    }
    if (const auto subtype = now.name("Subtype")) {
        if (*subtype == "Link") return classes::kLinks;
        if (*subtype == "Widget") {
            // A new signature widget is signature machinery only when it carries a signature or
            // shows nothing: an unsigned one with a look of its own may cover signed content.
            if (now.name("FT") == "Sig" && sig_like && (od || signed_or_unseen(now)))
                return classes::kSignature;
            // A certified document allows filling the fields it was signed with, not new ones.
            return od || !certified_ ? classes::kFormFill : classes::kOther;
        }
        // /Type is optional in annotations, so /Rect is accepted in its place.
        if (type == "Annot" || now.get("Rect")) return classes::kComments;
    }
    if (now.name("FT") == "Sig" && sig_like) return classes::kSignature;
    // Dictionaries not settled so far are told apart by their keys. /Fields has to come before
    // /DR, because a form may hold both and needs the finer answer of acroform_kind.
    if (now.get("Fields")) return acroform_kind(now_, old_, now, od);
    if (now.get("FT")) return classes::kFormFill;
    if (now.get("T") && now.get("Kids")) return classes::kFormFill;
    if (now.get("DR")) return classes::kFormFill;
    // With no known shape, a changed dictionary is other, which no level permits, while a new one
    // passes as form filling.
    return od ? classes::kOther : classes::kFormFill;
}

// Tells a harmless new signature widget from one that could draw over the page. Seen and unsigned
// means: no complete signature, no hiding flag, a /Rect with some area, and an /AP or /MK to show.
bool ChangedObjectClassifier::signed_or_unseen(const Dict& widget) const {
    if (const Object* v = widget.get("V")) {
        const auto value = now_.resolve(*v);
        if (const Dict* d = dict_of(*value); d && d->get("ByteRange") && d->get("Contents"))
            return true;
    }
    // Hidden (2) or NoView (32): never drawn.
    if (const auto flags = widget.integer("F"); flags && (*flags & (2 | 32)) != 0) return true;
    // Equal opposite sides leave no area: [100 200 100 240] has zero width.
    if (const Object* rect = widget.get("Rect")) {
        const auto r = now_.resolve(*rect);
        if (const auto* a = r->as_array(); a && a->size() == 4) {
            const auto v = quorvant_cos::object::f64s_of(*a);
            if (v.size() == 4 && (v[0] == v[2] || v[1] == v[3])) return true;
        }
    }
    return !widget.get("AP") && !widget.get("MK");
}

// A second gate for level 1, where validate::permitted accepts signature and metadata changes by
// class alone. False leaves the verdict of that function as it stands.
bool ChangedObjectClassifier::refused_at_level1(ObjRef ref, const Object& now, const Object* old,
                                                std::string_view change) const {
    if (!certified_ || level_ != 1) return false;
    const Dict* nd = dict_of(now);
    if (change == classes::kSignature) {
        // Only document timestamps: a new approval signature, or a signature field that holds
        // none, changes a document certified against any change.
        if (!nd) return false;
        // A signature dictionary of type DocTimeStamp gets past this line and, having no /FT of
        // its own, is accepted below.
        if (nd->name("Type") == "Sig") return true;
        // The catalog also comes here as a signature change when only its form gained a signature
        // field, so /Perms is compared separately: unchanged is accepted; added, dropped or
        // altered is refused.
        if (nd->name("Type") == "Catalog") {
            // A certification of its own added or changed.
            const Dict* od = old ? dict_of(*old) : nullptr;
            const Object* a = nd->get("Perms");
            const Object* b = od ? od->get("Perms") : nullptr;
            return (a == nullptr) != (b == nullptr) || (a && !same_value(*a, *b));
        }
        if (nd->name("FT") != "Sig") return false;
        // A signature field is judged by what it holds: a document timestamp is accepted, an empty
        // /V or another kind of signature is refused.
        const Object* v = nd->get("V");
        const auto value = v ? now_.resolve(*v) : nullptr;
        const Dict* sig = value ? dict_of(*value) : nullptr;
        return !sig || sig->name("Type") != "DocTimeStamp";
    }
    if (change == classes::kMetadata) {
        if (info_ == ref || metadata_ == ref) return true;
        // The catalog may gain a security store, nothing else.
        const Dict* od = old ? dict_of(*old) : nullptr;
        if (!nd || !od || nd->name("Type") != "Catalog") return false;
        static constexpr std::array<std::string_view, 2> kStore = {"DSS", "AcroForm"};
        // With the two keys set aside, a change of /Metadata, /NeedsRendering or /Extensions still
        // shows up and is refused.
        return !same_entries(without(*nd, kStore), without(*od, kStore));
    }
    return false;
}

// Says when an equal entry also means equal bytes. With 5000 signed bytes, an entry at offset 4200
// qualifies; one at 5000 does not, nor does a compressed entry.
bool ChangedObjectClassifier::read_in_place(std::uint32_t num, const XrefEntry& e) const {
    const auto* u = e.in_use();
    // An offset at or past the signed length names other bytes in the two revisions; so does
    // one the signed revision could not read from (it found the object by scanning).
    return u && u->offset < old_.file_bytes().size() && !facts_->misread.contains(num);
}

// True lets judge return before loading either version of the object. An edited object cannot
// qualify, since its edit replaces what the entry points to.
bool ChangedObjectClassifier::carried_over(std::uint32_t num, const XrefEntry* a,
                                           const XrefEntry* b) {
    if (!a || !b || now_.is_edited(num)) return false;
    if (a->in_use() && b->in_use() && *a->in_use() == *b->in_use()) return read_in_place(num, *b);
    if (!a->compressed() || !b->compressed() || !(*a->compressed() == *b->compressed()))
        return false;
    // Objects of one stream come together: its verdict is kept for the next.
    const std::uint32_t stream = a->compressed()->stream;
    // If objects 12, 13 and 14 all sit in stream 40, the first works out the verdict and the
    // others reuse it. This holds as long as neither document changes during the run.
    if (stream != last_stream_) {
        last_stream_ = stream;
        const auto before = entry(old_entries_, stream);
        last_stream_kept_ = !now_.is_edited(stream) && before &&
                            entries_agree(entry(now_entries_, stream), before) &&
                            read_in_place(stream, *before);
    }
    return last_stream_kept_;
}

std::optional<std::string_view> ChangedObjectClassifier::judge(std::uint32_t num,
                                                               const XrefEntry* a,
                                                               const XrefEntry* b) {
    // Carried over: the same cross-reference entry in both revisions, not edited since.
    if (carried_over(num, a, b)) return std::nullopt;

    // From here both versions are loaded and compared. Besides its return value, judge may set
    // refused_, which run has to read and clear after each call.
    const ObjRef ref{num, now_.generation(num)};
    const auto now = now_.get(num);
    std::shared_ptr<const Object> old;
    // A null object in the signed revision counts as missing, so the number is treated as new.
    if (auto o = old_.try_get(num); o && !(*o)->is_null()) old = *o;

    if (old && same_value(*old, *now)) {
        // The same value, but is it really where the new entry says? An entry the signed
        // revision already had, inside its bytes, names what was signed whatever it holds.
        const bool signed_entry = a && b && *a == *b && a->in_use() &&
                                  a->in_use()->offset < old_.file_bytes().size();
        // An equal value is not enough when the entry is new: one that is not exact is reported as
        // other. Edited objects are exempt, as their value comes from the edit and not from an
        // offset.
        if (!now_.is_edited(num) && !signed_entry && !now_.xref_entry_is_exact(num))
            return classes::kOther;
        return std::nullopt;
    }

    // Resources of signed pages are tested before the object's own keys. Otherwise a changed
    // resource holding a /Rect or /DR could pass as comments or form filling.
    if (const auto it = resources_.find(ref); it != resources_.end()) {
        if (it->second == ResourceRole::Reached) return classes::kPageContent;
        const Dict* nd = now->as_dict();
        const Dict* od = old ? dict_of(*old) : nullptr;
        // Outside the Reached role an object may grow but not change: << /F1 5 0 R >> may gain
        // /F2, but /F1 must stay 5 0 R. One that only grew goes on to the tests below.
        const bool grew = nd && od && std::ranges::all_of(*od, [&](const Dict::Entry& e) {
            const Object* v = nd->get(e.first);
            return v && same_value(*v, e.second);
        });
        if (!grew) return classes::kPageContent;
    }

    // Membership was settled in the constructor, so these objects skip the tests by kind.
    if (kept_store_.contains(num)) return classes::kSecurityStore;

    if (const auto* array = now->as_array()) {
        if (annot_arrays_.contains(ref)) {
            // A new array is not reported by itself; the dictionary that came to refer to it is
            // judged instead.
            if (!old) return std::nullopt;
            const auto* before = old->as_array();
            if (!before) return classes::kOther;
            return annotation_array_change(*before, *array);
        }
        return old ? std::optional(classes::kOther) : std::nullopt;
    }
    if (const auto* stream = now->as_stream()) {
        // New streams are judged through the objects that refer to them.
        if (!old) return contents_.contains(ref) ? std::optional(classes::kPageContent) : std::nullopt;
        // An object stream or cross-reference stream may give way to another stream, unless its
        // number serves as page content.
        if (is_xref_or_objstm(*old))
            return contents_.contains(ref) ? std::optional(classes::kPageContent) : std::nullopt;
        if (contents_.contains(ref)) return classes::kPageContent;
        if (stream->dict.name("Type") == "Metadata" && metadata_ == ref) {
            // Set directly, because refused_at_level1 is asked about dictionaries only.
            refused_ = certified_ && level_ == 1;
            return classes::kMetadata;
        }
        if (no_xfa_packets_) return classes::kOther;
        // Rewriting a form or datasets packet recorded from the signed form is form filling; any
        // other changed stream is other.
        return xfa_packets_.contains(ref) ? classes::kFormFill : classes::kOther;
    }
    if (const Dict* d = now->as_dict()) {
        const auto kind = change_kind(ref, *d, old.get());
        refused_ = kind && refused_at_level1(ref, *now, old.get(), *kind);
        return kind;
    }
    // Plain values such as numbers, strings and null end here: in place of a signed object they
    // are other, as new objects they are ignored.
    return old ? std::optional(classes::kOther) : std::nullopt;
}

// Catches what the loop in run cannot see, as that visits current numbers only. Signed numbers 3,
// 5 and 8 against current 3 and 8 leave 5 to report.
void ChangedObjectClassifier::removed_objects(const std::vector<std::uint32_t>& current) {
    // Both lists ascend: walk along `current` rather than search it for every signed object.
    auto here = current.begin();
    for (std::uint32_t num : numbers_of(old_entries_, old_)) {
        while (here != current.end() && *here < num) ++here;
        if (here != current.end() && *here == num) continue;
        // The generation comes from the signed revision, as do the references in the sets; freeing
        // an object can raise its generation in the current one.
        const ObjRef ref{num, old_.generation(num)};
        if (contents_.contains(ref) || pages_.contains(ref) || resources_.contains(ref)) {
            report(classes::kPageContent);
            continue;
        }
        const auto obj = old_.get(num);
        // Losing a container is no loss in itself, because the objects it carried are checked
        // under their own numbers.
        if (is_xref_or_objstm(*obj)) continue;
        report(classes::kOther);
    }
}

// Nothing stops at the first refusal, so the result names each refused class found. The permitted
// classes are returned only if no change was refused.
Modification ChangedObjectClassifier::run() {
    unusable_entries();
    const auto a = now_.trailer().get("Root");
    const auto b = old_.trailer().get("Root");
    const auto ra = a ? a->as_ref() : std::nullopt;
    const auto rb = b ? b->as_ref() : std::nullopt;
    // A catalog under a new number would be judged by judge as a new object, with nothing to
    // compare it to; the changed /Root reference is what reveals the swap.
    if ((ra || rb) && ra != rb) report(classes::kStructure);
    const auto current = numbers_of(now_entries_, now_);
    // Both indexes and the numbers ascend: their entries are found by walking along.
    const auto& now_items = now_entries_.items();
    const auto& old_items = old_entries_.items();
    refused_ = false;
    std::size_t i = 0, j = 0;
    // The cursor only moves forward, so the numbers asked for must ascend. Null means the index
    // lacks the number, as for an object that exists only in the edits.
    const auto at = [](const auto& items, std::size_t& k, std::uint32_t num) -> const XrefEntry* {
        while (k < items.size() && items[k].first < num) ++k;
        return k < items.size() && items[k].first == num ? &items[k].second : nullptr;
    };
    for (std::uint32_t num : current) {
        const XrefEntry* in_now = at(now_items, i, num);
        const XrefEntry* in_old = at(old_items, j, num);
        const auto change = judge(num, in_now, in_old);
        if (change) report(*change, refused_);
        // Cleared even when nothing was reported, so that a refusal cannot spill over to the next
        // object.
        refused_ = false;
    }
    removed_objects(current);
    if (!not_permitted_.empty()) return {Modification::Kind::NotPermitted, not_permitted_};
    return {Modification::Kind::Permitted, permitted_};
}

// An empty signed_revision gives a refusal with the unreadable class instead of an error. Null
// facts or entries are allowed and make the constructor compute them, so passing them in only
// saves work.
Modification classify_changes(const Doc& current, std::optional<Doc> signed_revision,
                              bool certified, std::uint8_t level,
                              std::shared_ptr<const SignedFacts> facts,
                              std::shared_ptr<const EntryMap> entries) {
    if (!signed_revision) return {Modification::Kind::NotPermitted, {classes::kUnreadable}};
    ChangedObjectClassifier classifier(current, *signed_revision, certified, level,
                                       std::move(facts), std::move(entries));
    return classifier.run();
}

} // namespace quorvant_sign::pdf::changes
