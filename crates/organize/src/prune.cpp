/*
 * Removes entries of XObject resource dictionaries that the scanned page content does not draw.
 * prune_pages first runs a Pruner over all given pages and edits afterwards, because one
 * dictionary can serve many pages and forms. The Pruner reads Do operators, follows them into form
 * XObjects and notes the names used under a key for each dictionary. Where content is not scanned
 * or not fully read, the dictionaries it is found to draw from are marked distrusted and kept
 * whole. Running out of the walk's budget cancels the removal altogether.
 */
#include "quorvant_organize/prune.hpp"

#include <functional>
#include <memory>

#include "quorvant_content/ops.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_organize::prune {
namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using quorvant_cos::document::ObjectPtr;

// Mixes a second value into a hash so that keys for the same object but of different kinds spread
// over the table.
std::size_t mix(std::size_t seed, std::size_t v) {
    return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

const Dict* dict_of(const Object& o) {
    if (const Dict* d = o.as_dict()) return d;
    if (const Stream* s = o.as_stream()) return &s->dict;
    return nullptr;
}

// The pointer reaches into `o`, so an edit through it changes the caller's object and is valid
// only while that object lives.
Dict* dict_of_mut(Object& o) {
    if (Dict* d = o.as_dict_mut()) return d;
    if (Stream* s = o.as_stream_mut()) return &s->dict;
    return nullptr;
}

// A value read through a reference, or the value itself; `held` keeps a read object alive.
struct Resolved {
    // Null when the value was direct. `value` then points at the caller's own object, which must
    // outlive this one.
    ObjectPtr held;
    const Object* value = nullptr;
};

Resolved resolve(const Doc& doc, const Object& v) {
    if (const auto r = v.as_ref()) {
        ObjectPtr p = doc.get(r->num);
        // Taken before the move below empties `p`. The object itself stays where it is, so the
        // pointer is good for as long as `held` is.
        const Object* raw = p.get();
        return {std::move(p), raw};
    }
    return {nullptr, &v};
}

// The dictionary a value names (a stream's dictionary counts), or null.
struct ResolvedDict {
    Resolved at;
    const Dict* dict = nullptr;
};

// A null value, or one that is neither dictionary nor stream, gives a null `dict`, so lookups can
// be chained with a single check at the end. For a value read by reference, `dict` points into the
// object that `at` holds.
ResolvedDict resolve_dict(const Doc& doc, const Object* v) {
    if (!v) return {};
    ResolvedDict out{resolve(doc, *v), nullptr};
    out.dict = dict_of(*out.at.value);
    return out;
}

// Where an annotation's appearance streams lie: /N, /R and /D, each a stream or a dictionary of
// streams by state.
void appearance_streams(const Doc& doc, const Object& ap, std::vector<ObjectPtr>& out) {
    const ResolvedDict faces = resolve_dict(doc, &ap);
    if (!faces.dict) return;
    for (const char* face : {"N", "R", "D"}) {
        const Object* v = faces.dict->get(face);
        if (!v) continue;
        Resolved r = resolve(doc, *v);
        // The held pointer is what the caller receives, so only streams reached by reference are
        // collected. PDF requires streams to be indirect objects.
        if (r.value->as_stream() && r.held) {
            out.push_back(std::move(r.held));
        } else if (const Dict* states = r.value->as_dict()) {
            for (const auto& [state, s] : *states) {
                Resolved one = resolve(doc, s);
                if (one.value->as_stream() && one.held) out.push_back(std::move(one.held));
            }
        }
    }
}

}  // namespace

std::size_t OwnerHash::operator()(const Owner& o) const noexcept {
    return mix(std::hash<ObjRef>{}(o.ref), static_cast<std::size_t>(o.kind));
}

std::size_t XKeyHash::operator()(const XKey& k) const noexcept {
    return mix(std::hash<ObjRef>{}(k.ref), static_cast<std::size_t>(k.kind));
}

