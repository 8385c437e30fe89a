#include "raster/mupdf.hpp"
#include "raster/solid_index.hpp"
#include "raster/touched.hpp"

#include "quorvant_render/copy_permission.hpp"
#include "quorvant_render/pixel_buffers.hpp"

#include "raster/devices.hpp"
#include "raster/font_hook.hpp"
#include "memory/fresh_memory.hpp"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quorvant_core/log.hpp"
#include "quorvant_core/processors.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_crypt/handler.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_render/content_lexer.hpp"

namespace quorvant_render::raster {

namespace {

constexpr const char* kMupdfLog = "quorvant_render::raster";

extern "C" void lock_cb(void* user, int lock) noexcept;
extern "C" void unlock_cb(void* user, int lock) noexcept;

// The rasteriser reports through these; they must never throw into its C frames.
extern "C" void quiet_error_cb(void*, const char* message) noexcept {
    try {
        QV_LOG_DEBUG(kMupdfLog, "rasteriser error: {}", message);
    } catch (...) {
    }
}
extern "C" void quiet_warning_cb(void*, const char* message) noexcept {
    try {
        QV_LOG_DEBUG(kMupdfLog, "rasteriser warning: {}", message);
    } catch (...) {
    }
}

}  // namespace

// What the contexts of one of a parse's documents hold allocated: its parsed objects, resource
// store, glyph cache and the blocks of the render holding it. Updated by the one render holding
// the document (and by the parse's own other work), read by any render's turn as it ends.
class HeldBytes {
public:
    void add(std::size_t n) noexcept { bytes_.fetch_add(n, std::memory_order_relaxed); }
    void sub(std::size_t n) noexcept { bytes_.fetch_sub(n, std::memory_order_relaxed); }
    std::uint64_t get() const noexcept { return bytes_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> bytes_{0};
};

namespace {

// The memory budget of the render running on this thread, if any.
thread_local MemoryBudget::State* t_budget = nullptr;
std::atomic<std::uint64_t> g_next_budget{1};

// Every block the rasteriser allocates carries its size and the budget it was charged to, so
// that freeing it within the same render gives the budget back. A context's allocator may also
// name what it holds allocated (`user`, a HeldBytes of the context's document): blocks are
// freed in the context family they were allocated in, so the count stays exact.
struct alignas(16) BlockHeader {
    std::size_t size;
    std::uint64_t owner;
};

extern "C" void* budget_malloc(void* user, size_t size) noexcept {
    MemoryBudget::State* b = t_budget;
    if (b && size > b->limit - std::min(b->used, b->limit)) {
        b->refused = true;
        return nullptr;
    }
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    auto* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (!h) return nullptr;
    memory::advise_large(h, sizeof(BlockHeader) + size);
    h->size = size;
    h->owner = b ? b->id : 0;
    if (b) {
        b->used += size;
        b->peak = std::max(b->peak, b->used);
    }
    if (user) static_cast<HeldBytes*>(user)->add(size);
    return h + 1;
}

extern "C" void budget_free(void* user, void* ptr) noexcept {
    if (!ptr) return;
    auto* h = static_cast<BlockHeader*>(ptr) - 1;
    if (user) static_cast<HeldBytes*>(user)->sub(h->size);
    MemoryBudget::State* b = t_budget;
    if (b && h->owner == b->id) b->used -= std::min<std::uint64_t>(h->size, b->used);
    std::free(h);
}

extern "C" void* budget_realloc(void* user, void* old, size_t size) noexcept {
    if (!old) return budget_malloc(user, size);
    auto* h = static_cast<BlockHeader*>(old) - 1;
    MemoryBudget::State* b = t_budget;
    const std::uint64_t credit = b && h->owner == b->id ? h->size : 0;
    if (b) {
        const std::uint64_t rest = b->used - std::min(credit, b->used);
        if (size > b->limit - std::min(rest, b->limit)) {
            b->refused = true;
            return nullptr;
        }
    }
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    const std::size_t old_size = h->size;
    auto* n = static_cast<BlockHeader*>(std::realloc(h, sizeof(BlockHeader) + size));
    if (!n) return nullptr;
    if (user) {
        static_cast<HeldBytes*>(user)->sub(old_size);
        static_cast<HeldBytes*>(user)->add(size);
    }
    memory::advise_large(n, sizeof(BlockHeader) + size);
    if (b) {
        b->used = b->used - std::min(credit, b->used) + size;
        b->peak = std::max(b->peak, b->used);
    }
    n->size = size;
    n->owner = b ? b->id : 0;
    return n + 1;
}

// The allocator of a context whose blocks are counted in `held`, which outlives the context.
fz_alloc_context counted_allocator(HeldBytes& held) {
    return {&held, budget_malloc, budget_realloc, budget_free};
}

void copy_message(char* out, size_t size, const char* message) {
    std::snprintf(out, size, "%s", message ? message : "unknown rasteriser error");
}

}  // namespace

MemoryBudget::MemoryBudget(std::uint64_t limit) : previous_(t_budget) {
    state_.id = g_next_budget.fetch_add(1, std::memory_order_relaxed);
    state_.limit = limit;
    t_budget = &state_;
}

MemoryBudget::~MemoryBudget() { t_budget = previous_; }

struct PageRef {
    int num = 0;
    int gen = 0;
    // The walk read the page typed /Page: it need not be loaded to be marked one.
    bool typed = false;
    // The page's record as the walk read it, when its entries are plain enough to read the
    // rasteriser's way (see walk_record).
    std::optional<PageRecord> listed;
};

namespace {

// The rasteriser's lock table: one mutex per lock it names.
using LockTable = std::array<std::mutex, FZ_LOCK_MAX>;

extern "C" void lock_cb(void* user, int lock) noexcept {
    (*static_cast<LockTable*>(user))[static_cast<size_t>(lock)].lock();
}
extern "C" void unlock_cb(void* user, int lock) noexcept {
    (*static_cast<LockTable*>(user))[static_cast<size_t>(lock)].unlock();
}

}  // namespace

// A copy of the document with a rasteriser context of its own. Its allocations, resource store
// and glyph cache take only its own locks, so renders on different copies never wait for each
// other there (every allocation takes the allocation lock of its context). Held by one render
// at a time: only that render clones `base`.
// What a document's turns last found it holding parsed (see forget_loaded_objects). Used by the
// one render holding the document.
struct HeldCount {
    std::size_t objects = 0;    // parsed objects found at the last count
    std::uint64_t bytes = 0;    // the document's held bytes then
    unsigned turns = 0;         // turns ended since
};

struct Lane {
    HeldBytes held;  // declared first: the context's last frees count here
    HeldCount counted;
    // The thread whose render held the copy last, under the parse's lanes_mutex (see
    // take_own_lane).
    std::thread::id last_holder;
    LockTable locks;
    fz_locks_context lock_context{};
    fz_context* base = nullptr;
    fz_document* doc = nullptr;
    LayerStates layers;

    Lane() = default;
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;
    ~Lane() {
        if (base) {
            fz_drop_document(base, doc);
            fz_drop_context(base);
        }
    }
};

// The parsed objects a document may hold before its turns let go of what they loaded (see
// forget_loaded_objects).
constexpr std::size_t kHeldObjects = 32768;

// What the parse's own document and its copies may hold allocated together past a render's
// turn: each copy keeps its bound of parsed objects and a store of its own, a copy per worker
// (over 200 MB together at the index of a long manual, and nothing but the bounds per copy held
// back more copies). Half of it made the pages of that manual parse again on nearly every
// render, a pool drawing them at two thirds of the speed.
constexpr std::uint64_t kHeldBytes = std::uint64_t{192} << 20;

// What the copies of one document may allocate while opening, together.
constexpr std::uint64_t kCopiesMemory = std::uint64_t{128} << 20;

class Parsed {
public:
    HeldBytes held;  // the parse's own document; declared first, as in Lane
    HeldCount counted;  // of `doc`, under `doc_mutex`
    SharedBytes bytes;
    // Read after `bytes` by every document of the parse when set: one cross-reference stream in
    // place of the file's long chain (solid_index.hpp). Set once while opening.
    SolidTail tail;
    LockTable locks;
    fz_locks_context lock_context{};
    // Only ever cloned, under `base_mutex`: a context is not thread-safe, and cloning reads the
    // one cloned from.
    std::mutex base_mutex;
    fz_context* base = nullptr;
    // Serialises every use of `doc`: the parser's objects are not thread-safe. Renders that
    // find it taken use a copy instead (DocumentTurn).
    std::mutex doc_mutex;
    fz_document* doc = nullptr;
    LayerStates layers;  // of `doc`, under `doc_mutex`
    std::uint32_t pages = 0;
    // Read on first use of a page; nullopt when the page cannot be read. A lock of its own: a
    // render looking up its page's size must not wait for another render's interpretation.
    std::mutex records_mutex;
    std::unordered_map<std::uint32_t, std::optional<PageRecord>> records;

    // Further copies of the document over the same bytes (not copied), each held by one render
    // at a time, so that renders finding `doc` busy interpret their pages in parallel instead
    // of taking turns. A copy is opened when a render finds `doc` busy and no copy idle, so a
    // lone worker never opens one and there are never more than renders at once.
    std::mutex lanes_mutex;
    std::vector<std::unique_ptr<Lane>> lanes; // every copy opened
    std::vector<Lane*> idle_lanes;            // those no render holds
    bool lanes_failed = false;            // a copy would not open: renders take turns on `doc`
    // What the copies may still allocate while opening. A copy holds its own cross-reference
    // table (two, once its page list is installed): tens of megabytes each for a file of a
    // million objects, where taking turns costs only time.
    std::uint64_t copies_allowance = kCopiesMemory;
    // Past this many parsed objects a document lets go of what its turns loaded (tests lower it).
    std::size_t held_objects_bound = kHeldObjects;
    // Past this many bytes held by the parse's documents together, a turn ending lets go of what
    // its document loaded and of part of its store (tests lower it).
    std::atomic<std::uint64_t> held_bytes_bound{kHeldBytes};
    // What every copy is opened with: the password (wiped when the parse ends) and the page
    // list installed in `doc`, empty when none was installed. Set once while opening.
    std::optional<std::string> password;
    std::vector<PageRef> page_refs;
    // The catalog reference the file's trailer gave before the page list replaced it with a
    // copy; num 0 when the trailer held none.
    PageRef root;

