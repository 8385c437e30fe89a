/*
 * Passes one screenshot from a delivering callback to a slot that is polled for it, validating it
 * on the way. Both ends returned by create work on one Shared: the slot owns it, while the
 * callback holds a weak reference and does nothing once the owners are gone. A delivery runs
 * check, stores the image or the error as Ready under the mutex, then calls repaint so that a
 * later take can pick it up. take hands the result out once, and close discards whatever is still
 * waiting.
 */
#include "morvo_ui/capture.hpp"

#include "quorvant_toolkit/context.hpp"

#include <fmt/format.h>

#include <mutex>

namespace morvo_ui::capture {

// The mutex guards state and result. repaint and limit are set in create before the callback
// exists, and are read without the lock.
struct Shared {
    std::function<void()> repaint;
    std::mutex mutex;
    enum class State { Waiting, Ready, Taken, Closed } state = State::Waiting;
    std::optional<CaptureResult> result;  // while Ready
    std::uint64_t limit = 0;
};

std::string CaptureError::message() const {
    switch (kind) {
        case Kind::DimensionsOverflow:
            return fmt::format("screenshot dimensions {}\u00d7{} overflow the checked pixel or "
                               "byte count",
                               width, height);
        case Kind::PixelCountMismatch:
            return fmt::format("screenshot has {} pixels for its {}\u00d7{} dimensions",
                               pixel_count, width, height);
        case Kind::OverLimit:
            return fmt::format("screenshot uses {} bytes, over the {}-byte per-image limit", bytes,
                               limit);
    }
    return {};
}

CaptureResult check(std::shared_ptr<const RgbaImage> image, std::uint64_t limit) {
    using Kind = CaptureError::Kind;
    // Negative sides cannot come from a window; they read as 0 and are refused like 0.
    const std::uint64_t w = image->width > 0 ? static_cast<std::uint64_t>(image->width) : 0;
    const std::uint64_t h = image->height > 0 ? static_cast<std::uint64_t>(image->height) : 0;
    const std::size_t byte_count = image->rgba ? image->rgba->size() : 0;
    const std::uint64_t n = byte_count / 4;
    if (w == 0 || h == 0) return CaptureError{Kind::PixelCountMismatch, w, h, n};
    std::uint64_t count = 0;
    // Besides the wrap of w * h, the 2^62 bound keeps the later count * 4 within 64 bits.
    if (__builtin_mul_overflow(w, h, &count) || count >= (std::uint64_t{1} << 62)) {
        return CaptureError{Kind::DimensionsOverflow, w, h};
    }
    // The remainder matters: 17 bytes for a 2×2 image give n = 4, which matches count although one
    // byte is left over.
    if (count != n || byte_count % 4 != 0) return CaptureError{Kind::PixelCountMismatch, w, h, n};
    std::uint64_t bytes = count * 4;  // below 2^64: count < 2^62
    if (bytes > limit) {
        CaptureError e{Kind::OverLimit};
        e.bytes = bytes;
        e.limit = limit;
        return e;
    }
    return image;
}

std::pair<CaptureSlot, Deliver> CaptureSlot::create(std::function<void()> repaint,
                                                    std::uint64_t limit) {
    auto shared = std::make_shared<Shared>();
    shared->repaint = std::move(repaint);
    shared->limit = limit;
    Deliver deliver = [weak = std::weak_ptr<Shared>(shared)](RgbaImage screenshot) {
        auto s = weak.lock();
        if (!s) return;
        auto result =
            check(std::make_shared<const RgbaImage>(std::move(screenshot)), s->limit);
        {
            std::lock_guard lock(s->mutex);
            // The first delivery wins; a later one, or one after close, is dropped.
            if (s->state != Shared::State::Waiting) return;
            s->result = std::move(result);
            s->state = Shared::State::Ready;
        }
        // Called after the lock is released, so a callback that goes straight to take does not
        // deadlock on the mutex.
        if (s->repaint) s->repaint();
    };
    return {CaptureSlot(std::move(shared)), std::move(deliver)};
}

std::pair<CaptureSlot, Deliver> CaptureSlot::create(quorvant_toolkit::Context& ctx,
                                                    std::uint64_t limit) {
    // ctx is captured by reference, so it must outlive any delivery that can still reach the slot.
    return create([&ctx] { ctx.request_repaint(); }, limit);
}

std::optional<CaptureResult> CaptureSlot::take() {
    std::lock_guard lock(shared_->mutex);
    if (shared_->state != Shared::State::Ready) return std::nullopt;
    shared_->state = Shared::State::Taken;
    auto out = std::move(shared_->result);
    // A moved-from optional still counts as holding a value, so it is emptied explicitly.
    shared_->result.reset();
    return out;
}

void close(const std::shared_ptr<Shared>& shared) {
    // Declared outside the locked block so that the image's memory is freed after the mutex is
    // released.
    std::optional<CaptureResult> released;
    {
        std::lock_guard lock(shared->mutex);
        shared->state = Shared::State::Closed;
        released = std::move(shared->result);
        shared->result.reset();
    }
}

}  // namespace morvo_ui::capture
