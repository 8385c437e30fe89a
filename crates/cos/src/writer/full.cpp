// The full rewrite: what the trailer reaches, renumbered densely from 1, one cross-reference
// section (ISO 32000-1 §7.5).

#include "quorvant_cos/writer/full.hpp"

#include <bit>
#include <charconv>
#include <deque>
#include <string_view>
#include <unordered_set>

#include "quorvant_cos/security.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_cos/writer/xref_out.hpp"
#include "array_walk.hpp"
#include "writer/bytes_out.hpp"

#include <fmt/format.h>

namespace quorvant_cos::writer {

using document::Document;
using document::ObjectPtr;

namespace {

using bytes_out::put;
using bytes_out::put_uint;

// Both passes read every reachable object in discovery order, which can visit the object
// streams of a large file in turn over and over; with the default reader budgets each such read
// decoded its stream again. Room for the streams of any ordinary file keeps that to one decode
// per stream, still bounded for a hostile one (each budget check sums the cached streams, so the
// entry limit also bounds that work).
constexpr document::ReaderBudgets kSnapshotBudgets{.objstm_entries = 8192,
                                                   .objstm_bytes = 256u << 20};

// An array object read straight from the file's bytes or an object stream's: it is copied item
// by item in both passes and never built (array_walk.hpp), so that an array of many small
// values takes no value slot per item, and a hostile one no more memory than its bytes.
struct ArraySource {
    bool compressed = false;
    std::uint32_t stream = 0;    // the object stream holding it (compressed)
    std::uint64_t position = 0;  // where its value starts, in the stream's data or the file
};

// Discovery reads each object and lets it go: the writing pass reads it again. Holding every
// parsed object until it is written would take memory many times the size of the file (a parsed
// dictionary holds an allocation per entry list, key and value), and memory first touched costs
// more than a second parse of objects whose object streams stay decoded in the reader's cache;
// let go, one object's memory serves the next.
struct Discovered {
    ObjRef old;
    bool is_stream = false;
    // The object as discovered, while the kept ones fit kKeptBytes; the rest are read again
    // when written, so a file of any size is never held whole in memory.
    ObjectPtr kept;
    // Set for an array copied from its bytes (kept is then null).
    std::optional<ArraySource> array;
};

// Most documents' parsed objects fit in this, and then none is parsed twice.
constexpr std::size_t kKeptBytes = 48u << 20;

void put_ref(std::vector<std::uint8_t>& out, const NumberMap& map, ObjRef r) {
    const std::uint32_t num = map.get(ref_key(r));
    if (num == 0) {
        put(out, "null");
        return;
    }
    put_uint(out, num);
    put(out, " 0 R");
}

// The file being written: bytes gathered in `buf`, sent on to the sink (when there is one) in
// pieces, so that the buffer's memory is used again for the next piece instead of the whole
// file being held at once.
struct Output {
    // Bytes gathered before they go to the sink; a large stream's data goes on directly.
    static constexpr std::size_t kPiece = 64u << 10;

    std::vector<std::uint8_t>& buf;
    ByteSink* sink = nullptr;
    std::uint64_t base = 0;  // the offset in the file of buf's first byte

