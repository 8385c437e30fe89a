// Text widgets: wrapped labels that break right-to-left text correctly (with their cache),
// single lines cut to a width, measuring, and labels that always run left to right.

#include "quorvant_ui/widgets/widgets.hpp"

#include "quorvant_ui/widgets/kit.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_memo.hpp"
#include "quorvant_toolkit/response.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_ui/bidi/bidi.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace quorvant_ui::widgets {

namespace qt = quorvant_toolkit;
namespace tx = quorvant_toolkit::text;

namespace {

constexpr std::string_view kTextEllipsis = "\u2026";
// Characters here and below are UTF-8 code points, not bytes. A label cut to one line is wrapped
// from no more than this many.
constexpr std::size_t kTruncateChars = 1024;
constexpr std::size_t kPaintLeftChars = 160;
constexpr std::size_t kCacheEntries = 256;

// SipHash-1-3 with both keys zero: one compression round per block, three to finish.
class SipHasher13 {
public:
    // Bytes collect in tail_, lowest first, until eight form a block. The split between calls
    // leaves no trace: 3 bytes then 5 hash like 8 at once, which is why strings need an end mark.
    void write(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            tail_ |= static_cast<std::uint64_t>(p[i]) << (8 * ntail_);
            ++length_;
            if (++ntail_ == 8) {
                block(tail_);
                tail_ = 0;
                ntail_ = 0;
            }
        }
    }
    // The end mark is a byte that UTF-8 text never contains, so it can't be taken for a part of
    // the string.
    void write_str(std::string_view s) {
        write(s.data(), s.size());
        const unsigned char end = 0xFF;  // so that ("ab", "c") and ("a", "bc") differ
        write(&end, 1);
    }
    // Hashes the bit pattern, so 0.0 and -0.0 give different keys although they compare equal.
    void write_f32(float f) {
        const auto bits = std::bit_cast<std::uint32_t>(f);
        write(&bits, sizeof bits);
    }
    // At most 7 bytes are still pending, which leaves the top byte free for the length: after 10
    // bytes, the tail holds 2 and the top byte is 10. This changes the state, so call it once,
    // after the last write.
    std::uint64_t finish() {
        const std::uint64_t b = (static_cast<std::uint64_t>(length_ & 0xFF) << 56) | tail_;
        block(b);
        v2_ ^= 0xFF;
        for (int i = 0; i < 3; ++i) round();
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
    void round() {
        v0_ += v1_; v1_ = rotl(v1_, 13); v1_ ^= v0_; v0_ = rotl(v0_, 32);
        v2_ += v3_; v3_ = rotl(v3_, 16); v3_ ^= v2_;
        v0_ += v3_; v3_ = rotl(v3_, 21); v3_ ^= v0_;
        v2_ += v1_; v1_ = rotl(v1_, 17); v1_ ^= v2_; v2_ = rotl(v2_, 32);
    }
    void block(std::uint64_t m) {
        v3_ ^= m;
        round();
        v0_ ^= m;
    }
    std::uint64_t v0_ = 0x736f6d6570736575ull, v1_ = 0x646f72616e646f6dull,
                  v2_ = 0x6c7967656e657261ull, v3_ = 0x7465646279746573ull;
    std::uint64_t tail_ = 0;
    std::size_t ntail_ = 0;
    std::uint64_t length_ = 0;
};

using Lines = std::shared_ptr<const std::vector<bidi::Line>>;
// Lives in the context's memory under cache_id. Entries are found by hash alone, without comparing
// the text, so whatever affects the wrapped lines must go into cache_key.
struct WrapCache {
    std::unordered_map<std::uint64_t, Lines> entries;
};

qt::Id cache_id() { return qt::Id::root().with("quorvant_ui::widgets::wrapped_lines"); }

struct WidthMemo {
    qt::LabelMemo<float> widths;
};

qt::Id width_memo_id() { return qt::Id::root().with("quorvant_ui::widgets::text_width"); }

// The colour is left out on purpose: lines carry no colour, and wrapped_text applies it when
// painting. A new parameter that changes where lines break has to be written here too, or old
// lines would be returned for it.
std::uint64_t cache_key(std::string_view text, const qt::LabelFont& font, float width, float ppp,
                        bool truncate, std::uint64_t layouts) {
    SipHasher13 h;
    h.write_str(text);
    h.write_f32(font.size);
    const std::uint8_t strong = font.strong ? 1 : 0;
    h.write(&strong, 1);
    // The text engine's faces and definitions as they were: lines measured before a change of
    // them are not this text's lines now.
    h.write(&layouts, sizeof layouts);
    // The family: proportional (the default), or a named one with its name.
    const std::uint8_t named = font.family.empty() ? 0 : 1;
    h.write(&named, 1);
    if (named) h.write_str(font.family);
    h.write_f32(width);
    h.write_f32(ppp);
    const std::uint8_t t = truncate ? 1 : 0;
    h.write(&t, 1);
    return h.finish();
}

// The byte length of the first `n` characters of `s` (all of it when shorter).
std::size_t prefix_bytes(std::string_view s, std::size_t n) {
    // Counts the bytes that start a character, those not of the form 10xxxxxx. For "aé€" and n = 2
    // it skips 1 + 2 bytes and returns 3, so the cut never splits a character.
    std::size_t i = 0, seen = 0;
    while (i < s.size()) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (seen == n) return i;
            ++seen;
        }
        ++i;
    }
    return s.size();
}

