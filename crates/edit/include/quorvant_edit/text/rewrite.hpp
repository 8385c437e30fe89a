#pragma once
// Rewriting page text: what goes when text is taken out (the lines drawn with it at the same
// place), the font new text is shown in, replacing one line's text, moving paragraphs, and
// whether a font writes vertically. Vertical text is read, never written.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_edit/added/types.hpp"
#include "quorvant_edit/text/block_types.hpp"
#include "quorvant_edit/text/fallback.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/types.hpp"

namespace quorvant_edit::text::rewrite {

// Whether the paragraph's rows are set justified: three rows or more, at least two rows but the
// last ending on the right edge, and at most a quarter as many ending short of it (rows its
// author ended early); rows are told apart at a quarter of `size`. `lines` are the page's.
bool rows_justified(const blocks::TextBlock& block, std::span<const TextLine> lines, double size);

// Follows a composite font's encoding CMap chain (at most 8 objects, each embedded CMap decoded
// within 8 MiB) to its writing mode: true when the font writes vertically. Only Type0 fonts can;
// every other font is horizontal without reading further. A chain that cannot be followed fails
// with a message that says why. Reads the document only.
Result<bool> vertical_encoding(const quorvant_cos::document::Document& doc,
                               const quorvant_cos::Dict& font);

// The op indices of every page line that repeats one of `removed` at the same place: the same
// trimmed text (or exactly one of the two invisible), boxes overlapping by more than half of the
// smaller, sizes within 0.8, the same direction and nearly the same baseline. A removed line
// repeats itself, so its own ops are in the result. Never fails.
std::set<std::uint64_t> coincident_ops(std::span<const TextLine> page_lines,
                                       std::span<const TextLine> removed);

// Refuses when a clipping line of the page (any, not only a removed one) has an op in `removal`:
// its glyphs mask the artwork behind them, and taking them out would uncover it.
Result<void> refuse_clipping_text(std::span<const TextLine> page_lines,
                                  const std::set<std::uint64_t>& removal);

// The splice rule that takes out the operators of `removal` and puts `inserted` at `insert_at`:
// in place of that operator when it is removed, in front of it otherwise. The new operators are
// handed out once.
lines::SpliceRule removal_rule(std::set<std::uint64_t> removal, std::size_t insert_at,
                               std::vector<interp::Op> inserted);

// Moves the selected paragraphs (indices into the page's paragraphs in editing mode) by (dx, dy)
// in page space without touching text or transformation matrices: each of their showing
// operators is wrapped in a pen shift (TJ) and a rise change (Ts), undone right after it. Every
// other operator keeps its bytes. Refuses, leaving the page as it was, clipping or vertical text,
// a stale selection and moves too large to write. An empty selection changes nothing.
Result<void> translate_blocks(quorvant_cos::document::Document& doc, std::uint64_t page,
                              std::span<const std::size_t> selected, double dx, double dy);

// ---- The font new text is shown in ----

// What source_font found of a paragraph's own font.
struct OwnFont {
    std::optional<quorvant_fonts::pdf::Metrics> metrics;
    double space = 0.33;  // em
    // The font encodes the whole new text; false whenever the test is not made.
    bool encodes = false;
};

// Reads the font under `resource` in the page's fonts and tests it against `text` (in Indic
// visual order when `indic` is set or the font maps Indic characters). A style that sets a
// standard face or bold skips the test. Never fails.
OwnFont source_font(const quorvant_cos::document::Document& doc, const quorvant_cos::Dict& fonts,
                    std::string_view resource, bool indic, std::string_view text,
                    bool standard_set, bool bold_set);

// Runs of (font resource name, bytes to show); nothing when the font cannot show the text.
using Runs = std::vector<std::pair<std::string, std::string>>;
using Encoder = std::function<std::optional<Runs>(std::string_view)>;

struct FontRequest {
    std::string resource;  // the paragraph's font key
    std::string text;
    std::string font_name;  // for messages
    // The paragraph's own font, given only when it can be used.
    std::optional<quorvant_fonts::pdf::Metrics> own;
    std::optional<fallback::Type3Fallback> fallback;
    added::types::Family family = added::types::Family::Helvetica;
    bool bold = false;
    bool italic = false;
    // The style names a standard face of its own.
    bool family_chosen = false;
};

struct FontChoice {
    std::string name;  // selected with Tf
    std::optional<std::string> label;  // a substitute font to report
    Encoder encode;
};

// One font for the whole text, first match wins: the own font, the Type 3 fallback, a standard
// 14 font with WinAnsiEncoding (stored directly in `fonts` as "QVEd" + base name).
Result<FontChoice> choose_font(const FontRequest& request, quorvant_cos::Dict& fonts);

// ---- Replacing one line ----

// Replaces the text of line `line` (in text_lines order) of the page in place: in the line's own
// font when it can show the text, else in Type 3 fallback fonts or a standard 14 font added to
// the page. The label names the substitute font; none when the line keeps its font. On failure
// the page is unchanged.
Result<std::optional<std::string>> replace_line(quorvant_cos::document::Document& doc,
                                                std::uint64_t page, std::uint64_t line,
                                                std::string_view text);

// The size operand of the nearest Tf before `index`, when it is a number.
std::optional<double> font_size_before(std::span<const interp::Op> ops, std::size_t index);

// ---- Rewriting a paragraph: the new text block ----

// How wide a text is in the font a paragraph is written in: the own font when it is used, else
// the Type 3 fallback when built, else the standard 14 face of the family.
struct Advance {
    const quorvant_fonts::pdf::Metrics* metrics = nullptr; // not owned
    const fallback::Type3Fallback* fallback = nullptr;     // not owned
    double size = 0.0;                                     // text space
    double space = 0.33;                                   // own font's space, em
    double char_spacing = 0.0;                             // Tc
    double word_spacing = 0.0;                             // Tw, counted for the own font only
    double scale = 1.0;                                    // horizontal scaling as a fraction
    double y_scale = 1.0;
    added::types::Family family = added::types::Family::Helvetica;
    bool bold = false;
    bool italic = false;

