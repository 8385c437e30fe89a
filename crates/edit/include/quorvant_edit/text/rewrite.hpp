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
#include "quorvant_edit/text/fallback.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/types.hpp"

namespace quorvant_edit::text::rewrite {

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

}  // namespace quorvant_edit::text::rewrite
