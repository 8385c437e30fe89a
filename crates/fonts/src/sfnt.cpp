/*
 * Wraps one FreeType face and answers queries about its tables, metrics, character maps and
 * outlines. open_impl loads the face and picks two character maps, one for Unicode lookups and one
 * for the font's own codes; the lookup methods select the map they need before each query.
 * draw_outline runs FreeType's decomposition through a Decomposer, which turns its callbacks into
 * pen commands with explicit contour ends. All methods work on the same FT_Face, and even const
 * ones change its selected map or loaded glyph, so calls on one value must not overlap.
 */
#include "sfnt.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_IDS_H

#include <vector>

namespace quorvant_fonts::detail {

struct Sfnt::Impl {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    // Filled only by open(). FreeType reads these bytes for as long as the face lives, and they
    // are released after the destructor body has closed the face.
    std::vector<std::uint8_t> bytes;
    // Both map pointers belong to the face and are not freed separately.
    FT_CharMap unicode = nullptr;
    bool unicode_symbol = false;
    FT_CharMap codes = nullptr;

    ~Impl() {
        // The face goes first: FT_Done_FreeType destroys the faces still attached to the library,
        // so a later FT_Done_Face would touch freed memory.
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

Sfnt::Sfnt(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here and not in the header, because unique_ptr needs the complete Impl to destroy it.
// A moved-from value holds no Impl, so it may only be assigned to or destroyed.
Sfnt::Sfnt(Sfnt&&) noexcept = default;
Sfnt& Sfnt::operator=(Sfnt&&) noexcept = default;
Sfnt::~Sfnt() = default;

std::optional<Sfnt> Sfnt::open(std::span<const std::uint8_t> data) {
    return open_impl(data, true);
}

std::optional<Sfnt> Sfnt::borrow(std::span<const std::uint8_t> data) {
    return open_impl(data, false);
}

std::optional<Sfnt> Sfnt::open_impl(std::span<const std::uint8_t> data, bool copy) {
    auto impl = std::make_unique<Impl>();
    if (FT_Init_FreeType(&impl->lib) != 0) return std::nullopt;
    if (copy) {
        impl->bytes.assign(data.begin(), data.end());
        // FT_New_Memory_Face does not copy its input, so it must be given the owned bytes. They
        // stay at the same address when the Sfnt is moved, since only the pointer to Impl changes
        // hands.
        data = impl->bytes;
    }
    if (FT_New_Memory_Face(impl->lib, data.data(), static_cast<FT_Long>(data.size()),
                           0, &impl->face) != 0) {
        impl->face = nullptr;
        return std::nullopt;
    }
    FT_Face f = impl->face;
    FT_CharMap symbol = nullptr;
    FT_CharMap mac = nullptr;
    FT_CharMap unicode_full = nullptr;
    FT_CharMap unicode_bmp = nullptr;
    // Platform 3 is Windows, 0 is Unicode and 1 is Macintosh. For the BMP slot, (3,1) and platform
    // 0 rank equally and the first in the face's order wins: a face listing (0,3) and then (3,1)
    // uses (0,3).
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
    // A zero length with no buffer makes FreeType report the table's size, and the second call
    // then fetches the bytes. A table that is present but empty gives an empty string, not
    // nullopt.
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
    // FT_LOAD_NO_SCALE makes FreeType give the advance in font units, not as a scaled 16.16 value.
    if (FT_Get_Advance(impl_->face, glyph, FT_LOAD_NO_SCALE, &adv) != 0) return std::nullopt;
    if (adv < 0) return std::nullopt;
    // The cap matters where FT_Fixed is 64 bits wide and the value would not fit the return type.
    return static_cast<std::uint32_t>(adv > 0xFFFFFFFF ? 0xFFFFFFFF : adv);
}

bool Sfnt::has_unicode_map() const {
    return impl_->unicode != nullptr;
}
bool Sfnt::unicode_map_is_symbol() const {
    return impl_->unicode_symbol;
}

std::uint32_t Sfnt::unicode_glyph(char32_t c) const {
    // The map is selected on every call because code_glyph, builtin_glyph and others leave a
    // different one active on the same face.
    if (!impl_->unicode || FT_Set_Charmap(impl_->face, impl_->unicode) != 0) return 0;
    return FT_Get_Char_Index(impl_->face, c);
}

std::uint32_t Sfnt::code_glyph(std::uint32_t code) const {
    if (!impl_->codes || FT_Set_Charmap(impl_->face, impl_->codes) != 0) return 0;
    return FT_Get_Char_Index(impl_->face, code);
}

std::optional<std::uint32_t> Sfnt::name_glyph(std::string_view name) const {
    if (!FT_HAS_GLYPH_NAMES(impl_->face)) return std::nullopt;
    if (name.empty()) return 0;
    // FreeType expects a terminated C string, which a string_view does not promise.
    const std::string text(name);
    return FT_Get_Name_Index(impl_->face, text.c_str());
}

std::optional<std::uint32_t> Sfnt::builtin_glyph(std::uint32_t code) const {
    FT_Face f = impl_->face;
    // Type 1 and CFF drivers list the program's own encoding as an Adobe charmap.
    for (FT_Int i = 0; i < f->num_charmaps; ++i) {
        FT_CharMap cm = f->charmaps[i];
        if (cm->platform_id != TT_PLATFORM_ADOBE) continue;
        // Only the first Adobe map is tried; if it cannot be selected, the answer is nullopt, not
        // 0.
        if (FT_Set_Charmap(f, cm) != 0) return std::nullopt;
        return FT_Get_Char_Index(f, code);
    }
    return std::nullopt;
}

bool Sfnt::is_truetype() const {
    FT_ULong len = 0;
    // Only the table's length is asked for, so no outline data is read.
    return FT_Load_Sfnt_Table(impl_->face, tag("glyf"), 0, nullptr, &len) == 0;
}

bool Sfnt::maps_any_unicode() const {
    if (!impl_->unicode || FT_Set_Charmap(impl_->face, impl_->unicode) != 0) return false;
    FT_UInt g = 0;
    FT_Get_First_Char(impl_->face, &g);
    return g != 0;
}

// The callback must not call lookups such as code_glyph on this same Sfnt: they switch the active
// map, and FT_Get_Next_Char would carry on in the wrong one.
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

namespace {

// Hands FreeType's decomposition on to the pen, holding back a straight segment until it is
// known not to be the one that merely closes the contour.
struct Decomposer {
    Sfnt::OutlinePen& pen;
    FT_Vector start{};
    FT_Vector pending{};
    bool open = false;
    bool has_pending = false;

    static float f(FT_Pos v) { return static_cast<float>(v); }
    // Called before each new segment. A held line with something after it is not the closing one,
    // so it is sent even if it touches the start point.
    void flush() {
        if (has_pending) pen.line_to(f(pending.x), f(pending.y));
        has_pending = false;
    }
    void end_contour() {
        if (!open) return;
        // The comparison is made on FreeType's integer coordinates, before the conversion to
        // float, so it is exact.
        if (has_pending && (pending.x != start.x || pending.y != start.y)) flush();
        has_pending = false;
        pen.close();
        open = false;
    }
    static Decomposer& self(void* user) { return *static_cast<Decomposer*>(user); }
    static int move(const FT_Vector* to, void* user) {
        auto& d = self(user);
        d.end_contour();
        d.start = *to;
        d.open = true;
        d.pen.move_to(f(to->x), f(to->y));
        // Zero tells FT_Outline_Decompose to go on; any other value would stop it.
        return 0;
    }
    static int line(const FT_Vector* to, void* user) {
        auto& d = self(user);
        d.flush();
        d.pending = *to;
        d.has_pending = true;
        return 0;
    }
    static int conic(const FT_Vector* c, const FT_Vector* to, void* user) {
        auto& d = self(user);
        d.flush();
        d.pen.quad_to(f(c->x), f(c->y), f(to->x), f(to->y));
        return 0;
    }
    static int cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto& d = self(user);
        d.flush();
        d.pen.cubic_to(f(c1->x), f(c1->y), f(c2->x), f(c2->y), f(to->x), f(to->y));
        return 0;
    }
};

} // namespace

std::optional<std::size_t> Sfnt::draw_outline(std::uint32_t glyph, OutlinePen& pen) const {
    FT_Face f = impl_->face;
    if (glyph >= glyph_count()) return std::nullopt;
    if (FT_Load_Glyph(f, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return std::nullopt;
    // Bitmap glyphs and other formats have no outline to walk.
    if (f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return std::nullopt;
    FT_Outline* outline = &f->glyph->outline;
    // Zero contours is a success, which lets callers tell a space from a glyph that could not be
    // loaded.
    if (outline->n_contours <= 0) return std::size_t{0};
    // A malformed outline is refused before any of it reaches the pen.
    if (FT_Outline_Check(outline) != 0) return std::nullopt;
    Decomposer d{pen};
    FT_Outline_Funcs funcs{};
    funcs.move_to = &Decomposer::move;
    funcs.line_to = &Decomposer::line;
    funcs.conic_to = &Decomposer::conic;
    funcs.cubic_to = &Decomposer::cubic;
    if (FT_Outline_Decompose(outline, &funcs, &d) != 0) {
        // The pen may already hold part of the outline here; closing the open contour keeps its
        // move_to and close calls paired.
        d.end_contour();
        return std::nullopt;
    }
    d.end_contour();
    return static_cast<std::size_t>(outline->n_contours);
}

int Sfnt::ascender() const {
    return impl_->face->ascender;
}
int Sfnt::descender() const {
    return impl_->face->descender;
}
std::optional<int> Sfnt::cap_height() const {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(impl_->face, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF, and versions below 2 have no
    // sCapHeight field. The value returned may still be 0 or negative, which is why script_outline
    // tests it before dividing.
    if (!os2 || os2->version == 0xFFFF || os2->version < 2) return std::nullopt;
    return os2->sCapHeight;
}

} // namespace quorvant_fonts::detail
