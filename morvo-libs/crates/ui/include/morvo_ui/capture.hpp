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

namespace morvo_ui::capture {

// An RGBA image: `pixels` holds one 32-bit RGBA value per pixel, row by row.
struct RgbaImage {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<std::uint32_t> pixels;
};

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

// Checks a delivered image against the byte limit (4 bytes per pixel).
CaptureResult check(std::shared_ptr<const RgbaImage> image, std::uint64_t limit);

struct Shared;
// Called once with the screenshot; holds the slot only weakly.
using Deliver = std::function<void(std::shared_ptr<const RgbaImage>)>;

class CaptureSlot {
public:
    // `repaint` asks the toolkit for a frame of the slot's window once the image has arrived,
    // so that the owner gets a frame in which to take it.
    static std::pair<CaptureSlot, Deliver> create(std::function<void()> repaint,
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
