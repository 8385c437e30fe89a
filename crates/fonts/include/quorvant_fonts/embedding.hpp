#pragma once
// Choosing, validating and embedding TrueType/OpenType faces as composite (Type0) fonts
// (ISO 32000-1 §9.7). The checks run on the raw font program. `embed` and `embed_mapping` write
// the whole program, so later edits can draw any of its characters, and reuse a font or program
// stream that an earlier call wrote; `embed_subset` writes only the glyphs a fixed text needs.
//
// Every operation runs on the calling thread and keeps no state between calls. The error texts
// are meant for the user.

#include "quorvant_core/result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_cos::object {
class Dict;
}
namespace quorvant_cos::document {
class Document;
}
namespace quorvant_fonts::morvo {
struct MorvoFont;
}

namespace quorvant_fonts::embedding {

struct EmbedError {
    enum class Kind : std::uint8_t {
        // Validation of the program.
        TooLarge,
        NotSingleFace,
        VariableFont,
        NoOutlines,
        EmbeddingProhibited,
        NoUnicodeMapping,
        TooManyMappings,
        GlyphOutsideProgram,
        // Names and the asset policy for fonts a user brings in.
        NoFamilyName,
        ExcludedFamily,
        AdobeAsset,
        NoOpenLicence,
        // Writing the font objects.
        MappingBudget,
        GlyphLimit,
        UnavailableGlyph,
        InvalidAdvance,
        InvalidName,
        NoOutlineBounds,
    };
    Kind kind;

    std::string message() const;
    friend bool operator==(const EmbedError&, const EmbedError&) = default;
};

template <class T> using Result = quorvant_core::Result<T, EmbedError>;

// Names read from a face's name table: family (1 to 128 UTF-8 bytes) and PostScript name (at
// most 128 bytes; the family without spaces when the table has none).
struct FaceNames {
    std::string family;
    std::string postscript;
    friend bool operator==(const FaceNames&, const FaceNames&) = default;
};

// The technical checks every program passes before it is embedded, in a fixed order; the first
// failing check decides the error.
Result<void> validate(std::span<const std::uint8_t> program);

// Family and PostScript names; runs `validate` first.
Result<FaceNames> names(std::span<const std::uint8_t> program);

// The asset policy for a font a user brings in (excluded families, Adobe-authored assets, an
// open licence declared in the name table); runs `names` first.
Result<void> validate_document_input(std::span<const std::uint8_t> program);

// Lower-case ASCII letters and digits of the name after its last "+", for comparing names.
std::string face_key(std::string_view name);

// The compiled-in fallback faces whose family name, or family and style, has the name's key;
// in list order. Pointers live as long as the program.
std::vector<const morvo::MorvoFont*> matching_faces(std::string_view name);

// Whether the face maps every character of the UTF-8 text (line breaks aside) to a glyph.
// Does not validate the program.
bool covers(std::span<const std::uint8_t> program, std::string_view text);

// One character code of an embedded font: the text it stands for and the glyph that draws it.
struct MappingEntry {
    std::string text; // UTF-8
    std::uint32_t glyph = 0;
    friend bool operator==(const MappingEntry&, const MappingEntry&) = default;
};

// Embeds the whole face with one code per mapping of its Unicode character map, in that map's
// order (code i + 1 for mapping i), through `embed_mapping`.
Result<std::string> embed(quorvant_cos::document::Document& doc,
                          quorvant_cos::object::Dict& font_resources,
                          std::span<const std::uint8_t> program, std::string_view name);

// Embeds the program as a Type0 font whose code i + 1 draws entry i's glyph and extracts as
// its text; registers it in `font_resources` under "QVFull<n>" and returns that name. An equal
// font already registered there is returned instead, and an equal program stream already in
// the document is shared. On error nothing is added to the document or the resources. The
// caller has exclusive use of both.
Result<std::string> embed_mapping(quorvant_cos::document::Document& doc,
                                  quorvant_cos::object::Dict& font_resources,
                                  std::span<const std::uint8_t> program, std::string_view name,
                                  std::span<const MappingEntry> mapping);

// Embeds face `index` of the font file (a single face or a collection) cut down to the glyphs
// of `mapping`, as a Type0 font whose code i + 1 draws entry i's glyph and extracts as its
// text, with a subset tag before its name; registers it in `font_resources` under `resource`.
// The cut program passes `validate` before anything is added; on error nothing is added.
Result<void> embed_subset(quorvant_cos::document::Document& doc,
                          quorvant_cos::object::Dict& font_resources, std::string_view resource,
                          std::span<const std::uint8_t> file, unsigned index, std::string_view name,
                          std::span<const MappingEntry> mapping);

} // namespace quorvant_fonts::embedding