    Parsed() = default;
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    ~Parsed() {
        lanes.clear();
        if (base) {
            fz_drop_document(base, doc);
            fz_drop_context(base);
        }
        if (password) std::fill(password->begin(), password->end(), '\0');
    }
};

namespace {

fz_context* quiet_clone(fz_context* base) {
    fz_context* ctx = fz_clone_context(base);
    if (ctx) {
        fz_set_error_callback(ctx, quiet_error_cb, nullptr);
        fz_set_warning_callback(ctx, quiet_warning_cb, nullptr);
    }
    return ctx;
}

fz_context* new_thread_context(Parsed& p) {
    std::lock_guard lock(p.base_mutex);
    return quiet_clone(p.base);
}

// The parser keeps every object it ever parsed in its cross-reference table, and loading a
// page parses whole object streams (a page's links to named destinations reach pages all over
// the file): after a scroll through a long document every copy held most of the file's objects
// parsed, hundreds of megabytes together. What was loaded while opening (among it the objects
// the page list changed, which the file cannot give back) is marked to stay; once a copy holds
// more than its bound of objects, what the turns loaded since and nothing else holds is let go
// of as the turn ends, and parsed again, the same, when a later turn needs it. Below the bound
// neighbouring pages share what they parsed.

void keep_open_objects(fz_context* ctx, fz_document* doc) {
    fz_try(ctx) {
        if (pdf_document* pdoc = pdf_specifics(ctx, doc)) pdf_mark_xref(ctx, pdoc);
    }
    fz_catch(ctx) {}
}

std::size_t count_held(pdf_document* pdoc) {
    std::size_t n = 0;
    for (int x = 0; x < pdoc->num_xref_sections; ++x) {
        for (pdf_xref_subsec* sub = pdoc->xref_sections[x].subsec; sub; sub = sub->next) {
            for (int e = 0; e < sub->len; ++e) n += sub->table[e].obj != nullptr ? 1 : 0;
        }
    }
    return n;
}

void forget_loaded_objects(fz_context* ctx, fz_document* doc, std::size_t bound) {
    fz_try(ctx) {
        pdf_document* pdoc = pdf_specifics(ctx, doc);
        if (pdoc && count_held(pdoc) > bound) pdf_clear_xref_to_mark(ctx, pdoc);
    }
    fz_catch(ctx) {}
}

// Counting walks the whole cross-reference table: on a file of a hundred thousand objects, a
// few percent of every worker's time when done as every turn ends. A parsed object holds at
// least this much allocated, so a document whose held bytes grew little since its last count
// cannot have passed its bound since; the count is still taken every few turns, as what the
// turns freed meanwhile (the store's resources, the glyph cache) may hide what they parsed.
constexpr std::uint64_t kLeastObjectBytes = 32;
constexpr unsigned kTurnsBetweenCounts = 8;

// As the turn on `doc` ends: lets go of what its turns loaded once it holds more than `bound`
// parsed objects, counting them only when the document may have passed the bound.
void forget_loaded_objects_paced(fz_context* ctx, fz_document* doc, const HeldBytes& held,
                                 HeldCount& counted, std::size_t bound) {
    const std::uint64_t now = held.get();
    const std::uint64_t grown = now > counted.bytes ? now - counted.bytes : 0;
    const std::uint64_t may_hold = counted.objects + grown / kLeastObjectBytes;
    if (++counted.turns < kTurnsBetweenCounts && may_hold <= bound) return;
    fz_try(ctx) {
        pdf_document* pdoc = pdf_specifics(ctx, doc);
        std::size_t n = pdoc ? count_held(pdoc) : 0;
        if (n > bound) {
            pdf_clear_xref_to_mark(ctx, pdoc);
            n = count_held(pdoc);
        }
        counted.objects = n;
    }
    fz_catch(ctx) {}
    counted.bytes = held.get();
    counted.turns = 0;
}

// Why opening failed.
enum class OpenStatus { Ok, Unreadable, PasswordNeeded, WrongPassword };

// The rasteriser's reading of the standard security handler's values, copied out as plain data
// so that the empty password can be tried outside its frames.
struct CryptFacts {
    int version = 0, revision = 0, length = 0, permissions = 0;
    bool encrypt_metadata = true;
    unsigned char o[48] = {}, u[48] = {}, oe[32] = {}, ue[32] = {}, perms[16] = {};
    unsigned char id[256] = {};
    std::size_t id_size = 0;
};

// Inside the rasteriser's frame: plain data only.
void read_crypt_facts(fz_context* ctx, pdf_document* pdoc, CryptFacts* f) {
    pdf_crypt* c = pdoc->crypt;
    f->version = pdf_crypt_version(ctx, c);
    f->revision = pdf_crypt_revision(ctx, c);
    f->length = pdf_crypt_length(ctx, c);
    f->permissions = pdf_crypt_permissions(ctx, c);
    f->encrypt_metadata = pdf_crypt_encrypt_metadata(ctx, c) != 0;
    std::memcpy(f->o, pdf_crypt_owner_password(ctx, c), sizeof f->o);
    std::memcpy(f->u, pdf_crypt_user_password(ctx, c), sizeof f->u);
    std::memcpy(f->oe, pdf_crypt_owner_encryption(ctx, c), sizeof f->oe);
    std::memcpy(f->ue, pdf_crypt_user_encryption(ctx, c), sizeof f->ue);
    std::memcpy(f->perms, pdf_crypt_permissions_encryption(ctx, c), sizeof f->perms);
    pdf_obj* id = pdf_array_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, pdoc), PDF_NAME(ID)), 0);
    const size_t n = std::min<size_t>(pdf_to_str_len(ctx, id), sizeof f->id);
    if (n > 0) std::memcpy(f->id, pdf_to_str_buf(ctx, id), n);
    f->id_size = n;
}

// The file key the empty password gives as the user or the owner password, the way the store
// opens a file. The rasteriser itself refuses an empty owner password unless the user password
// is empty too, so a file that the store, qpdf and pdfinfo open without asking would need a
// password here. None when the empty password opens nothing.
std::optional<quorvant_crypt::SecretBytes> empty_password_key(const CryptFacts& f) noexcept {
    try {
        const bool aes256 = f.revision >= 5;
        const std::size_t ou = aes256 ? 48 : 32;
        quorvant_crypt::EncryptDict dict;
        dict.v = f.version;
        dict.r = f.revision;
        dict.length = f.length;
        dict.p = f.permissions;
        dict.encrypt_metadata = f.encrypt_metadata;
        dict.o.assign(f.o, f.o + ou);
        dict.u.assign(f.u, f.u + ou);
        if (aes256) {
            dict.oe.assign(f.oe, f.oe + sizeof f.oe);
            dict.ue.assign(f.ue, f.ue + sizeof f.ue);
            dict.perms.assign(f.perms, f.perms + sizeof f.perms);
        }
        auto handler = quorvant_crypt::SecurityHandler::open(
            std::move(dict), std::span<const std::uint8_t>(f.id, f.id_size), std::nullopt);
        if (!handler) return std::nullopt;
        return quorvant_crypt::SecretBytes(handler->key());
    } catch (...) {
        return std::nullopt;
    }
}

// Gives the rasteriser's security handler a key length of `bits`: the store found that length
// where the dictionary's /Length (missing, misspelt or in bytes) gives none. Objects read with
// the old key are dropped from the rasteriser's cache.
bool rebuild_crypt(fz_context* ctx, pdf_document* pdoc, int bits) {
    pdf_obj* volatile copy = nullptr;
    volatile bool ok = true;
    fz_try(ctx) {
        pdf_obj* trailer = pdf_trailer(ctx, pdoc);
        copy = pdf_copy_dict(ctx, pdf_dict_get(ctx, trailer, PDF_NAME(Encrypt)));
        pdf_dict_put_int(ctx, copy, PDF_NAME(Length), bits);
        pdf_crypt* crypt = pdf_new_crypt(ctx, copy, pdf_dict_get(ctx, trailer, PDF_NAME(ID)));
        pdf_drop_crypt(ctx, pdoc->crypt);
        pdoc->crypt = crypt;
        pdf_clear_xref(ctx, pdoc);
    }
    fz_always(ctx) { pdf_drop_obj(ctx, copy); }
    fz_catch(ctx) { ok = false; }
    return ok;
}

// The file's bytes followed by a solid index, read as one stream without copying either: the
// state names both, which the parse holds for as long as any of its documents.
struct JoinedBytes {
    const unsigned char* body = nullptr;
    std::size_t body_size = 0;
    const unsigned char* tail = nullptr;
    std::size_t tail_size = 0;
};

// Hands the rasteriser the rest of the piece holding the position: the reads stay in our
// buffers, as with a memory stream.
extern "C" int next_joined(fz_context*, fz_stream* stm, size_t) noexcept {
    const auto* j = static_cast<const JoinedBytes*>(stm->state);
    const auto body = static_cast<std::int64_t>(j->body_size);
    const auto total = body + static_cast<std::int64_t>(j->tail_size);
    const std::int64_t at = stm->pos;
    if (at >= 0 && at < body) {
        stm->rp = const_cast<unsigned char*>(j->body) + at;
        stm->wp = const_cast<unsigned char*>(j->body) + body;
        stm->pos = body;
    } else if (at >= body && at < total) {
        stm->rp = const_cast<unsigned char*>(j->tail) + (at - body);
        stm->wp = const_cast<unsigned char*>(j->tail) + (total - body);
        stm->pos = total;
    } else {
        return EOF;
    }
    return *stm->rp++;
}

