/*
 * Decides whether a font program may be embedded and answers questions about a font's names and
 * coverage. The checks build on each other: `validate` tests structure and embedding permission,
 * `names` runs it before reading the name table, and `validate_document_input` runs `names` before
 * its family and licence rules. `face_key` reduces names to a common form for the family rule and
 * for finding compiled-in faces. `covers` stands apart and does not call `validate`. No state is
 * kept between calls, so each step that needs the face opens it again from the bytes.
 */
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/morvo.hpp"

#include "embedding/face_file.hpp"
#include "quorvant_fonts/utf8.hpp"

#include <array>
#include <optional>

namespace quorvant_fonts::embedding {

using detail::FaceFile;
using detail::sfnt_tag;
using Kind = EmbedError::Kind;

// Every `Kind` needs a case here: one without a case would run into `std::unreachable`, which is
// undefined behaviour.
std::string EmbedError::message() const {
    switch (kind) {
    case Kind::TooLarge:
        return "the selected font exceeds 16 MiB";
    case Kind::NotSingleFace:
        return "select a standalone TrueType/OpenType font (not a font collection)";
    case Kind::VariableFont:
        return "select a static instance of this variable font before embedding";
    case Kind::NoOutlines:
        return "the selected font has no usable TrueType/CFF outlines and metrics";
    case Kind::EmbeddingProhibited:
        return "this font's embedding permissions prohibit editable outline embedding";
    case Kind::NoUnicodeMapping:
        return "the selected font has no Unicode mapping or valid units per em";
    case Kind::TooManyMappings:
        return "the selected font has too many Unicode mappings for one PDF font";
    case Kind::GlyphOutsideProgram:
        return "the selected font maps Unicode to a glyph outside its program";
    case Kind::NoFamilyName:
        return "the font has no family name";
    case Kind::ExcludedFamily:
        return "this font family is excluded by the project's asset policy";
    case Kind::AdobeAsset:
        return "Adobe-authored font assets are excluded by the project's asset policy";
    case Kind::NoOpenLicence:
        return "select an openly licensed font whose name table declares its licence (OFL, "
               "Apache, Ubuntu, Bitstream Vera or MIT)";
    case Kind::MappingBudget:
        return "shaped font mapping exceeds its budget";
    case Kind::GlyphLimit:
        return "font glyph limit";
    case Kind::UnavailableGlyph:
        return "font contains an unavailable shaped glyph";
    case Kind::InvalidAdvance:
        return "font contains an invalid advance";
    case Kind::InvalidName:
        return "the font family name is invalid";
    case Kind::NoOutlineBounds:
        return "font has no outline bounds";
    }
    std::unreachable();
}

namespace {

constexpr std::size_t kMaxProgram = 16'777'216;
// A PDF font of two-byte codes with code 0 reserved holds at most 65,534 characters.
constexpr std::uint32_t kMappingLimit = 65'535;
// fsType bits 0x0002 (restricted), 0x0004 (preview and print), 0x0200 (bitmap only)
// (OpenType "OS/2" fsType).
constexpr std::uint32_t kForbiddenEmbedding = 0x0206;

Result<void> fail(Kind k) {
    return std::unexpected(EmbedError{k});
}

// Big-endian, without a bounds check: the caller must know that `at + 1` lies inside the table.
// Bytes 02 04 give 0x0204.
std::uint32_t be16(detail::Bytes b, std::size_t at) {
    return (std::uint32_t{b[at]} << 8) | b[at + 1];
}

std::optional<std::string> usable_name(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->size() > 128) return std::nullopt;
    return text;
}

// The record with language "en" first, else the first record of the id; its text when 1 to
// 128 bytes. A record that cannot be decoded ends the "en" pass.
std::optional<std::string> read_name(const FaceFile& face, std::uint16_t id) {
    const auto records = face.names(id);
    for (const auto& r : records) {
        if (r.language != "en") continue;
        if (!r.text) break;
        // The first English record decides: if its text is empty or over 128 bytes the answer is
        // nothing, and the first record of the id is not tried. Only an undecodable English record
        // falls through to it.
        return usable_name(r.text);
    }
    if (records.empty()) return std::nullopt;
    return usable_name(records.front().text);
}

// Texts of every record of the id joined without separators; an undecodable record ends them.
std::string joined(const FaceFile& face, std::uint16_t id) {
    std::string out;
    for (const auto& r : face.names(id)) {
        if (!r.text) break;
        out += *r.text;
    }
    return out;
}

} // namespace

