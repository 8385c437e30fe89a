#pragma once
// Connects the per-frame menu model to a native menu bar without rebuilding it every frame,
// and turns what the user does there back into commands and key presses for the toolkit. The
// native side is reached only through `Backend`; its event callback reaches the driver only
// through `Shared` and the events the back end queues. Main thread only.

#include "morvo_menu/layout.hpp"
#include "morvo_menu/model.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace quorvant_toolkit {
class Context;
struct RawInput;
}  // namespace quorvant_toolkit

namespace morvo_menu::driver {

using model::Chord;
using model::CommandRef;

// Which commands the menus may run now; set by the application every frame.
struct Gate {
    bool modal = false;      // only the library's own commands run
    bool exclusive = false;  // as modal, and no menu shortcut becomes key input
    bool text_focus = false; // a text field has keyboard focus

    bool blocking() const { return modal || exclusive; }
    bool allows_command(const CommandRef& command) const;
    // Disables, at every depth, the items the gate does not allow, except items whose key is a
    // text-editing chord (their shortcut keeps reaching the focused text field).
    void grey(std::vector<model::Node>& nodes) const;

    friend bool operator==(const Gate&, const Gate&) = default;
};

// The chords that stay with a focused text field (exact modifiers).
bool is_text_editing_chord(const Chord& chord);

// The record the driver and the native event callback share, behind one lock.
struct Shared {
    std::mutex lock;
    Gate gate;
};

namespace event {
struct Click {
    CommandRef command;
};
struct KeyPress {
    Chord chord;
};
struct KeyTap {
    Chord chord;
};
}  // namespace event
using Event = std::variant<event::Click, event::KeyPress, event::KeyTap>;

class Backend {
public:
    virtual ~Backend() = default;
    // Shows the bar natively, now or as soon as no native menu is open.
    virtual void sync(const model::MenuBar& bar) = 0;
    // The events since the last call; applies deferred work.
    virtual std::vector<Event> drain() = 0;
    virtual bool tracking() const = 0;
    virtual void cancel_tracking() = 0;
    virtual void attach(std::shared_ptr<Shared> shared) = 0;
};

// Once an item was a check item it stays one, so its native item never changes type.
void keep_kinds(std::set<std::string>& check_keys, model::Item& item);

class NativeMenu {
public:
    explicit NativeMenu(std::unique_ptr<Backend> backend);

    void set_gate(Gate gate);
    // The clashes to report (empty when nothing changed).
    std::vector<layout::Clash> sync(layout::Layout layout);
    std::vector<layout::Clash> keep(layout::Layout layout);
    void push();
    // Before the toolkit reads the frame's input.
    void raw_input(quorvant_toolkit::RawInput& input);
    void add_key(quorvant_toolkit::RawInput& input, const Chord& chord, bool with_release);
    // The commands the application must run, in the order chosen.
    std::vector<CommandRef> take_clicks(quorvant_toolkit::Context& ctx);

    const Gate& gate() const { return gate_; }
    bool paste_requested() const { return paste_requested_; }
    Backend& backend() { return *backend_; }
    const std::shared_ptr<Shared>& shared() const { return shared_; }

private:
    std::vector<CommandRef> clicks_;
    std::vector<layout::Clash> clashes_;
    std::optional<model::MenuBar> model_;
    std::unique_ptr<Backend> backend_;
    std::shared_ptr<Shared> shared_;
    std::set<std::string> check_keys_;
    bool dirty_ = true;
    bool paste_requested_ = false;
    bool settled_ = true;
    Gate gate_;
    std::optional<Gate> pushed_gate_;
};

namespace Dispatch {
// The event the back end queues for an item chosen natively; `pressed` holds the modifiers of
// the shortcut press that chose it, none when it was not chosen by a shortcut press.
Event chosen(Shared& shared, const CommandRef& command, const std::optional<Chord>& key,
             bool assigned_key, const std::optional<morvo_keymap::Mods>& pressed);
}  // namespace Dispatch

}  // namespace morvo_menu::driver
