#include "quorvant_render/text_extract.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "quorvant_core/log.hpp"
#include "raster/devices.hpp"
#include "raster/mupdf.hpp"
#include "raster/text_feed.hpp"

namespace quorvant_render::raster {

namespace {

namespace dev = text::device;

constexpr const char* kExtractLog = "quorvant_render::raster";
// The interpreter's longest one-to-many Unicode mapping (its ToUnicode range cap).
constexpr int kMaxUnicode = 32;

thread_local TextFeed* t_feed = nullptr;

// One glyph as plain data, gathered in a frame that a rasteriser error may unwind.
struct GlyphCall {
    dev::GlyphKind kind = dev::GlyphKind::Type1;
    bool vertical = false;
    std::uint32_t code = 0;
    float font_matrix_a = 0.001f;
    bool has_width = false;
    double width = 0.0;
    double outline_width = 0.0;
    int ucs[kMaxUnicode] = {};
    int ucs_len = 0;  // 0: no Unicode mapping
    fz_matrix transform{};
    fz_matrix glyph_transform{};
    dev::DrawMode mode = dev::DrawMode::Fill;
};

dev::Matrix to_matrix(fz_matrix m) {
    return {static_cast<double>(m.a), static_cast<double>(m.b), static_cast<double>(m.c),
            static_cast<double>(m.d), static_cast<double>(m.e), static_cast<double>(m.f)};
}

void append_utf8(std::string& out, int c) {
    // Surrogates and values outside Unicode (a damaged ToUnicode map) read as U+FFFD.
    auto u = static_cast<std::uint32_t>(c);
    if (c < 0 || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) u = 0xFFFD;
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

void keep_failure(TextFeed* feed) noexcept {
    if (!feed->failure) feed->failure = std::current_exception();
    if (feed->cookie) feed->cookie->abort = 1;
}

// The text device's side of one glyph; calls nothing of the rasteriser.
[[gnu::noinline]] void record_glyph(TextFeed* feed, const GlyphCall& call) noexcept {
    if (feed->failure) return;
    try {
        dev::DrawnGlyph g;
        g.kind = call.kind;
        g.vertical = call.vertical;
        g.code = call.code;
        g.font_matrix_a = call.font_matrix_a;
        if (call.has_width) g.width = call.width;
        g.outline_width = call.outline_width;
        if (call.ucs_len > 0) {
            std::string s;
            for (int i = 0; i < call.ucs_len; ++i) append_utf8(s, call.ucs[i]);
            g.unicode = std::move(s);
        }
        feed->dev->draw_glyph(g, to_matrix(call.transform), to_matrix(call.glyph_transform),
                              call.mode);
    } catch (...) {
        keep_failure(feed);
    }
}

[[gnu::noinline]] void record_begin(TextFeed* feed, const char* tag, bool has_mcid, int mcid,
                  const char* actual_text, std::size_t actual_len) noexcept {
    if (feed->failure) return;
    try {
        std::optional<std::int32_t> id;
        if (has_mcid) id = mcid;
        feed->dev->begin_marked_content(tag ? std::string_view(tag) : std::string_view(), id);
        if (actual_text) feed->dev->actual_text(std::string_view(actual_text, actual_len));
    } catch (...) {
        keep_failure(feed);
    }
}

[[gnu::noinline]] void record_end(TextFeed* feed) noexcept {
    if (feed->failure) return;
    try {
        feed->dev->end_marked_content();
    } catch (...) {
        keep_failure(feed);
    }
}

[[gnu::noinline]] void record_path(TextFeed* feed, fz_rect r) noexcept {
    if (feed->failure) return;
    try {
        feed->dev->draw_path(text::Rect{r.x0, r.y0, r.x1, r.y1});
    } catch (...) {
        keep_failure(feed);
    }
}

// Out of line: a frame that a rasteriser error may unwind must not hold the log's strings.
[[gnu::noinline]] void log_caught(const char* what, std::uint32_t page,
                                  const char* message) noexcept {
    try {
        if (page > 0) {
            QV_LOG_DEBUG(kExtractLog, "{} {}: {}", what, page, message ? message : "");
        } else {
            QV_LOG_DEBUG(kExtractLog, "{}: {}", what, message ? message : "");
        }
    } catch (...) {
    }
}

bool cancelled(TextFeed* feed) {
    if (feed->cancel && feed->cancel->load(std::memory_order_relaxed)) {
        if (feed->cookie) feed->cookie->abort = 1;
        return true;
    }
    return false;
}

// Whether the glyphs now drawn belong to optional content that is off. The interpreter still
// makes its invisible and clipping calls for such text.
bool hidden(TextFeed* feed) { return feed->proc && feed->proc->hidden; }

// Unicode of the glyph at `i` with the filler entries after it that carry the rest of a
// one-to-many mapping. U+FFFD alone is the interpreter's mark for a glyph without a mapping.
int gather_unicode(const fz_text_span* span, int i, int* out) {
    int n = 0;
    const int first = span->items[i].ucs;
    if (first >= 0) out[n++] = first;
    for (int j = i + 1; j < span->len && span->items[j].gid < 0; ++j) {
        if (span->items[j].ucs >= 0 && n < kMaxUnicode) out[n++] = span->items[j].ucs;
    }
    if (n == 1 && out[0] == 0xFFFD) n = 0;
    return n;
}

struct DingbatName {
    const char* name;
    int unicode;
};
constexpr DingbatName kDingbats[] = {
#include "raster/dingbats_unicode.inc"
};

// Whether a font is ZapfDingbats, the standard font or an embedded copy ("ABCDEF+ZapfDingbats").
bool is_dingbats(fz_context* ctx, fz_font* font) {
    const char* name = fz_font_name(ctx, font);
    return name && std::string_view(name).find("Dingbats") != std::string_view::npos;
}

// The interpreter reads a glyph name "aNN" that its glyph list lacks as the number NN, so a
// ZapfDingbats check mark (a20) arrives as U+0014 and a71 as "G"; names of one digit arrive
// without a mapping. In those two cases the ZapfDingbats glyph list gives the real character; a
// mapping the file states itself (ToUnicode) is left alone.
void mend_dingbat(fz_context* ctx, fz_font* font, int gid, GlyphCall& call) {
    const bool numeric = call.ucs_len == 1 && call.ucs[0] > 0 && call.ucs[0] <= 999;
    if (!numeric && call.ucs_len != 0) return;
    // Plain buffers only: the name query can jump out of this frame.
    char name[32] = {};
    fz_get_glyph_name(ctx, font, gid, name, static_cast<int>(sizeof name));
    if (name[0] != 'a') return;
    if (numeric) {
        char digits[8] = {};
        const auto conv = std::to_chars(digits, digits + sizeof digits, call.ucs[0]);
        const auto len = static_cast<std::size_t>(conv.ptr - digits);
        if (std::string_view(name + 1) != std::string_view(digits, len)) return;
    }
    const auto* end = std::end(kDingbats);
    const auto* it = std::lower_bound(std::begin(kDingbats), end, std::string_view(name),
                                      [](const DingbatName& d, std::string_view n) {
                                          return std::string_view(d.name) < n;
                                      });
    if (it != end && std::string_view(it->name) == name) {
        call.ucs[0] = it->unicode;
        call.ucs_len = 1;
    }
}

// Reads `hex` as one code point: 4 to 6 hexadecimal digits naming a Unicode scalar value.
int hex_scalar(std::string_view hex) {
    if (hex.size() < 4 || hex.size() > 6) return -1;
    int v = 0;
    const auto r = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    if (r.ec != std::errc() || r.ptr != hex.data() + hex.size()) return -1;
    if (v < 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return -1;
    return v;
}

// Appends the characters of one component of a glyph name: a name of the standard glyph list,
// "uni" with groups of four hexadecimal digits, or "u" with four to six. A component that is none
// of these adds nothing. Returns false when `out` is full.
bool decode_component(std::string_view c, int* out, int& n) {
    if (c.empty()) return true;
    char buf[64] = {};
    if (c.size() >= sizeof buf) return true;
    c.copy(buf, c.size());
    const int listed = fz_unicode_from_glyph_name_strict(buf);
    if (listed > 0 && listed != 0xFFFD) {
        if (n >= kMaxUnicode) return false;
        out[n++] = listed;
        return true;
    }
    if (c.size() > 3 && c.substr(0, 3) == "uni") {
        const std::string_view digits = c.substr(3);
        if (digits.size() % 4 == 0) {
            int tmp[kMaxUnicode] = {};
            int m = 0;
            for (std::size_t k = 0; k < digits.size(); k += 4) {
                const int v = hex_scalar(digits.substr(k, 4));
                if (v < 0 || m >= kMaxUnicode) return true;
                tmp[m++] = v;
            }
            for (int k = 0; k < m; ++k) {
                if (n >= kMaxUnicode) return false;
                out[n++] = tmp[k];
            }
            return true;
        }
        // Font tools also write a character beyond the first plane as "uni" with five or six
        // digits ("uni1D6FC").
        const int v = hex_scalar(digits);
        if (v > 0xFFFF) {
            if (n >= kMaxUnicode) return false;
            out[n++] = v;
        }
        return true;
    }
    if (c.size() > 1 && c[0] == 'u') {
        const int v = hex_scalar(c.substr(1));
        if (v >= 0) {
            if (n >= kMaxUnicode) return false;
            out[n++] = v;
        }
    }
    return true;
}

// The characters a glyph name stands for: the part before the first "." read, its components
// split at "_" and decoded one by one ("f_f_i" is "ffi", "T_h.alt" is "Th").
int decode_glyph_name(std::string_view name, int* out) {
    name = name.substr(0, name.find('.'));
    int n = 0;
    while (!name.empty()) {
        const auto cut = name.find('_');
        if (!decode_component(name.substr(0, cut), out, n)) break;
        if (cut == std::string_view::npos) break;
        name.remove_prefix(cut + 1);
    }
    return n;
}

// Without a ToUnicode map the interpreter derives a glyph's character from its name, keeping
// only the part before the first "_" and sixteen bits of the value: "f_i" reads as "f",
// "u1D6FC" as a Hangul syllable, and a name beyond the first plane as nothing. Where the value
// the interpreter gives is the one its rule makes of the glyph's name, the name is read again
// by the full rules; a mapping the file states itself (ToUnicode) differs from that value and
// is left alone.
void mend_from_glyph_name(fz_context* ctx, TextFeed* feed, fz_font* font, int gid,
                          GlyphCall& call) {
    if (call.ucs_len > 1) return;
    const int ucs = call.ucs_len == 1 ? call.ucs[0] : -1;
    const auto key = reinterpret_cast<std::uintptr_t>(font);
    const std::size_t slot =
        ((key >> 4) ^ (static_cast<std::size_t>(static_cast<unsigned>(gid)) * 2654435761u)) %
        TextFeed::kNamesRead;
    TextFeed::NameRead& seen = feed->names_read[slot];
    if (seen.font == font && seen.gid == gid && seen.ucs == ucs) return;
    // Plain buffers only: the name query can jump out of this frame.
    char name[64] = {};
    fz_get_glyph_name(ctx, font, gid, name, static_cast<int>(sizeof name));
    int decoded[kMaxUnicode] = {};
    const int n = name[0] == '\0' || name[0] == '.' ? 0 : decode_glyph_name(name, decoded);
    const bool same = n == call.ucs_len && std::equal(decoded, decoded + n, call.ucs);
    const bool derived = call.ucs_len == 0 || (fz_unicode_from_glyph_name(name) & 0xFFFF) == ucs;
    if (n == 0 || same || !derived) {
        seen = {font, gid, ucs};
        return;
    }
    std::copy(decoded, decoded + n, call.ucs);
    call.ucs_len = n;
}

// Feeds every glyph of `text`. Only plain data in this frame (a rasteriser error inside a font
// query is caught here and ends this text object).
void feed_text(fz_context* ctx, TextFeed* feed, const fz_text* text, fz_matrix ctm,
               dev::DrawMode mode, bool type3_direct_possible) {
    if (!text || feed->failure || cancelled(feed) || hidden(feed)) return;
    fz_try(ctx) {
        for (const fz_text_span* span = text->head; span; span = span->next) {
            fz_font* font = span->font;
            const bool type3 = font && font->t3procs;
            const bool dingbats = font && !type3 && is_dingbats(ctx, font);
            for (int i = 0; i < span->len; ++i) {
                const fz_text_item& item = span->items[i];
                if (item.gid < 0) continue;  // the rest of the previous glyph's Unicode
                GlyphCall call;
                call.vertical = span->wmode != 0;
                call.mode = mode;
                call.transform = ctm;
                call.glyph_transform = fz_make_matrix(span->trm.a * 0.001f, span->trm.b * 0.001f,
                                                      span->trm.c * 0.001f, span->trm.d * 0.001f,
                                                      item.x, item.y);
                call.ucs_len = gather_unicode(span, i, call.ucs);
                if (dingbats) {
                    mend_dingbat(ctx, font, item.gid, call);
                } else if (font && !type3) {
                    mend_from_glyph_name(ctx, feed, font, item.gid, call);
                }
                if (type3) {
                    call.kind = dev::GlyphKind::Type3;
                    // The interpreter draws a Type 3 glyph it cannot cache itself and then
                    // passes the text on as invisible; the content's own mode decides.
                    if (type3_direct_possible && feed->render_mode != 3) {
                        call.mode = dev::DrawMode::Fill;
                    }
                    call.code = static_cast<std::uint32_t>(item.gid);
                    call.font_matrix_a = font->t3matrix.a;
                    // The interpreter keeps each /Widths entry multiplied by the font matrix.
                    if (font->t3widths && item.gid <= 255 && font->t3matrix.a != 0.0f) {
                        call.has_width = true;
                        call.width = static_cast<double>(font->t3widths[item.gid]) /
                                     static_cast<double>(font->t3matrix.a);
                    }
                } else if (font) {
                    call.kind = call.vertical ? dev::GlyphKind::Cid : dev::GlyphKind::Type1;
                    const double w =
                        static_cast<double>(fz_advance_glyph(ctx, font, item.gid, 0)) * 1000.0;
                    call.has_width = true;
                    call.width = w;
                    if (!(std::isfinite(w) && w > 0.0)) {
                        fz_rect b = fz_bound_glyph(ctx, font, item.gid, fz_identity);
                        call.outline_width = static_cast<double>(b.x1 - b.x0) * 1000.0;
                    }
                }
                record_glyph(feed, call);
            }
        }
    }
    fz_catch(ctx) { log_caught("text object not read", 0, fz_caught_message(ctx)); }
}

struct FeedDevice {
    fz_device base;
    TextFeed* feed;
};

TextFeed* feed_of(fz_device* d) { return reinterpret_cast<FeedDevice*>(d)->feed; }

void fill_text_cb(fz_context* ctx, fz_device* d, const fz_text* text, fz_matrix ctm,
                  fz_colorspace*, const float*, float, fz_color_params) {
    TextFeed* feed = feed_of(d);
    feed->last_drawn = text;
    feed_text(ctx, feed, text, ctm, dev::DrawMode::Fill, false);
}

void stroke_text_cb(fz_context* ctx, fz_device* d, const fz_text* text, const fz_stroke_state*,
                    fz_matrix ctm, fz_colorspace*, const float*, float, fz_color_params) {
    TextFeed* feed = feed_of(d);
    feed->last_drawn = text;
    feed_text(ctx, feed, text, ctm, dev::DrawMode::Stroke, false);
}

// A clip with the text object just filled or stroked is rendering modes 4 to 6 (no new glyph);
// any other is mode 7 or a fill or stroke with a pattern or shading, which the interpreter
// draws through a text clip.
void clip_text_cb(fz_context* ctx, fz_device* d, const fz_text* text, fz_matrix ctm, fz_rect) {
    TextFeed* feed = feed_of(d);
    if (text == feed->last_drawn) return;
    feed_text(ctx, feed, text, ctm,
              feed->render_mode == 7 ? dev::DrawMode::ClipOnly : dev::DrawMode::Fill, false);
}

void clip_stroke_text_cb(fz_context* ctx, fz_device* d, const fz_text* text,
                         const fz_stroke_state*, fz_matrix ctm, fz_rect) {
    TextFeed* feed = feed_of(d);
    if (text == feed->last_drawn) return;
    feed_text(ctx, feed, text, ctm, dev::DrawMode::Stroke, false);
}

void ignore_text_cb(fz_context* ctx, fz_device* d, const fz_text* text, fz_matrix ctm) {
    TextFeed* feed = feed_of(d);
    feed->last_drawn = text;
    feed_text(ctx, feed, text, ctm, dev::DrawMode::Invisible, true);
}

// A path's bounds as the interpreter takes them (a stroke's with room for its line width and
// the longest miter its joins may reach), for a reader that looks for figures; only plain data in
// this frame.
void feed_path(fz_context* ctx, TextFeed* feed, const fz_path* path, const fz_stroke_state* stroke,
               fz_matrix ctm) {
    if (!path || !feed->drawings || feed->failure || cancelled(feed) || hidden(feed)) return;
    fz_rect r = fz_empty_rect;
    fz_try(ctx) { r = fz_bound_path(ctx, path, stroke, ctm); }
    fz_catch(ctx) { return; }
    // A fill without area draws nothing; a stroke of a straight line does.
    if (stroke ? !(r.x0 <= r.x1 && r.y0 <= r.y1) : fz_is_empty_rect(r)) return;
    record_path(feed, r);
}

void fill_path_cb(fz_context* ctx, fz_device* d, const fz_path* path, int, fz_matrix ctm,
                  fz_colorspace*, const float*, float, fz_color_params) {
    feed_path(ctx, feed_of(d), path, nullptr, ctm);
}

void stroke_path_cb(fz_context* ctx, fz_device* d, const fz_path* path, const fz_stroke_state* stroke,
                    fz_matrix ctm, fz_colorspace*, const float*, float, fz_color_params) {
    feed_path(ctx, feed_of(d), path, stroke, ctm);
}

// A new drawing call means the text object of the last one is gone: its address may be reused.
void pop_clip_cb(fz_context*, fz_device* d) { feed_of(d)->last_drawn = nullptr; }

// --- processor hooks -------------------------------------------------------------------------

// Draws the text pending in the current BT…ET through a q/Q pair; the text matrix stays.
void flush_pending_text(fz_context* ctx, TextFeed* feed, pdf_processor* proc) {
    if (feed->op_q && feed->op_Q) {
        feed->op_q(ctx, proc);
        feed->op_Q(ctx, proc);
    }
}

void hook_q(fz_context* ctx, pdf_processor* proc) {
    TextFeed* feed = t_feed;
    if (!feed) return;
    if (feed->mode_depth < kModeStackSize) {
        feed->mode_stack[feed->mode_depth++] = feed->render_mode;
    } else {
        ++feed->mode_overflow;
    }
    feed->op_q(ctx, proc);
}

void hook_Q(fz_context* ctx, pdf_processor* proc) {
    TextFeed* feed = t_feed;
    if (!feed) return;
    if (feed->mode_overflow > 0) {
        --feed->mode_overflow;
    } else if (feed->mode_depth > 0) {
        feed->render_mode = feed->mode_stack[--feed->mode_depth];
    }
    feed->op_Q(ctx, proc);
}

void hook_Tr(fz_context* ctx, pdf_processor* proc, int mode) {
    TextFeed* feed = t_feed;
    if (!feed) return;
    feed->render_mode = mode;
    feed->op_Tr(ctx, proc, mode);
}

// A form runs inside a saved graphics state: its rendering mode does not outlive it.
void hook_Do_form(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* form,
                  pdf_obj* page_resources) {
    TextFeed* feed = t_feed;
    if (!feed) return;
    const int mode = feed->render_mode;
    const unsigned depth = feed->mode_depth;
    const unsigned overflow = feed->mode_overflow;
    feed->op_Do_form(ctx, proc, name, form, page_resources);
    feed->render_mode = mode;
    feed->mode_depth = depth;
    feed->mode_overflow = overflow;
}

void hook_BMC(fz_context* ctx, pdf_processor* proc, const char* tag) {
    TextFeed* feed = t_feed;
    if (!feed) return;
    flush_pending_text(ctx, feed, proc);
    record_begin(feed, tag, false, 0, nullptr, 0);
    feed->op_BMC(ctx, proc, tag);
}

// ISO 32000-1 §14.6.2: the property list is inline or named in /Properties; §14.9.4: its
// /ActualText replaces the sequence's content; §14.7.4.2: /MCID ties it to the structure tree.
void hook_BDC(fz_context* ctx, pdf_processor* proc, const char* tag, pdf_obj* raw,
              pdf_obj* cooked) {
    TextFeed* feed = t_feed;
    if (!feed) return;
    flush_pending_text(ctx, feed, proc);
    pdf_obj* props = pdf_is_dict(ctx, cooked) ? cooked : pdf_is_dict(ctx, raw) ? raw : nullptr;
    bool has_mcid = false;
    int mcid = 0;
    const char* actual = nullptr;
    std::size_t actual_len = 0;
    if (props) {
        pdf_obj* m = pdf_dict_get(ctx, props, PDF_NAME(MCID));
        if (pdf_is_int(ctx, m)) {
            has_mcid = true;
            mcid = pdf_to_int(ctx, m);
        }
        pdf_obj* at = pdf_dict_get(ctx, props, PDF_NAME(ActualText));
        if (pdf_is_string(ctx, at)) {
            actual = pdf_to_str_buf(ctx, at);
            actual_len = pdf_to_str_len(ctx, at);
        }
    }
    record_begin(feed, tag, has_mcid, mcid, actual, actual_len);
    feed->op_BDC(ctx, proc, tag, raw, cooked);
}

void hook_EMC(fz_context* ctx, pdf_processor* proc) {
    TextFeed* feed = t_feed;
    if (!feed) return;
    flush_pending_text(ctx, feed, proc);
    record_end(feed);
    feed->op_EMC(ctx, proc);
}

}  // namespace

fz_device* new_text_feed_device(fz_context* ctx, TextFeed* feed) {
    auto* d = fz_new_derived_device(ctx, FeedDevice);
    d->feed = feed;
    d->base.fill_text = fill_text_cb;
    d->base.stroke_text = stroke_text_cb;
    d->base.clip_text = clip_text_cb;
    d->base.clip_stroke_text = clip_stroke_text_cb;
    d->base.ignore_text = ignore_text_cb;
    d->base.pop_clip = pop_clip_cb;
    if (feed->drawings) {
        d->base.fill_path = fill_path_cb;
        d->base.stroke_path = stroke_path_cb;
    }
    return &d->base;
}

void hook_processor(pdf_processor* proc, TextFeed* feed) {
    feed->op_q = proc->op_q;
    feed->op_Q = proc->op_Q;
    feed->op_Tr = proc->op_Tr;
    feed->op_Do_form = proc->op_Do_form;
    feed->op_BMC = proc->op_BMC;
    feed->op_BDC = proc->op_BDC;
    feed->op_EMC = proc->op_EMC;
    if (proc->op_q && proc->op_Q) {
        proc->op_q = hook_q;
        proc->op_Q = hook_Q;
    }
    if (proc->op_Tr) proc->op_Tr = hook_Tr;
    if (proc->op_Do_form) proc->op_Do_form = hook_Do_form;
    if (proc->op_BMC) proc->op_BMC = hook_BMC;
    if (proc->op_BDC) proc->op_BDC = hook_BDC;
    if (proc->op_EMC) proc->op_EMC = hook_EMC;
    feed->proc = proc;
}

TextFeed* set_current_feed(TextFeed* feed) { return std::exchange(t_feed, feed); }

namespace {

void copy_extract_message(char* out, std::size_t size, const char* message) {
    std::snprintf(out, size, "%s", message ? message : "unknown rasteriser error");
}

// Appearances run through processors of their own; their marked content is read like the
// page's.
void attach_feed(pdf_processor* proc, void* arg) {
    auto* feed = static_cast<TextFeed*>(arg);
    if (proc) {
        hook_processor(proc, feed);
    } else {
        feed->proc = nullptr;
    }
}

// Walks the page content and then the annotations over the feed's device. Only plain data in
// this frame. Returns false when the page cannot be loaded; damaged content or annotations end
// their own walk only (the message goes to the log).
bool walk_page(fz_context* ctx, fz_document* doc, std::uint32_t index, bool links_and_widgets_only,
               TextFeed* feed, RenderLimits* limits_out, char* msg, std::size_t msg_size) {
    fz_page* volatile page = nullptr;
    fz_device* volatile device = nullptr;
    pdf_processor* volatile proc = nullptr;
    fz_default_colorspaces* volatile default_cs = nullptr;
    pdf_obj* volatile contents = nullptr;
    volatile bool loaded = false;
    fz_matrix ctm = fz_identity;
    // The forms of the page and its appearances are interpreted under a render's form limits.
    RenderLimits& limits = *limits_out;
    begin_form_limits(&limits);
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, static_cast<int>(index));
        if (!pdf_page_from_fz_page(ctx, page)) fz_throw(ctx, FZ_ERROR_GENERIC, "not a PDF page");
        // Display space: points from the top-left corner of the page as displayed, y down.
        fz_rect bounds = fz_bound_page(ctx, page);
        fz_matrix page_ctm;
        pdf_page_transform(ctx, pdf_page_from_fz_page(ctx, page), nullptr, &page_ctm);
        ctm = fz_concat(page_ctm, fz_translate(-bounds.x0, -bounds.y0));
        device = new_text_feed_device(ctx, feed);
        loaded = true;
    }
    fz_catch(ctx) { copy_extract_message(msg, msg_size, fz_caught_message(ctx)); }
    if (!loaded) {
        end_form_limits();
        fz_drop_device(ctx, device);
        fz_drop_page(ctx, page);
        return false;
    }
    pdf_page* ppage = pdf_page_from_fz_page(ctx, page);
    if (!cancelled(feed)) {
        fz_try(ctx) {
            default_cs = pdf_load_default_colorspaces(ctx, ppage->doc, ppage);
            proc = pdf_new_run_processor(ctx, device, ctm, "View", nullptr, default_cs,
                                         feed->cookie);
            limit_forms(proc);
            hook_processor(proc, feed);
            contents = readable_contents(ctx, ppage, &limits);
            pdf_process_contents(ctx, proc, ppage->doc, pdf_page_resources(ctx, ppage),
                                 contents, feed->cookie);
            // Closing draws pending text and unwinds every graphics state the content left
            // saved, so that the annotations start from the page's initial state.
            pdf_close_processor(ctx, proc);
        }
        fz_catch(ctx) {
            log_caught("content cut short on page", index + 1, fz_caught_message(ctx));
            if (proc) {
                fz_try(ctx) { pdf_close_processor(ctx, proc); }
                fz_catch(ctx) {}
            }
        }
        feed->proc = nullptr;
        release_contents(ctx, ppage, &limits, contents);
        pdf_drop_processor(ctx, proc);
        fz_drop_default_colorspaces(ctx, default_cs);
    }
    // Appearances run through processors of their own; the content's rendering mode is over.
    feed->render_mode = 0;
    feed->last_drawn = nullptr;
    fz_try(ctx) {
        run_annotations(ctx, ppage, device, ctm, links_and_widgets_only, {attach_feed, feed});
        fz_close_device(ctx, device);
    }
    fz_catch(ctx) { log_caught("annotations cut short on page", index + 1, fz_caught_message(ctx)); }
    end_form_limits();
    fz_drop_device(ctx, device);
    fz_drop_page(ctx, page);
    return true;
}

}  // namespace

}  // namespace quorvant_render::raster

