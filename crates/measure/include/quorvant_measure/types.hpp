#pragma once
// The values of the measurement library: scales, page units, measurement requests, readings
// and the library's error. Plain data: included wherever an edit is built.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quorvant_annot/error.hpp"
#include "quorvant_annot/types.hpp"
#include "quorvant_core/result.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document
namespace quorvant_cos::object {
class Dict;
class Object;
}  // namespace quorvant_cos::object

namespace quorvant_measure {

using Point = std::pair<double, double>;

// A measurement error: an annotation error passed through from creating or drawing the
// annotation, or a message of the library's own. Shown by its message.
struct MeasureError {
    std::variant<quorvant_annot::AnnotError, std::string> error;

    MeasureError() = default;
    MeasureError(quorvant_annot::AnnotError e) : error(std::move(e)) {}
    static MeasureError message_of(std::string text) {
        MeasureError m;
        m.error = std::move(text);
        return m;
    }
    static MeasureError unavailable() { return {quorvant_annot::AnnotError::unavailable()}; }
    bool is_unavailable() const {
        const auto* a = std::get_if<quorvant_annot::AnnotError>(&error);
        return a && a->is_unavailable();
    }
    std::string message() const;
    friend bool operator==(const MeasureError&, const MeasureError&) = default;
};

template <class T>
using Result = quorvant_core::Result<T, MeasureError>;

// The unit a length on the displayed page is typed in.
class PageUnit {
public:
    enum Value : std::uint8_t { Pt, In, Mm, Cm };
    constexpr PageUnit(Value v = Pt) : value_(v) {}
    constexpr Value value() const { return value_; }
    // "pt", "in", "mm", "cm".
    std::string_view label() const;
    // Points (1/72 in) per unit.
    double points() const;
    // The unit of a label, white space around it ignored, case kept: " mm " is Mm, "MM" none.
    static std::optional<PageUnit> from_label(std::string_view text);
    friend bool operator==(PageUnit, PageUnit) = default;

private:
    Value value_;
};

// A rectilinear measurement scale (ISO 32000-1 §12.9): real units per user-space unit along x
// and y, further factors for summed lengths and areas, the two unit labels, the decimals shown
// and the ratio text people read.
struct Scale {
    std::string unit;       // real length unit, "mm"
    std::string area_unit;  // real area unit, "mm^2"
    std::string ratio;      // "1 in = 10 ft"
    double x_factor = 1;
    double y_factor = 1;
    double distance_factor = 1;
    double area_factor = 1;
    std::uint8_t precision = 2;  // 0 to 6

    // One factor for both axes, area unit "{unit}^2", ratio "1 pt = {factor} {unit}".
    static Result<Scale> make(std::string_view unit, std::uint8_t precision, double factor);
    // The scale under which `page_length` page units stand for `real_length` units of
    // `real_unit`; p1 and p2 are the user-space images of two points one display unit apart.
    static Result<Scale> from_ratio(Point p1, Point p2, PageUnit page_unit,
                                    std::string_view real_unit, double page_length,
                                    double real_length, std::uint8_t precision);
    // The scale under which the distance between p1 and p2 measures `real_distance`.
    static Result<Scale> calibrate(Point p1, Point p2, std::string_view unit,
                                   std::uint8_t precision, double real_distance);
    // A measure dictionary found in a file (a viewport's or an annotation's /Measure).
    static Result<Scale> read(const quorvant_cos::document::Document& doc,
                              const quorvant_cos::object::Object& value);

    Result<void> validate() const;
    // The /Type /Measure /Subtype /RL dictionary.
    Result<quorvant_cos::object::Dict> dictionary() const;

    friend bool operator==(const Scale&, const Scale&) = default;
};

// A number as ratio texts write it: six decimals trimmed, the exponent form for tiny or huge
// values ("10", "0.5", "0.333333", "1e-7").
std::string ratio_number(double value);

// What is measured.
enum class MeasureKind : std::uint8_t { Distance, Perimeter, Area };

// "distance", "perimeter", "area": the subject and the exported type.
std::string_view name(MeasureKind kind);

// One measurement to add.
struct NewMeasurement {
    std::optional<quorvant_annot::Rgb> fill;
    quorvant_annot::Rgb color{0, 0.47, 0.84};
    double opacity = 1;
    double width = 1;
    std::vector<Point> points;  // user space
    Scale scale;
    std::string label;   // at most 512 bytes
    std::string author;  // at most 512 bytes; empty: none
    std::uint64_t page = 0;
    MeasureKind kind = MeasureKind::Distance;
    friend bool operator==(const NewMeasurement&, const NewMeasurement&) = default;
};

// A measured value with what stands behind it.
struct Reading {
    std::string unit;  // the area unit for an area, the length unit otherwise
    std::string text;  // "12.35 mm": exactly `precision` decimals
    double value = 0;  // `area` for an area, `length` otherwise
    Point delta{0, 0};  // last point − first point, scaled per axis
    double angle = 0;   // of `delta`, degrees counter-clockwise, −180 to 180
    double length = 0;  // of the open path, real units
    double area = 0;    // real area units; 0 below three points
    MeasureKind kind = MeasureKind::Distance;
    friend bool operator==(const Reading&, const Reading&) = default;
};

}  // namespace quorvant_measure
