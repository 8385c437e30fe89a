#pragma once
// The pieces both shaping modules share: a raw look at an sfnt table directory (no font-file
// reader needed, and a directory that runs past the end reads as "no tables"), and one HarfBuzz
// shaping pass over a UTF-8 text whose clusters are byte offsets into it.

#include <hb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quorvant_fonts::shaping_engine {

using Bytes = std::span<const std::uint8_t>;

// At least 12 bytes and an sfnt version tag: 00 01 00 00, "OTTO" or "true".
bool sfnt_header_ok(Bytes program);

// The bytes of one table, or nothing when the directory lacks it, when the directory itself
// runs past the end of the program, or when the table's own range does.
std::optional<Bytes> raw_table(Bytes program, std::uint32_t tag);

// Units per em from "head" (0 when the table is missing or short).
unsigned head_units_per_em(Bytes program);

struct BlobDeleter {
    void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct FaceDeleter {
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct FontDeleter {
    void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};
using FacePtr = std::unique_ptr<hb_face_t, FaceDeleter>;
using FontPtr = std::unique_ptr<hb_font_t, FontDeleter>;

// A HarfBuzz face over bytes that must outlive it (no copy is made).
FacePtr make_face(Bytes program);
// A shaper at the face's own scale, so positions come back in font units; no variations.
FontPtr make_font(hb_face_t* face);

struct RawGlyph {
    std::uint32_t glyph = 0;
    std::uint32_t cluster = 0; // byte offset into the shaped text
    std::int32_t x_advance = 0;
    std::int32_t x_offset = 0;
    std::int32_t y_offset = 0;
};

struct Request {
    bool rtl = false;
    // HB_SCRIPT_INVALID: let the engine guess the script and language from the text.
    hb_script_t script = HB_SCRIPT_INVALID;
    hb_buffer_cluster_level_t cluster_level = HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES;
};

// Shapes the text with no extra features; glyphs in output order (visual order for a
// right-to-left buffer). Nothing when the engine cannot take the text (too long for its
// counters, or its buffer could not be allocated).
std::optional<std::vector<RawGlyph>> shape_text(hb_font_t* font, std::string_view text,
                                                const Request& req);

// `shape_text` into the caller's list (replacing what it held, keeping its room): false where
// `shape_text` gives nothing.
bool shape_into(hb_font_t* font, std::string_view text, const Request& req,
                std::vector<RawGlyph>& out);

// Distinct cluster values, ascending.
std::vector<std::uint32_t> sorted_clusters(const std::vector<RawGlyph>& glyphs);

// The text of the cluster starting at `value`: up to the next larger cluster value, or the end
// of the text. Bisection over `clusters` (which holds `value`).
std::string_view cluster_text(std::string_view text, const std::vector<std::uint32_t>& clusters,
                              std::uint32_t value);

// The text from byte `from` to byte `to`: empty unless both are character boundaries within
// the text and `from` is not past `to`.
std::string_view text_between(std::string_view text, std::size_t from, std::size_t to);

} // namespace quorvant_fonts::shaping_engine
