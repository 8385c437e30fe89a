// The window shell over SDL2: one window with a GL context, window-system events turned into
// our events, window commands carried out, and the pass loop.

#include <SDL.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "gl_renderer.hpp"
#include "keys.hpp"
#include "x11.hpp"
#include "loop.hpp"
#include "../svg_hold.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_toolkit/app.hpp"
#include "quorvant_toolkit/clipboard.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/store.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/events_start.hpp"

namespace quorvant_toolkit {

namespace {

constexpr std::string_view kTarget = "quorvant_toolkit::shell";
constexpr double kWheelGap = 0.25;  // seconds without wheel events that end a gesture

void log_warn(std::string msg) {
    quorvant_core::log::write(quorvant_core::log::Level::Warn, kTarget, std::move(msg));
}

double steady_now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

SDL_SystemCursor sdl_cursor(CursorIcon c) {
    switch (c) {
    case CursorIcon::Text: return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorIcon::PointingHand: return SDL_SYSTEM_CURSOR_HAND;
    case CursorIcon::NotAllowed: return SDL_SYSTEM_CURSOR_NO;
    case CursorIcon::Crosshair: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorIcon::Wait: return SDL_SYSTEM_CURSOR_WAIT;
    case CursorIcon::Move: case CursorIcon::Grabbing: return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorIcon::ResizeNorth: case CursorIcon::ResizeSouth: return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorIcon::ResizeEast: case CursorIcon::ResizeWest: return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorIcon::ResizeNorthEast: case CursorIcon::ResizeSouthWest: return SDL_SYSTEM_CURSOR_SIZENESW;
    case CursorIcon::ResizeNorthWest: case CursorIcon::ResizeSouthEast: return SDL_SYSTEM_CURSOR_SIZENWSE;
    default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// An open hand drawn at start-up: the system cursor set has none.
SDL_Cursor* make_open_hand() {
    static const char* kRows[] = {
        "       XX       ", "   XX X..XXX    ", "  X..XX..X..X   ", "  X..XX..X..X X ",
        "   X..X..X..XX.X", "   X..X..X..X..X", " XX.X.........X ", "X..XX.........X ",
        "X...X........X  ", " X............X ", "  X...........X ", "  X..........X  ",
        "   X.........X  ", "    X.......X   ", "     X......X   ", "     X......X   ",
    };
    std::vector<std::uint8_t> px(16 * 16 * 4, 0);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            char c = kRows[y][x];
            std::size_t o = static_cast<std::size_t>(y * 16 + x) * 4;
            if (c == 'X') { px[o + 3] = 255; }
            if (c == '.') { px[o] = px[o + 1] = px[o + 2] = px[o + 3] = 255; }
        }
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), 16, 16, 32, 64, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    SDL_Cursor* c = SDL_CreateColorCursor(s, 8, 8);
    SDL_FreeSurface(s);
    return c;
}

// The window's rectangle (position and inner size in points) and whether it is maximised.
struct WindowRecord {
    int x, y, w, h;
    bool maximized;
};
std::string window_record_text(const WindowRecord& r);

class SdlIo final : public LoopIo {
public:
    SdlIo(SDL_Window* w, GlRenderer& r, App& app, std::function<double()> clock, bool warm_up)
        : win_(w), renderer_(r), app_(app), clock_(std::move(clock)), warm_up_(warm_up) {
        wake_type_ = SDL_RegisterEvents(1);
        note_normal_geometry();
        // A software renderer's frame mostly changes a small box of the window, and a swap
        // would copy all of it to the X server (and, with the back buffer then undefined, the
        // kept picture into it): the window shows the changed box of a back buffer it keeps.
        if (r.info().software) sub_copy_ = X11SubBufferCopy::for_window(w);
        renderer_.keep_back_buffer(sub_copy_.has_value());
        // Off X11 a drag cannot be handed over once the press arrived; the window system then
        // takes presses in the areas the program marks instead.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && SDL_strcmp(driver, "x11") != 0) {
            hit_test_ = SDL_SetWindowHitTest(win_, &SdlIo::hit_test, this) == 0;
        }
    }
    ~SdlIo() override {
        if (hit_test_) SDL_SetWindowHitTest(win_, nullptr, nullptr);
        for (auto& t : shot_threads_) t.thread.join();
        for (SDL_Cursor* c : cursors_) if (c) SDL_FreeCursor(c);
    }

    Uint32 wake_type() const { return wake_type_; }

    // Runs `f` once the start-up frames are drawn: when the window first waits for something
    // to draw, or after a few frames for a window that never waits.
    void when_settled(std::function<void()> f) { settled_ = std::move(f); }

    void wait(std::optional<double> deadline) override {
        if (settled_) std::exchange(settled_, {})();
        if (wheel_active_) {
            double end = last_wheel_ + kWheelGap;
            deadline = deadline ? std::min(*deadline, end) : end;
        }
        SDL_Event e;
        int got;
        if (deadline) {
            double ms = std::ceil((*deadline - clock_()) * 1000);
            got = SDL_WaitEventTimeout(&e, static_cast<int>(std::clamp(ms, 0.0, 1e9)));
        } else {
            got = SDL_WaitEvent(&e);
        }
        if (got) translate(e);
    }

