#pragma once
// What page marks are made of: the two number forms of everything the program writes into page
// content (the short form of drawing operands and the matrix form of transformation matrices;
// readers of the program's streams depend on these exact bytes), the expansion of the tokens of
// header and footer texts, the colour operator, and the content and resource that place a
// picture.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_content/matrix.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_edit/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_edit::marks {

// The value to three decimals, the exact binary value rounded to nearest with ties to even,
// trailing zeros and a trailing "." dropped: 12.5, 10, -2, 1.235 for 1.23456, 0.001 for 0.0005,
// 0 for 0.0004 and -0.0004. A value that is not finite is written 0.
std::string n(double v);

// As the document writer writes a real: a finite integral value up to 2147483647 in magnitude
// as an integer, a non-finite value as 0, anything else as the shortest decimal that reads back
// as the same double, without an exponent and with a "." when it has none.
std::string matrix_number(double v);

// The six numbers of a matrix in the matrix form, in the order a b c d e f.
std::array<std::string, 6> matrix_numbers(const quorvant_content::Matrix& m);

// The text with every known "<<token>>" replaced: page numbers, the page count, dates and Bates
// numbers. Unknown tokens and an unmatched "<<" are copied through unchanged.
std::string expand(std::string_view text, std::uint32_t page, std::uint64_t count,
                   std::uint64_t bates, const MarkDate& date);
// The Bates start number of a header and footer: field 2 of the first Bates token of the texts,
// in order; 1 when there is none or it does not read as a number.
std::uint64_t bates_start(const std::array<std::string, 6>& texts);

// "{r} {g} {b} rg", each component clamped to 0..1.
std::string rgb(const Rgb& color);

// Content that draws the picture as large as fits the box whose lower left corner is (x, y),
// times the scale, centred on the box centre and turned about it by `rotation` degrees.
std::string picture(const MarkPicture& pic, double box_width, double box_height, double scale,
                    double rotation, double x, double y);
// Registers the picture's XObject as "QVPic{object number}" in the page's own resources.
Result<void> add_picture_resource(quorvant_cos::document::Document& doc, quorvant_cos::ObjRef page,
                                  const MarkPicture& pic);

// The lines of a mark text: split at line feeds (a carriage return before one is dropped); a
// final line feed starts no empty line.
std::vector<std::string_view> lines(std::string_view text);
// The text without leading and trailing white space.
std::string_view trimmed(std::string_view text);

}  // namespace quorvant_edit::marks
