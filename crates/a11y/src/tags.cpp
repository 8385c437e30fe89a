/*
 * Lists the tags of a structure tree, gives the text behind one tag, changes a tag's properties
 * and moves a tag among its siblings. Listing first builds the page index and reads shared
 * attribute objects ahead; slices of the tree then read both without changing them, on several
 * threads if the tree is long. The operations on single tags check them against the same element
 * listing. Edits are prepared on copies and stored at the end, so a refused change leaves the
 * document as it was. Attributes in A are split into entries with revision numbers and put
 * together again in the same order.
 */
#include "quorvant_a11y/tags.hpp"

#include <algorithm>
#include <future>
#include <iterator>
#include <system_error>
#include <map>
#include <unordered_map>

#include "quorvant_a11y/alt.hpp"
#include "quorvant_a11y/headings.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/parallel_read.hpp"
#include "quorvant_fonts/utf8.hpp"
#include "quorvant_model/page_tree.hpp"
#include "text.hpp"

namespace quorvant_a11y::tags {

namespace {

using quorvant_cos::Array;
using quorvant_cos::CosError;
using quorvant_cos::document::ObjectPtr;
using quorvant_cos::object::PdfString;
using K = TagError::Kind;

using detail::dict_like;
using detail::dict_like_mut;

// A page object listed twice is found under its last index.
std::unordered_map<ObjRef, std::size_t> page_map(const std::vector<quorvant_model::Page>& pages) {
    std::unordered_map<ObjRef, std::size_t> map;
    map.reserve(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) map.insert_or_assign(pages[i].id, i);
    return map;
}

// No page, and a page that is not in the page list, both give no index.
std::optional<std::size_t> index_in(const std::unordered_map<ObjRef, std::size_t>& map,
                                    const std::optional<ObjRef>& page) {
    if (!page) return std::nullopt;
    const auto it = map.find(*page);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// The value itself when direct, else the object it refers to (kept alive by `hold`): reading a
// direct value never copies it.
const Object* view(const Document& doc, const Object& v, ObjectPtr& hold) {
    if (!v.as_ref()) return &v;
    // The returned pointer is good just as long as hold, and is null when nothing could be
    // resolved.
    hold = doc.resolve(v);
    return hold.get();
}

// Objects read ahead by number; a reference is taken from here only when its generation is
// the object's, as `resolve` would.
using ReadAhead = std::unordered_map<std::uint32_t, ObjectPtr>;

// A hit leaves hold untouched, so the pointer then depends on the read-ahead map, which must
// outlive it. A miss or another generation falls back to the ordinary view.
const Object* view(const Document& doc, const ReadAhead& ahead, const Object& v, ObjectPtr& hold) {
    if (const auto r = v.as_ref()) {
        if (const auto it = ahead.find(r->num); it != ahead.end() && doc.generation(r->num) == r->generation)
            return it->second.get();
    }
    return view(doc, v, hold);
}

// The indirect /A values of the listed elements, read on a few threads: a long tree's
// attribute objects would otherwise each be parsed in turn on the caller's thread.
ReadAhead read_attributes(const Document& doc, const std::vector<alt::Element>& list) {
    namespace cd = quorvant_cos::document;
    // Below this number of indirect attribute values the map stays empty and view resolves them
    // one by one. Repeated numbers count here, as duplicates are removed later.
    constexpr std::size_t kWorthThreads = 256;
    std::vector<std::uint32_t> nums;
    for (const auto& e : list)
        if (const Object* a = e.dict.get("A"))
            if (const auto r = a->as_ref()) nums.push_back(r->num);
    ReadAhead got;
    if (nums.size() < kWorthThreads) return got;
    // Elements may share an attribute object; after this step a number occurs once and is read
    // once.
    std::sort(nums.begin(), nums.end());
    nums.erase(std::unique(nums.begin(), nums.end()), nums.end());
    // Results are stored by index, so they stay paired with nums in whatever order the reads
    // finish.
    std::vector<ObjectPtr> read(nums.size());
    const bool whole = cd::read_in_parallel(doc, nums, cd::read_lanes(),
                                            [&](unsigned, std::size_t i, const ObjectPtr& o) { read[i] = o; });
    if (!whole) return got;  // out of memory: each element reads its own
    got.reserve(nums.size());
    // Numbers that gave no object are left out, so a later lookup resolves them in the ordinary
    // way.
    for (std::size_t i = 0; i < nums.size(); ++i)
        if (read[i]) got.emplace(nums[i], std::move(read[i]));
    return got;
}

// Calls `fn` with each table attribute dictionary (/O /Table) of the element's /A in entry
// order until it answers true. Revision numbers are integers and so never table attributes.
template <class Fn>
void each_table_attribute(const Document& doc, const ReadAhead& ahead, const Dict& element, Fn&& fn) {
    const Object* a = element.get("A");
    if (!a) return;
    // Answers true when the search is to stop. Entries that are not table attributes answer false
    // without calling fn. The dictionary may live just as long as the local hold, so fn has to
    // copy what it wants to keep.
    const auto probe = [&](const Object& entry) {
        ObjectPtr hold;
        const Object* o = view(doc, ahead, entry, hold);
        const Dict* d = o ? dict_like(*o) : nullptr;
        return d && d->name("O") == "Table" && fn(*d);
    };
    ObjectPtr hold;
    const Object* value = view(doc, ahead, *a, hold);
    if (const Array* arr = value ? value->as_array() : nullptr) {
        for (const auto& e : *arr)
            if (probe(e)) return;
        return;
    }
    // Gets the entry as stored and not the resolved value, because probe does its own lookup.
    // There is nothing after it to stop, so the answer is not used.
    probe(*a);
}

// Matches number and generation against a fresh listing of the whole tree, so the cost grows with
// the tree and not with the tag's position.
std::optional<alt::Element> find_tag(const Document& doc, ObjRef ref) {
    for (auto& e : alt::elements(doc))
        if (e.id == ref) return std::move(e);
    return std::nullopt;
}

// The attribute dictionary of an entry when it is a table attribute (/O /Table), copied.
std::optional<Dict> table_dict(const Document& doc, const Object& o) {
    // The copy can be edited and stored in the element without changing an attribute object that
    // other elements may refer to.
    const ObjectPtr r = doc.resolve(o);
    const Dict* d = r ? dict_like(*r) : nullptr;
    if (!d || d->name("O") != "Table") return std::nullopt;
    return *d;
}

bool valid_type(std::string_view v) {
    if (v.empty() || v.size() > 127) return false;
    // The ranges are spelled out, so the locale plays no part, and a space, a slash or a byte
    // outside ASCII is refused.
    return std::all_of(v.begin(), v.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == ':' || c == '.' || c == '_' || c == '-';
    });
}

// Sets or removes `key` in the table attributes and rebuilds /A; false when a removal found
// nothing to remove, and the element is to stay as it is.
bool edit_table_attributes(const Document& doc, Dict& element, std::string_view key,
                           const std::optional<Object>& value) {
    AttributeEntries attrs = attribute_entries(doc, element);
    auto& entries = attrs.entries;
    // Runs parallel to entries: tables[i] is a copy of entry i, or empty when that entry is no
    // table attribute.
    std::vector<std::optional<Dict>> tables;
    tables.reserve(entries.size());
    for (const auto& e : entries) tables.push_back(table_dict(doc, e.object));
    if (value) {
        // The first search looks for a table attribute that already has the key, so the old value
        // is replaced where readers find it. Failing that, the first table attribute takes the new
        // key.
        std::optional<std::size_t> at;
        for (std::size_t i = 0; i < entries.size() && !at; ++i)
            if (tables[i] && tables[i]->get(key)) at = i;
        for (std::size_t i = 0; i < entries.size() && !at; ++i)
            if (tables[i]) at = i;
        if (at) {
            tables[*at]->set(key, *value);
            // An entry that was a reference becomes a direct dictionary here, so the change stays
            // with this element. Its revision number is kept.
            entries[*at].object = Object(std::move(*tables[*at]));
        } else {
            Dict fresh;
            fresh.set("O", Object::name("Table"));
            fresh.set(key, *value);
            entries.push_back({Object(std::move(fresh)), std::nullopt});
        }
    } else {
        // Removal goes through all table attributes, since a value left in a later one would
        // otherwise become the one that readers find.
        bool any = false;
        std::vector<AttributeEntry> kept;
        kept.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto& t = tables[i];
            if (!t || !t->get(key)) {
                // Entries without the key go back exactly as stored, references included.
                kept.push_back(std::move(entries[i]));
                continue;
            }
            any = true;
            t->remove(key);
            // A dictionary left with nothing but O has no attribute to give and is dropped
            // together with its revision number.
            const bool only_owner = t->empty() || (t->size() == 1 && t->get("O"));
            if (only_owner) continue;
            kept.push_back({Object(std::move(*t)), entries[i].revision});
        }
        if (!any) return false;
        entries = std::move(kept);
    }
    // An empty list removes A altogether. A single entry that was not in an array before goes back
    // as a plain value, and everything else becomes an array with each revision number right after
    // its object, such as a dictionary followed by 2.
    if (entries.empty()) {
        element.remove("A");
    } else if (entries.size() == 1 && !entries[0].revision && !attrs.was_array) {
        element.set("A", std::move(entries[0].object));
    } else {
        Array a;
        a.reserve(entries.size() * 2);
        for (auto& e : entries) {
            a.push_back(std::move(e.object));
            if (e.revision) a.push_back(Object::integer(*e.revision));
        }
        element.set("A", Object(std::move(a)));
    }
    return true;
}

const char* key_of(TagProperty p) {
    switch (p) {
    case TagProperty::Type: return "S";
    case TagProperty::Title: return "T";
    case TagProperty::ActualText: return "ActualText";
    case TagProperty::Alt: return "Alt";
    case TagProperty::Lang: return "Lang";
    case TagProperty::Summary: return "Summary";
    case TagProperty::Scope: return "Scope";
    }
    // Reached just for a value outside the enumeration; the switch covers the named ones.
    return "";
}

}  // namespace