    std::uint64_t offset() const { return base + buf.size(); }
    void drain() {
        if (!sink || buf.empty()) return;
        sink->write(buf);
        base += buf.size();
        buf.clear();
    }
    // Between objects: hands a full piece on.
    void piece_done() {
        if (buf.size() >= kPiece) drain();
    }
    void data(std::span<const std::uint8_t> bytes) {
        if (!sink || bytes.size() < kPiece) {
            buf.insert(buf.end(), bytes.begin(), bytes.end());
            return;
        }
        drain();
        sink->write(bytes);
        base += bytes.size();
    }
};

// Appends what `serialize(renumber(value, map), out)` appends, without building the renumbered
// copy: the same entries in the same order, a reference the map lacks as null, and a stream's
// /Length replaced in place (or appended) by the length of its data.
// Stream data goes through `file` when given (whose buffer is `out`).
void write_renumbered(const Object& value, const NumberMap& map, std::vector<std::uint8_t>& out,
                      Output* file = nullptr) {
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
        if (file) {
            file->data(data);
        } else {
            out.insert(out.end(), data.begin(), data.end());
        }
        put(out, "\nendstream");
    } else {
        serialize(value, out);
    }
}

// The array the reader would give for `num`, read where it reads first: the file position or
// object-stream row its entry names, when the value there is an array. Nothing for an edited
// object, a file encrypted when read or when written (its strings change on the way) or any
// other value: those go through the reader. A walk that fails at a file position goes through
// the reader too, which may find the object elsewhere.
std::optional<ArraySource> array_source(const Document& snap, std::uint32_t num) {
    if (snap.read_handler() || snap.write_handler() || snap.is_edited(num)) return std::nullopt;
    const auto entry = snap.xref().lookup(num, snap.file_bytes());
    if (!entry) return std::nullopt;
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    ArraySource source;
    std::shared_ptr<const document::ObjStm> os;
    if (const auto* c = entry->compressed()) {
        auto got = snap.objstm(c->stream);
        if (!got) return std::nullopt;
        os = std::move(*got);
        // The row the reader takes: the one the entry names when it holds `num`, else the
        // first that does.
        const document::ObjStmEntry* row = nullptr;
        if (c->index < os->rows.size() && os->rows[c->index].valid &&
            os->rows[c->index].num == num) {
            row = &os->rows[c->index];
        } else {
            for (const auto& r : os->rows) {
                if (r.valid && r.num == num) {
                    row = &r;
                    break;
                }
            }
        }
        if (!row || !os->data) return std::nullopt;
        bytes = std::span<const std::uint8_t>(*os->data);
        at = static_cast<std::size_t>(std::min<std::uint64_t>(row->position, bytes.size()));
        source = {true, c->stream, at};
    } else if (const auto* u = entry->in_use()) {
        bytes = snap.file_bytes();
        if (u->offset > bytes.size()) return std::nullopt;
        const auto offset = static_cast<std::size_t>(u->offset);
        const auto header = parser::indirect_header_at(bytes, offset);
        if (!header || header->num != num) return std::nullopt;
        // The value starts where the header's read ends, after "N G obj".
        parser::Lexer lx(bytes, offset);
        lx.skip_ws();
        (void)lx.token();
        lx.skip_ws();
        (void)lx.token();
        if (!lx.eat_keyword("obj")) return std::nullopt;
        at = lx.pos;
        source = {false, 0, at};
    } else {
        return std::nullopt;
    }
    parser::Lexer probe(bytes, at);
    probe.skip_ws();
    if (probe.pos >= bytes.size() || bytes[probe.pos] != '[') return std::nullopt;
    return source;
}

// Walks the array at `source` from a fresh read of its bytes; false when it does not read whole.
bool walk_array(const document::ObjectReader& snapshot, const ArraySource& source,
                parser::ArrayEvents& events) {
    const Document& snap = snapshot.document();
    const auto walk = [&](std::span<const std::uint8_t> bytes) {
        if (source.position > bytes.size()) return false;
        parser::Lexer lx(bytes, static_cast<std::size_t>(source.position));
        return parser::walk_object(lx, 0, events).has_value();
    };
    if (!source.compressed) return walk(snap.file_bytes());
    bool ok = false;
    if (auto os = snap.objstm(source.stream); os && (*os)->data) {
        ok = walk(std::span<const std::uint8_t>(*(*os)->data));
    }
    // A read through the reader keeps its cache of decoded object streams within its budget;
    // the stream's own object is at hand.
    (void)snapshot.try_get(source.stream);
    return ok;
}

// The references of an array's items in the order collect_refs visits the built array.
struct RefEvents final : parser::ArrayEvents {
    std::vector<ObjRef>& refs;
    explicit RefEvents(std::vector<ObjRef>& r) : refs(r) {}
    void open() override {}
    void item(Object&& value) override {
        collect_refs(value, [this](ObjRef r) { refs.push_back(r); });
    }
    void close() override {}
};

// What write_renumbered appends for the built array.
struct WriteEvents final : parser::ArrayEvents {
    const NumberMap& map;
    std::vector<std::uint8_t>& out;
    bool first = true;  // no value yet in the innermost open array
    WriteEvents(const NumberMap& m, std::vector<std::uint8_t>& o) : map(m), out(o) {}
    void space() {
        if (!first) out.push_back(' ');
        first = false;
    }
    void open() override {
        space();
        out.push_back('[');
        first = true;
    }
    void item(Object&& value) override {
        space();
        write_renumbered(value, map, out);
    }
    void close() override {
        out.push_back(']');
        first = false;
    }
};

quorvant_core::Result<void, CosError> write_array(const document::ObjectReader& snapshot,
                                                  const Discovered& d, const NumberMap& map,
                                                  std::vector<std::uint8_t>& out) {
    const std::size_t mark = out.size();
    WriteEvents events(map, out);
    if (walk_array(snapshot, *d.array, events)) return {};
    out.resize(mark);
    return std::unexpected(CosError::syntax(
        fmt::format("object {} read differently while saving; nothing was written", d.old.num),
        0));
}

std::optional<std::uint32_t> mapped(const NumberMap& map, const Object* value) {
    const auto ref = value ? value->as_ref() : std::nullopt;
    if (!ref) return std::nullopt;
    const std::uint32_t num = map.get(ref_key(*ref));
    if (num == 0) return std::nullopt;
    return num;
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
void write_dense_table(Output& file, const std::vector<std::uint64_t>& offsets) {
    auto& out = file.buf;
    put(out, "xref\n0 ");
    put_uint(out, offsets.size() + 1);
    put(out, "\n0000000000 65535 f \n");
    // Room for the rows and a trailer at once: growing into them copies the whole file.
    if (!file.sink) out.reserve(out.size() + 20 * offsets.size() + 4096);
    for (const std::uint64_t offset : offsets) {
        if (file.sink && out.size() >= Output::kPiece) file.drain();
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, offset);
        for (auto len = r.ptr - buf; len < 10; ++len) out.push_back('0');
        out.insert(out.end(), buf, r.ptr);
        put(out, " 00000 n \n");
    }
}

}  // namespace

