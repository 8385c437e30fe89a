#include "quorvant_organize/dedupe.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_core/log.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/parallel_read.hpp"
#include "quorvant_crypt/hash64.hpp"

namespace quorvant_organize::dedupe {
namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using quorvant_cos::document::ObjectPtr;
using Kind = quorvant_cos::object::ObjectKind;

constexpr const char* kTarget = "quorvant_organize::dedupe";

// Parsed values nest at most 128 deep; values built in memory deeper than this are hashed only
// down to here and never compare equal, so that no value can exhaust the stack.
constexpr unsigned kMaxDepth = 256;

std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

const Dict* dict_of(const Object& o) {
    if (const Dict* d = o.as_dict()) return d;
    if (const Stream* s = o.as_stream()) return &s->dict;
    return nullptr;
}

bool is_scalar(const Object& o) {
    switch (o.kind()) {
    case Kind::Boolean:
    case Kind::Integer:
    case Kind::Real:
    case Kind::String:
    case Kind::Name: return true;
    case Kind::Null:
    case Kind::Array:
    case Kind::Dictionary:
    case Kind::Stream:
    case Kind::Reference: return false;
    }
    return false;
}

// A value read through a reference, or the value itself; `held` keeps a read object alive.
struct Resolved {
    ObjectPtr held;
    const Object* value = nullptr;
};

Resolved resolve(const Doc& doc, const Object& v) {
    if (const auto r = v.as_ref()) {
        ObjectPtr p = doc.get(r->num);
        const Object* raw = p.get();
        return {std::move(p), raw};
    }
    return {nullptr, &v};
}

ObjRef chain_end(const RefMap& map, ObjRef r) {
    for (auto it = map.find(r); it != map.end(); it = map.find(r)) r = it->second;
    return r;
}

// References as hashing and comparison see them: through the replacement map, and replaced by
// the object they lead to when that is a scalar. Reads are remembered for the call (the
// document does not change while merging), by object number as the store reads them.
class Lookup {
public:
    Lookup(const Doc& doc, const RefMap& map) : doc_(doc), map_(map) {}

    ObjRef chain_end(ObjRef r) const { return dedupe::chain_end(map_, r); }

    // The scalar the reference's chain leads to, or null when it leads elsewhere.
    const Object* scalar(ObjRef end) {
        auto [it, fresh] = scalars_.try_emplace(end.num);
        if (fresh) {
            const ObjectPtr o = doc_.get(end.num);
            if (is_scalar(*o)) it->second = *o;
        }
        return it->second ? &*it->second : nullptr;
    }