    bool has_pending() override {
        pump();
        return !events_.empty() || dirty_;
    }

    bool collect(RawInput& raw) override {
        pump();
        if (wheel_active_ && clock_() - last_wheel_ >= kWheelGap) {
            wheel_active_ = false;
            events_.push_back(event::Wheel{WheelUnit::Line, {}, modifiers_from_sdl(static_cast<Uint16>(SDL_GetModState())), TouchPhase::End});
        }
        bool any = !events_.empty() || dirty_ || !dropped_.empty();
        raw.events = std::move(events_);
        events_.clear();
        raw.dropped_files = std::move(dropped_);
        dropped_.clear();
        int w = 0, h = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(win_, &w, &h);
        SDL_GL_GetDrawableSize(win_, &dw, &dh);
        float ppp = w > 0 ? static_cast<float>(dw) / static_cast<float>(w) : 1.0f;
        raw.screen_rect = Rect{{0, 0}, {static_cast<float>(w), static_cast<float>(h)}};
        raw.pixels_per_point = ppp;
        raw.modifiers = modifiers_from_sdl(static_cast<Uint16>(SDL_GetModState()));
        raw.focused = (SDL_GetWindowFlags(win_) & SDL_WINDOW_INPUT_FOCUS) != 0;
        dirty_ = false;
        return any;
    }

    void before_pass(Context& ctx) override {
        note_normal_geometry();
        WindowFacts f;
        f.close_requested = close_requested_;
        Uint32 flags = SDL_GetWindowFlags(win_);
        f.focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
        f.mode = (flags & SDL_WINDOW_MINIMIZED) ? WindowMode::Minimized
                 : (flags & SDL_WINDOW_FULLSCREEN) ? WindowMode::Fullscreen
                 : (flags & SDL_WINDOW_MAXIMIZED) ? WindowMode::Maximized
                                                  : WindowMode::Normal;
        int x = 0, y = 0, w = 0, h = 0, dw = 0;
        SDL_GetWindowPosition(win_, &x, &y);
        SDL_GetWindowSize(win_, &w, &h);
        SDL_GL_GetDrawableSize(win_, &dw, nullptr);
        f.inner_rect = Rect::from_min_size({static_cast<float>(x), static_cast<float>(y)},
                                           {static_cast<float>(w), static_cast<float>(h)});
        f.native_pixels_per_point = w > 0 ? static_cast<float>(dw) / static_cast<float>(w) : 1;
        f.hit_test = hit_test_;
        ctx.set_window_facts(f);
    }

    void present(Context& ctx, FullOutput& out) override {
        bool cancel_close = false;
        std::vector<ScreenshotFn> shots;
        for (WindowCommand& c : out.platform.commands) {
            switch (c.kind) {
            case WindowCommand::Kind::Close: close_asked_ = true; break;
            case WindowCommand::Kind::CancelClose: cancel_close = true; break;
            case WindowCommand::Kind::Exit: quit_ = true; break;
            case WindowCommand::Kind::Minimize: SDL_MinimizeWindow(win_); break;
            case WindowCommand::Kind::Maximize:
                note_normal_geometry();
                if (c.flag) SDL_MaximizeWindow(win_);
                else SDL_RestoreWindow(win_);
                break;
            case WindowCommand::Kind::Fullscreen:
                note_normal_geometry();
                SDL_SetWindowFullscreen(win_, c.flag ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
                // Without a window manager nobody acts on the state SDL asks for: the window
                // covers its display itself, and goes back to its last normal rectangle. The
                // stored record keeps that rectangle, as the full-screen flag stays set.
                if (!x11_has_window_manager(win_)) {
                    SDL_Rect b{};
                    if (c.flag) {
                        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(win_), &b) == 0)
                            (void)x11_place(win_, b.x, b.y, b.w, b.h);
                    } else if (normal_) {
                        (void)x11_place(win_, normal_->x, normal_->y, normal_->w, normal_->h);
                    }
                }
                break;
            case WindowCommand::Kind::Decorations: SDL_SetWindowBordered(win_, c.flag ? SDL_TRUE : SDL_FALSE); break;
            case WindowCommand::Kind::InnerSize:
                SDL_SetWindowSize(win_, static_cast<int>(c.size.x), static_cast<int>(c.size.y));
                break;
            case WindowCommand::Kind::MinInnerSize:
                SDL_SetWindowMinimumSize(win_, static_cast<int>(c.size.x), static_cast<int>(c.size.y));
                break;
            case WindowCommand::Kind::Title:
                SDL_SetWindowTitle(win_, c.text.c_str());
                x11_set_title(win_, c.text.c_str());
                break;
            case WindowCommand::Kind::Focus: SDL_RaiseWindow(win_); break;
            // The flag withdraws an earlier request.
            case WindowCommand::Kind::RequestUserAttention: SDL_FlashWindow(win_, c.flag ? SDL_FLASH_CANCEL : SDL_FLASH_UNTIL_FOCUSED); break;
            case WindowCommand::Kind::StartDrag: move_resize(8); break;
            case WindowCommand::Kind::BeginResize: move_resize(resize_code(c.direction)); break;
            case WindowCommand::Kind::Screenshot: shots.push_back(std::move(c.on_screenshot)); break;
            case WindowCommand::Kind::RequestPaste: {
                char* t = SDL_GetClipboardText();
                events_.push_back(event::Paste{t ? t : ""});
                if (t) SDL_free(t);
                ctx.request_repaint();
                break;
            }
            case WindowCommand::Kind::OpenUrl:
                if (SDL_OpenURL(c.text.c_str()) != 0) log_warn(std::string("couldn't open a link: ") + SDL_GetError());
                break;
            case WindowCommand::Kind::CopyText: SDL_SetClipboardText(c.text.c_str()); break;
            case WindowCommand::Kind::CopyImage: copy_image(ctx, c.image); break;
            case WindowCommand::Kind::HitAreas: hit_areas_ = std::move(c.areas); break;
            }
        }
        // A close request the pass did not cancel closes the window.
        if (close_requested_ && !cancel_close) quit_ = true;
        close_requested_ = false;
        if (close_asked_) {
            close_asked_ = false;
            close_requested_ = true;
            ctx.request_repaint();
        }