extern "C" void seek_joined(fz_context*, fz_stream* stm, int64_t offset, int whence) noexcept {
    const auto* j = static_cast<const JoinedBytes*>(stm->state);
    const auto total = static_cast<std::int64_t>(j->body_size + j->tail_size);
    if (whence == SEEK_END) {
        offset += total;
    } else if (whence == SEEK_CUR) {
        offset += stm->pos - (stm->wp - stm->rp);
    }
    // Nothing is buffered after a seek: the next read starts the piece at the new position.
    stm->pos = std::clamp<std::int64_t>(offset, 0, total);
    stm->rp = stm->wp = const_cast<unsigned char*>(j->body);
}

extern "C" void drop_joined(fz_context* ctx, void* state) noexcept { fz_free(ctx, state); }

// Inside the rasteriser's frame; the caller drops the stream.
fz_stream* open_joined(fz_context* ctx, const std::vector<std::uint8_t>& body,
                       const std::vector<std::uint8_t>& tail) {
    auto* j = static_cast<JoinedBytes*>(fz_calloc(ctx, 1, sizeof(JoinedBytes)));
    j->body = body.data();
    j->body_size = body.size();
    j->tail = tail.data();
    j->tail_size = tail.size();
    fz_stream* stm = fz_new_stream(ctx, j, next_joined, drop_joined);
    stm->seek = seek_joined;
    return stm;
}

// Opens the document inside the rasteriser. Only plain data in the rasteriser's frames (see
// mupdf.hpp). `password` is null when none was given; the empty password is then tried as the
// user and as the owner password.
fz_document* open_bytes(const Parsed& p, fz_context* ctx, const char* password, OpenStatus* out,
                        char* msg, size_t msg_size) {
    fz_buffer* volatile buf = nullptr;
    fz_stream* volatile stm = nullptr;
    fz_document* volatile doc = nullptr;
    volatile OpenStatus status = OpenStatus::Unreadable;
    volatile bool try_empty = false;
    CryptFacts facts;
    const bool empty = password == nullptr || *password == '\0';
    fz_try(ctx) {
        if (p.tail) {
            stm = open_joined(ctx, *p.bytes, *p.tail);
        } else {
            buf = fz_new_buffer_from_shared_data(ctx, p.bytes->data(), p.bytes->size());
            stm = fz_open_buffer(ctx, buf);
        }
        doc = fz_open_document_with_stream(ctx, "application/pdf", stm);
        pdf_document* pdoc = pdf_specifics(ctx, doc);
        if (!pdoc) fz_throw(ctx, FZ_ERROR_GENERIC, "not a PDF document");
        status = OpenStatus::Ok;
        if (fz_needs_password(ctx, doc) &&
            !fz_authenticate_password(ctx, doc, password ? password : "")) {
            status = password ? OpenStatus::WrongPassword : OpenStatus::PasswordNeeded;
            if (!empty || !pdoc->crypt)
                fz_throw(ctx, FZ_ERROR_GENERIC, "the password does not open the document");
            read_crypt_facts(ctx, pdoc, &facts);
            try_empty = true;
        }
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stm);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {
        copy_message(msg, msg_size, fz_caught_message(ctx));
        fz_drop_document(ctx, doc);
        doc = nullptr;
        try_empty = false;
        if (status == OpenStatus::Ok) status = OpenStatus::Unreadable;
    }
    if (try_empty) {
        auto key = empty_password_key(facts);
        pdf_document* pdoc = pdf_specifics(ctx, doc);
        const int bits = key ? static_cast<int>(key->size() * 8) : 0;
        if (key && facts.revision <= 4 && bits != facts.length && !rebuild_crypt(ctx, pdoc, bits))
            key.reset();
        if (key) {
            // The key decrypts every object the rasteriser reads from now on.
            unsigned char* into = pdf_crypt_key(ctx, pdoc->crypt);
            std::memcpy(into, key->bytes().data(), std::min<std::size_t>(key->size(), 32));
            status = OpenStatus::Ok;
        } else {
            copy_message(msg, msg_size, "the password does not open the document");
            fz_drop_document(ctx, doc);
            doc = nullptr;
        }
    }
    *out = status;
    return doc;
}

OpenStatus open_document(Parsed& p, fz_context* ctx, const char* password, char* msg,
                         size_t msg_size) {
    OpenStatus status = OpenStatus::Unreadable;
    p.doc = open_bytes(p, ctx, password, &status, msg, msg_size);
    // The solid index only ever stands in for the chain: whatever it fails to open, the file's
    // own chain is given the last word.
    if (status != OpenStatus::Ok && p.tail) {
        p.tail.reset();
        p.doc = open_bytes(p, ctx, password, &status, msg, msg_size);
    }
    return status;
}

// A number in a box or /UserUnit as the rasteriser holds it: reals are single precision.
// Numbers the rasteriser's lexer may read otherwise (integers past 32 bits, reals far past any
// page) are left to it.
std::optional<double> plain_number(const quorvant_cos::Object& value) {
    constexpr std::int64_t kMaxInt = 1'000'000'000;
    constexpr double kMaxReal = 1e9;
    if (const auto* i = std::get_if<std::int64_t>(&value.value)) {
        if (*i < -kMaxInt || *i > kMaxInt) return std::nullopt;
        return static_cast<double>(static_cast<float>(*i));
    }
    if (const auto* d = std::get_if<double>(&value.value)) {
        if (!(std::fabs(*d) <= kMaxReal)) return std::nullopt;
        return static_cast<double>(static_cast<float>(*d));
    }
    return std::nullopt;
}

// The four numbers of a box entry; nullopt unless it is a direct array whose first four
// elements are direct numbers.
std::optional<std::array<double, 4>> plain_box(const quorvant_cos::Object& value) {
    const auto* items = value.as_array();
    if (!items || items->size() < 4) return std::nullopt;
    std::array<double, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        auto n = plain_number((*items)[i]);
        if (!n) return std::nullopt;
        out[i] = *n;
    }
    return out;
}

// The dictionary of a page or page-tree node as stored (a stream's own dictionary for a
// stream); null for anything else.
const quorvant_cos::Dict* node_dict(const quorvant_cos::Object& value) {
    if (const auto* d = value.as_dict()) return d;
    if (const auto* st = value.as_stream()) return &st->dict;
    return nullptr;
}

// The record read_record makes of a page, read from the store instead: opening a long file
// then loads no page through the rasteriser, whose load of one page parses its whole object
// stream. Inherited entries are looked up along /Parent as the rasteriser does. Only entries
// that are absent or plain (direct numbers, boxes of direct numbers) along a chain of direct
// references to dictionaries are read here; for anything else the rasteriser's own reading
// decides, so both ways give the same record.
std::optional<PageRecord> walk_record(const quorvant_cos::document::Document& doc,
                                      quorvant_cos::ObjRef page) {
    constexpr int kMaxParents = 32;
    std::vector<quorvant_cos::document::ObjectPtr> chain;  // the page, then its ancestors
    std::vector<quorvant_cos::ObjRef> seen{page};
    chain.push_back(doc.get(page.num));
    if (!chain.back() || !node_dict(*chain.back())) return std::nullopt;
    for (int up = 0;; ++up) {
        const quorvant_cos::Object* parent = node_dict(*chain.back())->get("Parent");
        if (!parent) break;
        auto ref = parent->as_ref();
        if (!ref || up >= kMaxParents ||
            std::find(seen.begin(), seen.end(), *ref) != seen.end())
            return std::nullopt;
        seen.push_back(*ref);
        chain.push_back(doc.get(ref->num));
        if (!chain.back() || !node_dict(*chain.back())) return std::nullopt;
    }
    auto inherited = [&](std::string_view key) -> const quorvant_cos::Object* {
        for (const auto& node : chain)
            if (const quorvant_cos::Object* v = node_dict(*node)->get(key)) return v;
        return nullptr;
    };
    PageRecord rec;
    const quorvant_cos::Object* media_entry = inherited("MediaBox");
    const quorvant_cos::Object* crop_entry = inherited("CropBox");
    std::optional<std::array<double, 4>> media;
    std::optional<std::array<double, 4>> crop;
    if (media_entry && !(media = plain_box(*media_entry))) return std::nullopt;
    if (crop_entry && !(crop = plain_box(*crop_entry))) return std::nullopt;
    const bool crop_is_media = !crop;
    if (media) rec.media = *media;
    rec.crop = crop ? *crop : rec.media;
    for (auto* box : {&rec.media, &rec.crop}) {
        auto& b = *box;
        if (b[0] > b[2]) std::swap(b[0], b[2]);
        if (b[1] > b[3]) std::swap(b[1], b[3]);
    }
    if (!media || !(rec.media[0] < rec.media[2]) || !(rec.media[1] < rec.media[3])) {
        rec.media = {0, 0, 612, 792};
        if (crop_is_media) rec.crop = rec.media;
    }
    if (const quorvant_cos::Object* uu = node_dict(*chain.front())->get("UserUnit")) {
        auto unit = plain_number(*uu);
        if (!unit) return std::nullopt;
        const auto u = static_cast<float>(*unit);
        rec.user_unit = std::isfinite(u) && u > 0 ? u : 1.0f;
    }
    int rotate = 0;
    if (const quorvant_cos::Object* r = inherited("Rotate")) {
        const auto* i = std::get_if<std::int64_t>(&r->value);
        if (!i || *i < -360000 || *i > 360000) return std::nullopt;
        rotate = static_cast<int>(*i);
    }
    rotate %= 360;
    if (rotate < 0) rotate += 360;
    rotate = 90 * ((rotate + 45) / 90);
    rec.rotation = rotate >= 360 ? 0 : rotate;
    return rec;
}

