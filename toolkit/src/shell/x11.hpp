#pragma once
// X11 pieces SDL2 does not offer, kept apart because Xlib's macros clash with our names.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_SysWMmsg;

namespace quorvant_toolkit {

// Hands a window drag (direction 8) or an edge resize (_NET_WM_MOVERESIZE directions 0–7) to
// the window manager, as a title bar does. False when the window is not an X11 window.
bool x11_move_resize(SDL_Window* window, int direction);

// Sets the window's title as UTF-8 in both _NET_WM_NAME and WM_NAME. SDL converts the title
// through the process locale, which mangles anything beyond ASCII under the C locale (an em
// dash became three Latin-1 characters and _NET_WM_NAME was left unchanged). False when the
// window is not an X11 window.
bool x11_set_title(SDL_Window* window, const char* utf8);

// Whether the window's X11 screen has a window manager (one that names its check window in
// _NET_SUPPORTING_WM_CHECK, as the full-screen state needs); true when it is not an X11
// window, where the question does not arise.
bool x11_has_window_manager(SDL_Window* window);

// Moves and sizes the window itself, as a window manager would: without one, nobody acts on
// the full-screen state SDL asks for. False when the window is not an X11 window.
bool x11_place(SDL_Window* window, int x, int y, int width, int height);

// Shows a part of the window's back buffer in the window and keeps the back buffer as it was
// (GLX_MESA_copy_sub_buffer), where a swap would copy every pixel of the window to the X server
// and leave the back buffer undefined. A software renderer whose frames change a small box
// then hands the server that box only.
class X11SubBufferCopy {
public:
    // For the current GLX context and drawable (the window's); none when the window is not an
    // X11 window or the driver does not offer the copy.
    static std::optional<X11SubBufferCopy> for_window(SDL_Window* window);
    // The box with its lower-left corner at (x, y), in pixels from the window's lower left.
    // The driver keeps the back buffer at the size it found after the last swap: the box must
    // lie within that.
    void copy(int x, int y, int width, int height) const;
    // Whether the window is this size on the X server now.
    bool window_size_is(int width, int height) const;

private:
    using CopyFn = void (*)(void*, unsigned long, int, int, int, int);
    void* display_ = nullptr;
    unsigned long drawable_ = 0;
    CopyFn copy_ = nullptr;
};

// The X11 display name and window id of an SDL window; false when it is not an X11 window.
bool x11_window_id(SDL_Window* window, std::string& display, unsigned long& id);

// Sets _NET_WM_ICON of the window `id` on `display` through a connection of its own, so any
// thread may call it while the window lives: width × height pixels of straight RGBA, written
// as SDL writes them (the width, the height, then one ARGB word per pixel). False when the
// display does not open.
bool x11_set_icon(const std::string& display, unsigned long id, int width, int height,
                  const std::vector<std::uint8_t>& straight_rgba);

// Loads the display's OpenGL driver on a thread of its own, through a connection of its own,
// while the window system and the window start: on a software renderer the driver and its
// compiler are the largest libraries the process loads, and the window's first context would
// otherwise load them on the main thread. The connection stays open, keeping the driver
// loaded, until release() or the destructor (both wait for the thread); a display that does
// not open or has no OpenGL only leaves the window to load the driver itself.
class X11GlPreload {
public:
    X11GlPreload();
    ~X11GlPreload();
    X11GlPreload(const X11GlPreload&) = delete;
    X11GlPreload& operator=(const X11GlPreload&) = delete;
    // The window's context exists (and holds the driver): the connection closes. True when the
    // driver was set up on it (the first call only; later calls return false).
    bool release();

    struct State;

private:
    State* state_;
};

// The window position of a primary-button press carried by a raw X11 event; false for any
// other event.
bool x11_primary_press(const SDL_SysWMmsg& msg, int& x, int& y);

}  // namespace quorvant_toolkit
