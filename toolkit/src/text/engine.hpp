#pragma once
// The text engine's inside: loaded faces, the family chains, the shaping and breaking state the
// layouter reuses across jobs, the atlas and the layout cache.

#include "quorvant_toolkit/text.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/ubidi.h>

#include <cstddef>
#include <list>
#include <unordered_map>

namespace quorvant_toolkit::text {

// Bounds on what a face may bring: a program this large is not a user-interface face.
inline constexpr std::size_t kMaxFaceBytes = 64u << 20;
// Bounds on one layout job, so a hostile text cannot exhaust memory.
inline constexpr std::size_t kMaxJobBytes = 4u << 20;
// Glyph sizes the rasteriser takes, pixels.
inline constexpr float kMinPixelSize = 0.5f;
inline constexpr float kMaxPixelSize = 600.0f;

struct Face {
    FaceId id = kNoFace;
    std::string name;
    FaceData data;
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr; // scaled to units per em: positions come back in font units
    unsigned upem = 1000;
    // In ems, from the face's own tables.
    float ascent = 0.8f, descent = 0.2f, line_gap = 0, underline_position = 0.1f,
          underline_thickness = 0.05f;

    Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face();

    bool has(char32_t c) const { return FT_Get_Char_Index(ft, c) != 0; }
};

quorvant_core::Result<std::unique_ptr<Face>, FaceError> load_face(FT_Library lib, FaceId id,
                                                                  std::string name, FaceData data);

class GlyphAtlas {
public:
    explicit GlyphAtlas(int page_size = 1024);
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    const AtlasGlyph* get(const Face& face, std::uint32_t glyph, float pixel_size,
                          float subpixel_x, float slant);
    void begin_pass();
    void clear();
    std::vector<AtlasUpload> take_uploads();
    std::vector<std::uint32_t> take_dropped();
    void set_budget(std::size_t bytes) { budget_ = bytes; }
    int page_size() const { return page_size_; }
    std::span<const std::uint8_t> page_pixels(std::uint32_t page) const;
    std::shared_ptr<const std::vector<std::uint8_t>> page_shared(std::uint32_t page) const;
    std::vector<Fonts::DirtyPage> take_dirty_pages();
    std::size_t pages() const;
    std::size_t glyphs() const { return entries_.size(); }
    std::size_t bytes() const;
    // Counts the changes that move or drop glyphs already placed (a page dropped, the atlas
    // cleared): a mesh made from the atlas stays right while it is unchanged.
    std::uint64_t epoch() const { return epoch_; }
    // Marks a page as used in this pass, as drawing one of its glyphs does.
    void touch(std::uint32_t page);

    struct Page;
    struct Key {
        FaceId face;
        std::uint32_t glyph;
        std::uint32_t size_q;   // pixel size in 1/16 px
        std::uint8_t subpixel;  // quarter pixels
        std::int16_t slant_q;   // slant in 1/64
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };

private:
    Page* place(int w, int h, std::uint16_t& x, std::uint16_t& y);
    void drop_over_budget();

    int page_size_;
    std::size_t budget_ = 64u << 20;
    std::uint64_t pass_ = 0;
    std::uint64_t epoch_ = 0;
    std::uint32_t next_page_id_ = 1;
    std::vector<std::unique_ptr<Page>> pages_;
    struct Entry {
        AtlasGlyph glyph;
        bool refused = false;
    };
    std::unordered_map<Key, Entry, KeyHash> entries_;
    std::vector<std::uint32_t> dropped_;
};

struct Fonts::Impl {
    Impl();
    ~Impl();

    FT_Library ft = nullptr;
    std::unordered_map<FaceId, std::unique_ptr<Face>> faces;
    std::map<std::string, FaceId, std::less<>> face_by_name;
    std::map<std::string, std::vector<FaceId>, std::less<>> families;
    FaceId next_face_id = 1;
    std::optional<FontDefinitions> pending;
    float pixels_per_point = 1;
    EngineSwitches switches;

    // Reused across jobs: creating these costs far more than using them.
    std::unique_ptr<icu::BreakIterator> graphemes;
    std::unique_ptr<icu::BreakIterator> lines;
    UBiDi* bidi = nullptr;
    UBiDi* bidi_line = nullptr;
    hb_buffer_t* buffer = nullptr;

    GlyphAtlas atlas;

    // The layout cache: entries by job hash, and the same entries ordered by their last use,
    // most recent first, so that a pass drops the idle ones without walking the rest.
    struct CacheEntry {
        std::shared_ptr<const Galley> galley;
        std::uint64_t key = 0;
        std::uint64_t last_pass = 0;
    };
    std::list<CacheEntry> recent;
    std::unordered_multimap<std::uint64_t, std::list<CacheEntry>::iterator> cache;
    std::uint64_t pass = 0;
    std::uint64_t shaped = 0;
    std::uint64_t layout_epoch = 0;  // counts the clears of `cache`
    void clear_cache() {
        cache.clear();
        recent.clear();
        ++layout_epoch;
    }

    void install(FontDefinitions defs);
    const Face* face(FaceId id) const {
        auto it = faces.find(id);
        return it == faces.end() ? nullptr : it->second.get();
    }
    const std::vector<FaceId>& chain(std::string_view family) const;
};

// The layouter: text and sections to rows of positioned glyphs.
std::shared_ptr<Galley> lay_out(Fonts::Impl& engine, const LayoutJob& job);

// Hash of a job's every field.
std::uint64_t hash_job(const LayoutJob& job);

} // namespace quorvant_toolkit::text
