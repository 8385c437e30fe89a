#pragma once
// The image tool of "Edit text & images": the selection of one page image per tab and the
// geometry of its gestures on screen (moving, scaling from a corner, turning), of crop mode's
// frame and buttons, of the page texture's coordinates under the view rotation, and the rule by
// which a preset picture path answers an image picker. Pure functions; main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quorvant_toolkit/geometry.hpp"

namespace quorvant_ui::tools::edit_text_ui::image {

using quorvant_toolkit::Rect;
using quorvant_toolkit::Vec2;

enum class ImageMode : std::uint8_t { Selected, Cropping, CropDrag };
enum class ImageGesture : std::uint8_t { None, Move, Resize, Rotate };
// In the order the grab points are tested.
enum class CropPart : std::uint8_t { TopLeft, TopRight, BottomLeft, BottomRight, Top, Right, Bottom, Left, Inside };

// A moved or scaled image shown by stretching the old page texture until the page renders
// again: its old and new regions in texture coordinates.
struct SettlePreview {
    bool on = false;
    Rect old_region;
    Rect new_region;
};

// The selected image of a tab.
struct ImageSelection {
    ImageMode mode = ImageMode::Selected;
    std::uint64_t page = 0;
    std::uint64_t index = 0;  // in the page's image list
    std::array<double, 4> crop_rect{};
    CropPart crop_part = CropPart::Inside;
    Vec2 crop_start;
    std::array<double, 4> crop_start_rect{};
    ImageGesture gesture = ImageGesture::None;
    Vec2 press_point;
    Vec2 anchor;  // the fixed corner of a resize
    SettlePreview settle;
};

// Grab distances in points.
inline constexpr float kGrab = 8;
// Pages with more images than this outline only the hovered and the selected one.
inline constexpr std::size_t kOutlineAll = 250;

// A screen point in the page texture's coordinates (the texture has the page's /Rotate but not
// the view rotation), and back.
Vec2 to_texture(const Rect& page, std::uint16_t view_rotation, Vec2 p);
Vec2 from_texture(const Rect& page, std::uint16_t view_rotation, Vec2 t);
// A screen rectangle in texture coordinates (ordered), and back.
Rect texture_region(const Rect& page, std::uint16_t view_rotation, const Rect& r);
Rect screen_region(const Rect& page, std::uint16_t view_rotation, const Rect& t);

// The first corner of `r` (top-left, top-right, bottom-left, bottom-right) strictly within 8
// points of `p`: 0 to 3.
std::optional<std::uint8_t> corner_at(const Rect& r, Vec2 p);
// The corner opposite corner `c`.
Vec2 opposite(const Rect& r, std::uint8_t c);

// The rotation handle: its centre and where its stem starts; above the image, or below it when
// the image's top lies within 28 points of the clip's top.
struct Handle {
    Vec2 centre;
    Vec2 stem;
};
Handle rotation_handle(const Rect& r, float clip_top);

// The turn in degrees (clockwise on screen, 0 straight up) of the pointer about the image's
// centre: 0 without a pointer, within 4 points of the centre or for non-finite differences;
// with Shift, snapped to 15° (halves away from zero).
double turn_angle(std::optional<Vec2> pointer, Vec2 centre, bool shift);
// An angle snapped to the nearest multiple of 15°, halves away from zero.
double snapped(double degrees);
// Whether a turn queues "Rotate image" (at least 0.05°).
bool turn_counts(double degrees);

// The image's rectangle as a move (by pointer − press) or a resize (about the anchor, both axes
// by the dominant relative movement, at least 5 %, never flipped) makes it.
Rect moved(const Rect& r, Vec2 press, Vec2 pointer);
Rect resized(const Rect& r, Vec2 press, Vec2 anchor, Vec2 pointer);
// The placement box on screen that keeps its offset to the visible box: N.min + k (B − R.min)
// with k the scale of R to N per axis (1 where it cannot be formed).
Rect placement_after(const Rect& placement, const Rect& from, const Rect& to);

// Whether every image of a page with `count` images gets the thin outline.
inline bool outlines_all(std::size_t count) { return count <= kOutlineAll; }

// ---- crop mode ----

// The crop frame on screen cut to the image's rectangle edge by edge.
Rect crop_frame(const Rect& frame, const Rect& image);
// The part of the frame a press at `p` grabs (corners, then edge middles, then the inside).
std::optional<CropPart> crop_part_at(const Rect& frame, Vec2 p);
// The frame as a drag of `part` by `d` leaves it, from the frame at the drag's start: inside the
// image, at least min(size, 6) points per axis; the inside slides without resizing.
Rect crop_dragged(const Rect& start, const Rect& image, CropPart part, Vec2 d);
// The top edge of the Done and Cancel buttons (22 high): under the frame when 30 points fit
// above the page's bottom, else 28 points above the frame.
float crop_buttons_top(const Rect& frame, float page_bottom);

// ---- the image menu ----

// What an entry does: an image edit (the four turns and flips, Crop to the placement box,
// Delete), crop mode, a request to the after-frame image actions (codes 0 to 7), or nothing (a
// separator).
enum class MenuAction : std::uint8_t {
    RotateClockwise, RotateCounterclockwise, FlipHorizontal, FlipVertical, CropMode, RemoveCrop,
    Request, Delete, Separator
};
struct MenuEntry {
    std::string_view label;  // English; translated when drawn
    MenuAction action = MenuAction::Separator;
    std::uint8_t request = 0;
    bool enabled = true;
};
// The menu of an image with these boxes (user space x0, y0, x1, y1): "Remove Crop" only when the
// visible box differs from the placement box by more than 0.01 somewhere, "Replace Image…" and
// "Save Image As…" not for grouped form artwork.
std::vector<MenuEntry> menu_entries(const std::optional<std::array<double, 4>>& bounds,
                                    const std::array<double, 4>& placement, bool form_artwork);

// ---- pickers ----

// The one filter of the image dialogs ("Images").
inline constexpr std::string_view kImageExtensions[] = {"png", "jpg", "jpeg", "tif", "tiff",
                                                        "gif", "bmp", "jp2", "j2k", "jpx"};

// What a preset picture path does to an image picker: nothing to use (empty, or not ending
// exactly in ".png" or ".jpg"; the request ends silently), or the path itself.
std::optional<std::string_view> preset_picture(std::string_view preset);

}  // namespace quorvant_ui::tools::edit_text_ui::image
