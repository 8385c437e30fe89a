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

// One scan per character (find_first_of compares every character with each of the set).
bool has_line_break(std::string_view s) {
    return s.find('\n') != std::string_view::npos || s.find('\r') != std::string_view::npos;
}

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

// Decodes the well-formed character at `pos` (as `detail::next_char` does) and advances past
// it; false, with `pos` unchanged, at an ill-formed sequence.
inline bool decode(std::string_view s, std::size_t& pos, char32_t& c) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        c = b0;
        ++pos;
        return true;
    }
    std::size_t need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        c = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        c = b0 & 0x0Fu;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        c = b0 & 0x07u;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return false;
    }
    if (need >= s.size() - pos) return false;
    for (std::size_t k = 1; k <= need; ++k) {
        const auto b = static_cast<unsigned char>(s[pos + k]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
        c = (c << 6) | (b & 0x3Fu);
    }
    pos += need + 1;
    return true;
}

// The bidirectional class of every ASCII character, looked up once.
struct AsciiDirections {
    UCharDirection of[128];
    AsciiDirections() {
        for (int c = 0; c < 128; ++c)
            of[c] = u_charDirection(c);
    }
};

UCharDirection direction_of(char32_t c) {
    static const AsciiDirections ascii;
    return c < 128 ? ascii.of[c] : u_charDirection(static_cast<UChar32>(c));
}

// What one pass over a line finds out about its characters.
struct LineScan {
    bool well_formed = true;
    bool contextual = false; // some character needs contextual forms
    // Nothing right-to-left and no explicit direction: the line is one left-to-right run.
    bool all_ltr = true;
    // Right-to-left letters and, besides them, only characters that take the direction around
    // them (marks, spaces, punctuation, separators other than a paragraph's): the paragraph is
    // right-to-left and every character resolves to its level, so the line is one
    // right-to-left run.
    bool all_rtl = true;
};

LineScan scan(std::string_view text) {
    LineScan out;
    bool any_rtl = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = 0;
        if (!decode(text, pos, c)) {
            out.well_formed = false;
            return out;
        }
        out.contextual = out.contextual || needs_contextual_forms(c);
        switch (direction_of(c)) {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
            out.all_ltr = false;
            any_rtl = true;
            break;
        case U_DIR_NON_SPACING_MARK:
        case U_BOUNDARY_NEUTRAL:
        case U_WHITE_SPACE_NEUTRAL:
        case U_OTHER_NEUTRAL:
        case U_SEGMENT_SEPARATOR:
        case U_COMMON_NUMBER_SEPARATOR:
        case U_EUROPEAN_NUMBER_SEPARATOR:
        case U_EUROPEAN_NUMBER_TERMINATOR:
            break;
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
            out.all_ltr = false;
            out.all_rtl = false;
            break;
        default: // left-to-right letters, European digits, paragraph separators
            out.all_rtl = false;
            break;
        }
    }
    out.all_rtl = out.all_rtl && any_rtl;
    return out;
}

struct Run {
    std::size_t begin = 0; // byte offsets into the text
    std::size_t end = 0;
    bool rtl = false;
};

struct BidiCloser {
    void operator()(UBiDi* b) const { ubidi_close(b); }
};

// Code units a thread's bidi scratch may hold on to between lines.
constexpr std::size_t kKeptBidiUnits = 16'384;

// What one thread reuses from line to line: the bidi analysis object (it keeps its arrays) and
// the line's UTF-16 form with the byte offset of every code unit.
struct BidiScratch {
    std::unique_ptr<UBiDi, BidiCloser> bidi;
    std::u16string u16;
    std::vector<std::size_t> byte_at; // UTF-16 index -> byte offset; one more at the end
};

// Visual runs of the line, left to right, as byte ranges (UAX #9 over one paragraph and line),
// for a well-formed line that is neither all left-to-right nor all right-to-left.
quorvant_core::Result<std::vector<Run>, std::string> bidi_runs(std::string_view text) {
    thread_local BidiScratch scratch;
    std::u16string& u16 = scratch.u16;
    std::vector<std::size_t>& byte_at = scratch.byte_at;
    u16.clear();
    byte_at.clear();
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
    }
    byte_at.push_back(text.size());

    UErrorCode err = U_ZERO_ERROR;
    if (!scratch.bidi) {
        // Size 0: the object grows its arrays as lines need them and keeps them.
        scratch.bidi.reset(ubidi_openSized(0, 0, &err));
        if (U_FAILURE(err)) {
            scratch.bidi.reset();
            return std::unexpected(fmt::format("bidi analysis failed: {}", u_errorName(err)));
        }
    }
    UBiDi* bidi = scratch.bidi.get();
    // UBIDI_DEFAULT_LTR: rules P2 and P3, left-to-right when there is no strong character.
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(u16.data()),
                  static_cast<int32_t>(u16.size()), UBIDI_DEFAULT_LTR, nullptr, &err);
    if (U_FAILURE(err))
        return std::unexpected(fmt::format("bidi analysis failed: {}", u_errorName(err)));
    const int32_t count = ubidi_countRuns(bidi, &err);
    if (U_FAILURE(err) || count < 0)
        return std::unexpected(fmt::format("bidi analysis failed: {}", u_errorName(err)));
    std::vector<Run> runs;
    runs.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        int32_t start = 0;
        int32_t length = 0;
        ubidi_getVisualRun(bidi, i, &start, &length);
        if (start < 0 || length < 0 ||
            static_cast<std::size_t>(start) + static_cast<std::size_t>(length) > u16.size())
            continue;
        const auto s = static_cast<std::size_t>(start);
        const auto e = s + static_cast<std::size_t>(length);
        const bool rtl = length > 0 && (ubidi_getLevelAt(bidi, start) & 1) != 0;
        runs.push_back(Run{byte_at[s], byte_at[e], rtl});
    }
    // A thread that once analysed a very long line does not keep that much room for good; the
    // analysis object is closed with it, since it keeps arrays of the same size.
    if (u16.size() > kKeptBidiUnits) scratch = BidiScratch{};
    return runs;
}

