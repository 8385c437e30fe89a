// Glyph coverage rasterised by FreeType, unhinted and in grayscale, at four horizontal subpixel
// positions below 48 px (whole pixels above, where a quarter pixel no longer shows), stored as
// premultiplied white so one tinted quad draws it in any colour.

#include "text/engine.hpp"
#include "text/rect_pack.hpp"

#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

namespace quorvant_toolkit::text {

// One square texture of four bytes per texel. The changed rectangle runs from dx0, dy0 up to but
// not including dx1, dy1, and means something only while dirty is set.
struct GlyphAtlas::Page {
    std::uint32_t id = 0;
    // Shared with the painter's texture, which reads it when the pass ends.
    std::shared_ptr<std::vector<std::uint8_t>> rgba;
    pack::Packer packer;
    std::uint64_t last_used = 0;
    bool dirty = false;
    int dx0 = 0, dy0 = 0, dx1 = 0, dy1 = 0;
    explicit Page(int size)
        : rgba(std::make_shared<std::vector<std::uint8_t>>(
              static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4, 0)),
          packer(size) {}
};

std::size_t GlyphAtlas::KeyHash::operator()(const Key& k) const noexcept {
    std::uint64_t h = k.face;
    h = h * 0x9E3779B97F4A7C15ull + k.glyph;
    h = h * 0x9E3779B97F4A7C15ull + k.size_q;
    h = h * 0x9E3779B97F4A7C15ull + k.subpixel;
    // Going through 16 unsigned bits keeps a negative slant from spreading its sign over the whole
    // hash: -1 adds 65535.
    h = h * 0x9E3779B97F4A7C15ull + static_cast<std::uint16_t>(k.slant_q);
    return static_cast<std::size_t>(h ^ (h >> 29));
}

GlyphAtlas::GlyphAtlas(int page_size) : page_size_(page_size) {}
GlyphAtlas::~GlyphAtlas() = default;

// The count rises before the dropping, so pages last used in the previous pass can already go.
void GlyphAtlas::begin_pass() {
    ++pass_;
    drop_over_budget();
}

// The ids go to the dropped list so that the owner of the textures can release them. The id
// counter is not reset, so a new page never takes the id of one dropped here. Pointers returned by
// get() end here.
void GlyphAtlas::clear() {
    ++epoch_;
    for (const auto& p : pages_) dropped_.push_back(p->id);
    pages_.clear();
    entries_.clear();
}

std::size_t GlyphAtlas::pages() const { return pages_.size(); }

void GlyphAtlas::touch(std::uint32_t page) {
    for (auto& p : pages_)
        if (p->id == page) p->last_used = pass_;
}

std::size_t GlyphAtlas::bytes() const {
    std::size_t total = 0;
    for (const auto& p : pages_) total += p->rgba->size();
    return total;
}

// The span views the page's own buffer and ends with the page unless something else shares it;
// page_shared() keeps the buffer alive past a drop. An unknown id gives an empty span.
std::span<const std::uint8_t> GlyphAtlas::page_pixels(std::uint32_t page) const {
    for (const auto& p : pages_)
        if (p->id == page) return *p->rgba;
    return {};
}

std::shared_ptr<const std::vector<std::uint8_t>> GlyphAtlas::page_shared(std::uint32_t page) const {
    for (const auto& p : pages_)
        if (p->id == page) return p->rgba;
    return nullptr;
}

// Clears the same flag as take_uploads(), so each change is reported by whichever of the two is
// called first.
std::vector<Fonts::DirtyPage> GlyphAtlas::take_dirty_pages() {
    std::vector<Fonts::DirtyPage> out;
    for (auto& p : pages_)
        if (p->dirty) {
            p->dirty = false;
            out.push_back({p->id, p->dx0, p->dy0, p->dx1 - p->dx0, p->dy1 - p->dy0});
        }
    return out;
}

// One page stays whatever the budget. Pages of 1024 take 4 MiB, so a budget of 64 MiB holds 16 and
// the 17th makes the oldest go.
void GlyphAtlas::drop_over_budget() {
    const std::size_t page_bytes = static_cast<std::size_t>(page_size_) * static_cast<std::size_t>(page_size_) * 4;
    while (pages_.size() > 1 && pages_.size() * page_bytes > budget_) {
        // The page unused for longest; pages used in this pass stay, as their glyphs are
        // about to be drawn.
        auto victim = std::min_element(pages_.begin(), pages_.end(), [](const auto& a, const auto& b) {
            return a->last_used < b->last_used;
        });
        if ((*victim)->last_used >= pass_) break;
        const std::uint32_t id = (*victim)->id;
        // Cached glyphs of the page must go with it, or get() would return places in a page that
        // no longer exists. Refused and blank entries own no texels and stay.
        std::erase_if(entries_, [id](const auto& kv) { return !kv.second.refused && kv.second.glyph.w != 0 && kv.second.glyph.page == id; });
        dropped_.push_back(id);
        pages_.erase(victim);
        ++epoch_;
    }
}

// Tries the existing pages in order before adding one. The budget is checked before the new page
// joins, so the total can exceed it until the next check. Returns null if even an empty page
// cannot hold the size.
GlyphAtlas::Page* GlyphAtlas::place(int w, int h, std::uint16_t& x, std::uint16_t& y) {
    for (auto& p : pages_) {
        int px = 0, py = 0;
        if (p->packer.place(w, h, px, py)) {
            x = static_cast<std::uint16_t>(px);
            y = static_cast<std::uint16_t>(py);
            return p.get();
        }
    }
    drop_over_budget();
    auto page = std::make_unique<Page>(page_size_);
    page->id = next_page_id_++;
    int px = 0, py = 0;
    if (!page->packer.place(w, h, px, py)) return nullptr;
    x = static_cast<std::uint16_t>(px);
    y = static_cast<std::uint16_t>(py);
    pages_.push_back(std::move(page));
    return pages_.back().get();
}

// The pointer leads into the entry map: it survives later insertions but not the drop of its page
// or a clear(). A glyph without ink returns an entry of zero width, which differs from the null of
// a refusal.
const AtlasGlyph* GlyphAtlas::get(const Face& face, std::uint32_t glyph, float pixel_size,
                                  float subpixel_x, float slant) {
    if (!std::isfinite(pixel_size) || !std::isfinite(subpixel_x) || !std::isfinite(slant))
        return nullptr;
    pixel_size = std::clamp(pixel_size, kMinPixelSize, kMaxPixelSize);
    slant = std::clamp(slant, -1.f, 1.f);
    Key key{};
    key.face = face.id;
    key.glyph = glyph;
    // Sizes are rounded to sixteenths and drawn at the rounded size, so near sizes share an entry:
    // 13.3 becomes 213, which is 13.3125 px. A subpixel offset of 0.3 becomes 1, a quarter pixel.
    key.size_q = static_cast<std::uint32_t>(std::lround(pixel_size * 16));
    const bool fine = pixel_size < 48;
    key.subpixel = fine ? static_cast<std::uint8_t>(std::lround(std::clamp(subpixel_x, 0.f, 1.f) * 4)) : 0;
    key.slant_q = static_cast<std::int16_t>(std::lround(slant * 64));
    if (auto it = entries_.find(key); it != entries_.end()) {
        if (it->second.refused) return nullptr;
        for (auto& p : pages_)
            if (p->id == it->second.glyph.page) p->last_used = pass_;
        return &it->second.glyph;
    }

    Entry& entry = entries_[key];
    // Marked refused until the glyph is complete, so each early return below is remembered and not
    // tried again. The mark also protects this reference: place() may drop pages, and
    // drop_over_budget() erases no refused entry.
    entry.refused = true;
    FT_Face ft = face.ft;
    if (glyph >= static_cast<std::uint32_t>(ft->num_glyphs)) return nullptr;
    // FreeType takes 1/64 units, hence the factor 4 on sixteenths: 213 becomes 852. At 72 dpi a
    // point equals a pixel. The size is set each time because the face is shared by all sizes.
    if (FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(std::lround(static_cast<float>(key.size_q) * 4)), 72, 72) != 0)
        return nullptr;
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return nullptr;
    FT_GlyphSlot slot = ft->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
    if (key.slant_q != 0) {
        // A shear in 16.16 fixed point that moves x by the slant times y: a slant of 0.25 is
        // stored as 16 and gives 0x4000 here.
        FT_Matrix m{0x10000, static_cast<FT_Fixed>(key.slant_q) * 0x10000 / 64, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &m);
    }
    if (key.subpixel != 0) FT_Outline_Translate(&slot->outline, key.subpixel * 16, 0);
    // A hostile outline can claim any extent: look before rasterising.
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    // The extra 2 covers the rounding outwards to whole pixels on both sides.
    const long bw = (box.xMax - box.xMin) / 64 + 2, bh = (box.yMax - box.yMin) / 64 + 2;
    if (bw > page_size_ - 2 || bh > page_size_ - 2 || bw < 0 || bh < 0) return nullptr;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return nullptr;
    const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
    // The bitmap's real size is checked again, since the copy below relies on it and not on the
    // estimate.
    if (w > page_size_ - 2 || h > page_size_ - 2) return nullptr;
    AtlasGlyph g;
    g.left = static_cast<std::int16_t>(std::clamp(slot->bitmap_left, -30000, 30000));
    g.top = static_cast<std::int16_t>(std::clamp(slot->bitmap_top, -30000, 30000));
    // A glyph without ink, such as a space, takes no room in a page but is still cached as a
    // success.
    if (w > 0 && h > 0) {
        std::uint16_t x = 0, y = 0;
        Page* page = place(w + 1, h + 1, x, y); // one texel of gap against bleeding
        if (!page) return nullptr;
        g.page = page->id;
        g.x = x;
        g.y = y;
        g.w = static_cast<std::uint16_t>(w);
        g.h = static_cast<std::uint16_t>(h);
        for (int row = 0; row < h; ++row) {
            // Rows are stepped by the pitch, which may differ from the width.
            const std::uint8_t* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
            std::uint8_t* dst = page->rgba->data() + ((static_cast<std::size_t>(y) + static_cast<std::size_t>(row)) * static_cast<std::size_t>(page_size_) + x) * 4;
            for (int col = 0; col < w; ++col) {
                const std::uint8_t c = src[col];
                dst[col * 4 + 0] = dst[col * 4 + 1] = dst[col * 4 + 2] = dst[col * 4 + 3] = c;
            }
        }
        // The changed part takes in the glyph's gap too: a texture whose rows below it were
        // never filled (a page's upload of the rows in use) must hold the gap's empty texels
        // that filtering at the glyph's edge reads.
        const int x1 = std::min(x + w + 1, page_size_), y1 = std::min(y + h + 1, page_size_);
        if (!page->dirty) {
            page->dirty = true;
            page->dx0 = x;
            page->dy0 = y;
            page->dx1 = x1;
            page->dy1 = y1;
        } else {
            page->dx0 = std::min(page->dx0, int{x});
            page->dy0 = std::min(page->dy0, int{y});
            page->dx1 = std::max(page->dx1, x1);
            page->dy1 = std::max(page->dy1, y1);
        }
        page->last_used = pass_;
    }
    entry.glyph = g;
    entry.refused = false;
    return &entry.glyph;
}

