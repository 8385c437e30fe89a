#pragma once
// The version, size and page records of a file the rasteriser parsed, read one way for the page
// list and for the inspection's first pass.

#include "quorvant_render/inspect.hpp"
#include "quorvant_render/inspect_core.hpp"

namespace quorvant_render::raster {
class Parsed;
}  // namespace quorvant_render::raster

namespace quorvant_render::inspect::core {

// The page records the store's walk could not read load the parser's objects under the
// inspection's budget. Pages may be empty; the callers refuse such a file.
DocInfo listed_info(raster::Parsed& parsed, const SharedBytes& bytes);

}  // namespace quorvant_render::inspect::core