// The start of the last character of `s`.
std::size_t last_char(std::string_view s) {
    // Steps back over continuation bytes: for "aé", 3 bytes long, it returns 1. An empty string
    // gives 0.
    std::size_t i = s.size();
    while (i > 0) {
        --i;
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) break;
    }
    return i;
}

// One section spans the whole text in a placeholder colour; the real one is passed to kit::paint,
// so the job doesn't depend on it. Wrapping and direction are left for the caller to set.
tx::LayoutJob job_of(std::string_view text, const qt::LabelFont& font) {
    tx::TextFormat format;
    format.font = kit::font_id(font);
    format.color = tx::kPlaceholderColor;
    tx::LayoutJob job;
    job.text = std::string(text);
    job.sections.push_back({0, static_cast<std::uint32_t>(text.size()), format, 0});
    return job;
}

}  // namespace

float text_width(qt::Context& ctx, std::string_view text, const qt::LabelFont& font) {
    // Laid out in white, so that every caller measuring the same text shares one layout.
    qt::TextPainting* painting = qt::text_painting(ctx);
    // Without a text painting the context's labels measure the text, and no width is memoised
    // here.
    if (painting == nullptr) return ctx.labels().measure(text, font, 0).x;
    painting->sync();
    // The same labels are measured every pass: their widths are kept while the engine's
    // layouts stay valid.
    auto& memo = ctx.memory().get_temp_mut_or_insert(width_memo_id(), WidthMemo{});
    // The epoch is read after sync, as in wrapped_lines; keep that order.
    if (const float* kept = memo.widths.find(painting->fonts().layout_epoch(), text, font, 0)) return *kept;
    tx::LayoutJob job = job_of(text, font);
    job.sections.front().format.color = tx::Color32{255, 255, 255, 255};
    const float width = kit::lay_out(ctx, job).size.x;
    memo.widths.put(text, font, 0, width);
    return width;
}

