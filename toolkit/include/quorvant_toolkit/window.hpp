#pragma once
// Commands a pass sends to its window, and the facts the window reports back.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/style.hpp"
#include "quorvant_toolkit/texture.hpp"

namespace quorvant_toolkit {

enum class ResizeDirection : std::uint8_t {
    North, NorthEast, East, SouthEast, South, SouthWest, West, NorthWest,
};

enum class CursorIcon : std::uint8_t {
    Default, None, Text, PointingHand, NotAllowed, Grab, Grabbing, Crosshair, Wait, Move,
    ResizeNorth, ResizeNorthEast, ResizeEast, ResizeSouthEast, ResizeSouth, ResizeSouthWest,
    ResizeWest, ResizeNorthWest,
};

// The window's pixels, straight RGBA, top row first.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> rgba;
};
// Called on a thread of its own, never the main thread.
using ScreenshotFn = std::function<void(Screenshot)>;

// A place where the window system itself takes a press: it moves the window, or resizes it in
// `direction`. Used where a drag cannot be handed over after the press (see WindowFacts).
struct HitArea {
    Rect rect;
    bool move = false;  // else a resize in `direction`
    ResizeDirection direction = ResizeDirection::SouthEast;
    bool operator==(const HitArea&) const = default;
};

// The first of `areas` holding `p`, or none.
inline const HitArea* hit_area_at(const std::vector<HitArea>& areas, Vec2 p) {
    for (const HitArea& a : areas) {
        if (a.rect.contains(p)) return &a;
    }
    return nullptr;
}

struct WindowCommand {
    enum class Kind : std::uint8_t {
        Close,          // ask to close: the next pass sees close_requested
        CancelClose,    // sent in a pass that saw close_requested: the window stays
        Exit,           // close after this pass without asking
        Minimize, Maximize, Fullscreen, Decorations,
        InnerSize, MinInnerSize, Title, Focus, RequestUserAttention,
        StartDrag, BeginResize, Screenshot, RequestPaste, OpenUrl, CopyText, CopyImage,
        HitAreas,
    };
    Kind kind = Kind::Close;
    bool flag = false;
    Vec2 size;
    std::string text;
    ResizeDirection direction = ResizeDirection::SouthEast;
    ImageData image;
    ScreenshotFn on_screenshot;
    std::vector<HitArea> areas;

    static WindowCommand close() { return {Kind::Close}; }
    static WindowCommand cancel_close() { return {Kind::CancelClose}; }
    static WindowCommand exit() { return {Kind::Exit}; }
    static WindowCommand minimize() { return {Kind::Minimize}; }
    static WindowCommand maximize(bool on) { WindowCommand c{Kind::Maximize}; c.flag = on; return c; }
    static WindowCommand fullscreen(bool on) { WindowCommand c{Kind::Fullscreen}; c.flag = on; return c; }
    static WindowCommand decorations(bool on) { WindowCommand c{Kind::Decorations}; c.flag = on; return c; }
    static WindowCommand inner_size(Vec2 s) { WindowCommand c{Kind::InnerSize}; c.size = s; return c; }
    static WindowCommand min_inner_size(Vec2 s) { WindowCommand c{Kind::MinInnerSize}; c.size = s; return c; }
    static WindowCommand title(std::string t) { WindowCommand c{Kind::Title}; c.text = std::move(t); return c; }
    static WindowCommand focus() { return {Kind::Focus}; }
    static WindowCommand request_user_attention() { return {Kind::RequestUserAttention}; }
    static WindowCommand start_drag() { return {Kind::StartDrag}; }
    static WindowCommand begin_resize(ResizeDirection d) { WindowCommand c{Kind::BeginResize}; c.direction = d; return c; }
    static WindowCommand screenshot(ScreenshotFn fn) { WindowCommand c{Kind::Screenshot}; c.on_screenshot = std::move(fn); return c; }
    static WindowCommand request_paste() { return {Kind::RequestPaste}; }
    static WindowCommand open_url(std::string url) { WindowCommand c{Kind::OpenUrl}; c.text = std::move(url); return c; }
    static WindowCommand copy_text(std::string t) { WindowCommand c{Kind::CopyText}; c.text = std::move(t); return c; }
    static WindowCommand copy_image(ImageData img) { WindowCommand c{Kind::CopyImage}; c.image = std::move(img); return c; }
    // Replaces the window's hit areas (only where WindowFacts::hit_test holds).
    static WindowCommand hit_areas(std::vector<HitArea> a) { WindowCommand c{Kind::HitAreas}; c.areas = std::move(a); return c; }
};

enum class WindowMode : std::uint8_t { Normal, Minimized, Maximized, Fullscreen };

// What the window reports at the start of a pass.
struct WindowFacts {
    bool close_requested = false;
    bool focused = true;
    WindowMode mode = WindowMode::Normal;
    Rect inner_rect;                   // points, screen coordinates
    float native_pixels_per_point = 1;
    std::string os = "linux";
    std::optional<Theme> system_theme;  // unknown on Linux
    // The window system cannot take a drag handed over after the press (a Wayland session) but
    // takes presses in the hit areas the program sends.
    bool hit_test = false;
};

}  // namespace quorvant_toolkit