        int fbw = 0, fbh = 0;
        SDL_GL_GetDrawableSize(win_, &fbw, &fbh);
        // The renderer gets ready at the first frame, unless the creator had it done while it
        // waited: what the first pass started on other threads (a page's render) goes on
        // meanwhile instead of after it.
        if (std::exchange(warm_up_, false)) renderer_.warm_up(fbw, fbh);
        if (blank_first_pass(presented_w_ != 0 || skipped_blank_ > 0, out)) {
            // Nothing to show yet and the next pass wanted at once (an application that
            // installs its fonts before it draws): a swap of the bare background would only
            // hold back the first frame that shows something.
            renderer_.upload(out.textures);
            renderer_.free(out.textures);
            ++skipped_blank_;
            return;
        }
        renderer_.upload(out.textures);
        renderer_.paint(out.primitives, fbw, fbh, out.pixels_per_point, app_.clear_color(ctx.style().visuals));
        if (!shots.empty()) {
            // Read before the swap: the back buffer is undefined afterwards.
            Screenshot s = renderer_.read_pixels(fbw, fbh);
            for (auto& fn : shots) {
                auto done = std::make_shared<std::atomic<bool>>(false);
                std::thread t([fn = std::move(fn), s, done] {
                    try {
                        fn(s);
                    } catch (const std::exception& e) {
                        log_warn(std::string("a screenshot receiver failed: ") + e.what());
                    }
                    done->store(true, std::memory_order_release);
                });
                shot_threads_.push_back(ShotThread{std::move(t), std::move(done)});
            }
        }
        join_finished_shots();
        // The driver sizes its back buffer to the window only at the first frame after a swap
        // (a copy leaves it as it was): a frame of a new size is swapped, and so is the next
        // one unless the window is still the size this frame drew.
        const bool steady = sub_copy_ && fbw == presented_w_ && fbh == presented_h_ &&
                            (!after_swap_ || sub_copy_->window_size_is(fbw, fbh));
        if (steady) {
            // The window shows the box this frame changed; the whole after an exposure.
            const GlRenderer::Box b =
                std::exchange(show_all_, false) ? GlRenderer::Box{0, 0, fbw, fbh} : renderer_.changed();
            sub_copy_->copy(b.x, b.y, b.width, b.height);
            after_swap_ = false;
        } else {
            SDL_GL_SwapWindow(win_);
            if (sub_copy_) {
                renderer_.back_buffer_lost();
                show_all_ = true;
                after_swap_ = true;
            }
        }
        presented_w_ = fbw;
        presented_h_ = fbh;
        renderer_.free(out.textures);
        if (settled_ && ++presents_ >= kSettledAfter) std::exchange(settled_, {})();

        if (out.platform.cursor == CursorIcon::None) {
            SDL_ShowCursor(SDL_DISABLE);
        } else {
            SDL_ShowCursor(SDL_ENABLE);
            SDL_Cursor* shape = cursor(out.platform.cursor);
            if (shape && shape != current_cursor_) {
                SDL_SetCursor(shape);
                current_cursor_ = shape;
            }
        }
        if (out.platform.text_input != text_input_) {
            text_input_ = out.platform.text_input;
            if (text_input_) SDL_StartTextInput();
            else SDL_StopTextInput();
        }
        if (text_input_ && out.platform.ime_rect) {
            Rect r = *out.platform.ime_rect;
            SDL_Rect sr{static_cast<int>(r.min.x), static_cast<int>(r.min.y),
                        static_cast<int>(r.width()), static_cast<int>(r.height())};
            SDL_SetTextInputRect(&sr);
        }
    }

