#pragma once
// The text extraction device: the drawing target that the page rasteriser's content interpreter
// drives when a page's text is wanted instead of its pixels, and the assembly of the recorded
// glyphs into the page's text layer.
//
// How the interpreter feeds the device, in operator order (page content first, then the chosen
// annotation appearance forms):
// - every drawn glyph: `draw_glyph` once (text rendering mode 3: DrawMode::Invisible; mode 7:
//   DrawMode::ClipOnly; modes 2 and 6 of outline glyphs: twice, Fill then Stroke; Type 3 glyphs
//   always once); glyphs of optional content that is off are not drawn at all;
// - BMC: `begin_marked_content(tag, nullopt)`; BDC: `begin_marked_content(tag, mcid)` with the
//   /MCID of the property list when it is an integer, then, when the property list (inline or
//   from /Properties) has /ActualText as a string, `actual_text(raw string bytes)`;
// - EMC: `end_marked_content()`;
// - every filled or stroked path: `draw_path` with its bounds, when the filter asks for drawings;
// - everything else (images, shadings, clips, groups, masks) is not passed on.
// After the whole page, `finish_page` closes an open replacement span and orders the glyphs.

#include "quorvant_core/result.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_render/text/recorded_glyph.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_render::text {

// What the caller wants left out of a page's text; the default excludes nothing.
struct TextFilter {
    std::set<std::int32_t> excluded_mcids;
    bool exclude_tables = false;
    bool exclude_code = false;
    // Marked content tagged "Figure", and every glyph drawn invisibly (rendering mode 3).
    bool exclude_images = false;
    // Not an exclusion: also keep the bounds of the paths the page fills and strokes
    // (PageText::drawings), for readers that look for figures.
    bool drawings = false;
};

} // namespace quorvant_render::text

namespace quorvant_render::text::device {

// An affine matrix in the PDF row-vector convention (ISO 32000-1 §8.3.3): a point (x, y) maps to
// (a·x + c·y + e, b·x + d·y + f).
struct Matrix {
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;
};

enum class DrawMode { Fill, Stroke, Invisible, ClipOnly };

enum class GlyphKind {
    Type3,
    Type1,    // simple Type 1 (outline) font
    TrueType, // simple TrueType font
    Cid,      // CID-keyed font
};

// What the interpreter knows of one drawn glyph.
struct DrawnGlyph {
    GlyphKind kind = GlyphKind::Type1;
    // The interpreter's Unicode mapping: none, one character or a string (UTF-8).
    std::optional<std::string> unicode;
    // A CID-keyed font whose encoding writes vertically.
    bool vertical = false;
    // Type 3 only: the character code and the first entry of the font matrix.
    std::uint32_t code = 0;
    float font_matrix_a = 0.001f;
    // The advance as the font states it: Type 3, the /Widths entry for the code or the default
    // width (Type 3 glyph space); otherwise in glyph units (1/1000 of the text size): Type 1,
    // the width the font reports (none when it has none); TrueType, the glyph's width; CID, the
    // advance of the code.
    std::optional<double> width;
    // Width of the bounding box of the glyph's outline, in glyph units.
    double outline_width = 0.0;
};

// One /ActualText replacement.
struct Replaced {
    std::optional<std::size_t> glyph; // index in the device's glyph list, none if invisible
    std::string text;
    std::vector<std::pair<std::string, Rect>> sources; // replaced visible glyphs, drawing order
};

class TextDevice {
  public:
    explicit TextDevice(TextFilter filter = {});

    // The glyph transform maps glyph units (1/1000 of the text size) into text rendering space
    // and `transform` maps that onto the page in y-down display space; the glyph transform is
    // applied first. An interpreter whose glyph matrix maps units of one em scales it by 0.001.
    void draw_glyph(const DrawnGlyph& glyph, const Matrix& transform, const Matrix& glyph_transform,
                    DrawMode mode);
    void begin_marked_content(std::string_view tag, std::optional<std::int32_t> mcid);
    // Raw bytes of the /ActualText string of the sequence just begun (a PDF text string).
    void actual_text(std::string_view bytes);
    void end_marked_content();
    // A filled or stroked path's bounds in display space; kept when the filter asks for
    // drawings, up to kMaxDrawings a page.
    void draw_path(const Rect& bounds);
    // Closes an open /ActualText span as if its EMC had come.
    void end_actual_text();

