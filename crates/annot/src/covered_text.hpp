#pragma once
// Text that Helvetica draws where WinAnsi has the character, and a face that covers the
// character elsewhere. A built appearance names each covering face by a placeholder in its
// /Font resources; the placeholders become embedded subsets when the appearance is stored, so
// the drawing itself stays a pure function of the annotation dictionary.

#include "quorvant_annot/error.hpp"
#include "quorvant_cos/object.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_cos::document {
class Document;
}
namespace quorvant_fonts::covering {
struct Face;
}

namespace quorvant_annot::appearance::covered {

// The first character, tabs and line breaks aside, that neither WinAnsi nor any covering face
// draws.
std::optional<char32_t> first_uncovered(std::string_view text);

class Writer {
  public:
    // Width of the text at `size` points as `show` draws it.
    double width(std::string_view text, double size) const;
    // The operators that show one line from the current text position; the current font is
    // /Helv at `size` before the first call and is kept track of between calls.
    std::string show(std::string_view line, double size);
    // Adds a placeholder for each covering face `show` used to a /Font dictionary.
    void add_placeholders(quorvant_cos::Dict& fonts) const;

  private:
    struct Use {
        const quorvant_fonts::covering::Face* face;
        std::u32string chars; // code i + 1 is chars[i]
    };
    std::vector<Use> uses_;
    std::string current_ = "Helv";
};

// Replaces every placeholder of the stream's /Font resources with a subset of its face embedded
// in the document. An appearance without placeholders is left as it is.
quorvant_core::Result<void, AnnotError> embed_placeholders(quorvant_cos::document::Document& doc,
                                                           quorvant_cos::Stream& stream);

} // namespace quorvant_annot::appearance::covered
