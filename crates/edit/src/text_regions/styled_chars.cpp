/*
 * Chooses a font resource for the characters of a styled paragraph and adds fonts to the font
 * dictionary where the present ones cannot show them. CharacterPreparation::prepare walks the
 * segments and tries its sources in a fixed order: the chosen font, fonts already present, faces
 * embedded through FontResolver, a standard font, and last a covering face or Type 3 glyphs. Type
 * 3 glyphs are only collected during the walk; a closing pass writes them and fills in the font
 * names left empty until then. The font dictionary and the metrics table are extended together, so
 * that later steps can look a new name up in either.
 */
#include "quorvant_annot/appearance/covered.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_edit/added/types.hpp"
#include "quorvant_edit/text/styled.hpp"
#include "quorvant_fonts/covering.hpp"
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/morvo.hpp"
#include "quorvant_fonts/script.hpp"
#include "quorvant_fonts/source_shaping.hpp"
#include "quorvant_fonts/std14.hpp"

#include "text/chars.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <tuple>

namespace quorvant_edit::text::regions::styled {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_fonts::pdf::Metrics;

constexpr const char* kFullSourceFont = "the full source font could not be loaded";
constexpr const char* kSourceFont = "the source font could not be loaded";
constexpr const char* kFallbackFont = "the fallback font could not be loaded";
constexpr const char* kFallbackGlyphMissing = "the fallback glyph is missing";
constexpr const char* kFallbackFontMissing = "the fallback font is missing";
// Upper bound for the codes used in one Type 3 font. Codes start at 1, so the highest is 240,
// which still fits the single byte a glyph's code is stored in.
constexpr std::size_t kMaxCodes = 240;
// Type 3 fonts one paragraph may need, at most.
constexpr std::size_t kMaxFallbackFonts = 64;
// U+FB00–U+FB06 as their letters.
constexpr std::string_view kLigatureLetters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};

std::unexpected<EditError> styled_chars_error(std::string text) {
    return std::unexpected(EditError::message_of(std::move(text)));
}

// True where a cut does not split a UTF-8 character: at the end of the text or at a byte that is
// not a continuation byte (10xxxxxx). For "é" (C3 A9), 0 and 2 are boundaries and 1 is not. The
// caller checks first that the position is not past the end, since the byte is read without a
// bounds check.
bool starts_character(std::string_view text, std::size_t at) {
    return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

std::string utf8_of(char32_t c) {
    std::string s;
    quorvant_core::utf8::append(s, c);
    return s;
}

// Shortens a base font name for use in a resource name: "Helvetica-Bold" becomes "HelveticaBold".
std::string without_hyphens(std::string_view name) {
    std::string out;
    for (char c : name)
        if (c != '-') out.push_back(c);
    return out;
}

// The font dictionary a resource name leads to.
std::optional<Dict> font_dict(const quorvant_cos::document::Document& doc, const Dict& fonts,
                              std::string_view name) {
    const Object* value = fonts.get(name);
    if (!value) return std::nullopt;
    return doc.dict(*value);
}

} // namespace

// Embeds a font program once per key and returns its resource name. The key is the caller's own
// label for the face, so two callers share an embedded font only when they build the same key. The
// failure text is used when the font was embedded but its dictionary cannot be read back; an error
// from the embedding itself keeps its own message.
Result<std::string> FontResolver::embed_face(std::string key, std::span<const std::uint8_t> program,
                                             std::string_view family, std::string_view failure) {
    if (auto it = embedded.find(key); it != embedded.end()) return it->second;
    auto name = quorvant_fonts::embedding::embed(document, font_resources, program, family);
    if (!name) return styled_chars_error(name.error().message());
    const auto dict = font_dict(document, font_resources, *name);
    if (!dict) return styled_chars_error(std::string(failure));
    // The metrics are read from the dictionary just written, so that measuring and encoding work
    // from the same widths and codes as the embedded font. The key is recorded after this, so a
    // failed attempt leaves no entry behind.
    font_metrics.insert_or_assign(*name, Metrics::from_dict(document, *dict));
    embedded.emplace(std::move(key), *name);
    return *name;
}