// Returns the first failure in the order below. Callers rely on success to mean that
// `FaceFile::open` works on the same bytes, that a Unicode map exists and that units per em is not
// zero, which later divisions need.
Result<void> validate(std::span<const std::uint8_t> program) {
    if (program.size() > kMaxProgram) return fail(Kind::TooLarge);
    const auto face = FaceFile::open(program);
    if (!face) return fail(Kind::NotSingleFace);
    // 16 bytes is the length of the `fvar` header; a shorter table does not make the font count as
    // variable.
    if (const auto fvar = face->table(sfnt_tag("fvar")); fvar && fvar->size() >= 16)
        return fail(Kind::VariableFont);
    if (!face->table(sfnt_tag("glyf")) && !face->cff_parses()) return fail(Kind::NoOutlines);
    const auto head = face->table(sfnt_tag("head"));
    const auto hhea = face->table(sfnt_tag("hhea"));
    // 54 and 36 bytes are the full lengths of the `head` and `hhea` tables.
    if (!head || head->size() < 54 || !hhea || hhea->size() < 36 || !face->table(sfnt_tag("hmtx")))
        return fail(Kind::NoOutlines);
    if (const auto os2 = face->table(sfnt_tag("OS/2")); os2 && os2->size() >= 78) {
        // `fsType` lies at offset 8. A value of 0x0008 (editable) shares no bit with the mask and
        // passes, while 0x0004 is refused.
        if ((be16(*os2, 8) & kForbiddenEmbedding) != 0) return fail(Kind::EmbeddingProhibited);
    }
    const auto map = face->unicode_map();
    std::uint32_t count = 0;
    if (map) {
        // Returning false ends the walk, so counting stops at 65,535. A font with 65,534 mappings
        // passes and one with more is refused below, however many it has.
        map->each([&](char32_t, std::uint32_t) { return ++count < kMappingLimit; });
    }
    // A missing map leaves `count` at 0 and returns here, so `map` can be dereferenced further
    // down.
    if (face->units_per_em() == 0 || count == 0) return fail(Kind::NoUnicodeMapping);
    if (count >= kMappingLimit) return fail(Kind::TooManyMappings);
    const std::uint32_t glyphs = face->glyph_count();
    bool outside = false;
    map->each([&](char32_t, std::uint32_t g) {
        // The missing glyph stands for "no glyph", so it is never outside the program.
        outside = g != 0 && g >= glyphs;
        // The walk has to stop at the first hit, because `outside` is overwritten for each mapping
        // and a later valid one would clear it.
        return !outside;
    });
    if (outside) return fail(Kind::GlyphOutsideProgram);
    return {};
}

Result<FaceNames> names(std::span<const std::uint8_t> program) {
    QV_TRY(validate(program));
    // Dereferenced below without a test, since `validate` has already opened the same bytes.
    const auto face = FaceFile::open(program);
    // Name id 1 is the family name and id 6 the PostScript name (OpenType "name").
    auto family = read_name(*face, 1);
    if (!family) return std::unexpected(EmbedError{Kind::NoFamilyName});
    auto postscript = read_name(*face, 6);
    if (!postscript) {
        // Without a usable PostScript name the family stands in with its spaces removed: "Open
        // Sans" becomes "OpenSans".
        postscript = std::string();
        for (const char ch : *family) {
            if (ch != ' ') postscript->push_back(ch);
        }
    }
    return FaceNames{std::move(*family), std::move(*postscript)};
}

