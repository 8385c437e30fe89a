#pragma once
// Three geometric services of the tools that work on a page: a typed name as the strokes of an
// ink signature, a box found on a page image carried into user space, and a table of cells as
// one edit adding a text field per cell.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_forms/table.hpp"
#include "quorvant_forms/types.hpp"

namespace quorvant_engine::fill_sign {

using Point = std::pair<double, double>;

// The ink-signature form of an annotation shape: its rectangle (x0, y0, x1, y1, user space)
// and its strokes.
struct SignatureShape {
    std::array<double, 4> rect{};
    std::vector<std::vector<Point>> strokes;
};

// `text` set in the script face, `height` units tall across the writing direction, starting at
// `at` and centred on it across. `rotation` (0, 90, 180, 270) is the page's: the strokes read
// upright, left to right, on the page as displayed. None for a text without strokes or a
// point or height that is not finite.
std::optional<SignatureShape> typed_signature_shape(Point at, std::string_view text,
                                                    std::uint16_t rotation, double height);

}  // namespace quorvant_engine::fill_sign

namespace quorvant_engine::scan_fields {

using PointF = std::array<float, 2>;
using BoxF = std::array<float, 4>;  // x0, y0, x1, y1

// Where a page lies on an image: its rectangle there (image coordinates, y down), its size in
// user space units, and how it is turned on the image (0, 90, 180, 270). A field table reads
// the same values as the page box in user space (`image_min` lower left, `image_max` upper
// right), the size of the view it was laid out in, and the view's rotation.
struct Frame {
    PointF image_min{};
    PointF image_max{};
    PointF page_size{};
    std::uint16_t rotation = 0;

    // The smallest user-space box holding the four image points; none when a coordinate of it
    // is not finite. Single precision, as the image geometry is.
    std::optional<BoxF> user_box(const std::array<PointF, 4>& quad) const;
};

}  // namespace quorvant_engine::scan_fields

namespace quorvant_engine::field_table {

// One batch "Add text field table" adding a text field per cell on `page`, or the first
// refusal: the table's own, a name with a period, a name two cells share, a name an existing
// field (or a prefix of one) takes, or a cell that is not finite, too short or too narrow.
quorvant_core::Result<edit::Edit, quorvant_forms::table::TableError> edit(
    const quorvant_forms::table::FieldTable& table, std::uint64_t page,
    const scan_fields::Frame& placement, const std::vector<quorvant_forms::Field>& fields);

}  // namespace quorvant_engine::field_table
