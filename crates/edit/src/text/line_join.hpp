#pragma once
// The steps of joining shown runs into text lines that the page's own reading and the reading
// across forms share.

#include <cstddef>
#include <string_view>

#include "quorvant_edit/text/lines.hpp"

namespace quorvant_edit::text::lines::join_rules {

// Whether the text is white space only (or empty).
bool is_blank(std::string_view text);

// A new line holding only `run`, its first run; `stream` is stored as the line's content stream.
TextLine new_line(const interp::Shown& run, std::size_t stream);

// Whether a run with visible text is shown in the line's font: the same resource key as the
// line's first run (`line_key`, raw), the same BaseFont without subset tags, or the same
// fallback font.
bool same_font(const TextLine& line, const interp::Shown& run, std::string_view line_key);

// Whether a run with visible text has the line's look: size, flags, fill and painting.
bool same_look(const TextLine& line, const interp::Shown& run);

// Appends the run to the line, with one space first when `gap` (from the pen's end to the run's
// start, along the baseline) less the run's tracking is a word gap.
void append(TextLine& line, const interp::Shown& run, double gap);

// The pen the run leaves.
interp::Pen pen_after(const interp::Shown& run);

}  // namespace quorvant_edit::text::lines::join_rules
