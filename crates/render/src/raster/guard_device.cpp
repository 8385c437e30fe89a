#include "raster/devices.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "quorvant_core/log.hpp"
#include "quorvant_render/image_limits.hpp"

namespace quorvant_render::raster {

namespace {

constexpr const char* kGuardLog = "quorvant_render::raster";

struct GuardDevice {
    fz_device base;
    fz_device* target;
    GuardOptions opt;
    // Tiling-pattern cells open now: a pattern paint is used as it is, so nothing inside a cell
    // takes the reading colours.
    int tile_depth;
};

GuardDevice* guard(fz_device* dev) { return reinterpret_cast<GuardDevice*>(dev); }

void log_image(std::string_view message) noexcept {
    try {
        QV_LOG_WARN(kGuardLog, "{}", message);
    } catch (...) {
    }
}

// True when drawing should stop: the cancel flag tells the interpreter through the cookie.
bool cancelled(GuardDevice* g) {
    if (g->opt.cancel && g->opt.cancel->load(std::memory_order_relaxed)) {
        if (g->opt.cookie) g->opt.cookie->abort = 1;
        return true;
    }
    return false;
}

// For calls that must still reach the target to keep its clip and group stacks balanced: a set
// flag only tells the interpreter to stop at its next operator.
void note_cancel(GuardDevice* g) { static_cast<void>(cancelled(g)); }

bool off_canvas(fz_context* ctx, GuardDevice* g, const fz_path* path, const fz_stroke_state* stroke,
                fz_matrix ctm) {
    if (!g->opt.limits) return false;
    fz_rect r = fz_bound_path(ctx, path, stroke, ctm);
    if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) ||
        !std::isfinite(r.y1)) {
        return false;
    }
    // Half a user unit plus two device pixels of margin, as anti-aliasing can reach that far.
    float margin = 2.0f + 0.5f * std::sqrt(std::fabs(fz_matrix_expansion(ctm)));
    return !(r.x1 + margin > 0 && r.x0 - margin < g->opt.canvas_width && r.y1 + margin > 0 &&
             r.y0 - margin < g->opt.canvas_height);
}

std::uint8_t to_byte(float x) {
    float v = x * 255.0f + 0.5f;
    if (!(v > 0.0f)) return 0;
    if (v > 255.0f) return 255;
    return static_cast<std::uint8_t>(v);
}

// Applies the reading colours to a solid paint. rgb_out receives the new colour when the paint
// is replaced; returns false when it is to be used as it is.
bool replace_paint(fz_context* ctx, GuardDevice* g, fz_colorspace* cs, const float* color,
                   float alpha, bool text_paint, fz_color_params params, float* rgb_out,
                   float* alpha_out) {
    if (!g->opt.replacement || g->opt.drawing_annotations || g->tile_depth > 0 || !cs || !color) {
        return false;
    }
    float rgb[3] = {0, 0, 0};
    fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgb, nullptr, params);
    std::array<std::uint8_t, 4> in{to_byte(rgb[0]), to_byte(rgb[1]), to_byte(rgb[2]),
                                   to_byte(alpha)};
    auto out = reading::map(*g->opt.replacement, in, text_paint);
    for (size_t i = 0; i < 3; ++i) rgb_out[i] = static_cast<float>(out[i]) / 255.0f;
    *alpha_out = static_cast<float>(out[3]) / 255.0f;
    return true;
}

// Text drawn with outline fonts is a text paint; Type 3 glyphs are ordinary content.
bool is_text_paint(fz_context* ctx, const fz_text* text) {
    for (const fz_text_span* s = text->head; s; s = s->next) {
        if (s->font && fz_font_t3_procs(ctx, s->font)) return false;
    }
    return true;
}

extern "C" {

void g_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm,
                 fz_colorspace* cs, const float* color, float alpha, fz_color_params params) noexcept {
    GuardDevice* g = guard(dev);
    if (cancelled(g) || off_canvas(ctx, g, path, nullptr, ctm)) return;
    float rgb[3], a;
    if (replace_paint(ctx, g, cs, color, alpha, false, params, rgb, &a)) {
        fz_fill_path(ctx, g->target, path, even_odd, ctm, fz_device_rgb(ctx), rgb, a, params);
    } else {
        fz_fill_path(ctx, g->target, path, even_odd, ctm, cs, color, alpha, params);
    }
}

void g_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path,
                   const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                   const float* color, float alpha, fz_color_params params) noexcept {
    GuardDevice* g = guard(dev);
    if (cancelled(g) || off_canvas(ctx, g, path, stroke, ctm)) return;
    float rgb[3], a;
    if (replace_paint(ctx, g, cs, color, alpha, false, params, rgb, &a)) {
        fz_stroke_path(ctx, g->target, path, stroke, ctm, fz_device_rgb(ctx), rgb, a, params);
    } else {
        fz_stroke_path(ctx, g->target, path, stroke, ctm, cs, color, alpha, params);
    }
}

