// The page content run with the per-render form limits. The rasteriser's processor draws a form
// by interpreting it with itself, so a limit put on its form drawing holds at every depth.

#include "raster/devices.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_render/image_limits.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace quorvant_render::raster {

namespace {

using DoForm = void (*)(fz_context*, pdf_processor*, const char*, pdf_obj*, pdf_obj*);

struct FormHook {
    RenderLimits* limits = nullptr;
    DoForm draw = nullptr; // the processor's own form drawing
};

thread_local FormHook t_hook;

// The decoded length of a form's stream, counted up to `cap`: the budget never needs more, so
// measuring costs at most what is left of it. A stream that fails to decode counts what came
// before the failure; drawing it meets the same failure.
std::uint64_t decoded_length(fz_context* ctx, pdf_obj* form, std::uint64_t cap) {
    fz_stream* volatile stm = nullptr;
    volatile std::uint64_t total = 0;
    fz_try(ctx) {
        stm = pdf_open_stream(ctx, form);
        unsigned char chunk[16384];
        while (total <= cap) {
            const std::size_t n = fz_read(ctx, stm, chunk, sizeof chunk);
            if (n == 0) break;
            total = total + n;
        }
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) {
        fz_rethrow_if(ctx, FZ_ERROR_ABORT);
    }
    return total;
}

void limited_do_form(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* form,
                     pdf_obj* resources) noexcept {
    RenderLimits* limits = t_hook.limits;
    if (limits == nullptr) {
        t_hook.draw(ctx, proc, name, form, resources);
        return;
    }
    if (proc->hidden > 0) return;
    if (limits->forms_open >= RenderLimits::kFormDepth) {
        limits->cut_short = true;
        return;
    }
    if (limits->forms_open > 0) {
        if (limits->nested_forms >= RenderLimits::kNestedForms) {
            limits->cut_short = true;
            return;
        }
        ++limits->nested_forms;
    }
    if (limits->content_left == 0 || image_only_filter(ctx, form)) {
        limits->cut_short = true;
        return;
    }
    const std::uint64_t length = decoded_length(ctx, form, limits->content_left);
    limits->content_left -= std::min(length, limits->content_left);
    ++limits->forms_open;
    fz_try(ctx) {
        t_hook.draw(ctx, proc, name, form, resources);
    }
    fz_always(ctx) {
        --limits->forms_open;
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

// The rasteriser's image loader refuses a declared side of 0 or less or over 65536 pixels, and
// the failure ends the interpretation of the whole content stream, so one such image blanks
// everything drawn after it.
constexpr int kMaxLoadableSide = 1 << 16;

void log_skipped_image() noexcept {
    try {
        QV_LOG_WARN("quorvant_render::raster", "{}", images::kInvalidSource);
    } catch (...) {
    }
}

// The page's resources, where an image XObject the loader would refuse is replaced by an
// XObject of no known kind, which the interpreter passes over with the next operator following
// as usual; each such image is logged once. A new reference; null when nothing was replaced
// (the page's own resources serve).
pdf_obj* without_unloadable_images(fz_context* ctx, pdf_obj* resources) {
    pdf_obj* xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
    pdf_obj* volatile copy = nullptr;
    pdf_obj* volatile xcopy = nullptr;
    fz_try(ctx) {
        const int n = pdf_dict_len(ctx, xobjects);
        for (int i = 0; i < n; ++i) {
            pdf_obj* xobject = pdf_dict_get_val(ctx, xobjects, i);
            if (!pdf_name_eq(ctx, pdf_dict_get(ctx, xobject, PDF_NAME(Subtype)), PDF_NAME(Image)))
                continue;
            const int w = pdf_dict_get_int(ctx, xobject, PDF_NAME(Width));
            const int h = pdf_dict_get_int(ctx, xobject, PDF_NAME(Height));
            if (w > 0 && w <= kMaxLoadableSide && h > 0 && h <= kMaxLoadableSide) continue;
            if (!copy) {
                copy = pdf_copy_dict(ctx, resources);
                xcopy = pdf_copy_dict(ctx, xobjects);
                pdf_dict_put(ctx, copy, PDF_NAME(XObject), xcopy);
            }
            pdf_obj* stand_in = pdf_new_dict(ctx, pdf_get_bound_document(ctx, resources), 1);
            pdf_dict_put_drop(ctx, xcopy, pdf_dict_get_key(ctx, xobjects, i), stand_in);
            pdf_dict_put_name(ctx, stand_in, PDF_NAME(Subtype), "QVUnloadableImage");
            log_skipped_image();
        }
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, xcopy);
    }
    fz_catch(ctx) {
        pdf_drop_obj(ctx, copy);
        fz_rethrow(ctx);
    }
    return copy;
}

void stop_if_cancelled() noexcept {
    const RenderLimits* limits = t_hook.limits;
    if (limits && limits->cancel && limits->cookie &&
        limits->cancel->load(std::memory_order_relaxed)) {
        limits->cookie->abort = 1;
    }
}

// Puts the cancel check in front of one operator of a processor. The interpreter stops before
// the next operator once the cookie says so; this one still runs, which keeps q and Q paired.
template <typename Fn> struct Watched;

template <typename... Args> struct Watched<void (*)(fz_context*, pdf_processor*, Args...)> {
    template <auto Member> struct On {
        // Every run processor has the same operator functions.
        static inline thread_local void (*original)(fz_context*, pdf_processor*, Args...) = nullptr;
        static void call(fz_context* ctx, pdf_processor* proc, Args... args) noexcept {
            stop_if_cancelled();
            original(ctx, proc, args...);
        }
        static void install(pdf_processor* proc) {
            auto& slot = proc->*Member;
            if (slot == nullptr || slot == &call) return;
            original = slot;
            slot = &call;
        }
    };
};

template <auto Member> void watch(pdf_processor* proc) {
    using Fn = std::remove_reference_t<decltype(std::declval<pdf_processor&>().*Member)>;
    Watched<Fn>::template On<Member>::install(proc);
}

void watch_cancel(pdf_processor* proc) {
    watch<&pdf_processor::op_q>(proc);
    watch<&pdf_processor::op_Q>(proc);
    watch<&pdf_processor::op_cm>(proc);
    watch<&pdf_processor::op_w>(proc);
    watch<&pdf_processor::op_gs_begin>(proc);
    watch<&pdf_processor::op_m>(proc);
    watch<&pdf_processor::op_l>(proc);
    watch<&pdf_processor::op_c>(proc);
    watch<&pdf_processor::op_re>(proc);
    watch<&pdf_processor::op_h>(proc);
    watch<&pdf_processor::op_n>(proc);
    watch<&pdf_processor::op_BT>(proc);
    watch<&pdf_processor::op_ET>(proc);
    watch<&pdf_processor::op_Tf>(proc);
    watch<&pdf_processor::op_Td>(proc);
    watch<&pdf_processor::op_Tm>(proc);
    watch<&pdf_processor::op_g>(proc);
    watch<&pdf_processor::op_rg>(proc);
    watch<&pdf_processor::op_k>(proc);
    watch<&pdf_processor::op_BMC>(proc);
    watch<&pdf_processor::op_BDC>(proc);
    watch<&pdf_processor::op_EMC>(proc);
}

} // namespace

bool image_only_filter(fz_context* ctx, pdf_obj* stream) {
    static const char* const kImageOnly[] = {"JBIG2Decode", "DCTDecode", "DCT", "JPXDecode",
                                             "CCITTFaxDecode", "CCF"};
    auto refused = [&](pdf_obj* name) {
        if (!pdf_is_name(ctx, name)) return false;
        const char* text = pdf_to_name(ctx, name);
        for (const char* f : kImageOnly) {
            if (std::strcmp(text, f) == 0) return true;
        }
        return false;
    };
    pdf_obj* filter = pdf_dict_get(ctx, stream, PDF_NAME(Filter));
    if (refused(filter)) return true;
    const int n = pdf_array_len(ctx, filter);
    for (int i = 0; i < n; ++i) {
        if (refused(pdf_array_get(ctx, filter, i))) return true;
    }
    return false;
}

namespace {

constexpr std::uint64_t kPageContentFloor = std::uint64_t{256} << 20;
constexpr std::uint64_t kPageContentFactor = 64;

// The page's content streams without those an image-only filter encodes; a new reference.
pdf_obj* without_image_filters(fz_context* ctx, pdf_page* page, RenderLimits* limits) {
    pdf_obj* contents = pdf_page_contents(ctx, page);
    if (!pdf_is_array(ctx, contents)) {
        if (image_only_filter(ctx, contents)) {
            limits->cut_short = true;
            return nullptr;
        }
        return pdf_keep_obj(ctx, contents);
    }
    const int n = pdf_array_len(ctx, contents);
    bool any = false;
    for (int i = 0; i < n && !any; ++i) any = image_only_filter(ctx, pdf_array_get(ctx, contents, i));
    if (!any) return pdf_keep_obj(ctx, contents);
    limits->cut_short = true;
    pdf_obj* kept = pdf_new_array(ctx, page->doc, n);
    fz_try(ctx) {
        for (int i = 0; i < n; ++i) {
            pdf_obj* part = pdf_array_get(ctx, contents, i);
            if (!image_only_filter(ctx, part)) pdf_array_push(ctx, kept, part);
        }
    }
    fz_catch(ctx) {
        pdf_drop_obj(ctx, kept);
        fz_rethrow(ctx);
    }
    return kept;
}

std::uint64_t stored_length(fz_context* ctx, pdf_obj* contents) {
    auto one = [&](pdf_obj* stream) {
        const int n = pdf_dict_get_int(ctx, stream, PDF_NAME(Length));
        return n > 0 ? static_cast<std::uint64_t>(n) : std::uint64_t{0};
    };
    if (!pdf_is_array(ctx, contents)) return one(contents);
    std::uint64_t total = 0;
    const int n = pdf_array_len(ctx, contents);
    for (int i = 0; i < n; ++i) total += one(pdf_array_get(ctx, contents, i));
    return total;
}

// Reads the decoded content, at most `limit` + 1 bytes of it, appending the first `keep` bytes
// to `out` (when given). Returns the number of bytes read.
std::uint64_t read_contents(fz_context* ctx, pdf_document* doc, pdf_obj* contents,
                            std::uint64_t limit, fz_buffer* out, std::uint64_t keep) {
    fz_stream* volatile stm = nullptr;
    volatile std::uint64_t total = 0;
    fz_try(ctx) {
        stm = pdf_open_contents_stream(ctx, doc, contents);
        unsigned char chunk[16384];
        while (total <= limit) {
            const std::size_t n = fz_read(ctx, stm, chunk, sizeof chunk);
            if (n == 0) break;
            if (out && total < keep) {
                fz_append_data(ctx, out, chunk,
                               static_cast<std::size_t>(std::min<std::uint64_t>(n, keep - total)));
            }
            total = total + n;
        }
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) {
        // A stream that fails to decode counts what came before the failure; interpreting it
        // meets the same failure.
        fz_rethrow_if(ctx, FZ_ERROR_ABORT);
        fz_rethrow_if(ctx, FZ_ERROR_MEMORY);
    }
    return total;
}

} // namespace

pdf_obj* readable_contents(fz_context* ctx, pdf_page* page, RenderLimits* limits) {
    pdf_obj* contents = without_image_filters(ctx, page, limits);
    if (!contents) return nullptr;
    fz_buffer* volatile cut = nullptr;
    pdf_obj* volatile result = contents;
    fz_try(ctx) {
        const std::uint64_t stored = stored_length(ctx, contents);
        const std::uint64_t cap =
            std::max(kPageContentFloor, stored > UINT64_MAX / kPageContentFactor
                                            ? UINT64_MAX
                                            : stored * kPageContentFactor);
        const std::uint64_t length = read_contents(ctx, page->doc, contents, cap, nullptr, 0);
        // Charged as a form is: content larger than what is left is still read, and the
        // budget drops to 0 for the forms that follow.
        limits->content_left -= std::min(std::min(length, cap), limits->content_left);
        if (length > cap) {
            // Content that inflates past the cap is read up to the cap: the interpreter gets a
            // copy of that much, held in an object of its own for this render.
            limits->cut_short = true;
            cut = fz_new_buffer(ctx, static_cast<std::size_t>(std::min(cap, kPageContentFloor)));
            read_contents(ctx, page->doc, contents, cap, cut, cap);
            result = pdf_add_stream(ctx, page->doc, cut, nullptr, 0);
            limits->temporary_contents = pdf_to_num(ctx, result);
            pdf_drop_obj(ctx, contents);
        }
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, cut);
    }
    fz_catch(ctx) {
        pdf_drop_obj(ctx, contents);
        fz_rethrow(ctx);
    }
    return result;
}

