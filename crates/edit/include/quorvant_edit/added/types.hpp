#pragma once
// Added items and page marks as the program keeps them in memory: an added text box or image
// with its rectangle in page view space (the displayed page: the visible box turned by /Rotate,
// in points whatever /UserUnit, origin at the lower left), an item found in a document, and
// what a scan of a document for the program's own marks found.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quorvant_cos/error.hpp"

namespace quorvant_edit::added::types {

using Rect = std::array<double, 4>;  // x0, y0, x1, y1
using Rgb = std::array<double, 3>;

// The three standard font families an added text box is drawn with.
enum class Family : std::uint8_t { Helvetica, Times, Courier };

// A standard-14 base font name: its family and style.
struct Face {
    Family family = Family::Helvetica;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const Face&, const Face&) = default;
};

// The standard-14 base font name of a family in a style ("Times-BoldItalic").
std::string_view base_font(Family family, bool bold, bool italic);
// Reads a base font name: Times or Courier by its start, else Helvetica; bold when it holds
// "Bold", italic when it holds "Italic" or "Oblique".
Face from_base(std::string_view name);

// An image XObject drawn into the rectangle.
struct ImageContent {
    Rect rect{};
    // Fractions of the image cut away at the left, bottom, right and top.
    std::array<double, 4> crop{};
    quorvant_cos::ObjRef image;
    std::uint8_t quarter_turns = 0;  // 0-3, counter-clockwise
    bool flip_h = false;             // mirrored left to right
    bool flip_v = false;             // mirrored top to bottom
    friend bool operator==(const ImageContent&, const ImageContent&) = default;
};

// A text box; line feeds separate its paragraphs.
struct TextContent {
    std::string text;
    Rect rect{};
    double size = 12.0;
    Rgb colour{0, 0, 0};
    double char_spacing = 0.0;
    bool bold = false;
    bool italic = false;
    Family family = Family::Helvetica;
    std::uint8_t align = 0;  // 0 left, 1 centre, 2 right, 3 justified
    friend bool operator==(const TextContent&, const TextContent&) = default;
};

// An added item in memory: a text box (the default) or an image.
struct Content {
    using Text = TextContent;
    using Image = ImageContent;

    std::variant<Text, Image> value;

    Content() = default;
    Content(Text t) : value(std::move(t)) {}
    Content(Image i) : value(std::move(i)) {}

    bool is_text() const { return std::holds_alternative<Text>(value); }
    bool is_image() const { return std::holds_alternative<Image>(value); }
    // Null when the content is of the other kind; borrowed while this value lives unchanged.
    const Text* text() const { return std::get_if<Text>(&value); }
    const Image* image() const { return std::get_if<Image>(&value); }
    Text* text_mut() { return std::get_if<Text>(&value); }
    Image* image_mut() { return std::get_if<Image>(&value); }
    const Rect& rect() const;
    Content with_rect(const Rect& rect) const;

    friend bool operator==(const Content&, const Content&) = default;
};

// An added item found in a document: its content as read back, its page (from 0) and the
// indirect reference of its stream. Its position is its index among its page's items.
struct Added {
    Content content;
    std::uint64_t page = 0;
    quorvant_cos::ObjRef stream;
    friend bool operator==(const Added&, const Added&) = default;
};

// The page-mark kinds; the numbers are part of the convention.
enum class MarkKind : std::uint8_t { HeaderFooter = 0, Watermark = 1, Background = 2 };

// The tag text of a mark kind ("HeaderFooter", "Watermark", "Background").
std::string_view tag_text(MarkKind kind);

// What a scan of a document found: the mark kinds on any page, each once in the order first
// found, and the added items in page order and, within a page, in /Contents order.
struct MarkerScan {
    std::vector<MarkKind> kinds;
    std::vector<Added> items;

    bool has(MarkKind kind) const;
    friend bool operator==(const MarkerScan&, const MarkerScan&) = default;
};

}  // namespace quorvant_edit::added::types

namespace quorvant_edit::added {
using types::Added;
using types::Content;
using types::Family;
using types::MarkerScan;
using types::MarkKind;
}  // namespace quorvant_edit::added