std::size_t NumberMap::slot(std::uint64_t key) const {
    // Fibonacci hashing: object numbers come in runs, and the multiply spreads them over the
    // table's top bits.
    const std::size_t mask = keys_.size() - 1;
    std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
    while (values_[i] != 0 && keys_[i] != key) i = (i + 1) & mask;
    return i;
}

std::uint32_t NumberMap::get(std::uint64_t key) const {
    if (size_ == 0) return 0;
    return values_[slot(key)];
}

void NumberMap::grow() {
    std::vector<std::uint64_t> keys = std::move(keys_);
    std::vector<std::uint32_t> values = std::move(values_);
    const std::size_t capacity = keys.empty() ? 64 : 2 * keys.size();
    keys_.assign(capacity, 0);
    values_.assign(capacity, 0);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (values[i] == 0) continue;
        const std::size_t at = slot(keys[i]);
        keys_[at] = keys[i];
        values_[at] = values[i];
    }
}

void NumberMap::emplace(std::uint64_t key, std::uint32_t value) {
    if (value == 0) return;
    // At most half full, so that a probe ends soon.
    if (2 * (size_ + 1) > keys_.size()) grow();
    const std::size_t at = slot(key);
    if (values_[at] != 0) return;
    keys_[at] = key;
    values_[at] = value;
    ++size_;
}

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
        const std::uint32_t num = map.get(ref_key(*r));
        if (num == 0) return Object::null();
        return Object(ObjRef{num, 0});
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

