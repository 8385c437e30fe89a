#pragma once
// X11 pieces SDL2 does not offer, kept apart because Xlib's macros clash with our names.

struct SDL_Window;

namespace quorvant_toolkit {

// Hands a window drag (direction 8) or an edge resize (_NET_WM_MOVERESIZE directions 0–7) to
// the window manager, as a title bar does. False when the window is not an X11 window.
bool x11_move_resize(SDL_Window* window, int direction);

}  // namespace quorvant_toolkit
