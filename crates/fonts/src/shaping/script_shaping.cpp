#include "quorvant_fonts/morvo.hpp"
#include "quorvant_fonts/shaping.hpp"

#include "shaping/engine.hpp"
#include "shaping/glyph.hpp"
#include "quorvant_fonts/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace quorvant_fonts::shaping {

namespace eng = shaping_engine;
using script::GlyphError;
using script::GlyphOutline;

namespace face {

// A fallback face opened for shaping. The HarfBuzz objects are made immutable once built, which
// makes them safe to read from any number of threads without a lock.
struct Loaded {
    const morvo::MorvoFont* font = nullptr;
    eng::FacePtr face;
    eng::FontPtr shaper;
    double per_em = 1; // units per em, 0 counting as 1
};

// Filled once on first use (std::call_once makes racing threads wait for the one that fills
// it), never changed afterwards; `value` stays null when no fallback face declares the script.
struct Slot {
    std::once_flag once;
    std::unique_ptr<const Loaded> value;
};

Slot FACE;   // Arabic
Slot HEBREW; // Hebrew
Slot THAI;   // Thai

} // namespace face

namespace {

struct ScriptInfo {
    face::Slot* slot;
    std::string_view tag; // ISO 15924
    hb_buffer_cluster_level_t level;
};

ScriptInfo info(ShapedScript s) {
    switch (s) {
    case ShapedScript::Arabic:
        // Each Arabic character keeps its own cluster, so joined letters stay separately
        // addressable even where the shaper reorders them.
        return {&face::FACE, "Arab", HB_BUFFER_CLUSTER_LEVEL_CHARACTERS};
    case ShapedScript::Hebrew:
        return {&face::HEBREW, "Hebr", HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES};
    case ShapedScript::Thai:
        return {&face::THAI, "Thai", HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES};
    }
    std::unreachable();
}

const face::Loaded* slot_face(const ScriptInfo& s) {
    std::call_once(s.slot->once, [&] {
        for (const morvo::MorvoFont* f : morvo::document_faces()) {
            if (std::find(f->scripts.begin(), f->scripts.end(), s.tag) == f->scripts.end())
                continue;
            auto loaded = std::make_unique<face::Loaded>();
            loaded->font = f;
            loaded->face = eng::make_face(f->data);
            hb_face_make_immutable(loaded->face.get());
            loaded->shaper = eng::make_font(loaded->face.get());
            hb_font_make_immutable(loaded->shaper.get());
            const unsigned upem = eng::head_units_per_em(f->data);
            loaded->per_em = upem == 0 ? 1.0 : static_cast<double>(upem);
            s.slot->value = std::move(loaded);
            return;
        }
    });
    return s.slot->value.get();
}

bool has(ShapedScript script, char32_t c) {
    const face::Loaded* f = slot_face(info(script));
    if (f == nullptr) return false;
    const auto cmap = eng::raw_table(f->font->data, HB_TAG('c', 'm', 'a', 'p'));
    if (!cmap || cmap->size() <= 3) return false;
    // HarfBuzz selects the Unicode subtable and, for a (3,0) symbol subtable, retries a
    // character below U+0100 at U+F000 + character (OpenType "cmap", symbol encoding).
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(f->shaper.get(), c, &glyph) && glyph != 0;
}

GlyphError error(GlyphError::Kind k) {
    return GlyphError{k};
}

} // namespace

bool arabic_has(char32_t c) {
    return has(ShapedScript::Arabic, c);
}
bool hebrew_has(char32_t c) {
    return has(ShapedScript::Hebrew, c);
}
bool thai_has(char32_t c) {
    return has(ShapedScript::Thai, c);
}

quorvant_core::Result<std::vector<ShapedCluster>, GlyphError>
shape_script(std::string_view text, bool rtl, ShapedScript script) {
    const ScriptInfo si = info(script);
    const face::Loaded* f = slot_face(si);
    if (f == nullptr) return std::unexpected(error(GlyphError::Kind::NoFace));

    eng::Request req;
    req.rtl = rtl;
    req.script = hb_script_from_string(si.tag.data(), static_cast<int>(si.tag.size()));
    req.cluster_level = si.level;
    // A text the engine cannot take is one the face cannot show.
    const auto shaped = eng::shape_text(f->shaper.get(), text, req);
    if (!shaped) return std::unexpected(error(GlyphError::Kind::NoGlyph));
    const std::vector<eng::RawGlyph>& glyphs = *shaped;
    const std::vector<std::uint32_t> clusters = eng::sorted_clusters(glyphs);

    std::vector<ShapedCluster> out;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const eng::RawGlyph& g = glyphs[i];
        if (g.glyph == 0) return std::unexpected(error(GlyphError::Kind::NoGlyph));
        if (i == 0 || g.cluster != glyphs[i - 1].cluster) {
            ShapedCluster c;
            c.text = std::string(eng::cluster_text(text, clusters, g.cluster));
            c.script = script;
            out.push_back(std::move(c));
        }
        ShapedCluster& c = out.back();
        c.glyphs.push_back(
            ClusterGlyph{g.glyph, c.advance + g.x_offset / f->per_em, g.y_offset / f->per_em});
        c.advance += g.x_advance / f->per_em;
    }
    return out;
}

quorvant_core::Result<GlyphOutline, GlyphError> shaped_glyph(ShapedScript script,
                                                             std::uint32_t glyph) {
    const face::Loaded* f = slot_face(info(script));
    if (f == nullptr) return std::unexpected(error(GlyphError::Kind::NoFace));
    return eng::glyph_outline(f->font->data, glyph);
}

} // namespace quorvant_fonts::shaping