namespace {

// The full rewrite into `out`, or through it to `sink` when one is given.
quorvant_core::Result<std::uint64_t, CosError> write_full_into(const Document& doc,
                                                             const WriteOptions& options,
                                                             std::vector<std::uint8_t>& out,
                                                             ByteSink* sink) {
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
    std::vector<ObjRef> array_refs;
    // Numbers that read as nothing: each is read once, however many references name it (a
    // large object that fails to read, named a thousand times, would be read a thousand times).
    std::unordered_set<std::uint32_t> absent;
    while (!queue.empty()) {
        const ObjRef r = queue.front();
        queue.pop_front();
        if (map.contains(ref_key(r)) || absent.contains(r.num)) continue;
        if (auto source = array_source(snap, r.num)) {
            array_refs.clear();
            RefEvents events(array_refs);
            if (walk_array(snapshot, *source, events)) {
                if (found.size() >= 0xFFFFFFFEu) {
                    return std::unexpected(CosError::syntax("too many objects to save", 0));
                }
                found.push_back({r, false, nullptr, *source});
                map.emplace(ref_key(r), static_cast<std::uint32_t>(found.size()));
                queue.insert(queue.end(), array_refs.begin(), array_refs.end());
                continue;
            }
            // An object-stream member is read from its row alone, so the reader fails on it
            // the same way: without building what it would have read up to the failure.
            if (source->compressed) {
                absent.insert(r.num);
                continue;
            }
        }
        const ObjectPtr obj = snapshot.get(r.num);
        if (!obj || obj->is_null()) {
            absent.insert(r.num);
            continue;
        }
        if (found.size() >= 0xFFFFFFFEu) {
            return std::unexpected(CosError::syntax("too many objects to save", 0));
        }
        ObjectPtr keep;
        if (kept_bytes < kKeptBytes) {
            kept_bytes += document::owned_bytes(*obj, snap.file()) + 64;
            keep = obj;
        }
        found.push_back({r, obj->as_stream() != nullptr, std::move(keep), std::nullopt});
        map.emplace(ref_key(r), static_cast<std::uint32_t>(found.size()));
        collect_refs(*obj, enqueue);
    }
    const auto n = static_cast<std::uint32_t>(found.size());

    Output file{out, sink};
    if (sink) {
        out.reserve(2 * Output::kPiece);
    } else if (const auto& bytes = snap.file()) {
        // Most of a rewrite is the file's own stream data again: room for the file's size up
        // front saves the copies of growing into it.
        out.reserve(bytes->size());
    }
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
        const Discovered* found;
    };
    std::vector<Pending> pending;
    for (std::uint32_t i = 0; i < n; ++i) {
        const Discovered& d = found[i];
        const std::uint32_t num = i + 1;
        const bool direct = !options.compact || d.is_stream || closure.contains(ref_key(d.old)) ||
                            (catalog && *catalog == d.old);
        if (!direct) {
            pending.push_back({num, &d});
            continue;
        }
        if (options.compact) {
            rows.insert_or_assign(num, Row::InUse{0, file.offset()});
        } else {
            offsets.push_back(file.offset());
        }
        if (d.array) {
            put_uint(out, num);
            put(out, " 0 obj\n");
            QV_TRY(write_array(snapshot, d, map, out));
            put(out, "\nendobj\n");
            file.piece_done();
            continue;
        }
        const ObjectPtr obj =
            d.kept ? d.kept : QV_TRY(reread(snapshot, d.old.num, d.old.generation, d.is_stream));
        if (handler && encrypt_num != d.old.num) {
            const Object value =
                security::walk(renumber(*obj, map), *handler, num, 0, mode);
            write_indirect(num, 0, value, out);
        } else {
            put_uint(out, num);
            put(out, " 0 obj\n");
            write_renumbered(*obj, map, out, &file);
            put(out, "\nendobj\n");
        }
        file.piece_done();
    }

    std::uint32_t next_stream = n + 1;
    if (!pending.empty()) {
        if (n == 0xFFFFFFFFu) return std::unexpected(CosError::syntax("too many objects to save", 0));
        ObjectStreamBatch batch;
        batch.flate_level = options.smallest ? 9 : 6;
        batch.tight = options.smallest;
        std::vector<std::uint8_t> bytes;
        for (const Pending& p : pending) {
            const Discovered& d = *p.found;
            bytes.clear();
            if (d.array) {
                QV_TRY(write_array(snapshot, d, map, bytes));
            } else {
                const ObjectPtr obj =
                    d.kept ? d.kept : QV_TRY(reread(snapshot, d.old.num, d.old.generation, false));
                write_renumbered(*obj, map, bytes);
            }
            batch.base = file.base;
            QV_TRY(batch.push(p.num, bytes, snap, next_stream, rows, out));
            file.piece_done();
        }
        batch.base = file.base;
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
        write_xref_stream(out, file.base, trailer, std::move(rows), next_stream,
                          options.smallest ? 9 : 6, options.smallest);
    } else {
        trailer.set("Size", Object::integer(std::int64_t{n} + 1));
        const std::uint64_t x = file.offset();
        write_dense_table(file, offsets);
        put(out, "trailer\n");
        write_dict(trailer, out);
        put(out, "\nstartxref\n");
        put_uint(out, x);
        put(out, "\n%%EOF\n");
    }
    const std::uint64_t total = file.offset();
    file.drain();
    return total;
}

}  // namespace

quorvant_core::Result<std::vector<std::uint8_t>, CosError>
write_full(const Document& doc, const WriteOptions& options) {
    std::vector<std::uint8_t> out;
    QV_TRY(write_full_into(doc, options, out, nullptr));
    // Give back room only when much of it went unused: shrinking copies the whole file.
    if (out.capacity() - out.size() > out.size() / 4) out.shrink_to_fit();
    return out;
}

quorvant_core::Result<std::uint64_t, CosError>
write_full_to(const Document& doc, const WriteOptions& options, ByteSink& sink) {
    std::vector<std::uint8_t> out;
    return write_full_into(doc, options, out, &sink);
}

}  // namespace quorvant_cos::writer