// Nothing means the key is missing or is no string; an empty string is returned as an empty text,
// so callers can tell the two apart.
std::optional<std::string> text(const Document& doc, const Dict& dict, std::string_view key) {
    const Object* v = dict.get(key);
    if (!v) return std::nullopt;
    ObjectPtr hold;
    const Object* r = view(doc, *v, hold);
    const auto* s = r ? r->as_string() : nullptr;
    if (!s) return std::nullopt;
    return s->to_text();
}

// Splits A into entries without resolving them, so that an edit can write untouched ones back
// unchanged. The was_array flag records the original form for the same purpose.
AttributeEntries attribute_entries(const Document& doc, const Dict& element) {
    AttributeEntries out;
    const Object* a = element.get("A");
    if (!a) return out;
    const ObjectPtr r = doc.resolve(*a);
    const Array* arr = r ? r->as_array() : nullptr;
    // A single value, and also one that cannot be resolved, becomes one entry holding what A
    // itself stores.
    if (!arr) {
        out.entries.push_back({*a, std::nullopt});
        return out;
    }
    out.was_array = true;
    out.entries.reserve(arr->size());
    for (const auto& e : *arr) {
        // An integer right after an attribute object is that object's revision number.
        if (e.kind() == Object::Kind::Integer && !out.entries.empty() && !out.entries.back().revision) {
            out.entries.back().revision = *e.as_int();
            continue;
        }
        // An integer at the start, or a second one in a row, becomes an entry of its own and so is
        // not lost when the array is written back.
        out.entries.push_back({e, std::nullopt});
    }
    return out;
}