// The document store over the bytes; nullopt when it cannot open them.
std::optional<quorvant_cos::document::Document> open_store(const SharedBytes& bytes,
                                                           const char* password) {
    try {
        quorvant_cos::document::Credentials credentials;
        if (password) credentials.password = std::string(password);
        auto doc = quorvant_cos::document::Document::open_as(
            bytes, credentials, quorvant_cos::document::Document::kMaxDecodeLimit);
        if (!doc) return std::nullopt;
        return std::move(*doc);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// The solid index the rasteriser reads after the store's bytes, or null for the file's own
// chain.
SolidTail store_tail(const std::optional<quorvant_cos::document::Document>& store) {
    if (!store) return nullptr;
    try {
        return solid_tail(*store);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The page objects in document order as the store's page-tree walk finds them, so that the
// editor, the view, text and thumbnails address the same pages; nullopt when the store could
// not open the bytes.
std::optional<std::vector<PageRef>> store_page_list(
    const std::optional<quorvant_cos::document::Document>& doc) {
    if (!doc) return std::nullopt;
    try {
        std::vector<PageRef> out;
        for (const auto& page : quorvant_model::pages(*doc)) {
            if (page.id.num > static_cast<std::uint32_t>(INT32_MAX)) continue;
            out.push_back({static_cast<int>(page.id.num), static_cast<int>(page.id.generation),
                           page.dict.name("Type") == "Page", walk_record(*doc, page.id)});
        }
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// The rasteriser's own walk of the page tree, with the store walk's rules and bounds: each node
// entered once (a page listed again is not a page again), at most kMaxVisited nodes, a leaf is
// a dictionary without /Kids or typed /Page. For bytes the store cannot open. The lists are
// plain data owned by the caller; only MuPDF objects are touched in this frame.
bool own_page_list(fz_context* ctx, pdf_document* pdoc, std::vector<PageRef>* out,
                   std::vector<pdf_obj*>* stack, std::vector<int>* next,
                   std::unordered_set<int>* visited) {
    volatile bool ok = true;
    fz_try(ctx) {
        pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, pdoc), PDF_NAME(Root));
        pdf_obj* top = pdf_dict_get(ctx, root, PDF_NAME(Pages));
        if (pdf_is_indirect(ctx, top) && pdf_is_dict(ctx, top)) {
            pdf_obj* holder = pdf_new_array(ctx, pdoc, 1);
            pdf_array_push(ctx, holder, top);
            stack->push_back(holder);  // dropped below
            next->push_back(0);
        }
        while (!stack->empty()) {
            pdf_obj* node = stack->back();
            pdf_obj* kids = pdf_is_array(ctx, node) ? node : pdf_dict_get(ctx, node, PDF_NAME(Kids));
            int i = next->back();
            if (i >= pdf_array_len(ctx, kids)) {
                if (stack->size() == 1) pdf_drop_obj(ctx, stack->front());
                stack->pop_back();
                next->pop_back();
                continue;
            }
            next->back() = i + 1;
            pdf_obj* kid = pdf_array_get(ctx, kids, i);
            if (!pdf_is_indirect(ctx, kid)) continue;
            if (visited->size() > quorvant_model::PageTree::kMaxVisited) break;
            if (!visited->insert(pdf_to_num(ctx, kid)).second) continue;
            if (!pdf_is_dict(ctx, kid)) continue;
            pdf_obj* type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
            pdf_obj* sub = pdf_dict_get(ctx, kid, PDF_NAME(Kids));
            bool page = !pdf_name_eq(ctx, type, PDF_NAME(Pages)) &&
                        (!sub || pdf_name_eq(ctx, type, PDF_NAME(Page)));
            if (page) {
                out->push_back({pdf_to_num(ctx, kid), pdf_to_gen(ctx, kid)});
            } else if (pdf_is_array(ctx, sub)) {
                stack->push_back(kid);
                next->push_back(0);
            }
        }
    }
    fz_catch(ctx) { ok = false; }
    if (!stack->empty()) {
        pdf_drop_obj(ctx, stack->front());
        stack->clear();
    }
    return ok;
}

// Takes the named destinations out of `catalog`, a copy that only the rasteriser reads. Loading
// a page resolves each of its links' destinations, and a named one is looked up through the
// destination tree, parsing the object streams of its nodes and of the page it names: an index
// page of a long manual parsed ten thousand objects for links nothing here follows (links come
// from the document's own inspection). Without the tree such links load as no link; drawing is
// unchanged, since annotations are drawn from the page's /Annots.
// A failure only leaves the tree in place.
void forget_named_destinations(fz_context* ctx, pdf_obj* catalog) {
    fz_try(ctx) {
        pdf_dict_del(ctx, catalog, PDF_NAME(Dests));
        pdf_obj* names = pdf_dict_get(ctx, catalog, PDF_NAME(Names));
        if (pdf_is_dict(ctx, names) && pdf_dict_get(ctx, names, PDF_NAME(Dests))) {
            pdf_obj* copy = pdf_copy_dict(ctx, names);
            pdf_dict_del(ctx, copy, PDF_NAME(Dests));
            pdf_dict_put_drop(ctx, catalog, PDF_NAME(Names), copy);
        }
    }
    fz_catch(ctx) {}
}

// Replaces the rasteriser's page tree by a balanced one over `refs`, so that its page n is the
// walk's page n and its page count is the number of pages that exist, whatever /Count says.
// Each page keeps its /Parent, so inherited attributes still come from its own ancestors. The
// rasteriser finds page n by skipping whole nodes by their /Count, at most kFanout kids a level:
// never by walking a long list of kids from the start, which made many pages quadratic. The
// nodes are built here, but a page is an object of the file, and the walk parses every page it
// passes (it reads each kid's /Type): the pages go kLeafFanout to a node, so that finding one
// parses at most a few others. With 32 a node, each copy of the document parsed, on its walks,
// most of the pages before each page it drew: a seven-worker pool held a tenth more memory on a
// long manual.
bool install_page_list(fz_context* ctx, pdf_document* pdoc, const PageRef* refs, int count) {
    constexpr int kFanout = 32;
    constexpr int kLeafFanout = 4;
    pdf_obj* volatile level = nullptr;  // the nodes of the level being built, as an array
    pdf_obj* volatile next = nullptr;
    pdf_obj* volatile top = nullptr;
    pdf_obj* volatile catalog = nullptr;
    volatile bool ok = true;
    fz_try(ctx) {
        level = pdf_new_array(ctx, pdoc, count);
        for (int i = 0; i < count; ++i) {
            pdf_obj* page = pdf_new_indirect(ctx, pdoc, refs[i].num, refs[i].gen);
            pdf_array_push_drop(ctx, level, page);
            // A kid is taken for a page only when typed /Page. Loading a page to look costs
            // the parse of its whole object stream, so a page the walk read typed is left
            // until it is drawn.
            if (!refs[i].typed && pdf_is_dict(ctx, page) &&
                !pdf_name_eq(ctx, pdf_dict_get(ctx, page, PDF_NAME(Type)), PDF_NAME(Page))) {
                pdf_dict_put(ctx, page, PDF_NAME(Type), PDF_NAME(Page));
            }
        }
        // Group the level into nodes of kFanout kids (pages kLeafFanout) until one node's worth
        // is left.
        bool pages = true;  // the level holds pages, not nodes
        while (pdf_array_len(ctx, level) > (pages ? kLeafFanout : kFanout)) {
            const int n = pdf_array_len(ctx, level);
            const int fanout = pages ? kLeafFanout : kFanout;
            next = pdf_new_array(ctx, pdoc, n / fanout + 1);
            for (int start = 0; start < n; start += fanout) {
                const int end = std::min(n, start + fanout);
                pdf_obj* node = pdf_array_push_dict(ctx, next, 3);
                pdf_dict_put(ctx, node, PDF_NAME(Type), PDF_NAME(Pages));
                pdf_obj* kids = pdf_dict_put_array(ctx, node, PDF_NAME(Kids), end - start);
                int total = 0;
                for (int i = start; i < end; ++i) {
                    pdf_obj* kid = pdf_array_get(ctx, level, i);
                    pdf_array_push(ctx, kids, kid);
                    total += pages ? 1 : pdf_dict_get_int(ctx, kid, PDF_NAME(Count));
                }
                pdf_dict_put_int(ctx, node, PDF_NAME(Count), total);
            }
            pdf_drop_obj(ctx, level);
            level = next;
            next = nullptr;
            pages = false;
        }
        pdf_obj* trailer = pdf_trailer(ctx, pdoc);
        pdf_obj* root = pdf_dict_get(ctx, trailer, PDF_NAME(Root));
        if (!pdf_is_dict(ctx, root)) fz_throw(ctx, FZ_ERROR_GENERIC, "no catalog");
        top = pdf_new_dict(ctx, pdoc, 3);
        pdf_dict_put(ctx, top, PDF_NAME(Type), PDF_NAME(Pages));
        pdf_dict_put_int(ctx, top, PDF_NAME(Count), count);
        pdf_dict_put(ctx, top, PDF_NAME(Kids), level);
        // The parser takes a change to an object of the file for an edit and first copies its
        // whole cross-reference table, megabytes on a file of many objects, once for every copy
        // of the document opened. The trailer instead takes a copy of the catalog holding the
        // new tree; a trailer that is the file's cross-reference stream is first untied from
        // that object, which nothing reads again once the file is open.
        catalog = pdf_copy_dict(ctx, root);
        pdf_dict_put(ctx, catalog, PDF_NAME(Pages), top);
        forget_named_destinations(ctx, catalog);
        if (pdf_obj_parent_num(ctx, trailer) != 0) pdf_set_obj_parent(ctx, trailer, 0);
        pdf_dict_put(ctx, trailer, PDF_NAME(Root), catalog);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, catalog);
        pdf_drop_obj(ctx, top);
        pdf_drop_obj(ctx, level);
        pdf_drop_obj(ctx, next);
    }
    fz_catch(ctx) { ok = false; }
    return ok;
}

// The most copies of a document open at once: past it renders wait for `doc`.
constexpr std::size_t kMaxLanes = 32;
// Resources a copy keeps for later pages: a quarter of what the parse's own context keeps, so
// that copies for every worker stay within a few times the memory of one.
constexpr size_t kLaneStore = FZ_STORE_DEFAULT / 4;

bool register_handlers(fz_context* ctx);

// Opens a copy over the parse's bytes in a context of its own, with the password and page list
// `doc` has; null when it cannot.
std::unique_ptr<Lane> open_lane(Parsed& p, char* msg, size_t msg_size) {
    auto lane = std::make_unique<Lane>();
    lane->lock_context.user = &lane->locks;
    lane->lock_context.lock = lock_cb;
    lane->lock_context.unlock = unlock_cb;
    const fz_alloc_context alloc = counted_allocator(lane->held);
    lane->base = fz_new_context(&alloc, &lane->lock_context, kLaneStore);
    if (!lane->base || !register_handlers(lane->base)) return nullptr;
    install_font_hook(lane->base);
    fz_set_error_callback(lane->base, quiet_error_cb, nullptr);
    fz_set_warning_callback(lane->base, quiet_warning_cb, nullptr);
    fz_context* ctx = quiet_clone(lane->base);
    if (!ctx) return nullptr;
    OpenStatus status = OpenStatus::Unreadable;
    lane->doc = open_bytes(p, ctx, p.password ? p.password->c_str() : nullptr, &status, msg,
                           msg_size);
    bool ok = lane->doc != nullptr && status == OpenStatus::Ok;
    if (ok && !p.page_refs.empty()) {
        pdf_document* pdoc = pdf_specifics(ctx, lane->doc);
        ok = pdoc && install_page_list(ctx, pdoc, p.page_refs.data(),
                                       static_cast<int>(p.page_refs.size()));
    }
    if (ok) keep_open_objects(ctx, lane->doc);
    fz_drop_context(ctx);
    if (!ok) return nullptr;
    return lane;
}

// The idle copy the calling thread's render held last, if any. A worker that keeps to one copy
// finds that copy's store, glyph cache and parsed objects in its own processor's caches and
// frees their blocks to its own malloc arena; taking whichever copy was given back last moved
// the copies round the workers, and four workers drew a hundred pages a few percent slower.
Lane* take_own_lane(Parsed& p) {
    const std::thread::id me = std::this_thread::get_id();
    std::lock_guard lock(p.lanes_mutex);
    for (auto it = p.idle_lanes.begin(); it != p.idle_lanes.end(); ++it) {
        if ((*it)->last_holder != me) continue;
        Lane* lane = *it;
        p.idle_lanes.erase(it);
        return lane;
    }
    return nullptr;
}

// A copy of the document for the calling render when none is idle; null when the render is
// to wait for `doc` instead.
Lane* take_lane(Parsed& p) {
    {
        std::lock_guard lock(p.lanes_mutex);
        if (!p.idle_lanes.empty()) {
            Lane* lane = p.idle_lanes.back();
            p.idle_lanes.pop_back();
            lane->last_holder = std::this_thread::get_id();
            return lane;
        }
        if (p.lanes_failed || p.lanes.size() >= kMaxLanes) return nullptr;
    }
    // Opened outside the lock: another render may take an idle copy meanwhile. The copy
    // outlives the render opening it, so it is charged to the copies' allowance, not to the
    // render's budget. Two opening at once may each find the allowance left: the bound is loose
    // by at most the renders running at once.
    std::uint64_t allowance = 0;
    {
        std::lock_guard lock(p.lanes_mutex);
        allowance = p.copies_allowance;
    }
    char msg[256] = "";
    std::unique_ptr<Lane> lane;
    std::uint64_t used = 0;
    {
        MemoryBudget budget(allowance);
        lane = open_lane(p, msg, sizeof msg);
        used = budget.peak();
    }
    std::lock_guard lock(p.lanes_mutex);
    p.copies_allowance -= std::min(used, p.copies_allowance);
    if (!lane) {
        QV_LOG_DEBUG(kMupdfLog, "no further copy of the document: {}", msg);
        p.lanes_failed = true;
        return nullptr;
    }
    lane->last_holder = std::this_thread::get_id();
    p.lanes.push_back(std::move(lane));
    return p.lanes.back().get();
}

void give_back_lane(Parsed& p, Lane* lane) {
    std::lock_guard lock(p.lanes_mutex);
    p.idle_lanes.push_back(lane);
}

double number_at(fz_context* ctx, pdf_obj* array, int i) {
    return static_cast<double>(pdf_to_real(ctx, pdf_array_get(ctx, array, i)));
}

// Reads the boxes, user unit and rotation of one page. The caller holds a turn on `doc`.
bool read_record(fz_document* doc, fz_context* ctx, std::uint32_t index, PageRecord& rec) {
    pdf_document* pdoc = pdf_specifics(ctx, doc);
    if (!pdoc) return false;
    volatile bool ok = false;
    fz_try(ctx) {
        pdf_obj* page = pdf_lookup_page_obj(ctx, pdoc, static_cast<int>(index));
        pdf_obj* media = pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox));
        pdf_obj* crop = pdf_dict_get_inheritable(ctx, page, PDF_NAME(CropBox));
        const bool has_media = pdf_is_array(ctx, media) && pdf_array_len(ctx, media) >= 4;
        if (!pdf_is_array(ctx, crop) || pdf_array_len(ctx, crop) < 4) crop = media;
        for (int i = 0; i < 4; ++i) {
            rec.media[static_cast<size_t>(i)] = number_at(ctx, media, i);
            rec.crop[static_cast<size_t>(i)] = number_at(ctx, crop, i);
        }
        for (auto* box : {&rec.media, &rec.crop}) {
            auto& b = *box;
            if (b[0] > b[2]) std::swap(b[0], b[2]);
            if (b[1] > b[3]) std::swap(b[1], b[3]);
        }
        // A missing or empty media box is US Letter, as the rasteriser draws it; the size rules
        // must agree with the drawing or the page shows blank.
        if (!has_media || !(rec.media[0] < rec.media[2]) || !(rec.media[1] < rec.media[3])) {
            rec.media = {0, 0, 612, 792};
            if (crop == media) rec.crop = rec.media;
        }
        pdf_obj* uu = pdf_dict_get(ctx, page, PDF_NAME(UserUnit));
        float unit = pdf_is_number(ctx, uu) ? pdf_to_real(ctx, uu) : 1.0f;
        rec.user_unit = std::isfinite(unit) && unit > 0 ? unit : 1.0f;
        // The quarter turn nearest /Rotate, as the rasteriser turns the page: size, drawing and
        // text frame all follow it.
        int rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate)));
        rotate %= 360;
        if (rotate < 0) rotate += 360;
        rotate = 90 * ((rotate + 45) / 90);
        rec.rotation = rotate >= 360 ? 0 : rotate;
        ok = true;
    }
    fz_catch(ctx) { ok = false; }
    return ok;
}