void g_clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm,
                 fz_rect scissor) noexcept {
    note_cancel(guard(dev));
    fz_clip_path(ctx, guard(dev)->target, path, even_odd, ctm, scissor);
}

void g_clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path,
                        const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor) noexcept {
    note_cancel(guard(dev));
    fz_clip_stroke_path(ctx, guard(dev)->target, path, stroke, ctm, scissor);
}

void g_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                 fz_colorspace* cs, const float* color, float alpha, fz_color_params params) noexcept {
    GuardDevice* g = guard(dev);
    if (cancelled(g)) return;
    float rgb[3], a;
    if (replace_paint(ctx, g, cs, color, alpha, is_text_paint(ctx, text), params, rgb, &a)) {
        fz_fill_text(ctx, g->target, text, ctm, fz_device_rgb(ctx), rgb, a, params);
    } else {
        fz_fill_text(ctx, g->target, text, ctm, cs, color, alpha, params);
    }
}

void g_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text,
                   const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                   const float* color, float alpha, fz_color_params params) noexcept {
    GuardDevice* g = guard(dev);
    if (cancelled(g)) return;
    float rgb[3], a;
    if (replace_paint(ctx, g, cs, color, alpha, is_text_paint(ctx, text), params, rgb, &a)) {
        fz_stroke_text(ctx, g->target, text, stroke, ctm, fz_device_rgb(ctx), rgb, a, params);
    } else {
        fz_stroke_text(ctx, g->target, text, stroke, ctm, cs, color, alpha, params);
    }
}

void g_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                 fz_rect scissor) noexcept {
    note_cancel(guard(dev));
    fz_clip_text(ctx, guard(dev)->target, text, ctm, scissor);
}

void g_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text,
                        const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor) noexcept {
    note_cancel(guard(dev));
    fz_clip_stroke_text(ctx, guard(dev)->target, text, stroke, ctm, scissor);
}

void g_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) noexcept {
    note_cancel(guard(dev));
    fz_ignore_text(ctx, guard(dev)->target, text, ctm);
}

void no_prepare(fz_context*, void*, fz_vertex*, const float*) noexcept {}

void count_triangle(fz_context*, void* arg, fz_vertex*, fz_vertex*, fz_vertex*) noexcept {
    ++*static_cast<std::uint64_t*>(arg);
}

// Charges a mesh shading's triangles, as the rasteriser samples them under `ctm`, to the
// render's budget. False when the budget cannot pay for them: the budget then drops to 0 and
// the shading is drawn without triangles. A mesh that cannot be read is left to the draw call.
bool charge_mesh(fz_context* ctx, GuardDevice* g, fz_shade* shade, fz_matrix ctm) {
    RenderLimits* limits = g->opt.render_limits;
    if (limits == nullptr || shade->type < FZ_MESH_TYPE4) return true;
    std::uint64_t triangles = 0;
    fz_try(ctx) {
        fz_process_shade(ctx, shade, ctm, fz_infinite_rect, no_prepare, count_triangle,
                         &triangles);
    }
    fz_catch(ctx) {
        fz_rethrow_if(ctx, FZ_ERROR_ABORT);
        return true;
    }
    if (triangles > limits->mesh_triangles_left) {
        limits->mesh_triangles_left = 0;
        limits->cut_short = true;
        return false;
    }
    limits->mesh_triangles_left -= triangles;
    return true;
}

void g_fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha,
                  fz_color_params params) noexcept {
    GuardDevice* g = guard(dev);
    if (cancelled(g) || !charge_mesh(ctx, g, shade, ctm)) return;
    fz_fill_shade(ctx, g->target, shade, ctm, alpha, params);
}

// Whether the image's decoded data holds every row its size asks for: the rasteriser pads
// short data, but an image whose data is shorter than its size is never drawn, not even in part.
// Data a codec decodes (JPEG, JPX, JBIG2, fax) is left to the codec; data that fails to decode
// is left to the drawing, which meets the same failure.
bool data_complete(fz_context* ctx, fz_image* img) {
    fz_compressed_buffer* buffer = fz_compressed_image_buffer(ctx, img);
    if (!buffer) return true;
    switch (buffer->params.type) {
    case FZ_IMAGE_RAW:
    case FZ_IMAGE_FLATE:
    case FZ_IMAGE_LZW:
    case FZ_IMAGE_RLD:
        break;
    default:
        return true;
    }
    if (img->w <= 0 || img->h <= 0 || img->n <= 0 || img->bpc <= 0) return true;
    const std::uint64_t row =
        (std::uint64_t(img->w) * std::uint64_t(img->n) * std::uint64_t(img->bpc) + 7) / 8;
    const std::uint64_t need = row * std::uint64_t(img->h);
    fz_stream* volatile stm = nullptr;
    volatile std::uint64_t got = 0;
    volatile bool failed = false;
    fz_try(ctx) {
        stm = fz_open_compressed_buffer(ctx, buffer);
        unsigned char chunk[16384];
        while (got < need) {
            const std::size_t n =
                fz_read(ctx, stm, chunk, static_cast<std::size_t>(std::min<std::uint64_t>(
                                             sizeof chunk, need - got)));
            if (n == 0) break;
            got = got + n;
        }
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) {
        failed = true;
    }
    return failed || got >= need;
}

