#include "quorvant_render/annotations.hpp"

#include <algorithm>
#include <cmath>

#include "quorvant_core/log.hpp"
#include "raster/devices.hpp"

namespace quorvant_render::raster {

namespace annotations {

bool is_standard_annotation_type(std::string_view s) {
    static constexpr std::string_view kTypes[] = {
        "Text",     "Link",      "FreeText",  "Line",           "Square",  "Circle",
        "Polygon",  "PolyLine",  "Highlight", "Underline",      "Squiggly", "StrikeOut",
        "Caret",    "Stamp",     "Ink",       "Popup",          "FileAttachment", "Sound",
        "Movie",    "Screen",    "Widget",    "PrinterMark",    "TrapNet", "Watermark",
        "3D",       "Redact",    "Projection", "RichMedia"};
    return std::find(std::begin(kTypes), std::end(kTypes), s) != std::end(kTypes);
}

bool no_rotate_applies(std::optional<std::string_view> subtype) {
    return !(subtype && (*subtype == "Link" || *subtype == "Widget"));
}

std::array<float, 6> no_rotate_turn(int rotation, const std::array<float, 4>& rect) {
    float px = std::min(rect[0], rect[2]);
    float py = std::max(rect[1], rect[3]);
    switch (rotation) {
        case 90: return {0, 1, -1, 0, px + py, py - px};
        case 180: return {-1, 0, 0, -1, 2 * px, 2 * py};
        case 270: return {0, -1, 1, 0, px - py, px + py};
        default: return {1, 0, 0, 1, 0, 0};
    }
}

}  // namespace annotations

namespace {

void log_failure(fz_context* ctx, const char* what) noexcept {
    try {
        QV_LOG_DEBUG("quorvant_render::raster", "{} not drawn: {}", what, fz_caught_message(ctx));
    } catch (...) {
    }
}

// A list of numbers, or false when the key is missing, not an array, or holds a non-number.
bool number_list(fz_context* ctx, pdf_obj* dict, pdf_obj* key, float* out, int cap, int* count) {
    pdf_obj* arr = pdf_dict_get(ctx, dict, key);
    if (!pdf_is_array(ctx, arr)) return false;
    int n = pdf_array_len(ctx, arr);
    for (int i = 0; i < n; ++i) {
        pdf_obj* v = pdf_array_get(ctx, arr, i);
        if (!pdf_is_number(ctx, v)) return false;
        if (i < cap) out[i] = pdf_to_real(ctx, v);
    }
    *count = n;
    return true;
}

bool four_numbers(fz_context* ctx, pdf_obj* arr, float* out) {
    if (!pdf_is_array(ctx, arr) || pdf_array_len(ctx, arr) < 4) return false;
    for (int i = 0; i < 4; ++i) {
        pdf_obj* v = pdf_array_get(ctx, arr, i);
        if (!pdf_is_number(ctx, v)) return false;
        out[i] = pdf_to_real(ctx, v);
    }
    return true;
}

void draw_highlight_without_appearance(fz_context* ctx, pdf_obj* annot, fz_device* dev,
                                       fz_matrix page_ctm) {
    float quads[8];
    int count = 0;
    if (!number_list(ctx, annot, PDF_NAME(QuadPoints), quads, 0, &count)) return;
    if (count == 0 || count % 8 != 0) return;
    float color[4];
    int ncolor = 0;
    if (!number_list(ctx, annot, PDF_NAME(C), color, 4, &ncolor)) return;
    fz_colorspace* cs = ncolor == 1   ? fz_device_gray(ctx)
                        : ncolor == 3 ? fz_device_rgb(ctx)
                        : ncolor == 4 ? fz_device_cmyk(ctx)
                                      : nullptr;
    if (!cs) return;
    pdf_obj* ca = pdf_dict_get(ctx, annot, PDF_NAME(CA));
    float alpha = pdf_is_number(ctx, ca) ? pdf_to_real(ctx, ca) : 1.0f;
    if (!(alpha >= 0.0f)) alpha = std::isnan(alpha) ? 1.0f : 0.0f;
    if (alpha > 1.0f) alpha = 1.0f;
    pdf_obj* qp = pdf_dict_get(ctx, annot, PDF_NAME(QuadPoints));
    fz_path* volatile path = nullptr;
    fz_try(ctx) {
        path = fz_new_path(ctx);
        for (int q = 0; q < count; q += 8) {
            float v[8];
            for (int i = 0; i < 8; ++i) v[i] = pdf_to_real(ctx, pdf_array_get(ctx, qp, q + i));
            fz_moveto(ctx, path, v[0], v[1]);
            fz_lineto(ctx, path, v[2], v[3]);
            fz_lineto(ctx, path, v[6], v[7]);
            fz_lineto(ctx, path, v[4], v[5]);
            fz_closepath(ctx, path);
        }
        fz_rect area = fz_bound_path(ctx, path, nullptr, page_ctm);
        fz_begin_group(ctx, dev, area, nullptr, 0, 0, FZ_BLEND_MULTIPLY, 1.0f);
        fz_fill_path(ctx, dev, path, 0, page_ctm, cs, color, alpha, fz_default_color_params);
        fz_end_group(ctx, dev);
    }
    fz_always(ctx) { fz_drop_path(ctx, path); }
    fz_catch(ctx) {}
}

// Draws the form as the Do operator would, with `ctm` as the base transform: the processor's
// own Do handles the form's /Matrix, its /BBox clip, its resources and its group.
void draw_form(fz_context* ctx, pdf_page* page, pdf_obj* form, fz_device* dev, fz_matrix ctm,
               AppearanceHook hook) {
    pdf_processor* volatile proc = nullptr;
    fz_default_colorspaces* volatile default_cs = nullptr;
    fz_try(ctx) {
        pdf_obj* page_resources = pdf_page_resources(ctx, page);
        default_cs = pdf_load_default_colorspaces(ctx, page->doc, page);
        proc = pdf_new_run_processor(ctx, dev, ctm, "View", nullptr, default_cs, nullptr);
        limit_forms(proc);
        if (hook.attach) hook.attach(proc, hook.arg);
        proc->op_q(ctx, proc);
        proc->op_Do_form(ctx, proc, "QVAppearance", form, page_resources);
        proc->op_Q(ctx, proc);
        pdf_close_processor(ctx, proc);
    }
    fz_always(ctx) {
        fz_drop_default_colorspaces(ctx, default_cs);
    }
    fz_catch(ctx) {
        log_failure(ctx, "appearance");
        // Closing unwinds the graphics states the failed form left, with their clips, so that
        // the annotations after it are not drawn inside a clip that was never popped.
        if (proc) {
            fz_try(ctx) { pdf_close_processor(ctx, proc); }
            fz_catch(ctx) {}
        }
    }
    if (proc && hook.attach) hook.attach(nullptr, hook.arg);
    pdf_drop_processor(ctx, proc);
}

// One annotation; a rasteriser error inside it skips just this one.
void draw_annotation(fz_context* ctx, pdf_page* page, pdf_obj* annot, fz_device* dev,
                     fz_matrix page_ctm, bool links_and_widgets_only, int rotation,
                     AppearanceHook hook) {
    using namespace annotations;
    int flags = pdf_to_int(ctx, pdf_dict_get(ctx, annot, PDF_NAME(F)));
    if (flags & (kFlagHidden | kFlagNoView)) return;
    pdf_obj* st = pdf_dict_get(ctx, annot, PDF_NAME(Subtype));
    const char* subtype = pdf_is_name(ctx, st) ? pdf_to_name(ctx, st) : nullptr;
    if (!subtype && (flags & kFlagInvisible)) return;
    if (subtype && std::string_view(subtype) == "Popup") return;
    if (subtype && (flags & kFlagInvisible) && !is_standard_annotation_type(subtype)) return;
    if (links_and_widgets_only && !(subtype && (std::string_view(subtype) == "Link" ||
                                                std::string_view(subtype) == "Widget"))) {
        return;
    }
    pdf_obj* appearance = nullptr;
    pdf_obj* ap = pdf_dict_get(ctx, annot, PDF_NAME(AP));
    if (pdf_is_dict(ctx, ap)) {
        pdf_obj* n = pdf_dict_get(ctx, ap, PDF_NAME(N));
        if (pdf_is_stream(ctx, n)) {
            appearance = n;
        } else if (pdf_is_dict(ctx, n)) {
            pdf_obj* as = pdf_dict_get(ctx, annot, PDF_NAME(AS));
            if (pdf_is_name(ctx, as)) {
                pdf_obj* s = pdf_dict_get(ctx, n, as);
                if (pdf_is_stream(ctx, s)) appearance = s;
            }
        }
    }
    float bbox[4];
    if (appearance && !four_numbers(ctx, pdf_dict_get(ctx, appearance, PDF_NAME(BBox)), bbox)) {
        appearance = nullptr;
    }
    if (!appearance) {
        if (subtype && std::string_view(subtype) == "Highlight") {
            draw_highlight_without_appearance(ctx, annot, dev, page_ctm);
        }
        return;
    }
    float rect[4];
    if (!four_numbers(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Rect)), rect)) return;
    if (rect[0] > rect[2]) std::swap(rect[0], rect[2]);
    if (rect[1] > rect[3]) std::swap(rect[1], rect[3]);
    fz_matrix fm = fz_identity;
    pdf_obj* mat = pdf_dict_get(ctx, appearance, PDF_NAME(Matrix));
    if (pdf_is_array(ctx, mat) && pdf_array_len(ctx, mat) >= 6) fm = pdf_to_matrix(ctx, mat);
    fz_rect b = fz_transform_rect(fz_make_rect(bbox[0], bbox[1], bbox[2], bbox[3]), fm);
    float bw = b.x1 - b.x0, bh = b.y1 - b.y0;
    float sx = (rect[2] - rect[0]) / bw;
    float sy = (rect[3] - rect[1]) / bh;
    fz_matrix m = fz_make_matrix(sx, 0, 0, sy, rect[0] - b.x0 * sx, rect[1] - b.y0 * sy);
    if ((flags & kFlagNoRotate) &&
        no_rotate_applies(subtype ? std::optional<std::string_view>(subtype) : std::nullopt)) {
        auto t = no_rotate_turn(rotation, {rect[0], rect[1], rect[2], rect[3]});
        m = fz_concat(m, fz_make_matrix(t[0], t[1], t[2], t[3], t[4], t[5]));
    }
    if (!(bw > 0) || !(bh > 0) || !std::isfinite(b.x0) || !std::isfinite(b.y0) ||
        !std::isfinite(b.x1) || !std::isfinite(b.y1)) {
        return;
    }
    for (float v : {m.a, m.b, m.c, m.d, m.e, m.f}) {
        if (!std::isfinite(v)) return;
    }
    draw_form(ctx, page, appearance, dev, fz_concat(m, page_ctm), hook);
}

}  // namespace

void run_annotations(fz_context* ctx, pdf_page* page, fz_device* dev, fz_matrix page_ctm,
                     bool links_and_widgets_only, AppearanceHook hook) {
    pdf_obj* annots = pdf_dict_get(ctx, page->obj, PDF_NAME(Annots));
    if (!pdf_is_array(ctx, annots)) return;
    int rotation = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(Rotate)));
    rotation %= 360;
    if (rotation < 0) rotation += 360;
    if (rotation % 90 != 0) rotation = 0;
    int n = pdf_array_len(ctx, annots);
    for (int i = 0; i < n; ++i) {
        pdf_obj* annot = pdf_array_get(ctx, annots, i);
        if (!pdf_is_dict(ctx, annot)) break;  // the walk ends at the first non-dictionary
        fz_try(ctx) {
            draw_annotation(ctx, page, annot, dev, page_ctm, links_and_widgets_only, rotation,
                            hook);
        }
        fz_catch(ctx) { log_failure(ctx, "annotation"); }
    }
}

}  // namespace quorvant_render::raster
