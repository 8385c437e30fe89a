/*
 * Sets text that an edit needs either with the font already in the document or with small Type 3
 * fonts drawn from the outlines of bundled faces. On the first path a space the font can't draw
 * becomes a TJ displacement, and the width function repeats the same arithmetic so that measuring
 * and showing agree. On the second path the distinct characters of the text are matched to faces,
 * turned into glyph procedures, written as fonts of at most 240 codes and then used to encode the
 * text into runs. Cleanup later recognises those fonts by their /Name and removes the ones no
 * content on the page selects. The list of faces can be overridden for the whole process, and that
 * override is read and changed only under one mutex.
 */
#include "quorvant_edit/text/fallback.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>

#include "quorvant_content/pieces.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/morvo.hpp"
#include "quorvant_fonts/pdf/embedded.hpp"
#include "quorvant_fonts/script.hpp"
#include "quorvant_fonts/std14.hpp"
#include "text/chars.hpp"
#include "text/messages.hpp"

namespace quorvant_edit::text::fallback {

// The three names must stay in step with the first values font_names returns: write_type3_glyphs
// stores them as /Name, and drop_unused_fallback_fonts removes only fonts this test accepts. A new
// name missing here would leave its fonts in the page forever.
bool is_type3_fallback(const quorvant_cos::Dict& font) {
    const quorvant_cos::Object* subtype = font.get("Subtype");
    const quorvant_cos::Object* name = font.get("Name");
    if (subtype == nullptr || name == nullptr) return false;
    const auto s = subtype->as_name();
    const auto n = name->as_name();
    if (!s || !n || *s != "Type3") return false;
    return *n == "QVLatin" || *n == "QVHebrew" || *n == "QVJapanese";
}

namespace {

// Strips a subset prefix only in its exact form, six capitals and a plus: "ABCDEF+Foo" gives
// "Foo", while "Abcdef+Foo" comes back whole.
std::string_view without_subset(std::string_view name) {
    if (name.size() < 7 || name[6] != '+') return name;
    for (std::size_t i = 0; i < 6; ++i) {
        if (name[i] < 'A' || name[i] > 'Z') return name;
    }
    return name.substr(7);
}

// PDF text render mode 1 strokes the glyphs and mode 2 fills and strokes them.
bool stroking(std::uint64_t mode) { return mode == 1 || mode == 2; }

}  // namespace

// Two empty names don't match: without a name there is nothing to show that the fonts are the
// same.
bool same_base_font(std::string_view a, std::string_view b) {
    const auto x = without_subset(a);
    return !x.empty() && x == without_subset(b);
}

// Stroke settings count only when both sides stroke, so two filled texts (mode 0) match whatever
// their line widths. Modes 0, 1 and 2 must be equal, so 0 against 1 fails. A mode above 2 on
// either side passes both tests, since it neither counts as stroking nor has to equal the other.
bool same_paint(const TextLine& line, const interp::Ts& state) {
    const interp::TextState& s = line.origin.state;
    const std::uint64_t a = s.render;
    const std::uint64_t b = state.render;
    const bool stroke_agrees = s.stroke_ops == state.stroke_ops &&
                               s.line_width == state.line_width && s.dash == state.dash &&
                               s.dash_phase == state.dash_phase && s.line_cap == state.line_cap;
    return (stroke_agrees || !(stroking(a) && stroking(b))) && (a == b || a > 2 || b > 2);
}

namespace {

using interp::Op;
using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
namespace script = quorvant_fonts::script;

std::unexpected<EditError> fallback_error(std::string message) {
    return std::unexpected(EditError::message_of(std::move(message)));
}

Op op_of(std::string name, std::vector<Object> operands) {
    Op op;
    op.name = std::move(name);
    op.operands = std::move(operands);
    return op;
}

Op show(std::string bytes) { return op_of("Tj", {Object::string(std::move(bytes))}); }

// The pieces of `text` between single spaces: "a  b" gives a, "", b.
std::vector<std::string_view> pieces(std::string_view text) {
    // One piece more than there are spaces comes out, so source_show can put one displacement
    // between each two neighbours. Empty text gives a single empty piece.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(' ', start);
        if (at == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// The advance of encoded codes, without word spacing unless `word` is set.
double codes_width(const Metrics& font, std::string_view bytes, double size, double tc,
                   double tw, bool word) {
    // Negative zero is the neutral start for floating-point addition: adding it leaves each value
    // exactly as it was, even a negative zero.
    double sum = -0.0;
    for (const auto& part : font.codes(bytes)) {
        sum += font.width(part.code) * size + tc;
        // PDF applies word spacing to the single-byte code 32 only, so a two-byte code with the
        // value 32 gets none.
        if (word && part.bytes == 1 && part.code == 32) sum += tw;
    }
    return sum;
}

// The width in em of a space the font draws, or nothing. Code 32 of a simple font encodes a space
// even where the font has no glyph for it (width 0): shown, it would run the words together, so
// such a space counts as missing and is shown as a displacement instead.
std::optional<double> drawn_space(const Metrics& font) {
    const auto codes = font.encode(" ");
    if (!codes) return std::nullopt;
    double w = 0.0;
    for (const auto& part : font.codes(*codes)) w += font.width(part.code);
    // Written as a negated comparison so that a NaN width is refused along with zero and negative
    // ones.
    if (!(w > 0.0)) return std::nullopt;
    return w;
}

// The codes of the whole text when it encodes and every space of it is drawn.
std::optional<std::string> encode_whole(const Metrics& font, std::string_view text) {
    // The space is tested only when the text has one, so a font without a drawn space can still
    // show a single word as a whole.
    if (text.find(' ') != std::string_view::npos && !drawn_space(font)) return std::nullopt;
    return font.encode(text);
}

// Cuts after the last plus and doesn't check what stands before it, unlike without_subset.
// source_space uses it to see two differently tagged subsets of one font as siblings.
std::string_view after_plus(std::string_view name) {
    const auto at = name.rfind('+');
    return at == std::string_view::npos ? name : name.substr(at + 1);
}

bool subset_name(std::string_view name) {
    if (name.size() < 7 || name.find('+') != 6) return false;
    return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Returns a copy, so changes to it don't reach the document. A stream yields its dictionary.
std::optional<Dict> dict_of(const Document& doc, const Object& o) {
    const auto resolved = doc.resolve(o);
    if (const Dict* d = resolved->as_dict()) return *d;
    if (const auto* s = resolved->as_stream()) return s->dict;
    return std::nullopt;
}

// CJK punctuation with hiragana and katakana, ideograph extension A, the unified ideographs, the
// compatibility ideographs, and the half-width and full-width forms.
bool in_japanese(char32_t c) {
    return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}
bool in_hebrew(char32_t c) { return (c >= 0x0590 && c <= 0x05FF) || (c >= 0xFB1D && c <= 0xFB4F); }
// The combining marks among the Hebrew characters, vowel points and cantillation alike. The gaps
// in the ranges are punctuation, such as 05BE (maqaf), which type3_faces lets through. Each range
// lies inside in_hebrew, and type3_faces relies on that when it tests for Hebrew first.
bool hebrew_point(char32_t c) {
    return (c >= 0x0591 && c <= 0x05BD) || c == 0x05BF || c == 0x05C1 || c == 0x05C2 ||
           c == 0x05C4 || c == 0x05C5 || c == 0x05C7 || c == 0xFB1E;
}
// Greek, Coptic, Cyrillic and extended Greek. glyph_from trims the side space of these characters.
bool respaced(char32_t c) { return (c >= 0x0370 && c <= 0x052F) || (c >= 0x1F00 && c <= 0x1FFF); }

bool covers_hebrew(const Face& face) {
    return std::find(face.scripts.begin(), face.scripts.end(), "Hebr") != face.scripts.end();
}

// The /Name and resource base of the fonts of a face.
std::pair<const char*, const char*> font_names(const Face& face) {
    // The first value marks the font as a fallback for is_type3_fallback, the second is where
    // free_name starts looking for a resource key. A face that is neither Inter nor Hebrew counts
    // as Japanese.
    if (face.family == "Inter") return {"QVLatin", "QVLat"};
    if (covers_hebrew(face)) return {"QVHebrew", "QVHeb"};
    return {"QVJapanese", "QVJp"};
}

// Tries the base itself, then the base with 1, 2 and so on: with QVLat and QVLat1 taken it gives
// QVLat2. The name is not reserved, so the caller has to set it before asking for the next one.
std::string free_name(const Dict& fonts, std::string_view base) {
    std::string name(base);
    for (std::size_t n = 1; fonts.get(name) != nullptr; ++n) name = fmt::format("{}{}", base, n);
    return name;
}

// ToUnicode maps hold UTF-16, so characters above FFFF need a surrogate pair. For 20BB7, v is
// 10BB7, its upper bits give D842 and its low ten bits DFB7, hence "D842DFB7".
std::string utf16_hex(char32_t c) {
    if (c > 0xFFFF) {
        const char32_t v = c - 0x10000;
        return fmt::format("{:04X}{:04X}", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
    }
    return fmt::format("{:04X}", static_cast<std::uint32_t>(c));
}

// Keeps the order of first appearance, which decides the code each character gets in make_glyphs.
std::vector<char32_t> distinct(std::string_view text) {
    std::vector<char32_t> out;
    std::set<char32_t> seen;
    for (char32_t c : chars::decode(text).chars) {
        if (seen.insert(c).second) out.push_back(c);
    }
    return out;
}

using Outline = quorvant_core::Result<script::GlyphOutline, script::GlyphError>;

// Any failure to read the outline counts as no glyph, so in type3_font a character too complex for
// the Hebrew face is passed to the other faces instead of ending in an error.
bool has_glyph(const Face& face, char32_t c) {
    return script::japanese_glyph_from(face, c).has_value();
}

// The procedure and advance of a glyph from its outline as the font library read it.
Result<std::optional<GlyphProc>> glyph_from(const Face& face, char32_t c, const Outline& outline) {
    // A missing glyph is an empty result and not an error, so the caller can decide what it means;
    // make_glyphs turns it into a message that names the character. The other two kinds are errors
    // at once.
    if (!outline) {
        switch (outline.error().kind) {
        case script::GlyphError::Kind::NoGlyph: return std::optional<GlyphProc>{};
        case script::GlyphError::Kind::TooComplex:
            return fallback_error(fmt::format(fmt::runtime(messages::kGlyphTooComplex), face.family,
                                    static_cast<std::uint32_t>(c)));
        case script::GlyphError::Kind::NoFace: return fallback_error(messages::kNoJapaneseFont);
        }
        return std::optional<GlyphProc>{};
    }
    const script::GlyphOutline& g = *outline;
    const bool ink = !g.contours.empty();
    double width = g.advance;
    double shift = 0.0;
    const double w = g.max_x - g.min_x;
    // Replaces the side space of these characters by 0.05 em on each side. With advance 1.0 and
    // ink from 0.2 to 0.8, w is 0.6, the width becomes 0.7 and the shift -0.15, so the ink runs
    // from 0.05 to 0.65. A glyph without ink, or one whose ink is at least as wide as its advance,
    // keeps its own metrics.
    if (respaced(c) && ink && w > 0 && g.advance > w) {
        width = w + 0.1;
        shift = 0.05 - g.min_x;
    }
    double box[4] = {0, 0, 0, 0};
    if (ink) {
        // Rounded outwards to whole units so that the box still encloses all the ink. A viewer may
        // clip or cache by the d1 box, and a box that is too small could cut the glyph.
        box[0] = std::floor((g.min_x + shift) * 1000);
        box[1] = std::floor(g.min_y * 1000);
        box[2] = std::ceil((g.max_x + shift) * 1000);
        box[3] = std::ceil(g.max_y * 1000);
    }
    // The d1 operator declares a glyph that carries only shape, so it is painted in the current
    // text colour. Numbers are in thousandths of an em, which the 0.001 /FontMatrix in
    // write_type3_glyphs scales back.
    std::string proc = fmt::format("{} 0 {} {} {} {} d1\n", pdf_num(width * 1000), pdf_num(box[0]),
                                   pdf_num(box[1]), pdf_num(box[2]), pdf_num(box[3]));
    // Each contour is a polygon of straight lines, closed by h. A single f after the last contour
    // fills them together; filling one by one would paint over the counters of letters such as
    // "o". The horizontal shift has to be applied here just as in the box.
    for (const script::Contour& contour : g.contours) {
        if (contour.empty()) continue;
        for (std::size_t i = 0; i < contour.size(); ++i) {
            fmt::format_to(std::back_inserter(proc), "{} {} {}\n",
                           pdf_num((contour[i].x + shift) * 1000), pdf_num(contour[i].y * 1000),
                           i == 0 ? "m" : "l");
        }
        proc += "h\n";
    }
    proc += "f\n";
    return std::optional<GlyphProc>{GlyphProc{std::move(proc), width}};
}

// The Part's rule: the first face with every character (with the outlines read for the test,
// so that they are not read again), else the first face.
std::pair<const Face*, std::vector<Outline>> pick(const std::vector<const Face*>& faces,
                                                  std::span<const char32_t> wanted) {
    // The list must not be empty, because the last line takes its front. type3_faces guarantees
    // that by appending an Inter face.
    for (const Face* f : faces) {
        std::vector<Outline> outlines;
        outlines.reserve(wanted.size());
        for (char32_t c : wanted) {
            outlines.push_back(script::japanese_glyph_from(*f, c));
            if (!outlines.back()) break;
        }
        // The loop stops at the first failure, so a short list means a missing glyph. If the very
        // last character failed, the list has full length, which is why its last entry is checked
        // too. No wanted characters means the first face fits.
        if (outlines.size() == wanted.size() && (outlines.empty() || outlines.back())) {
            return {f, std::move(outlines)};
        }
    }
    // No face has everything. The empty outline list makes make_glyphs read the glyphs itself and
    // report the first character this face lacks.
    return {faces.front(), {}};
}

// The glyphs of `wanted`, from `outlines` when they were read already.
Result<std::vector<Type3Glyph>> make_glyphs(const Face& face, std::span<const char32_t> wanted,
                                            const std::vector<Outline>& outlines = {}) {
    std::vector<Type3Glyph> glyphs;
    glyphs.reserve(wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        // Equal lengths are the sign that pick read the outlines for this same list in this same
        // order; otherwise each glyph is read now.
        auto g = outlines.size() == wanted.size() ? glyph_from(face, wanted[i], outlines[i])
                                                  : type3_glyph(face, wanted[i]);
        if (!g) return std::unexpected(std::move(g).error());
        if (!*g) return std::unexpected(no_glyph_for(face, wanted[i]));
        // Codes run from 1 to 240 and start again: glyph 239 gets 240 and glyph 240 gets 1. This
        // matches the chunks of 240 that type3_font asks write_type3_glyphs for, and fits one
        // byte.
        glyphs.push_back(Type3Glyph{std::move((*g)->proc), (*g)->width, wanted[i],
                                    static_cast<std::uint8_t>(i % 240 + 1)});
    }
    return glyphs;
}

// A new unfiltered stream object holding `text`, with its /Length.
quorvant_cos::ObjRef add_unfiltered(Document& doc, std::string_view text) {
    Dict d;
    d.set("Length", Object(static_cast<std::int64_t>(text.size())));
    return doc.add(Object(quorvant_cos::Stream::from_raw(
        std::move(d), std::vector<std::uint8_t>(text.begin(), text.end()))));
}

// Guards the optional that faces_override returns. It is not recursive, so nothing that holds it
// may call fallback_faces.
std::mutex faces_lock;
// Hands out a reference to shared state, so the caller must hold faces_lock for as long as it uses
// it. An unset value means the normal document faces; a set but empty list means there are none.
std::optional<std::vector<const Face*>>& faces_override() {
    static std::optional<std::vector<const Face*>> faces;
    return faces;
}

// Limit on the distinct XObjects, images included, that drop_unused_fallback_fonts follows. Beyond
// it the page is left as it is.
constexpr std::size_t kMaxForms = 4096;

}  // namespace

// ---- Source font ----

Result<std::vector<Op>> source_show(const Metrics& font, std::string_view text, double size,
                                    double space, double char_spacing, double word_spacing) {
    // When the font draws everything, one Tj is enough and the viewer applies character and word
    // spacing itself.
    if (auto whole = encode_whole(font, text)) return std::vector<Op>{show(std::move(*whole))};
    // TJ numbers are thousandths of the font size and are subtracted from the position, hence the
    // minus. The spacings are lengths and are divided by the size first. With space 0.25, size 10
    // and word spacing 1 the result is -350, a move of 3.5 to the right.
    const double h = -(space + (char_spacing + word_spacing) / size) * 1000.0;
    // A size of zero makes the division infinite or NaN, which can't be written as a PDF number.
    if (!std::isfinite(h)) return fallback_error(messages::kSpaceInvalid);
    std::vector<Op> out;
    const auto parts = pieces(text);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // One displacement for each space, even next to an empty piece, so "a  b" gives a, two
        // moves, then b, and leading or trailing spaces keep their width.
        if (i > 0) out.push_back(op_of("TJ", {Object(Array{interp::content_number(h)})}));
        if (parts[i].empty()) continue;
        auto codes = font.encode(parts[i]);
        if (!codes) return fallback_error(messages::kSourceCannotShow);
        out.push_back(show(std::move(*codes)));
    }
    return out;
}

// Has to take the same branch as source_show for the same arguments, or the measured width would
// differ from the shown one. It can't fail: a piece the font doesn't encode adds nothing, so
// source_encodes should be asked first where that matters.
double source_width(const Metrics& font, std::string_view text, double size, double space,
                    double char_spacing, double word_spacing) {
    if (auto whole = encode_whole(font, text)) {
        return codes_width(font, *whole, size, char_spacing, word_spacing, true);
    }
    double sum = -0.0;
    for (std::string_view piece : pieces(text)) {
        if (auto codes = font.encode(piece)) {
            sum += codes_width(font, *codes, size, char_spacing, word_spacing, false);
        }
    }
    const auto spaces = static_cast<double>(std::count(text.begin(), text.end(), ' '));
    // The same distance as the TJ number in source_show: with size 10, space 0.25 and word spacing
    // 1 each space adds 3.5.
    return sum + spaces * (size * space + char_spacing + word_spacing);
}

// The width of a space in em, from the best source at hand: the font's own drawn space, then that
// of another font in the resources with the same name behind its subset tag, since one typeface is
// often embedded as several subsets. If neither has one, a third of an em is assumed.
double source_space(const Document& doc, const Dict& fonts, const Metrics& font) {
    const auto space_of = [](const Metrics& m) { return drawn_space(m); };
    if (auto own = space_of(font)) return *own;
    const std::string_view base = after_plus(font.name);
    for (const auto& [key, value] : fonts) {
        const auto d = dict_of(doc, value);
        if (!d) continue;
        const Metrics sibling = Metrics::from_dict(doc, *d);
        if (after_plus(sibling.name) != base) continue;
        if (auto w = space_of(sibling)) return *w;
    }
    return 0.33;
}

// Spaces are left out of the test because source_show can replace them by displacements. True here
// means its message about text the font cannot show won't come up.
bool source_encodes(const Metrics& font, std::string_view text) {
    for (std::string_view piece : pieces(text)) {
        if (!font.encode(piece)) return false;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> source_program(const Document& doc, const Dict& fonts,
                                                        std::string_view name) {
    const Object* entry = fonts.get(name);
    if (entry == nullptr) return std::nullopt;
    const auto d = dict_of(doc, *entry);
    if (!d) return std::nullopt;
    const Metrics m = Metrics::from_dict(doc, *d);
    // A subset holds only the glyphs its own document needed, so its program can't be relied on
    // for new text.
    if (subset_name(m.name)) return std::nullopt;
    auto program = quorvant_fonts::pdf::embedded_sfnt(doc, *d);
    if (!program) return std::nullopt;
    if (!quorvant_fonts::embedding::validate(*program)) return std::nullopt;
    return program;
}

namespace {

// Drops everything up to the first plus, whatever it looks like.
std::string_view without_tag(std::string_view name) {
    if (const auto plus = name.find('+'); plus != std::string_view::npos)
        name.remove_prefix(plus + 1);
    return name;
}

// TeX's Computer Modern and European Computer Modern faces are named by a short upper-case
// code and a design size ("CMR10", "CMBX12", "SFSS1000"): the code says roman, sans or
// typewriter where no word in the name does.
std::optional<added::types::Family> tex_family(std::string_view name) {
    using added::types::Family;
    name = without_tag(name);
    std::string_view code;
    if (name.starts_with("CM") || name.starts_with("SF")) {
        code = name;
        // Cuts off the design size: "CMR10" leaves "CMR" and "SFBX1200" leaves "SFBX".
        while (!code.empty() && std::isdigit(static_cast<unsigned char>(code.back())))
            code.remove_suffix(1);
        // A name without digits at the end is not of this form, and "CM10" has no letters left
        // after the prefix to judge by. The check for capitals then refuses ordinary names such as
        // "CMSans10".
        if (code.size() == name.size() || code.size() < 3) return std::nullopt;
        if (!std::all_of(code.begin(), code.end(),
                         [](char c) { return c >= 'A' && c <= 'Z'; }))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    const std::string_view rest = code.substr(2);
    // The letters after the prefix decide: "CMSS10" gives SS and Helvetica, "CMTT10" gives TT and
    // Courier, and "CMR10" gives R, which falls through to Times.
    if (rest.starts_with("SS") || rest.starts_with("SX") || rest.starts_with("SI"))
        return Family::Helvetica;
    if (rest.find("TT") != std::string_view::npos || rest == "IT" || rest == "ST" ||
        rest == "TCSC" || rest == "VTT")
        return Family::Courier;
    return Family::Times;
}

// Bold TeX faces: "CMBX10", "CMB10", "CMSSBX10", "SFBX1200", "CMMIB10", "CMBSY10".
bool tex_bold(std::string_view name) {
    name = without_tag(name);
    // Besides keeping ordinary names out, this ensures at least three characters, so the cut of
    // two below is always within the name. The design size stays on the end, which doesn't disturb
    // tests for a prefix or a part.
    if (!tex_family(name)) return false;
    const std::string_view code = name.substr(2);
    return code.starts_with("B") || code.find("BX") != std::string_view::npos ||
           code.starts_with("MIB");
}

} // namespace

added::types::Family source_family(std::string_view name) {
    using added::types::Family;
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const auto any = [&](std::initializer_list<std::string_view> words) {
        return std::any_of(words.begin(), words.end(),
                           [&](std::string_view w) { return lower.find(w) != std::string::npos; });
    };
    // Comes before the word tests because these short codes contain none of the words.
    if (auto tex = tex_family(name)) return *tex;
    // URW's clones of the standard fonts: Nimbus Roman No9 L, Nimbus Sans L, Nimbus Mono L.
    if (any({"nimbusrom"})) return Family::Times;
    // Typewriter words come before "sans", so that "DejaVuSansMono" is Courier and not Helvetica.
    // "nimbusmon" is listed as well because "NimbusMonL" doesn't contain "mono".
    if (any({"courier", "mono", "nimbusmon", "typewriter", "consolas", "menlo", "monaco", "lucida console"}))
        return Family::Courier;
    // Must come before "serif", or a name like "SansSerif" would end up as Times.
    if (any({"sans"})) return Family::Helvetica;
    if (any({"times"})) return Family::Times;
    if (any({"serif", "roman", "mincho", "cambria", "georgia", "palatino", "garamond"}))
        return Family::Times;
    return Family::Helvetica;
}

bool source_bold(bool bold, std::string_view name) {
    if (bold) return true;
    if (tex_bold(name)) return true;
    if (const auto plus = name.find('+'); plus != std::string_view::npos)
        name.remove_prefix(plus + 1);
    // "Medi" marks the bold weight in names such as "NimbusRomNo9L-Medi", while "Medium" doesn't
    // count. The search goes on after a "Medium", since a later "Medi" may still stand alone.
    // Upper and lower case matter here.
    for (std::size_t at = name.find("Medi"); at != std::string_view::npos;
         at = name.find("Medi", at + 1)) {
        if (name.substr(at + 4, 2) != "um") return true;
    }
    return false;
}

// ---- Type 3 fallback ----

std::vector<const Face*> fallback_faces() {
    // Returns a copy made under the lock, so a caller can keep using its list while another thread
    // changes the override.
    std::lock_guard guard(faces_lock);
    if (faces_override()) return *faces_override();
    return quorvant_fonts::morvo::document_faces();
}

// The override holds for the whole process, not just for this thread. The earlier value is kept
// and restored by the destructor, so nested objects have to be destroyed in reverse order, as
// scopes do by themselves.
ScopedFaces::ScopedFaces(std::vector<const Face*> faces) {
    std::lock_guard guard(faces_lock);
    previous_ = faces_override();
    faces_override() = std::move(faces);
}

ScopedFaces::~ScopedFaces() {
    std::lock_guard guard(faces_lock);
    faces_override() = std::move(previous_);
}

// True as soon as one character has no WinAnsi byte. Tabs are excused, and empty text needs no
// fallback.
bool needs_type3(std::string_view text) {
    return chars::any_of(text, [](char32_t c) {
        return c != U'\t' && !quorvant_fonts::win_ansi_byte(c).has_value();
    });
}

// Lists the candidate faces in order of preference. Text with Hebrew is refused early, with a
// message of its own, when it carries points or when no listed face covers Hebrew.
Result<std::vector<const Face*>> type3_faces(std::string_view text, bool bold) {
    std::vector<const Face*> faces = fallback_faces();
    if (chars::any_of(text, in_hebrew)) {
        if (chars::any_of(text, hebrew_point)) return fallback_error(messages::kNiqqud);
        if (std::none_of(faces.begin(), faces.end(),
                         [](const Face* f) { return covers_hebrew(*f); })) {
            return fallback_error(messages::kNoHebrewFont);
        }
    }
    // Inter goes last, so the document faces are tried before it, and the list is never empty,
    // which pick depends on. The bold flag affects only this entry.
    faces.push_back(bold ? &quorvant_fonts::morvo::INTER_SEMIBOLD_FACE
                         : &quorvant_fonts::morvo::INTER_REGULAR_FACE);
    return faces;
}

// PDF numbers have no exponent form, so fixed notation is used. Whole values get no decimals,
// others up to four without trailing zeros: 12.5 stays "12.5" and 0.00001 becomes "0".
std::string pdf_num(double x) {
    if (x - std::trunc(x) == 0.0) return fmt::format("{:.0f}", x);
    std::string s = fmt::format("{:.4f}", x);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

Result<std::optional<GlyphProc>> type3_glyph(const Face& face, char32_t c) {
    return glyph_from(face, c, script::japanese_glyph_from(face, c));
}

// Expects the codes within each chunk to run 1, 2, 3 and so on, because /Differences and /Widths
// go by position from code 1. It adds objects to the document but puts the fonts themselves only
// into the given dictionary, which the caller has to store.
Type3Fallback write_type3_glyphs(Document& doc, Dict& fonts, const Face& face,
                                 std::span<const Type3Glyph> glyphs, std::size_t per_font) {
    // At least 1, or the loop would never advance, and at most 240, the highest code make_glyphs
    // gives out.
    per_font = std::clamp<std::size_t>(per_font, 1, 240);
    const auto [font_name, base] = font_names(face);
    Type3Fallback out;
    out.family = std::string(face.family);
    std::string font_id = fmt::format("{}-{}", face.family, face.style);
    std::erase(font_id, ' ');
    for (std::size_t start = 0; start < glyphs.size(); start += per_font) {
        const auto chunk = glyphs.subspan(start, std::min(per_font, glyphs.size() - start));
        // The index this chunk's resource name will have once it is pushed at the end of the
        // round; codes refer to the font by it.
        const std::size_t k = out.names.size();
        Dict procs;
        // The leading 1 is the code of the first name that follows; each further name takes the
        // next code.
        Array differences{Object(1)};
        Array widths;
        // The ToUnicode map turns the one-byte codes back into characters, so that the text can
        // still be searched and copied.
        std::string cmap =
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CMapType 2 def\n"
            "1 begincodespacerange\n<01> <FF>\nendcodespacerange\n";
        fmt::format_to(std::back_inserter(cmap), "{} beginbfchar\n", chunk.size());
        for (const Type3Glyph& g : chunk) {
            out.codes[g.ch] = {k, g.code};
            out.widths.emplace_back(g.ch, g.width);
            // The same name has to go into /CharProcs and /Differences, since that is the only
            // link from a code to its procedure.
            const std::string name = fmt::format("g{:02X}", g.code);
            procs.set(name, Object(add_unfiltered(doc, g.proc)));
            differences.push_back(Object::name(name));
            // /Widths is in glyph units, rounded to whole ones, while out.widths keeps the exact
            // width in em.
            widths.push_back(Object::real(std::round(g.width * 1000)));
            fmt::format_to(std::back_inserter(cmap), "<{:02X}> <{}>\n", g.code, utf16_hex(g.ch));
        }
        cmap += "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        const auto to_unicode = add_unfiltered(doc, cmap);
        Dict descriptor;
        descriptor.set("Type", Object::name("FontDescriptor"));
        descriptor.set("FontName", Object::name(font_id));
        descriptor.set("FontFamily", Object::string(std::string(face.family)));
        const bool mincho = face.family.find("Mincho") != std::string_view::npos;
        // Flag value 4 means symbolic, for a font with its own encoding, and 2 more means serif.
        descriptor.set("Flags", Object(mincho ? 6 : 4));
        descriptor.set("ItalicAngle", Object(0));
        const auto descriptor_ref = doc.add(Object(std::move(descriptor)));
        Dict encoding;
        encoding.set("Type", Object::name("Encoding"));
        encoding.set("Differences", Object(std::move(differences)));
        Dict font;
        font.set("Type", Object::name("Font"));
        font.set("Subtype", Object::name("Type3"));
        font.set("Name", Object::name(font_name));
        font.set("FontDescriptor", Object(descriptor_ref));
        font.set("FontBBox", Object(Array{Object(0), Object(-300), Object(1000), Object(1000)}));
        font.set("FontMatrix", Object(Array{Object::real(0.001), Object(0), Object(0),
                                            Object::real(0.001), Object(0), Object(0)}));
        font.set("FirstChar", Object(1));
        font.set("LastChar", Object(static_cast<std::int64_t>(chunk.size())));
        font.set("Widths", Object(std::move(widths)));
        font.set("Encoding", Object(std::move(encoding)));
        font.set("CharProcs", Object(std::move(procs)));
        font.set("ToUnicode", Object(to_unicode));
        // Earlier chunks are already in the dictionary, so each one gets a fresh name: QVJp, then
        // QVJp1.
        std::string resource = free_name(fonts, base);
        fonts.set(resource, Object(std::move(font)));
        out.names.push_back(std::move(resource));
    }
    return out;
}

Result<Type3Fallback> type3_font(Document& doc, Dict& fonts, std::string_view text, bool bold) {
    auto faces = type3_faces(text, bold);
    if (!faces) return std::unexpected(std::move(faces).error());
    const std::vector<char32_t> wanted = distinct(text);
    if (wanted.empty()) return fallback_error(messages::kEmptyText);

    // A Hebrew face, when the text needs one, draws the characters it has; the others come
    // from the face the general rule picks for them. Both go into one fallback.
    const Face* hebrew = nullptr;
    if (std::any_of(wanted.begin(), wanted.end(), in_hebrew)) {
        const auto it = std::find_if(faces->begin(), faces->end(),
                                     [](const Face* f) { return covers_hebrew(*f); });
        if (it != faces->end()) hebrew = *it;
    }
    std::vector<char32_t> own;
    std::vector<char32_t> rest;
    // Splits the characters in two without overlap. Without a Hebrew face, all of them go to the
    // second list.
    for (char32_t c : wanted) {
        (hebrew != nullptr && has_glyph(*hebrew, c) ? own : rest).push_back(c);
    }
    std::vector<Type3Glyph> own_glyphs;
    if (!own.empty()) {
        auto made = make_glyphs(*hebrew, own);
        if (!made) return std::unexpected(std::move(made).error());
        own_glyphs = std::move(*made);
    }
    const Face* face = nullptr;
    std::vector<Outline> outlines;
    // When nothing is left over the face stays null, and both steps below that depend on it are
    // skipped.
    if (!rest.empty()) std::tie(face, outlines) = pick(*faces, rest);
    std::vector<Type3Glyph> rest_glyphs;
    if (face != nullptr) {
        auto made = make_glyphs(*face, rest, outlines);
        if (!made) return std::unexpected(std::move(made).error());
        rest_glyphs = std::move(*made);
    }

    // Every glyph is made: only now is anything written.
    Type3Fallback out;
    if (!own_glyphs.empty()) out = write_type3_glyphs(doc, fonts, *hebrew, own_glyphs, 240);
    if (face != nullptr) {
        Type3Fallback more = write_type3_glyphs(doc, fonts, *face, rest_glyphs, 240);
        if (out.names.empty()) return more;
        // The second fallback numbers its fonts from 0, so its indices move up by the fonts
        // already there: after one Hebrew font, its font 0 becomes 1. No code entry is
        // overwritten, because the two lists share no character.
        const std::size_t offset = out.names.size();
        for (auto& n : more.names) out.names.push_back(std::move(n));
        for (auto& w : more.widths) out.widths.push_back(w);
        for (const auto& [c, at] : more.codes) out.codes[c] = {at.first + offset, at.second};
    }
    return out;
}

// Gives runs of resource name and code bytes, in text order, with neighbours from the same font
// joined. Any character without a code makes the whole result empty, so text is never shown with
// gaps. Empty text is a success with no runs.
std::optional<std::vector<std::pair<std::string, std::string>>> type3_encode(
    const Type3Fallback& fallback, std::string_view text) {
    std::vector<std::pair<std::string, std::string>> runs;
    if (text.empty()) return runs;
    if (fallback.codes.empty()) return std::nullopt;
    std::vector<std::pair<std::size_t, std::string>> numbered;
    for (char32_t c : chars::decode(text).chars) {
        const auto it = fallback.codes.find(c);
        if (it == fallback.codes.end()) return std::nullopt;
        const auto [font, code] = it->second;
        if (numbered.empty() || numbered.back().first != font) numbered.emplace_back(font, "");
        numbered.back().second.push_back(static_cast<char>(code));
    }
    for (auto& [font, bytes] : numbered) {
        if (font >= fallback.names.size()) return std::nullopt;
        runs.emplace_back(fallback.names[font], std::move(bytes));
    }
    return runs;
}

// Removes a font only after every stream that could select it by the page's resource names has
// been read. Wherever that can't be established, the function returns without changing anything,
// because a font too many does less harm than a missing one.
void drop_unused_fallback_fonts(Document& doc, std::uint64_t page) {
    auto record = lines::page_dict(doc, page);
    if (!record) return;
    const auto page_object = doc.get(record->id.num);
    const Dict* own = page_object ? page_object->as_dict() : nullptr;
    if (own == nullptr) return;
    const Object* res_entry = own->get("Resources");
    // Works only on resources written in the page object itself. Inherited ones may serve other
    // pages, whose content isn't read here.
    if (res_entry == nullptr || res_entry->as_dict() == nullptr) return;
    Dict resources = *res_entry->as_dict();
    const Object* font_entry = resources.get("Font");
    if (font_entry == nullptr) return;
    auto fonts = doc.dict(*font_entry);
    if (!fonts) return;

    std::vector<std::string> fallback;
    std::vector<Object> content;
    for (const auto& [key, value] : *fonts) {
        const auto d = doc.dict(value);
        if (!d) continue;
        if (is_type3_fallback(*d)) {
            fallback.push_back(key);
        } else if (d->name("Subtype") == std::optional<std::string_view>("Type3") &&
                   d->get("Resources") == nullptr) {
            // Its glyph procedures select fonts from the page's resources.
            if (const Object* p = d->get("CharProcs")) {
                if (const auto procs = doc.dict(*p)) {
                    for (const auto& [name, proc] : *procs) content.push_back(proc);
                }
            }
        }
    }
    if (fallback.empty()) return;

    // /Contents can be one stream or an array of them. Anything that turns out not to be a stream
    // when resolved below ends the function unchanged.
    if (const Object* c = own->get("Contents")) {
        if (const Array* items = c->as_array()) {
            content.insert(content.end(), items->begin(), items->end());
        } else {
            content.push_back(*c);
        }
    }
    std::vector<Dict> work{resources};
    std::set<quorvant_cos::ObjRef> visited;
    while (!work.empty()) {
        const Dict current = std::move(work.back());
        work.pop_back();
        const Object* x = current.get("XObject");
        const auto xobjects = x ? doc.dict(*x) : std::nullopt;
        if (!xobjects) continue;
        for (const auto& [name, value] : *xobjects) {
            const auto ref = value.as_ref();
            // Forms can refer to each other in a circle or appear in several places; each
            // reference is followed only once.
            if (!ref || !visited.insert(*ref).second) continue;
            if (visited.size() > kMaxForms) return;
            const auto form = doc.resolve(value);
            const auto* stream = form->as_stream();
            if (stream == nullptr ||
                stream->dict.name("Subtype") != std::optional<std::string_view>("Form")) {
                continue;
            }
            // A form with its own resources looks up its font names there, so its content can't
            // use the page's fonts and only its nested XObjects are followed. A form without any
            // falls back on the page's resources, so its content has to be read too.
            const Object* form_res = stream->dict.get("Resources");
            const auto form_dict = form_res ? doc.dict(*form_res) : std::nullopt;
            if (form_dict) {
                work.push_back(*form_dict);
            } else {
                content.push_back(value);
            }
        }
    }

    // One allowance for every stream: a page full of compressed bombs stops here, unchanged.
    quorvant_cos::budget::DecodeBudget budget;
    std::set<std::string, std::less<>> used;
    for (const Object& item : content) {
        const auto resolved = doc.resolve(item);
        const auto* stream = resolved->as_stream();
        if (stream == nullptr) return;
        auto data = budget.charge(*stream, SIZE_MAX,
                                  &quorvant_cos::Stream::decoded_strict_within_counted);
        // A stream that can't be decoded within the allowance might select any of the fonts, so
        // none is removed.
        if (!data) return;
        const auto parsed = quorvant_content::parse_pieces(*data, {});
        for (const Op& op : parsed.ops) {
            // Tf takes the font's resource name as its first operand, and it is the only operator
            // looked at here. An unused font is thus one that is never named by a Tf in the
            // streams gathered above.
            if (op.name != "Tf" || op.operands.empty()) continue;
            if (auto n = op.operands[0].as_name()) used.emplace(*n);
        }
    }
    bool changed = false;
    for (const std::string& name : fallback) {
        if (used.contains(name)) continue;
        fonts->remove(name);
        changed = true;
    }
    if (!changed) return;
    // The shortened copy is written straight into the page's resources. If /Font was a reference
    // to a dictionary shared with other pages, that dictionary stays as it was.
    resources.set("Font", Object(std::move(*fonts)));
    (void)doc.update_dict(record->id.num, record->id.generation,
                          [&](Dict& d) { d.set("Resources", Object(std::move(resources))); });
}

EditError no_glyph_for(const Face& face, char32_t c) {
    // Without document faces only Inter is left to try, and naming it as the face that lacks a
    // Japanese character would mislead; the message says that a Japanese font is missing instead.
    if (in_japanese(c) && fallback_faces().empty()) {
        return EditError::message_of(messages::kNoJapaneseFont);
    }
    std::string ch;
    quorvant_core::utf8::append(ch, c);
    return EditError::message_of(fmt::format(fmt::runtime(messages::kNoGlyphFor), face.family, ch,
                                             static_cast<std::uint32_t>(c)));
}

// Names the first character that is neither white space nor in WinAnsi, as that is the one that
// made a fallback necessary. Japanese text gets the general message at once, and so does text in
// which no such character is found.
EditError no_fallback_font(std::string_view text) {
    if (chars::any_of(text, in_japanese)) return EditError::message_of(messages::kNoJapaneseFont);
    for (char32_t c : chars::decode(text).chars) {
        if (interp::is_white(c) || quorvant_fonts::win_ansi_byte(c)) continue;
        std::string ch;
        quorvant_core::utf8::append(ch, c);
        return EditError::message_of(fmt::format(fmt::runtime(messages::kNoFallbackFor), ch,
                                                 static_cast<std::uint32_t>(c)));
    }
    return EditError::message_of(messages::kNoJapaneseFont);
}

}  // namespace quorvant_edit::text::fallback