std::size_t FormHash::operator()(const std::pair<ObjRef, Owner>& f) const noexcept {
    return mix(std::hash<ObjRef>{}(f.first), OwnerHash{}(f.second));
}

// One decode budget serves all the forms this Pruner reads, so many small forms draw on the same
// allowance as a single large one.
Pruner::Pruner(const Doc& doc) : doc_(doc) {
    forms_decode_.limit = kFormDecodeCap;
    forms_decode_.remaining = kFormDecodeCap;
}

// Returns a copy of the XObject dictionary and a key for where it is stored. An XObject entry of
// 15 0 R is keyed as Object 15; a direct one in resources stored as object 12 as InObject 12; a
// direct one in resources written inside page 4 as InInline 4. filter_at follows the same three
// paths back.
std::optional<std::pair<Dict, XKey>> Pruner::xobjects(const Doc& doc, const Dict& resources,
                                                      const Owner& owner) {
    const Object* x = resources.get("XObject");
    if (!x) return std::nullopt;
    const ResolvedDict found = resolve_dict(doc, x);
    if (!found.dict) return std::nullopt;
    XKey key;
    if (const auto r = x->as_ref()) {
        key = {XKey::Kind::Object, *r};
    } else {
        key = {owner.kind == Owner::Kind::Object ? XKey::Kind::InObject : XKey::Kind::InInline,
               owner.ref};
    }
    return std::pair{*found.dict, key};
}

// Keeps the XObject dictionary of these resources from being filtered. Where there is none, there
// is nothing to mark.
void Pruner::distrust(const Dict& resources, const Owner& owner) {
    if (auto found = xobjects(doc_, resources, owner)) distrusted_.insert(found->second);
}

void Pruner::content(std::span<const std::uint8_t> bytes, const Dict& resources,
                     const Owner& owner, unsigned depth) {
    // These two run before the early return because fonts, patterns and masks can lead to XObject
    // dictionaries of their own even when these resources have none.
    protect_type3_resources(resources, owner);
    protect_unscanned_users(resources, owner);
    auto found = xobjects(doc_, resources, owner);
    if (!found) return;  // nothing in this content can invoke an XObject
    const auto& [xdict, key] = *found;
    // Content nested this deep is not read, so the names it uses stay unknown and its dictionary
    // is kept whole.
    if (depth > kMaxFormDepth) {
        distrusted_.insert(key);
        return;
    }
    quorvant_content::Ops ops(bytes);
    while (auto op = ops.next()) {
        if (op->name != "Do" || op->operands.empty()) continue;
        const auto name = op->operands.front().as_name();
        if (!name) continue;
        // Noted before the entry is looked at, so images and names that lead nowhere count as used
        // too. The steps after this matter only for what a form draws in turn.
        used_[key].emplace(*name);
        const Object* entry = xdict.get(*name);
        const auto ref = entry ? entry->as_ref() : std::nullopt;
        if (!ref) continue;
        const ObjectPtr form = doc_.get(ref->num);
        const Stream* stream = form->as_stream();
        if (!stream || stream->dict.name("Subtype") != "Form") continue;

        // The form's own resources, or those of the content invoking it.
        Dict form_resources = resources;
        // Owner and resources have to change together, since the owner decides the key under which
        // the form's names are noted. A form without usable resources adds its names to the
        // dictionary of the content that invokes it.
        Owner form_owner = owner;
        if (const Object* own = stream->dict.get("Resources")) {
            if (const auto own_ref = own->as_ref()) {
                const ObjectPtr target = doc_.get(own_ref->num);
                if (const Dict* d = dict_of(*target)) {
                    form_resources = *d;
                    form_owner = Owner::object(*own_ref);
                }
            } else if (const Dict* d = own->as_dict()) {
                form_resources = *d;
                form_owner = Owner::inline_in(*ref);
            }
        }
        // The pair is the key because a form that borrows its invoker's resources must be read
        // once for each of them. Adding it before the recursion also ends loops, such as a form
        // that draws itself.
        if (!forms_seen_.emplace(*ref, form_owner).second) continue;
        auto decoded =
            forms_decode_.charge(*stream, kFormDecodeCap, &Stream::decoded_within_counted);
        // A form that cannot be decoded may draw any name in its XObject dictionary, so that
        // dictionary is left whole.
        if (!decoded) {
            protect_type3_resources(form_resources, form_owner);
            distrust(form_resources, form_owner);
            continue;
        }
        content(*decoded, form_resources, form_owner, depth + 1);
    }
    // Content the tokenizer could not read completely may invoke names that it did not see but
    // a viewer would.
    if (ops.skipped() > 0 || ops.uncertain_images() > 0) distrusted_.insert(key);
}

