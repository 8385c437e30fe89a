#pragma once
// Helpers shared by the library's sources: numbers as text, UTF-8 scanning, the limits on
// points.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_measure/types.hpp"
#include "quorvant_model/page_tree.hpp"

namespace quorvant_measure::detail {

inline constexpr std::string_view kGeometryMessage =
    "measurement geometry must be finite, within 1e9 user units, and have at most 2048 vertices";

// Finite and within 1e9 on both axes.
bool usable(Point p);
// The shortest plain decimal that reads back to the same double ("0.35277777777777775").
std::string shortest_plain(double value);
// Exactly `decimals` digits after the point, correctly rounded; no point for 0.
std::string fixed(double value, int decimals);
// The code points of UTF-8 text; a byte that starts no valid sequence counts as U+FFFD.
std::vector<char32_t> code_points(std::string_view text);
// The White_Space property of Unicode.
bool is_space(char32_t c);
// Below U+0020 or in U+007F..U+009F.
bool is_control(char32_t c);
// `text` with leading and trailing white space removed.
std::string_view trim(std::string_view text);
// The page at `index` in document order, as the whole list of pages would hold it; the walk
// stops there, so a look-up near the front of a long document reads only the front of its
// page tree.
std::optional<quorvant_model::Page> page_at(const quorvant_cos::document::Document& doc,
                                            std::uint64_t index);

}  // namespace quorvant_measure::detail