// Records the page's content and, separately, its annotations into two display lists, so
// that the annotations can be drawn without colour replacement. The caller holds a turn on
// `doc`.
bool record_page(fz_document* doc, fz_context* ctx, std::uint32_t index, const InterpSettings& s,
                 fz_cookie* cookie, RenderLimits* limits, fz_rect* bounds,
                 fz_display_list** content_out, fz_display_list** annots_out, bool* loaded,
                 char* msg, size_t msg_size) {
    fz_page* volatile page = nullptr;
    fz_device* volatile list_dev = nullptr;
    fz_device* volatile guard_dev = nullptr;
    fz_display_list* volatile content = nullptr;
    fz_display_list* volatile annots = nullptr;
    volatile bool ok = true;
    GuardOptions recording;
    recording.limits = false;
    recording.cancel = s.cancel.get();
    recording.cookie = cookie;
    // Forms are drawn while the page is recorded: their limits hold here.
    limits->cancel = s.cancel.get();
    limits->cookie = cookie;
    begin_form_limits(limits);
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, static_cast<int>(index));
        *loaded = true;
        *bounds = fz_bound_page(ctx, page);
        content = fz_new_display_list(ctx, *bounds);
        if (!(s.cancel && s.cancel->load())) {
            list_dev = fz_new_list_device(ctx, content);
            guard_dev = new_guard_device(ctx, list_dev, recording);
            if (pdf_page* ppage = pdf_page_from_fz_page(ctx, page)) {
                run_page_content(ctx, ppage, guard_dev, fz_identity, cookie);
            } else {
                fz_run_page_contents(ctx, page, guard_dev, fz_identity, cookie);
            }
            fz_close_device(ctx, guard_dev);
            fz_close_device(ctx, list_dev);
            fz_drop_device(ctx, guard_dev);
            guard_dev = nullptr;
            fz_drop_device(ctx, list_dev);
            list_dev = nullptr;
        }
        annots = fz_new_display_list(ctx, *bounds);
        pdf_document* pdoc = pdf_specifics(ctx, doc);
        if (pdoc) {
            // The annotation walk ignores the cancel flag: a cancelled render still shows them.
            pdf_page* ppage = reinterpret_cast<pdf_page*>(page);
            fz_matrix page_ctm;
            pdf_page_transform(ctx, ppage, nullptr, &page_ctm);
            list_dev = fz_new_list_device(ctx, annots);
            run_annotations(ctx, ppage, list_dev, page_ctm, s.links_and_widgets_only);
            fz_close_device(ctx, list_dev);
        }
    }
    fz_always(ctx) {
        end_form_limits();
        fz_drop_device(ctx, guard_dev);
        fz_drop_device(ctx, list_dev);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        copy_message(msg, msg_size, fz_caught_message(ctx));
        fz_drop_display_list(ctx, content);
        fz_drop_display_list(ctx, annots);
        content = nullptr;
        annots = nullptr;
        ok = false;
    }
    *content_out = content;
    *annots_out = annots;
    return ok;
}