// Type 3 glyphs are content streams of their own, and they are not scanned here. Whatever XObject
// dictionaries they could reach are marked instead.
void Pruner::protect_type3_resources(const Dict& resources, const Owner& owner) {
    if (gave_up_) return;
    const ResolvedDict fonts = resolve_dict(doc_, resources.get("Font"));
    if (!fonts.dict) return;
    // A font dictionary with more entries than the budget ends the run before the loop starts on
    // it.
    if (fonts.dict->size() > kBudget) {
        gave_up_ = true;
        return;
    }
    for (const auto& [name, value] : *fonts.dict) {
        if (gave_up_) return;
        const ResolvedDict font = resolve_dict(doc_, &value);
        if (!font.dict || font.dict->name("Subtype") != "Type3") continue;
        const Object* own = font.dict->get("Resources");
        if (own && resolve_dict(doc_, own).dict) {
            // Skipping a font met before is right only when it has its own resources. One that
            // borrows the enclosing resources has to be handled again for each set it is shown
            // with.
            if (const auto r = value.as_ref(); r && !type3_seen_.insert(*r).second) continue;
            protect_glyph_object(*own);
        } else {
            // Its glyph procedures use the resources of the content that shows the font.
            protect_unscanned(nullptr, resources, owner);
        }
    }
}

void Pruner::protect_unscanned(const Object* own_resources, const Dict& enclosing,
                               const Owner& owner) {
    if (own_resources && resolve_dict(doc_, own_resources).dict) {
        protect_glyph_object(*own_resources);
        return;
    }
    // The XObject dictionary is marked by its own key first, because one written directly in the
    // resources has no reference for the walk below to mark. The walk then covers what each
    // category refers to.
    distrust(enclosing, owner);
    for (const auto& [category, value] : enclosing) {
        if (gave_up_) return;
        protect_glyph_object(value);
    }
}

void Pruner::protect_unscanned_users(const Dict& resources, const Owner& owner) {
    // Tiling patterns and soft-mask groups draw content of their own that is never scanned;
    // like Type 3 glyphs, whatever they may invoke is spared. Each one with resources of its own
    // is walked once.
    auto spare = [&](const Object& value) {
        const ResolvedDict user = resolve_dict(doc_, &value);
        if (!user.dict || !user.at.value->as_stream()) return;
        const Object* own = user.dict->get("Resources");
        const bool has_own = own && resolve_dict(doc_, own).dict;
        if (const auto r = value.as_ref(); has_own && r && !unscanned_seen_.insert(*r).second)
            return;
        protect_unscanned(own, resources, owner);
    };
    if (const ResolvedDict patterns = resolve_dict(doc_, resources.get("Pattern")); patterns.dict) {
        for (const auto& [name, value] : *patterns.dict) {
            if (gave_up_) return;
            spare(value);
        }
    }
    if (const ResolvedDict states = resolve_dict(doc_, resources.get("ExtGState")); states.dict) {
        for (const auto& [name, value] : *states.dict) {
            if (gave_up_) return;
            const ResolvedDict gs = resolve_dict(doc_, &value);
            // resolve_dict accepts null, so a state that is no dictionary, or has no SMask
            // dictionary, ends in an empty result and no group is spared.
            const ResolvedDict mask = resolve_dict(doc_, gs.dict ? gs.dict->get("SMask") : nullptr);
            if (const Object* group = mask.dict ? mask.dict->get("G") : nullptr) spare(*group);
        }
    }
}

