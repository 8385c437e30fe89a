#include "sfnt.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <vector>

namespace quorvant_fonts::detail {

struct Sfnt::Impl {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    std::vector<std::uint8_t> bytes;
    FT_CharMap unicode = nullptr;
    bool unicode_symbol = false;
    FT_CharMap codes = nullptr;

    ~Impl() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

Sfnt::Sfnt(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Sfnt::Sfnt(Sfnt&&) noexcept = default;
Sfnt& Sfnt::operator=(Sfnt&&) noexcept = default;
Sfnt::~Sfnt() = default;

std::optional<Sfnt> Sfnt::open(std::span<const std::uint8_t> data) {
    auto impl = std::make_unique<Impl>();
    if (FT_Init_FreeType(&impl->lib) != 0) return std::nullopt;
    impl->bytes.assign(data.begin(), data.end());
    if (FT_New_Memory_Face(impl->lib, impl->bytes.data(), static_cast<FT_Long>(impl->bytes.size()),
                           0, &impl->face) != 0) {
        impl->face = nullptr;
        return std::nullopt;
    }
    FT_Face f = impl->face;
    FT_CharMap symbol = nullptr;
    FT_CharMap mac = nullptr;
    FT_CharMap unicode_full = nullptr;
    FT_CharMap unicode_bmp = nullptr;
    for (FT_Int i = 0; i < f->num_charmaps; ++i) {
        FT_CharMap cm = f->charmaps[i];
        if (cm->platform_id == 3 && cm->encoding_id == 10) unicode_full = cm;
        if (cm->platform_id == 3 && cm->encoding_id == 1 && !unicode_bmp) unicode_bmp = cm;
        if (cm->platform_id == 0 && !unicode_bmp) unicode_bmp = cm;
        if (cm->platform_id == 3 && cm->encoding_id == 0 && !symbol) symbol = cm;
        if (cm->platform_id == 1 && cm->encoding_id == 0 && !mac) mac = cm;
    }
    // Preferred Unicode subtable: a full Unicode one, else BMP; a symbol font's (3,0) subtable
    // stands in when there is no Unicode subtable at all (its codes are read as F0xx).
    if (unicode_full) {
        impl->unicode = unicode_full;
    } else if (unicode_bmp) {
        impl->unicode = unicode_bmp;
    } else if (symbol) {
        impl->unicode = symbol;
        impl->unicode_symbol = true;
    }
    impl->codes = symbol ? symbol : (mac ? mac : (f->num_charmaps > 0 ? f->charmaps[0] : nullptr));
    return Sfnt(std::move(impl));
}

std::optional<std::string> Sfnt::table(std::uint32_t t) const {
    FT_ULong len = 0;
    if (FT_Load_Sfnt_Table(impl_->face, t, 0, nullptr, &len) != 0) return std::nullopt;
    std::string out(len, '\0');
    if (len > 0 &&
        FT_Load_Sfnt_Table(impl_->face, t, 0, reinterpret_cast<FT_Byte*>(out.data()), &len) != 0)
        return std::nullopt;
    return out;
}

unsigned Sfnt::units_per_em() const {
    return impl_->face->units_per_EM;
}

std::uint32_t Sfnt::glyph_count() const {
    return impl_->face->num_glyphs > 0 ? static_cast<std::uint32_t>(impl_->face->num_glyphs) : 0;
}

std::optional<std::uint32_t> Sfnt::advance(std::uint32_t glyph) const {
    if (glyph >= glyph_count()) return std::nullopt;
    FT_Fixed adv = 0;
    if (FT_Get_Advance(impl_->face, glyph, FT_LOAD_NO_SCALE, &adv) != 0) return std::nullopt;
    if (adv < 0) return std::nullopt;
    return static_cast<std::uint32_t>(adv > 0xFFFFFFFF ? 0xFFFFFFFF : adv);
}

bool Sfnt::has_unicode_map() const {
    return impl_->unicode != nullptr;
}
bool Sfnt::unicode_map_is_symbol() const {
    return impl_->unicode_symbol;
}

std::uint32_t Sfnt::unicode_glyph(char32_t c) const {
    if (!impl_->unicode || FT_Set_Charmap(impl_->face, impl_->unicode) != 0) return 0;
    return FT_Get_Char_Index(impl_->face, c);
}

std::uint32_t Sfnt::code_glyph(std::uint32_t code) const {
    if (!impl_->codes || FT_Set_Charmap(impl_->face, impl_->codes) != 0) return 0;
    return FT_Get_Char_Index(impl_->face, code);
}

void Sfnt::each_unicode(void (*fn)(void*, char32_t, std::uint32_t), void* ctx) const {
    if (!impl_->unicode || FT_Set_Charmap(impl_->face, impl_->unicode) != 0) return;
    FT_UInt g = 0;
    FT_ULong c = FT_Get_First_Char(impl_->face, &g);
    // A character map holds at most one entry per code point.
    for (std::uint32_t n = 0; g != 0 && n <= 0x110000; ++n) {
        fn(ctx, static_cast<char32_t>(c), g);
        c = FT_Get_Next_Char(impl_->face, c, &g);
    }
}

} // namespace quorvant_fonts::detail
