#pragma once
// Showing new text in a page's own font, the program's own Type 3 fallback fonts built from
// compiled-in glyph outlines, and the font and paint comparisons that joining runs into lines
// and grouping lines use.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_edit/added/types.hpp"
#include "quorvant_edit/text/interp.hpp"
#include "quorvant_edit/types.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"

namespace quorvant_fonts::morvo {
struct MorvoFont;
}  // namespace quorvant_fonts::morvo

namespace quorvant_edit::text {
struct TextLine;
}  // namespace quorvant_edit::text

namespace quorvant_edit::text::fallback {

// A Type 3 font whose /Name, read from the dictionary itself without resolving, is QVLatin,
// QVHebrew or QVJapanese.
bool is_type3_fallback(const quorvant_cos::Dict& font);

// Whether two BaseFont names name the same font once a subset tag (six capitals and "+") is
// dropped from each; empty names are never the same.
bool same_base_font(std::string_view a, std::string_view b);

// Whether text shown with `state` is painted like the line's first run as far as the stroke and
// the rendering mode go: fill-only text matches whatever its stroke settings, stroked and filled
// text never match, and invisible or clipping modes match any mode.
bool same_paint(const TextLine& line, const interp::Ts& state);

using quorvant_cos::document::Document;
using quorvant_fonts::pdf::Metrics;
using Face = quorvant_fonts::morvo::MorvoFont;

// ---- The source font: the font the old text selected ----

// The operators that show `text` in the font once it is selected: one Tj when the whole text
// encodes, else word by word with each space a TJ displacement of one space advance (`space` in
// em, with the character and word spacing), for fonts that have no space glyph.
Result<std::vector<interp::Op>> source_show(const Metrics& font, std::string_view text,
                                            double size, double space, double char_spacing,
                                            double word_spacing);
// The advance of `text` as source_show shows it, in text space before horizontal scaling. A
// piece between spaces the font cannot encode counts 0.
double source_width(const Metrics& font, std::string_view text, double size, double space,
                    double char_spacing, double word_spacing);
// The width of a space in em: the font's own, else that of a font of the same base name (subset
// tag aside) in `fonts`, else 0.33.
double source_space(const Document& doc, const quorvant_cos::Dict& fonts, const Metrics& font);
// Whether every piece of `text` between single spaces encodes in the font.
bool source_encodes(const Metrics& font, std::string_view text);
// The embedded TrueType or OpenType program of font resource `name`, when it may be reused for
// new text: not a subset, and a face the embedding checks accept.
std::optional<std::vector<std::uint8_t>> source_program(const Document& doc,
                                                        const quorvant_cos::Dict& fonts,
                                                        std::string_view name);
// The standard 14 family a font name suggests.
added::types::Family source_family(std::string_view name);
// Whether a font drawn with `bold` as its metrics read it takes its family's bold face: also
// when its name carries the weight as "Medi" (not "Medium"), the abbreviation some Times clones
// give their bold.
bool source_bold(bool bold, std::string_view name);

// ---- Type 3 fallback fonts ----

// One glyph to be written: its procedure, advance in em, character and one-byte code (1-240).
struct Type3Glyph {
    std::string proc;
    double width = 0.0;
    char32_t ch = 0;
    std::uint8_t code = 0;
};

// The fallback fonts written for one text.
struct Type3Fallback {
    // Resource names of the fonts written; font number k of `codes` is names[k].
    std::vector<std::string> names;
    // Each glyph's character and advance in em, in glyph order.
    std::vector<std::pair<char32_t, double>> widths;
    // Family of the face used (the first written when two faces were needed).
    std::string family;
    // character -> (font number, code)
    std::map<char32_t, std::pair<std::size_t, std::uint8_t>> codes;
};

// Whether some character other than tab has no WinAnsiEncoding byte.
bool needs_type3(std::string_view text);
// The faces to try for `text`: the compiled-in fallback faces, then Inter of the weight. Refuses
// Hebrew points, and Hebrew letters when no face covers Hebrew.
Result<std::vector<const Face*>> type3_faces(std::string_view text, bool bold);
// A glyph's procedure and advance (em); nothing when the face has no glyph for `c`.
struct GlyphProc {
    std::string proc;
    double width = 0.0;
};
Result<std::optional<GlyphProc>> type3_glyph(const Face& face, char32_t c);
// Builds the fallback fonts for the distinct characters of `text`, adds their objects to `doc`
// and their dictionaries to `fonts`. Nothing is added when it fails.
Result<Type3Fallback> type3_font(Document& doc, quorvant_cos::Dict& fonts, std::string_view text,
                                 bool bold);
// Writes the glyphs as fonts of at most `per_font` glyphs each (1-240); the glyphs of each font
// carry the codes 1, 2, ... in order.
Type3Fallback write_type3_glyphs(Document& doc, quorvant_cos::Dict& fonts, const Face& face,
                                 std::span<const Type3Glyph> glyphs, std::size_t per_font);
// The runs (font resource name, bytes) that show `text`; nothing when a character is missing.
std::optional<std::vector<std::pair<std::string, std::string>>> type3_encode(
    const Type3Fallback& fallback, std::string_view text);
// Removes from the page's font resources the fallback fonts no content of the page selects.
// Any doubt (resources not a direct dictionary, undecodable content, too many forms) leaves the
// page as it was.
void drop_unused_fallback_fonts(Document& doc, std::uint64_t page);
EditError no_glyph_for(const Face& face, char32_t c);
EditError no_fallback_font(std::string_view text);
// A number of a glyph procedure: whole numbers without decimals, others with at most four.
std::string pdf_num(double x);

// The compiled-in fallback faces, or the list a test put in their place.
std::vector<const Face*> fallback_faces();
// Puts `faces` in place of the compiled-in fallback faces while it lives (for tests).
class ScopedFaces {
  public:
    explicit ScopedFaces(std::vector<const Face*> faces);
    ~ScopedFaces();
    ScopedFaces(const ScopedFaces&) = delete;
    ScopedFaces& operator=(const ScopedFaces&) = delete;

  private:
    std::optional<std::vector<const Face*>> previous_;
};

}  // namespace quorvant_edit::text::fallback