    // The width of `text` in page units.
    double of(std::string_view text) const;
};

// What the width a paragraph is wrapped to depends on. Boxes are (x0, y0, x1, y1).
struct ParaGeometry {
    interp::Box bounds{};
    // The lines' oriented boxes for turned text; the bounds otherwise.
    interp::Box frame{};
    interp::Box crop{};
    double y_scale = 1.0;
    double size = 0.0; // new font size, text space
    double dx = 0.0;   // horizontal part of the move
    bool upright = true;
    bool single_line = false;
    bool single_rtl = false;
    bool centred = false;

    // In page units: the style's width kept within one em and 14400, else the old width, which
    // a single upright line may stretch to 36 units inside the crop box.
    Result<double> width(std::optional<double> style_width) const;
};

// The width a single turned line may take: as wide as its widest piece, as far as the crop box
// (less 36 units) allows along its baseline, never below `width` nor above 14400.
double turned_line_width(const TextLine& first, const interp::Box& crop, std::string_view text,
                         const Advance& advance, double dx, double dy, double width);

// The distance between the new baselines in text space: the style's spacing times the size,
// else the old first two baselines' distance scaled with the size, else the leading, else 1.2
// times the size.
double line_lead(const std::vector<std::vector<std::size_t>>& rows,
                 std::span<const TextLine> page_lines, std::optional<double> line_spacing,
                 double y_scale, double size, double first_size, double leading);

// The first line's text matrix in the space in force at the last line.
Result<interp::Matrix> emit_text_matrix(const TextLine& first, const TextLine& last);

// The running state of writing lines: the font last selected, where the previous line started
// and the Tw last written.
struct LineCursor {
    std::string font;
    double x = 0.0;
    double word_spacing = 0.0;
};

// Where a written line lies in text space: its start, its end and its underline's height.
struct LineExtent {
    double x0 = 0.0;
    double x1 = 0.0;
    double y = 0.0;
};

// The settings for writing a paragraph's wrapped lines. Referenced parts are not owned.
struct LineWriter {
    const quorvant_fonts::pdf::Metrics* own = nullptr;
    double width = 0.0; // page units
    double scale = 1.0;
    double y_scale = 1.0;
    double size = 0.0;
    double space = 0.33;
    double char_spacing = 0.0;
    double lead = 0.0; // text space
    const Advance* advance = nullptr;
    const Encoder* encode = nullptr; // used without `own`
    // The old line's width, for a single right-to-left line; `width` otherwise.
    double box_width = 0.0;
    std::uint8_t align = 255; // 0 left, 1 centred, 2 right, 3 justified, 255 none
    bool single_rtl = false;
    bool rtl = false;
    bool justify = false;
    // The last line runs on into rows kept after it: it is justified as well.
    bool runs_on = false;
    // How far each word gap may shrink (page units) where a line was wrapped with its spaces
    // shrunk: such a line is set to `width` even where it is not stretched.
    double shrink = 0.0;
    // Per line, whether it ends at a line feed of the text: such a line is never stretched.
    const std::vector<bool>* hard_ends = nullptr;
    // The font shows a space as the one-byte code 32: justification goes into Tw.
    bool space_code = false;