// The image checks before decoding. Returns false when the image is not to be drawn.
bool image_checks(fz_context* ctx, GuardDevice* g, fz_image* img, fz_matrix ctm, bool* masked) {
    if (!g->opt.limits) return true;
    using namespace images;
    if (img->w <= 0 || img->h <= 0 || !data_complete(ctx, img)) {
        log_image(kInvalidSource);
        return false;
    }
    if (img->mask && !data_complete(ctx, img->mask)) {
        log_image(kInvalidAlpha);
        return false;
    }
    ImageFacts facts;
    facts.size = {static_cast<std::uint64_t>(img->w), static_cast<std::uint64_t>(img->h)};
    // The device maps the unit square; one source pixel is 1/w by 1/h of it.
    const double w = img->w, h = img->h;
    facts.transform = {static_cast<double>(ctm.a) / w, static_cast<double>(ctm.b) / w,
                       static_cast<double>(ctm.c) / h, static_cast<double>(ctm.d) / h,
                       static_cast<double>(ctm.e), static_cast<double>(ctm.f)};
    facts.channels = img->n == 1 ? 1 : 3;
    facts.interpolate = img->interpolate != 0;
    if (const fz_image* mask = img->mask) {
        // Sides of 0 or less read as 0, which the alpha check refuses.
        facts.alpha = Size{static_cast<std::uint64_t>(std::max(mask->w, 0)),
                           static_cast<std::uint64_t>(std::max(mask->h, 0))};
        facts.alpha_interpolate = mask->interpolate != 0;
    }
    facts.canvas_width = g->opt.canvas_width;
    facts.canvas_height = g->opt.canvas_height;
    facts.image_option = g->opt.image_option;
    const ImageVerdict verdict = image_verdict(facts);
    *masked = verdict.masked;
    for (std::string_view message : verdict.messages) {
        // The rasteriser chooses its own drawing resolution: it neither keeps the source
        // resolution nor falls back to the source data because of these budgets, so those two
        // notes would describe a drawing that did not happen. Refusals are ours and logged.
        if (message == kRetainOriginal || message == kResampleFallback) continue;
        log_image(message);
    }
    return verdict.draw;
}

// No exception may cross the rasteriser's frames: an image whose checks cannot allocate is
// skipped like one whose buffers cannot be.
bool image_passes(fz_context* ctx, GuardDevice* g, fz_image* img, fz_matrix ctm,
                  bool* masked) noexcept {
    *masked = false;
    try {
        return image_checks(ctx, g, img, ctm, masked);
    } catch (...) {
        log_image(images::kRgbaAllocation);
        return false;
    }
}

// An image whose pixel buffers cannot be allocated is skipped and the drawing goes on; other
// errors go on to the interpreter as before.
void skip_unallocated_image(fz_context* ctx, GuardDevice* g, bool masked) {
    if (!g->opt.limits || fz_caught(ctx) != FZ_ERROR_MEMORY) fz_rethrow(ctx);
    log_image(masked ? images::kMaskStagingAllocation : images::kRgbaAllocation);
}

void g_fill_image(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, float alpha,
                  fz_color_params params) noexcept {
    GuardDevice* g = guard(dev);
    bool masked = false;
    if (cancelled(g) || !image_passes(ctx, g, img, ctm, &masked)) return;
    fz_try(ctx) {
        // The target's own function: the rasteriser's dispatcher would disable the target on
        // any failure, and a skipped image must not end the drawing of the page.
        if (g->target->fill_image) g->target->fill_image(ctx, g->target, img, ctm, alpha, params);
    }
    fz_catch(ctx) {
        skip_unallocated_image(ctx, g, masked);
    }
}

void g_fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm,
                       fz_colorspace* cs, const float* color, float alpha, fz_color_params params) noexcept {
    GuardDevice* g = guard(dev);
    bool masked = false;
    if (cancelled(g) || !image_passes(ctx, g, img, ctm, &masked)) return;
    float rgb[3], a;
    const bool replaced = replace_paint(ctx, g, cs, color, alpha, false, params, rgb, &a);
    fz_try(ctx) {
        // The target's own function, as for fill_image.
        fz_device* t = g->target;
        if (t->fill_image_mask && replaced) {
            t->fill_image_mask(ctx, t, img, ctm, fz_device_rgb(ctx), rgb, a, params);
        } else if (t->fill_image_mask) {
            t->fill_image_mask(ctx, t, img, ctm, cs, color, alpha, params);
        }
    }
    fz_catch(ctx) {
        skip_unallocated_image(ctx, g, masked);
    }
}