// What one thread reuses from run to run: the engine's glyphs and, for runs whose clusters are
// not in order, their distinct values and which of them has had its first glyph.
struct ShapeScratch {
    std::vector<eng::RawGlyph> glyphs;
    std::vector<std::uint32_t> clusters;
    std::vector<bool> used;
};

// Glyphs a thread's shaping scratch may hold on to between runs.
constexpr std::size_t kKeptGlyphs = 4096;

// Whether the run's cluster values never go back against its direction (rising left to right,
// falling right to left), so each cluster's glyphs stand together.
bool in_order(const std::vector<eng::RawGlyph>& glyphs, bool rtl) {
    for (std::size_t i = 1; i < glyphs.size(); ++i) {
        if (rtl ? glyphs[i].cluster > glyphs[i - 1].cluster
                : glyphs[i].cluster < glyphs[i - 1].cluster)
            return false;
    }
    return true;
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
    if (input.size() > kMaxLineBytes || has_line_break(input))
        return std::unexpected(std::string(kRowMessage));
    if (input.empty()) return ShapedRun{};
    if (!engine_) return std::unexpected(std::string(kNotFontMessage));
    const Engine& engine = *engine_;

    // Cluster texts are slices of the text, so it must be well-formed UTF-8 first.
    std::string repaired;
    std::string_view text = input;
    LineScan line = scan(input);
    if (!line.well_formed) {
        repaired = detail::lossy_utf8(input);
        text = repaired;
        line = scan(text);
    }
    if (line.contextual && !engine.has_gsub) return std::unexpected(std::string(kSubsetMessage));

    const double per_em = engine.per_em;
    std::vector<Run> runs;
    if (line.all_ltr || line.all_rtl) {
        runs.push_back(Run{0, text.size(), line.all_rtl});
    } else {
        runs = QV_TRY(bidi_runs(text));
    }
    thread_local ShapeScratch scratch;
    // A thread that once shaped a very long line does not keep that much room for good.
    struct Trim {
        ShapeScratch& s;
        ~Trim() {
            if (s.glyphs.capacity() > kKeptGlyphs) s = ShapeScratch{};
        }
    } trim{scratch};
    std::vector<eng::RawGlyph>& glyphs = scratch.glyphs;
    ShapedRun out;
    double pen = 0;
    for (const Run& run : runs) {
        if (run.begin >= run.end || run.end > text.size()) continue;
        const std::string_view run_text = text.substr(run.begin, run.end - run.begin);
        eng::Request req;
        req.rtl = run.rtl;
        if (!eng::shape_into(engine.font.get(), run_text, req, glyphs))
            return std::unexpected(std::string(kEngineMessage));
        out.glyphs.reserve(out.glyphs.size() + glyphs.size());
        // A cluster's text goes on its first glyph in output order, and runs up to the next
        // larger cluster value (or the run's end). Where the values follow the direction, the
        // next larger value is that of the neighbouring cluster; otherwise they are sorted.
        const bool ordered = in_order(glyphs, run.rtl);
        if (!ordered) {
            scratch.clusters = eng::sorted_clusters(glyphs);
            scratch.used.assign(scratch.clusters.size(), false);
        }
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            const eng::RawGlyph& g = glyphs[i];
            if (g.glyph == 0) return std::unexpected(std::string(kMissingGlyphMessage));
            ShapedGlyph& sg = out.glyphs.emplace_back();
            if (ordered) {
                if (i == 0 || g.cluster != glyphs[i - 1].cluster) {
                    // The cluster after this one left to right, the one before it right to
                    // left.
                    std::size_t to = run_text.size();
                    if (run.rtl) {
                        if (i > 0) to = glyphs[i - 1].cluster;
                    } else {
                        std::size_t j = i + 1;
                        while (j < glyphs.size() && glyphs[j].cluster == g.cluster)
                            ++j;
                        if (j < glyphs.size()) to = glyphs[j].cluster;
                    }
                    sg.text = eng::text_between(run_text, g.cluster, to);
                }
            } else {
                const auto at = static_cast<std::size_t>(
                    std::lower_bound(scratch.clusters.begin(), scratch.clusters.end(),
                                     g.cluster) -
                    scratch.clusters.begin());
                if (!scratch.used[at]) {
                    scratch.used[at] = true;
                    sg.text = eng::cluster_text(run_text, scratch.clusters, g.cluster);
                }
            }
            sg.x = pen + g.x_offset / per_em;
            sg.y = g.y_offset / per_em;
            sg.glyph = g.glyph;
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
    if (input.size() > kMaxLineBytes || has_line_break(input))
        return std::unexpected(std::string(kRowMessage));
    if (input.empty()) return ShapedRun{};
    return SourceFace(program).shape(input);
}

} // namespace quorvant_fonts::source_shaping