// Returns shared ownership, so a caller's lines outlive a clearing of the cache.
Lines wrapped_lines(qt::Context& ctx, std::string_view text, const qt::LabelFont& font,
                    float width, bool truncate) {
    // Clamped before the key is made, so all widths below 1 share one entry with width 1.
    width = std::max(width, 1.0f);
    WrapCache& cache = ctx.memory().get_temp_mut_or_insert(cache_id(), WrapCache{});
    std::uint64_t layouts = 0;
    if (qt::TextPainting* painting = qt::text_painting(ctx)) {
        painting->sync();
        layouts = painting->fonts().layout_epoch();
    }
    const std::uint64_t key = cache_key(text, font, width, ctx.pixels_per_point(), truncate, layouts);
    if (auto it = cache.entries.find(key); it != cache.entries.end()) return it->second;
    std::string_view source = text;
    bool cut = false;
    if (truncate) {
        const std::size_t bytes = prefix_bytes(text, kTruncateChars);
        // Remembered separately, because the first 1024 characters may fit on one line while the
        // text goes on.
        cut = bytes < text.size();
        source = text.substr(0, bytes);
    }
    // Room for the "…" is set aside before wrapping: with width 100 and an ellipsis of 8, lines
    // break at 92.
    const float wrap_width = truncate ? width - text_width(ctx, kTextEllipsis, font) : width;
    auto lines = bidi::wrap(source, wrap_width,
                            [&](std::string_view piece) { return text_width(ctx, piece, font); });
    // A second line or a cut source means that text was dropped; otherwise the single line stays
    // without an ellipsis.
    if (truncate && (lines.size() >= 2 || cut)) {
        lines.resize(1);
        lines.front().text += kTextEllipsis;
    }
    auto shared = std::make_shared<const std::vector<bidi::Line>>(std::move(lines));
    // A full cache is emptied whole: the insertion after the 256th entry leaves just one.
    if (cache.entries.size() >= kCacheEntries) cache.entries.clear();
    cache.entries.emplace(key, shared);
    return shared;
}

// Only looks, without creating the cache, so it gives 0 before the first wrap.
std::size_t wrapped_lines_cached(qt::Context& ctx) {
    const WrapCache* cache = ctx.memory().get_temp<WrapCache>(cache_id());
    return cache ? cache->entries.size() : 0;
}

qt::Response wrapped_text(qt::Ui& ui, std::string_view text, const qt::LabelFont& font,
                          qt::Color colour, bool truncate) {
    qt::Context& ctx = ui.ctx();
    const float available = ui.available_size().x;
    // Text without right-to-left characters is wrapped by the layout engine in one piece. Other
    // text is broken by wrapped_lines first, and each line is then laid out alone with its own
    // direction.
    if (!bidi::has_rtl(text)) {
        tx::LayoutJob job = job_of(text, font);
        job.wrap.max_width = std::max(available, 1.0f);
        if (truncate) job.wrap.max_rows = 1;
        const kit::Laid laid = kit::lay_out(ctx, job);
        qt::Response r = ui.allocate(laid.size, qt::Sense::hover());
        kit::paint(ctx, ui.painter(), r.rect.min, laid, colour);
        // The accessibility node gets the full text, even when the drawn label is cut.
        ui.access_node(r, qt::Role::Label, text);
        return r;
    }
    const float width = std::max(available, 1.0f);
    const Lines lines = wrapped_lines(ctx, text, font, width, truncate);
    std::vector<kit::Laid> laid;
    laid.reserve(lines->size());
    float height = 0;
    for (const bidi::Line& line : *lines) {
        tx::LayoutJob job = job_of(line.text, font);
        job.direction = line.rtl ? tx::BaseDirection::RightToLeft : tx::BaseDirection::LeftToRight;
        laid.push_back(kit::lay_out(ctx, job));
        // An empty line still takes a row.
        height += laid.back().size.y > 0 ? laid.back().size.y
                                         : ctx.labels().measure("Ag", font, 0).y;
    }
    // Takes the full width, not the widest line's, so that right-to-left lines can align with the
    // right edge.
    qt::Response r = ui.allocate({width, height}, qt::Sense::hover());
    ui.access_node(r, qt::Role::Label, text);
    const qt::Painter painter = ui.painter();
    float y = r.rect.min.y;
    for (std::size_t i = 0; i < laid.size(); ++i) {
        const kit::Laid& l = laid[i];
        const float x = (*lines)[i].rtl ? r.rect.max.x - l.size.x : r.rect.min.x;
        kit::paint(ctx, painter, {x, y}, l, colour);
        // Must repeat the height rule of the measuring loop above, or the rows would drift from
        // the space allocated for them.
        y += l.size.y > 0 ? l.size.y : ctx.labels().measure("Ag", font, 0).y;
    }
    return r;
}

