// The fallback structure over the rasteriser's parse. The parser's errors are longjmps: the
// calls that can raise run in the small helpers at the top, whose frames hold only C data; the
// conversion reads direct objects through accessors that never raise.

#include "inspect/fallback.hpp"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <limits>
#include <unordered_map>

#include "quorvant_render/inspect/inspector.hpp"
#include "raster/mupdf.hpp"

namespace quorvant_render::inspect {

namespace {

// Reads objects out of MuPDF's parse and turns them into the inspector's own values. `build` takes
// the document turn and a context from it, converts the trailer and notes the page ids; the other
// methods work on that shared `State`. `get_object` checks the generation, then loads, converts
// and caches by number, while `decode_stream` goes past the cache and inflates again on each call.
// References inside a converted object stay references, so a caller follows them with further
// `get_object` calls. Errors caught in the helpers come back as null, -1 or false.
constexpr unsigned kFallbackMaxDepth = 100;

// ---- raising calls, each caught in a frame of its own ----

pdf_obj* load_object(fz_context* ctx, pdf_document* doc, int num) {
    // Volatile because it is written between the setjmp and a possible longjmp; without it the
    // value read after the catch would be indeterminate.
    pdf_obj* volatile out = nullptr;
    fz_try(ctx) { out = pdf_load_object(ctx, doc, num); }
    fz_catch(ctx) { out = nullptr; }
    return out;
}

// The generation the cross-reference gives `num` (0 inside an object stream); -1 when the
// number is free or unknown.
int entry_generation(fz_context* ctx, pdf_document* doc, int num) {
    volatile int out = -1;
    fz_try(ctx) {
        // Entry 0 heads the free list, and numbers from the table's length up have no entry: with
        // a length of 10, only 1 to 9 are looked up.
        if (num > 0 && num < pdf_xref_len(ctx, doc)) {
            pdf_xref_entry* e = pdf_get_xref_entry(ctx, doc, num);
            // Only an 'n' entry keeps a generation in `gen`. For an 'o' entry that field holds the
            // index within the object stream, so it must not be returned as one.
            if (e && e->type == 'n') out = e->gen;
            else if (e && e->type == 'o') out = 0;
        }
    }
    fz_catch(ctx) { out = -1; }
    return out;
}

// A failure counts as "not a stream", and `get_object` then keeps the converted value as it is.
bool is_stream(fz_context* ctx, pdf_document* doc, int num) {
    volatile bool out = false;
    fz_try(ctx) { out = pdf_obj_num_is_stream(ctx, doc, num) != 0; }
    fz_catch(ctx) { out = false; }
    return out;
}

// The bytes come back with their compression still on. The caller owns the buffer and must drop
// it.
fz_buffer* raw_stream(fz_context* ctx, pdf_document* doc, int num) {
    fz_buffer* volatile out = nullptr;
    fz_try(ctx) { out = pdf_load_raw_stream_number(ctx, doc, num); }
    fz_catch(ctx) { out = nullptr; }
    return out;
}

// Opening decodes little or nothing yet, so a stream that opens can still fail in `read_some`. The
// caller drops the stream.
fz_stream* open_decoded(fz_context* ctx, pdf_document* doc, int num) {
    fz_stream* volatile out = nullptr;
    fz_try(ctx) { out = pdf_open_stream_number(ctx, doc, num); }
    fz_catch(ctx) { out = nullptr; }
    return out;
}

// Reads up to `n` bytes; false when the stream fails.
bool read_some(fz_context* ctx, fz_stream* stm, unsigned char* buf, std::size_t n, std::size_t* got) {
    volatile bool ok = true;
    // `fz_read` comes back short only at the end of the data, so a count of 0 means the end and
    // not a pause.
    fz_try(ctx) { *got = fz_read(ctx, stm, buf, n); }
    fz_catch(ctx) { ok = false; }
    return ok;
}

// ---- conversion of direct objects ----

InspResult<InspObject> convert(fz_context* ctx, pdf_obj* o, unsigned depth);

// A nested dictionary costs two levels and a nested array one: from the trailer at depth 0 a value
// is at 1, and if it is a dictionary it is entered here at 2, its values at 3.
InspResult<InspDict> convert_dict(fz_context* ctx, pdf_obj* o, unsigned depth) {
    if (depth > kFallbackMaxDepth) return std::unexpected(InspError::recursion_limit());
    InspDict out;
    const int n = pdf_dict_len(ctx, o);
    for (int i = 0; i < n; ++i) {
        pdf_obj* key = pdf_dict_get_key(ctx, o, i);
        if (!pdf_is_name(ctx, key)) continue;
        auto v = convert(ctx, pdf_dict_get_val(ctx, o, i), depth + 1);
        // The depth limit is the one error `convert` gives, and it abandons the whole object, not
        // just this entry.
        if (!v) return std::unexpected(v.error());
        out.set(pdf_to_name(ctx, key), std::move(*v));
    }
    return out;
}

InspResult<InspObject> convert(fz_context* ctx, pdf_obj* o, unsigned depth) {
    if (depth > kFallbackMaxDepth) return std::unexpected(InspError::recursion_limit());
    if (!o) return InspObject{InspNull{}};
    // Checked first: every other test would load the object it refers to.
    if (pdf_is_indirect(ctx, o))
        return InspObject{ObjId{static_cast<std::uint32_t>(pdf_to_num(ctx, o)),
                                static_cast<std::uint16_t>(pdf_to_gen(ctx, o))}};
    if (pdf_is_bool(ctx, o)) return InspObject{pdf_to_bool(ctx, o) != 0};
    if (pdf_is_int(ctx, o)) return InspObject{static_cast<std::int64_t>(pdf_to_int64(ctx, o))};
    if (pdf_is_real(ctx, o)) return InspObject{pdf_to_real(ctx, o)};
    if (pdf_is_name(ctx, o)) return InspObject{InspName{pdf_to_name(ctx, o)}};
    if (pdf_is_string(ctx, o)) {
        const char* buf = pdf_to_str_buf(ctx, o);
        const std::size_t len = pdf_to_str_len(ctx, o);
        // The length is passed along because a PDF string may hold zero bytes: FE FF 00 41 would
        // otherwise end after two of its four bytes.
        return InspObject{InspString{std::string(buf ? buf : "", buf ? len : 0), false}};
    }
    if (pdf_is_array(ctx, o)) {
        std::vector<InspObject> out;
        const int n = pdf_array_len(ctx, o);
        out.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
        for (int i = 0; i < n; ++i) {
            auto v = convert(ctx, pdf_array_get(ctx, o, i), depth + 1);
            if (!v) return std::unexpected(v.error());
            out.push_back(std::move(*v));
        }
        return InspObject{std::move(out)};
    }
    if (pdf_is_dict(ctx, o)) {
        auto d = convert_dict(ctx, o, depth + 1);
        if (!d) return std::unexpected(d.error());
        return InspObject{std::move(*d)};
    }
    return InspObject{InspNull{}};
}

}  // namespace

struct LibraryStructure::State {
    std::unique_ptr<raster::DocumentTurn> turn;
    fz_context* ctx = nullptr;
    pdf_document* doc = nullptr;
    InspDict trailer;
    std::vector<ObjId> pages;
    // Each number converted once: the value, or null for one that did not load.
    std::unordered_map<std::uint32_t, std::unique_ptr<InspObject>> cache;