    bool should_quit() override { return quit_; }
    // The last normal rectangle, never the full-screen one or a maximised window's: a window
    // closed in full screen comes back at the size it had before.
    std::optional<std::string> window_record() override {
        note_normal_geometry();
        if (!normal_) return std::nullopt;
        WindowRecord r = *normal_;
        r.maximized = maximized_;
        return window_record_text(r);
    }

private:
    // Keeps the window's rectangle while it is neither full screen, maximised nor minimised, and
    // whether it is maximised while it is not full screen or minimised.
    void note_normal_geometry() {
        const Uint32 flags = SDL_GetWindowFlags(win_);
        if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED)) return;
        maximized_ = (flags & SDL_WINDOW_MAXIMIZED) != 0;
        if (maximized_) return;
        WindowRecord r{};
        SDL_GetWindowPosition(win_, &r.x, &r.y);
        SDL_GetWindowSize(win_, &r.w, &r.h);
        // The position SDL reports is the content's; a window manager places the frame at the
        // position asked for, so the stored one is the frame's, or every start would move the
        // window down by the height of its title bar.
        int top = 0, left = 0;
        if (SDL_GetWindowBordersSize(win_, &top, &left, nullptr, nullptr) == 0) {
            r.x -= left;
            r.y -= top;
        }
        if (r.w > 0 && r.h > 0) normal_ = r;
    }

    void pump() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) translate(e);
    }

    static int resize_code(ResizeDirection d) {
        // _NET_WM_MOVERESIZE directions.
        switch (d) {
        case ResizeDirection::NorthWest: return 0;
        case ResizeDirection::North: return 1;
        case ResizeDirection::NorthEast: return 2;
        case ResizeDirection::East: return 3;
        case ResizeDirection::SouthEast: return 4;
        case ResizeDirection::South: return 5;
        case ResizeDirection::SouthWest: return 6;
        case ResizeDirection::West: return 7;
        }
        return 4;
    }

    void move_resize(int direction) {
        if (!x11_move_resize(win_, direction)) {
            log_warn("window drags and resizes are handed over only on X11");
            return;
        }
        // The window manager takes the button's release, so SDL still counts the primary
        // button as held and drops the next press as no change. Until that press arrives the
        // raw X events are watched, and the press they carry is passed on.
        after_handover_ = true;
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }

    // Called by SDL while it takes events in, on the thread that pumps them (this one).
    static SDL_HitTestResult hit_test(SDL_Window*, const SDL_Point* p, void* data) {
        const auto* self = static_cast<const SdlIo*>(data);
        const HitArea* a =
            hit_area_at(self->hit_areas_, {static_cast<float>(p->x), static_cast<float>(p->y)});
        if (!a) return SDL_HITTEST_NORMAL;
        if (a->move) return SDL_HITTEST_DRAGGABLE;
        switch (a->direction) {
        case ResizeDirection::North: return SDL_HITTEST_RESIZE_TOP;
        case ResizeDirection::NorthEast: return SDL_HITTEST_RESIZE_TOPRIGHT;
        case ResizeDirection::East: return SDL_HITTEST_RESIZE_RIGHT;
        case ResizeDirection::SouthEast: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
        case ResizeDirection::South: return SDL_HITTEST_RESIZE_BOTTOM;
        case ResizeDirection::SouthWest: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
        case ResizeDirection::West: return SDL_HITTEST_RESIZE_LEFT;
        case ResizeDirection::NorthWest: return SDL_HITTEST_RESIZE_TOPLEFT;
        }
        return SDL_HITTEST_NORMAL;
    }

    void raw_event(const SDL_Event& e) {
        int x = 0, y = 0;
        if (!after_handover_ || !e.syswm.msg || !x11_primary_press(*e.syswm.msg, x, y)) return;
        after_handover_ = false;
        SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
        events_.push_back(event::PointerButtonChanged{
            {static_cast<float>(x), static_cast<float>(y)}, PointerButton::Primary, true,
            modifiers_from_sdl(static_cast<Uint16>(SDL_GetModState()))});
        // SDL may pass the same press on after all, when it saw the release.
        passed_press_ = true;
        dirty_ = true;
    }

    void copy_image(Context& ctx, const ImageData& img) {
        if (!img.valid()) return;
        // Straight RGBA for the PNG.
        std::vector<std::uint8_t> straight(img.rgba->size());
        for (std::size_t i = 0; i < straight.size(); i += 4) {
            Color c = Color::from_premultiplied((*img.rgba)[i], (*img.rgba)[i + 1], (*img.rgba)[i + 2], (*img.rgba)[i + 3]);
            straight[i] = c.r; straight[i + 1] = c.g; straight[i + 2] = c.b; straight[i + 3] = c.a;
        }
        auto png = encode_png(img.width, img.height, straight);
        Clipboard* cb = ctx.clipboard();
        if (!png || !cb) return;
        if (auto r = cb->set_png(std::move(*png)); !r) log_warn(r.error().message());
    }

    void translate(const SDL_Event& e) {
        switch (e.type) {
        case SDL_QUIT: close_requested_ = true; dirty_ = true; break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE: close_requested_ = true; break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: events_.push_back(event::WindowFocus{true}); break;
            case SDL_WINDOWEVENT_FOCUS_LOST: events_.push_back(event::WindowFocus{false}); break;
            case SDL_WINDOWEVENT_LEAVE: events_.push_back(event::PointerGone{}); break;
            // The window system lost what the window showed (or never had it).
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SIZE_CHANGED: show_all_ = true; break;
            default: break;
            }
            dirty_ = true;
            break;
        case SDL_MOUSEMOTION:
            events_.push_back(event::PointerMoved{{static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}});
            break;
        case SDL_SYSWMEVENT: raw_event(e); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.button == SDL_BUTTON_LEFT) {
                const bool duplicate = passed_press_ && e.type == SDL_MOUSEBUTTONDOWN;
                passed_press_ = false;
                if (duplicate) break;
            }
            PointerButton b;
            switch (e.button.button) {
            case SDL_BUTTON_LEFT: b = PointerButton::Primary; break;
            case SDL_BUTTON_RIGHT: b = PointerButton::Secondary; break;
            case SDL_BUTTON_MIDDLE: b = PointerButton::Middle; break;
            case SDL_BUTTON_X1: b = PointerButton::Extra1; break;
            default: b = PointerButton::Extra2; break;
            }
            events_.push_back(event::PointerButtonChanged{
                {static_cast<float>(e.button.x), static_cast<float>(e.button.y)}, b,
                e.type == SDL_MOUSEBUTTONDOWN, modifiers_from_sdl(static_cast<Uint16>(SDL_GetModState()))});
            break;
        }
        case SDL_MOUSEWHEEL: {
            Modifiers m = modifiers_from_sdl(static_cast<Uint16>(SDL_GetModState()));
            float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            Vec2 d{-e.wheel.preciseX * sign, e.wheel.preciseY * sign};
            double now = clock_();
            if (!wheel_active_ || now - last_wheel_ >= kWheelGap) {
                events_.push_back(event::Wheel{WheelUnit::Line, {}, m, TouchPhase::Start});
            }
            wheel_active_ = true;
            last_wheel_ = now;
            events_.push_back(event::Wheel{WheelUnit::Line, d, m, TouchPhase::Move});
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool down = e.type == SDL_KEYDOWN;
            Modifiers m = modifiers_from_sdl(e.key.keysym.mod);
            auto logical = key_from_keycode(e.key.keysym.sym);
            auto physical = key_from_scancode(e.key.keysym.scancode);
            if (!logical) logical = physical;
            if (!logical) break;
            events_.push_back(event::KeyChanged{*logical, physical, down, e.key.repeat != 0, m});
            if (down && m.ctrl && !m.alt) {
                if (*logical == Key::C || (*logical == Key::Insert && !m.shift)) events_.push_back(event::Copy{});
                if (*logical == Key::X) events_.push_back(event::Cut{});
                if (*logical == Key::V) {
                    char* t = SDL_GetClipboardText();
                    events_.push_back(event::Paste{t ? t : ""});
                    if (t) SDL_free(t);
                }
            }
            if (down && m.shift && !m.ctrl && *logical == Key::Insert) {
                char* t = SDL_GetClipboardText();
                events_.push_back(event::Paste{t ? t : ""});
                if (t) SDL_free(t);
            }
            break;
        }
        case SDL_TEXTINPUT: events_.push_back(event::Text{e.text.text}); break;
        case SDL_TEXTEDITING:
            events_.push_back(event::Ime{event::Ime::Kind::Preedit, e.edit.text});
            break;
        case SDL_DROPFILE:
            if (e.drop.file) {
                dropped_.push_back(DroppedFile{e.drop.file});
                SDL_free(e.drop.file);
            }
            dirty_ = true;
            break;
        default:
            if (e.type == wake_type_) dirty_ = dirty_ || false;
            break;
        }
    }

    SDL_Cursor* cursor(CursorIcon c) {
        const auto i = static_cast<std::size_t>(c);
        if (i >= cursors_.size()) return nullptr;
        if (!std::exchange(cursor_made_[i], true)) {
            cursors_[i] = c == CursorIcon::Grab ? make_open_hand() : SDL_CreateSystemCursor(sdl_cursor(c));
        }
        return cursors_[i];
    }

    SDL_Window* win_;
    GlRenderer& renderer_;
    App& app_;
    std::function<double()> clock_;
    Uint32 wake_type_ = 0;
    std::vector<Event> events_;
    std::vector<DroppedFile> dropped_;
    bool dirty_ = true;
    // The renderer has not yet built its drawing code.
    bool warm_up_ = true;
    // What waits for the start-up frames, and the frames presented while it waits.
    static constexpr int kSettledAfter = 8;
    std::function<void()> settled_;
    int presents_ = 0;
    // Passes before the first present that drew nothing and were not shown (one at most).
    int skipped_blank_ = 0;
    // Set when the window shows a box of the back buffer instead of swapping it.
    std::optional<X11SubBufferCopy> sub_copy_;
    // The next frame shows the whole back buffer (the first, and after an exposure).
    bool show_all_ = true;
    // The size the last frame was drawn at, and whether it was swapped.
    int presented_w_ = 0, presented_h_ = 0;
    bool after_swap_ = true;
    bool quit_ = false;
    bool close_requested_ = false;
    // A drag or resize was handed to the window manager and no press has come since.
    bool after_handover_ = false;
    // The press after a hand-over was passed on from the raw X event.
    bool passed_press_ = false;
    // SDL's hit test is installed and answers from the areas the program sent last.
    bool hit_test_ = false;
    std::vector<HitArea> hit_areas_;
    bool close_asked_ = false;
    bool wheel_active_ = false;
    double last_wheel_ = -1;
    bool text_input_ = true;
    // Each shape is made the first time a frame shows it: reading the cursor theme's pictures
    // for all of them held up the window's first frame.
    std::array<SDL_Cursor*, static_cast<int>(CursorIcon::ResizeNorthWest) + 1> cursors_{};
    std::array<bool, static_cast<int>(CursorIcon::ResizeNorthWest) + 1> cursor_made_{};
    SDL_Cursor* current_cursor_ = nullptr;
    // Each receiver runs on a thread of its own; those that have ended are joined every
    // frame, so a long run of screenshots leaves neither threads nor their stacks behind.
    struct ShotThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<ShotThread> shot_threads_;
    void join_finished_shots() {
        std::erase_if(shot_threads_, [](ShotThread& t) {
            if (!t.done->load(std::memory_order_acquire)) return false;
            t.thread.join();
            return true;
        });
    }
    std::optional<WindowRecord> normal_;
    bool maximized_ = false;
};