namespace quorvant_render::text::device {

quorvant_core::Result<PageText, std::string>
extract_page_filtered(raster::Parsed& parsed, std::uint32_t page_index,
                      const raster::InterpSettings& settings, TextFilter filter) {
    if (page_index >= raster::page_count(parsed)) return std::unexpected(std::string(kPageUnreadable));
    const auto rec = raster::page_record(parsed, page_index);
    if (!rec) return std::unexpected(std::string(kPageUnreadable));
    const auto box = [](const std::array<double, 4>& b) {
        return Rect{static_cast<float>(b[0]), static_cast<float>(b[1]), static_cast<float>(b[2]),
                    static_cast<float>(b[3])};
    };
    const Point size = display_size(box(rec->media), box(rec->crop), rec->user_unit,
                                    rec->rotation);

    const bool drawings = filter.drawings;
    TextDevice dev(std::move(filter));
    fz_cookie cookie{};
    raster::TextFeed feed;
    feed.dev = &dev;
    feed.drawings = drawings;
    feed.cancel = settings.cancel.get();
    feed.cookie = &cookie;
    char msg[256] = "";
    bool walked;
    raster::RenderLimits limits;
    bool over_budget = false;
    {
        // The turn before the budget: a copy of the document opened for it outlives the walk.
        raster::DocumentTurn turn(parsed);
        fz_context* ctx = turn.new_context();
        if (!ctx) return std::unexpected(std::string(kPageUnreadable));
        {
            raster::MemoryBudget budget(settings.memory_budget);
            // The text follows the view's layers as the pixels do: what a hidden layer draws
            // is not there to select or find.
            raster::apply_layers(ctx, turn.document(), turn.layers(), settings.layers.get());
            raster::TextFeed* previous = raster::set_current_feed(&feed);
            walked = raster::walk_page(ctx, turn.document(), page_index,
                                       settings.links_and_widgets_only, &feed, &limits, msg,
                                       sizeof msg);
            raster::set_current_feed(previous);
            over_budget = budget.refused();
        }
        fz_drop_context(ctx);
    }
    if ((limits.cut_short || over_budget) && settings.warnings) {
        raster::report_warning(*settings.warnings, 2);
    }
    if (feed.failure) std::rethrow_exception(feed.failure);
    if (!walked) {
        QV_LOG_DEBUG("quorvant_render::raster", "page {} not read: {}", page_index + 1, msg);
        return std::unexpected(std::string(kPageUnreadable));
    }
    return finish_page(std::move(dev), size.x, size.y);
}

}  // namespace quorvant_render::text::device
