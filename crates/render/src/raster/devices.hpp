#pragma once
// Pieces of the raster path that talk to the rasteriser's C library directly. Everything here
// may be unwound by a rasteriser error (a longjmp): frames hold only plain data.

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <atomic>
#include <cstdint>
#include <optional>

#include "quorvant_render/reading.hpp"

namespace quorvant_render::raster {

// Limits of one render, shared by the guard devices that draw it (page content and
// annotations). Plain data: it lives in a frame the rasteriser may unwind.
struct RenderLimits {
    static constexpr std::uint64_t kMeshTriangles = 33'554'432;
    static constexpr std::uint64_t kNestedForms = 50'000;
    static constexpr std::uint32_t kFormDepth = 50;
    static constexpr std::uint64_t kContentBytes = 536'870'912;
    // Decoded bytes form streams (appearances among them) may still be charged with.
    std::uint64_t content_left = kContentBytes;
    // Triangles mesh shadings may still be drawn with.
    std::uint64_t mesh_triangles_left = kMeshTriangles;
    // Forms drawn while another form was open, and forms open now.
    std::uint64_t nested_forms = 0;
    std::uint32_t forms_open = 0;
    // A limit stopped part of the content; the render reports warning 2.
    bool cut_short = false;
    // The object made to hold a page's content cut at its cap (0: none), removed again by
    // release_contents.
    int temporary_contents = 0;
    // Looked at before the common operators that draw nothing, so that content made of them
    // alone stops too; a set flag tells the interpreter through the cookie.
    const std::atomic<bool>* cancel = nullptr;
    fz_cookie* cookie = nullptr;
};

// The device in front of the draw device: colour replacement for the reading modes, image
// limits, path culling, the tiny-image option and the cancel flag.
struct GuardOptions {
    std::optional<reading::ReadingParams> replacement;
    const std::atomic<bool>* cancel = nullptr;  // checked before every drawing call
    fz_cookie* cookie = nullptr;                // told to stop when `cancel` is set
    bool image_option = false;                  // skip images of at most 15 device pixels
    bool drawing_annotations = false;           // paints keep their colours
    bool limits = true;                         // image limits and culling (off while recording)
    RenderLimits* render_limits = nullptr;      // the render's budgets; null while recording
    float canvas_width = 0;
    float canvas_height = 0;
};

// A new guard device forwarding to `target` (which it does not own). The options are copied.
fz_device* new_guard_device(fz_context* ctx, fz_device* target, const GuardOptions& options);

// The form limits of `limits` apply to every limited processor the calling thread runs until
// end_form_limits; a thread runs one render at a time.
void begin_form_limits(RenderLimits* limits);
void end_form_limits();
// Puts the calling thread's form limits on a run processor's form drawing: a form is skipped
// (and the render cut short) when the 50,000 nested forms of a render have been drawn, when 50
// forms are open around it or when the content budget is spent; a form inside hidden optional
// content is skipped uncounted. Every form drawn charges its decoded length to the budget.
void limit_forms(pdf_processor* proc);
// True when the stream's filters include one made only for image data (JBIG2, DCT, JPX,
// CCITT fax). Content and form streams so encoded are never decoded: such a decoder can
// allocate gigabytes from a few kilobytes before the interpreter reads a single operator.
bool image_only_filter(fz_context* ctx, pdf_obj* stream);
// The page's content as the interpreter is to read it (a new reference, or null when nothing is
// left): without the streams an image-only filter encodes, and cut at the page's content cap,
// the larger of 256 MiB and 64 times its stored length. The decoded length is charged to the
// render's content budget as a form's is; a stream left out or cut cuts the render short. Give
// the result back with release_contents.
pdf_obj* readable_contents(fz_context* ctx, pdf_page* page, RenderLimits* limits);
void release_contents(fz_context* ctx, pdf_page* page, RenderLimits* limits, pdf_obj* contents);
// Runs a page's content as the rasteriser's own page run does, with the form limits on and the
// cancel flag of the limits looked at before each operator that draws nothing (the guard device
// looks at it before every drawing call).
void run_page_content(fz_context* ctx, pdf_page* page, fz_device* dev, fz_matrix ctm,
                      fz_cookie* cookie);

// Draws the page's annotations from their normal appearances onto `dev`, through `page_ctm`
// (user space to device). The walk used for rendering and for text extraction alike.
// Lets the caller see every processor an appearance runs with: `attach` is called with each
// new processor before the appearance runs and with null once that processor is gone. Text
// extraction hooks the marked-content operators of appearances this way.
struct AppearanceHook {
    void (*attach)(pdf_processor* proc, void* arg) = nullptr;
    void* arg = nullptr;
};

void run_annotations(fz_context* ctx, pdf_page* page, fz_device* dev, fz_matrix page_ctm,
                     bool links_and_widgets_only, AppearanceHook hook = {});

}  // namespace quorvant_render::raster