// The icon's pixels with straight alpha, as SDL takes them.
std::vector<std::uint8_t> straight_pixels(const ImageData& icon) {
    std::vector<std::uint8_t> straight(icon.rgba->size());
    const auto& p = *icon.rgba;
    for (std::size_t i = 0; i + 3 < straight.size(); i += 4) {
        Color c = Color::from_premultiplied(p[i], p[i + 1], p[i + 2], p[i + 3]);
        straight[i] = c.r; straight[i + 1] = c.g; straight[i + 2] = c.b; straight[i + 3] = c.a;
    }
    return straight;
}

void set_sdl_icon(SDL_Window* window, int width, int height, std::vector<std::uint8_t>& straight) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(straight.data(), width, height, 32,
                                                        width * 4, SDL_PIXELFORMAT_RGBA32);
    if (s) {
        SDL_SetWindowIcon(window, s);
        SDL_FreeSurface(s);
    }
}

// Makes the window icon on a thread of its own and sets it once the window exists: on X11
// from that thread through a connection of its own, elsewhere through SDL on the main thread.
// A held maker starts only when told (on X11, once the window's start-up frames are drawn: the
// decoding and the large property the X server takes compete with them, and no frame shows
// the icon). Ends (and waits for the thread) before the window goes away.
class IconMaker {
public:
    IconMaker(std::function<std::optional<ImageData>()> make, bool held)
        : go_(!held), thread_([this, make = std::move(make)] { work(make); }) {}
    IconMaker(const IconMaker&) = delete;
    IconMaker& operator=(const IconMaker&) = delete;
    ~IconMaker() {
        {
            std::lock_guard lock(m_);
            ended_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

    // Lets a held maker start.
    void start() {
        {
            std::lock_guard lock(m_);
            go_ = true;
        }
        cv_.notify_all();
    }

    // The window exists: an X11 window gets its icon from the thread, any other one here once
    // the icon is made.
    void window_ready(SDL_Window* window) {
        std::string display;
        unsigned long id = 0;
        const bool x11 = x11_window_id(window, display, id);
        std::unique_lock lock(m_);
        if (x11) {
            target_ = Target{std::move(display), id};
            cv_.notify_all();
            return;
        }
        go_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return made_; });
        ended_ = true;
        cv_.notify_all();
        if (width_ > 0) set_sdl_icon(window, width_, height_, pixels_);
    }

private:
    struct Target {
        std::string display;
        unsigned long id = 0;
    };