    // Records what `scalar` would find for an object already read, so it is not read again.
    void prime(std::uint32_t num, const Object& read) {
        auto [it, fresh] = scalars_.try_emplace(num);
        if (fresh && is_scalar(read)) it->second = read;
    }

private:
    const Doc& doc_;
    const RefMap& map_;
    std::unordered_map<std::uint32_t, std::optional<Object>> scalars_;
};

void feed_bytes(quorvant_crypt::SipHasher13& h, std::string_view s) {
    h.write_u64(s.size());
    h.write(bytes_of(s));
}

void feed(const Object& v, Lookup& lk, quorvant_crypt::SipHasher13& h, unsigned depth);

std::uint64_t dict_sum(const Dict& d, Lookup& lk, unsigned depth) {
    std::uint64_t sum = 0;
    for (const auto& [key, value] : d) {
        quorvant_crypt::SipHasher13 entry;
        feed_bytes(entry, key);
        feed(value, lk, entry, depth + 1);
        sum += entry.finish();  // wraps: the order of the keys does not count
    }
    return sum;
}

void feed_dict(const Dict& d, Lookup& lk, quorvant_crypt::SipHasher13& h, unsigned depth) {
    const std::uint64_t sum = dict_sum(d, lk, depth);
    h.write_u8(static_cast<std::uint8_t>(Kind::Dictionary));
    h.write_u64(d.size());
    h.write_u64(sum);
}

void feed(const Object& v, Lookup& lk, quorvant_crypt::SipHasher13& h, unsigned depth) {
    if (depth > kMaxDepth) return;
    if (const auto r = v.as_ref()) {
        const ObjRef end = lk.chain_end(*r);
        if (const Object* s = lk.scalar(end)) return feed(*s, lk, h, depth);
        h.write_u8(static_cast<std::uint8_t>(Kind::Reference));
        h.write_u32(end.num);
        h.write_u16(end.generation);
        return;
    }
    if (v.kind() == Kind::Dictionary) return feed_dict(*v.as_dict(), lk, h, depth);
    h.write_u8(static_cast<std::uint8_t>(v.kind()));
    switch (v.kind()) {
    case Kind::Null: break;
    case Kind::Boolean: h.write_u8(*v.as_bool() ? 1 : 0); break;
    case Kind::Integer: h.write_u64(static_cast<std::uint64_t>(std::get<std::int64_t>(v.value))); break;
    case Kind::Real: h.write_u64(std::bit_cast<std::uint64_t>(std::get<double>(v.value))); break;
    case Kind::String: feed_bytes(h, v.as_string()->bytes); break;
    case Kind::Name: feed_bytes(h, *v.as_name()); break;
    case Kind::Array:
        h.write_u64(v.as_array()->size());
        for (const Object& e : *v.as_array()) feed(e, lk, h, depth + 1);
        break;
    case Kind::Stream: {
        const Stream& s = *v.as_stream();
        feed_dict(s.dict, lk, h, depth);
        const auto data = s.data.view();
        h.write_u64(data.size());
        h.write(data);
        break;
    }
    case Kind::Dictionary:
    case Kind::Reference: std::unreachable();
    }
}

bool eq(const Object& a0, const Object& b0, Lookup& lk, unsigned depth) {
    if (depth > kMaxDepth) return false;
    // A reference is seen through the map, and as its object when that is a scalar.
    const Object* a = &a0;
    const Object* b = &b0;
    std::optional<ObjRef> ra, rb;
    if (const auto r = a0.as_ref()) {
        ra = lk.chain_end(*r);
        if (const Object* s = lk.scalar(*ra)) a = s, ra.reset();
    }
    if (const auto r = b0.as_ref()) {
        rb = lk.chain_end(*r);
        if (const Object* s = lk.scalar(*rb)) b = s, rb.reset();
    }
    if (ra || rb) return ra && rb && *ra == *rb;
    if (a->kind() != b->kind()) return false;
    switch (a->kind()) {
    case Kind::Null: return true;
    case Kind::Boolean: return *a->as_bool() == *b->as_bool();
    case Kind::Integer: return std::get<std::int64_t>(a->value) == std::get<std::int64_t>(b->value);
    case Kind::Real:
        return std::bit_cast<std::uint64_t>(std::get<double>(a->value)) ==
               std::bit_cast<std::uint64_t>(std::get<double>(b->value));
    case Kind::String: return a->as_string()->bytes == b->as_string()->bytes;
    case Kind::Name: return *a->as_name() == *b->as_name();
    case Kind::Array: {
        const Array& x = *a->as_array();
        const Array& y = *b->as_array();
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!eq(x[i], y[i], lk, depth + 1)) return false;
        return true;
    }
    case Kind::Dictionary:
    case Kind::Stream: {
        if (const Stream* s = a->as_stream()) {
            // Same slice of the same buffer answers without comparing the bytes.
            if (!(s->data == b->as_stream()->data)) return false;
        }
        const Dict& x = *dict_of(*a);
        const Dict& y = *dict_of(*b);
        if (x.size() != y.size()) return false;
        for (const auto& [key, value] : x) {
            const Object* other = y.get(key);
            if (!other || !eq(value, *other, lk, depth + 1)) return false;
        }
        return true;
    }
    case Kind::Reference: std::unreachable();
    }
    return false;
}

// The values of a value's direct structure, a stream's dictionary included, pushed for a walk.
void push_children(const Object& v, std::vector<const Object*>& stack) {
    if (const Array* a = v.as_array()) {
        for (const Object& e : *a) stack.push_back(&e);
    } else if (const Dict* d = dict_of(v)) {
        for (const auto& [k, e] : *d) stack.push_back(&e);
    }
}

