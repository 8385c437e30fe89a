#include "raster/mupdf.hpp"

#include "raster/devices.hpp"
#include "raster/font_hook.hpp"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "quorvant_core/log.hpp"
#include "quorvant_render/content_lexer.hpp"

namespace quorvant_render::raster {

namespace {

constexpr const char* kTarget = "quorvant_render::raster";

extern "C" void lock_cb(void* user, int lock) noexcept;
extern "C" void unlock_cb(void* user, int lock) noexcept;

// The rasteriser reports through these; they must never throw into its C frames.
extern "C" void quiet_error_cb(void*, const char* message) noexcept {
    try {
        QV_LOG_DEBUG(kTarget, "rasteriser error: {}", message);
    } catch (...) {
    }
}
extern "C" void quiet_warning_cb(void*, const char* message) noexcept {
    try {
        QV_LOG_DEBUG(kTarget, "rasteriser warning: {}", message);
    } catch (...) {
    }
}

void copy_message(char* out, size_t size, const char* message) {
    std::snprintf(out, size, "%s", message ? message : "unknown rasteriser error");
}

}  // namespace

class Parsed {
public:
    SharedBytes bytes;
    std::array<std::mutex, FZ_LOCK_MAX> locks;
    fz_locks_context lock_context{};
    fz_context* base = nullptr;
    // Serialises every use of `doc`: the parser's objects are not thread-safe. Display lists
    // recorded under it are rasterised outside it, in parallel.
    std::mutex doc_mutex;
    fz_document* doc = nullptr;
    std::uint32_t pages = 0;
    std::vector<std::optional<PageRecord>> records;
    std::vector<bool> record_read;

    Parsed() = default;
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    ~Parsed() {
        if (base) {
            fz_drop_document(base, doc);
            fz_drop_context(base);
        }
    }
};

namespace {

extern "C" void lock_cb(void* user, int lock) noexcept {
    static_cast<Parsed*>(user)->locks[static_cast<size_t>(lock)].lock();
}
extern "C" void unlock_cb(void* user, int lock) noexcept {
    static_cast<Parsed*>(user)->locks[static_cast<size_t>(lock)].unlock();
}

fz_context* new_thread_context(Parsed& p) {
    fz_context* ctx = fz_clone_context(p.base);
    if (ctx) {
        fz_set_error_callback(ctx, quiet_error_cb, nullptr);
        fz_set_warning_callback(ctx, quiet_warning_cb, nullptr);
    }
    return ctx;
}

// Opens the document inside the rasteriser. Only plain data in this frame (see mupdf.hpp).
bool open_document(Parsed& p, const char* password, char* msg, size_t msg_size) {
    fz_context* ctx = p.base;
    fz_buffer* volatile buf = nullptr;
    fz_stream* volatile stm = nullptr;
    fz_document* volatile doc = nullptr;
    volatile int pages = 0;
    volatile bool ok = false;
    fz_try(ctx) {
        buf = fz_new_buffer_from_shared_data(ctx, p.bytes->data(), p.bytes->size());
        stm = fz_open_buffer(ctx, buf);
        doc = fz_open_document_with_stream(ctx, "application/pdf", stm);
        if (fz_needs_password(ctx, doc) && !fz_authenticate_password(ctx, doc, password)) {
            fz_throw(ctx, FZ_ERROR_GENERIC, "the password does not open the document");
        }
        pages = fz_count_pages(ctx, doc);
        ok = true;
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stm);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {
        copy_message(msg, msg_size, fz_caught_message(ctx));
        fz_drop_document(ctx, doc);
        doc = nullptr;
        ok = false;
    }
    p.doc = doc;
    p.pages = ok && pages > 0 ? static_cast<std::uint32_t>(pages) : 0;
    return ok;
}

double number_at(fz_context* ctx, pdf_obj* array, int i) {
    return static_cast<double>(pdf_to_real(ctx, pdf_array_get(ctx, array, i)));
}

// Reads the boxes, user unit and rotation of one page. Caller holds doc_mutex.
bool read_record(Parsed& p, fz_context* ctx, std::uint32_t index, PageRecord& rec) {
    pdf_document* pdoc = pdf_specifics(ctx, p.doc);
    if (!pdoc) return false;
    volatile bool ok = false;
    fz_try(ctx) {
        pdf_obj* page = pdf_lookup_page_obj(ctx, pdoc, static_cast<int>(index));
        pdf_obj* media = pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox));
        pdf_obj* crop = pdf_dict_get_inheritable(ctx, page, PDF_NAME(CropBox));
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
        pdf_obj* uu = pdf_dict_get(ctx, page, PDF_NAME(UserUnit));
        float unit = pdf_is_number(ctx, uu) ? pdf_to_real(ctx, uu) : 1.0f;
        rec.user_unit = std::isfinite(unit) && unit > 0 ? unit : 1.0f;
        int rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate)));
        rotate %= 360;
        if (rotate < 0) rotate += 360;
        rec.rotation = rotate % 90 == 0 ? rotate : 0;
        ok = true;
    }
    fz_catch(ctx) { ok = false; }
    return ok;
}

