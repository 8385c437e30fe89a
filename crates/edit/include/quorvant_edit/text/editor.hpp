#pragma once
// The fonts the in-place text editor can draw a page's text in: the TrueType and OpenType
// programs the page's fonts embed, compiled-in faces of the same names, and a font file of the
// user's made one of the page's fonts.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quorvant_edit/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_edit::text::editor {

// One font program the editor may load for display.
struct TextEditorFont {
    // The key in the page's /Font resources (lossy UTF-8), or "QVApproved{family} {style}" for a
    // compiled-in face.
    std::string resource;
    // The BaseFont without its subset tag; for a compiled-in face, that of the page font it
    // matched.
    std::string base_name;
    // The TrueType or OpenType program as embedded (or compiled in).
    std::vector<std::uint8_t> program;
    friend bool operator==(const TextEditorFont&, const TextEditorFont&) = default;
};

// Limits of one listing: font entries looked at, bytes decoded, bytes of programs handed out.
inline constexpr std::size_t kEditorFontEntries = 128;
inline constexpr std::size_t kEditorFontDecode = 67'108'864;   // 64 MiB
inline constexpr std::size_t kEditorFontPrograms = 33'554'432;  // 32 MiB

// The page's embedded TrueType and OpenType programs in /Font order, then the compiled-in faces
// that match their names, never two with one resource name. A program that does not fit in
// what is left of the programs allowance is passed over, and a later smaller one still listed.
// "page {} does not exist" past the last page. Reads the document only.
Result<std::vector<TextEditorFont>> text_editor_fonts(const quorvant_cos::document::Document& doc,
                                                      std::uint64_t page);

// Embeds a font file the user chose (after the embedding policy accepted it and its names read)
// and adds it to the page's font resources, which become direct dictionaries on the page: a
// dictionary other pages shared or inherited stays as it was for them. Returns the resource
// name. A refused file changes nothing; a page object that is not a dictionary fails after the
// font's objects were added (the caller works on a copy).
Result<std::string> register_text_font(quorvant_cos::document::Document& doc, std::uint64_t page,
                                       std::span<const std::uint8_t> font);

}  // namespace quorvant_edit::text::editor
