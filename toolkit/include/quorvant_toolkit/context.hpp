#pragma once
// The shared state of one window: input, memory, focus, layers, popups, textures, the
// accessibility tree and what a pass sends out. Everything here runs on the main thread except
// the repaint requests, which any thread may make (they take a lock of their own that is never
// held across painting).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/event.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/input.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/plugin.hpp"
#include "quorvant_toolkit/style.hpp"
#include "quorvant_toolkit/texture.hpp"
#include "quorvant_toolkit/window.hpp"

namespace quorvant_toolkit {

class Ui;
class ImageCache;
class Clipboard;

// What one pass gives the shell.
struct PlatformOutput {
    CursorIcon cursor = CursorIcon::Default;
    std::vector<WindowCommand> commands;
    std::optional<Rect> ime_rect;  // where the IME candidate window goes, when text input is on
    bool text_input = false;       // a text field has the keyboard: the shell starts text input
};

struct FullOutput {
    PlatformOutput platform;
    TexturesDelta textures;
    Primitives primitives;
    float pixels_per_point = 1;
    // When the next pass is wanted: zero = at once, a duration = after it, none = on input only.
    std::optional<std::chrono::nanoseconds> repaint_after;
};

// Keys a focused widget keeps for itself; Tab and Escape keep their meaning unless asked.
struct FocusFilter {
    bool horizontal_arrows = false;
    bool vertical_arrows = false;
    bool tab = false;
    bool escape = false;
};

// The state of one menu root (a menu popup that may open one submenu), kept in memory under the
// menu's id so that menu navigation code can read and write it between passes.
struct MenuState {
    Id open_submenu;           // null when none is open
    std::uint64_t shown_pass = 0;  // the cumulative pass number when the menu was last shown
    Rect rect;                 // where the menu was drawn in that pass
};

enum class PopupCloseBehavior : std::uint8_t {
    CloseOnClick,         // any click that began while the popup was open
    CloseOnClickOutside,  // only a click outside the popup and its anchor
    IgnoreClicks,         // only Escape or the caller
};

class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // One pass: takes the input, calls `contents` with the window's root region, and returns
    // what to draw and do. Main thread only.
    FullOutput run(RawInput input, const std::function<void(Ui&)>& contents);

    // Hands a finished pass's geometry back so the next pass reuses its buffers instead of
    // allocating a megabyte afresh (optional; the shell and the harness do it).
    void recycle(Primitives&& primitives);

    // Split form of run() for the shell, which calls the app's hooks between these.
    void begin_pass(RawInput input);
    Ui& root_ui();
    FullOutput end_pass();

    // ---- any thread ----
    void request_repaint();
    void request_repaint_after(std::chrono::nanoseconds delay);
    // A repaint at `delay` from now held under `key`: a later request under the same key takes
    // its place, and cancel_repaint withdraws it, so a poll nobody needs any more wakes no pass.
    void request_repaint_after(Id key, std::chrono::nanoseconds delay);
    void cancel_repaint(Id key);
    // Called (on the requesting thread) whenever a repaint is requested, so a sleeping loop can
    // wake. Set once by the shell before the first pass.
    void set_repaint_callback(std::function<void()> wake);
    // The earliest pending repaint time on the loop's clock (seconds); a pass clears the ones
    // it satisfies.
    std::optional<double> next_repaint_deadline() const;
    // The loop's clock in seconds (default: a steady clock); must be safe to call from any
    // thread. Tests install a fake one.
    void set_clock(std::function<double()> clock);
    double now() const;

    // ---- main thread ----
    std::uint64_t pass_number() const;  // cumulative: 0 during the first pass
    bool in_pass() const;
    InputState& input();
    const InputState& input() const;
    Memory& memory();
    const Style& style() const;
    Style& style_mut();
    void set_theme(Theme theme);
    float pixels_per_point() const;
    float zoom_factor() const;
    void set_zoom_factor(float zoom);
    TextureManager& textures();
    ImageCache& images();
    LabelPainter& labels();
    void set_label_painter(std::shared_ptr<LabelPainter> painter);
    const WindowFacts& window() const;
    void set_window_facts(WindowFacts facts);

    // Accessibility: the tree being built in this pass, and the last finished one.
    AccessTree& access();
    const AccessTree& last_access_tree() const;
    void set_access_bridge(std::shared_ptr<AccessBridge> bridge);

    // Runs the plugin's hooks in every pass from the next one on. False, and nothing changes,
    // when a plugin of the same debug name is already registered.
    bool add_plugin(std::shared_ptr<Plugin> plugin);
    // The pointer as after start-up: no button down, no press origin, no click counted, no
    // active widget and no drag.
    void reset_pointer();
    // The access request for `id` and `action` among this pass's events, taken (widgets call
    // this for the actions they support; Click and Focus are handled by interact()).
    std::optional<event::Access> take_access_action(Id id, AccessAction action);
    // Queues an access action as input of the next pass.
    void queue_access_action(Id target, AccessAction action, std::optional<double> number = {},
                             std::string text = {});

    // Focus of our own: widgets register in pass order; Tab and Shift+Tab walk that order.
    std::optional<Id> focused() const;
    bool has_focus(Id id) const;
    void request_focus(Id id);
    void surrender_focus(Id id);
    void clear_focus();
    void set_focus_filter(Id id, FocusFilter filter);
    // The key events the focused widget `id` reserved with its filter (arrows): they are kept
    // out of input().events() so no shortcut handler takes them.
    std::vector<event::KeyChanged> reserved_keys(Id id) const;
    bool wants_keyboard_input() const;     // a text field has the keyboard
    void set_wants_text_input(Id id);      // called each pass by the focused text field
    void set_ime_rect(Rect rect);

    // Layers.
    Painter layer_painter(LayerId layer);
    // The topmost layer whose area was under `pos` in the last pass.
    std::optional<LayerId> layer_at(Vec2 pos) const;
    void move_to_top(LayerId layer);
    // Whether a modal area was shown in the last pass (the window under it had no pointer).
    bool modal_was_on_top() const;
    // Called while a modal's contents draw: in the pass the modal first shows, focuses `id`
    // unless a widget of that modal took the focus already. Dialogs give their cautious button
    // the first focus so.
    void give_initial_focus(Id id);

    // Popups by id: at most one popup chain is open; opening one closes others not its parents.
    bool is_popup_open(Id id) const;
    void open_popup(Id id);
    void close_popup(Id id);
    void toggle_popup(Id id);
    void close_all_popups();
    bool any_popup_open() const;

    // Eased values: move towards the target over the style's animation time (at once when it
    // is 0) and ask for passes until they arrive.
    float animate_bool(Id id, bool on);
    float animate_value(Id id, float target);
    // The same over `seconds` instead of the style's animation time (0 or less: at once).
    float animate_bool_with_time(Id id, bool on, float seconds);
    float animate_value_with_time(Id id, float target, float seconds);

    // Output.
    void send_command(WindowCommand command);
    // Whether a command of this kind was sent in this pass (the quit flow asks whether the
    // application already cancelled a close).
    bool command_sent(WindowCommand::Kind kind) const;
    void set_cursor(CursorIcon cursor);
    void copy_text(std::string text);
    void copy_image(ImageData image);
    void open_url(std::string url);

    // The clipboard the paste side reads (the shell installs the system one, tests a fake).
    Clipboard* clipboard();
    void set_clipboard(std::shared_ptr<Clipboard> clipboard);

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorvant_toolkit