    const std::vector<RecordedGlyph>& glyphs() const { return glyphs_; }
    const std::vector<Replaced>& replaced() const { return replaced_; }
    bool page_mixed() const { return page_mixed_; }
    std::uint32_t depth() const { return depth_; }

    // Hands over the recorded lists; the device is empty afterwards.
    std::vector<RecordedGlyph> take_glyphs() { return std::move(glyphs_); }
    std::vector<Replaced> take_replaced() { return std::move(replaced_); }
    std::vector<Rect> take_drawings() { return std::move(drawings_); }

    // Paths kept at most for one page; a page of more (a scanned map traced as vectors) keeps
    // its first ones.
    static constexpr std::size_t kMaxDrawings = 65'536;

  private:
    struct Span {
        std::string text;
        std::uint32_t depth = 0;
        std::vector<RecordedGlyph> glyphs;
    };

    std::optional<std::uint32_t> suppressed_from_;
    std::vector<RecordedGlyph> glyphs_;
    std::vector<Replaced> replaced_;
    std::vector<Rect> drawings_;
    std::optional<Span> open_span_;
    TextFilter filter_;
    std::uint32_t depth_ = 0;
    bool span_mixed_ = false;
    bool page_mixed_ = false;
};

// The single glyph that stands for a run of recorded glyphs under one text, or none when the
// run does not lie on one line of one direction.
std::optional<RecordedGlyph> merge(const std::vector<RecordedGlyph>& glyphs, std::string text);

// Whether QUORVANT_TEXT_DEBUG is set (read once per process; safe from any thread).
bool text_debug();

// Decodes a PDF text string (ISO 32000-1 §7.9.2.2): UTF-16BE after FE FF, UTF-8 after EF BB BF,
// bytes that are valid UTF-8 with non-ASCII characters as such, otherwise PDFDocEncoding; a
// leading U+FEFF is dropped. Never fails.
std::string pdf_text_string(std::string_view bytes);

// The page's display size in points: media box clipped by the crop box (each as x0, y0, x1,
// y1 in any corner order), A4 when degenerate, times /UserUnit, swapped for /Rotate 90 or 270.
Point display_size(const Rect& media_box, const std::optional<Rect>& crop_box, float user_unit,
                   int rotate);

// Glyphs drawn outside an /ActualText span that repeat, at the same place and with the same
// texts, the glyphs a span replaced receive the same replacement. Bounded work per page.
std::vector<RecordedGlyph> apply_replacements(std::vector<RecordedGlyph> glyphs,
                                              const std::vector<Replaced>& replaced);

// A spacing accent (U+00A8 diaeresis, U+00B4 acute, U+02C7 caron, ...) drawn over or under
// the letter just before or after it, as typesetters without precomposed letters draw accented
// ones, joins that letter as its combining mark: the letter reads as the composed character
// where Unicode has one ("u" + "\u00A8" -> "\u00FC"), otherwise as letter and mark. The
// accent's glyph is dropped; an accent that overlaps no letter stays as it is.
std::vector<RecordedGlyph> compose_accents(std::vector<RecordedGlyph> glyphs);

// The last steps of a page's text extraction, after the interpreter has walked the page and its
// annotations over `device`: closes an open span, gives repeated drawings of replaced text the
// same replacement, refuses a page whose replacement spans mixed included and excluded content,
// and orders the glyphs. `width` and `height` are the display size.
quorvant_core::Result<PageText, std::string> finish_page(TextDevice&& device, float width,
                                                         float height);

inline constexpr std::string_view kPageUnreadable = "the page could not be read";
inline constexpr std::string_view kMixedSpan =
    "a replacement text span mixes included and excluded content; disable the exclusions to "
    "count this page";

} // namespace quorvant_render::text::device