bool draw_lists(fz_context* ctx, fz_display_list* content, fz_display_list* annots,
                fz_rect bounds, const RasterSettings& r, const InterpSettings& s,
                std::uint8_t* buffer, fz_cookie* cookie, RenderLimits* limits, char* msg,
                size_t msg_size) {
    fz_pixmap* volatile pix = nullptr;
    fz_device* volatile draw = nullptr;
    fz_device* volatile guard_dev = nullptr;
    volatile bool ok = true;
    GuardOptions opt;
    opt.replacement = r.replacement;
    opt.cancel = s.cancel.get();
    opt.cookie = cookie;
    opt.image_option = s.image_option;
    opt.canvas_width = static_cast<float>(r.width);
    opt.canvas_height = static_cast<float>(r.height);
    opt.render_limits = limits;
    GuardOptions annot_opt = opt;
    annot_opt.drawing_annotations = true;
    annot_opt.cancel = nullptr;
    fz_try(ctx) {
        pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), static_cast<int>(r.width),
                                      static_cast<int>(r.height), nullptr, 1,
                                      static_cast<int>(r.width * 4), buffer);
        fz_matrix ctm = fz_translate(-bounds.x0, -bounds.y0);
        ctm = fz_concat(ctm, fz_scale(r.x_scale, r.y_scale));
        ctm = fz_concat(ctm, fz_translate(-r.origin_x, -r.origin_y));
        draw = fz_new_draw_device(ctx, fz_identity, pix);
        guard_dev = new_guard_device(ctx, draw, opt);
        fz_run_display_list(ctx, content, guard_dev, ctm, fz_infinite_rect, cookie);
        fz_close_device(ctx, guard_dev);
        fz_drop_device(ctx, guard_dev);
        guard_dev = nullptr;
        guard_dev = new_guard_device(ctx, draw, annot_opt);
        fz_run_display_list(ctx, annots, guard_dev, ctm, fz_infinite_rect, nullptr);
        fz_close_device(ctx, guard_dev);
        fz_close_device(ctx, draw);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, guard_dev);
        fz_drop_device(ctx, draw);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) {
        copy_message(msg, msg_size, fz_caught_message(ctx));
        ok = false;
    }
    return ok;
}

std::array<std::uint8_t, 4> background_pixel(const RasterSettings& r) {
    auto channel = [](float v) {
        if (!(v > 0.0f)) return 0;
        if (v >= 1.0f) return 255;
        return static_cast<int>(std::lround(v * 255.0f));
    };
    int a = channel(r.background[3]);
    // Premultiplied: each colour channel is scaled by alpha.
    return {static_cast<std::uint8_t>(channel(r.background[0]) * a / 255),
            static_cast<std::uint8_t>(channel(r.background[1]) * a / 255),
            static_cast<std::uint8_t>(channel(r.background[2]) * a / 255),
            static_cast<std::uint8_t>(a)};
}

bool register_handlers(fz_context* ctx) {
    volatile bool ok = true;
    fz_try(ctx) { fz_register_document_handlers(ctx); }
    fz_catch(ctx) { ok = false; }
    return ok;
}

}  // namespace

quorvant_core::Result<std::shared_ptr<Parsed>, OpenError> open(SharedBytes bytes,
                                                                const std::string* password) {
    if (!bytes) return std::unexpected(OpenError::unreadable("no document bytes"));
    install_content_lexer();
    auto p = std::make_shared<Parsed>();
    p->bytes = std::move(bytes);
    p->lock_context.user = &p->locks;
    p->lock_context.lock = lock_cb;
    p->lock_context.unlock = unlock_cb;
    const fz_alloc_context alloc = counted_allocator(p->held);
    p->base = fz_new_context(&alloc, &p->lock_context, FZ_STORE_DEFAULT);
    if (!p->base) return std::unexpected(OpenError::unreadable("the rasteriser could not start"));
    if (!register_handlers(p->base)) {
        return std::unexpected(OpenError::unreadable("the rasteriser could not start"));
    }
    install_font_hook(p->base);
    fz_set_error_callback(p->base, quiet_error_cb, nullptr);
    fz_set_warning_callback(p->base, quiet_warning_cb, nullptr);
    // The base context is only cloned: the work of opening runs on a clone too.
    fz_context* ctx = new_thread_context(*p);
    if (!ctx) return std::unexpected(OpenError::unreadable("the rasteriser could not start"));
    struct DropContext {
        fz_context* ctx;
        ~DropContext() { fz_drop_context(ctx); }
    } drop{ctx};
    // The store walks the page tree while the rasteriser reads the file: both take tens of
    // milliseconds on a large file, and no page renders before both are done. The rasteriser
    // waits only for the store's opening (a few milliseconds), which tells whether it reads a
    // solid index instead of the file's chain. Opened and walked here when no thread can be had.
    std::future<std::optional<std::vector<PageRef>>> walk;
    std::optional<quorvant_cos::document::Document> own_store;
    const bool may_be_solid = may_read_solid(*p->bytes);
    try {
        std::optional<std::string> pw;
        if (password) pw = *password;
        auto tail_promise = std::make_shared<std::promise<SolidTail>>();
        auto tail_ready = tail_promise->get_future();
        walk = std::async(std::launch::async, [bytes = p->bytes, pw = std::move(pw),
                                               tail_promise, may_be_solid]() mutable {
            quorvant_core::reserve_thread_heap();
            auto store = open_store(bytes, pw ? pw->c_str() : nullptr);
            if (pw) std::fill(pw->begin(), pw->end(), '\0');
            tail_promise->set_value(may_be_solid ? store_tail(store) : nullptr);
            return store_page_list(store);
        });
        if (may_be_solid) p->tail = tail_ready.get();
    } catch (const std::exception&) {
    }
    if (!walk.valid()) {
        own_store = open_store(p->bytes, password ? password->c_str() : nullptr);
        if (may_be_solid) p->tail = store_tail(own_store);
    }
    char msg[256] = "";
    std::lock_guard lock(p->doc_mutex);
    switch (open_document(*p, ctx, password ? password->c_str() : nullptr, msg, sizeof msg)) {
    case OpenStatus::Ok:
        break;
    case OpenStatus::PasswordNeeded:
        return std::unexpected(OpenError::password_required());
    case OpenStatus::WrongPassword:
        return std::unexpected(OpenError::wrong_password());
    case OpenStatus::Unreadable:
        QV_LOG_DEBUG(kMupdfLog, "the document could not be parsed: {}", msg);
        return std::unexpected(OpenError::unreadable(msg));
    }
    pdf_document* pdoc = pdf_specifics(ctx, p->doc);
    auto refs = walk.valid() ? walk.get() : store_page_list(own_store);
    if (!refs) {
        refs.emplace();
        std::vector<pdf_obj*> stack;
        std::vector<int> next;
        std::unordered_set<int> visited;
        if (!own_page_list(ctx, pdoc, &*refs, &stack, &next, &visited)) {
            QV_LOG_DEBUG(kMupdfLog, "the page tree could not be walked to its end");
        }
    }
    const int count = static_cast<int>(refs->size());
    if (pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, pdoc), PDF_NAME(Root));
        pdf_is_indirect(ctx, root))
        p->root = {pdf_to_num(ctx, root), pdf_to_gen(ctx, root)};
    if (count > 0 && !install_page_list(ctx, pdoc, refs->data(), count)) {
        // Without its catalog the rasteriser could not number pages as the walk does.
        QV_LOG_DEBUG(kMupdfLog, "the page list could not be installed");
        p->pages = 0;
    } else {
        p->pages = static_cast<std::uint32_t>(count);
        p->page_refs = std::move(*refs);
    }
    keep_open_objects(ctx, p->doc);
    if (password) p->password = *password;
    return p;
}

namespace {

// Loads one page through the parser's own page tree; false with the parser's message when it
// cannot. Only plain data in this frame.
bool load_page_at(fz_context* ctx, fz_document* doc, int index, char* msg, size_t msg_size) {
    fz_page* volatile page = nullptr;
    volatile bool ok = true;
    fz_try(ctx) { page = fz_load_page(ctx, doc, index); }
    fz_always(ctx) { fz_drop_page(ctx, page); }
    fz_catch(ctx) {
        copy_message(msg, msg_size, fz_caught_message(ctx));
        ok = false;
    }
    return ok;
}

int own_page_count(fz_context* ctx, pdf_document* pdoc) {
    volatile int count = -1;
    fz_try(ctx) { count = pdf_count_pages(ctx, pdoc); }
    fz_catch(ctx) { count = -1; }
    return count;
}

}  // namespace

std::optional<quorvant_core::Result<void, OpenError>> check_touched(
    SharedBytes bytes, const std::string* password, std::uint32_t expected,
    const std::vector<std::uint32_t>& pages) {
    return read_touched(std::move(bytes), password, expected, pages, nullptr);
}

std::optional<quorvant_core::Result<void, OpenError>> read_touched(
    SharedBytes bytes, const std::string* password, std::uint32_t expected,
    const std::vector<std::uint32_t>& pages, std::vector<PageRecord>* records) {
    using Checked = quorvant_core::Result<void, OpenError>;
    if (!bytes) return Checked(std::unexpected(OpenError::unreadable("no document bytes")));
    auto p = std::make_shared<Parsed>();
    p->bytes = std::move(bytes);
    p->lock_context.user = &p->locks;
    p->lock_context.lock = lock_cb;
    p->lock_context.unlock = unlock_cb;
    const fz_alloc_context alloc = counted_allocator(p->held);
    p->base = fz_new_context(&alloc, &p->lock_context, FZ_STORE_DEFAULT);
    if (!p->base || !register_handlers(p->base))
        return Checked(std::unexpected(OpenError::unreadable("the rasteriser could not start")));
    install_font_hook(p->base);
    fz_set_error_callback(p->base, quiet_error_cb, nullptr);
    fz_set_warning_callback(p->base, quiet_warning_cb, nullptr);
    if (may_read_solid(*p->bytes))
        p->tail = store_tail(open_store(p->bytes, password ? password->c_str() : nullptr));
    fz_context* ctx = new_thread_context(*p);
    if (!ctx) return Checked(std::unexpected(OpenError::unreadable("the rasteriser could not start")));
    struct DropContext {
        fz_context* ctx;
        ~DropContext() { fz_drop_context(ctx); }
    } drop{ctx};
    char msg[256] = "";
    std::lock_guard lock(p->doc_mutex);
    switch (open_document(*p, ctx, password ? password->c_str() : nullptr, msg, sizeof msg)) {
    case OpenStatus::Ok:
        break;
    case OpenStatus::PasswordNeeded:
        return Checked(std::unexpected(OpenError::password_required()));
    case OpenStatus::WrongPassword:
        return Checked(std::unexpected(OpenError::wrong_password()));
    case OpenStatus::Unreadable:
        return Checked(std::unexpected(OpenError::unreadable(msg)));
    }
    const int count = own_page_count(ctx, pdf_specifics(ctx, p->doc));
    if (count < 0 || static_cast<std::uint32_t>(count) != expected) return std::nullopt;
    for (const std::uint32_t index : pages) {
        if (index >= expected) continue;
        if (!load_page_at(ctx, p->doc, static_cast<int>(index), msg, sizeof msg))
            return Checked(std::unexpected(OpenError::unreadable(
                "page " + std::to_string(std::uint64_t{index} + 1) + " can't be read: " + msg)));
        if (!records) continue;
        PageRecord rec;
        if (!read_record(p->doc, ctx, index, rec))
            return Checked(std::unexpected(OpenError::unreadable(
                "page " + std::to_string(std::uint64_t{index} + 1) + " can't be read")));
        records->push_back(rec);
    }
    return Checked{};
}

