#include "x11.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quorvant_toolkit {

bool x11_move_resize(SDL_Window* win, int direction) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* d = info.info.x11.display;
    ::Window w = info.info.x11.window;
    int gx = 0, gy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_CaptureMouse(SDL_FALSE);
    XUngrabPointer(d, CurrentTime);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "_NET_WM_MOVERESIZE", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = gx;
    ev.xclient.data.l[1] = gy;
    ev.xclient.data.l[2] = direction;
    ev.xclient.data.l[3] = 1;  // the primary button
    ev.xclient.data.l[4] = 1;  // sent by a normal application
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(d);
    return true;
}

bool x11_primary_press(const SDL_SysWMmsg& msg, int& x, int& y) {
    if (msg.subsystem != SDL_SYSWM_X11) return false;
    const XEvent& ev = msg.msg.x11.event;
    if (ev.type != ButtonPress || ev.xbutton.button != Button1) return false;
    x = ev.xbutton.x;
    y = ev.xbutton.y;
    return true;
}

bool x11_set_title(SDL_Window* win, const char* utf8) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* d = info.info.x11.display;
    ::Window w = info.info.x11.window;
    const Atom utf8_string = XInternAtom(d, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    const int n = static_cast<int>(SDL_strlen(utf8));
    bool ascii = true;
    for (int i = 0; i < n; ++i) ascii = ascii && bytes[i] < 0x80;
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), utf8_string, 8,
                    PropModeReplace, bytes, n);
    // ICCCM's WM_NAME is Latin-1 as STRING; UTF8_STRING is what current toolkits use beyond it.
    XChangeProperty(d, w, XA_WM_NAME, ascii ? XA_STRING : utf8_string, 8, PropModeReplace, bytes,
                    n);
    XFlush(d);
    return true;
}

}  // namespace quorvant_toolkit
