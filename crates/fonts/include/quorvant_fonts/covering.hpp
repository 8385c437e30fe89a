#pragma once
// Faces that can draw a character a document's or a standard font lacks, for the writers of
// appearance streams: the compiled-in Inter Regular, then the compiled-in fallback faces, then
// the machine's installed faces found through fontconfig. A face found once is kept for the
// life of the program, so pointers stay valid; every call may run on any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_fonts::covering {

struct Face {
    std::string id; // stable for the program's run: "inter", "faces:<family>", "file:<path>#<n>"
    std::string family;                 // for the font's name in a PDF
    std::span<const std::uint8_t> file; // the whole font file, a collection included
    unsigned index = 0;                 // the face within a collection
};

struct Glyph {
    std::uint32_t id = 0;
    double advance = 0; // em
};

// The first face that maps the character to a glyph and allows embedding; nothing when no
// face does (or for line breaks and other controls). Installed faces are asked about at most
// 4096 distinct characters in a run of the program; later characters only the compiled-in
// faces can answer.
const Face* face_for(char32_t c);

// A face an earlier `face_for` answered, by its id; nothing for any other id.
const Face* face_by_id(std::string_view id);

// The glyph the face maps the character to; nothing when it maps none.
std::optional<Glyph> glyph(const Face& face, char32_t c);

// One glyph of a shaped run. Positions are in em at the run's pen: the glyph is drawn at the
// pen plus its offsets, and the pen then moves on by its advance.
struct ShapedGlyph {
    std::uint32_t id = 0; // never 0
    // The typed characters the glyph stands for: its cluster's whole text on the cluster's
    // first glyph in output order, empty on the cluster's further glyphs.
    std::string text;
    std::size_t cluster = 0; // byte offset in the run of the first character it stands for
    double advance = 0;      // as shaped, kerning and the like included
    double width = 0;        // the glyph's own advance, which a PDF font's widths give it
    double x_offset = 0;
    double y_offset = 0;
};

// Shapes one run of one direction with the face's own substitution and positioning tables, so
// joining scripts get their contextual forms and marks their places. Glyphs come in visual
// order, left to right. Nothing when the face needs a glyph it lacks, or the run is longer than
// 65,536 bytes or has a line break.
std::optional<std::vector<ShapedGlyph>> shape(const Face& face, std::string_view run, bool rtl);

// Width in points at `size` of a text drawn in Helvetica where WinAnsi has the character and in
// its covering face elsewhere ("?" in Helvetica where no face has it): the measure for sizing
// and wrapping such text.
double text_width(std::string_view text, double size);

} // namespace quorvant_fonts::covering