void g_clip_image_mask(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm,
                       fz_rect scissor) noexcept {
    note_cancel(guard(dev));
    fz_clip_image_mask(ctx, guard(dev)->target, img, ctm, scissor);
}

void g_pop_clip(fz_context* ctx, fz_device* dev) noexcept {
    note_cancel(guard(dev));
    fz_pop_clip(ctx, guard(dev)->target);
}

void g_begin_mask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity,
                  fz_colorspace* cs, const float* bc, fz_color_params params) noexcept {
    note_cancel(guard(dev));
    fz_begin_mask(ctx, guard(dev)->target, area, luminosity, cs, bc, params);
}

void g_end_mask(fz_context* ctx, fz_device* dev) noexcept {
    note_cancel(guard(dev));
    fz_end_mask(ctx, guard(dev)->target);
}

void g_begin_group(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated,
                   int knockout, int blendmode, float alpha) noexcept {
    note_cancel(guard(dev));
    fz_begin_group(ctx, guard(dev)->target, area, cs, isolated, knockout, blendmode, alpha);
}

void g_end_group(fz_context* ctx, fz_device* dev) noexcept {
    note_cancel(guard(dev));
    fz_end_group(ctx, guard(dev)->target);
}

int g_begin_tile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep,
                 float ystep, fz_matrix ctm, int id) noexcept {
    GuardDevice* g = guard(dev);
    note_cancel(g);
    const int cached = fz_begin_tile_id(ctx, g->target, area, view, xstep, ystep, ctm, id);
    ++g->tile_depth;
    return cached;
}

void g_end_tile(fz_context* ctx, fz_device* dev) noexcept {
    GuardDevice* g = guard(dev);
    note_cancel(g);
    if (g->tile_depth > 0) --g->tile_depth;
    fz_end_tile(ctx, g->target);
}

void g_render_flags(fz_context* ctx, fz_device* dev, int set, int clear) noexcept {
    fz_render_flags(ctx, guard(dev)->target, set, clear);
}

void g_set_default_colorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* cs) noexcept {
    fz_set_default_colorspaces(ctx, guard(dev)->target, cs);
}

void g_begin_layer(fz_context* ctx, fz_device* dev, const char* name) noexcept {
    note_cancel(guard(dev));
    fz_begin_layer(ctx, guard(dev)->target, name);
}

void g_end_layer(fz_context* ctx, fz_device* dev) noexcept {
    note_cancel(guard(dev));
    fz_end_layer(ctx, guard(dev)->target);
}

void g_drop(fz_context*, fz_device* dev) noexcept {
    // The options hold a std::optional of plain bytes: nothing to release but the struct,
    // which the rasteriser frees.
    guard(dev)->opt.~GuardOptions();
}

}  // extern "C"

}  // namespace

fz_device* new_guard_device(fz_context* ctx, fz_device* target, const GuardOptions& options) {
    auto* g = fz_new_derived_device(ctx, GuardDevice);
    g->target = target;
    g->tile_depth = 0;
    new (&g->opt) GuardOptions(options);
    g->base.drop_device = g_drop;
    g->base.fill_path = g_fill_path;
    g->base.stroke_path = g_stroke_path;
    g->base.clip_path = g_clip_path;
    g->base.clip_stroke_path = g_clip_stroke_path;
    g->base.fill_text = g_fill_text;
    g->base.stroke_text = g_stroke_text;
    g->base.clip_text = g_clip_text;
    g->base.clip_stroke_text = g_clip_stroke_text;
    g->base.ignore_text = g_ignore_text;
    g->base.fill_shade = g_fill_shade;
    g->base.fill_image = g_fill_image;
    g->base.fill_image_mask = g_fill_image_mask;
    g->base.clip_image_mask = g_clip_image_mask;
    g->base.pop_clip = g_pop_clip;
    g->base.begin_mask = g_begin_mask;
    g->base.end_mask = g_end_mask;
    g->base.begin_group = g_begin_group;
    g->base.end_group = g_end_group;
    g->base.begin_tile = g_begin_tile;
    g->base.end_tile = g_end_tile;
    g->base.render_flags = g_render_flags;
    g->base.set_default_colorspaces = g_set_default_colorspaces;
    g->base.begin_layer = g_begin_layer;
    g->base.end_layer = g_end_layer;
    return &g->base;
}

}  // namespace quorvant_render::raster
