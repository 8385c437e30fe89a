#pragma once
// The payloads of content edits. Plain data: included wherever an edit is built.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_edit/added/types.hpp"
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

// One picture a page draws, in drawing order: its bounding box in user space, its object (none
// for an inline image) and whether it is drawn inside a form XObject (then `object` names that
// form).
struct PageImage {
    Rect box{};
    std::optional<ObjectRef> object;
    bool in_form = false;
};

// A calendar date for the date tokens of headers and footers.
struct Day {
    std::int64_t year = 1970;
    std::uint32_t month = 1;
    std::uint32_t day = 1;
};

namespace marks {

// Header and footer: six band texts (header left, centre, right; footer left, centre, right)
// that may hold the tokens "<<1>>" (page number) and "<<n>>" (page count).
struct HeaderFooter {
    std::array<std::string, 6> texts;
    std::string font = "Helvetica";
    double font_size = 10.0;
    Rgb colour{0, 0, 0};
    std::array<double, 4> margins{36, 36, 36, 36};  // left, bottom, right, top
    std::uint64_t first_number = 1;
};

// How a watermark or background sits on the page.
struct Appearance {
    double scale = 1.0;  // relative to the page; 0 keeps the source's own size
    double opacity = 1.0;
    double rotation = 0.0;  // degrees
    std::pair<double, double> offset{0, 0};  // from the page centre
    bool behind = false;
    Rgb colour{1, 1, 1};
};

// A watermark: text in a colour and size, or a picture (carried beside it by the edit).
struct Watermark {
    std::string text;
    std::string font = "Helvetica";
    double size = 0.0;  // 0: fitted
    Rgb colour{0.5, 0.5, 0.5};
    Appearance appearance;
};

}  // namespace marks

// The style changes a paragraph edit carries (every field optional).
using BlockStyle = text::blocks::BlockStyle;

// One page object to move: its index in the page's object list and whether it is an image.
struct ObjectTarget {
    std::uint64_t index = 0;
    bool image = false;
};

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

}  // namespace quorvant_edit
