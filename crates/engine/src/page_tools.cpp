/*
 * Geometry for three page tools: it shapes a typed signature into ink strokes, maps boxes found on
 * a page image to user space, and turns a drawn table into a batch of text fields. The parts share
 * the same concern, which is to go between what is displayed on a turned page and user space,
 * where y runs upwards. Nothing here changes a document; each function returns a shape, a box or
 * an edit for the caller to use, or reports that the input can't be used.
 */
#include "quorvant_engine/page_tools.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "quorvant_fonts/script.hpp"

namespace quorvant_engine::fill_sign {

std::optional<SignatureShape> typed_signature_shape(Point at, std::string_view text,
                                                    std::uint16_t rotation, double height) {
    const auto outline = quorvant_fonts::script::script_outline(text);
    // Written as a negated comparison so that a NaN advance is refused too.
    if (outline.contours.empty() || !(outline.advance > 0)) return std::nullopt;
    // The box starts from the advance and the font's ascent and descent and only grows from there,
    // so short letters don't fill the whole height and a stroke that swings outside still fits.
    double x_min = 0, x_max = outline.advance;
    double y_min = outline.descent, y_max = outline.ascent;
    for (const auto& contour : outline.contours) {
        for (const auto& p : contour) {
            x_min = std::fmin(x_min, p.x);
            x_max = std::fmax(x_max, p.x);
            y_min = std::fmin(y_min, p.y);
            y_max = std::fmax(y_max, p.y);
        }
    }
    const double box_w = x_max - x_min;
    double box_h = y_max - y_min;
    if (!(box_w > 0) || !(box_h > 0) || !std::isfinite(at.first) || !std::isfinite(at.second) ||
        !std::isfinite(height))
        return std::nullopt;
    box_h = std::max(box_h, 0.1);
    // Height is given and width follows from the outline's proportions: an outline box 3 wide and
    // 1.5 high at height 20 gives a width of 40.
    const double width = height * box_w / box_h;
    // Along the writing direction and "up" across it, in user space, for each page turn: the
    // page turned clockwise by `rotation` shows them as rightwards and upwards.
    double ax = 1, ay = 0, ux = 0, uy = 1;
    // A rotation that is not a quarter turn falls to the default and is treated as upright.
    switch (rotation % 360) {
    case 90: ax = 0, ay = 1, ux = -1, uy = 0; break;
    case 180: ax = -1, ay = 0, ux = 0, uy = -1; break;
    case 270: ax = 0, ay = -1, ux = 1, uy = 0; break;
    default: break;
    }
    // The rectangle's corner where writing starts, at the bottom as displayed.
    const double ox = at.first - ux * height / 2;
    // The given point is the middle of the edge where writing starts, so the corner lies half a
    // height below it as displayed. With point (100, 200), height 20 and no turn the corner is
    // (100, 190); at 90 it is (110, 200).
    const double oy = at.second - uy * height / 2;
    // Takes fractions of the box, s along the writing and t up from the bottom, and gives a
    // user-space point.
    auto place = [&](double s, double t) {
        return Point{ox + ax * s * width + ux * t * height, oy + ay * s * width + uy * t * height};
    };
    SignatureShape shape;
    const Point a = place(0, 0), b = place(1, 1);
    // On a turned page the two opposite corners come out in another order, so they are sorted. At
    // 90, with point (100, 200), height 20 and width 40, the corners (110, 200) and (90, 240) give
    // the rectangle 90, 200, 110, 240.
    shape.rect = {std::min(a.first, b.first), std::min(a.second, b.second),
                  std::max(a.first, b.first), std::max(a.second, b.second)};
    shape.strokes.reserve(outline.contours.size());
    for (const auto& contour : outline.contours) {
        std::vector<Point> stroke;
        stroke.reserve(contour.size() + 1);
        for (const auto& p : contour) stroke.push_back(place((p.x - x_min) / box_w, (p.y - y_min) / box_h));
        // Outlines are closed; an ink path is drawn open, so it returns to its start.
        stroke.push_back(stroke.front());
        shape.strokes.push_back(std::move(stroke));
    }
    return shape;
}

}  // namespace quorvant_engine::fill_sign

