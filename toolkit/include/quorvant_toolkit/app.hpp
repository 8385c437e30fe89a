#pragma once
// The window shell: one window, its GL renderer and the loop that runs passes only on input,
// repaint requests or animation.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "quorvant_core/result.hpp"
#include "quorvant_toolkit/event.hpp"
#include "quorvant_toolkit/store.hpp"
#include "quorvant_toolkit/style.hpp"
#include "quorvant_toolkit/texture.hpp"

namespace quorvant_toolkit {

class Context;
class Ui;

struct WindowOptions {
    std::string title = "Window";
    std::string app_id;                 // X11 WM_CLASS and the Wayland app id
    Vec2 inner_size{1024, 768};         // points
    std::optional<Vec2> min_inner_size;
    std::optional<ImageData> icon;      // premultiplied RGBA
    // Makes the icon on a thread of its own while the window starts; it is set once made (a
    // large icon costs tens of milliseconds to decode and as much again to hand to the X
    // server, neither of which the first frame needs). Used instead of `icon` when set.
    std::function<std::optional<ImageData>()> make_icon;
    bool decorations = true;
    bool drag_and_drop = true;
    std::string renderer = "gl3";       // "gl3" (3.3 core) or "gl2" (legacy)
    std::filesystem::path store_dir;    // the key/value store's folder; empty: none
    bool vsync = true;
    // Without a stored rectangle, the first size is shrunk to fit the first screen's work area
    // (a laptop screen smaller than inner_size would otherwise start with the window cut off).
    bool fit_work_area = false;
    // Told the inner size the window is about to be made with (the stored one or the first,
    // fitted as above) and whether it starts maximized, before it is made.
    std::function<void(Vec2 inner, bool maximized)> on_size_chosen;
};

struct RendererInfo {
    std::string backend;  // "gl3" or "gl2"
    std::string gl_renderer;
    std::string gl_version;
    int max_texture_side = 0;
    bool software = false;  // llvmpipe or softpipe
};

struct CreationContext {
    Context& ctx;
    Store* store;  // null without a store folder
    RendererInfo renderer;
    // Has the renderer build its drawing code now, for a creator about to wait for other work
    // (the first frame builds it otherwise). Once; later calls do nothing.
    std::function<void()> warm_up;
};

// The hooks the shell drives, all on the main thread.
class App {
public:
    virtual ~App() = default;
    // Edits the pass's raw input before the toolkit reads it.
    virtual void raw_input_hook(Context& ctx, RawInput& input) { (void)ctx, (void)input; }
    // Runs before ui() each pass.
    virtual void logic(Context& ctx) { (void)ctx; }
    virtual void ui(Ui& ui) = 0;
    // Every auto_save_interval() and at exit.
    virtual void save(Store& store) { (void)store; }
    virtual std::chrono::seconds auto_save_interval() const { return std::chrono::seconds(30); }
    // Straight RGBA 0..1, the colour behind everything.
    virtual std::array<float, 4> clear_color(const Visuals& visuals) const;
    virtual bool persist_memory() const { return true; }
    virtual void on_exit() {}
};

using AppCreator = std::function<std::unique_ptr<App>(CreationContext&)>;

struct RunError {
    enum class Kind : std::uint8_t {
        Video,      // SDL could not start (no display)
        Window,     // the window could not be made
        Gl3Context, // the 3.3 core context failed or did not initialise: retry with "gl2"
        GlContext,  // the legacy context failed too
        Renderer,   // shaders or buffers failed
        BadOption,  // an unknown renderer name
    };
    Kind kind = Kind::Window;
    std::string detail;
    std::string message() const;
};

// Runs until the window closes. Sets SDL_HINT_NO_SIGNAL_HANDLERS: the caller handles signals.
quorvant_core::Result<void, RunError> run(WindowOptions options, AppCreator creator);

}  // namespace quorvant_toolkit
