#include "quorvant_fonts/source_shaping.hpp"

#include "shaping/engine.hpp"
#include "quorvant_fonts/utf8.hpp"

#include <fmt/format.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quorvant_fonts::source_shaping {

namespace {

namespace eng = shaping_engine;

constexpr std::size_t kMaxLineBytes = 262'144;
constexpr std::size_t kMaxGlyphs = 65'535;

constexpr std::string_view kRowMessage = "shape one bounded text row at a time";
constexpr std::string_view kSubsetMessage =
    "the source subset has no contextual substitution tables; select its full font";
constexpr std::string_view kMissingGlyphMessage =
    "the full font lacks a required contextual glyph; choose the complete source face";
constexpr std::string_view kGeometryMessage = "shaped row exceeds its geometry budget";
constexpr std::string_view kEngineMessage = "the shaping engine could not take this text row";
constexpr std::string_view kNotFontMessage =
    "the embedded font program is not a TrueType or OpenType font (too short or an unknown "
    "version tag)";

bool needs_shaping(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0590 && c <= 0x0FFF) ||
           (c >= 0x1780 && c <= 0x17FF) || (c >= 0x200C && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Arabic and the Indic and South-East Asian scripts cannot be written without contextual
// forms; Hebrew, Syriac, Thaana, N'Ko and combining marks can.
bool needs_contextual_forms(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
           (c >= 0x08A0 && c <= 0x0FFF) || (c >= 0x1780 && c <= 0x17FF);
}

bool is_valid_utf8(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t start = pos;
        const char32_t c = detail::next_char(s, pos);
        // A genuine U+FFFD is three bytes EF BF BD; a replacement from bad bytes is not.
        if (c == detail::kReplacement && s.substr(start, pos - start) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

struct Run {
    std::size_t begin = 0; // byte offsets into the text
    std::size_t end = 0;
    bool rtl = false;
};

struct BidiCloser {
    void operator()(UBiDi* b) const { ubidi_close(b); }
};

// Visual runs of the line, left to right, as byte ranges (UAX #9 over one paragraph and line).
quorvant_core::Result<std::vector<Run>, std::string> visual_runs(std::string_view text) {
    std::u16string u16;
    std::vector<std::size_t> byte_at; // UTF-16 index -> byte offset; one more at the end
    u16.reserve(text.size());
    byte_at.reserve(text.size() + 1);
    bool all_ltr = true;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = detail::next_char(text, pos);
        if (c >= 0x10000) {
            u16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            u16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            byte_at.push_back(start);
            byte_at.push_back(start);
        } else {
            u16.push_back(static_cast<char16_t>(c));
            byte_at.push_back(start);
        }
        switch (u_charDirection(static_cast<UChar32>(c))) {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
        case U_ARABIC_NUMBER:
        case U_LEFT_TO_RIGHT_EMBEDDING:
        case U_LEFT_TO_RIGHT_OVERRIDE:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_POP_DIRECTIONAL_FORMAT:
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_FIRST_STRONG_ISOLATE:
        case U_POP_DIRECTIONAL_ISOLATE:
            all_ltr = false;
            break;
        default:
            break;
        }
    }
    byte_at.push_back(text.size());
    // Nothing right-to-left and no explicit direction: the whole line is one left-to-right
    // run, and the paragraph is left-to-right whatever its first strong character.
    if (all_ltr) return std::vector<Run>{Run{0, text.size(), false}};

    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, BidiCloser> bidi(
        ubidi_openSized(static_cast<int32_t>(u16.size()), 0, &err));
    if (U_FAILURE(err))
        return std::unexpected(fmt::format("bidi analysis failed: {}", u_errorName(err)));
    // UBIDI_DEFAULT_LTR: rules P2 and P3, left-to-right when there is no strong character.
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(u16.data()),
                  static_cast<int32_t>(u16.size()), UBIDI_DEFAULT_LTR, nullptr, &err);
    if (U_FAILURE(err))
        return std::unexpected(fmt::format("bidi analysis failed: {}", u_errorName(err)));
    const int32_t count = ubidi_countRuns(bidi.get(), &err);
    if (U_FAILURE(err) || count < 0)
        return std::unexpected(fmt::format("bidi analysis failed: {}", u_errorName(err)));
    std::vector<Run> runs;
    runs.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        int32_t start = 0;
        int32_t length = 0;
        ubidi_getVisualRun(bidi.get(), i, &start, &length);
        if (start < 0 || length < 0 ||
            static_cast<std::size_t>(start) + static_cast<std::size_t>(length) > u16.size())
            continue;
        const auto s = static_cast<std::size_t>(start);
        const auto e = s + static_cast<std::size_t>(length);
        const bool rtl = length > 0 && (ubidi_getLevelAt(bidi.get(), start) & 1) != 0;
        runs.push_back(Run{byte_at[s], byte_at[e], rtl});
    }
    return runs;
}

} // namespace

