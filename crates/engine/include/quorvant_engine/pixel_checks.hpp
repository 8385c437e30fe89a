#pragma once
// Two steps of applying an edit that look at rendered pixels and text rather than at objects:
// the colours around a paragraph that is rewritten without a given background, and the check
// that no text is left under the marks of an applied redaction.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_edit/types.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_redact/service.hpp"
#include "quorvant_render/inspect.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_engine::scan_colours {

using Colour = std::array<double, 3>;  // red, green, blue in 0..1

// The background and text colours of a paragraph of the working document's page, measured on
// a render of its area; none when the area cannot be mapped, written or rendered. `password`
// opens the rendered bytes (the one in force, so protected files sample too).
std::optional<std::pair<Colour, Colour>> sample(const quorvant_cos::document::Document& working,
                                                const quorvant_render::inspect::PageInfo& page,
                                                std::uint64_t page_index,
                                                const quorvant_edit::TextBlock& block,
                                                const std::optional<std::string>& password);

// The render scale of a padded area: 3 pixels a unit, lowered so that the area stays within
// 4,000,000 pixels.
double scale_for(double padded_width, double padded_height);

// The sampled pair from pixels (premultiplied RGBA rows; alpha is ignored) of a tile at `scale`
// whose top-left pixel is (tile_x, tile_y), for the paragraph spanning lo..hi in displayed
// units.
std::pair<Colour, Colour> colours_of(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t tile_x,
                                     std::uint32_t tile_y, double scale,
                                     std::array<double, 2> lo, std::array<double, 2> hi);

}  // namespace quorvant_engine::scan_colours

namespace quorvant_engine::redaction_check {

// Renders every page that carries one of the applied marks in the redacted copy (with the
// overlays the redaction drew taken out) and fails when text is still found under a mark.
// `pages` is the edit's page list (none: every page); `info` is the inspection before the edit.
quorvant_core::Result<void, EditError> verify(
    quorvant_redact::Service& redact, const quorvant_cos::document::Document& before,
    const quorvant_cos::document::Document& redacted,
    const std::optional<std::vector<std::uint64_t>>& pages,
    const quorvant_redact::RedactReport& report,
    const std::optional<std::string>& password, const quorvant_render::inspect::DocInfo& info);

}  // namespace quorvant_engine::redaction_check
