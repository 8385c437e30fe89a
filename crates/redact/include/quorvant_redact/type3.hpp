#pragma once
// Type 3 font clean-up after redaction. A Type 3 font draws each glyph with a content stream of
// its own, so the shapes of removed words survive in /CharProcs unless the glyph procedures
// that nothing shows any more are taken out. The reading side finds the Type 3 fonts in reach
// and the glyphs each still shows, document-wide; the cleaning side changes nothing until every
// page and form has been scanned, so a font shared by several pages keeps every glyph any of
// them still shows.
//
// Every refusal is a CosError of the syntax kind at byte offset 0.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_redact/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_redact::type3 {

using quorvant_cos::Dict;
using quorvant_cos::Object;
template <class T>
using CosResult = quorvant_core::Result<T, quorvant_cos::CosError>;

inline constexpr std::uint32_t kMaxDepth = 64;
inline constexpr std::size_t kDecodeLimit = std::size_t{1} << 30;
inline constexpr std::size_t kMaxTreeNodes = 1'000'000;
inline constexpr std::size_t kMaxXObjectRefs = 1'000'000;

// The indirect object holding a Type 3 font dictionary; only such fonts have a key.
struct FontKey {
    std::uint32_t num = 0;
    std::uint16_t generation = 0;
    friend bool operator==(const FontKey&, const FontKey&) = default;
    friend auto operator<=>(const FontKey&, const FontKey&) = default;
};

// Glyph name by one-byte code; nothing for a code without a name.
using GlyphNameTable = std::array<std::optional<std::string>, 256>;
using GlyphNameTables = std::map<FontKey, GlyphNameTable>;
// Glyph names seen shown, per font.
using ShownGlyphs = std::map<FontKey, std::set<std::string>>;
// A copy of each Type 3 font dictionary, taken when it was first found.
using FontMap = std::map<FontKey, Dict>;
// A form with resources of its own, reachable from the page tree's resources.
using FormList = std::vector<std::pair<ObjRef, Dict>>;

// The state of one scanning pass over a document.
struct Type3Scan {
    const quorvant_cos::document::Document& document;
    const GlyphNameTables& tables;
    ShownGlyphs shown;
    // (form, font in force, owner of the resources) already scanned.
    std::set<std::tuple<ObjRef, std::optional<FontKey>, ObjRef>> visited;
};

// The entry `key` of a resources dictionary resolved to a dictionary (a stream's dictionary),
// as a copy; empty for anything else.
Dict res_dict(const quorvant_cos::document::Document& doc, const Dict& resources,
              std::string_view key);
// The first element of an ExtGState's /Font array as written (a reference is not fetched).
std::optional<Object> gs_font_object(const quorvant_cos::document::Document& doc,
                                     const Object& ext_gstate);
// Whether the value leads to a font dictionary whose /Subtype is the name Type3 written
// directly.
bool is_type3(const quorvant_cos::document::Document& doc, const Object& value);

// Adds every Type 3 font under /Font and under the ExtGStates' /Font to `fonts`; refuses a
// Type 3 font written in place.
CosResult<void> collect_type3_fonts(const quorvant_cos::document::Document& doc,
                                    const Dict& resources, FontMap& fonts);

// Records the glyphs the content shows, following Do into forms (depth 0 for a page or a form
// scanned on its own).
CosResult<void> scan_content_stream(Type3Scan& scan,
                                    std::span<const std::vector<std::uint8_t>> streams,
                                    ObjRef owner, const Dict& resources,
                                    std::optional<FontKey> font, std::uint32_t depth);
// Records the glyph names that showing `bytes` in `font` draws.
void mark_shown(const GlyphNameTables& tables, ShownGlyphs& shown, std::optional<FontKey> font,
                std::span<const std::uint8_t> bytes);

// The font's code-to-glyph-name table from its /Encoding.
CosResult<GlyphNameTable> glyph_name_table(const quorvant_cos::document::Document& doc,
                                           const Dict& font);

// The document-wide pass: every Type 3 font in reach of the page tree loses the glyph
// procedures nothing shows any more; a font that shows nothing is detached.
quorvant_core::Result<void, RedactError> unlink_type3(quorvant_cos::document::Document& doc);

// One font, given the glyph names still shown anywhere.
quorvant_core::Result<void, RedactError> clean_type3_font(
    quorvant_cos::document::Document& doc, std::span<const ObjRef> holders,
    const FormList& forms, FontKey key, const Dict& font, const std::set<std::string>& shown);

// Removes the /Font entries naming the font by reference; whether anything changed.
bool remove_font_from_holders(FontKey key, const quorvant_cos::document::Document& doc,
                              Dict& resources);

// After a rewrite: removes from the resources the Type 3 fonts that the new content (and the
// forms sharing its resources) no longer selects. Other font types always stay.
CosResult<void> prune_type3_from_resources(const quorvant_cos::document::Document& doc,
                                           Dict& resources,
                                           std::span<const std::vector<std::uint8_t>> streams);

}  // namespace quorvant_redact::type3