void add_category_refs(const Doc& doc, const Object& resources, RefSet& out) {
    const Resolved res = resolve(doc, resources);
    const Dict* d = dict_of(*res.value);
    if (!d) return;
    for (const char* category : {"ExtGState", "ColorSpace", "Pattern", "Shading", "XObject", "Font"}) {
        const Object* value = d->get(category);
        if (!value) continue;
        const Resolved cat = resolve(doc, *value);
        const Dict* entries = dict_of(*cat.value);
        if (!entries) continue;
        for (const auto& [name, entry] : *entries)
            if (const auto r = entry.as_ref()) out.insert(*r);
    }
}

bool type_is(const Dict& d, std::initializer_list<std::string_view> names) {
    const auto type = d.name("Type");
    return type && std::find(names.begin(), names.end(), *type) != names.end();
}

// Objects that look like resources whoever lists them.
bool resource_like(const Object& o) {
    switch (o.kind()) {
    case Kind::Stream: return !type_is(o.as_stream()->dict, {"ObjStm", "XRef"});
    case Kind::Dictionary: {
        const Dict& d = *o.as_dict();
        return type_is(d, {"Font", "CMap", "Pattern", "Encoding", "Halftone", "ExtGState",
                           "FontDescriptor"}) ||
               d.get("ShadingType") != nullptr || d.get("FunctionType") != nullptr;
    }
    case Kind::Array: {
        const Array& a = *o.as_array();
        if (a.empty()) return false;
        const auto first = a.front().as_name();
        static constexpr std::array<std::string_view, 8> kSpaces = {
            "Lab", "CalRGB", "CalGray", "Indexed", "DeviceN", "Pattern", "ICCBased", "Separation"};
        return first && std::find(kSpaces.begin(), kSpaces.end(), *first) != kSpaces.end();
    }
    default: return false;
    }
}

// Parts of resources: an array, or a dictionary with neither /Type nor /Subtype (widths, font
// descriptors written without their type, CID system information, decode parameters). Fonts
// and images name such objects by reference; unless those copies merge too, fonts and images
// that differ only by pointing at them never would. Objects with an identity of their own
// (pages, annotations, layers, structure elements) carry a type.
bool resource_part(const Object& o) {
    if (o.as_array()) return true;
    const Dict* d = o.as_dict();
    return d && !d->get("Type") && !d->get("Subtype");
}

struct Candidate {
    ObjRef ref;
    ObjectPtr object;
    bool replaceable = false;
};

// Every reference in a value's direct structure.
void collect_refs(const Object& value, RefSet& out) {
    std::vector<const Object*> stack{&value};
    while (!stack.empty()) {
        const Object* v = stack.back();
        stack.pop_back();
        if (const auto r = v->as_ref()) out.insert(*r);
        else push_children(*v, stack);
    }
}

// The references the trailer names directly (catalog, Info, encryption dictionary): never merged
// away, since the trailer is not rewritten.
RefSet trailer_refs(const Doc& doc) {
    RefSet out;
    for (const auto& [k, v] : doc.trailer()) collect_refs(v, out);
    return out;
}

// Below this many objects, threads cost more than the parsing they share.
constexpr std::size_t kParallelFrom = 1024;

// Reads every candidate's object. Merging compares every object of a long file, so most of its
// time is parsing: spread over a few threads, each reading whole object streams. Objects edited
// in memory need no parsing, and every thread's reader copies the document's table of them: a
// document built or changed in memory is read here on this thread alone.
void read_candidates(const Doc& doc, std::vector<Candidate>& candidates) {
    std::vector<std::uint32_t> nums;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (!doc.is_edited(candidates[i].ref.num)) {
            nums.push_back(candidates[i].ref.num);
            at.push_back(i);
        }
    if (nums.size() >= kParallelFrom) {
        quorvant_cos::document::read_in_parallel(
            doc, nums, quorvant_cos::document::read_lanes(),
            [&](unsigned, std::size_t i, const ObjectPtr& object) {
                candidates[at[i]].object = object;
            });
    }
    // What a thread could not read (or all of a short list) is read here, the same way.
    for (Candidate& c : candidates)
        if (!c.object) c.object = doc.get(c.ref.num);
}