std::optional<std::vector<PageRecord>> walked_records(const quorvant_cos::document::Document& store,
                                                     std::uint32_t expected,
                                                     const std::vector<std::uint32_t>& pages) {
    if (pages.empty()) return std::vector<PageRecord>{};
    const std::uint32_t last = *std::max_element(pages.begin(), pages.end());
    if (last >= expected) return std::nullopt;
    try {
        // The open's walk (store_page_list), as far as the last page asked for: a change of
        // boxes or turns keeps the tree, so its first pages are the ones the open listed, and
        // a long document's later nodes are not read at all.
        const auto catalog = store.trailer().reference("Root");
        const quorvant_cos::document::ObjectPtr root =
            catalog ? store.get(catalog->num) : nullptr;
        const quorvant_cos::Dict* root_dict = root ? root->as_dict() : nullptr;
        const auto tree_root = root_dict ? root_dict->reference("Pages") : std::nullopt;
        if (!tree_root) return std::nullopt;
        quorvant_model::PageTree tree(store, *tree_root);
        std::vector<quorvant_cos::ObjRef> refs;
        refs.reserve(std::size_t{last} + 1);
        while (refs.size() <= last) {
            auto page = tree.next();
            if (!page) return std::nullopt;
            if (page->id.num > static_cast<std::uint32_t>(INT32_MAX)) continue;
            refs.push_back(page->id);
        }
        std::vector<PageRecord> out;
        out.reserve(pages.size());
        for (const std::uint32_t index : pages) {
            auto rec = walk_record(store, refs[index]);
            if (!rec) return std::nullopt;
            out.push_back(*rec);
        }
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::shared_ptr<Parsed> parse(SharedBytes bytes, const std::string* password) {
    auto opened = open(std::move(bytes), password);
    if (!opened) return nullptr;
    return std::move(*opened);
}

std::uint32_t page_count(const Parsed& parsed) { return parsed.pages; }

bool reads_solid_index(const Parsed& parsed) { return parsed.tail != nullptr; }

std::vector<std::pair<int, int>> page_refs(const Parsed& parsed) {
    std::vector<std::pair<int, int>> out;
    out.reserve(parsed.page_refs.size());
    for (const PageRef& r : parsed.page_refs) out.emplace_back(r.num, r.gen);
    return out;
}

std::optional<std::pair<int, int>> original_root(const Parsed& parsed) {
    if (parsed.root.num <= 0) return std::nullopt;
    return std::pair{parsed.root.num, parsed.root.gen};
}

int pdf_version_number(Parsed& p) {
    fz_context* ctx = new_thread_context(p);
    if (!ctx) return 0;
    int version = 0;
    {
        std::lock_guard lock(p.doc_mutex);
        pdf_document* pdoc = pdf_specifics(ctx, p.doc);
        if (pdoc) version = pdf_version(ctx, pdoc);
    }
    fz_drop_context(ctx);
    return version;
}

namespace {

// Encrypted or not, and whether copying is permitted; none when the parser cannot tell.
std::optional<bool> parse_permits_copying(Parsed& p) {
    fz_context* ctx = new_thread_context(p);
    if (!ctx) return std::nullopt;
    std::optional<bool> out;
    {
        std::lock_guard lock(p.doc_mutex);
        fz_try(ctx) {
            pdf_document* pdoc = pdf_specifics(ctx, p.doc);
            const bool encrypted = pdoc && pdoc->crypt != nullptr;
            bool allowed = !encrypted || fz_has_permission(ctx, p.doc, FZ_PERMISSION_COPY) != 0;
            // The parser reports /P as is; the owner password lifts every restriction.
            if (!allowed && p.password)
                allowed = (pdf_authenticate_password(ctx, pdoc, p.password->c_str()) & 4) != 0;
            out = allowed;
        }
        fz_catch(ctx) { out = std::nullopt; }
    }
    fz_drop_context(ctx);
    return out;
}

}  // namespace

fz_context* thread_context(Parsed& parsed) { return new_thread_context(parsed); }

namespace {

// A turn over the budget halves its store at most this many times: down to a sixteenth.
constexpr int kStoreHalvings = 4;

// Halves what the store of `ctx` holds, of what no render holds.
void shrink_store(fz_context* ctx) {
    fz_try(ctx) { (void)fz_shrink_store(ctx, 50); }
    fz_catch(ctx) {}
}

}  // namespace

std::uint64_t held_bytes(Parsed& parsed) {
    std::uint64_t n = parsed.held.get();
    std::lock_guard lock(parsed.lanes_mutex);
    for (const auto& lane : parsed.lanes) n += lane->held.get();
    return n;
}

DocumentTurn::DocumentTurn(Parsed& parsed)
    : parsed_(parsed), lock_(parsed.doc_mutex, std::defer_lock) {
    // The copy this thread held last, else the parse's own document when it is free, else any.
    lane_ = take_own_lane(parsed_);
    if (lane_) return;
    if (lock_.try_lock()) return;
    lane_ = take_lane(parsed_);
    if (!lane_) lock_.lock();
}

DocumentTurn::~DocumentTurn() {
    // Still held here: the copy is given back, and the parse's lock let go, only after.
    if (fz_context* ctx = lane_ ? quiet_clone(lane_->base) : new_thread_context(parsed_)) {
        if (lane_)
            forget_loaded_objects_paced(ctx, lane_->doc, lane_->held, lane_->counted,
                                        parsed_.held_objects_bound);
        else
            forget_loaded_objects_paced(ctx, parsed_.doc, parsed_.held, parsed_.counted,
                                        parsed_.held_objects_bound);
        // The documents together over their budget: this one gives up what it loaded, then
        // halves its store a few times at most until they are within it. Each turn ending does
        // its share, so the copies holding most give most as their turns come.
        const std::uint64_t bound = parsed_.held_bytes_bound.load(std::memory_order_relaxed);
        if (held_bytes(parsed_) > bound) {
            forget_loaded_objects(ctx, document(), 0);
            for (int i = 0; i < kStoreHalvings && held_bytes(parsed_) > bound; ++i)
                shrink_store(ctx);
        }
        fz_drop_context(ctx);
    }
    if (lane_) give_back_lane(parsed_, lane_);
}

fz_document* DocumentTurn::document() const { return lane_ ? lane_->doc : parsed_.doc; }

LayerStates& DocumentTurn::layers() const { return lane_ ? lane_->layers : parsed_.layers; }

fz_context* DocumentTurn::new_context() {
    // A copy's context is cloned by the one render holding the copy; the parse's own under its
    // lock, as every other clone of it.
    return lane_ ? quiet_clone(lane_->base) : new_thread_context(parsed_);
}

DocumentCopies document_copies(Parsed& parsed) {
    std::lock_guard lock(parsed.lanes_mutex);
    return {parsed.lanes.size(), parsed.lanes_failed};
}

namespace {

// Takes `ctx`, a context of the document's own.
void release_document(fz_context* ctx, fz_document* doc) {
    if (!ctx) return;
    forget_loaded_objects(ctx, doc, 0);
    fz_empty_store(ctx);
    fz_drop_context(ctx);
}

}  // namespace

void release_idle_copies(Parsed& parsed) {
    {
        std::unique_lock lock(parsed.doc_mutex, std::try_to_lock);
        if (lock.owns_lock()) release_document(new_thread_context(parsed), parsed.doc);
    }
    // Under the lock: no render takes a copy meanwhile.
    std::lock_guard lock(parsed.lanes_mutex);
    for (Lane* lane : parsed.idle_lanes) release_document(quiet_clone(lane->base), lane->doc);
}

std::size_t held_objects(Parsed& parsed) {
    std::lock_guard lock(parsed.doc_mutex);
    fz_context* ctx = new_thread_context(parsed);
    if (!ctx) return 0;
    std::size_t n = 0;
    if (pdf_document* pdoc = pdf_specifics(ctx, parsed.doc)) n = count_held(pdoc);
    fz_drop_context(ctx);
    return n;
}

void set_held_objects_bound(Parsed& parsed, std::size_t objects) {
    parsed.held_objects_bound = objects;
}

void set_held_bytes_bound(Parsed& parsed, std::uint64_t bytes) {
    parsed.held_bytes_bound.store(bytes, std::memory_order_relaxed);
}

void set_copies_allowance(Parsed& parsed, std::uint64_t bytes) {
    std::lock_guard lock(parsed.lanes_mutex);
    parsed.copies_allowance = bytes;
}

namespace {

bool save_png(fz_context* ctx, const char* path, std::uint8_t* pixels, int w, int h, char* msg,
              size_t msg_size) {
    fz_pixmap* volatile pix = nullptr;
    volatile bool ok = true;
    fz_try(ctx) {
        pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), w, h, nullptr, 1, w * 4, pixels);
        fz_save_pixmap_as_png(ctx, pix, path);
    }
    fz_always(ctx) { fz_drop_pixmap(ctx, pix); }
    fz_catch(ctx) {
        copy_message(msg, msg_size, fz_caught_message(ctx));
        ok = false;
    }
    return ok;
}

}  // namespace