    void work(const std::function<std::optional<ImageData>()>& make) {
        {
            std::unique_lock lock(m_);
            cv_.wait(lock, [&] { return go_ || ended_; });
            if (ended_) return;
        }
        std::optional<ImageData> icon;
        try {
            icon = make();
        } catch (const std::exception& e) {
            log_warn(std::string("the window icon could not be made: ") + e.what());
        } catch (...) {
            log_warn("the window icon could not be made");
        }
        std::vector<std::uint8_t> straight;
        if (icon && icon->valid()) straight = straight_pixels(*icon);
        std::unique_lock lock(m_);
        if (icon && icon->valid()) {
            width_ = icon->width;
            height_ = icon->height;
            pixels_ = std::move(straight);
        }
        made_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return ended_ || target_; });
        if (ended_ || width_ <= 0) return;
        // The window outlives this call: the destructor, which comes first, waits for it.
        const Target target = *target_;
        lock.unlock();
        if (!x11_set_icon(target.display, target.id, width_, height_, pixels_)) {
            log_warn("the window icon could not be set: the display did not open");
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    bool go_ = true;
    bool made_ = false;
    bool ended_ = false;
    std::optional<Target> target_;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::thread thread_;  // last: it starts once everything above exists
};

struct EventsStart {
    std::mutex m;
    bool started = false;
    std::vector<std::function<void()>> waiting;
};