std::uint64_t candidate_hash(const Candidate& c, Lookup& lk) {
    quorvant_crypt::SipHasher13 h;
    feed(*c.object, lk, h, 0);
    return h.finish();
}

}  // namespace

void collect_resource_refs(const Doc& doc, const Object& value, RefSet& out) {
    // Only arrays and dictionaries can hold a /Resources entry further down.
    std::vector<const Object*> stack;
    auto push = [&](const Object& e) {
        if (e.as_array() || e.as_dict()) stack.push_back(&e);
    };
    auto visit_dict = [&](const Dict& d) {
        for (const auto& [key, e] : d) {
            if (key != "Resources") {
                push(e);
                continue;
            }
            if (const auto r = e.as_ref()) out.insert(*r);
            add_category_refs(doc, e, out);
        }
    };
    // A stream's own dictionary is walked; streams met as entries are not.
    if (const Stream* s = value.as_stream()) visit_dict(s->dict);
    else stack.push_back(&value);
    while (!stack.empty()) {
        const Object* v = stack.back();
        stack.pop_back();
        if (const Array* a = v->as_array()) {
            for (const Object& e : *a) push(e);
        } else if (const Dict* d = v->as_dict()) {
            visit_dict(*d);
        }
    }
}

void hash_obj(const Object& value, const Doc& doc, const RefMap& map,
              quorvant_crypt::SipHasher13& hasher) {
    Lookup lk(doc, map);
    feed(value, lk, hasher, 0);
}

bool eq_obj(const Object& a, const Object& b, const Doc& doc, const RefMap& map) {
    Lookup lk(doc, map);
    return eq(a, b, lk, 0);
}

bool contains_ref(const Object& value, const RefMap& map) {
    std::vector<const Object*> stack{&value};
    while (!stack.empty()) {
        const Object* v = stack.back();
        stack.pop_back();
        if (const auto r = v->as_ref()) {
            if (map.contains(*r)) return true;
        } else {
            push_children(*v, stack);
        }
    }
    return false;
}

Object rewrite(const Object& value, const RefMap& map) {
    Object out = value;  // stream data stays shared
    std::vector<Object*> stack{&out};
    while (!stack.empty()) {
        Object* v = stack.back();
        stack.pop_back();
        if (const auto r = v->as_ref()) {
            const ObjRef end = chain_end(map, *r);
            if (end != *r) v->value = end;
        } else if (Array* a = v->as_array_mut()) {
            for (Object& e : *a) stack.push_back(&e);
        } else {
            Dict* d = v->as_dict_mut();
            if (!d) {
                if (Stream* s = v->as_stream_mut()) d = &s->dict;
            }
            if (!d) continue;
            for (const auto& [key, e] : *d) stack.push_back(d->get_mut(key));
        }
    }
    return out;
}

