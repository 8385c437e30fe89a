// Access to objects through a copy's map of changed objects, and the changing operations.

#include <fmt/core.h>

#include <algorithm>

#include "document/caches.hpp"
#include "document/scan.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/read_trace.hpp"
#include "quorvant_cos/parser.hpp"

namespace quorvant_cos::document {

Document::Document()
    : endstream_(std::make_shared<parser::EndstreamOffsets>()),
      scan_index_(std::make_shared<ScanIndex>()),
      identity_(std::make_shared<const Identity>()),
      xref_(std::make_shared<const XrefIndex>()),
      revisions_(std::make_shared<const std::vector<Revision>>()),
      doubtful_(std::make_shared<const std::vector<std::pair<std::uint64_t, std::uint32_t>>>()),
      headers_(std::make_shared<const HeaderMap>()),
      repair_notes_(std::make_shared<const std::vector<std::string>>()),
      caches_(std::make_shared<Caches>()) {}

// Copying a document copies its shared pointers, so copies use one set of caches and one scan
// index until a member is replaced in one of them.
Document::Document(const Document&) = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(const Document&) = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

FileBytes Document::file_bytes() const {
    return file_ ? FileBytes(file_->data(), file_->size()) : FileBytes();
}

// Turns every read failure into Null; a caller that must tell an error from a null object uses
// try_get.
ObjectPtr Document::get(std::uint32_t num) const {
    auto r = try_get(num);
    if (!r) return std::make_shared<const Object>();
    return *r;
}

ObjectPtr Document::resolve(const object::Object& value) const {
    if (auto r = value.as_ref()) {
        // Traced before the generation is compared: the answer depends on the object's slot.
        ReadTrace::note(r->num);
        // A reference names an object by number and generation (ISO 32000-1 §7.3.10): one
        // whose generation is not the object's refers to nothing, as other readers take it.
        if (r->generation != generation(r->num)) return std::make_shared<const Object>();
        return get(r->num);
    }
    return std::make_shared<const Object>(value);
}

// Returns a copy, because the resolved object may be released when this call ends. A stream
// answers with its own dictionary.
std::optional<Dict> Document::dict(const object::Object& value) const {
    const ObjectPtr o = resolve(value);
    if (const Dict* d = o->as_dict()) return *d;
    if (const Stream* s = o->as_stream()) return s->dict;
    return std::nullopt;
}

std::optional<ObjRef> Document::root() const { return trailer_.reference("Root"); }

// An edit hides the file's entry. A freed number answers with its next generation, so after object
// 5 of generation 0 is freed this gives 1, and resolve takes an old "5 0 R" as Null.
std::uint16_t Document::generation(std::uint32_t num) const {
    if (auto it = edits_.find(num); it != edits_.end()) {
        if (const auto* s = std::get_if<Slot::Set>(&it->second.value)) return s->generation;
        return std::get<Slot::Freed>(it->second.value).next_generation;
    }
    const auto e = xref_->lookup(num, file_bytes());
    if (!e) return 0;
    if (const auto* u = e->in_use()) return u->generation;
    if (const auto* f = std::get_if<XrefEntry::Free>(&e->value)) return f->generation;
    // What is left is an entry inside an object stream, and such objects have generation 0.
    return 0;
}

// Merges the index and the edits, both walked in ascending order. With 1, 3, 5 in the index and
// edits that set 2, free 3 and set 7, the result is 1, 2, 5, 7. overlay_changes_from needs this
// order for its set difference and binary search.
std::vector<std::uint32_t> Document::object_numbers() const {
    const auto index = xref_->object_numbers(file_bytes());
    std::vector<std::uint32_t> out;
    out.reserve(index.size() + edits_.size());
    auto e = edits_.begin();
    for (std::uint32_t n : index) {
        for (; e != edits_.end() && e->first < n; ++e)
            if (std::holds_alternative<Slot::Set>(e->second.value)) out.push_back(e->first);
        if (e != edits_.end() && e->first == n) {
            if (std::holds_alternative<Slot::Set>(e->second.value)) out.push_back(n);
            ++e;
            continue;
        }
        out.push_back(n);
    }
    for (; e != edits_.end(); ++e)
        if (std::holds_alternative<Slot::Set>(e->second.value)) out.push_back(e->first);
    return out;
}

// Includes freed numbers, unlike object_numbers.
std::vector<std::uint32_t> Document::modified_objects() const {
    std::vector<std::uint32_t> out;
    out.reserve(edits_.size());
    for (const auto& [n, s] : edits_) out.push_back(n);
    return out;
}

ObjRef Document::add(object::Object value) {
    const std::uint32_t num = allocate_num();
    edits_.insert_or_assign(num, Slot{Slot::Set{0, std::make_shared<const Object>(adopt(std::move(value)))}});
    return ObjRef{num, 0};
}

void Document::set(std::uint32_t num, std::uint16_t generation, object::Object value) {
    edits_.insert_or_assign(
        num, Slot{Slot::Set{generation, std::make_shared<const Object>(adopt(std::move(value)))}});
    // Keeps later allocations above a number chosen by the caller. The largest number is kept as
    // it is, since adding one would wrap to 0.
    if (num >= next_num_) next_num_ = num == 0xffffffffU ? num : num + 1;
}

void Document::free(std::uint32_t num, std::uint16_t generation) {
    // The generation stops at 65535 instead of wrapping to 0, which would let references to
    // generation 0 match again.
    const std::uint16_t next = generation == 0xffff ? generation : static_cast<std::uint16_t>(generation + 1);
    edits_.insert_or_assign(num, Slot{Slot::Freed{next}});
}

// A stream cut from a larger buffer would keep that whole buffer alive for as long as the edit
// lives, so its range is copied out: 100 bytes of a 1 MB buffer cost 100 bytes. The opened file's
// buffer is left shared, as the document holds it anyway.
object::Object Document::adopt(object::Object value) const {
    Stream* s = value.as_stream_mut();
    if (!s) return value;
    const auto& buf = s->data.buf();
    if (!buf || buf == file_) return value;
    const std::size_t start = s->data.start(), end = s->data.end();
    const std::size_t len = end < start ? 0 : end - start;
    if (len >= buf->size()) return value;
    // A reversed range was counted as length 0 above and becomes empty data here; the iterators
    // below need start <= end <= size.
    if (end < start || end > buf->size()) {
        s->data = bytes::Bytes::from_vec({});
    } else {
        s->data = bytes::Bytes::from_vec(
            std::vector<std::uint8_t>(buf->begin() + static_cast<std::ptrdiff_t>(start),
                                      buf->begin() + static_cast<std::ptrdiff_t>(end)));
    }
    return value;
}

// Searches upward from next_num_ through 1 to 0xfffffffe, wrapping to 1. Object 0 is never a
// candidate, as it heads the free list.
std::uint32_t Document::allocate_num() {
    std::uint32_t c = next_num_ == 0 || next_num_ == 0xffffffffU ? 1 : next_num_;
    const FileBytes file = file_bytes();
    // Bounded: at most every number once before the candidate wraps back to its start.
    for (std::uint64_t tries = 0; tries < 0xfffffffeULL; ++tries) {
        // Freed numbers are still in edits_, so a number freed by an edit is not handed out again
        // while that edit stands.
        if (!edits_.contains(c) && !xref_->names(c, file)) break;
        c = c == 0xfffffffeU ? 1 : c + 1;
    }
    // c is at most 0xfffffffe, so c + 1 cannot overflow; the resulting 0xffffffff makes the next
    // search start at 1. The maximum keeps next_num_ from moving back after a wrap.
    next_num_ = std::max(next_num_, c + 1);
    return c;
}

// Builds a new list instead of appending, because copies of the document may share the old one.
void Document::note_repair(std::string note) {
    auto notes = std::make_shared<std::vector<std::string>>(*repair_notes_);
    notes->push_back(std::move(note));
    repair_notes_ = std::move(notes);
}

// Makes this document read like `other` by editing only what differs: numbers it lacks are freed,
// new or different objects are set, and the trailer is taken over last.
Result<void> Document::overlay_changes_from(const Document& other) {
    const auto a = object_numbers();
    const auto b = other.object_numbers();
    std::vector<std::uint32_t> to_free;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(to_free));
    const ObjectReader mine = object_reader();
    const ObjectReader theirs = other.object_reader();
    std::vector<std::uint32_t> changed;
    for (std::uint32_t n : b) {
        const std::uint16_t g = other.generation(n);
        // A different generation counts as a change even when the values are equal, since
        // references name both number and generation.
        if (std::binary_search(a.begin(), a.end(), n) && generation(n) == g) {
            const auto x = QV_TRY(mine.try_get(n));
            const auto y = QV_TRY(theirs.try_get(n));
            if (*x == *y) continue;
        }
        changed.push_back(n);
    }
    // Edits start only after the comparisons, so a read that fails there leaves this document as
    // it was.
    for (std::uint32_t n : to_free) {
        const std::uint16_t g = generation(n);
        edits_.insert_or_assign(n, Slot{Slot::Freed{g == 0xffff ? g : static_cast<std::uint16_t>(g + 1)}});
    }
    const ObjectReader fresh = other.object_reader();
    for (std::uint32_t n : changed) {
        const auto obj = QV_TRY(fresh.try_get(n));
        set(n, other.generation(n), *obj);
    }
    trailer_ = other.trailer_;
    return {};
}