// Appearance streams are not scanned for names; everything reachable from their own resources is
// marked instead.
void Pruner::protect_annotations(const Object& annots) {
    const Resolved list = resolve(doc_, annots);
    const Array* items = list.value->as_array();
    if (!items) return;
    for (const Object& item : *items) {
        if (gave_up_) return;
        const ResolvedDict annot = resolve_dict(doc_, &item);
        const Object* ap = annot.dict ? annot.dict->get("AP") : nullptr;
        if (!ap) continue;
        std::vector<ObjectPtr> streams;
        appearance_streams(doc_, *ap, streams);
        for (const ObjectPtr& s : streams) {
            if (gave_up_) return;
            // An appearance without resources of its own has none: viewers do not lend it the
            // page's.
            const Object* own = s->as_stream()->dict.get("Resources");
            if (own && resolve_dict(doc_, own).dict) protect_glyph_object(*own);
        }
    }
}

// Uses a list of pending references in place of recursion, so a long chain of objects cannot
// exhaust the call stack. `o` holds each object while the raw pointers of its walk are in use.
void Pruner::protect_glyph_object(const Object& start) {
    std::vector<ObjRef> pending;
    protect_glyph_tree(start, pending);
    while (!gave_up_ && !pending.empty()) {
        const ObjRef r = pending.back();
        pending.pop_back();
        const ObjectPtr o = doc_.get(r.num);
        protect_glyph_tree(*o, pending);
    }
}

// Covers the direct values of one object. References found on the way are marked and left to the
// caller, each queued once in the Pruner's lifetime, which also ends cycles.
void Pruner::protect_glyph_tree(const Object& value, std::vector<ObjRef>& pending) {
    if (budget_ == 0) {
        gave_up_ = true;
        return;
    }
    // One unit for the object, then one for each entry of its arrays and dictionaries: an array of
    // three references costs 4, and each target not walked before costs at least 1 more.
    --budget_;
    auto charge = [&](std::size_t n) {
        // Compared before the subtraction, so the budget cannot drop below zero, and before the
        // entries are pushed, so the stack cannot outgrow it.
        if (n > budget_) {
            gave_up_ = true;
            return false;
        }
        budget_ -= static_cast<std::uint32_t>(n);
        return true;
    };
    std::vector<const Object*> stack{&value};
    while (!stack.empty()) {
        const Object* v = stack.back();
        stack.pop_back();
        if (const auto r = v->as_ref()) {
            // The walk cannot tell what part the object plays: an XObject dictionary itself,
            // resources that contain one, or a form with resources written inside it. Marking all
            // three keys covers each case.
            distrusted_.insert({XKey::Kind::Object, *r});
            distrusted_.insert({XKey::Kind::InObject, *r});
            distrusted_.insert({XKey::Kind::InInline, *r});
            if (walked_.insert(*r).second) pending.push_back(*r);
        } else if (const Array* a = v->as_array()) {
            if (!charge(a->size())) return;
            for (const Object& e : *a) stack.push_back(&e);
        } else if (const Dict* d = dict_of(*v)) {
            if (!charge(d->size())) return;
            for (const auto& [k, e] : *d) stack.push_back(&e);
        }
    }
}

// One part that fails to decode fails the whole, because names drawn in it would otherwise be
// missed.
quorvant_core::Result<std::vector<std::uint8_t>, quorvant_cos::CosError>
content_bytes(const Doc& doc, const Object& contents) {
    quorvant_cos::budget::DecodeBudget budget;
    auto decoded = budget.decode_contents(doc, contents);
    std::vector<std::uint8_t> out;
    for (auto& one : decoded) {
        if (!one) return std::unexpected(std::move(one.error()));
        out.insert(out.end(), one->begin(), one->end());
        // Keeps the last token of one part from joining the first of the next: a part ending in 1
        // and one starting with 2 would otherwise read as 12.
        out.push_back('\n');
    }
    return out;
}

