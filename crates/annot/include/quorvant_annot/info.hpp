#pragma once
// Readers of annotation dictionaries: the properties a user may edit about one comment, the
// summaries of every comment of a document, and small readers shared across the library. The
// readers never fail: what they cannot read is absent, empty, zero or false. `set_info` writes
// back author, subject and note icon.

#include "quorvant_annot/types.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"

#include <array>
#include <cstdint>
#include <utility>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document
namespace quorvant_cos::object {
class Dict;
} // namespace quorvant_cos::object

namespace quorvant_annot::info {

// The value of `key`, resolved once, as text: a string decoded as a PDF text string, a name's
// bytes as UTF-8. NUL characters, then white space, are cut from both ends; an empty result,
// an absent key or a value of another type gives nothing.
std::optional<std::string> text_value(const quorvant_cos::document::Document& doc,
                                      const quorvant_cos::object::Dict& dict, std::string_view key);

// The line endings of a line or polyline (two) or of a callout text box (one), read directly
// from /LE; nothing for other kinds or an /LE that does not read.
std::optional<std::vector<LineEnding>> line_endings_of(const quorvant_cos::object::Dict& dict);

// What the properties dialog shows and edits about one annotation.
struct Props {
    std::string subtype;
    // Text boxes: the /DA text colour (black when it names none); others: a three-number /C.
    std::optional<Rgb> color;
    // Text boxes: /C; others: /IC. Grey and CMYK arrays are converted, components clamped.
    std::optional<Rgb> fill;
    bool fillable = false;
    std::optional<double> border_width;
    double opacity = 1;
    std::string author;
    std::string subject;
    std::optional<std::string> modified; // /M as stored
    std::optional<std::vector<LineEnding>> line_endings;
    std::optional<double> font_size; // text boxes only
    std::optional<NoteIcon> icon;    // sticky notes only
    bool locked = false;
    bool redrawable = false; // an appearance can be drawn for it
    friend bool operator==(const Props&, const Props&) = default;
};

// The annotation at (page, position in /Annots); nothing when it is no annotation dictionary
// with a name /Subtype.
std::optional<Props> props(const quorvant_cos::document::Document& doc, std::uint64_t page,
                           std::uint64_t index);

// Sets what is given of author (/T), subject (/Subj) and icon (/Name, sticky notes only) and
// stamps /M; only an icon change redraws the appearance. Locked comments are refused, and an
// icon for another kind, before anything is written.
quorvant_core::Result<void, AnnotError>
set_info(quorvant_cos::document::Document& doc, std::uint64_t page, std::uint64_t index,
         const std::optional<std::string>& author, const std::optional<std::string>& subject,
         std::optional<NoteIcon> icon, const Meta& meta);

// Every /Subtype counts as a comment but the ten that are not (3D, Link, Popup, Movie, Widget,
// Screen, TrapNet, RichMedia, Watermark, PrinterMark), compared exactly.
bool is_comment_subtype(std::string_view subtype);

// The end of a chain of objects that each hold only a reference, after at most eight fetches.
quorvant_cos::ObjRef final_ref(const quorvant_cos::document::Document& doc,
                               quorvant_cos::ObjRef ref);

// One comment of the document as the comment list shows it. Coordinates are those stored,
// narrowed to 32 bits.
struct Summary {
    std::size_t page = 0;
    std::size_t index = 0; // position in the page's /Annots; every entry counts
    std::string subtype;
    std::array<float, 4> rect{}; // normalised; zero when /Rect is not four values
    std::optional<std::array<float, 3>> color;
    std::optional<std::string> author;
    std::optional<std::string> contents; // line breaks as LF
    std::optional<std::string> modified; // as stored
    std::optional<std::string> nm;
    std::optional<std::pair<std::size_t, std::size_t>> reply_to; // (page, index) of /IRT
    std::optional<std::string> reply_to_nm;
    bool grouped = false; // /RT /Group
    std::optional<std::string> state;
    std::optional<std::string> intent;
    std::vector<std::array<float, 8>> quads;
    std::vector<std::array<float, 2>> points; // polygon and polyline vertices, line ends
    bool locked = false;
    bool upright = false; // NoRotate
    bool fill_sign = false;
    friend bool operator==(const Summary&, const Summary&) = default;
};

// The /IT intents the library writes (ISO 32000-2 Table 172 spells the typewriter's with a
// capital W); readers compare with these, not with their own spelling.
namespace intents {
inline constexpr std::string_view kTypewriter = "FreeTextTypeWriter";
inline constexpr std::string_view kCallout = "FreeTextCallout";
inline constexpr std::string_view kCloud = "PolygonCloud";
} // namespace intents

// Every comment of the document, by page and then from the top of the page down (rows with the
// same top keep their /Annots order). Bounded by the page walk's limits; an unreadable page tree
// gives none.
std::vector<Summary> summaries(const quorvant_cos::document::Document& doc);

} // namespace quorvant_annot::info