// The first table attribute that has the key decides, whatever the type of its value. The empty
// read-ahead map makes each lookup go through resolve.
std::optional<Object> table_attribute(const Document& doc, const Dict& element, std::string_view key) {
    std::optional<Object> out;
    each_table_attribute(doc, ReadAhead{}, element, [&](const Dict& d) {
        if (const Object* v = d.get(key)) out = *v;
        return out.has_value();
    });
    return out;
}

// Collects the marked content that K lists for this tag itself, in order, as pairs of page and
// number. Dictionaries that are not of type MCR, child tags among them, are passed over and not
// entered.
void direct_marks(const Document& doc, const Object& k, const std::optional<ObjRef>& page,
                  std::vector<std::pair<std::optional<ObjRef>, std::int64_t>>& out) {
    // Arrays inside /K are direct and cannot loop; the stack keeps deep nesting off the call
    // stack.
    std::vector<std::pair<const Array*, std::size_t>> stack;
    const auto take = [&](const Object& kid) {
        if (kid.kind() == Object::Kind::Integer) {
            out.emplace_back(page, *kid.as_int());
            return;
        }
        if (const auto* arr = kid.as_array()) {
            if (!arr->empty()) stack.emplace_back(arr, 0);
            return;
        }
        // Needs to last just until the end of this call, since the number and page are copied out.
        ObjectPtr held;
        const Dict* d = kid.as_dict();
        if (!d && kid.as_ref()) {
            held = doc.resolve(kid);
            d = held ? dict_like(*held) : nullptr;
        }
        if (!d || d->name("Type") != "MCR") return;
        const Object* id = d->get("MCID");
        const auto mcid = id ? id->as_int() : std::nullopt;
        if (!mcid) return;
        // A mark's own Pg goes before the tag's page; with neither, the mark is recorded without a
        // page.
        auto own = d->reference("Pg");
        out.emplace_back(own ? own : page, *mcid);
    };
    take(k);
    while (!stack.empty()) {
        auto& [arr, next] = stack.back();
        if (next >= arr->size()) {
            stack.pop_back();
            continue;
        }
        // The position is advanced before take runs, because take may push on to the stack and so
        // invalidate arr and next. The kid itself lies in the document's array and is not
        // affected.
        const Object& kid = (*arr)[next++];
        take(kid);
    }
}

