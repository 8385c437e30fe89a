#pragma once
// Preparing a paragraph that is written in several looks: the style's ranges checked and cut into
// runs of their own, the paragraph's move and wrap width, how far each run's font widths disagree
// with what was drawn, which new rows are the old ones unchanged, and the rows whose scripts
// cannot be split across runs. Everything works on one call's data.

#include "quorvant_edit/text/block_types.hpp"
#include "quorvant_edit/text/fallback.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/types.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"
#include "quorvant_fonts/source_shaping.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvant_model {
struct Page;
} // namespace quorvant_model
namespace quorvant_fonts::covering {
struct Face;
} // namespace quorvant_fonts::covering

namespace quorvant_edit::text::regions::styled {

using blocks::BlockStyle;
using blocks::RangeStyle;
using blocks::TextBlock;

// The style's ranges sorted by start (equal starts keep their order). Each must be a non-empty
// byte range of `text` on character boundaries with finite formatting (a size in (0, 14400],
// colour components in [0, 1]); they may touch but not overlap, and there are at most 1024.
// The pointers refer into `style`.
Result<std::vector<const RangeStyle*>> validated_ranges(const BlockStyle& style,
                                                        std::string_view text);

// Bytes [start, end) of the new text, drawn with the look of run line `run`.
struct Segment {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t run = 0;
    friend bool operator==(const Segment&, const Segment&) = default;
};

// What the text is written as: run lines 0 to n-1 are copies of the page's n lines, later ones
// carry a range's look; the segments in text order; for every run made from a range, that range
// and its underline choice.
struct StyledRuns {
    std::vector<TextLine> runs;
    std::vector<Segment> segments;
    std::map<std::size_t, const RangeStyle*> range_of;
    std::map<std::size_t, bool> underline_of;
};

// Cuts the text at the edited spans and at every range start and end. A piece without a range
// keeps its source line as its run unless the style asks for a standard face or bold; every other
// piece gets a run line of its own: its source line (`first` when the span names no page line)
// with the range's face, font key, size, colour, spacing and scaling. A standard face of the
// style whose weight (slant) equals the paragraph's own leaves each run its own weight (slant),
// so only the family changes; one that differs sets it for every run. The style's own size,
// colour, spacing and scaling are not applied here. `ranges` come from validated_ranges.
StyledRuns styled_runs(std::string_view text, const TextBlock& block,
                       std::span<const TextLine> page_lines, const TextLine& first,
                       const BlockStyle& style, std::span<const RangeStyle* const> ranges);

// The move and the width the paragraph wraps to.
struct Geometry {
    double dx = 0.0;
    double dy = 0.0;
    double width = 0.0;
    friend bool operator==(const Geometry&, const Geometry&) = default;
};

// Refuses paragraph-level numbers that are not finite, then a move that is not; the wrap width
// is the style's, else for a one-row or all-invisible paragraph as far as 36 units inside the
// crop box's right edge when that is wider than the paragraph, else the paragraph's; it is kept
// within [1, 14400].
Result<Geometry> paragraph_geometry(const quorvant_cos::document::Document& doc,
                                    const quorvant_model::Page& page, const TextBlock& block,
                                    const BlockStyle& style);

// The width of a space in em of one font resource, measured once per call.
class SpaceWidths {
  public:
    SpaceWidths(const quorvant_cos::document::Document& doc, const quorvant_cos::Dict& fonts)
        : doc_(doc), fonts_(fonts) {}
    double of(const std::string& key, const quorvant_fonts::pdf::Metrics& metrics);
    // The width measured earlier in the call, if any.
    std::optional<double> cached(const std::string& key) const {
        const auto it = cache_.find(key);
        return it == cache_.end() ? std::nullopt : std::optional<double>(it->second);
    }

  private:
    const quorvant_cos::document::Document& doc_;
    const quorvant_cos::Dict& fonts_;
    std::unordered_map<std::string, double> cache_;
};

// Font resource name -> what its font measures, ordered by name.
using MetricsByKey = std::map<std::string, quorvant_fonts::pdf::Metrics>;

// Per run whose font is measured: the old drawn width over the width its font gives the same
// text, kept within [0.5, 2]; 1 for runs that take a chosen face or font (and for all of them
// when the style chooses a font, or a standard face with `face_chosen`), and when the computed
// width is not positive. Runs whose font is not measured get no entry and so keep their width as
// measured.
std::map<std::size_t, double>
calibration_factors(std::span<const TextLine> runs, const MetricsByKey& metrics,
                    const std::optional<std::string>& style_font,
                    const std::map<std::size_t, const RangeStyle*>& range_of, SpaceWidths& spaces,
                    bool face_chosen = false);

// Per new row (character ranges [begin, end) of the new text): whether it is an old row
// unchanged, character for character at the same place relative to the change. Every row is
// touched when the paragraph's rows and its lines' text disagree in number.
std::vector<bool> untouched_rows(const TextBlock& block, std::string_view text,
                                 std::span<const std::pair<std::size_t, std::size_t>> rows);

// One character of the new text bound to the run it is drawn with and the font that draws it.
struct PreparedChar {
    char32_t ch = 0;
    std::size_t run = 0;
    std::string font; // resource name
    friend bool operator==(const PreparedChar&, const PreparedChar&) = default;
};

// Refuses a rewritten row holding text that needs contextual shaping or bidirectional handling
// (combining marks, Hebrew to Tibetan, Khmer, joiners and direction controls) unless the whole
// row is one run in one font. Untouched rows pass whatever they hold.
Result<void> validate_contextual_rows(std::span<const std::vector<PreparedChar>> rows,
                                      const std::vector<bool>& untouched);

// Embeds whole faces into the page's fonts during one preparation, each key at most once.
struct FontResolver {
    quorvant_cos::document::Document& document;
    quorvant_cos::Dict& font_resources;
    MetricsByKey& font_metrics;
    std::map<std::string, std::string> embedded; // key -> font resource name

