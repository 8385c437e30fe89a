#pragma once
// The payloads of content edits. Plain data: included wherever an edit is built.

#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_edit/added/types.hpp"
#include "quorvant_edit/page_image.hpp"
#include "quorvant_edit/text/block_types.hpp"

namespace quorvant_edit {

using Rgb = std::array<double, 3>;
using Rect = std::array<double, 4>;
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// An object of the document: (object number, generation).
using ObjectRef = std::pair<std::uint32_t, std::uint16_t>;

// A picture file placed as a mark or an added image: its name and bytes as the user picked it,
// and, once the engine has made it an object of the document, that object, its size in points
// and whether it is an image (otherwise a page of a PDF made a form).
struct Picture {
    std::string name;
    SharedBytes bytes;
    std::optional<ObjectRef> object;
    std::pair<double, double> size{0, 0};
    bool is_image = true;
};

// One picture a page draws, in drawing order, with the clipping in force at it.
using PageImage = images::PageImage;

// A calendar date for the date tokens of headers and footers.
struct Day {
    std::int64_t year = 1970;
    std::uint32_t month = 1;
    std::uint32_t day = 1;
};

namespace marks {

// The date the date tokens of headers and footers print: the day of the edit.
using MarkDate = Day;

// A picture already stored in the document as an XObject: its natural size (for an image only
// the ratio counts; for a form the size of its box in its own units) and whether it is an image
// (drawn as the unit square) rather than a form.
struct MarkPicture {
    ObjectRef xobject{0, 0};
    std::pair<double, double> size{0, 0};
    bool is_image = true;
    friend bool operator==(const MarkPicture&, const MarkPicture&) = default;
};

// A header and footer: six band texts (header left, centre, right; footer left, centre,
// right), each of any number of lines and holding tokens such as "<<1>>", "<<n>>", dates and
// Bates numbers. A text blank after trimming draws nothing.
struct HeaderFooter {
    std::array<std::string, 6> texts;
    double size = 10.0;  // points, above 0 and at most 200
    Rgb color{0, 0, 0};
    double margin_top = 36.0;
    double margin_bottom = 36.0;
    double margin_left = 36.0;
    double margin_right = 36.0;
    std::uint32_t start_number = 1;  // the number printed on the first selected page
    bool underline = false;
    bool shrink = false;  // scale the page content into the room between the bands
    added::Family font = added::Family::Helvetica;

    // The first character of the texts (untrimmed, unexpanded, line by line) the standard
    // fonts cannot draw.
    std::optional<char32_t> first_undrawable() const;
    // The line count of the header (first three texts) and of the footer (last three): none
    // for a band whose texts are all blank, else the most lines of one of its texts.
    struct Bands {
        std::optional<std::size_t> header;
        std::optional<std::size_t> footer;
        friend bool operator==(const Bands&, const Bands&) = default;
    };
    Bands bands() const;
    friend bool operator==(const HeaderFooter&, const HeaderFooter&) = default;
};

// A watermark: a text (trimmed; several lines allowed) or, when `picture` is set, the picture.
struct Watermark {
    std::string text;
    std::optional<MarkPicture> picture;
    double scale = 1.0;     // picture size relative to the largest that fits the page
    double size = 0.0;      // font size in points; 0 fits the text to the page
    Rgb color{0.5, 0.5, 0.5};
    double opacity = 0.5;   // 0 invisible .. 1 opaque
    double rotation = 0.0;  // degrees, counter-clockwise
    double offset_x = 0.0;  // the mark's centre from the page centre, in points
    double offset_y = 0.0;
    bool behind = false;    // under the page content instead of over it

    // None for a picture watermark; else the first character of the trimmed text the standard
    // fonts cannot draw.
    std::optional<char32_t> first_undrawable() const;
    friend bool operator==(const Watermark&, const Watermark&) = default;
};

// A background: a colour fill of the whole page or, when `picture` is set, the picture; under
// the page content.
struct Background {
    Rgb color{1, 1, 1};
    double opacity = 1.0;  // not finite counts as 1, else clamped to 0..1
    double scale = 1.0;
    std::optional<MarkPicture> picture;
    friend bool operator==(const Background&, const Background&) = default;
};

}  // namespace marks

// The style changes a paragraph edit carries (every field optional).
using BlockStyle = text::blocks::BlockStyle;

namespace objects {

// Which selectable object of a page is meant: the index-th added item (in /Contents order), the
// paragraph at position index of the page's paragraphs in editing mode, or the placement at
// position index of the page's image and form placements. Ordered by sort first, then index, so
// that it keys ordered maps and sets.
struct ObjectTarget {
    enum class Kind : std::uint8_t { AddedItem, Block, Image };
    Kind kind = Kind::AddedItem;
    std::uint64_t index = 0;

    static constexpr ObjectTarget added_item(std::uint64_t i) { return {Kind::AddedItem, i}; }
    static constexpr ObjectTarget block(std::uint64_t i) { return {Kind::Block, i}; }
    static constexpr ObjectTarget image(std::uint64_t i) { return {Kind::Image, i}; }
    friend auto operator<=>(const ObjectTarget&, const ObjectTarget&) = default;
};

}  // namespace objects

using ObjectTarget = objects::ObjectTarget;

// A paragraph of a page, grouped from its text lines.
using TextBlock = text::blocks::TextBlock;

// The error of every operation of the editing library: a PDF foundation error (shown by its own
// text), a page index past the last page ("page {} does not exist", counted from 1), or a
// message shown unchanged. `Unavailable` answers the operations that are not built yet.
struct EditError {
    enum class Kind : std::uint8_t { Unavailable, Cos, NoPage, Message };
    Kind kind = Kind::Message;
    quorvant_cos::CosError cos;  // Cos
    std::uint64_t page = 0;      // NoPage: 0-based
    std::string text;            // Message

    EditError() = default;
    // Foundation errors convert unchanged.
    EditError(quorvant_cos::CosError e) : kind(Kind::Cos), cos(std::move(e)) {}

    static EditError unavailable() { return with_kind(Kind::Unavailable); }
    static EditError message_of(std::string text) {
        EditError e = with_kind(Kind::Message);
        e.text = std::move(text);
        return e;
    }
    static EditError no_page(std::uint64_t index) {
        EditError e = with_kind(Kind::NoPage);
        e.page = index;
        return e;
    }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const EditError&, const EditError&) = default;

private:
    static EditError with_kind(Kind k) {
        EditError e;
        e.kind = k;
        return e;
    }
};

template <class T>
using Result = quorvant_core::Result<T, EditError>;

namespace flatten {
// What flattening chooses besides form-field widgets.
enum class FlattenWhich : std::uint8_t { NoComments = 0, Comments = 1, FillSignMarks = 2 };
}  // namespace flatten

}  // namespace quorvant_edit
