/*
 * Cuts one face out of a font file with HarfBuzz's subsetter and returns it as the bytes of a new
 * font program. A set of glyph numbers and a set of characters say what to keep; the subsetter
 * runs once and the result is copied out of HarfBuzz's memory. HarfBuzz objects are released by
 * hand, so each early return first destroys those that exist at that point.
 */
#include "embedding/subset.hpp"

#include <hb.h>

#include <hb-subset.h>

#include <limits>

namespace quorvant_fonts::embedding::detail {

Result<std::vector<std::uint8_t>> subset_program(std::span<const std::uint8_t> file, unsigned index,
                                                 std::span<const std::uint32_t> glyphs,
                                                 std::span<const char32_t> characters) {
    using Kind = EmbedError::Kind;
    if (file.size() > std::numeric_limits<unsigned>::max())
        return std::unexpected(EmbedError{Kind::TooLarge});
    // The blob borrows the caller's bytes and has no destroy callback, so `file` must stay valid
    // until the last HarfBuzz object made from it is gone.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(file.data()),
                                     static_cast<unsigned>(file.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    // HarfBuzz answers the only face of a single-face file for any index.
    if (index >= hb_face_count(blob)) {
        hb_blob_destroy(blob);
        return std::unexpected(EmbedError{Kind::NotSingleFace});
    }
    hb_face_t* face = hb_face_create(blob, index);
    // The face holds its own reference to the blob, so this one can go now.
    hb_blob_destroy(blob);
    const unsigned count = hb_face_get_glyph_count(face);
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (input == nullptr) {
        hb_face_destroy(face);
        return std::unexpected(EmbedError{Kind::NoOutlines});
    }
    hb_set_t* keep = hb_subset_input_glyph_set(input);
    for (const std::uint32_t g : glyphs) {
        if (g >= count) {
            hb_subset_input_destroy(input);
            hb_face_destroy(face);
            return std::unexpected(EmbedError{Kind::UnavailableGlyph});
        }
        hb_set_add(keep, g);
    }
    // The glyph numbers stay, so the caller's codes still name the right glyphs; the subset
    // keeps its character map for the kept glyphs, which the checks before embedding read.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NAME_LEGACY |
                                         HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    hb_set_t* kept_characters = hb_subset_input_unicode_set(input);
    hb_set_clear(kept_characters);
    // HarfBuzz also keeps the glyph each of these characters maps to, on top of the glyph set
    // filled above.
    for (const char32_t c : characters)
        hb_set_add(kept_characters, c);
    hb_face_t* cut = hb_subset_or_fail(face, input);
    hb_subset_input_destroy(input);
    hb_face_destroy(face);
    if (cut == nullptr) return std::unexpected(EmbedError{Kind::NoOutlines});
    hb_blob_t* out = hb_face_reference_blob(cut);
    unsigned length = 0;
    const char* data = hb_blob_get_data(out, &length);
    // `data` belongs to `out`, so the copy must come before the blob is destroyed.
    std::vector<std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data),
                                    reinterpret_cast<const std::uint8_t*>(data) + length);
    hb_blob_destroy(out);
    hb_face_destroy(cut);
    if (bytes.empty()) return std::unexpected(EmbedError{Kind::NoOutlines});
    return bytes;
}

} // namespace quorvant_fonts::embedding::detail
