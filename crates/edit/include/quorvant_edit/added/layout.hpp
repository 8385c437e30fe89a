#pragma once
// The layout of an added text box: its width, its lines for the box width, and each line cut
// into pieces drawn with the box's standard font or as glyphs shaped with the compiled-in
// Arabic, Hebrew or Thai face; and the first character nothing can draw. Pure computation on a
// text box value; nothing is cached. Any thread may call these functions.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_edit/added/types.hpp"
#include "quorvant_edit/types.hpp"
#include "quorvant_fonts/script.hpp"
#include "quorvant_fonts/shaping.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvant_edit::added::layout {

using quorvant_fonts::shaping::ShapedCluster;
using quorvant_fonts::shaping::ShapedScript;
using GlyphError = quorvant_fonts::script::GlyphError;
using TextBox = types::TextContent;

// The shaping faces the layout asks. The default answers from the faces compiled into the
// fonts library; a build may carry none, and then every script answers "no face".
class Faces {
  public:
    virtual ~Faces() = default;
    // Whether the script's face exists and maps the character.
    virtual bool has(ShapedScript script, char32_t c) const = 0;
    // Glyph clusters of one run of one script, in visual order.
    virtual quorvant_core::Result<std::vector<ShapedCluster>, GlyphError>
    shape(std::string_view text, bool rtl, ShapedScript script) const = 0;
};

// The compiled-in faces; lives for the whole program.
const Faces& compiled_faces();

// One piece of a line in drawing order, left to right.
struct Piece {
    // Drawn with the box's standard font; inside a right-to-left run its characters are
    // already in drawing order.
    struct Text {
        std::string text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    // Clusters of one script, in drawing order.
    struct Shaped {
        std::vector<ShapedCluster> clusters;
    };

    std::variant<Text, Shaped> value;

    // Null when the piece is of the other kind; borrowed while this value lives unchanged.
    const Text* text() const { return std::get_if<Text>(&value); }
    const Shaped* shaped() const { return std::get_if<Shaped>(&value); }
};

// A line of a wrapped box: its text in reading order and its direction.
struct WrappedLine {
    std::string text;
    bool rtl = false;
    friend bool operator==(const WrappedLine&, const WrappedLine&) = default;
};

// A line laid out: its text in reading order, its direction, its pieces in drawing order and
// its width in points.
struct LaidLine {
    std::string text;
    bool rtl = false;
    std::vector<Piece> pieces;
    double width = 0;
};

// The width in points of the text in the box's standard font (face 4 × family + 2 × italic +
// bold of the standard-14 widths, WinAnsi bytes, "?" for a character WinAnsi lacks), with the
// character spacing counted once for every character, the last one included.
double standard_width(const TextBox& box, std::string_view text);

// The advance in em of a character the standard fonts lack, in the face that covers it;
// nothing when no face does.
std::optional<double> covered_width(char32_t c);

// The width in points of one piece of a laid line as it is drawn.
double piece_width(const TextBox& box, const Piece& p);

// The text laid out as one line with paragraph level 1 when `rtl`, else 0. The first segment
// that cannot be shaped ends it with that script's message; nothing partial is returned.
Result<LaidLine> shaped_layout(const TextBox& box, std::string_view text, bool rtl,
                               const Faces& faces = compiled_faces());

// The width of `shaped_layout`, or the standard width when it fails.
double shaped_width(const TextBox& box, std::string_view text, bool rtl,
                    const Faces& faces = compiled_faces());

// The widest paragraph ("\n" separates them), each in its own base direction; 0 for no text.
double text_width(const TextBox& box, const Faces& faces = compiled_faces());

// The box's lines for its width (never narrower than one em), never empty. Words are never
// broken; Thai breaks between shaped clusters.
std::vector<WrappedLine> wrapped(const TextBox& box, const Faces& faces = compiled_faces());

// The texts of `wrapped`.
std::vector<std::string> lines(const TextBox& box, const Faces& faces = compiled_faces());

// The first character of the box's text that neither a shaping face nor the standard font can
// draw; line feeds and tabs always can.
std::optional<char32_t> first_undrawable(const TextBox& box, const Faces& faces = compiled_faces());

// The message for Thai text the shaping failed on in the way given.
EditError thai_error(GlyphError::Kind kind, std::string_view text);

// The message for text of the script that shaping or a glyph outline failed on in the way
// given (Thai answers as `thai_error`).
EditError script_error(ShapedScript script, GlyphError::Kind kind, std::string_view text);

// The integer and real entries of an array (followed once if `value` is a reference), in
// order; empty for no value or anything but an array.
std::vector<double> nums(const quorvant_cos::document::Document& doc,
                         const quorvant_cos::Object* value);

} // namespace quorvant_edit::added::layout