Document Document::new_empty() {
    Document d;
    // An empty buffer rather than none: the document has a file image of zero bytes, and all its
    // objects are edits.
    d.file_ = std::make_shared<const std::vector<std::uint8_t>>();
    Dict pages;
    pages.set("Type", Object::name("Pages"));
    pages.set("Kids", Object(object::Array{}));
    pages.set("Count", Object(0));
    // The page tree is added first because the catalog needs its reference.
    const ObjRef p = d.add(Object(std::move(pages)));
    Dict catalog;
    catalog.set("Type", Object::name("Catalog"));
    catalog.set("Pages", Object(p));
    const ObjRef c = d.add(Object(std::move(catalog)));
    d.trailer_.set("Root", Object(c));
    return d;
}

// For each revision, finds the first %%EOF at or after its cross-reference section, with offsets
// shifted by header_offset_ and clamped to the file size.
std::vector<std::uint64_t> Document::revision_ends() const {
    std::vector<std::uint64_t> ends;
    const FileBytes file = file_bytes();
    for (const auto& r : *revisions_) {
        const std::uint64_t start = std::min<std::uint64_t>(file.size(), sat_add(r.xref_offset, header_offset_));
        if (file.size() - start < 5) continue;
        const std::size_t at = find_bytes(file, "%%EOF", static_cast<std::size_t>(start));
        if (at == std::string_view::npos) continue;
        std::size_t end = at + 5;
        // Takes up to two line-end bytes into the revision: a marker at 1000 followed by CR LF
        // ends at 1007.
        for (int k = 0; k < 2 && end < file.size() && (file[end] == '\r' || file[end] == '\n'); ++k)
            ++end;
        // Keeps the ends strictly ascending, so two sections that find the same marker give one
        // end.
        if (ends.empty() || end > ends.back()) ends.push_back(end);
    }
    return ends;
}

