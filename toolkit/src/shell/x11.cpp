#include "x11.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string_view>
#include <thread>
#include <utility>

namespace quorvant_toolkit {

struct X11GlPreload::State {
    Display* display = nullptr;
    bool loaded = false;
    std::thread thread;
};

X11GlPreload::X11GlPreload() : state_(new State) {
    state_->thread = std::thread([s = state_] {
        // The first GLX request on a connection sets up its screens, which loads the driver.
        s->display = XOpenDisplay(nullptr);
        if (s->display) {
            s->loaded = glXQueryExtensionsString(s->display, DefaultScreen(s->display)) != nullptr;
        }
    });
}

X11GlPreload::~X11GlPreload() {
    release();
    delete state_;
}

bool X11GlPreload::release() {
    if (state_->thread.joinable()) state_->thread.join();
    if (state_->display) XCloseDisplay(state_->display);
    state_->display = nullptr;
    return std::exchange(state_->loaded, false);
}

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

bool x11_has_window_manager(SDL_Window* win) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* d = info.info.x11.display;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                                       &format, &count, &after, &data);
    const bool present = got == Success && type == XA_WINDOW && format == 32 && count == 1;
    if (data) XFree(data);
    return present;
}

bool x11_place(SDL_Window* win, int x, int y, int width, int height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    if (width <= 0 || height <= 0) return false;
    Display* d = info.info.x11.display;
    XMoveResizeWindow(d, info.info.x11.window, x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XRaiseWindow(d, info.info.x11.window);
    XFlush(d);
    return true;
}

std::optional<X11SubBufferCopy> X11SubBufferCopy::for_window(SDL_Window* win) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    Display* d = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (!d || !drawable) return std::nullopt;
    const char* extensions = glXQueryExtensionsString(d, DefaultScreen(d));
    // Whole names only: another extension's name may begin with this one's.
    const std::string_view name = "GLX_MESA_copy_sub_buffer";
    bool offered = false;
    for (std::string_view rest = extensions ? extensions : ""; !rest.empty() && !offered;) {
        const auto end = rest.find(' ');
        offered = rest.substr(0, end) == name;
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    if (!offered) return std::nullopt;
    auto fn = reinterpret_cast<CopyFn>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    if (!fn) return std::nullopt;
    X11SubBufferCopy out;
    out.display_ = d;
    out.drawable_ = drawable;
    out.copy_ = fn;
    return out;
}

void X11SubBufferCopy::copy(int x, int y, int width, int height) const {
    if (width <= 0 || height <= 0) return;
    copy_(display_, drawable_, x, y, width, height);
}

bool X11SubBufferCopy::window_size_is(int width, int height) const {
    Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(static_cast<Display*>(display_), drawable_, &root, &x, &y, &w, &h, &border, &depth))
        return false;
    return static_cast<int>(w) == width && static_cast<int>(h) == height;
}

bool x11_window_id(SDL_Window* win, std::string& display, unsigned long& id) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    const char* name = DisplayString(info.info.x11.display);
    display = name ? name : "";
    id = info.info.x11.window;
    return true;
}

bool x11_set_icon(const std::string& display, unsigned long id, int width, int height,
                  const std::vector<std::uint8_t>& straight_rgba) {
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (width <= 0 || height <= 0 || straight_rgba.size() != n * 4) return false;
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    // Format 32 properties are arrays of long on the client side, whatever long's width.
    std::vector<long> prop(2 + n);
    prop[0] = width;
    prop[1] = height;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = straight_rgba.data() + i * 4;
        const std::uint32_t argb = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) |
                                   (std::uint32_t{p[1]} << 8) | std::uint32_t{p[2]};
        prop[2 + i] = static_cast<long>(argb);
    }
    XChangeProperty(d, id, XInternAtom(d, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(prop.data()),
                    static_cast<int>(prop.size()));
    XCloseDisplay(d);  // flushes the request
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
