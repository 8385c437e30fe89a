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

// Width in points at `size` of a text drawn in Helvetica where WinAnsi has the character and in
// its covering face elsewhere ("?" in Helvetica where no face has it): the measure for sizing
// and wrapping such text.
double text_width(std::string_view text, double size);

} // namespace quorvant_fonts::covering