    // The resource name the face was embedded under (measured into `font_metrics`); the name
    // of an earlier embedding under the same key without embedding again. `failure` is the
    // message for an embedding whose resource does not lead to a font dictionary.
    Result<std::string> embed_face(std::string key, std::span<const std::uint8_t> program,
                                   std::string_view family, std::string_view failure);
};

// The characters one compiled-in face draws as Type 3 glyphs.
struct FallbackGroup {
    std::vector<fallback::Type3Glyph> glyphs; // one per distinct character, first use first
    std::vector<std::size_t> positions;       // prepared characters it draws
    const fallback::Face* face = nullptr;     // never shared by two groups
    std::set<char32_t> characters;
};

// The new text's characters bound to fonts, and the substitute font used last (to report).
struct PreparedText {
    std::vector<PreparedChar> chars;
    std::optional<std::string> substitute;
};

// Binds every character of the segments to a font that can draw it, first match wins: the font
// the range or style names (and no other), the run's own font, a page font of the same face, a
// compiled-in face or the document's own program embedded whole, a standard 14 font, and last a
// Type 3 glyph of a compiled-in face; a Latin ligature (U+FB00–U+FB06) that only such a glyph
// would draw in a run of a chosen standard face is written as its letters. Fonts made on the way are added to `font_resources` and
// measured into `font_metrics`; the Type 3 fonts are written after the last segment. On failure
// objects already added to the document stay there, unreferenced.
struct CharacterPreparation {
    std::vector<Segment> segments;
    quorvant_cos::document::Document& document;
    std::span<const TextLine> runs;
    const TextLine& default_run; // for a segment whose run is not in `runs`
    std::string_view new_text;
    const BlockStyle& block_style;
    const std::map<std::size_t, const RangeStyle*>& run_ranges;
    quorvant_cos::Dict& font_resources;
    MetricsByKey& font_metrics;
    // Glyphs per Type 3 font, kept within [1, 240].
    std::size_t codes_per_font = 240;

    Result<PreparedText> prepare() &&;
};

// ---- Rows, their widths and shaped text ----

// A working copy of the page's fonts and what they measure.
struct PageFonts {
    quorvant_cos::Dict resources;
    MetricsByKey metrics;
};

// The page's /Font dictionary copied (empty when missing or not a dictionary), with the standard
// 14 fonts the styled runs select ("QVRange...") added; at most its first 256 entries measured,
// and the paragraph's own fonts (`source_lines`, indices into `runs`) besides. Never fails.
PageFonts page_font_metrics(const quorvant_cos::document::Document& doc,
                            const quorvant_cos::Dict& page_resources,
                            std::span<const std::size_t> source_lines,
                            std::span<const TextLine> runs);

// A piece of complex text shaped by a document's own font program, or by a covering face that
// the preparation chose for characters no font of the page has (then `program` is null).
struct ShapedSource {
    std::shared_ptr<const std::vector<std::uint8_t>> program;
    quorvant_fonts::source_shaping::ShapedRun run;
    std::string base_font;
    const quorvant_fonts::covering::Face* cover = nullptr;
};

// Shapes text that needs it with the program of the named font, else of another page font of
// the same face whose program covers the text. Nothing for text that needs no shaping. Each
// font's program is decoded once, under one allowance, and opened once for shaping, so the
// answers are those of shape_source for unchanged `fonts`, however often it is asked.
class SourceShaper {
  public:
    SourceShaper(const quorvant_cos::document::Document& doc, const quorvant_cos::Dict& fonts);
    ~SourceShaper();
    SourceShaper(const SourceShaper&) = delete;
    SourceShaper& operator=(const SourceShaper&) = delete;
    Result<std::optional<ShapedSource>> shape(std::string_view name, std::string_view text);