Result<PreparedText> CharacterPreparation::prepare() && {
    // Kept between 1 and 240: zero would make the modulo in to_group divide by zero, and a larger
    // number would push codes past the limit.
    const std::size_t per_font = std::clamp<std::size_t>(codes_per_font, 1, kMaxCodes);
    // With 240 codes per font the limit is 64 * 240 = 15360 glyphs, counted over all groups of the
    // paragraph.
    const std::size_t glyph_limit = kMaxFallbackFonts * per_font;
    PreparedText out;
    std::vector<FallbackGroup> groups;
    // Maps base font, bold flag and character to an index into groups. An index is stored rather
    // than a pointer because groups grows while characters are assigned, which can move its
    // elements.
    std::map<std::tuple<std::string, bool, char32_t>, std::size_t> assignment;
    std::size_t glyphs_made = 0;
    using Program = std::shared_ptr<const std::vector<std::uint8_t>>;
    std::map<std::string, Program> programs;      // a null program: the font has none
    std::map<std::string, std::string> face_keys; // resource name -> face key of its BaseFont
    FontResolver resolver{document, font_resources, font_metrics, {}};

    // Face keys are worked out once per resource name, as the search in choose may go through the
    // whole metrics table for one character. The returned reference stays valid because inserting
    // into a std::map does not move its entries.
    const auto face_key_of = [&](const std::string& name, const Metrics& m) -> const std::string& {
        auto it = face_keys.find(name);
        if (it == face_keys.end())
            it = face_keys.emplace(name, quorvant_fonts::embedding::face_key(m.name)).first;
        return it->second;
    };

    // The font for one character of a run, or nothing when it goes to a Type 3 group.
    const auto choose = [&](char32_t c, const std::string& piece, std::size_t run_index,
                            const TextLine& run) -> Result<std::optional<std::string>> {
        // A font set on the range wins over one set on the block. A range that sets no font falls
        // through to the block's.
        std::optional<std::string> explicit_font;
        if (auto r = run_ranges.find(run_index);
            r != run_ranges.end() && r->second && r->second->font)
            explicit_font = r->second->font;
        else if (block_style.font)
            explicit_font = block_style.font;
        if (explicit_font) {
            // A font the user picked by name is binding: if it cannot encode the character, the
            // edit fails with the code point in the message instead of quietly going on to another
            // font.
            const auto m = font_metrics.find(*explicit_font);
            if (m == font_metrics.end() || !fallback::source_encodes(m->second, piece))
                return styled_chars_error(
                    fmt::format("the selected font resource {} cannot show U+{:04X}",
                                *explicit_font, static_cast<std::uint32_t>(c)));
            return explicit_font;
        }
        // The run's own font comes first, so text it can encode keeps its look and needs no new
        // resource.
        if (auto own = font_metrics.find(run.font_key);
            own != font_metrics.end() && fallback::source_encodes(own->second, piece))
            return run.font_key;
        // Next come other fonts already in the metrics table with the same face key, such as a
        // second subset of one typeface that holds the character the run's subset lacks.
        const std::string run_face = quorvant_fonts::embedding::face_key(run.base_font);
        for (const auto& [name, m] : font_metrics) {
            if (face_key_of(name, m) == run_face && fallback::source_encodes(m, piece)) return name;
        }
        // A complete face matching the run's base font is tried before the document's own program.
        // The first one that covers the character is embedded, and the key made of family and
        // style lets later characters reuse it.
        for (const auto* face : quorvant_fonts::embedding::matching_faces(run.base_font)) {
            if (!quorvant_fonts::embedding::covers(face->data, piece)) continue;
            auto name = resolver.embed_face(fmt::format("{} {}", face->family, face->style),
                                            face->data, face->family, kFullSourceFont);
            if (!name) return std::unexpected(name.error());
            return *name;
        }
        auto cached = programs.find(run.font_key);
        // The program is fetched once per run font, and a null result is stored as well, so a font
        // without a usable program is not searched again for each character.
        if (cached == programs.end()) {
            auto program = fallback::source_program(document, font_resources, run.font_key);
            Program held =
                program ? std::make_shared<const std::vector<std::uint8_t>>(std::move(*program))
                        : nullptr;
            cached = programs.emplace(run.font_key, std::move(held)).first;
        }
        if (const Program& program = cached->second;
            program && quorvant_fonts::embedding::covers(*program, piece)) {
            // The "source " prefix sets these keys apart from the family and style keys in the
            // same map. Looking here first also spares reading the program's names again for each
            // further character.
            std::string key = fmt::format("source {}", run.font_key);
            if (auto it = resolver.embedded.find(key); it != resolver.embedded.end())
                return it->second;
            const auto names = quorvant_fonts::embedding::names(*program);
            const std::string family = names ? names->family : run.base_font;
            auto name = resolver.embed_face(std::move(key), *program, family, kSourceFont);
            if (!name) return std::unexpected(name.error());
            return *name;
        }
        // Last choice that yields a font name: a standard Type 1 font with WinAnsiEncoding, for
        // characters with a byte in that encoding. Tab is let through by name, whatever
        // win_ansi_byte says of it.
        if (c == U'\t' || quorvant_fonts::std14::win_ansi_byte(c)) {
            const std::string base(added::types::base_font(fallback::source_family(run.base_font),
                                                           run.bold, run.italic));
            const std::string name = "QVEd" + without_hyphens(base);
            Dict d;
            d.set("Type", Object::name("Font"));
            d.set("Subtype", Object::name("Type1"));
            d.set("BaseFont", Object::name(base));
            d.set("Encoding", Object::name("WinAnsiEncoding"));
            // Metrics are built once per name, while the dictionary is set again on each use. The
            // name follows from the base font alone, so setting it again writes the same entry.
            if (!font_metrics.contains(name))
                font_metrics.emplace(name, Metrics::from_dict(document, d));
            font_resources.set(name, Object(std::move(d)));
            out.substitute = base;
            return std::optional<std::string>(name);
        }
        return std::optional<std::string>();
    };

    // Faces that draw what no page font has, each under a placeholder the shaping of the rows
    // turns into an embedded subset: text that needs shaping (joining, reordering, clusters),
    // which glyphs of one character each cannot show, and characters no fallback face has.
    std::map<const quorvant_fonts::covering::Face*, std::string> covers;
    // Returns the placeholder font name for a covering face, making it on first use. Names already
    // in the font dictionary are skipped: with QVCover0 and QVCover1 taken, the loop stops at
    // QVCover2. The entry in covers also lets the space pass further down get from a font name
    // back to its face.
    const auto cover_of = [&](const quorvant_fonts::covering::Face& face) -> std::string {
        if (auto it = covers.find(&face); it != covers.end()) return it->second;
        std::string name = "QVCover0";
        for (std::size_t n = 1; font_resources.get(name) != nullptr; ++n)
            name = fmt::format("QVCover{}", n);
        Dict d = quorvant_annot::appearance::covered::placeholder(face, {});
        font_metrics.insert_or_assign(name, Metrics::from_dict(document, d));
        font_resources.set(name, Object(std::move(d)));
        covers.emplace(&face, name);
        return name;
    };
    const auto covering_face = [&](char32_t c,
                                   const std::string& piece) -> const quorvant_fonts::covering::Face* {
        // Text that needs shaping skips the Type 3 test, since a glyph found for the single
        // character would say nothing about its joined form.
        if (quorvant_fonts::source_shaping::required(piece)) return quorvant_fonts::covering::face_for(c);
        // A null result sends the character to a Type 3 group. That happens when one of the
        // fallback faces has the glyph, and also when no covering face exists; in the second case
        // to_group reports the error, so a failed face lookup can be passed over here.
        const auto faces = fallback::type3_faces(piece, false);
        if (faces && std::ranges::any_of(*faces, [&](const fallback::Face* f) {
                return quorvant_fonts::script::japanese_glyph_from(*f, c).has_value();
            }))
            return nullptr;
        return quorvant_fonts::covering::face_for(c);
    };

    // Whether a run is drawn in a standard face the style chose (not a font of the document).
    const auto standard_face = [&](std::size_t run_index) {
        // The range decides before the block: a font on the range means no standard face, a
        // standard face on the range means yes, and only without either is the block style asked.
        const auto r = run_ranges.find(run_index);
        const RangeStyle* range = r != run_ranges.end() ? r->second : nullptr;
        if (range && range->font) return false;
        if (range && range->standard) return true;
        return !block_style.font && block_style.standard.has_value();
    };

    // Puts a character into the Type 3 group of a fallback face and makes its glyph at the first
    // use. It records the index the character is about to get in out.chars, so the caller must
    // append that character right after a successful call, with nothing added in between.
    const auto to_group = [&](char32_t c, const TextLine& run) -> Result<void> {
        const auto key = std::tuple{run.base_font, run.bold, c};
        auto assigned = assignment.find(key);
        if (assigned == assignment.end()) {
            auto faces = fallback::type3_faces(utf8_of(c), run.bold);
            if (!faces) return std::unexpected(faces.error());
            if (faces->empty()) return std::unexpected(fallback::no_fallback_font(utf8_of(c)));
            // The first face is the default, replaced by the first one that really has a glyph for
            // the character. If neither helps, type3_glyph comes back empty and the edit fails
            // there.
            const fallback::Face* face = faces->front();
            for (const fallback::Face* f : *faces) {
                if (quorvant_fonts::script::japanese_glyph_from(*f, c)) {
                    face = f;
                    break;
                }
            }
            // Groups are per face, not per run: runs with different base fonts that end at the
            // same face share its glyphs.
            auto same = std::ranges::find(groups, face, &FallbackGroup::face);
            std::size_t index = static_cast<std::size_t>(same - groups.begin());
            if (same == groups.end()) {
                groups.push_back(FallbackGroup{{}, {}, face, {}});
                index = groups.size() - 1;
            }
            assigned = assignment.emplace(key, index).first;
        }
        FallbackGroup& group = groups[assigned->second];
        if (!group.characters.contains(c)) {
            if (glyphs_made >= glyph_limit)
                return styled_chars_error(
                    fmt::format("the replacement needs more than {} fallback glyphs; edit "
                                "a smaller paragraph or load a complete font",
                                glyph_limit));
            auto glyph = fallback::type3_glyph(*group.face, c);
            if (!glyph) return std::unexpected(glyph.error());
            if (!*glyph) return std::unexpected(fallback::no_glyph_for(*group.face, c));
            fallback::Type3Glyph g;
            g.proc = std::move((*glyph)->proc);
            g.width = (*glyph)->width;
            g.ch = c;
            // Codes run from 1 to per_font and then start again for the next font. With 240 per
            // font, glyph 0 gets code 1, glyph 239 gets code 240, and glyph 240 gets code 1 again,
            // so a code names a glyph only together with its font.
            g.code = static_cast<std::uint8_t>(group.glyphs.size() % per_font + 1);
            group.glyphs.push_back(std::move(g));
            group.characters.insert(c);
            ++glyphs_made;
        }
        group.positions.push_back(out.chars.size());
        return {};
    };

    for (const Segment& seg : segments) {
        // Skips segments that are empty, reach past the text or would cut a UTF-8 character in
        // two. The end is compared with the text size before the bytes at either edge are read.
        if (seg.start >= seg.end || seg.end > new_text.size() ||
            !starts_character(new_text, seg.start) || !starts_character(new_text, seg.end))
            continue;
        const TextLine& run = seg.run < runs.size() ? runs[seg.run] : default_run;
        std::size_t i = seg.start;
        while (i < seg.end) {
            std::size_t n = 1;
            const char32_t c = chars::next(new_text, i, n);
            if (c == U'\n') {
                out.chars.push_back({c, seg.run, run.font_key});
            } else if (c == U'\r') {
                // A carriage return before a line feed stays as it is, so "\r\n" remains one break
                // made of two characters. A lone one becomes a line feed. The look ahead goes by
                // the whole text, as the pair may lie across two segments.
                const bool lf_follows = i + n < new_text.size() && new_text[i + n] == '\n';
                out.chars.push_back({lf_follows ? U'\r' : U'\n', seg.run, run.font_key});
            } else {
                const std::string piece = utf8_of(c);
                auto chosen = choose(c, piece, seg.run, run);
                if (!chosen) return std::unexpected(chosen.error());
                if (!*chosen && standard_face(seg.run) && c >= 0xFB00 && c <= 0xFB06) {
                    // A standard face has no code for a Latin ligature: its letters are the
                    // same word in the face itself, where a fallback face would draw it in
                    // another design (or find no face for it at all).
                    bool all_chosen = true;
                    // Letters are collected apart and added only if each of them got a font. For
                    // U+FB03 the index is 3, which gives "ffi"; if one letter has no font, the
                    // ligature is handled as a single character instead.
                    std::vector<PreparedChar> letters;
                    for (char letter : kLigatureLetters[c - 0xFB00]) {
                        auto one = choose(static_cast<char32_t>(letter), std::string(1, letter),
                                          seg.run, run);
                        if (!one) return std::unexpected(one.error());
                        if (!*one) {
                            all_chosen = false;
                            break;
                        }
                        letters.push_back({static_cast<char32_t>(letter), seg.run, std::move(**one)});
                    }
                    if (all_chosen) {
                        out.chars.insert(out.chars.end(), letters.begin(), letters.end());
                        i += n;
                        continue;
                    }
                }
                const quorvant_fonts::covering::Face* cover =
                    *chosen ? nullptr : covering_face(c, piece);
                if (*chosen) {
                    out.chars.push_back({c, seg.run, std::move(**chosen)});
                } else if (cover != nullptr) {
                    out.chars.push_back({c, seg.run, cover_of(*cover)});
                    out.substitute = std::string(cover->family);
                } else {
                    if (auto grouped = to_group(c, run); !grouped)
                        return std::unexpected(grouped.error());
                    // The font name stays empty until the group's Type 3 fonts are written. The
                    // closing loop finds this entry through the position to_group has just
                    // recorded.
                    out.chars.push_back({c, seg.run, std::string()});
                }
            }
            i += n;
        }
    }

    // Spaces between words of one covering face and run are drawn by that face, so that a
    // phrase is shaped as one and its words keep their order in a right-to-left script.
    for (std::size_t i = 0; i < out.chars.size();) {
        // Looks at each stretch of spaces as a whole. Spaces at the very start have no character
        // before them whose font they could take, so they keep their own.
        if (out.chars[i].ch != U' ' || i == 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < out.chars.size() && out.chars[end].ch == U' ')
            ++end;
        const PreparedChar& before = out.chars[i - 1];
        const auto face = std::ranges::find(covers, before.font,
                                            &std::pair<const quorvant_fonts::covering::Face* const,
                                                       std::string>::second);
        // The whole stretch changes font or none of it does. Both neighbours must have the same
        // covering font and run, the face must have a space glyph, and the spaces must belong to
        // that run. Only fonts change here, never the number of characters, so the positions held
        // by the groups stay right.
        if (end < out.chars.size() && face != covers.end() && out.chars[end].font == before.font &&
            out.chars[end].run == before.run &&
            quorvant_fonts::covering::glyph(*face->first, U' ').has_value() &&
            std::all_of(out.chars.begin() + static_cast<std::ptrdiff_t>(i),
                        out.chars.begin() + static_cast<std::ptrdiff_t>(end),
                        [&](const PreparedChar& p) { return p.run == before.run; })) {
            for (std::size_t k = i; k < end; ++k)
                out.chars[k].font = before.font;
        }
        i = end;
    }

    // Written last because only now is the full set of glyphs for each face known. One group may
    // fill several fonts; codes gives each character the index of its font in names.
    for (const FallbackGroup& group : groups) {
        const fallback::Type3Fallback written = fallback::write_type3_glyphs(
            document, font_resources, *group.face, group.glyphs, per_font);
        for (const std::string& name : written.names) {
            const auto dict = font_dict(document, font_resources, name);
            if (!dict) return styled_chars_error(kFallbackFont);
            font_metrics.insert_or_assign(name, Metrics::from_dict(document, *dict));
        }
        for (std::size_t at : group.positions) {
            PreparedChar& pc = out.chars[at];
            const auto code = written.codes.find(pc.ch);
            if (code == written.codes.end()) return styled_chars_error(kFallbackGlyphMissing);
            if (code->second.first >= written.names.size())
                return styled_chars_error(kFallbackFontMissing);
            pc.font = written.names[code->second.first];
        }
        // One family is reported, not a list: a later assignment replaces an earlier one, so a
        // Type 3 family wins over a standard or covering face noted during the walk.
        out.substitute = written.family;
    }
    return out;
}

} // namespace quorvant_edit::text::regions::styled
