// Object loading: the shared caches, the per-thread load state, the fallbacks for damaged
// files, object streams and the cache budgets.

#include <fmt/core.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <unordered_map>

#include "document/caches.hpp"
#include "document/scan.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/read_trace.hpp"
#include "quorvant_cos/parser.hpp"

namespace quorvant_cos::document {

namespace {

// The loads in progress on this thread and the indirect /Length values met during the
// outermost one. Per thread, so the cycle check sees only this thread's loads.
struct LoadState {
    // Object numbers from the outermost load to the innermost; try_get searches it for cycles and
    // takes its size as the nesting depth.
    std::vector<std::uint32_t> loading;
    // A key with an empty value means the length was looked up and gave no integer, so the failed
    // lookup is not repeated.
    std::unordered_map<std::uint32_t, std::optional<std::int64_t>> lengths;
};
thread_local LoadState tls_load;

constexpr std::size_t kMaxNestedLoads = 32;

// Keeps the loading stack balanced on every way out, including early returns and exceptions. When
// the outermost load ends the remembered lengths go too: they are keyed by number alone and would
// otherwise be taken for those of another document or of a later edit.
class LoadGuard {
public:
    explicit LoadGuard(std::uint32_t num) { tls_load.loading.push_back(num); }
    ~LoadGuard() {
        tls_load.loading.pop_back();
        if (tls_load.loading.empty()) tls_load.lengths.clear();
    }
    LoadGuard(const LoadGuard&) = delete;
    LoadGuard& operator=(const LoadGuard&) = delete;
};

// A reader's own object cache: it reads each object once or a few times in a row.
constexpr std::size_t kReaderEntries = 127;
// 8 MiB, or 8,388,608 bytes.
constexpr std::size_t kReaderBytes = 8u << 20;
// What an entry of the object cache costs beside the object: its map and list nodes.
constexpr std::size_t kEntryBytes = 96;
// Upper bound on the rows taken from an object stream's /N, which comes from the file and sizes a
// reservation before any row has been read.
constexpr std::size_t kMaxObjstmRows = 1'000'000;

// Sticks at SIZE_MAX instead of wrapping, so an enormous total still compares as over budget.
std::size_t sat(std::size_t a, std::size_t b) {
    std::size_t r = 0;
    return __builtin_add_overflow(a, b, &r) ? SIZE_MAX : r;
}

// Charges capacity, not size, because rows are reserved from /N and may stay partly unused. Room
// for 100 rows over 4,000 data bytes counts as 6,400. The value must not change while a stream is
// cached, as the same amount is subtracted when it leaves.
std::size_t objstm_size(const ObjStm& s) {
    return sat(s.rows.capacity() * 24, s.data ? s.data->capacity() : 0);
}

// Clamps where size_t is narrower than 64 bits; a plain cast would turn a huge offset into a small
// one that looks valid.
std::size_t to_size(std::uint64_t v) {
    return v > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(v);
}

}  // namespace

// Estimates what a cached object costs by summing over its tree, saturating at each step. An array
// of three integers counts 56 + 3 * 56 = 224. Nesting deeper than 256 returns SIZE_MAX, which ends
// the recursion and carries through every enclosing sum.
std::size_t owned_bytes(const object::Object& obj, const bytes::SharedBuf& file,
                        unsigned depth) {
    if (depth > 256) return SIZE_MAX;
    // Every value occupies its slot in memory whatever its kind: an array of a million numbers
    // holds tens of megabytes although none of its elements owns a byte of its own. Counting
    // the slot keeps the cache budgets a bound on real memory.
    constexpr std::size_t kValue = 56;
    switch (obj.kind()) {
    case Object::Kind::String:
        return sat(kValue, obj.as_string()->bytes.size());
    case Object::Kind::Name:
        return sat(kValue, obj.as_name()->size());
    case Object::Kind::Array: {
        std::size_t s = kValue;
        for (const auto& e : *obj.as_array()) s = sat(s, owned_bytes(e, file, depth + 1));
        return s;
    }
    case Object::Kind::Dictionary: {
        std::size_t s = kValue;
        for (const auto& [k, v] : *obj.as_dict())
            s = sat(sat(s, k.size()), owned_bytes(v, file, depth + 1));
        return s;
    }
    case Object::Kind::Stream: {
        const Stream& st = *obj.as_stream();
        std::size_t s = kValue;
        for (const auto& [k, v] : st.dict)
            s = sat(sat(s, k.size()), owned_bytes(v, file, depth + 1));
        // Data that is a window into the file's own buffer costs nothing extra, as the document
        // holds that buffer anyway. For another buffer the window's length is charged, once its
        // bounds are known to lie inside.
        if (st.data.buf() != file) {
            const auto& b = st.data.buf();
            if (b && st.data.start() <= st.data.end() && st.data.end() <= b->size())
                s = sat(s, st.data.end() - st.data.start());
        }
        return s;
    }
    case Object::Kind::Null:
    case Object::Kind::Boolean:
    case Object::Kind::Integer:
    case Object::Kind::Real:
    case Object::Kind::Reference:
        return kValue;
    }
    return kValue;
}

// ---- scan_for through a once-built index of object headers ----

void ScanIndex::build(FileBytes file) {
    // Const readers on several threads may arrive together: one builds while the others wait, and
    // afterwards entries is read without a lock.
    std::call_once(once, [&] {
        const std::size_t n = file.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t b = file[i];
            // A number counts only at the start of the file or after white space, so "112 0 obj"
            // is not also found as object 12. The same test skips the remaining digits of a number
            // as i moves on byte by byte.
            if (b < '0' || b > '9' || (i > 0 && !is_ws(file[i - 1]))) continue;
            std::size_t p = i;
            while (p < n && file[p] >= '0' && file[p] <= '9') ++p;
            // The needle is the number in decimal followed by one space.
            if (p >= n || file[p] != ' ') continue;
            // Numbers with leading zeros, such as "007", are left out, while a lone "0" passes.
            if (file[i] == '0' && p - i > 1) continue;
            const auto num = parse_digits(file.subspan(i, p - i));
            if (!num || *num > 0xffffffffULL) continue;
            // A definition needs a generation and "obj" after the number; anything else
            // fails the indirect-object parse and can be left out of the index.
            std::size_t q = p;
            // q moves ahead on its own; the entry records i, where the number starts, because that
            // is where the indirect-object parse has to begin.
            skip_ws(file, q);
            if (!parse_u64(token(file, q))) continue;
            parser::Lexer lx(file, q);
            if (!lx.eat_keyword("obj")) continue;
            entries.emplace_back(static_cast<std::uint32_t>(*num), i);
        }
        // Stability matters: entries with the same number stay in file order, and scan_for relies
        // on that to find the last definition.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    });
}

// Last resort for an object its offsets do not lead to. With entries (5, 100), (5, 900) and (7,
// 300), a search for 5 tries offset 900 first and falls back to 100 if that does not parse. The
// object is returned as it stands in the file, so decryption is left to the caller.
std::optional<std::pair<ObjRef, object::Object>> Document::scan_for(std::uint32_t num) const {
    const FileBytes file = file_bytes();
    scan_index_->build(file);
    const auto& e = scan_index_->entries;
    auto lo = std::lower_bound(e.begin(), e.end(), num,
                               [](const auto& x, std::uint32_t n) { return x.first < n; });
    auto hi = std::upper_bound(lo, e.end(), num,
                               [](std::uint32_t n, const auto& x) { return n < x.first; });
    // The last definition in the file wins, as in a file with incremental updates.
    for (auto it = hi; it != lo;) {
        --it;
        auto parsed = parser::parse_indirect_in(file, file_, it->second, parser::no_length,
                                                endstream_.get());
        if (parsed && parsed->first.num == num) return std::move(*parsed);
    }
    return std::nullopt;
}

// ---- loading ----

std::optional<object::Object> Document::parse_at(std::uint32_t num, std::uint64_t offset) const {
    const FileBytes file = file_bytes();
    if (offset > file.size()) return std::nullopt;
    // An offset that lands on another object gives nothing: decided from its header alone, so
    // a wrong entry pointing at a large object costs no parse of that object on every read.
    const auto header = parser::indirect_header_at(file, to_size(offset));
    if (!header || header->num != num) return std::nullopt;
    // Resolves an indirect /Length by loading the object it names. That goes through try_get and
    // so through the loading stack: a stream whose length refers back to itself gets an error
    // there, which becomes "no length" here instead of endless recursion.
    const parser::LengthResolver resolver = [this](ObjRef r) -> std::optional<std::int64_t> {
        auto& lengths = tls_load.lengths;
        if (auto it = lengths.find(r.num); it != lengths.end()) return it->second;
        std::optional<std::int64_t> value;
        if (auto obj = try_get(r.num)) value = (*obj)->as_int();
        // Looked up afresh because the nested load may have added lengths of its own. It cannot
        // have cleared the map, since the outer load is still on the stack.
        tls_load.lengths[r.num] = value;
        return value;
    };
    auto parsed = parser::parse_indirect_in(file, file_, to_size(offset), resolver,
                                            endstream_.get());
    if (!parsed || parsed->first.num != num) return std::nullopt;
    // The encryption dictionary is exempt: its own strings are not encrypted, and decrypting them
    // would spoil them.
    if (!read_handler_ || read_encrypt_num_ == num) return std::move(parsed->second);
    // The reference passed on is the one in the object's header, not the generation in the
    // cross-reference entry.
    auto dec = decrypt_loaded(std::move(parsed->second), parsed->first);
    if (!dec) return std::nullopt;
    return std::move(*dec);
}

// The common path for reading an object: edits first, then the cache, then the file. An edit hides
// the file's version completely, and a freed number reads as null. Only successful loads are
// cached, so a failing object is tried again at each call.
Result<ObjectPtr> Document::try_get(std::uint32_t num) const {
    ReadTrace::note(num);
    if (auto it = edits_.find(num); it != edits_.end()) {
        if (const auto* s = std::get_if<Slot::Set>(&it->second.value)) return s->object;
        return std::make_shared<const Object>();
    }
    auto cached = caches_->objects.with([&](ObjectCache& c) { return c.find(num); });
    if (!cached) return std::unexpected(cached.error());
    if (*cached) return *cached;

    auto& loading = tls_load.loading;
    // Checked before the guard pushes num. If object 12 needs object 12 while loading, the stack
    // already holds 12 and the inner call fails. The depth limit stops long chains without a
    // repeat before they exhaust the call stack.
    if (loading.size() >= kMaxNestedLoads ||
        std::find(loading.begin(), loading.end(), num) != loading.end())
        return std::unexpected(
            CosError::syntax(fmt::format("reference cycle while loading object {}", num), 0));
    ObjectPtr obj;
    {
        // No cache lock is held during the load, because loading may call try_get again for a
        // length or an object stream. Two threads can therefore load the same object at once; the
        // later insertion replaces the earlier.
        LoadGuard guard(num);
        obj = QV_TRY(load(num));
    }
    const std::size_t bytes = sat(owned_bytes(*obj, file_), kEntryBytes);
    // Declared outside the locked call so that evicted objects, which may be large trees, are
    // destroyed after the lock is released.
    std::vector<ObjectPtr> dropped;
    QV_TRY(caches_->objects.with([&](ObjectCache& c) {
        c.insert(num, obj, bytes);
        // num is exempt from trimming, so an object larger than the whole budget still stays
        // cached until a later insertion pushes it out.
        c.trim(caches_->object_entries, caches_->object_bytes, num, dropped);
        return true;
    }));
    return obj;
}

// Finds the object through its cross-reference entry, then through ever broader guesses. A number
// that is free or not listed is a null object, not an error; an error means that an entry exists
// and no candidate gave the object. A compressed entry has no fallback here, as objstm has its
// own.
Result<ObjectPtr> Document::load(std::uint32_t num) const {
    const auto entry = xref_->lookup(num, file_bytes());
    if (!entry || entry->is_free()) return std::make_shared<const Object>();
    if (const auto* c = entry->compressed()) return load_compressed(num, c->stream, c->index);
    const std::uint64_t o = entry->in_use()->offset;
    if (auto obj = parse_at(num, o)) return std::make_shared<const Object>(std::move(*obj));
    // Offsets may count from the header instead of the file's first byte. With a header at 10 and
    // an entry of 500, 500 is tried first and then 510.
    if (header_offset_ != 0) {
        if (auto obj = parse_at(num, sat_add(o, header_offset_)))
            return std::make_shared<const Object>(std::move(*obj));
    }
    if (auto it = headers_->find(num); it != headers_->end()) {
        if (auto obj = parse_at(num, it->second.offset))
            return std::make_shared<const Object>(std::move(*obj));
    }
    if (auto found = scan_for(num)) {
        // scan_for does not decrypt, unlike parse_at, so this branch has to, with the same
        // exemption for the encryption dictionary.
        if (!read_handler_ || read_encrypt_num_ == num)
            return std::make_shared<const Object>(std::move(found->second));
        auto dec = decrypt_loaded(std::move(found->second), found->first);
        if (dec) return std::make_shared<const Object>(std::move(*dec));
    }
    return std::unexpected(CosError::missing(num));
}

// Takes one object out of a decoded object stream. The entry's index is a shortcut, trusted only
// if that row carries the right number; otherwise the first valid row with the number is used.
// Nothing is decrypted here, because the containing stream was decrypted as a whole.
Result<ObjectPtr> Document::load_compressed(std::uint32_t num, std::uint32_t stream,
                                            std::uint32_t index) const {
    auto os = QV_TRY(objstm(stream));
    const ObjStmEntry* row = nullptr;
    if (index < os->rows.size() && os->rows[index].valid && os->rows[index].num == num) {
        row = &os->rows[index];
    } else {
        for (const auto& r : os->rows) {
            if (r.valid && r.num == num) {
                row = &r;
                break;
            }
        }
    }
    if (!row) return std::unexpected(CosError::missing(num));
    const auto& data = *os->data;
    parser::Lexer lx(FileBytes(data.data(), data.size()),
                     to_size(std::min<std::uint64_t>(row->position, data.size())));
    auto obj = QV_TRY(lx.object_depth(0));
    return std::make_shared<const Object>(std::move(obj));
}

// Returns the decoded stream s with its table of rows, from the cache if possible. Otherwise it
// obtains the stream object, decodes it within the document's limit, parses the leading number and
// offset pairs and caches the result.
Result<std::shared_ptr<const ObjStm>> Document::objstm(std::uint32_t s) const {
    auto cached = caches_->objstms.with([&](auto& m) -> std::shared_ptr<const ObjStm> {
        auto it = m.find(s);
        return it == m.end() ? nullptr : it->second;
    });
    if (!cached) return std::unexpected(cached.error());
    if (*cached) return *cached;
    // Decoding failures are remembered: a stream may hold many objects, and each would otherwise
    // repeat the same costly failure. A stream that is merely missing is not recorded.
    auto failed = caches_->objstm_failures.with([&](auto& m) -> std::optional<CosError> {
        auto it = m.find(s);
        if (it == m.end()) return std::nullopt;
        return it->second;
    });
    if (!failed) return std::unexpected(failed.error());
    if (*failed) return std::unexpected(**failed);

    // Exactly one of these two owns the stream that st refers to below, so both have to live until
    // decoding is done.
    std::optional<Object> holder;
    ObjectPtr loaded;
    if (auto r = try_get(s); r && (*r)->as_stream()) loaded = *r;
    if (!loaded) {
        // The file is searched only for a number that is neither edited nor free. Otherwise an old
        // definition left in the file would come back in place of the edit or the deletion.
        if (edits_.contains(s)) return std::unexpected(CosError::missing(s));
        const auto e = xref_->lookup(s, file_bytes());
        if (e && e->is_free()) return std::unexpected(CosError::missing(s));
        auto found = scan_for(s);
        if (!found) return std::unexpected(CosError::missing(s));
        Object obj = std::move(found->second);
        if (read_handler_ && read_encrypt_num_ != s) {
            auto dec = decrypt_loaded(std::move(obj), found->first);
            if (!dec) return std::unexpected(dec.error());
            obj = std::move(*dec);
        }
        if (!obj.as_stream()) return std::unexpected(CosError::missing(s));
        holder = std::move(obj);
    }
    const Stream& st = loaded ? *loaded->as_stream() : *holder->as_stream();
    // A missing, zero or negative value counts as 0, so a stream without a usable /N ends up with
    // no rows.
    auto count = [&](const char* key) -> std::uint64_t {
        const auto v = st.dict.integer(key);
        return v && *v > 0 ? static_cast<std::uint64_t>(*v) : 0;
    };
    const std::uint64_t pairs = std::min<std::uint64_t>(count("N"), kMaxObjstmRows);
    const std::uint64_t first = count("First");
    auto decoded_r = st.decoded_within(to_size(decode_limit_));
    if (!decoded_r) {
        QV_TRY(caches_->objstm_failures.with([&](auto& m) {
            m.insert_or_assign(s, decoded_r.error());
            return true;
        }));
        return std::unexpected(decoded_r.error());
    }
    auto decoded = std::move(*decoded_r);
    auto os = std::make_shared<ObjStm>();
    os->rows.reserve(to_size(pairs));
    os->data = std::make_shared<const std::vector<std::uint8_t>>(std::move(decoded));
    const auto& data = *os->data;
    parser::Lexer lx(FileBytes(data.data(), data.size()), 0);
    for (std::uint64_t i = 0; i < pairs; ++i) {
        // The lexer's object count is reset for each pair, so a long table does not use up an
        // allowance meant for a single object.
        lx.objects = 0;
        auto a = lx.object_depth(0);
        // The first thing that is not an integer ends the table; the rows read before it remain
        // usable.
        if (!a || a->kind() != Object::Kind::Integer) break;
        auto b = lx.object_depth(0);
        if (!b || b->kind() != Object::Kind::Integer) break;
        const std::int64_t n = *a->as_int(), off = *b->as_int();
        ObjStmEntry row;
        // Offsets are relative to /First: with /First 120, the pair "15 30" places object 15 at
        // byte 150 of the decoded data. A negative offset is taken as 0 here only to keep the sum
        // defined; the row is marked invalid below.
        const std::uint64_t pos = sat_add(first, static_cast<std::uint64_t>(std::max<std::int64_t>(off, 0)));
        row.valid = n >= 0 && n <= 0xffffffffLL && off >= 0 && pos < data.size();
        if (row.valid) {
            row.num = static_cast<std::uint32_t>(n);
            row.position = pos;
        }
        // Invalid rows are kept as placeholders, because cross-reference entries address rows by
        // position and dropping one would shift all that follow.
        os->rows.push_back(row);
    }
    std::shared_ptr<const ObjStm> result = std::move(os);
    auto ins = caches_->objstms.with([&](auto& m) {
        // The byte count is read and changed only under the lock of the stream map, so the two
        // stay in step. Another thread may have stored s meanwhile; its size comes off before the
        // new one is added.
        auto& held = caches_->objstm_bytes_held;
        if (auto it = m.find(s); it != m.end()) held -= std::min(held, objstm_size(*it->second));
        held = sat(held, objstm_size(*result));
        m.insert_or_assign(s, result);
        return true;
    });
    if (!ins) return std::unexpected(ins.error());
    QV_TRY(evict_editor_streams_if_over_budget(s));
    return result;
}

// ---- the object cache ----

namespace {

// Matches the inner nodes of the page tree, not the single pages, whose /Type is a different name.
bool is_tree_node(const object::Object& object) {
    const object::Dict* d = object.as_dict();
    return d != nullptr && d->name("Type") == "Pages";
}

}  // namespace

// Null means not cached, which differs from a cached null object. Tree nodes are found without
// touching any age, since trim never drops them; a hit in the map moves to the front of the age
// list.
ObjectPtr ObjectCache::find(std::uint32_t num) {
    if (!tree_.empty()) {
        if (const auto node = tree_.find(num); node != tree_.end()) return node->second.object;
    }
    const auto it = map_.find(num);
    if (it == map_.end()) return nullptr;
    // splice relinks the list node without allocating, and the iterator stored in the map stays
    // valid.
    order_.splice(order_.begin(), order_, it->second.age);
    return it->second.object;
}

// Stores or replaces an object, keeping each number in either the tree part or the aged map, never
// both. Page tree nodes go to the tree part while its own limits allow and are otherwise treated
// like any other object.
void ObjectCache::insert(std::uint32_t num, ObjectPtr object, std::size_t bytes) {
    // Held below any budget's reach yet small enough that no count of entries overflows the sum
    // (owned_bytes saturates on objects nested past its depth).
    bytes = std::min<std::size_t>(bytes, std::size_t{1} << 40);
    // The old tree entry goes first, whatever the new object is: find looks there before the map
    // and would keep returning the outdated one.
    if (const auto node = tree_.find(num); node != tree_.end()) {
        tree_bytes_ -= node->second.bytes;
        tree_.erase(node);
    }
    if (object && is_tree_node(*object) && tree_.size() < kTreeEntries &&
        tree_bytes_ + bytes <= kTreeBytes) {
        if (const auto it = map_.find(num); it != map_.end()) {
            bytes_ -= it->second.bytes;
            order_.erase(it->second.age);
            map_.erase(it);
        }
        tree_.emplace(num, TreeNode{std::move(object), bytes});
        tree_bytes_ += bytes;
        return;
    }
    if (const auto it = map_.find(num); it != map_.end()) {
        bytes_ -= it->second.bytes;
        it->second.object = std::move(object);
        it->second.bytes = bytes;
        bytes_ += bytes;
        order_.splice(order_.begin(), order_, it->second.age);
        return;
    }
    // The list entry comes first because the map node stores its iterator. If the map insertion
    // throws, it is taken back: trim looks up every listed number in the map without checking that
    // it is there.
    order_.push_front(num);
    try {
        map_.emplace(num, Node{std::move(object), bytes, order_.begin()});
    } catch (...) {
        order_.pop_front();
        throw;
    }
    bytes_ += bytes;
}

// Drops the least recently used objects until both limits hold, passing over keep. With at most 2
// entries, an order of 9, 4, 7 from newest to oldest and keep 7, it skips 7, drops 4 and stops.
// Dropped objects are handed to the caller to destroy.
void ObjectCache::trim(std::size_t max_entries, std::size_t max_bytes, std::uint32_t keep,
                       std::vector<ObjectPtr>& dropped) {
    auto at = order_.end();
    while ((map_.size() > max_entries || bytes_ > max_bytes) && at != order_.begin()) {
        --at;
        if (*at == keep) continue;
        const auto it = map_.find(*at);
        bytes_ -= it->second.bytes;
        dropped.push_back(std::move(it->second.object));
        map_.erase(it);
        // erase returns the element after the removed one, so the next step back lands on the one
        // before it.
        at = order_.erase(at);
    }
}

void ObjectCache::clear(std::vector<ObjectPtr>& dropped) {
    for (auto& [num, node] : map_) dropped.push_back(std::move(node.object));
    map_.clear();
    order_.clear();
    bytes_ = 0;
    for (auto& [num, node] : tree_) dropped.push_back(std::move(node.object));
    tree_.clear();
    tree_bytes_ = 0;
}

// ---- budgets ----

Result<void> Document::evict_editor_cache_if_over_budget(std::uint32_t keep,
                                                         std::size_t /*new_size*/) const {
    // The cache keeps its own count of the bytes it holds: each insertion trims it already.
    std::vector<ObjectPtr> dropped;
    QV_TRY(caches_->objects.with([&](ObjectCache& c) {
        c.trim(caches_->object_entries, caches_->object_bytes, keep, dropped);
        return true;
    }));
    return {};
}

// Over either limit, every stream but keep is dropped at once, as streams carry no age. Callers
// still holding a dropped stream keep it alive through their shared pointer.
Result<void> Document::evict_editor_streams_if_over_budget(std::uint32_t keep) const {
    auto& c = caches_->objstms;
    const std::size_t max_bytes = caches_->stream_bytes;
    const std::size_t max_entries = caches_->stream_entries;
    QV_TRY(c.with([&](auto& m) {
        auto& held = caches_->objstm_bytes_held;
        if (held <= max_bytes && m.size() <= max_entries) return true;
        for (auto it = m.begin(); it != m.end();) {
            if (it->first != keep) {
                held -= std::min(held, objstm_size(*it->second));
                it = m.erase(it);
            } else {
                ++it;
            }
        }
        return true;
    }));
    return {};
}

// Empties only the object cache; decoded object streams and remembered failures stay.
Result<void> Document::clear_object_cache() {
    std::vector<ObjectPtr> dropped;
    QV_TRY(caches_->objects.with([&](ObjectCache& c) {
        c.clear(dropped);
        return true;
    }));
    return {};
}

std::size_t Document::cached_objects() const {
    return caches_->objects.with([](ObjectCache& c) { return c.size(); }).value_or(0);
}
std::size_t Document::cached_objstms() const {
    return caches_->objstms.with([](auto& m) { return m.size(); }).value_or(0);
}

// ---- snapshots ----

ReadState Document::read_state() const {
    // Records the trailer, the edits and the document's identity for a later comparison. The
    // copied slots share ownership of their objects, so an address cannot be reused while the
    // snapshot lives, and comparing pointers is enough to detect a replacement.
    ReadState s;
    s.trailer_ = trailer_;
    s.identity_ = identity_;
    s.edits_ = edits_;
    return s;
}

// True only for the same document identity with equal trailer and edits. Objects are compared by
// address, so setting a new object with identical content counts as a change.
bool ReadState::matches(const Document& doc) const {
    const auto id = identity_.lock();
    if (!id || id.get() != doc.identity_.get()) return false;
    if (!(doc.trailer_ == trailer_)) return false;
    if (doc.edits_.size() != edits_.size()) return false;
    auto a = doc.edits_.begin();
    for (auto b = edits_.begin(); b != edits_.end(); ++a, ++b) {
        // Equal variant indexes are established first, so the std::get calls below cannot throw.
        if (a->first != b->first || a->second.value.index() != b->second.value.index())
            return false;
        if (const auto* sa = std::get_if<Slot::Set>(&a->second.value)) {
            const auto& sb = std::get<Slot::Set>(b->second.value);
            if (sa->generation != sb.generation || sa->object.get() != sb.object.get())
                return false;
        } else if (std::get<Slot::Freed>(a->second.value).next_generation !=
                   std::get<Slot::Freed>(b->second.value).next_generation) {
            return false;
        }
    }
    return true;
}

// Lists in ascending order the numbers whose edits differ from the snapshot. With edits 3 and 5
// then, and a replaced 5 and a new 8 now, the result is 3, 5, 8. An empty list means no change,
// while nullopt means that identity or trailer differ and no list can be given.
std::optional<std::vector<std::uint32_t>> ReadState::changed_in(const Document& doc) const {
    const auto id = identity_.lock();
    if (!id || id.get() != doc.identity_.get()) return std::nullopt;
    if (!(doc.trailer_ == trailer_)) return std::nullopt;
    const auto same = [](const Slot& a, const Slot& b) {
        if (a.value.index() != b.value.index()) return false;
        if (const auto* sa = std::get_if<Slot::Set>(&a.value)) {
            const auto& sb = std::get<Slot::Set>(b.value);
            return sa->generation == sb.generation && sa->object.get() == sb.object.get();
        }
        return std::get<Slot::Freed>(a.value).next_generation ==
               std::get<Slot::Freed>(b.value).next_generation;
    };
    // Both maps are ordered by number: one walk side by side finds every difference.
    std::vector<std::uint32_t> out;
    auto a = edits_.begin();
    auto b = doc.edits_.begin();
    while (a != edits_.end() || b != doc.edits_.end()) {
        // The smaller number exists on one side only: an edit withdrawn since the snapshot here,
        // one added since in the next branch.
        if (b == doc.edits_.end() || (a != edits_.end() && a->first < b->first)) {
            out.push_back(a->first);
            ++a;
        } else if (a == edits_.end() || b->first < a->first) {
            out.push_back(b->first);
            ++b;
        } else {
            if (!same(a->second, b->second)) out.push_back(a->first);
            ++a;
            ++b;
        }
    }
    return out;
}

ObjectReader Document::object_reader() const { return ObjectReader(*this); }

ObjectReader::ObjectReader(const Document& doc) : ObjectReader(doc, ReaderBudgets{}) {}

// Sets up a reader with small object limits and its own stream budget. The new caches are put in
// place last, after the document's decoded streams have been shared into them.
ObjectReader::ObjectReader(const Document& doc, const ReaderBudgets& budgets) : doc_(doc) {
    auto caches = std::make_shared<Caches>();
    caches->reader = budgets;
    caches->object_entries = kReaderEntries;
    caches->object_bytes = kReaderBytes;
    // The document-side check runs on these caches too; it must not undercut the reader's.
    caches->stream_entries = std::max(caches->stream_entries, budgets.objstm_entries);
    caches->stream_bytes = std::max(caches->stream_bytes, budgets.objstm_bytes);
    // The object streams the document has decoded serve the reader as they are (a decoded
    // stream never changes), within the reader's own budget, so that a pass made right after
    // opening (a save) does not inflate them again.
    if (doc.caches_) {
        (void)doc.caches_->objstms.with([&](auto& from) {
            // The document's lock is taken first and the reader's inside it; no other thread can
            // hold the second, because these caches are not yet visible outside the constructor.
            return caches->objstms.with([&](auto& to) {
                auto& held = caches->objstm_bytes_held;
                for (const auto& [num, os] : from) {
                    // Stops one short of the entry budget, since try_get clears the streams on
                    // reaching it: a budget of 4 admits 3.
                    if (to.size() + 1 >= budgets.objstm_entries) break;
                    // A stream replaced since reads as its replacement.
                    if (doc.edits_.contains(num)) continue;
                    const std::size_t size = objstm_size(*os);
                    if (sat(held, size) > budgets.objstm_bytes) continue;
                    to.emplace(num, os);
                    held = sat(held, size);
                }
                // The starting point for try_get, which examines the budget only when the number
                // of streams has changed.
                caches->last_objstm_count = to.size();
                return true;
            });
        });
    }
    doc_.caches_ = std::move(caches);
}

// Reads through doc_ and then applies the reader's stream budget, whether or not the read
// succeeded.
Result<ObjectPtr> ObjectReader::try_get(std::uint32_t num) const {
    auto r = doc_.try_get(num);
    auto& streams = doc_.caches_->objstms;
    (void)streams.with([&](auto& m) {
        if (m.size() == doc_.caches_->last_objstm_count) return true;
        auto& held = doc_.caches_->objstm_bytes_held;
        const ReaderBudgets& budget = doc_.caches_->reader;
        if (m.size() >= budget.objstm_entries || held > budget.objstm_bytes) {
            std::optional<std::uint32_t> keep;
            // The stream containing num is spared, since neighbouring objects are likely to be
            // read next; for an uncompressed object nothing is spared.
            if (auto e = doc_.xref_->lookup(num, doc_.file_bytes()); e && e->compressed())
                keep = e->compressed()->stream;
            for (auto it = m.begin(); it != m.end();) {
                if (keep && it->first == *keep) {
                    ++it;
                } else {
                    held -= std::min(held, objstm_size(*it->second));
                    it = m.erase(it);
                }
            }
        }
        // Taken after any eviction, so the next read that decodes no stream returns at the early
        // check.
        doc_.caches_->last_objstm_count = m.size();
        return true;
    });
    return r;
}

// Turns every failure into a null object; a caller that must tell a damaged object from a real
// null needs try_get.
ObjectPtr ObjectReader::get(std::uint32_t num) const {
    auto r = try_get(num);
    if (!r) return std::make_shared<const Object>();
    return *r;
}

}  // namespace quorvant_cos::document
