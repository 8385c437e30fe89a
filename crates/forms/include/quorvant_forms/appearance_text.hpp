#pragma once
// The text side of widget appearances: which font a field's text is drawn with (a /DR font of
// the default appearance's name when usable, else the built-in Helvetica), what that font can
// show, how wide a text is and how it is encoded, how multi-line text breaks into lines, and
// the box an in-place editor keeps typed text within. None of these fails; unusable input falls
// back to Helvetica and WinAnsi.

#include "quorvant_cos/object.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"
#include "quorvant_fonts/std14.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_forms {
struct Field;
struct Widget;
} // namespace quorvant_forms

namespace quorvant_forms::appearance {

// A font as far as drawing field text needs it.
struct FontText {
    // The built-in Helvetica: standard widths, WinAnsi encoding.
    struct WinAnsi {};
    // A TrueType, Type1 or MMType1 font of the form's resources. The metrics are shared: a
    // pass drawing thousands of fields with one font hands the same table to each.
    struct Simple {
        std::shared_ptr<const quorvant_fonts::pdf::Metrics> metrics;
    };
    // A Type0 font whose encoding is a predefined Unicode CMap.
    struct Type0 {
        quorvant_fonts::UnicodeCMap cmap;
    };
    // The built-in Helvetica where WinAnsi has the character and a covering face elsewhere,
    // for text no single font of the form can show; drawn through a covered writer.
    struct Covered {};
    std::variant<WinAnsi, Simple, Type0, Covered> font;

    // The whole text can be shown. Line breaks are not special: multi-line callers test the
    // text piece by piece.
    bool can_encode(std::string_view text) const;
    // The first character the font cannot show (tabs count as spaces), or none.
    std::optional<char32_t> first_unencodable(std::string_view text) const;
    // Width in text-space units at `size`.
    double width(std::string_view text, double size) const;
    // The bytes for a show-text operator; empty when a simple font cannot encode the text.
    std::string encode(std::string_view text) const;
};

// The font a text is drawn with when the form's own font cannot show all of it: Helvetica,
// with covering faces when WinAnsi lacks a character (other than tab and line breaks).
FontText fallback_font(std::string_view text);

// The /DR font under a resource name: the /DR /Font entry's value as stored (normally a
// reference) and what the font can do. None for a missing or mistyped step, a symbolic
// simple font, a Type0 font without a predefined Unicode CMap, and every other subtype.
std::optional<std::pair<quorvant_cos::Object, FontText>> dr_font(const quorvant_cos::document::Document& doc,
                                                                 std::string_view name);

// While one lives on a thread, `dr_font` reads each /DR font of `doc` once and answers again
// from what it read: for a pass that draws many fields and changes no /DR font meanwhile.
// Other documents, and other threads, are read as before.
class DrFontPass {
  public:
    explicit DrFontPass(const quorvant_cos::document::Document& doc);
    ~DrFontPass();
    DrFontPass(const DrFontPass&) = delete;
    DrFontPass& operator=(const DrFontPass&) = delete;

    struct Memo;

  private:
    std::unique_ptr<Memo> memo_;
};

// << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>.
quorvant_cos::Dict helvetica();

// The lines of a multi-line text at `size` within `max_width`: paragraphs at every line break
// (an empty one kept), words at every space (empty words and leading spaces kept), and a word
// wider than the line broken between characters, at least one character per line.
std::vector<std::string> wrap_lines(std::string_view text, const FontText& font, double size,
                                    double max_width);

// The text area of one text widget as the in-place editor sees it.
struct TextBox {
    std::optional<double> size;   // the default appearance size when above 0; none: automatic
    std::optional<FontText> font; // the /DR font of the default appearance, when usable
    double width = 1;             // inside border and margin, at least 1
    double height = 0;            // inside border and margin; may be zero or negative
    bool multiline = false;
    bool password = false;
    bool comb = false;

    // The text fits at the box's size, or for automatic size at the smallest one (4).
    bool fits(std::string_view text) const;
    // How much of an edit to keep so that the text still fits: (accepted text, cursor in
    // characters). A deletion is always accepted.
    std::pair<std::string, std::size_t> fitted_edit(std::string_view before,
                                                    std::string_view after) const;
    // Whether the inserted run may be searched on both sides of its first character the box's
    // font cannot show: a font is set, the box is no password box and the characters kept
    // around the edit can all be shown. Gives that character's index in the run, if any.
    std::optional<std::size_t> font_switch(const std::u32string& kept,
                                           const std::u32string& inserted) const;
};

TextBox text_box(const quorvant_cos::document::Document& doc, const Field& field,
                 const Widget& widget);

} // namespace quorvant_forms::appearance
