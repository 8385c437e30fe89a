#include "quorvant_render/content_lexer.hpp"

#include "quorvant_content/inline_image.hpp"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "quorvant_core/log.hpp"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>

namespace quorvant_render {

namespace {

constexpr const char* kLexerLog = "quorvant_render::raster";

// The interpreter decodes an inline image whole while reading it; one larger than this many
// pixels is not read here, so that tokenizing content never allocates more than a few hundred
// megabytes for one image (up to 32 colorants a pixel); the tokenizer's own rules then find its
// end. Inline images are meant to be small (ISO 32000-1 §8.9.7); the rasteriser itself refuses
// sides over 65536.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 24;

extern "C" void silent_cb(void*, const char*) noexcept {}

// What the interpreter read, as offsets into the bytes given.
struct Reading {
    bool is_inline_image = false;
    std::size_t data_start = 0;
    std::size_t data_end = 0;
    std::size_t position = 0;
};

// One rasteriser context per thread: contexts must not be shared between threads, and making
// one per image would cost more than reading most images.
struct ThreadState {
    fz_context* ctx = nullptr;
    // Holds the image dictionaries; its references resolve to nothing.
    pdf_document* doc = nullptr;
    pdf_lexbuf_large* lexbuf = nullptr;
    bool failed = false;