Outcome dedupe_resources_measured(Doc& doc, std::span<const ObjRef> refs, bool include_existing) {
    Outcome outcome;
    // 1. The replaceable objects by number. A reference whose generation is not the object's
    // current one names no object in use (the store reads by number alone, so it would free the
    // object under another name).
    std::vector<ObjRef> sorted;
    sorted.reserve(refs.size());
    for (const ObjRef r : refs)
        if (r.generation == doc.generation(r.num)) sorted.push_back(r);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.empty()) return outcome;
    const RefSet replaceable(sorted.begin(), sorted.end());
    const RefSet pinned = trailer_refs(doc);

    std::vector<Candidate> candidates;
    if (include_existing) {
        for (const std::uint32_t num : doc.object_numbers()) {
            const ObjRef r{num, doc.generation(num)};
            if (!replaceable.contains(r)) candidates.push_back({r, nullptr, false});
        }
    }
    const std::size_t first_listed = candidates.size();
    for (const ObjRef r : sorted) candidates.push_back({r, nullptr, !pinned.contains(r)});
    read_candidates(doc, candidates);
    // The listed objects as read, for the rewrite after merging: the document does not change
    // before it, so reading them again would only parse them twice.
    std::vector<ObjectPtr> listed_objects;
    listed_objects.reserve(sorted.size());
    for (std::size_t i = first_listed; i < candidates.size(); ++i)
        listed_objects.push_back(candidates[i].object);

    // 2.–3. Resource references, then the filter: resources by shape, or listed by some
    // resources dictionary.
    RefSet listed;
    for (const Candidate& c : candidates) collect_resource_refs(doc, *c.object, listed);
    std::vector<char> keep(candidates.size());
    std::vector<std::size_t> work;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        keep[i] = resource_like(*c.object) || (listed.contains(c.ref) && !c.object->is_null());
        if (keep[i]) work.push_back(i);
    }
    // The parts that taking part objects name take part as well, in their place in the order.
    std::unordered_map<ObjRef, std::size_t> index;
    index.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) index.emplace(candidates[i].ref, i);
    RefSet named;
    while (!work.empty()) {
        const std::size_t i = work.back();
        work.pop_back();
        named.clear();
        collect_refs(*candidates[i].object, named);
        for (const ObjRef r : named) {
            const auto it = index.find(r);
            if (it == index.end() || keep[it->second]) continue;
            if (!resource_part(*candidates[it->second].object)) continue;
            keep[it->second] = true;
            work.push_back(it->second);
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (keep[i]) candidates[kept++] = std::move(candidates[i]);
    candidates.resize(kept);
    outcome.candidates = candidates.size();

    // 4. Merging passes. Groups hold candidate indices in candidate order, so the survivor is
    // the earliest equal candidate whatever the hash tables' seeds.
    RefMap map;
    Lookup lk(doc, map);
    for (const Candidate& c : candidates) lk.prime(c.ref.num, *c.object);
    for (unsigned pass = 0; pass < kMaxPasses; ++pass) {
        ++outcome.passes;
        std::unordered_map<std::uint64_t, std::vector<std::size_t>> groups;
        groups.reserve(candidates.size());
        std::uint64_t merged = 0;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const Candidate& c = candidates[i];
            if (map.contains(c.ref)) continue;
            auto& group = groups[candidate_hash(c, lk)];
            const auto same = std::find_if(group.begin(), group.end(), [&](std::size_t j) {
                return eq(*candidates[j].object, *c.object, lk, 0);
            });
            if (same != group.end() && c.replaceable) {
                map.emplace(c.ref, candidates[*same].ref);
                ++merged;
            } else {
                group.push_back(i);
            }
        }
        if (merged == 0) break;
    }
    outcome.freed = map.size();
    if (map.empty()) return outcome;
    candidates.clear();

    // 7. Rewrite the replaceable objects that refer to a merged-away one, then free those.
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const ObjRef r = sorted[i];
        if (map.contains(r)) continue;
        const Object& o = *listed_objects[i];
        if (contains_ref(o, map)) doc.set(r.num, r.generation, rewrite(o, map));
    }
    listed_objects.clear();
    // Objects this document changed outside the list may name an object that is about to be
    // freed (an import that already linked its pages into the catalog, say); a reference left
    // to a freed object would break the saved file.
    std::uint64_t outside = 0;
    for (const std::uint32_t num : doc.modified_objects()) {
        const ObjRef r{num, doc.generation(num)};
        if (replaceable.contains(r)) continue;
        const ObjectPtr o = doc.get(num);
        if (contains_ref(*o, map)) {
            doc.set(num, r.generation, rewrite(*o, map));
            ++outside;
        }
    }
    if (outside > 0)
        QV_LOG_DEBUG(kTarget, "rewrote {} changed objects outside the merged list", outside);
    for (const auto& [from, to] : map) doc.free(from.num, from.generation);
    return outcome;
}

std::uint64_t dedupe_resources(Doc& doc, std::span<const ObjRef> refs, bool include_existing) {
    return dedupe_resources_measured(doc, refs, include_existing).freed;
}

}  // namespace quorvant_organize::dedupe
