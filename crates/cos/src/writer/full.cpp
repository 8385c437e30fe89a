// The full rewrite: what the trailer reaches, renumbered densely from 1, one cross-reference
// section (ISO 32000-1 §7.5).

#include "quorvant_cos/writer/full.hpp"

#include <charconv>
#include <deque>
#include <string_view>
#include <unordered_set>

#include "quorvant_cos/security.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_cos/writer/xref_out.hpp"

#include <fmt/format.h>

namespace quorvant_cos::writer {

using document::Document;
using document::ObjectPtr;

namespace {

void put(std::vector<std::uint8_t>& out, std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
}

void put_uint(std::vector<std::uint8_t>& out, std::uint64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.insert(out.end(), buf, r.ptr);
}

// Both passes read every reachable object in discovery order, which can visit the object
// streams of a large file in turn over and over; with the default reader budgets each such read
// decoded its stream again. Room for the streams of any ordinary file keeps that to one decode
// per stream, still bounded for a hostile one (each budget check sums the cached streams, so the
// entry limit also bounds that work).
constexpr document::ReaderBudgets kSnapshotBudgets{.objstm_entries = 8192,
                                                   .objstm_bytes = 256u << 20};

struct Discovered {
    ObjRef old;
    bool is_stream = false;
    // The object as discovery read it, kept for writing while the retention budget lasts;
    // null once the budget is spent, and the object is read again when it is written.
    ObjectPtr kept;
};

// What the objects kept from discovery may hold in memory, by `held_bytes`: enough for every
// object of any ordinary file, so each is parsed once; past it, a hostile or huge file costs a
// second read of the rest instead of memory.
constexpr std::size_t kKeptBytes = 256u << 20;

// An estimate of the memory a parsed object holds, stream data sharing the file's buffer not
// counted.
std::size_t held_bytes(const Object& value, const bytes::SharedBuf& file) {
    std::size_t n = sizeof(Object);
    if (const auto* a = value.as_array()) {
        for (const auto& e : *a) n += held_bytes(e, file);
    } else if (const auto* d = value.as_dict()) {
        for (const auto& [k, v] : *d) n += k.size() + sizeof(std::string) + held_bytes(v, file);
    } else if (const auto* s = value.as_stream()) {
        for (const auto& [k, v] : s->dict) n += k.size() + sizeof(std::string) + held_bytes(v, file);
        if (s->data.buf() != file) n += s->data.size();
    } else if (const auto* str = value.as_string()) {
        n += str->bytes.size();
    } else if (const auto name = value.as_name()) {
        n += name->size();
    }
    return n;
}

void put_ref(std::vector<std::uint8_t>& out, const NumberMap& map, ObjRef r) {
    const auto it = map.find(ref_key(r));
    if (it == map.end()) {
        put(out, "null");
        return;
    }
    put_uint(out, it->second);
    put(out, " 0 R");
}

// Appends what `serialize(renumber(value, map), out)` appends, without building the renumbered
// copy: the same entries in the same order, a reference the map lacks as null, and a stream's
// /Length replaced in place (or appended) by the length of its data.
void write_renumbered(const Object& value, const NumberMap& map, std::vector<std::uint8_t>& out) {
    if (const auto r = value.as_ref()) {
        put_ref(out, map, *r);
    } else if (const auto* a = value.as_array()) {
        out.push_back('[');
        bool first = true;
        for (const auto& e : *a) {
            if (!first) out.push_back(' ');
            first = false;
            write_renumbered(e, map, out);
        }
        out.push_back(']');
    } else if (const auto* d = value.as_dict()) {
        put(out, "<<");
        for (const auto& [k, v] : *d) {
            write_name(k, out);
            out.push_back(' ');
            write_renumbered(v, map, out);
        }
        put(out, ">>");
    } else if (const auto* s = value.as_stream()) {
        const auto data = s->data.view();
        bool length = false;
        put(out, "<<");
        for (const auto& [k, v] : s->dict) {
            write_name(k, out);
            out.push_back(' ');
            if (k == "Length") {
                length = true;
                put_uint(out, data.size());
            } else {
                write_renumbered(v, map, out);
            }
        }
        if (!length) {
            put(out, "/Length ");
            put_uint(out, data.size());
        }
        put(out, ">>\nstream\n");
        out.insert(out.end(), data.begin(), data.end());
        put(out, "\nendstream");
    } else {
        serialize(value, out);
    }
}

std::optional<std::uint32_t> mapped(const NumberMap& map, const Object* value) {
    const auto ref = value ? value->as_ref() : std::nullopt;
    if (!ref) return std::nullopt;
    const auto it = map.find(ref_key(*ref));
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// A document whose page tree cannot be read (a damaged file that opened without it) would be
// written without pages, and the pages lost for good once the file is replaced.
quorvant_core::Result<void, CosError> check_page_tree(const Document& doc) {
    const auto root = doc.root();
    if (!root) return {};
    const auto catalog = doc.dict(Object(*root));
    if (!catalog) return std::unexpected(CosError::not_dictionary(*root));
    const Object* pages = catalog->get("Pages");
    if (pages && doc.dict(*pages)) return {};
    if (const auto r = pages ? pages->as_ref() : std::nullopt)
        return std::unexpected(CosError::not_dictionary(*r));
    return std::unexpected(CosError::syntax("the document catalog has no page tree", 0));
}

// What `write_xref_table` writes for the free head entry and objects 1 to offsets.size() in use
// at generation 0: one subsection, 20 bytes a row while offsets stay below 10^10.
void write_dense_table(std::vector<std::uint8_t>& out, const std::vector<std::uint64_t>& offsets) {
    put(out, "xref\n0 ");
    put_uint(out, offsets.size() + 1);
    put(out, "\n0000000000 65535 f \n");
    // Room for the rows and a trailer at once: growing into them copies the whole file.
    out.reserve(out.size() + 20 * offsets.size() + 4096);
    for (const std::uint64_t offset : offsets) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, offset);
        for (auto len = r.ptr - buf; len < 10; ++len) out.push_back('0');
        out.insert(out.end(), buf, r.ptr);
        put(out, " 00000 n \n");
    }
}

}  // namespace

