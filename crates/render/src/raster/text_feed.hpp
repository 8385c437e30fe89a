#pragma once
// The bridge between the rasteriser's content interpreter and the text device: an fz_device
// that turns the interpreter's text calls into TextDevice glyphs, and the marked-content hooks
// installed on the interpreter's processor. Everything here may be unwound by a rasteriser
// error (a longjmp): the frames that call into the rasteriser hold only plain data, and the
// calls into the text device are noexcept functions that call nothing of the rasteriser.

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <atomic>
#include <exception>

#include "quorvant_render/text/device.hpp"

namespace quorvant_render::raster {

inline constexpr unsigned kModeStackSize = 64;

// Per-extraction state shared by the device and the processor hooks. Owned by the caller's
// frame (outside every fz_try), handed around by pointer.
struct TextFeed {
    text::device::TextDevice* dev = nullptr;
    // The page content's processor while it runs (null during the annotation walk): its hidden
    // flag says whether optional content is off, and its own handlers are called after ours.
    pdf_processor* proc = nullptr;
    void (*op_q)(fz_context*, pdf_processor*) = nullptr;
    void (*op_Q)(fz_context*, pdf_processor*) = nullptr;
    void (*op_Tr)(fz_context*, pdf_processor*, int) = nullptr;
    void (*op_Do_form)(fz_context*, pdf_processor*, const char*, pdf_obj*, pdf_obj*) = nullptr;
    void (*op_BMC)(fz_context*, pdf_processor*, const char*) = nullptr;
    void (*op_BDC)(fz_context*, pdf_processor*, const char*, pdf_obj*, pdf_obj*) = nullptr;
    void (*op_EMC)(fz_context*, pdf_processor*) = nullptr;
    // The text rendering mode (ISO 32000-1 §9.3.6) as the content set it, saved by q and
    // restored by Q: the interpreter draws Type 3 glyphs that it cannot cache as invisible
    // text, and only the content's own mode tells whether they were meant to be seen.
    int render_mode = 0;
    int mode_stack[kModeStackSize] = {};
    unsigned mode_depth = 0;     // entries in mode_stack
    unsigned mode_overflow = 0;  // saves beyond the stack, whose modes are not kept
    // The text object of the last fill, stroke or invisible call: the interpreter clips with
    // the same object afterwards for rendering modes 4 to 6, which adds no glyph.
    const fz_text* last_drawn = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    fz_cookie* cookie = nullptr;
    // Whether the device passes the bounds of filled and stroked paths on.
    bool drawings = false;
    // An exception thrown by the text device (out of memory), rethrown once the interpreter
    // has returned.
    std::exception_ptr failure;
    // Glyphs whose name was read and changed nothing, by font, glyph and the interpreter's
    // character (a direct-mapped table): a page shows the same few glyphs again and again.
    struct NameRead {
        const void* font = nullptr;
        int gid = -1;
        int ucs = -1;
    };
    static constexpr unsigned kNamesRead = 1024;
    NameRead names_read[kNamesRead] = {};
};

// A device that feeds `feed->dev`; the feed must outlive it.
fz_device* new_text_feed_device(fz_context* ctx, TextFeed* feed);

// Puts our handlers in front of the processor's own for q, Q, Tr, Do (forms), BMC, BDC and EMC,
// keeping the originals in `feed`. Before each BMC, BDC and EMC a q/Q pair goes to the
// processor: it draws the text shown so far in the current BT…ET (the interpreter otherwise
// holds it until ET) without touching the text matrix, so glyphs and marked content reach the
// device in operator order. The hooks find `feed` through `set_current_feed`.
void hook_processor(pdf_processor* proc, TextFeed* feed);

// The feed that the hooks of the calling thread use; returns the previous one.
TextFeed* set_current_feed(TextFeed* feed);

}  // namespace quorvant_render::raster