// Copies the changed rectangle without the page's stride: a part 10 texels wide has rows of 40
// bytes. The copy does not depend on the page afterwards.
std::vector<AtlasUpload> GlyphAtlas::take_uploads() {
    std::vector<AtlasUpload> out;
    for (auto& p : pages_) {
        if (!p->dirty) continue;
        AtlasUpload u;
        u.page = p->id;
        u.page_size = page_size_;
        u.x = p->dx0;
        u.y = p->dy0;
        u.w = p->dx1 - p->dx0;
        u.h = p->dy1 - p->dy0;
        u.rgba.resize(static_cast<std::size_t>(u.w) * static_cast<std::size_t>(u.h) * 4);
        for (int row = 0; row < u.h; ++row) {
            const auto* src = p->rgba->data() + (static_cast<std::size_t>(u.y + row) * static_cast<std::size_t>(page_size_) + static_cast<std::size_t>(u.x)) * 4;
            std::copy(src, src + static_cast<std::size_t>(u.w) * 4, u.rgba.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(u.w) * 4);
        }
        p->dirty = false;
        out.push_back(std::move(u));
    }
    return out;
}

std::vector<std::uint32_t> GlyphAtlas::take_dropped() {
    auto out = std::move(dropped_);
    dropped_.clear();
    return out;
}

} // namespace quorvant_toolkit::text