namespace quorvant_engine::scan_fields {

namespace {

// (u, v) of a page-relative point seen on a view or image turned by `rotation`, back to the
// unturned page.
PointF unturn(PointF n, std::uint16_t rotation) {
    switch (rotation) {
    case 90: return {1.0f - n[1], n[0]};
    case 180: return {1.0f - n[0], 1.0f - n[1]};
    case 270: return {n[1], 1.0f - n[0]};
    default: return n;
    }
}

bool finite(const BoxF& b) {
    return std::all_of(b.begin(), b.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

std::optional<BoxF> Frame::user_box(const std::array<PointF, 4>& quad) const {
    // The lower bound keeps an image of no width or height from causing a division by zero.
    const float dx = std::max(image_max[0] - image_min[0], 0.001f);
    const float dy = std::max(image_max[1] - image_min[1], 0.001f);
    const float w = page_size[0], h = page_size[1];
    // Starts as NaN because fmin and fmax ignore a NaN operand, so the first point sets the box
    // without a special case. If no point gives a number, the NaN stays and the test below refuses
    // the box.
    BoxF box{NAN, NAN, NAN, NAN};
    for (const auto& p : quad) {
        const PointF n = unturn({(p[0] - image_min[0]) / dx, (p[1] - image_min[1]) / dy}, rotation);
        const float x = w * n[0];
        // Image rows run downwards and user space upwards, hence the flip: on a page 800 high, a
        // point a quarter of the way down lands at 600.
        const float y = h - h * n[1];
        box = {std::fmin(box[0], x), std::fmin(box[1], y), std::fmax(box[2], x),
               std::fmax(box[3], y)};
    }
    if (!finite(box)) return std::nullopt;
    return box;
}

}  // namespace quorvant_engine::scan_fields

namespace quorvant_engine::field_table {

using quorvant_forms::table::TableError;

namespace {

// (u, v) of a point of a view turned by `rotation`, on the unturned page (v down).
scan_fields::PointF view_to_page(scan_fields::PointF n, std::uint16_t rotation) {
    switch (rotation) {
    case 90: return {n[1], 1.0f - n[0]};
    case 180: return {1.0f - n[0], 1.0f - n[1]};
    case 270: return {1.0f - n[1], n[0]};
    default: return n;
    }
}

}  // namespace

// Checks all names before any geometry, and returns the batch only when every cell has passed, so
// a table is added whole or not at all. The frame is read differently here than in user_box:
// page_size is the size of the view the cells were drawn in, and image_min and image_max are the
// user-space corners of the page area.
quorvant_core::Result<edit::Edit, TableError> edit(const quorvant_forms::table::FieldTable& table,
                                                   std::uint64_t page,
                                                   const scan_fields::Frame& placement,
                                                   const std::vector<quorvant_forms::Field>& fields) {
    auto cells = table.cells();
    if (!cells) return std::unexpected(cells.error());
    std::set<std::string, std::less<>> taken;
    for (const auto& f : fields) {
        taken.insert(f.name);
        // A dotted name also takes up its parents: "a.b.c" reserves "a" and "a.b", so a cell named
        // "a" would clash with a group of fields already there.
        for (std::size_t dot = f.name.find('.'); dot != std::string::npos;
             dot = f.name.find('.', dot + 1))
            taken.insert(f.name.substr(0, dot));
    }
    std::set<std::string, std::less<>> named;
    for (const auto& cell : *cells) {
        if (cell.name.find('.') != std::string::npos)
            return std::unexpected(TableError{TableError::Kind::NameHasPeriod, cell.name});
        if (!named.insert(cell.name).second)
            return std::unexpected(TableError{TableError::Kind::DuplicateName, cell.name});
        if (taken.contains(cell.name))
            return std::unexpected(TableError{TableError::Kind::FieldExists, cell.name});
    }
    const float vw = std::max(placement.page_size[0], 0.001f);
    const float vh = std::max(placement.page_size[1], 0.001f);
    const float bx0 = placement.image_min[0], by1 = placement.image_max[1];
    const float bw = placement.image_max[0] - placement.image_min[0];
    const float bh = placement.image_max[1] - placement.image_min[1];
    const bool turned = placement.rotation == 90 || placement.rotation == 270;
    edit::Batch batch{"Add text field table", {}};
    batch.edits.reserve(cells->size());
    for (const auto& cell : *cells) {
        // Single precision, as the view's geometry is.
        auto map = [&](double vx, double vy) {
            // Only v is turned over, by measuring down from the top edge by1.
            const auto x = static_cast<float>(vx), y = static_cast<float>(vy);
            const auto n = view_to_page({x / vw, y / vh}, placement.rotation);
            return scan_fields::PointF{bx0 + n[0] * bw, by1 - n[1] * bh};
        };
        const auto a = map(cell.rect[0], cell.rect[1]);
        const auto b = map(cell.rect[2], cell.rect[3]);
        const scan_fields::BoxF r{std::fmin(a[0], b[0]), std::fmin(a[1], b[1]),
                                  std::fmax(a[0], b[0]), std::fmax(a[1], b[1])};
        if (!std::all_of(r.begin(), r.end(), [](float v) { return std::isfinite(v); }))
            return std::unexpected(TableError{TableError::Kind::Numbers, {}});
        const float width = r[2] - r[0], height = r[3] - r[1];
        // Sizes are tested in user space, where a quarter turn lays a displayed row's height along
        // x. On such a page a cell 100 high and 3 wide here is a row 3 high to the user, so it is
        // the row that is too short.
        if ((turned ? width : height) < 4.0f)
            return std::unexpected(TableError{TableError::Kind::RowsTooShort, {}});
        if ((turned ? height : width) < 4.0f)
            return std::unexpected(TableError{TableError::Kind::ColumnTooNarrow, {}});
        edit::AddField add;
        add.name = cell.name;
        add.field = quorvant_forms::NewField::Text{};
        add.page = page;
        add.rect = {r[0], r[1], r[2], r[3]};
        batch.edits.emplace_back(std::move(add));
    }
    return edit::Edit(std::move(batch));
}

}  // namespace quorvant_engine::field_table