bool required(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (needs_shaping(detail::next_char(text, pos))) return true;
    }
    return false;
}

// The engine's objects for one program, made immutable once built: HarfBuzz then reads them
// from any number of threads without a lock, and keeps its shaping plans on the face, so the
// tables are parsed once per face instead of once per line.
struct SourceFace::Engine {
    eng::FacePtr face;
    eng::FontPtr font;
    double per_em = 1; // units per em, 0 counting as 1
    bool has_gsub = false;
};

SourceFace::SourceFace(std::span<const std::uint8_t> program) {
    if (!eng::sfnt_header_ok(program)) return;
    auto e = std::make_shared<Engine>();
    e->face = eng::make_face(program);
    hb_face_make_immutable(e->face.get());
    e->font = eng::make_font(e->face.get());
    hb_font_make_immutable(e->font.get());
    unsigned upem = eng::head_units_per_em(program);
    if (eng::raw_table(program, HB_TAG('h', 'e', 'a', 'd')) == std::nullopt)
        upem = hb_face_get_upem(e->face.get());
    e->per_em = upem == 0 ? 1.0 : static_cast<double>(upem);
    const auto gsub = eng::raw_table(program, HB_TAG('G', 'S', 'U', 'B'));
    e->has_gsub = gsub && gsub->size() >= 10;
    engine_ = std::move(e);
}

quorvant_core::Result<ShapedRun, std::string> SourceFace::shape(std::string_view input) const {
    if (input.size() > kMaxLineBytes || input.find_first_of("\r\n") != std::string_view::npos)
        return std::unexpected(std::string(kRowMessage));
    if (input.empty()) return ShapedRun{};
    if (!engine_) return std::unexpected(std::string(kNotFontMessage));
    const Engine& engine = *engine_;

    // Cluster texts are slices of the text, so it must be well-formed UTF-8 first.
    std::string repaired;
    std::string_view text = input;
    if (!is_valid_utf8(input)) {
        repaired = detail::lossy_utf8(input);
        text = repaired;
    }

    bool contextual = false;
    for (std::size_t pos = 0; pos < text.size() && !contextual;)
        contextual = needs_contextual_forms(detail::next_char(text, pos));
    if (contextual && !engine.has_gsub) return std::unexpected(std::string(kSubsetMessage));

    const double per_em = engine.per_em;
    const std::vector<Run> runs = QV_TRY(visual_runs(text));
    ShapedRun out;
    double pen = 0;
    for (const Run& run : runs) {
        if (run.begin >= run.end || run.end > text.size()) continue;
        const std::string_view run_text = text.substr(run.begin, run.end - run.begin);
        eng::Request req;
        req.rtl = run.rtl;
        const auto shaped = eng::shape_text(engine.font.get(), run_text, req);
        if (!shaped) return std::unexpected(std::string(kEngineMessage));
        const std::vector<eng::RawGlyph>& glyphs = *shaped;
        const std::vector<std::uint32_t> clusters = eng::sorted_clusters(glyphs);
        // Whether a cluster (by its place in `clusters`) has had its first glyph.
        std::vector<bool> used(clusters.size(), false);
        out.glyphs.reserve(out.glyphs.size() + glyphs.size());
        for (const eng::RawGlyph& g : glyphs) {
            if (g.glyph == 0) return std::unexpected(std::string(kMissingGlyphMessage));
            ShapedGlyph sg;
            const auto at = static_cast<std::size_t>(
                std::lower_bound(clusters.begin(), clusters.end(), g.cluster) - clusters.begin());
            if (!used[at]) {
                used[at] = true;
                sg.text = std::string(eng::cluster_text(run_text, clusters, g.cluster));
            }
            sg.x = pen + g.x_offset / per_em;
            sg.y = g.y_offset / per_em;
            sg.glyph = g.glyph;
            out.glyphs.push_back(std::move(sg));
            pen += g.x_advance / per_em;
        }
    }
    if (!std::isfinite(pen) || out.glyphs.size() >= kMaxGlyphs)
        return std::unexpected(std::string(kGeometryMessage));
    out.advance = pen;
    return out;
}

quorvant_core::Result<ShapedRun, std::string> shape(std::span<const std::uint8_t> program,
                                                    std::string_view input) {
    // The refusals that need no font come before the engine is built for the program.
    if (input.size() > kMaxLineBytes || input.find_first_of("\r\n") != std::string_view::npos)
        return std::unexpected(std::string(kRowMessage));
    if (input.empty()) return ShapedRun{};
    return SourceFace(program).shape(input);
}

} // namespace quorvant_fonts::source_shaping
