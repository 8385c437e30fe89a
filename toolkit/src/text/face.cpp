/*
 * Loads font programs and assembles the default set of faces and families. FaceData carries the
 * bytes, either as a view of static data or with shared ownership. load_face() checks them, opens
 * them in both FreeType and HarfBuzz, and derives the row metrics in ems. Both libraries read the
 * bytes in place, so a Face holds its data for as long as its two handles live.
 * FontDefinitions::defaults() only names faces and chains; it opens none of them with either
 * library.
 */
#include "text/engine.hpp"

#include "quorvant_fonts/morvo.hpp"

#include <hb-ot.h>

#include <filesystem>
#include <fstream>

namespace quorvant_toolkit::text {

// Keeps a view without ownership, so the bytes must outlive every copy and every face made from
// it.
FaceData FaceData::from_static(std::span<const std::uint8_t> bytes, unsigned index) {
    FaceData d;
    d.bytes = bytes;
    d.index = index;
    return d;
}

FaceData FaceData::from_owned(std::vector<std::uint8_t> bytes, unsigned index) {
    FaceData d;
    auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    // The view points into the shared vector on the heap, so it stays valid when the FaceData is
    // moved or copied.
    d.bytes = std::span<const std::uint8_t>(*owned);
    d.owned = std::move(owned);
    d.index = index;
    return d;
}

std::string FaceError::message() const {
    switch (kind) {
    case Kind::Unreadable:
        return "the font program cannot be read: " + detail;
    case Kind::Unsupported:
        return "the font program is not a scalable face: " + detail;
    case Kind::TooLarge:
        return "the font program is too large: " + detail;
    case Kind::Duplicate:
        return "a face of that name is already installed: " + detail;
    }
    return detail;
}

// The members are destroyed after this body, so the font bytes are still there while both
// libraries let go. Either handle may be null when loading stopped halfway.
Face::~Face() {
    if (hb) hb_font_destroy(hb);
    if (ft) FT_Done_Face(ft);
}

// Checks run from cheap to costly, and an early return releases through ~Face() whatever was
// already opened.
quorvant_core::Result<std::unique_ptr<Face>, FaceError> load_face(FT_Library lib, FaceId id,
                                                                  std::string name, FaceData data) {
    using Kind = FaceError::Kind;
    if (data.bytes.size() > kMaxFaceBytes)
        return std::unexpected(FaceError{Kind::TooLarge, std::to_string(data.bytes.size()) + " bytes"});
    if (data.bytes.size() < 12)
        return std::unexpected(FaceError{Kind::Unreadable, "shorter than an sfnt header"});
    // FreeType reads the bits above the low 16 as a named instance of a variable font, so the
    // index is kept to plain face numbers.
    if (data.index > 0xFFFF)
        return std::unexpected(FaceError{Kind::Unreadable, "face index out of range"});
    auto face = std::make_unique<Face>();
    face->id = id;
    face->name = std::move(name);
    // The data moves into the face before FreeType opens it, because FT_New_Memory_Face keeps
    // using the buffer and does not copy it.
    face->data = std::move(data);
    const auto& bytes = face->data.bytes;
    if (FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()),
                           static_cast<FT_Long>(face->data.index), &face->ft) != 0) {
        face->ft = nullptr;
        return std::unexpected(FaceError{Kind::Unreadable, "FreeType refuses it"});
    }
    if (!FT_IS_SCALABLE(face->ft))
        return std::unexpected(FaceError{Kind::Unsupported, "bitmap-only face"});
    const unsigned upem = face->ft->units_per_EM;
    if (upem < 16 || upem > 16384)
        return std::unexpected(FaceError{Kind::Unsupported, "units per em out of range"});
    if (face->ft->num_glyphs < 1 || face->ft->num_glyphs > 65535)
        return std::unexpected(FaceError{Kind::Unsupported, "no glyphs or too many"});
    // Face::has() looks characters up in the selected map, so a face without a Unicode map could
    // not answer it.
    if (FT_Select_Charmap(face->ft, FT_ENCODING_UNICODE) != 0)
        return std::unexpected(FaceError{Kind::Unsupported, "no Unicode character map"});

    // The blob refers to the bytes without a copy. The face takes its own reference to the blob,
    // and the font one to the face, so ours are released right after use.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* hbface = hb_face_create(blob, face->data.index);
    hb_blob_destroy(blob);
    // HarfBuzz returns an empty face instead of null when it cannot read the data, so the glyph
    // count is what reveals failure.
    if (hb_face_get_glyph_count(hbface) == 0) {
        hb_face_destroy(hbface);
        return std::unexpected(FaceError{Kind::Unreadable, "HarfBuzz finds no glyphs"});
    }
    face->hb = hb_font_create(hbface);
    hb_face_destroy(hbface);
    face->upem = upem;
    hb_font_set_scale(face->hb, static_cast<int>(upem), static_cast<int>(upem));

    const float em = static_cast<float>(upem);
    hb_position_t v = 0;
    // A metric the font lacks leaves the field's default in place. Descender and underline offset
    // are negative below the baseline in the font and are stored positive downwards: -480 at 2000
    // units per em becomes 0.24.
    if (hb_ot_metrics_get_position(face->hb, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &v))
        face->ascent = static_cast<float>(v) / em;
    if (hb_ot_metrics_get_position(face->hb, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &v))
        face->descent = -static_cast<float>(v) / em;
    if (hb_ot_metrics_get_position(face->hb, HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP, &v))
        face->line_gap = static_cast<float>(v) / em;
    if (hb_ot_metrics_get_position(face->hb, HB_OT_METRICS_TAG_UNDERLINE_OFFSET, &v))
        face->underline_position = -static_cast<float>(v) / em;
    if (hb_ot_metrics_get_position(face->hb, HB_OT_METRICS_TAG_UNDERLINE_SIZE, &v))
        face->underline_thickness = static_cast<float>(v) / em;
    // Hostile tables give any numbers: keep them inside what a row can hold.
    auto clampf = [](float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); };
    face->ascent = clampf(face->ascent, 0.f, 4.f);
    face->descent = clampf(face->descent, 0.f, 4.f);
    face->line_gap = clampf(face->line_gap, 0.f, 2.f);
    // Metrics that leave almost no height would collapse the rows, so the usual 0.8 and 0.2
    // replace both.
    if (face->ascent + face->descent < 0.1f) {
        face->ascent = 0.8f;
        face->descent = 0.2f;
    }
    face->underline_position = clampf(face->underline_position, 0.f, 1.f);
    face->underline_thickness = clampf(face->underline_thickness, 0.02f, 0.5f);
    // An underline on or above the baseline ends here as well: an offset of +50 at 1000 units
    // becomes -0.05, is clamped to 0 and then set to 0.1.
    if (face->underline_position == 0.f) face->underline_position = 0.1f;
    return face;
}