EventsStart& events_start() {
    static EventsStart v;
    return v;
}

// The events subsystem has started: what waited for it runs now, outside the lock.
void events_started() {
    std::vector<std::function<void()>> run;
    {
        std::lock_guard lock(events_start().m);
        events_start().started = true;
        run.swap(events_start().waiting);
    }
    for (auto& f : run) f();
}

struct SdlSession {
    std::optional<IconMaker> icon_maker;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    ~SdlSession() {
        icon_maker.reset();  // its thread may still be setting the window's icon
        if (gl) SDL_GL_DeleteContext(gl);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

// The window record: "x y width height maximized" in points.
std::string window_record_text(const WindowRecord& r) {
    return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " +
           std::to_string(r.h) + " " + (r.maximized ? "1" : "0");
}

std::optional<WindowRecord> parse_window_record(std::string_view s) {
    WindowRecord r{};
    int vals[5];
    for (int i = 0; i < 5; ++i) {
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), vals[i]);
        if (ec != std::errc()) return std::nullopt;
        s.remove_prefix(static_cast<std::size_t>(p - s.data()));
    }
    r = {vals[0], vals[1], vals[2], vals[3], vals[4] != 0};
    if (r.w < 100 || r.h < 100 || r.w > 20000 || r.h > 20000) return std::nullopt;
    return r;
}

// The display whose bounds hold the rectangle's centre (the first when none does), and that
// display's work area: its bounds less the panels and docks the desktop keeps.
WindowRecord within_work_area(WindowRecord r) {
    const int cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    int display = 0;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect b;
        if (SDL_GetDisplayBounds(i, &b) == 0 && cx >= b.x && cx < b.x + b.w && cy >= b.y &&
            cy < b.y + b.h) {
            display = i;
            break;
        }
    }
    SDL_Rect area;
    if (SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w <= 0 || area.h <= 0) return r;
    r.w = std::min(r.w, area.w);
    r.h = std::min(r.h, area.h);
    r.x = std::clamp(r.x, area.x, area.x + area.w - r.w);
    r.y = std::clamp(r.y, area.y, area.y + area.h - r.h);
    return r;
}

}  // namespace

void after_events_start(std::function<void()> start) {
    {
        std::lock_guard lock(events_start().m);
        if (!start) {
            events_start().waiting.clear();
            return;
        }
        if (!events_start().started) {
            events_start().waiting.push_back(std::move(start));
            return;
        }
    }
    start();
}