void release_contents(fz_context* ctx, pdf_page* page, RenderLimits* limits, pdf_obj* contents) {
    pdf_drop_obj(ctx, contents);
    if (limits->temporary_contents > 0) {
        const int num = limits->temporary_contents;
        limits->temporary_contents = 0;
        fz_try(ctx) {
            pdf_delete_object(ctx, page->doc, num);
        }
        fz_catch(ctx) {
        }
    }
}

void begin_form_limits(RenderLimits* limits) {
    t_hook.limits = limits;
}
void end_form_limits() {
    t_hook.limits = nullptr;
}

void limit_forms(pdf_processor* proc) {
    if (proc->op_Do_form == nullptr || proc->op_Do_form == limited_do_form) return;
    // Every run processor draws forms with the same function; one already hooked by someone
    // else is left as it is rather than limited through the wrong function.
    if (t_hook.draw != nullptr && t_hook.draw != proc->op_Do_form) return;
    t_hook.draw = proc->op_Do_form;
    proc->op_Do_form = limited_do_form;
}

void run_page_content(fz_context* ctx, pdf_page* page, fz_device* dev, fz_matrix ctm,
                      fz_cookie* cookie) {
    pdf_processor* volatile proc = nullptr;
    fz_default_colorspaces* volatile default_cs = nullptr;
    fz_colorspace* volatile colorspace = nullptr;
    pdf_obj* volatile contents = nullptr;
    pdf_obj* volatile own_resources = nullptr;
    if (cookie && page->super.incomplete) cookie->incomplete = 1;
    fz_try(ctx) {
        default_cs = pdf_load_default_colorspaces(ctx, page->doc, page);
        if (default_cs) fz_set_default_colorspaces(ctx, dev, default_cs);
        fz_rect mediabox;
        fz_matrix page_ctm;
        pdf_page_transform(ctx, page, &mediabox, &page_ctm);
        ctm = fz_concat(page_ctm, ctm);
        mediabox = fz_transform_rect(mediabox, ctm);
        own_resources = without_unloadable_images(ctx, pdf_page_resources(ctx, page));
        contents = t_hook.limits ? readable_contents(ctx, page, t_hook.limits)
                                 : pdf_keep_obj(ctx, pdf_page_contents(ctx, page));
        // A page with a transparency group is drawn inside it (ISO 32000-1 §11.4.7).
        if (page->transparency) {
            if (pdf_obj* group = pdf_page_group(ctx, page)) {
                if (pdf_obj* cs = pdf_dict_get(ctx, group, PDF_NAME(CS))) {
                    fz_try(ctx) {
                        colorspace = pdf_load_colorspace(ctx, cs);
                    }
                    fz_catch(ctx) {
                        fz_rethrow_if(ctx, FZ_ERROR_TRYLATER);
                    }
                    if (!fz_is_valid_blend_colorspace(ctx, colorspace)) {
                        fz_drop_colorspace(ctx, colorspace);
                        colorspace = nullptr;
                    }
                }
            } else {
                colorspace = fz_keep_colorspace(ctx, fz_default_output_intent(ctx, default_cs));
            }
            fz_begin_group(ctx, dev, mediabox, colorspace, 1, 0, 0, 1);
        }
        proc = pdf_new_run_processor(ctx, dev, ctm, "View", nullptr, default_cs, cookie);
        limit_forms(proc);
        watch_cancel(proc);
        pdf_process_contents(ctx, proc, page->doc,
                             own_resources ? own_resources : pdf_page_resources(ctx, page),
                             contents, cookie);
        pdf_close_processor(ctx, proc);
        if (page->transparency) fz_end_group(ctx, dev);
    }
    fz_always(ctx) {
        if (t_hook.limits) {
            release_contents(ctx, page, t_hook.limits, contents);
        } else {
            pdf_drop_obj(ctx, contents);
        }
        pdf_drop_processor(ctx, proc);
        pdf_drop_obj(ctx, own_resources);
        fz_drop_colorspace(ctx, colorspace);
        fz_drop_default_colorspaces(ctx, default_cs);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

} // namespace quorvant_render::raster