namespace {

// The entry of one listed element, or none when its /S is not a name.
std::optional<TagInfo> info_of(const Document& doc, const std::unordered_map<ObjRef, std::size_t>& index,
                               const ReadAhead& attributes, const alt::Element& e) {
    const auto s = e.dict.name("S");
    if (!s) return std::nullopt;
    TagInfo info;
    info.page = index_in(index, e.page);
    // This is the name as stored in S; the role map is not applied here.
    info.tag_type = quorvant_fonts::detail::lossy_utf8(*s);
    info.title = text(doc, e.dict, "T");
    info.actual_text = text(doc, e.dict, "ActualText");
    info.alt = text(doc, e.dict, "Alt");
    info.lang = text(doc, e.dict, "Lang");
    // One pass for both keys: the first table attribute holding a key gives its value.
    bool summary_seen = false;
    // The flags record that a key was found, not that its value was usable. A Summary that is no
    // string leaves the field empty, and a later dictionary does not fill it in.
    bool scope_seen = false;
    each_table_attribute(doc, attributes, e.dict, [&](const Dict& d) {
        if (const Object* v = summary_seen ? nullptr : d.get("Summary")) {
            summary_seen = true;
            if (const auto* str = v->as_string()) info.summary = str->to_text();
        }
        if (const Object* v = scope_seen ? nullptr : d.get("Scope")) {
            scope_seen = true;
            if (auto n = v->as_name()) info.scope = quorvant_fonts::detail::lossy_utf8(*n);
        }
        // Ends the search once both keys have been met; until then further dictionaries are read
        // for the missing one.
        return summary_seen && scope_seen;
    });
    info.id = e.id;
    info.depth = e.depth;
    info.parent = e.parent;
    return info;
}

}  // namespace

std::vector<TagInfo> tags(const Document& doc) {
    namespace cd = quorvant_cos::document;
    // A long tree's entries are made in slices on a few threads (reading a document is safe
    // from several threads) and joined in listing order.
    constexpr std::size_t kWorthThreads = 4096;
    std::vector<TagInfo> out;
    const auto list = alt::elements(doc);
    if (list.empty()) return out;
    const auto index = page_map(quorvant_model::pages(doc));
    const ReadAhead attributes = read_attributes(doc, list);
    // A short list is handled as one slice on the caller's thread.
    const std::size_t slices = list.size() < kWorthThreads ? 1 : cd::read_lanes();
    std::vector<std::vector<TagInfo>> parts(slices);
    const auto fill = [&](std::size_t slice) {
        // The end of a slice is computed like the start of the next, so there are no gaps or
        // overlaps: 10 elements in 3 slices give 0 to 3, 3 to 6 and 6 to 10.
        const std::size_t from = list.size() * slice / slices;
        const std::size_t to = list.size() * (slice + 1) / slices;
        // A slice writes to its own part and to no other, so no lock is needed.
        auto& part = parts[slice];
        part.reserve(to - from);
        for (std::size_t i = from; i < to; ++i)
            if (auto info = info_of(doc, index, attributes, list[i])) part.push_back(std::move(*info));
    };
    {
        // Each future is waited for before anything it refers to goes; a failure is thrown
        // again here.
        std::vector<std::future<void>> running;
        // Slice 0 is left out because the calling thread does it itself below.
        for (std::size_t slice = 1; slice < slices; ++slice) {
            try {
                running.push_back(std::async(std::launch::async, fill, slice));
            } catch (const std::system_error&) {
                // When no thread can be started, the slice is put off and runs inside get() on the
                // calling thread.
                running.push_back(std::async(std::launch::deferred, fill, slice));
            }
        }
        fill(0);
        for (auto& r : running) r.get();
    }
    if (slices == 1) return std::move(parts[0]);
    // Elements without a name in S were left out, so the total can be smaller than the list.
    std::size_t total = 0;
    for (const auto& part : parts) total += part.size();
    out.reserve(total);
    for (auto& part : parts) std::move(part.begin(), part.end(), std::back_inserter(out));
    return out;
}