quorvant_core::Result<void, RunError> run(WindowOptions o, AppCreator creator) {
    bool core33;
    if (o.renderer == "gl3") core33 = true;
    else if (o.renderer == "gl2") core33 = false;
    else return std::unexpected(RunError{RunError::Kind::BadOption, o.renderer});

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (!o.app_id.empty()) {
        SDL_SetHint(SDL_HINT_APP_NAME, o.app_id.c_str());
        // Read by SDL's X11 and Wayland back ends when the window is made.
        ::setenv("SDL_VIDEO_X11_WMCLASS", o.app_id.c_str(), 1);
        ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", o.app_id.c_str(), 1);
    }
    SdlSession session;
    // SDL's events start connects to the session bus, which may fork a helper (its autolaunch):
    // no thread of ours starts before it. The video start, which opens the display and reads
    // its keyboard and input method tables, then runs beside the GL driver's loading on X11 (the
    // driver SDL picks first when there is a display and none is named).
    if (SDL_Init(SDL_INIT_EVENTS) != 0) return std::unexpected(RunError{RunError::Kind::Video, SDL_GetError()});
    const char* display = std::getenv("DISPLAY");
    const char* video = std::getenv("SDL_VIDEODRIVER");
    const bool preload = display && *display && (!video || std::string_view(video) == "x11");
    // Until the window has its driver, the SVG library a start-up thread draws with waits:
    // the loader maps one library at a time, and the window would wait for it.
    struct SvgHold {
        explicit SvgHold(bool on) {
            if (on) svg_hold::hold();
        }
        ~SvgHold() { svg_hold::release(); }
    } svg_hold_until_window(preload);
    // The program's own start-up threads begin before the driver's loading does: a thread
    // started while the loader maps the driver waits for it to finish. So does the icon's,
    // which starts held.
    events_started();
    if (o.make_icon) session.icon_maker.emplace(o.make_icon, true);
    std::optional<X11GlPreload> gl_preload;
    if (preload) gl_preload.emplace();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::unexpected(RunError{RunError::Kind::Video, SDL_GetError()});
    // Off X11 the icon is made while the window and its context start; on X11 once the first
    // frames are drawn.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool on_x11 = driver && std::string_view(driver) == "x11";
    if (session.icon_maker && !on_x11) session.icon_maker->start();

    if (core33) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);

    std::unique_ptr<Store> store;
    if (!o.store_dir.empty()) store = std::make_unique<Store>(o.store_dir);
    std::optional<WindowRecord> rec;
    if (store) {
        if (auto s = store->get("window")) rec = parse_window_record(*s);
    }
    // A stored rectangle is kept within the work area of the screen it lies on (another screen
    // or a smaller resolution than when it was stored would put it out of reach).
    if (rec) *rec = within_work_area(*rec);
    int w = rec ? rec->w : static_cast<int>(o.inner_size.x);
    int h = rec ? rec->h : static_cast<int>(o.inner_size.y);
    if (!rec && o.fit_work_area) {
        SDL_Rect area;
        if (SDL_GetDisplayUsableBounds(0, &area) == 0 && area.w > 0 && area.h > 0) {
            w = std::min(w, area.w);
            h = std::min(h, area.h);
        }
    }
    int x = rec ? rec->x : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    int y = rec ? rec->y : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!o.decorations) flags |= SDL_WINDOW_BORDERLESS;
    if (rec && rec->maximized) flags |= SDL_WINDOW_MAXIMIZED;
    if (o.on_size_chosen)
        o.on_size_chosen({static_cast<float>(w), static_cast<float>(h)}, rec && rec->maximized);
    session.window = SDL_CreateWindow(o.title.c_str(), x, y, w, h, flags);
    svg_hold::release();
    if (!session.window) return std::unexpected(RunError{RunError::Kind::Window, SDL_GetError()});
    if (o.min_inner_size) {
        SDL_SetWindowMinimumSize(session.window, static_cast<int>(o.min_inner_size->x),
                                 static_cast<int>(o.min_inner_size->y));
    }
    if (session.icon_maker) {
        session.icon_maker->window_ready(session.window);
    } else if (o.icon && o.icon->valid()) {
        auto straight = straight_pixels(*o.icon);
        set_sdl_icon(session.window, o.icon->width, o.icon->height, straight);
    }
    SDL_EventState(SDL_DROPFILE, o.drag_and_drop ? SDL_ENABLE : SDL_DISABLE);

    session.gl = SDL_GL_CreateContext(session.window);
    if (!session.gl) {
        return std::unexpected(RunError{core33 ? RunError::Kind::Gl3Context : RunError::Kind::GlContext, SDL_GetError()});
    }
    SDL_GL_MakeCurrent(session.window, session.gl);
    if (gl_preload) (void)gl_preload->release();
    if (core33) {
        // Some drivers hand out a lower version than asked for: that is a failed 3.3 context.
        int major = 0, minor = 0;
        SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
        SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
        if (major * 10 + minor < 33) {
            return std::unexpected(RunError{RunError::Kind::Gl3Context,
                                            "got OpenGL " + std::to_string(major) + "." + std::to_string(minor)});
        }
    }
    SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
    auto renderer = GlRenderer::create(core33);
    if (!renderer) {
        return std::unexpected(RunError{core33 ? RunError::Kind::Gl3Context : RunError::Kind::Renderer, renderer.error()});
    }

    Context ctx;
    ctx.textures().set_max_side((*renderer)->info().max_texture_side);
    ctx.set_clipboard(make_xclip_clipboard());
    std::function<double()> clock = steady_now;
    ctx.set_clock(clock);
    if (store) {
        if (auto m = store->get("memory")) ctx.memory().load_persisted(*m);
    }
    bool warmed = false;
    CreationContext cc{ctx, store.get(), (*renderer)->info(), [&] {
                           if (std::exchange(warmed, true)) return;
                           int fbw = 0, fbh = 0;
                           SDL_GL_GetDrawableSize(session.window, &fbw, &fbh);
                           (*renderer)->warm_up(fbw, fbh);
                       }};
    std::unique_ptr<App> app = creator(cc);
    if (!app) return {};

    SdlIo io(session.window, **renderer, *app, clock, !warmed);
    if (session.icon_maker) io.when_settled([&session] { session.icon_maker->start(); });
    Uint32 wake = io.wake_type();
    ctx.set_repaint_callback([wake] {
        SDL_Event e{};
        e.type = wake;
        SDL_PushEvent(&e);  // thread-safe
    });
    Loop loop(ctx, *app, io, store.get(), clock);
    loop.first_pass();
    while (loop.iterate()) {
    }
    loop.save();
    app->on_exit();
    ctx.set_repaint_callback({});
    return {};
}

}  // namespace quorvant_toolkit
