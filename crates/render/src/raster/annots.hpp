#pragma once
// The annotation step of inspection: every page's Annots walked once into the annotation, link
// and attachment lists of a DocInfo.

#include <cstdint>

#include "quorvant_render/inspect.hpp"

namespace quorvant_render::raster {

class Parsed;

// Fills `info.annotations`, `info.links` and `info.attachments` (and `has_javascript` for a
// JavaScript link) from the parse; `allowance` is the text budget URIs and attachment names are
// charged to. Never fails: whatever cannot be read is left out.
void read_annotations(Parsed& parsed, inspect::DocInfo& info, std::uint64_t& allowance);

}  // namespace quorvant_render::raster
