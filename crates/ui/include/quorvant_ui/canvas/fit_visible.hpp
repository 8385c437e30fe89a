#pragma once
// Fit visible: zoom so that the printed area of the current page fills the view width.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_render/inspect.hpp"

namespace quorvant_ui::canvas {

struct DocView;

// Renders the view's current page once, on the calling thread, over the document's bytes (with
// its password and its own colours), and zooms to its ink box through DocView::fit_ink. Fails
// with the renderer's error text.
quorvant_core::Result<void, std::string> fit_visible(
    DocView& view, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
    const std::optional<std::string>& password,
    std::span<const quorvant_render::inspect::PageInfo> pages);

}  // namespace quorvant_ui::canvas
