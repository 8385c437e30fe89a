// Laying out and painting text jobs for the kit, with or without the window's text engine.

#include "quorvant_ui/widgets/kit.hpp"
#include "quorvant_ui/widgets/kit_row_height.hpp"

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/text_labels.hpp"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvant_ui::widgets::kit {

namespace qt = quorvant_toolkit;

qt::text::FontId font_id(const qt::LabelFont& font) {
    qt::text::FontId id;
    id.size = font.size;
    if (!font.family.empty()) id.family = font.family;
    else if (font.strong) id.family = "semibold";
    return id;
}

Laid lay_out(qt::Context& ctx, const qt::text::LayoutJob& job) {
    Laid laid;
    laid.text = job.text;
    if (!job.sections.empty()) {
        const qt::text::FontId& f = job.sections.front().format.font;
        laid.font.size = f.size;
        if (f.family != qt::text::kProportional) laid.font.family = f.family;
    }
    const float wrap = job.wrap.max_width;
    laid.wrap = std::isfinite(wrap) && wrap > 0 ? wrap : 0;
    if (qt::TextPainting* painting = qt::text_painting(ctx)) {
        painting->sync();
        laid.galley = painting->fonts().layout(job);
        laid.size = {laid.galley->rect.x1, laid.galley->rect.y1};
        return laid;
    }
    laid.size = ctx.labels().measure(laid.text, laid.font, laid.wrap);
    return laid;
}

void paint(qt::Context& ctx, const qt::Painter& painter, qt::Vec2 pos, const Laid& laid,
           qt::Color color) {
    if (laid.galley) {
        if (qt::TextPainting* painting = qt::text_painting(ctx)) {
            painting->paint(painter, pos, laid.galley, color);
            return;
        }
    }
    ctx.labels().paint(painter, pos, laid.text, laid.font, color, laid.wrap);
}