namespace {

bool load_image(fz_context* ctx, const char* path, Image& out) {
    fz_image* volatile img = nullptr;
    fz_pixmap* volatile pix = nullptr;
    fz_pixmap* volatile rgb = nullptr;
    volatile bool ok = true;
    fz_try(ctx) {
        img = fz_new_image_from_file(ctx, path);
        pix = fz_get_pixmap_from_image(ctx, img, nullptr, nullptr, nullptr, nullptr);
        rgb = fz_convert_pixmap(ctx, pix, fz_device_rgb(ctx), nullptr, nullptr,
                                fz_default_color_params, 1);
        int w = fz_pixmap_width(ctx, rgb), h = fz_pixmap_height(ctx, rgb);
        int n = fz_pixmap_components(ctx, rgb);
        bool alpha = fz_pixmap_alpha(ctx, rgb) != 0;
        const unsigned char* samples = fz_pixmap_samples(ctx, rgb);
        std::ptrdiff_t stride = fz_pixmap_stride(ctx, rgb);
        out.width = static_cast<std::uint32_t>(w);
        out.height = static_cast<std::uint32_t>(h);
        out.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        unsigned char* o = out.rgba.data();
        for (int y = 0; y < h; ++y) {
            const unsigned char* px = samples + y * stride;
            if (!alpha) {
                // The common case, a reference picture without alpha: a plain copy.
                for (int x = 0; x < w; ++x, px += n, o += 4) {
                    o[0] = px[0];
                    o[1] = px[1];
                    o[2] = px[2];
                    o[3] = 255;
                }
                continue;
            }
            for (int x = 0; x < w; ++x, px += n, o += 4) {
                const unsigned a = px[3];
                for (int c = 0; c < 3; ++c) {
                    // Pixmaps with alpha are premultiplied: give back straight colour.
                    o[c] = a > 0 ? static_cast<unsigned char>(std::min(255u, px[c] * 255u / a))
                                 : px[c];
                }
                o[3] = static_cast<unsigned char>(a);
            }
        }
    }
    fz_always(ctx) {
        fz_drop_pixmap(ctx, rgb);
        fz_drop_pixmap(ctx, pix);
        fz_drop_image(ctx, img);
    }
    fz_catch(ctx) { ok = false; }
    return ok;
}

}  // namespace

std::optional<Image> read_image(const std::string& path) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    if (!ctx) return std::nullopt;
    fz_set_error_callback(ctx, quiet_error_cb, nullptr);
    fz_set_warning_callback(ctx, quiet_warning_cb, nullptr);
    Image out;
    bool ok = load_image(ctx, path.c_str(), out);
    fz_drop_context(ctx);
    if (!ok) return std::nullopt;
    return out;
}

std::optional<std::string> write_png(const std::string& path, const std::uint8_t* pixels,
                                     std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || width > 1u << 20 || height > 1u << 20) {
        return std::string("no pixels to write");
    }
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    if (!ctx) return std::string("the rasteriser could not make a context");
    fz_set_error_callback(ctx, quiet_error_cb, nullptr);
    fz_set_warning_callback(ctx, quiet_warning_cb, nullptr);
    // The pixmap borrows the pixels; the writer only reads them.
    std::vector<std::uint8_t> copy(pixels, pixels + std::size_t{width} * height * 4);
    char msg[256] = "";
    bool ok = save_png(ctx, path.c_str(), copy.data(), static_cast<int>(width),
                       static_cast<int>(height), msg, sizeof msg);
    fz_drop_context(ctx);
    if (!ok) return std::string(msg);
    return std::nullopt;
}

std::optional<PageRecord> listed_record(Parsed& p, std::uint32_t index) {
    if (index < p.page_refs.size() && p.page_refs[index].listed) return p.page_refs[index].listed;
    return page_record(p, index);
}

std::optional<PageRecord> page_record(Parsed& p, std::uint32_t index) {
    if (index >= p.pages) return std::nullopt;
    {
        std::lock_guard lock(p.records_mutex);
        if (auto it = p.records.find(index); it != p.records.end()) return it->second;
    }
    std::optional<PageRecord> out;
    {
        DocumentTurn turn(p);
        fz_context* ctx = turn.new_context();
        if (!ctx) return std::nullopt;
        PageRecord rec;
        if (read_record(turn.document(), ctx, index, rec)) out = rec;
        fz_drop_context(ctx);
    }
    // Two renders may have read the same page at once: both read the same record.
    std::lock_guard lock(p.records_mutex);
    p.records.emplace(index, out);
    return out;
}

std::vector<std::uint8_t> background_buffer(const RasterSettings& raster) {
    const auto px = background_pixel(raster);
    const std::size_t row = static_cast<std::size_t>(raster.width) * 4;
    // A page is megabytes: white or transparent is written in one pass, and any other colour
    // as one row copied to the others.
    if (px[0] == px[1] && px[1] == px[2] && px[2] == px[3])
        return pixel_buffers::take(row * raster.height, px[0]);
    std::vector<std::uint8_t> out = pixel_buffers::take(row * raster.height, 0);
    for (std::size_t i = 0; i < raster.width; ++i) std::memcpy(out.data() + i * 4, px.data(), 4);
    for (std::size_t y = 1; y < raster.height; ++y) std::memcpy(out.data() + y * row, out.data(), row);
    return out;
}

// Sets every optional-content group of the document to the view's choice for it, or to the
// state it was opened with when the view makes none, before a page is run: MuPDF then leaves
// out what a hidden group marks, in the page's content (/OC of marked content and of forms and
// images, /OCMD memberships and /VE expressions as it evaluates them) and in annotations with
// /OC. The groups are matched by object number and generation in /OCProperties /OCGs order,
// the order the document's layer list keeps. A document without optional content is left as
// it is.
void apply_layers(fz_context* ctx, fz_document* doc, LayerStates& states,
                  const std::vector<LayerChoice>* choices) {
    pdf_document* pdoc = pdf_specifics(ctx, doc);
    if (!pdoc) return;
    fz_try(ctx) {
        const int n = pdf_count_layers(ctx, pdoc);
        if (!states.read) {
            states.defaults.clear();
            for (int i = 0; i < n; ++i) states.defaults.push_back(pdf_layer_is_enabled(ctx, pdoc, i));
            states.read = true;
        }
        pdf_obj* ocgs = pdf_dict_getp(ctx, pdf_trailer(ctx, pdoc), "Root/OCProperties/OCGs");
        const int known = std::min(n, static_cast<int>(states.defaults.size()));
        for (int i = 0; i < known; ++i) {
            int want = states.defaults[static_cast<std::size_t>(i)];
            if (choices) {
                pdf_obj* group = pdf_array_get(ctx, ocgs, i);
                const int num = pdf_to_num(ctx, group), gen = pdf_to_gen(ctx, group);
                for (const LayerChoice& c : *choices)
                    if (num != 0 && c.num == num && c.gen == gen) want = c.visible ? 1 : 0;
            }
            if (pdf_layer_is_enabled(ctx, pdoc, i) != want) pdf_enable_layer(ctx, pdoc, i, want);
        }
    }
    fz_catch(ctx) {}
}

std::optional<std::string> render_into(Parsed& p, std::uint32_t index,
                                       const InterpSettings& settings,
                                       const RasterSettings& raster, std::uint8_t* buffer) {
    // A page whose crop box misses its media box shows the background alone.
    if (auto rec = page_record(p, index)) {
        bool empty =
            std::min(rec->media[2], rec->crop[2]) <= std::max(rec->media[0], rec->crop[0]) ||
            std::min(rec->media[3], rec->crop[3]) <= std::max(rec->media[1], rec->crop[1]);
        if (empty) return std::nullopt;
    }
    // The turn is taken before the render's memory budget starts (a copy opened for it
    // outlives the render) and held until the page is drawn: the render's context, cloned from
    // the one its document was opened in, then shares its allocation lock, resource store and
    // glyph cache with no other render.
    DocumentTurn turn(p);
    fz_context* ctx = turn.new_context();
    if (!ctx) return std::string("the rasteriser could not make a context");
    MemoryBudget budget(settings.memory_budget);
    fz_cookie cookie{};
    RenderLimits limits;
    char msg[256] = "";
    fz_rect bounds{};
    fz_display_list* content = nullptr;
    fz_display_list* annots = nullptr;
    bool loaded = false;
    apply_layers(ctx, turn.document(), turn.layers(), settings.layers.get());
    const bool recorded =
        record_page(turn.document(), ctx, index, settings, &cookie, &limits, &bounds, &content,
                    &annots, &loaded, msg, sizeof msg);
    // A page that was loaded keeps what was drawn before a failure; one that could not be
    // loaded is an error, so that the view shows it as failed rather than blank.
    std::optional<std::string> error;
    if (!loaded) {
        QV_LOG_DEBUG(kMupdfLog, "page {} could not be loaded: {}", index + 1, msg);
        error = fmt::format("page {} could not be read", index + 1);
    } else if (!recorded) {
        QV_LOG_DEBUG(kMupdfLog, "page {} cut short while recorded: {}", index + 1, msg);
    }
    if (loaded && recorded && !draw_lists(ctx, content, annots, bounds, raster, settings, buffer,
                                          &cookie, &limits, msg, sizeof msg)) {
        QV_LOG_DEBUG(kMupdfLog, "page {} cut short while drawn: {}", index + 1, msg);
    }
    fz_drop_display_list(ctx, content);
    fz_drop_display_list(ctx, annots);
    fz_drop_context(ctx);
    if (budget.refused()) {
        QV_LOG_DEBUG(kMupdfLog, "page {} went past its memory budget", index + 1);
        limits.cut_short = true;
    }
    if (limits.cut_short && settings.warnings) report_warning(*settings.warnings, 2);
    return error;
}

}  // namespace quorvant_render::raster

namespace quorvant_render::inspect::core {

bool copy_allowed(const std::shared_ptr<const std::vector<std::uint8_t>>& bytes,
                  const std::optional<std::string>& password) {
    auto parsed = raster::open(bytes, password ? &*password : nullptr);
    if (!parsed) return false;
    return raster::parse_permits_copying(**parsed).value_or(false);
}

}  // namespace quorvant_render::inspect::core
