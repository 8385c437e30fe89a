#pragma once
// Text that Helvetica draws where WinAnsi has the character, and a face that covers the
// character elsewhere. A built appearance names each covering face by a placeholder in its
// /Font resources; the placeholders become embedded subsets when the appearance is stored, so
// the drawing itself stays a pure function of the annotation dictionary.

#include "quorvant_annot/error.hpp"
#include "quorvant_cos/object.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_cos::document {
class Document;
}
namespace quorvant_fonts::covering {
struct Face;
}
namespace quorvant_fonts::embedding {
struct MappingEntry;
}

namespace quorvant_annot::appearance::covered {

// The first character, tabs and line breaks aside, that neither WinAnsi nor any covering face
// draws.
std::optional<char32_t> first_uncovered(std::string_view text);

// Whether the text holds right-to-left, joining or mark-bearing characters: such text is
// shaped, and its lines are put in display order by the bidirectional algorithm.
bool needs_shaping(std::string_view text);

// Whether a paragraph's first strong character is right-to-left (its base direction).
bool right_to_left(std::string_view paragraph);

class Writer {
  public:
    // Helvetica is the resource `helvetica`; the covering faces are `prefix` followed by a
    // number from 0.
    explicit Writer(std::string helvetica = "Helv", std::string prefix = "QVCover")
        : current_(helvetica), helvetica_(std::move(helvetica)), prefix_(std::move(prefix)) {}
    // Width of the text at `size` points as `show` draws it.
    double width(std::string_view text, double size) const;
    // The operators that show one line from the current text position; the current font is
    // Helvetica at `size` before the first call and is kept track of between calls. A line that
    // needs shaping is reordered for display within a paragraph of the given base direction.
    std::string show(std::string_view line, double size, bool rtl_paragraph = false);
    // Helvetica at the size of the next `show` is the current font again, as after a "Tf" of
    // the caller's.
    void restart() { current_ = helvetica_; }
    // Adds a placeholder for each covering face `show` used to a /Font dictionary.
    void add_placeholders(quorvant_cos::Dict& fonts) const;

  private:
    struct Code {
        std::string text; // UTF-8 the code extracts as
        std::uint32_t glyph = 0;
    };
    struct Use {
        const quorvant_fonts::covering::Face* face;
        std::vector<Code> codes; // code i + 1 is codes[i]
    };
    // The code (from 1) of the glyph standing for the text in the face's font, and its
    // resource name; a new code when this pair has none yet.
    std::pair<std::string, std::size_t> code_of(const quorvant_fonts::covering::Face* face,
                                                std::string text, std::uint32_t glyph);
    std::string show_shaped(std::string_view line, double size, bool rtl_paragraph);
    // One glyph per character in typed order, each from Helvetica or the face that covers it.
    std::string show_unshaped(std::string_view line, double size);
    std::vector<Use> uses_;
    std::string current_;
    std::string helvetica_;
    std::string prefix_;
};

// A placeholder for the face in a /Font dictionary, which `embed_placeholders` turns into a
// subset of the face whose code i + 1 draws entry i of `mapping` and extracts as its text.
quorvant_cos::Dict placeholder(const quorvant_fonts::covering::Face& face,
                               std::span<const quorvant_fonts::embedding::MappingEntry> mapping);
// The face a placeholder names; nothing for a font that is no placeholder or a face not loaded.
const quorvant_fonts::covering::Face* placeholder_face(const quorvant_cos::Dict& font);

// Replaces every placeholder of the stream's /Font resources with a subset of its face embedded
// in the document. An appearance without placeholders is left as it is.
quorvant_core::Result<void, AnnotError> embed_placeholders(quorvant_cos::document::Document& doc,
                                                           quorvant_cos::Stream& stream);
// The same for a /Font dictionary of one's own, such as the fonts a page's content names.
quorvant_core::Result<void, AnnotError> embed_placeholders(quorvant_cos::document::Document& doc,
                                                           quorvant_cos::Dict& fonts);

} // namespace quorvant_annot::appearance::covered
