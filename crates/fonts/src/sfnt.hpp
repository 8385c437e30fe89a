#pragma once
// A font program opened with FreeType: the few queries the PDF font readers and the compiled-in
// faces need. One value owns its own FreeType library and a copy of the bytes, so values on
// different threads never share FreeType state; one value is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvant_fonts::detail {

class Sfnt {
  public:
    // Face 0 of the program, or nothing when FreeType cannot open it.
    static std::optional<Sfnt> open(std::span<const std::uint8_t> data);
    // The same without a copy: `data` must outlive the value. For the compiled-in faces and for
    // readers used within one call over bytes the caller holds (a copy of a 7.8 MB face costs
    // far more than reading one glyph from it).
    static std::optional<Sfnt> borrow(std::span<const std::uint8_t> data);

    Sfnt(Sfnt&&) noexcept;
    Sfnt& operator=(Sfnt&&) noexcept;
    ~Sfnt();

    // Raw bytes of an sfnt table, or nothing when absent.
    std::optional<std::string> table(std::uint32_t tag) const;
    unsigned units_per_em() const;
    std::uint32_t glyph_count() const;
    // Advance width in font units, or nothing when the glyph has none.
    std::optional<std::uint32_t> advance(std::uint32_t glyph) const;

    bool has_unicode_map() const;
    bool unicode_map_is_symbol() const;
    // Glyph of a character through the preferred Unicode subtable (0 = none).
    std::uint32_t unicode_glyph(char32_t c) const;
    // Glyph of a number through the font's own character-map table: a (3,0) symbol subtable
    // when there is one, else (1,0) Mac Roman, else the first subtable (0 = none).
    std::uint32_t code_glyph(std::uint32_t code) const;

    // Glyph of a PostScript glyph name (Type 1, CFF, a TrueType post table; 0 = none); nothing
    // when the program keeps no glyph names.
    std::optional<std::uint32_t> name_glyph(std::string_view name) const;
    // Glyph of a code through a Type 1 or CFF program's own encoding; nothing when the program
    // has no such encoding (an sfnt), 0 when the encoding leaves the code out.
    std::optional<std::uint32_t> builtin_glyph(std::uint32_t code) const;
    // Whether the program is a TrueType one (glyph outlines in a "glyf" table).
    bool is_truetype() const;

    // Whether the Unicode subtable maps any character to a glyph other than 0.
    bool maps_any_unicode() const;
    // Every (character, glyph) pair of the Unicode subtable.
    template <class F> void for_each_unicode(F&& f) const;

    // Receives a glyph outline in font units, unhinted, at the face's default instance. Each
    // contour starts with move_to and ends with close; the segment that merely returns to the
    // contour's start point is not reported.
    class OutlinePen {
      public:
        virtual void move_to(float x, float y) = 0;
        virtual void line_to(float x, float y) = 0;
        virtual void quad_to(float cx, float cy, float x, float y) = 0;
        virtual void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) = 0;
        virtual void close() = 0;
        virtual ~OutlinePen() = default;
    };
    // Draws the glyph's outline into the pen and gives its number of contours; nothing (and no
    // drawing) when the glyph does not exist or has no outline. A glyph without contours (a
    // space) has an empty outline.
    std::optional<std::size_t> draw_outline(std::uint32_t glyph, OutlinePen& pen) const;

    // Ascender and descender in font units as FreeType reports them (hhea, else OS/2 values;
    // the descender is negative below the baseline), and the OS/2 cap height (version 2 and
    // later), or nothing when the table has none.
    int ascender() const;
    int descender() const;
    std::optional<int> cap_height() const;

  private:
    struct Impl;
    explicit Sfnt(std::unique_ptr<Impl> impl);
    static std::optional<Sfnt> open_impl(std::span<const std::uint8_t> data, bool copy);
    std::unique_ptr<Impl> impl_;

    void each_unicode(void (*fn)(void*, char32_t, std::uint32_t), void* ctx) const;
};

template <class F> void Sfnt::for_each_unicode(F&& f) const {
    each_unicode([](void* ctx, char32_t c, std::uint32_t g) { (*static_cast<F*>(ctx))(c, g); }, &f);
}

constexpr std::uint32_t tag(const char (&t)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[3]));
}

} // namespace quorvant_fonts::detail
