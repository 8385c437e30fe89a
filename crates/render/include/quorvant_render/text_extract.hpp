#pragma once
// A page's text layer, extracted through the page rasteriser's content interpreter.

#include <cstdint>
#include <string>

#include "quorvant_core/result.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/device.hpp"
#include "quorvant_render/text/page_text.hpp"

namespace quorvant_render::text::device {

// Runs the page content and then the annotation appearances (as page images draw them) over a
// TextDevice with `filter`, and assembles the recorded glyphs into the page's text. Errors:
// kPageUnreadable when the page index is out of range or the page cannot be loaded, kMixedSpan
// when a replacement span mixed included and excluded content. Damaged content is no error:
// whatever was recorded before the damage forms the text. A set cancel flag in `settings`
// ends the content walk early. Runs on the calling thread; holds the parse's document lock
// while the interpreter runs.
quorvant_core::Result<PageText, std::string>
extract_page_filtered(raster::Parsed& parsed, std::uint32_t page_index,
                      const raster::InterpSettings& settings, TextFilter filter);

}  // namespace quorvant_render::text::device