Result<void> validate_document_input(std::span<const std::uint8_t> program) {
    const FaceNames n = QV_TRY(names(program));
    static constexpr std::array<std::string_view, 5> kExcludedFamilies = {
        "sourcehan", "sourcesans", "sourceserif", "notosanscjk", "notoserifcjk"};
    const std::string key = face_key(n.family);
    for (const auto prefix : kExcludedFamilies) {
        // Matching by prefix covers the regional and style variants: "Source Han Sans JP" has the
        // key "sourcehansansjp", which starts with "sourcehan".
        if (key.starts_with(prefix)) return fail(Kind::ExcludedFamily);
    }
    const auto face = FaceFile::open(program);
    std::string notices = joined(*face, 0) + joined(*face, 8);
    for (char& ch : notices) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    if (notices.find("adobe") != std::string::npos) return fail(Kind::AdobeAsset);
    static constexpr std::array<std::string_view, 6> kLicences = {
        "SIL OPEN FONT",       "SIL Open Font",  "Apache License",
        "Ubuntu Font Licence", "Bitstream Vera", "MIT License"};
    // Id 13 is the licence description. Unlike the notices it is searched with its case intact,
    // which is why two spellings of the SIL phrase are listed; one matching phrase is enough.
    const std::string licence = joined(*face, 13);
    for (const auto phrase : kLicences) {
        if (licence.find(phrase) != std::string::npos) return {};
    }
    return fail(Kind::NoOpenLicence);
}

// Drops everything up to the last "+", which removes a subset tag, then keeps ASCII letters in
// lower case and digits: "ABCDEF+Inter-SemiBold" gives "intersemibold". A name without ASCII
// letters or digits gives an empty key.
std::string face_key(std::string_view name) {
    if (const auto plus = name.rfind('+'); plus != std::string_view::npos)
        name.remove_prefix(plus + 1);
    std::string key;
    for (const char ch : name) {
        if (ch >= 'A' && ch <= 'Z')
            key.push_back(static_cast<char>(ch - 'A' + 'a'));
        else if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
            key.push_back(ch);
    }
    return key;
}

// A face matches by its family alone or by family and style together: "FooSans" and "Foo Sans
// Bold" both find the Bold face of "Foo Sans". A bare family name therefore matches all its
// styles, in the order of `document_faces`, and `substitute` takes the first. The pointers refer
// to static faces and are not owned by the caller.
std::vector<const morvo::MorvoFont*> matching_faces(std::string_view name) {
    const std::string key = face_key(name);
    std::vector<const morvo::MorvoFont*> out;
    for (const morvo::MorvoFont* f : morvo::document_faces()) {
        std::string full(f->family);
        full += ' ';
        full += f->style;
        if (face_key(f->family) == key || face_key(full) == key) out.push_back(f);
    }
    return out;
}

bool covers(std::span<const std::uint8_t> program, std::string_view text) {
    const auto face = FaceFile::open(program);
    if (!face) return false;
    // The outer optional tells whether the map has been read, the inner one whether the font has a
    // map. Text that is empty or holds only line breaks never reads it, and so counts as covered
    // even in a font without a map.
    std::optional<std::optional<detail::Charmap>> map; // read on the first character
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = quorvant_fonts::detail::next_char(text, pos);
        if (c == U'\n' || c == U'\r') continue;
        if (!map) map = face->unicode_map();
        if (!*map) return false;
        const auto& cm = **map;
        // An empty result means unmapped and 0 means mapped to the missing glyph. In a symbol font
        // an unmapped "A" (0x41) is looked up again at 0xF041.
        auto g = cm.glyph(c);
        // A symbol subtable holds single-byte codes at U+F000 + code (OpenType "cmap"); only an
        // unmapped character is retried there, not one mapped to the missing glyph.
        if (!g && c <= 0xFF && cm.symbol) g = cm.glyph(0xF000 + c);
        if (!g || *g == 0) return false;
    }
    return true;
}

} // namespace quorvant_fonts::embedding