// Paints only: it allocates no space and adds no accessibility node. `y` is the middle of the row,
// so at y = 50 a row 18 high starts at 41.
void row_text(qt::Ui& ui, std::string_view text, const qt::LabelFont& font, qt::Color colour,
              float x, float y, float max_width) {
    if (text.empty()) return;
    qt::Context& ctx = ui.ctx();
    tx::LayoutJob job = job_of(text, font);
    job.wrap.max_width = std::max(max_width, 0.0f);
    job.wrap.max_rows = 1;
    // Lets the row end inside a word, so a long text without spaces is cut as well.
    job.wrap.break_anywhere = true;
    job.direction = tx::BaseDirection::LeftToRight;
    const kit::Laid laid = kit::lay_out(ctx, job);
    if (laid.galley && laid.galley->rows.empty()) return;
    kit::paint(ctx, ui.painter(), {x, y - laid.size.y / 2}, laid, colour);
}

void paint_left(qt::Ui& ui, float x, float y, std::string_view text, const qt::LabelFont& font,
                qt::Color colour, float max_width) {
    // isnormal also turns away NaN and infinity, so an unbounded width paints nothing.
    if (!std::isnormal(max_width) || max_width <= 0) return;
    qt::Context& ctx = ui.ctx();
    // At most 160 characters are ever measured, however long the text.
    std::string_view prefix = text.substr(0, prefix_bytes(text, kPaintLeftChars));
    std::string shown;
    // Equal sizes mean that nothing lies beyond the 160 characters. A longer text is shortened
    // with "…" even if its prefix fits.
    if (prefix.size() == text.size() && text_width(ctx, prefix, font) <= max_width) {
        shown = std::string(prefix);
    } else {
        bool found = false;
        while (!prefix.empty()) {
            // Drops a character before each try: "abc" is tried as "ab…", "a…" and "…". Going from
            // long to short, the first that fits is the longest; if not even "…" fits, nothing is
            // painted.
            prefix = prefix.substr(0, last_char(prefix));
            std::string candidate = std::string(prefix) + std::string(kTextEllipsis);
            if (text_width(ctx, candidate, font) <= max_width) {
                shown = std::move(candidate);
                found = true;
                break;
            }
        }
        if (!found) {
            if (text_width(ctx, kTextEllipsis, font) > max_width) return;
            shown = std::string(kTextEllipsis);
        }
    }
    if (shown.empty()) return;
    // Clips to max_width and to 14 above and below `y`, so taller glyphs are cut off there.
    const qt::Painter painter = ui.painter().with_clip({{x, y - 14}, {x + max_width, y + 14}});
    const kit::Laid laid = kit::lay_out(ctx, job_of(shown, font));
    kit::paint(ctx, painter, {x, y - laid.size.y / 2}, laid, colour);
}

// Sets the base direction to left to right whatever the text holds, where wrapped_text follows
// each line's own. Unlike row_text it sets no row limit, and it allocates its space in the layout.
qt::Response label_ltr(qt::Ui& ui, std::string_view text, const qt::LabelFont& font,
                       qt::Color colour) {
    qt::Context& ctx = ui.ctx();
    tx::LayoutJob job = job_of(text, font);
    job.wrap.max_width = std::max(ui.available_size().x, 0.0f);
    job.direction = tx::BaseDirection::LeftToRight;
    const kit::Laid laid = kit::lay_out(ctx, job);
    qt::Response r = ui.allocate(laid.size, qt::Sense::hover());
    kit::paint(ctx, ui.painter(), r.rect.min, laid, colour);
    ui.access_node(r, qt::Role::Label, text);
    return r;
}

}  // namespace quorvant_ui::widgets