  private:
    struct Candidate;
    const quorvant_cos::document::Document& doc_;
    const quorvant_cos::Dict& fonts_;
    quorvant_cos::budget::DecodeBudget budget_;
    // Font resource name -> the fonts to try for it, in order.
    std::map<std::string, std::vector<std::shared_ptr<Candidate>>> candidates_;
    // Font resource name -> its program opened for shaping (null without one).
    std::map<std::string, std::shared_ptr<Candidate>> programs_;
};

// The same, asking the fonts afresh.
Result<std::optional<ShapedSource>> shape_source(const quorvant_cos::document::Document& doc,
                                                 const quorvant_cos::Dict& fonts,
                                                 std::string_view name, std::string_view text);

// What the widths of prepared characters are measured with. Referenced parts are not owned.
struct MeasureContext {
    std::span<const TextLine> runs;
    const TextLine* default_run = nullptr;
    const std::map<std::size_t, const RangeStyle*>* run_ranges = nullptr;
    const BlockStyle* style = nullptr;
    const MetricsByKey* metrics = nullptr;
    SpaceWidths* spaces = nullptr;
    const std::map<std::size_t, double>* calibration = nullptr;

    // The page-space width of the characters, each in its run's look and calibrated; shaping
    // is not applied, and characters in unmeasured fonts count 0.
    double row_width(std::span<const PreparedChar> chars) const;
    // The width with the segments that need it shaped (uncalibrated).
    Result<double> styled_width(std::span<const PreparedChar> chars, SourceShaper& shaper) const;
};

using StyledWidth = std::function<Result<double>(std::span<const PreparedChar>)>;

// Rows and, per row, the range of prepared characters it holds.
struct WrappedRows {
    std::vector<std::vector<PreparedChar>> rows;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
};

// Fills rows greedily to `width` + 0.5: white space is a piece of its own, other pieces run to
// the next white space or allowed CJK break. White space at a break made for width and every line
// feed belong to no row; a line feed closes a row, an empty one too, but a final one adds none.
// `space_give`: the share of each space's width a row may give up to keep a word on it (0: none).
Result<WrappedRows> wrap_styled_rows(std::span<const PreparedChar> chars,
                                     const StyledWidth& width_of, double width,
                                     double space_give = 0.0);

// A segment of a row: (row index, index within the row of its first character).
using SegmentKey = std::pair<std::size_t, std::size_t>;

// The maximal runs of characters with one run index, one font and, in a row with
// right-to-left text, one embedding level: (start, end) indices.
std::vector<std::pair<std::size_t, std::size_t>> segments_of(std::span<const PreparedChar> row);
// The embedding level of each character of a row whose base direction is its first strong
// character's, by the bidirectional algorithm; empty when the row is left to right throughout.
std::vector<std::uint8_t> row_levels(std::span<const PreparedChar> row);

struct ShapedRows {
    std::map<SegmentKey, ShapedSource> shaped;
    std::map<SegmentKey, double> widths;
};

// For each segment of each rewritten row (untouched and empty rows skipped): its measured width
// and, when it needs shaping, its shaped source. The first shaping refusal ends it.
Result<ShapedRows> prepare_shaped_rows(SourceShaper& shaper,
                                       std::span<const std::vector<PreparedChar>> rows,
                                       const std::vector<bool>& untouched,
                                       const MeasureContext& measure);

struct EmbeddedShapes {
    // Each shaped segment's font resource name.
    std::map<SegmentKey, std::string> fonts;
    // The two-byte code of each glyph of a segment shaped by a covering face; a segment not
    // listed draws its glyph i with code i + 1.
    std::map<SegmentKey, std::vector<std::uint32_t>> codes;
};

// One new composite font per segment shaped by a page font, in segment order, in which the
// two-byte code i + 1 draws the segment's glyph i; one subset per covering face for all the
// segments it shaped, in place of the face's placeholder among `fonts`.
Result<EmbeddedShapes> embed_shaped_resources(quorvant_cos::document::Document& doc,
                                              quorvant_cos::Dict& fonts,
                                              const std::map<SegmentKey, ShapedSource>& shaped);

// ---- Writing the paragraph back ----

// Where the new block goes: after the operators of `removal` are taken out, at `insert_at`;
// `reopen` when other text of the anchor line's text object stays before it, so that the block
// closes that object and opens it again after itself.
struct Anchor {
    const TextLine* line = nullptr; // the last line replaced
    std::set<std::uint64_t> removal;
    std::size_t insert_at = 0;
    bool reopen = false;
};

// The lines of the paragraph not kept are replaced, with everything drawn over them at the same
// place; all of them (and no row stays untouched) when none or all would be kept, or when one to
// replace shows text with a quote operator. `runs` starts with the page's lines.
Anchor rewrite_anchor(std::span<const std::size_t> block_lines, std::span<const TextLine> runs,
                      const TextLine& first, std::span<const interp::Op> ops,
                      const std::set<std::size_t>& kept, std::vector<bool>& untouched);

// Writes the paragraph back with `text` (its own text when none is given) in the style's looks:
// unchanged rows keep their operators, the others are laid out again run by run, each in its own
// text object, complex text shaped from an embedded face. The label names the substitute font
// last used; none when every character kept a page or chosen font. The page object changes only
// at the end; a refusal leaves it as it was (fonts already added to the document stay there,
// unreferenced).
Result<std::optional<std::string>> rewrite_styled_block(quorvant_cos::document::Document& doc,
                                                        std::uint64_t page, const TextBlock& block,
                                                        std::span<const TextLine> page_lines,
                                                        const std::optional<std::string>& text,
                                                        const BlockStyle& style);

} // namespace quorvant_edit::text::regions::styled
