#pragma once
// The slot into which one screenshot of a window arrives. The caller creates a slot, hands the
// delivery function to the toolkit's screenshot request, and on a later frame takes the image
// (or the reason it was refused) out of the slot. The delivery may run on any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quorvant_toolkit/window.hpp"

namespace quorvant_toolkit {
class Context;
}

namespace morvo_ui::capture {

// The window's pixels as the toolkit delivers them: straight RGBA, 4 bytes per pixel.
using RgbaImage = quorvant_toolkit::Screenshot;

struct CaptureError {
    enum class Kind { DimensionsOverflow, PixelCountMismatch, OverLimit };
    Kind kind;
    std::uint64_t width = 0, height = 0;  // DimensionsOverflow, PixelCountMismatch
    std::uint64_t pixel_count = 0;        // PixelCountMismatch
    std::uint64_t bytes = 0, limit = 0;   // OverLimit
    std::string message() const;
    bool operator==(const CaptureError&) const = default;
};

using CaptureResult = std::variant<std::shared_ptr<const RgbaImage>, CaptureError>;

// Checks a delivered image against the byte limit (4 bytes per pixel). The pixel count is the
// number of whole 4-byte pixels delivered.
CaptureResult check(std::shared_ptr<const RgbaImage> image, std::uint64_t limit);

struct Shared;
// Called once with the screenshot, on any thread; holds the slot only weakly.
using Deliver = quorvant_toolkit::ScreenshotFn;

class CaptureSlot {
public:
    // `repaint` asks the toolkit for a frame of the slot's window once the image has arrived,
    // so that the owner gets a frame in which to take it.
    static std::pair<CaptureSlot, Deliver> create(std::function<void()> repaint,
                                                  std::uint64_t limit);
    // Repaints the context's window; the context must outlive the delivery.
    static std::pair<CaptureSlot, Deliver> create(quorvant_toolkit::Context& ctx,
                                                  std::uint64_t limit);

    // The image or the error when the slot is ready (it becomes taken); nothing otherwise.
    std::optional<CaptureResult> take();

    const std::shared_ptr<Shared>& shared() const { return shared_; }

private:
    explicit CaptureSlot(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
};

// Gives the slot up: whatever it held is released and later deliveries are dropped.
void close(const std::shared_ptr<Shared>& shared);

}  // namespace morvo_ui::capture