bool trailer_key_rewritten(std::string_view key) {
    static constexpr std::string_view kKeys[] = {
        "W",    "ID",   "Info",  "Prev",   "Root",    "Size",       "Type",
        "Index", "Filter", "Length", "Encrypt", "XRefStm", "DecodeParms"};
    for (const auto k : kKeys) {
        if (k == key) return true;
    }
    return false;
}

Object renumber(const Object& value, const NumberMap& map) {
    if (const auto r = value.as_ref()) {
        const auto it = map.find(ref_key(*r));
        if (it == map.end()) return Object::null();
        return Object(ObjRef{it->second, 0});
    }
    if (const auto* a = value.as_array()) {
        Array out;
        out.reserve(a->size());
        for (const auto& e : *a) out.push_back(renumber(e, map));
        return Object(std::move(out));
    }
    if (const auto* d = value.as_dict()) {
        Dict out;
        for (const auto& [k, v] : *d) out.set(k, renumber(v, map));
        return Object(std::move(out));
    }
    if (const auto* s = value.as_stream()) {
        Dict out;
        for (const auto& [k, v] : s->dict) out.set(k, renumber(v, map));
        return Object(Stream(std::move(out), s->data));
    }
    return value;
}

quorvant_core::Result<ObjectPtr, CosError> reread(const document::ObjectReader& snapshot,
                                                 std::uint32_t num, std::uint16_t generation,
                                                 bool stream_expected) {
    (void)generation;  // lookups never compare generations
    auto obj = QV_TRY(snapshot.try_get(num));
    if (!obj || obj->is_null() || (obj->as_stream() != nullptr) != stream_expected) {
        return std::unexpected(CosError::syntax(
            fmt::format("object {} read differently while saving; nothing was written", num), 0));
    }
    return obj;
}