// An unknown tag is an error, while a tag without marks of its own gives an empty list.
Result<std::vector<TagContentItem>> tag_content(const Document& doc, std::uint32_t num,
                                                std::uint16_t generation) {
    const ObjRef ref{num, generation};
    const auto tag = find_tag(doc, ref);
    if (!tag) return std::unexpected(TagError::not_structure_tag(ref));
    std::vector<std::pair<std::optional<ObjRef>, std::int64_t>> pairs;
    if (const Object* k = tag->dict.get("K")) direct_marks(doc, *k, tag->page, pairs);
    std::vector<TagContentItem> out;
    // Returns before the page tree is read, which is not needed without marks.
    if (pairs.empty()) return out;
    const auto pages = quorvant_model::pages(doc);
    const auto index = page_map(pages);
    // Holds the texts of pages already read, so a page with many marks of this tag has its content
    // read once.
    std::map<std::size_t, headings::McidTexts> texts;
    out.reserve(pairs.size());
    for (const auto& [page, mcid] : pairs) {
        // A mark with an unknown page, or with no text found for it, stays in the result with its
        // number and an empty text.
        TagContentItem item{index_in(index, page), {}, mcid};
        if (item.page) {
            auto it = texts.find(*item.page);
            if (it == texts.end())
                it = texts.emplace(*item.page, headings::mcid_texts(doc, pages[*item.page].dict)).first;
            if (auto t = it->second.find(mcid); t != it->second.end()) item.text = t->second;
        }
        out.push_back(std::move(item));
    }
    return out;
}

Result<void> set_tag_property(Document& doc, std::uint32_t num, std::uint16_t generation,
                              TagProperty property, const std::optional<std::string>& value) {
    const ObjRef ref{num, generation};
    if (!find_tag(doc, ref)) return std::unexpected(TagError::not_structure_tag(ref));
    if (value && value->size() > kMaxPropertyBytes) return std::unexpected(TagError::of(K::TextTooLong));
    // An empty value means the same as none: the property is taken away. A type cannot be taken
    // away, so the next check refuses that.
    const bool removal = !value || value->empty();
    if (property == TagProperty::Type && (removal || !valid_type(*value)))
        return std::unexpected(TagError::of(K::InvalidType));

    const ObjectPtr current = doc.get(num);
    if (!current || !dict_like(*current))
        return std::unexpected(TagError::from(CosError::not_dictionary(ref)));
    // Changes go into this copy. The error returns further down leave the document untouched, as
    // nothing is stored before doc.set at the end.
    Object changed = *current;
    Dict& element = *dict_like_mut(changed);

    switch (property) {
    case TagProperty::Type: element.set("S", Object::name(*value)); break;
    case TagProperty::Title:
    case TagProperty::ActualText:
    case TagProperty::Alt:
    case TagProperty::Lang:
        if (removal) {
            element.remove(key_of(property));
        } else {
            element.set(key_of(property), Object(PdfString::text(*value)));
        }
        break;
    case TagProperty::Summary:
    case TagProperty::Scope: {
        const bool summary = property == TagProperty::Summary;
        const auto root = alt::tree_root(doc);
        const Dict role_map = root ? headings::sub(doc, *root, "RoleMap") : Dict{};
        const auto s = element.name("S");
        const std::string_view wanted = summary ? "Table" : "TH";
        // The type is compared after role mapping, so a custom type that stands for Table can have
        // a summary, and one that stands for TH a scope.
        if (!s || alt::standard(doc, role_map, *s) != wanted)
            return std::unexpected(TagError::not_applicable(summary ? "summary" : "scope", std::string(wanted)));
        // Left empty, this tells edit_table_attributes to remove the key.
        std::optional<Object> stored;
        if (!removal) {
            if (summary) {
                stored = Object(PdfString::text(*value));
            } else if (*value == "Row" || *value == "Column" || *value == "Both") {
                // Scope is stored as a name and Summary as a text string, the same kinds that
                // info_of reads back.
                stored = Object::name(*value);
            } else {
                return std::unexpected(TagError::of(K::InvalidScope));
            }
        }
        // There was nothing to remove, which counts as success; the object is not stored again.
        if (!edit_table_attributes(doc, element, key_of(property), stored)) return {};
        break;
    }
    }
    doc.set(num, generation, std::move(changed));
    return {};
}