    ThreadState() = default;
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;
    ~ThreadState();
};

bool open_state(ThreadState& s) {
    s.ctx = fz_new_context(nullptr, nullptr, 16u << 20);
    if (s.ctx == nullptr) return false;
    fz_set_error_callback(s.ctx, silent_cb, nullptr);
    fz_set_warning_callback(s.ctx, silent_cb, nullptr);
    pdf_document* volatile doc = nullptr;
    pdf_lexbuf_large* volatile lexbuf = nullptr;
    volatile bool ok = false;
    fz_try(s.ctx) {
        doc = pdf_create_document(s.ctx);
        lexbuf = static_cast<pdf_lexbuf_large*>(fz_malloc(s.ctx, sizeof(pdf_lexbuf_large)));
        pdf_lexbuf_init(s.ctx, &lexbuf->base, PDF_LEXBUF_LARGE);
        ok = true;
    }
    fz_catch(s.ctx) {
        ok = false;
    }
    s.doc = doc;
    s.lexbuf = lexbuf;
    return ok;
}

void close_state(ThreadState& s) {
    if (s.ctx == nullptr) return;
    if (s.lexbuf != nullptr) {
        pdf_lexbuf_fin(s.ctx, &s.lexbuf->base);
        fz_free(s.ctx, s.lexbuf);
    }
    fz_try(s.ctx) {
        pdf_drop_document(s.ctx, s.doc);
    }
    fz_catch(s.ctx) {}
    fz_drop_context(s.ctx);
    s.ctx = nullptr;
}

ThreadState::~ThreadState() {
    close_state(*this);
}

// The state of the calling thread, or null when the rasteriser cannot make one.
ThreadState* thread_state() {
    thread_local ThreadState state;
    if (state.ctx == nullptr && !state.failed) {
        if (!open_state(state)) {
            close_state(state);
            state.failed = true;
        }
    }
    return state.ctx != nullptr ? &state : nullptr;
}

std::int64_t dict_int(fz_context* ctx, pdf_obj* dict, pdf_obj* key, pdf_obj* abbreviation) {
    return pdf_to_int64(ctx, pdf_dict_geta(ctx, dict, key, abbreviation));
}

// The interpreter's reading of one inline image: the dictionary up to "ID", one separating byte
// (a CR LF pair counts as one), the image read through its filters, then a scan for "EI"
// followed by white space, "<", "/" or the end. Only plain data in this frame: a rasteriser
// error unwinds it. False when the interpreter would fail on these bytes.
bool read_first(ThreadState& s, const unsigned char* bytes, std::size_t size, Reading* out) {
    fz_context* ctx = s.ctx;
    pdf_lexbuf* buf = &s.lexbuf->base;
    fz_stream* volatile stm = nullptr;
    pdf_obj* volatile dict = nullptr;
    fz_image* volatile image = nullptr;
    volatile bool ok = false;
    fz_try(ctx) {
        stm = fz_open_memory(ctx, bytes, size);
        const pdf_token tok = pdf_lex(ctx, stm, buf);
        if (tok != PDF_TOK_KEYWORD || std::strcmp(buf->scratch, "BI") != 0) {
            out->is_inline_image = false;
            out->position = static_cast<std::size_t>(fz_tell(ctx, stm));
        } else {
            dict = pdf_parse_dict(ctx, s.doc, stm, buf);
            int ch = fz_read_byte(ctx, stm);
            if (ch == '\r' && fz_peek_byte(ctx, stm) == '\n') fz_read_byte(ctx, stm);
            const std::int64_t start = fz_tell(ctx, stm);

            const std::int64_t w = dict_int(ctx, dict, PDF_NAME(Width), PDF_NAME(W));
            const std::int64_t h = dict_int(ctx, dict, PDF_NAME(Height), PDF_NAME(H));
            if (w > 0 && h > 0 && w <= 65536 && h <= 65536 && w * h > kMaxPixels) {
                fz_throw(ctx, FZ_ERROR_GENERIC, "inline image too large to read for its end");
            }
            image = pdf_load_inline_image(ctx, s.doc, nullptr, dict, stm);

            // Every round reads at least one byte, so the scan ends with the bytes.
            bool found = false;
            std::int64_t e_at = 0;
            ch = fz_read_byte(ctx, stm);
            while (ch != EOF && !found) {
                while (ch != 'E' && ch != EOF)
                    ch = fz_read_byte(ctx, stm);
                if (ch != 'E') break;
                e_at = fz_tell(ctx, stm) - 1;
                ch = fz_read_byte(ctx, stm);
                if (ch != 'I') continue;
                const int next = fz_peek_byte(ctx, stm);
                if (next == EOF || next <= 32 || next == '<' || next == '/')
                    found = true;
                else
                    ch = fz_read_byte(ctx, stm);
            }
            if (!found) fz_throw(ctx, FZ_ERROR_SYNTAX, "syntax error after inline image");
            out->is_inline_image = true;
            out->data_start = static_cast<std::size_t>(start);
            out->data_end = static_cast<std::size_t>(e_at);
            out->position = static_cast<std::size_t>(fz_tell(ctx, stm));
        }
        ok = true;
    }
    fz_always(ctx) {
        fz_drop_image(ctx, image);
        pdf_drop_obj(ctx, dict);
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) {
        ok = false;
    }
    return ok;
}

class RasteriserLexer final : public quorvant_content::ContentLexer {
  public:
    std::optional<Instruction>
    first_instruction(std::span<const std::uint8_t> from_bi) const override {
        ThreadState* s = thread_state();
        if (s == nullptr || from_bi.empty()) return std::nullopt;
        Reading r;
        if (!read_first(*s, from_bi.data(), from_bi.size(), &r)) return std::nullopt;
        if (r.position > from_bi.size()) return std::nullopt;
        Instruction out;
        out.is_inline_image = r.is_inline_image;
        out.position = r.position;
        if (r.is_inline_image && r.data_start <= r.data_end && r.data_end <= from_bi.size()) {
            out.data = from_bi.subspan(r.data_start, r.data_end - r.data_start);
        }
        return out;
    }
};

const RasteriserLexer kLexer;

} // namespace

const quorvant_content::ContentLexer& rasteriser_content_lexer() {
    return kLexer;
}

void install_content_lexer() {
    static std::once_flag once;
    std::call_once(once, [] {
        quorvant_content::set_content_lexer(&kLexer);
        QV_LOG_DEBUG(kLexerLog, "inline images end where the rasteriser ends them");
    });
}

} // namespace quorvant_render
