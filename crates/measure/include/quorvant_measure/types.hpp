#pragma once
// The payloads of measurement edits. Plain data: included wherever an edit is built.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quorvant_annot/types.hpp"

namespace quorvant_measure {

using Point = std::pair<double, double>;

// A measurement scale (ISO 32000-1 §12.9): "1 in = 10 ft" as ratio text, the factor from user
// units to the shown unit, and the unit's name.
struct Scale {
    std::string ratio;
    double factor = 1.0;
    std::string unit;
    std::uint32_t precision = 100;
};

// One measurement to add. `kind`: 0 distance, 1 perimeter, 2 area.
struct NewMeasurement {
    std::uint8_t kind = 0;
    std::uint64_t page = 0;
    std::vector<Point> points;
    Scale scale;
    std::optional<quorvant_annot::Rgb> colour;
    double width = 1.0;
    std::string author;
    std::string label;  // the shown value
};

// A measurement error: an annotation error, or a message of its own; shown by its message.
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

}  // namespace quorvant_measure