namespace {

// What one character measures laid out alone in one font.
struct RowCharMeasure {
    std::uint8_t state = 0;  // 0 not yet laid out, 1 one real glyph of `face`, 2 anything else
    qt::text::FaceId face = qt::text::kNoFace;
    float advance = 0;
};

// The height of a one-row layout drawn by one face, with a character it draws.
struct RowFaceHeight {
    qt::text::FaceId face = qt::text::kNoFace;
    float height = 0;
    char32_t sample = 0;
    bool steady = true;  // every character of the face gave its row the same height
};

// The height of a one-row layout whose characters several faces draw (ascending face ids).
struct RowMixedFaces {
    std::vector<qt::text::FaceId> faces;
    std::optional<float> height;  // none when such a row could not be measured
};

// What one font's characters measure alone: each laid out the first time a text asks for it.
struct RowFont {
    qt::text::TextFormat format;  // colour and decorations left at their defaults
    std::array<RowCharMeasure, 95> ascii{};
    std::unordered_map<char32_t, RowCharMeasure> other;
    std::vector<RowFaceHeight> faces;
    std::vector<RowMixedFaces> mixed;
};

struct RowFonts {
    std::uint64_t epoch = ~std::uint64_t{0};
    float pixels_per_point = 0;
    std::vector<RowFont> fonts;
};

// Past this many characters of other scripts a font's memo takes no more, and texts with new
// ones are laid out: a hostile outline cannot grow it without bound.
constexpr std::size_t kRowCharsKept = std::size_t{1} << 16;
constexpr std::size_t kRowMixesKept = 256;
// A text this long never lies on one row of a panel; and the engine cuts far longer ones.
constexpr std::size_t kRowTextBytes = std::size_t{1} << 16;

qt::Id row_fonts_id() { return qt::Id::root().with("quorvant_ui::widgets::kit::one_row_height"); }

// The format with only what places glyphs kept.
qt::text::TextFormat placing_format(const qt::text::TextFormat& f) {
    qt::text::TextFormat out;
    out.font = f.font;
    out.italic_slant = f.italic_slant;
    out.line_height = f.line_height;
    return out;
}

// The next code point of `text` from `at`, advancing `at`; none for an invalid sequence.
std::optional<char32_t> row_next_code_point(std::string_view text, std::size_t& at) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    const std::uint8_t lead = s[at];
    std::size_t extra = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        c = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        c = lead & 0x07u;
    } else {
        return std::nullopt;
    }
    if (n - at <= extra) return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
        const std::uint8_t b = s[at + k];
        if ((b & 0xC0u) != 0x80u) return std::nullopt;
        c = (c << 6) | (b & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past the last plane.
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (c < kLeast[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::nullopt;
    at += extra + 1;
    return c;
}

// Whether a character outside ASCII is its own grapheme, is placed left to right, and belongs
// to a script whose shaping only substitutes and kerns letters: laid out in a text, it is
// drawn by the face that draws it alone, and its shaped advance stays near its own.
// Combining marks, joiners, controls, right-to-left and complex scripts are not.
bool row_plain_character(char32_t c) {
    const auto u = static_cast<UChar32>(c);
    switch (u_charType(u)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_NON_SPACING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_ENCLOSING_MARK:
        return false;
    default:
        break;
    }
    if (u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return false;
    switch (u_getIntPropertyValue(u, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_OTHER:
    case U_GCB_LV:  // a Hangul syllable: it joins only conjoining jamo, which are refused
    case U_GCB_LVT:
        break;
    default:
        return false;
    }
    switch (u_charDirection(u)) {
    case U_LEFT_TO_RIGHT:
    case U_EUROPEAN_NUMBER:
    case U_EUROPEAN_NUMBER_SEPARATOR:
    case U_EUROPEAN_NUMBER_TERMINATOR:
    case U_COMMON_NUMBER_SEPARATOR:
    case U_WHITE_SPACE_NEUTRAL:
    case U_OTHER_NEUTRAL:
        break;
    default:
        return false;
    }
    UErrorCode err = U_ZERO_ERROR;
    switch (uscript_getScript(u, &err)) {
    case USCRIPT_COMMON:
    case USCRIPT_LATIN:
    case USCRIPT_GREEK:
    case USCRIPT_CYRILLIC:
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_HANGUL:
    case USCRIPT_BOPOMOFO:
        return U_SUCCESS(err);
    default:
        return false;
    }
}

void row_append_utf8(std::string& out, char32_t c) {
    const auto b = [](char32_t v) { return static_cast<char>(static_cast<unsigned char>(v)); };
    if (c < 0x80) {
        out += b(c);
    } else if (c < 0x800) {
        out += b(0xC0 | (c >> 6));
        out += b(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += b(0xE0 | (c >> 12));
        out += b(0x80 | ((c >> 6) & 0x3F));
        out += b(0x80 | (c & 0x3F));
    } else {
        out += b(0xF0 | (c >> 18));
        out += b(0x80 | ((c >> 12) & 0x3F));
        out += b(0x80 | ((c >> 6) & 0x3F));
        out += b(0x80 | (c & 0x3F));
    }
}

// Lays `c` out alone and keeps what it measures, and the height of its face's row.
void row_measure_alone(qt::text::Fonts& fonts, RowFont& font, char32_t c, RowCharMeasure& m) {
    qt::text::LayoutJob one;
    std::string text;
    row_append_utf8(text, c);
    one.append(text, 0, font.format);
    const auto galley = fonts.layout_uncached(one);
    m.state = 2;
    if (galley->rows.size() != 1 || galley->rows.front().glyphs.size() != 1) return;
    const qt::text::PositionedGlyph& g = galley->rows.front().glyphs.front();
    if (g.face == qt::text::kNoFace || g.glyph == 0) return;
    const float h = galley->rect.y1;
    auto row = std::find_if(font.faces.begin(), font.faces.end(),
                            [&](const RowFaceHeight& r) { return r.face == g.face; });
    if (row == font.faces.end()) {
        font.faces.push_back(RowFaceHeight{g.face, h, c, true});
    } else if (row->height != h) {
        // The row's height comes from the face's own metrics; a face whose characters disagree
        // is never relied on.
        row->steady = false;
    }
    m.state = 1;
    m.face = g.face;
    m.advance = galley->rows.front().rect.x1;
}

// The height of one row drawn by `faces` (ascending): laid out once from a character of each.
std::optional<float> row_mixed_height(qt::text::Fonts& fonts, RowFont& font,
                                      std::span<const qt::text::FaceId> faces) {
    for (const RowMixedFaces& m : font.mixed)
        if (std::ranges::equal(m.faces, faces)) return m.height;
    if (font.mixed.size() >= kRowMixesKept) return std::nullopt;
    RowMixedFaces row{std::vector<qt::text::FaceId>(faces.begin(), faces.end()), std::nullopt};
    qt::text::LayoutJob job;
    std::string text;
    for (const qt::text::FaceId f : faces) {
        const auto r = std::find_if(font.faces.begin(), font.faces.end(),
                                    [&](const RowFaceHeight& x) { return x.face == f; });
        row_append_utf8(text, r->sample);
    }
    job.append(text, 0, font.format);
    const auto galley = fonts.layout_uncached(job);
    if (galley->rows.size() == 1 && galley->rows.front().glyphs.size() == faces.size()) {
        std::vector<qt::text::FaceId> drawn;
        for (const qt::text::PositionedGlyph& g : galley->rows.front().glyphs) drawn.push_back(g.face);
        std::sort(drawn.begin(), drawn.end());
        if (std::ranges::equal(drawn, faces)) row.height = galley->rect.y1;
    }
    font.mixed.push_back(row);
    return row.height;
}

// The height of one row drawn by `faces` (ascending, each measured alone before); none when a
// face's characters disagreed about it.
std::optional<float> row_faces_height(qt::text::Fonts& fonts, RowFont& font,
                                      std::span<const qt::text::FaceId> faces) {
    for (const qt::text::FaceId f : faces) {
        const auto r = std::find_if(font.faces.begin(), font.faces.end(),
                                    [&](const RowFaceHeight& x) { return x.face == f; });
        if (r == font.faces.end() || !r->steady) return std::nullopt;
        if (faces.size() == 1) return r->height;
    }
    return row_mixed_height(fonts, font, faces);
}

}  // namespace

std::optional<float> one_row_height(qt::Context& ctx, const qt::text::LayoutJob& job) {
    qt::TextPainting* painting = qt::text_painting(ctx);
    if (!painting || job.text.empty() || job.text.size() > kRowTextBytes ||
        job.sections.size() != 1)
        return std::nullopt;
    const qt::text::LayoutSection& section = job.sections.front();
    if (section.begin != 0 || section.end != job.text.size() || section.leading_space != 0 ||
        section.format.letter_spacing != 0 || job.wrap.max_width <= 0)
        return std::nullopt;
    // Only printable ASCII and plain characters of the simple scripts, looked at before any
    // font work.
    for (std::size_t at = 0; at < job.text.size();) {
        const auto byte = static_cast<unsigned char>(job.text[at]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte > 0x7E) return std::nullopt;
            ++at;
            continue;
        }
        const std::optional<char32_t> c = row_next_code_point(job.text, at);
        if (!c || !row_plain_character(*c)) return std::nullopt;
    }
    painting->sync();
    qt::text::Fonts& fonts = painting->fonts();
    if (fonts.primary_face(section.format.font.family) == qt::text::kNoFace) return std::nullopt;

    RowFonts& memo = ctx.memory().get_temp_mut_or_insert(row_fonts_id(), RowFonts{});
    if (memo.epoch != fonts.layout_epoch() || memo.pixels_per_point != fonts.pixels_per_point()) {
        memo = RowFonts{};
        memo.epoch = fonts.layout_epoch();
        memo.pixels_per_point = fonts.pixels_per_point();
    }
    const qt::text::TextFormat format = placing_format(section.format);
    RowFont* font = nullptr;
    for (RowFont& f : memo.fonts)
        if (f.format == format) font = &f;
    if (!font) {
        memo.fonts.push_back(RowFont{format});
        font = &memo.fonts.back();
    }

    const auto measure_of = [&](std::size_t& at) -> RowCharMeasure* {
        const auto byte = static_cast<unsigned char>(job.text[at]);
        if (byte < 0x80) {
            ++at;
            return &font->ascii[byte - 0x20];
        }
        const char32_t c = *row_next_code_point(job.text, at);
        if (auto it = font->other.find(c); it != font->other.end()) return &it->second;
        if (font->other.size() >= kRowCharsKept) return nullptr;
        return &font->other[c];
    };
    // The characters' advances summed and the faces drawing them; the characters met for the
    // first time are measured, each alone, and the text is gone through again.
    float width = 0;
    std::array<qt::text::FaceId, 8> faces{};
    std::size_t face_count = 0;
    std::vector<std::pair<char32_t, RowCharMeasure*>> unseen;
    for (int round = 0; round < 2; ++round) {
        width = 0;
        face_count = 0;
        for (std::size_t at = 0; at < job.text.size();) {
            const std::size_t from = at;
            RowCharMeasure* m = measure_of(at);
            if (!m) return std::nullopt;
            if (m->state == 0) {
                if (round > 0) return std::nullopt;
                std::size_t again = from;
                const char32_t c = *row_next_code_point(job.text, again);
                if (std::none_of(unseen.begin(), unseen.end(),
                                 [&](const auto& u) { return u.first == c; }))
                    unseen.emplace_back(c, m);
                continue;
            }
            if (m->state != 1) return std::nullopt;
            width += m->advance;
            const auto end = faces.begin() + static_cast<std::ptrdiff_t>(face_count);
            if (std::find(faces.begin(), end, m->face) == end) {
                if (face_count == faces.size()) return std::nullopt;
                faces[face_count++] = m->face;
            }
        }
        if (round > 0 || unseen.empty()) break;
        for (const auto& [c, m] : unseen) row_measure_alone(fonts, *font, c, *m);
    }
    // Kerning and ligatures move a shaped text's width by a small part of it; a quarter more
    // and a point are far beyond that, so a text this narrow cannot wrap.
    if (width * 1.25f + 1 > job.wrap.max_width) return std::nullopt;
    // Each face's own metrics give the row its height: the tallest ascent and descent of the
    // faces that draw it.
    const std::span<qt::text::FaceId> drawn(faces.data(), face_count);
    std::sort(drawn.begin(), drawn.end());
    return row_faces_height(fonts, *font, drawn);
}

}  // namespace quorvant_ui::widgets::kit
