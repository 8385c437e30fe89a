#pragma once
// Measurement annotations: the checks of a measured geometry, its reading, and the dimension
// annotation (ISO 32000-1 §12.5.6.7, §12.9) that records it with its scale.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "quorvant_cos/object.hpp"
#include "quorvant_measure/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document
namespace quorvant_annot {
class Service;
}  // namespace quorvant_annot

namespace quorvant_measure {

using Doc = quorvant_cos::document::Document;

// Every point the library takes lies within this of the origin; at most kMaxPoints of them.
inline constexpr double kCoordinateLimit = 1e9;
inline constexpr std::size_t kMaxPoints = 2048;
inline constexpr std::size_t kMaxTextBytes = 512;  // label and author

// A page's dictionary (a copy, inherited attributes merged in) and its reference; fails with
// "measurement page does not exist".
Result<std::pair<quorvant_cos::Dict, quorvant_cos::ObjRef>> page(const Doc& doc,
                                                                 std::uint64_t index);
// A direct string under `key` as UTF-8 text; empty otherwise (a reference is not followed).
std::string text(const quorvant_cos::Dict& dict, std::string_view key);
// The library's own refusal.
MeasureError invalid(std::string_view text);

// The geometry rules of a kind (point count, distinct neighbours, a simple area boundary).
Result<void> validate_geometry(MeasureKind kind, std::span<const Point> points);
// The value of the points under the scale. Pure; fewer points than the kind needs read zero.
// The delta and angle are given in the axes of the page as shown, turned clockwise by
// `page_rotation` (the page's /Rotate: 0, 90, 180 or 270; other values count as 0).
Result<Reading> reading(MeasureKind kind, std::span<const Point> points, const Scale& scale,
                        int page_rotation = 0);

// Adds the measurement as a Line, PolyLine or Polygon dimension annotation with its label and
// appearance; the position of the annotation in the page's /Annots. `annots` creates the
// plain annotation the measurement entries are added to.
Result<std::uint64_t> add(Doc& doc, const NewMeasurement& measurement,
                          const quorvant_annot::Meta& meta, quorvant_annot::Service& annots);

// The reference and a copy of the dictionary of an annotation stored by reference.
Result<std::pair<quorvant_cos::ObjRef, quorvant_cos::Dict>> annot(const Doc& doc,
                                                                  std::uint64_t page,
                                                                  std::uint64_t index);
// Four reals.
quorvant_cos::Object nums(const std::array<double, 4>& values);

}  // namespace quorvant_measure