// Records the page's content and, separately, its annotations into two display lists, so
// that the annotations can be drawn without colour replacement. Caller holds doc_mutex.
bool record_page(Parsed& p, fz_context* ctx, std::uint32_t index, const InterpSettings& s,
                 fz_cookie* cookie, RenderLimits* limits, fz_rect* bounds,
                 fz_display_list** content_out, fz_display_list** annots_out, char* msg,
                 size_t msg_size) {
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
        page = fz_load_page(ctx, p.doc, static_cast<int>(index));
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
        pdf_document* pdoc = pdf_specifics(ctx, p.doc);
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

void fill_background(const RasterSettings& r, std::uint8_t* buffer) {
    auto channel = [](float v) {
        if (!(v > 0.0f)) return 0;
        if (v >= 1.0f) return 255;
        return static_cast<int>(std::lround(v * 255.0f));
    };
    int a = channel(r.background[3]);
    if (a == 0) return;  // transparent: the buffer is already zero
    // Premultiplied: each colour channel is scaled by alpha.
    std::uint8_t px[4] = {static_cast<std::uint8_t>(channel(r.background[0]) * a / 255),
                          static_cast<std::uint8_t>(channel(r.background[1]) * a / 255),
                          static_cast<std::uint8_t>(channel(r.background[2]) * a / 255),
                          static_cast<std::uint8_t>(a)};
    // One row pixel by pixel, the others copied from it.
    size_t row = static_cast<size_t>(r.width) * 4;
    for (size_t i = 0; i < r.width; ++i) std::memcpy(buffer + i * 4, px, 4);
    for (size_t y = 1; y < r.height; ++y) std::memcpy(buffer + y * row, buffer, row);
}

bool register_handlers(fz_context* ctx) {
    volatile bool ok = true;
    fz_try(ctx) { fz_register_document_handlers(ctx); }
    fz_catch(ctx) { ok = false; }
    return ok;
}

}  // namespace

std::shared_ptr<Parsed> parse(SharedBytes bytes, const std::string* password) {
    if (!bytes) return nullptr;
    install_content_lexer();
    auto p = std::make_shared<Parsed>();
    p->bytes = std::move(bytes);
    p->lock_context.user = p.get();
    p->lock_context.lock = lock_cb;
    p->lock_context.unlock = unlock_cb;
    p->base = fz_new_context(nullptr, &p->lock_context, FZ_STORE_DEFAULT);
    if (!p->base) return nullptr;
    if (!register_handlers(p->base)) return nullptr;
    install_font_hook(p->base);
    fz_set_error_callback(p->base, quiet_error_cb, nullptr);
    fz_set_warning_callback(p->base, quiet_warning_cb, nullptr);
    char msg[256] = "";
    std::string pw = password ? *password : std::string();
    if (!open_document(*p, pw.c_str(), msg, sizeof msg)) {
        QV_LOG_DEBUG(kTarget, "the document could not be parsed: {}", msg);
        return nullptr;
    }
    p->records.resize(p->pages);
    p->record_read.assign(p->pages, false);
    return p;
}

std::uint32_t page_count(const Parsed& parsed) { return parsed.pages; }

fz_context* thread_context(Parsed& parsed) { return new_thread_context(parsed); }
fz_document* document(Parsed& parsed) { return parsed.doc; }
std::mutex& document_mutex(Parsed& parsed) { return parsed.doc_mutex; }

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
        for (int y = 0; y < h; ++y) {
            const unsigned char* row = samples + y * stride;
            for (int x = 0; x < w; ++x) {
                const unsigned char* px = row + x * n;
                unsigned char* o = out.rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
                unsigned a = alpha ? px[3] : 255;
                for (int c = 0; c < 3; ++c) {
                    // Pixmaps with alpha are premultiplied: give back straight colour.
                    o[c] = alpha && a > 0 ? static_cast<unsigned char>(std::min(255u, px[c] * 255u / a))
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

std::optional<PageRecord> page_record(Parsed& p, std::uint32_t index) {
    if (index >= p.pages) return std::nullopt;
    std::lock_guard lock(p.doc_mutex);
    if (!p.record_read[index]) {
        PageRecord rec;
        if (read_record(p, p.base, index, rec)) p.records[index] = rec;
        p.record_read[index] = true;
    }
    return p.records[index];
}

std::optional<std::string> render_into(Parsed& p, std::uint32_t index,
                                       const InterpSettings& settings,
                                       const RasterSettings& raster, std::uint8_t* buffer) {
    fill_background(raster, buffer);
    // A page whose crop box misses its media box shows the background alone.
    if (auto rec = page_record(p, index)) {
        bool empty =
            std::min(rec->media[2], rec->crop[2]) <= std::max(rec->media[0], rec->crop[0]) ||
            std::min(rec->media[3], rec->crop[3]) <= std::max(rec->media[1], rec->crop[1]);
        if (empty) return std::nullopt;
    }
    fz_context* ctx = new_thread_context(p);
    if (!ctx) return std::string("the rasteriser could not make a context");
    fz_cookie cookie{};
    RenderLimits limits;
    char msg[256] = "";
    fz_rect bounds{};
    fz_display_list* content = nullptr;
    fz_display_list* annots = nullptr;
    bool recorded;
    {
        std::lock_guard lock(p.doc_mutex);
        recorded = record_page(p, ctx, index, settings, &cookie, &limits, &bounds, &content,
                               &annots, msg, sizeof msg);
    }
    std::optional<std::string> error;
    if (!recorded) {
        error = std::string(msg);
    } else if (!draw_lists(ctx, content, annots, bounds, raster, settings, buffer, &cookie,
                           &limits, msg, sizeof msg)) {
        error = std::string(msg);
    }
    if (limits.cut_short && settings.warnings) report_warning(*settings.warnings, 2);
    fz_drop_display_list(ctx, content);
    fz_drop_display_list(ctx, annots);
    fz_drop_context(ctx);
    return error;
}

}  // namespace quorvant_render::raster