    // Runs before the members are destroyed, so the context goes while `turn` still holds the
    // document. `doc` is borrowed from that document and is not dropped. A `build` that fails
    // halfway cleans up through here too.
    ~State() {
        if (ctx) fz_drop_context(ctx);
    }
};

InspResult<std::unique_ptr<LibraryStructure>> LibraryStructure::build(raster::Parsed& parsed) {
    auto state = std::make_unique<State>();
    state->turn = std::make_unique<raster::DocumentTurn>(parsed);
    state->ctx = state->turn->new_context();
    if (!state->ctx) return std::unexpected(InspError::other("the parser has no memory left"));
    state->doc = pdf_specifics(state->ctx, state->turn->document());
    if (!state->doc) return std::unexpected(InspError::other("not a PDF document"));
    pdf_obj* trailer = pdf_trailer(state->ctx, state->doc);
    if (!pdf_is_dict(state->ctx, trailer))
        return std::unexpected(InspError::other("the document has no trailer"));
    auto converted = convert_dict(state->ctx, trailer, 0);
    if (!converted) return std::unexpected(converted.error());
    state->trailer = std::move(*converted);
    // The parse stands a copy of the catalog holding its page list in for the file's own.
    if (const auto root = raster::original_root(parsed))
        state->trailer.set("Root", InspObject{ObjId{static_cast<std::uint32_t>(root->first),
                                                    static_cast<std::uint16_t>(root->second)}});
    for (const auto& [num, gen] : raster::page_refs(parsed))
        state->pages.push_back({static_cast<std::uint32_t>(num), static_cast<std::uint16_t>(gen)});
    // Plain `new`, since `make_unique` cannot reach the private constructor.
    return std::unique_ptr<LibraryStructure>(new LibraryStructure(std::move(state)));
}

LibraryStructure::LibraryStructure(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here because destroying the `unique_ptr` needs the complete `State`, which the header
// only declares.
LibraryStructure::~LibraryStructure() = default;

const InspDict& LibraryStructure::trailer() const { return state_->trailer; }

bool LibraryStructure::encrypted() const {
    // Either sign is enough, so a trailer that names Encrypt counts even if the parser set up no
    // decryption.
    return state_->doc->crypt != nullptr || state_->trailer.contains("Encrypt");
}

std::vector<ObjId> LibraryStructure::page_ids() {
    if (state_->pages.empty()) return Structure::page_ids();
    return state_->pages;
}

// The pointer returned belongs to the cache. Entries are not erased and each value sits in its own
// allocation, so it stays valid across later calls for as long as the structure lives.
InspResult<const InspObject*> LibraryStructure::get_object(ObjId id) {
    State& s = *state_;
    // MuPDF numbers objects with `int`: 3000000000 would turn negative in the cast below.
    if (id.num > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        return std::unexpected(InspError::not_found(id));
    const int num = static_cast<int>(id.num);
    // Checked ahead of the cache, which is keyed by number alone: with 12 0 already cached, a
    // request for 12 1 is still refused.
    if (entry_generation(s.ctx, s.doc, num) != id.gen) return std::unexpected(InspError::not_found(id));
    // The null slot goes in first, so a failed load is not tried again. Nothing below adds to the
    // cache, which keeps `it` valid.
    auto [it, fresh] = s.cache.try_emplace(id.num);
    if (fresh) {
        pdf_obj* obj = load_object(s.ctx, s.doc, num);
        if (obj) {
            auto v = convert(s.ctx, obj, 0);
            // MuPDF loads a stream object as its dictionary alone, so the converted value cannot
            // show whether data follows it.
            if (v && is_stream(s.ctx, s.doc, num)) {
                InspStream stream;
                if (const InspDict* d = v->as_dict()) stream.dict = *d;
                if (fz_buffer* buf = raw_stream(s.ctx, s.doc, num)) {
                    unsigned char* data = nullptr;
                    // `data` points into the buffer, so the bytes are copied before the drop.
                    const std::size_t len = fz_buffer_storage(s.ctx, buf, &data);
                    if (data) stream.data.assign(data, data + len);
                    fz_drop_buffer(s.ctx, buf);
                }
                // States the bytes really held, whatever the file's entry said: 1200 raw bytes
                // give 1200, and data that could not be loaded gives 0.
                stream.dict.set("Length", InspObject{static_cast<std::int64_t>(stream.data.size())});
                it->second = std::make_unique<InspObject>(std::move(stream));
            } else if (v) {
                it->second = std::make_unique<InspObject>(std::move(*v));
            }
            pdf_drop_obj(s.ctx, obj);
        }
    }
    if (!it->second) return std::unexpected(InspError::not_found(id));
    return it->second.get();
}

// Failing to open, failing to read and passing `limit` all give the same error, and what was
// decoded so far is thrown away.
InspResult<std::vector<std::uint8_t>> LibraryStructure::decode_stream(ObjId id, std::uint64_t limit) {
    State& s = *state_;
    if (id.num > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
        entry_generation(s.ctx, s.doc, static_cast<int>(id.num)) != id.gen)
        return std::unexpected(InspError::not_found(id));
    fz_stream* stm = open_decoded(s.ctx, s.doc, static_cast<int>(id.num));
    if (!stm) return std::unexpected(InspError::decompress());
    std::vector<std::uint8_t> out;
    std::vector<unsigned char> chunk(std::size_t{1} << 16);
    bool ok = true;
    for (;;) {
        std::size_t got = 0;
        if (!read_some(s.ctx, stm, chunk.data(), chunk.size(), &got)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        // Tested before appending, so `out` does not outgrow `limit`. With a limit of 100000, a
        // first chunk of 65536 is kept and a second full one, making 131072, is refused; exactly
        // 100000 bytes would pass.
        if (out.size() + got > limit) {
            ok = false;
            break;
        }
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    }
    // The loop breaks rather than returns on failure so that each way out of it reaches this drop.
    fz_drop_stream(s.ctx, stm);
    if (!ok) return std::unexpected(InspError::decompress());
    return out;
}

}  // namespace quorvant_render::inspect