quorvant_core::Result<std::vector<std::uint8_t>, CosError>
write_full(const Document& doc, const WriteOptions& options) {
    if (doc.decode_limit() < Document::kMaxDecodeLimit) {
        return std::unexpected(CosError::read_only_decode_limit());
    }
    QV_TRY(check_page_tree(doc));
    Document base = doc;
    // A direct information dictionary would be dropped with the other non-reference trailer
    // values; it becomes an indirect object so that Title, Author and the rest survive.
    if (const Object* info = base.trailer().get("Info"); info && info->as_dict()) {
        Dict moved = *info->as_dict();
        const ObjRef added = base.add(Object(std::move(moved)));
        base.trailer_mut().set("Info", Object(added));
    }
    stamp_mod_date(base, options);
    const document::ObjectReader snapshot(base, kSnapshotBudgets);
    const Document& snap = snapshot.document();
    const Dict old_trailer = snap.trailer();

    // Discovery, breadth first from the trailer.
    NumberMap map;
    std::vector<Discovered> found;
    std::size_t kept_bytes = 0;
    std::deque<ObjRef> queue;
    for (const char* key : {"Root", "Info", "Encrypt"}) {
        if (const auto r = old_trailer.reference(key)) queue.push_back(*r);
    }
    const auto enqueue = [&queue](ObjRef r) { queue.push_back(r); };
    for (const auto& [k, v] : old_trailer) {
        if (!trailer_key_rewritten(k)) collect_refs(v, enqueue);
    }
    while (!queue.empty()) {
        const ObjRef r = queue.front();
        queue.pop_front();
        if (map.contains(ref_key(r))) continue;
        const ObjectPtr obj = snapshot.get(r.num);
        if (!obj || obj->is_null()) continue;
        if (found.size() >= 0xFFFFFFFEu) {
            return std::unexpected(CosError::syntax("too many objects to save", 0));
        }
        Discovered d{r, obj->as_stream() != nullptr, nullptr};
        if (kept_bytes < kKeptBytes) {
            kept_bytes += held_bytes(*obj, snap.file());
            d.kept = obj;
        }
        found.push_back(std::move(d));
        map.emplace(ref_key(r), static_cast<std::uint32_t>(found.size()));
        collect_refs(*obj, enqueue);
    }
    const auto n = static_cast<std::uint32_t>(found.size());

    std::vector<std::uint8_t> out;
    // Most of a rewrite is the file's own stream data again: room for the file's size up front
    // saves the copies of growing into it.
    if (const auto& file = snap.file()) out.reserve(file->size());
    std::string version = snap.version();
    if (options.compact && version < "1.5") version = "1.5";
    put(out, "%PDF-");
    put(out, version);
    put(out, "\n%\xE2\xE3\xCF\xD3\n");

    // Save-time handler and what must stay out of object streams.
    const bool changed = snap.security_changed();
    const auto& handler = changed ? snap.write_handler() : snap.read_handler();
    const auto encrypt_num = changed ? snap.write_encrypt_num() : snap.read_encrypt_num();
    const auto mode = changed ? security::WalkMode::EncryptChanged : security::WalkMode::Encrypt;
    std::unordered_set<std::uint64_t> closure;
    if (const auto enc = old_trailer.reference("Encrypt")) {
        std::vector<ObjRef> stack{*enc};
        while (!stack.empty()) {
            const ObjRef r = stack.back();
            stack.pop_back();
            if (!closure.insert(ref_key(r)).second) continue;
            const ObjectPtr obj = snapshot.get(r.num);
            if (obj) collect_refs(*obj, [&stack](ObjRef x) { stack.push_back(x); });
        }
    }
    std::optional<ObjRef> catalog;
    if (handler) catalog = old_trailer.reference("Root");

    // A classic table lists every object in number order, so its offsets need no map; rows are
    // only kept by number for a cross-reference stream.
    Rows rows;
    std::vector<std::uint64_t> offsets;
    if (!options.compact) offsets.reserve(n);
    struct Pending {
        std::uint32_t num;
        ObjRef old;
        ObjectPtr kept;
    };
    std::vector<Pending> pending;
    for (std::uint32_t i = 0; i < n; ++i) {
        const Discovered& d = found[i];
        const std::uint32_t num = i + 1;
        const bool direct = !options.compact || d.is_stream || closure.contains(ref_key(d.old)) ||
                            (catalog && *catalog == d.old);
        if (!direct) {
            pending.push_back({num, d.old, d.kept});
            continue;
        }
        const ObjectPtr obj =
            d.kept ? d.kept : QV_TRY(reread(snapshot, d.old.num, d.old.generation, d.is_stream));
        if (options.compact) {
            rows.insert_or_assign(num, Row::InUse{0, out.size()});
        } else {
            offsets.push_back(out.size());
        }
        if (handler && encrypt_num != d.old.num) {
            const Object value =
                security::walk(renumber(*obj, map), *handler, num, 0, mode);
            write_indirect(num, 0, value, out);
        } else {
            put_uint(out, num);
            put(out, " 0 obj\n");
            write_renumbered(*obj, map, out);
            put(out, "\nendobj\n");
        }
    }

    std::uint32_t next_stream = n + 1;
    if (!pending.empty()) {
        if (n == 0xFFFFFFFFu) return std::unexpected(CosError::syntax("too many objects to save", 0));
        ObjectStreamBatch batch;
        std::vector<std::uint8_t> bytes;
        for (const Pending& p : pending) {
            const ObjectPtr obj =
                p.kept ? p.kept : QV_TRY(reread(snapshot, p.old.num, p.old.generation, false));
            bytes.clear();
            write_renumbered(*obj, map, bytes);
            QV_TRY(batch.push(p.num, bytes, snap, next_stream, rows, out));
        }
        QV_TRY(batch.flush(snap, next_stream, rows, out));
    }

    Dict trailer;
    if (const auto r = mapped(map, old_trailer.get("Root"))) trailer.set("Root", Object(ObjRef{*r, 0}));
    if (const auto r = mapped(map, old_trailer.get("Info"))) trailer.set("Info", Object(ObjRef{*r, 0}));
    if (const Object* enc = old_trailer.get("Encrypt")) {
        if (const auto r = mapped(map, enc)) {
            trailer.set("Encrypt", Object(ObjRef{*r, 0}));
        } else if (enc->as_dict()) {
            trailer.set("Encrypt", *enc);
        }
    }
    if (const Object* id = old_trailer.get("ID")) trailer.set("ID", *id);
    for (const auto& [k, v] : old_trailer) {
        if (!trailer_key_rewritten(k)) trailer.set(k, renumber(v, map));
    }
    if (!handler) ensure_id(trailer, options.id_seed, *doc.file());

    if (options.compact) {
        if (next_stream == 0xFFFFFFFFu) {
            return std::unexpected(CosError::syntax("too many objects to save", 0));
        }
        write_xref_stream(out, 0, trailer, std::move(rows), next_stream);
    } else {
        trailer.set("Size", Object::integer(std::int64_t{n} + 1));
        const std::uint64_t x = out.size();
        write_dense_table(out, offsets);
        put(out, "trailer\n");
        write_dict(trailer, out);
        put(out, "\nstartxref\n");
        put_uint(out, x);
        put(out, "\n%%EOF\n");
    }
    // Give back room only when much of it went unused: shrinking copies the whole file.
    if (out.capacity() - out.size() > out.size() / 4) out.shrink_to_fit();
    return out;
}

}  // namespace quorvant_cos::writer