// Collects the names first and removes them afterwards, so the dictionary does not change while it
// is being iterated.
std::size_t drop_unused(Dict& xobjects, const Names& keep) {
    std::vector<std::string> gone;
    for (const auto& [key, value] : xobjects)
        if (!keep.contains(key)) gone.push_back(key);
    for (const auto& key : gone) xobjects.remove(key);
    return gone.size();
}

// Follows the key to its dictionary inside a copy of the object, filters it there and stores the
// copy only if something was removed. The result is the number of entries taken out.
std::size_t filter_at(Doc& doc, const XKey& key, const Names& keep) {
    const ObjRef r = key.ref;
    // A reference whose generation is not the object's own names nothing in use.
    if (doc.generation(r.num) != r.generation) return 0;
    Object holder = *doc.get(r.num);
    Dict* d = dict_of_mut(holder);
    if (!d) return 0;
    Dict* target = nullptr;
    switch (key.kind) {
    case XKey::Kind::Object: target = d; break;
    case XKey::Kind::InObject: {
        Object* x = d->get_mut("XObject");
        target = x ? x->as_dict_mut() : nullptr;  // a reference has a key of its own
        break;
    }
    case XKey::Kind::InInline: {
        Object* res = d->get_mut("Resources");
        Dict* inline_res = res ? res->as_dict_mut() : nullptr;
        Object* x = inline_res ? inline_res->get_mut("XObject") : nullptr;
        target = x ? x->as_dict_mut() : nullptr;
        break;
    }
    }
    // The path can end early, for instance when Resources is missing or is a reference. Nothing is
    // changed then.
    if (!target) return 0;
    const std::size_t removed = drop_unused(*target, keep);
    // The holder's other entries and a form's stream data are stored as they were read.
    if (removed > 0) doc.set(r.num, r.generation, std::move(holder));
    return removed;
}

std::size_t prune_pages(Doc& doc, std::span<const PageResources> pages) {
    Pruner pruner(doc);
    for (const PageResources& page : pages) {
        const ObjectPtr page_object = doc.get(page.page.num);
        const Dict* page_dict = page_object->as_dict();
        if (!page_dict) continue;
        std::optional<Dict> resources;
        Owner owner;
        if (page.resources) {
            if (const auto r = page.resources->as_ref()) {
                if (const Dict* d = dict_of(*doc.get(r->num))) {
                    resources = *d;
                    owner = Owner::object(*r);
                }
            } else if (const Dict* d = page.resources->as_dict()) {
                resources = *d;
                owner = Owner::inline_in(page.page);
            }
        }
        // Appearances draw on the page whether or not it has content of its own.
        if (const Object* annots = page_dict->get("Annots")) pruner.protect_annotations(*annots);
        if (!resources) continue;
        const Object* contents = page_dict->get("Contents");
        if (!contents) continue;
        auto bytes = content_bytes(doc, *contents);
        // Unreadable content may draw any name, so its XObject dictionary is marked and kept whole
        // instead of being judged by the names other pages use.
        if (!bytes) {
            pruner.protect_type3_resources(*resources, owner);
            pruner.distrust(*resources, owner);
        } else if (!bytes->empty()) {
            pruner.content(*bytes, *resources, owner, 0);
        }
    }
    // After giving up, some reachable dictionaries may not have been marked, so nothing is
    // removed, not even from those already scanned.
    if (pruner.gave_up()) return 0;
    std::size_t removed = 0;
    // Names are complete only after the last page. If page one draws Im1 and page two draws Im2
    // from a shared dictionary that also holds Im3, only Im3 goes. A dictionary without a single
    // noted name has no key here and stays as it is.
    for (const auto& [key, names] : pruner.used())
        if (!pruner.distrusted().contains(key)) removed += filter_at(doc, key, names);
    return removed;
}

}  // namespace quorvant_organize::prune