// Checks the file's own entry, ignoring edits. A missing or free entry points at nothing that
// could be wrong, so it counts as exact.
bool Document::xref_entry_is_exact(std::uint32_t num) const {
    const auto e = xref_->lookup(num, file_bytes());
    if (!e || e->is_free()) return true;
    return entry_reads(num, *e);
}

bool Document::entry_reads(std::uint32_t num, const XrefEntry& e) const {
    if (e.is_free()) return false;
    if (const auto* c = e.compressed()) {
        auto os = objstm(c->stream);
        if (!os) return false;
        const auto& rows = (*os)->rows;
        // The row at the entry's index must itself carry this number; the same object at another
        // index does not count.
        return c->index < rows.size() && rows[c->index].valid && rows[c->index].num == num;
    }
    const FileBytes file = file_bytes();
    auto at = [&](std::uint64_t o) {
        if (o >= file.size()) return false;
        // The header is compared first, so an offset that lands on another object is rejected
        // without parsing that object.
        const auto header = parser::indirect_header_at(file, static_cast<std::size_t>(o));
        if (!header || header->num != num) return false;
        auto p = parser::parse_indirect_in(file, file_, static_cast<std::size_t>(o),
                                           parser::no_length, endstream_.get());
        return p && p->first.num == num;
    };
    const std::uint64_t o = e.in_use()->offset;
    if (at(o)) return true;
    // Offsets may be counted from the file's header rather than its first byte: with the header at
    // 20, an entry of 500 is tried at 500, then at 520.
    return header_offset_ != 0 && at(sat_add(o, header_offset_));
}

}  // namespace quorvant_cos::document