// Reorders the parent's K so that the tag stands directly before or after the target. Both must be
// listed elements whose P names the same parent, so a tag cannot change parents this way and its P
// stays right.
Result<void> move_tag(Document& doc, ObjRef tag, ObjRef target, bool after) {
    const auto not_siblings = std::unexpected(TagError::of(K::NotSiblings));
    if (tag == target) return not_siblings;
    bool found_tag = false;
    bool found_target = false;
    for (const auto& e : alt::elements(doc)) {
        found_tag = found_tag || e.id == tag;
        found_target = found_target || e.id == target;
    }
    if (!found_tag || !found_target) return not_siblings;
    const auto parent_of = [&](ObjRef r) -> std::optional<ObjRef> {
        const ObjectPtr o = doc.get(r.num);
        const Dict* d = o ? dict_like(*o) : nullptr;
        return d ? d->reference("P") : std::nullopt;
    };
    const auto parent = parent_of(tag);
    // Tags without a P are refused too, even if both lack one.
    if (!parent || parent_of(target) != parent) return not_siblings;

    const ObjectPtr p = doc.get(parent->num);
    const Dict* pd = p ? dict_like(*p) : nullptr;
    const Object* k = pd ? pd->get("K") : nullptr;
    // There has to be an array in the parent itself; a lone kid in K has no order to change.
    const Array* kids = k ? k->as_array() : nullptr;
    if (!kids) return std::unexpected(TagError::of(K::ParentListing));
    std::optional<std::size_t> i;
    std::optional<std::size_t> j;
    std::size_t tags_seen = 0;
    std::size_t targets_seen = 0;
    for (std::size_t at = 0; at < kids->size(); ++at) {
        const auto r = (*kids)[at].as_ref();
        if (!r) continue;
        if (*r == tag) ++tags_seen, i = at;
        if (*r == target) ++targets_seen, j = at;
    }
    // Each of the two must occur exactly once, otherwise their positions would be ambiguous.
    if (tags_seen != 1 || targets_seen != 1) return std::unexpected(TagError::of(K::ParentListing));
    // This is the index after the tag has been taken out, which shifts later kids down by one. For
    // A B C D, moving B after D gives 3 + 1 - 1 = 3 and the order A C D B; moving D before B gives
    // 1 and A D B C.
    const std::size_t to = *j + (after ? 1 : 0) - (*i < *j ? 1 : 0);
    // Moving B before C gives 2 - 1 = 1, where B already is, so nothing is written.
    if (to == *i) return std::unexpected(TagError::of(K::AlreadyThere));
    Array moved = *kids;
    // Taken out before the erase, which would otherwise destroy it.
    Object taken = std::move(moved[*i]);
    moved.erase(moved.begin() + static_cast<std::ptrdiff_t>(*i));
    moved.insert(moved.begin() + static_cast<std::ptrdiff_t>(to), std::move(taken));
    auto r = doc.update_dict(parent->num, parent->generation,
                             [&](Dict& d) { d.set("K", Object(std::move(moved))); });
    if (!r) return std::unexpected(TagError::from(r.error()));
    return {};
}

}  // namespace quorvant_a11y::tags