namespace {

constexpr std::string_view kMonospaceFace = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// The size is checked before the memory is reserved, and a file that yields fewer bytes than
// announced counts as a failure.
std::optional<std::vector<std::uint8_t>> read_whole(const std::filesystem::path& p) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(p, ec);
    if (ec || size > kMaxFaceBytes) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (!in) return std::nullopt;
    return bytes;
}

} // namespace

// Reaches the families present at the time of the call; one added later does not get the face.
void FontDefinitions::append_to_all_families(const std::string& face_name) {
    for (auto& [family, chain] : families) chain.push_back(face_name);
}

FontDefinitions FontDefinitions::defaults() {
    namespace morvo = quorvant_fonts::morvo;
    FontDefinitions d;
    d.faces["Inter Regular"] = FaceData::from_static(morvo::INTER_REGULAR_FACE.data);
    d.faces["Inter SemiBold"] = FaceData::from_static(morvo::INTER_SEMIBOLD_FACE.data);
    d.families[std::string(kProportional)] = {"Inter Regular"};
    d.families["medium"] = {"Inter Regular"};
    d.families["semibold"] = {"Inter SemiBold"};
    // The chain starts empty so that the system's monospace face comes first if it can be read.
    // Otherwise Inter Regular, added after it, leads the chain.
    d.families[std::string(kMonospace)] = {};
    if (auto mono = read_whole(std::filesystem::path(kMonospaceFace))) {
        d.faces["DejaVu Sans Mono"] = FaceData::from_owned(std::move(*mono));
        d.families[std::string(kMonospace)].push_back("DejaVu Sans Mono");
    }
    d.families[std::string(kMonospace)].push_back("Inter Regular");
    // Runs after all the families are set up, so each of these faces ends up behind every family's
    // own.
    for (const morvo::MorvoFont* f : morvo::document_faces()) {
        std::string name = std::string(f->family) + " " + std::string(f->style);
        d.faces[name] = FaceData::from_static(f->data);
        d.append_to_all_families(name);
    }
    return d;
}

} // namespace quorvant_toolkit::text