    // Writes each line's start, word spacing, font changes and strings into `out`; one extent
    // per line. Stops at the first line that cannot be shown.
    Result<std::vector<LineExtent>> write_all(std::span<const std::string> lines,
                                              LineCursor& cursor,
                                              std::vector<interp::Op>& out) const;
};

// The block to write in place of a paragraph. Referenced parts are not owned.
struct BlockPlan {
    std::optional<std::pair<double, double>> offset; // the move in user space
    interp::TextState state;                         // of the new text
    const blocks::TextBlock* block = nullptr;
    std::span<const TextLine> lines; // the page's
    const blocks::BlockStyle* style = nullptr;
    const TextLine* last = nullptr;
    interp::TextState base; // in force where the block goes
    interp::Matrix matrix;  // of the new text object
    double size = 0.0;
    bool underline = false;
};

// The new text object in its own q/Q: the cover of a formerly invisible paragraph, the move, the
// painting state, the text state, the lines and the underline.
Result<std::vector<interp::Op>> block_ops(const BlockPlan& plan, const LineWriter& writer,
                                          std::span<const std::string> wrapped,
                                          std::string_view font);

// For a paragraph whose lines were all invisible: the style's cover painted over each old line
// (padded), then render mode 0. Empty for any other paragraph.
Result<std::vector<interp::Op>> reveal_ops(const blocks::TextBlock& block,
                                           std::span<const TextLine> page_lines,
                                           const blocks::BlockStyle& style,
                                           const interp::Matrix& ctm);

// ---- Rewriting a paragraph ----

// Whether an operator from `start` to `end` (excluded) shows text and is not in `removal`.
bool shows_before_paragraph(std::span<const interp::Op> ops, std::size_t start, std::size_t end,
                            const std::set<std::uint64_t>& removal);

// Line breaks become U+000A (CR LF one), other whitespace but U+3000 one space.
std::string paragraph_text(std::string_view text);

// The look new text of a paragraph takes from its first line and the style.
struct ParagraphLook {
    std::string font; // resource name
    interp::TextState state;
    double size = 0.0;       // new, text space
    double first_size = 0.0; // the first line's, text space
    double y_scale = 1.0;
};
Result<ParagraphLook> paragraph_style(const TextLine& first, const blocks::BlockStyle& style);

// A page-space move carried into the space of `ctm`; nothing for no move.
Result<std::optional<std::pair<double, double>>> drawn_movement(const interp::Matrix& ctm,
                                                                double dx, double dy);

// Takes paragraph `paragraph` (in editing grouping of `page_lines`) out of the page and writes
// one new text block in its place: plainly in one font, or through the styled rewrite. The label
// names a substitute font to report; none when the paragraph keeps its font. The page object
// changes only at the end; a refusal leaves it as it was.
Result<std::optional<std::string>>
rewrite_block_from(quorvant_cos::document::Document& doc, std::uint64_t page,
                   std::vector<TextLine> page_lines, std::size_t paragraph,
                   std::optional<std::string> text, const blocks::BlockStyle& style);

// The styled rewrite, for paragraphs that need several looks or embedded faces.
Result<std::optional<std::string>>
rewrite_styled_block(quorvant_cos::document::Document& doc, std::uint64_t page,
                     const blocks::TextBlock& block, std::span<const TextLine> page_lines,
                     const std::optional<std::string>& text, const blocks::BlockStyle& style);

// Rewrites paragraph `paragraph` of the page at once (a text session opened and committed on
// `doc`), then drops the fallback fonts the page no longer uses.
Result<std::optional<std::string>> rewrite_block(quorvant_cos::document::Document& doc,
                                                 std::uint64_t page, std::size_t paragraph,
                                                 std::optional<std::string> text,
                                                 const blocks::BlockStyle& style);

// ---- end of the paragraph rewrite ----

}  // namespace quorvant_edit::text::rewrite
