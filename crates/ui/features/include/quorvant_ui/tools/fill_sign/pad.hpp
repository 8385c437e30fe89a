#pragma once
// The signature pad: the body of the dialog that creates or changes the saved signature or
// initials, with its Type, Draw, Image and Scan tabs, a live preview and Apply or Cancel. It
// edits the draft in place every frame and answers one-shot requests.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/texture.hpp"
#include "quorvant_ui/tools/fill_sign/preview.hpp"
#include "quorvant_ui/tools/fill_sign/saved.hpp"

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_ui::theme {
struct Tokens;
}  // namespace quorvant_ui::theme

namespace quorvant_ui::tools::fill_sign::pad {

// What the pad asks of its host this frame.
inline constexpr std::uint32_t kApply = 1u << 0;
inline constexpr std::uint32_t kCancel = 1u << 8;
inline constexpr std::uint32_t kBrowse = 1u << 16;

inline constexpr float kWidth = 460;
inline constexpr float kCanvasHeight = 150;
inline constexpr float kPhotoHeight = 230;
inline constexpr float kResultHeight = 110;
// A point joins its stroke once it has moved this far (in pad units) from the last one.
inline constexpr float kMinStep = 0.002f;
// Within this many points of a frame corner a drag resizes the frame.
inline constexpr float kCornerReach = 10;
// The least side of a frame on screen.
inline constexpr float kMinFramePoints = 12;
// The display copy of a photo is at most this long a side.
inline constexpr std::uint32_t kPhotoDisplaySide = 1024;

// The pad's textures and what they show, kept from frame to frame.
struct PadSlots {
    PreviewSlot typed;   // "typed-signature"
    PreviewSlot image;   // "signature-image": the Image tab's picture or the scan's result
    quorvant_toolkit::TextureHandle photo;  // "signature-photo"
    std::uint64_t photo_version = 0;        // of the photo the texture shows
    // How often each texture was made, for those who check that nothing is rebuilt in vain.
    std::uint64_t typed_builds = 0, photo_builds = 0;
};

// The pad for one frame: returns kApply, kCancel and kBrowse bits. `repaint` is how a scan
// worker wakes the window.
std::uint32_t signature_pad(quorvant_toolkit::Ui& ui, const theme::Tokens& t, SigDraft& draft, PadSlots& slots,
                            const std::function<void()>& repaint);
// The row of buttons under every tab: (apply, cancel) clicked.
std::pair<bool, bool> pad_buttons(quorvant_toolkit::Ui& ui, SigDraft& draft);

// ---- the pad's rules, without a screen ----

// A screen point on the canvas in pad units, clamped into the canvas first.
PadPoint to_pad(quorvant_toolkit::Vec2 p, quorvant_toolkit::Rect canvas);
// Appends `p` to the last stroke when it is empty or `p` moved more than kMinStep (|dx| + |dy|).
void add_point(Strokes& strokes, PadPoint p);
// Drops trailing strokes of fewer than two points, then the last real one.
void undo(Strokes& strokes);
// Empties the strokes, the text and the image; on the Scan tab the photo scan goes too.
void clear(SigDraft& draft);
// Selects `tab`; choosing the Scan tab anew restarts a loaded photo's scan in full.
void choose_tab(SigDraft& draft, SigTab tab, const std::function<void()>& repaint);

// The size of a photo's display copy: at most kPhotoDisplaySide a side, never enlarged.
std::pair<std::uint32_t, std::uint32_t> display_size(std::uint32_t width, std::uint32_t height);
// The gesture a drag starting at photo pixel `q` begins on `frame`, `scale` points a pixel.
scan::Gesture gesture_at(std::array<double, 2> q, scan::Frame frame, double scale);
// The frame while the pointer is at photo pixel `q` (clamped to the photo) during `gesture`.
scan::Frame dragged_frame(const scan::Gesture& gesture, std::array<double, 2> q, scan::Frame frame,
                          std::uint32_t photo_w, std::uint32_t photo_h, double scale);

}  // namespace quorvant_ui::tools::fill_sign::pad
