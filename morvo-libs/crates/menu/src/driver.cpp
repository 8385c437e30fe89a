#include "morvo_menu/driver.hpp"

#include "morvo_menu/model.hpp"
#include "morvo_quit/close.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/event.hpp"
#include "quorvant_toolkit/window.hpp"

#include <algorithm>
#include <array>

namespace morvo_menu::driver {

namespace tk = quorvant_toolkit;
using morvo_keymap::Key;
using morvo_keymap::Mods;

namespace {

constexpr Mods kCmd{true, false, false, false};
constexpr Mods kCmdShift{true, false, false, true};
constexpr Mods kAlt{false, false, true, false};
constexpr Mods kAltShift{false, false, true, true};
constexpr Mods kCtrl{false, true, false, false};

const std::array<Chord, 32> kTextEditing = {{
    {kCmd, Key::C}, {kCmd, Key::V}, {kCmd, Key::X},
    {kCmd, Key::Z}, {kCmdShift, Key::Z}, {kCmd, Key::A},
    {kAlt, Key::Left}, {kAlt, Key::Right}, {kAltShift, Key::Left}, {kAltShift, Key::Right},
    {kAlt, Key::Backspace}, {kAlt, Key::Delete},
    {kCmd, Key::Left}, {kCmd, Key::Right}, {kCmdShift, Key::Left}, {kCmdShift, Key::Right},
    {kCmd, Key::Backspace}, {kCmd, Key::Delete},
    {kCmd, Key::Up}, {kCmd, Key::Down}, {kCmdShift, Key::Up}, {kCmdShift, Key::Down},
    {kCtrl, Key::A}, {kCtrl, Key::E}, {kCtrl, Key::B}, {kCtrl, Key::F}, {kCtrl, Key::P},
    {kCtrl, Key::N}, {kCtrl, Key::H}, {kCtrl, Key::K}, {kCtrl, Key::U}, {kCtrl, Key::W},
}};

bool same_docs(const std::vector<model::Document>& a, const std::vector<model::Document>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].current != b[i].current || a[i].hidden != b[i].hidden ||
            !(a[i].command == b[i].command) || a[i].title != b[i].title) {
            return false;
        }
    }
    return true;
}

bool same_menus(const std::vector<model::Menu>& a, const std::vector<model::Menu>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].title != b[i].title || a[i].role != b[i].role || !(a[i].items == b[i].items)) {
            return false;
        }
    }
    return true;
}

bool is_library(const CommandRef& c, std::string_view id) { return c.args.is_null() && c.id == id; }

}  // namespace

bool is_text_editing_chord(const Chord& chord) {
    return std::find(kTextEditing.begin(), kTextEditing.end(), chord) != kTextEditing.end();
}

bool Gate::allows_command(const CommandRef& command) const {
    return !blocking() || keymap::is_library_command(command);
}

void Gate::grey(std::vector<model::Node>& nodes) const {
    model::for_each_item(nodes, [&](model::Item& i) {
        if (allows_command(i.command)) return;
        if (i.key && is_text_editing_chord(*i.key)) return;
        i.enabled = false;
    });
}

void keep_kinds(std::set<std::string>& check_keys, model::Item& item) {
    if (item.kind == model::ItemKind::Plain) {
        if (check_keys.contains(item.command.key())) {
            item.kind = model::ItemKind::Check;
            item.checked = false;
        }
    } else if (item.kind == model::ItemKind::Check) {
        check_keys.insert(item.command.key());
    }
}

NativeMenu::NativeMenu(std::unique_ptr<Backend> backend)
    : backend_(std::move(backend)), shared_(std::make_shared<Shared>()) {
    backend_->attach(shared_);
}

void NativeMenu::set_gate(Gate gate) {
    gate_ = gate;
    std::lock_guard<std::mutex> g(shared_->lock);
    shared_->gate = gate;
}

std::vector<layout::Clash> NativeMenu::sync(layout::Layout layout) {
    layout.bar.for_each_item_mut([&](model::Item& i) { keep_kinds(check_keys_, i); });
    bool unchanged = !dirty_ && model_ && same_menus(model_->menus, layout.bar.menus) &&
                     same_docs(model_->documents, layout.bar.documents) &&
                     clashes_ == layout.clashes && pushed_gate_ && *pushed_gate_ == gate_;
    if (unchanged) return {};
    auto reported = keep(std::move(layout));
    push();
    return reported;
}

std::vector<layout::Clash> NativeMenu::keep(layout::Layout layout) {
    dirty_ = false;
    model_ = std::move(layout.bar);
    if (clashes_ == layout.clashes) return {};
    clashes_ = layout.clashes;
    return std::move(layout.clashes);
}

void NativeMenu::push() {
    if (model_) {
        if (gate_.blocking()) {
            model::MenuBar greyed = *model_;
            for (model::Menu& m : greyed.menus) gate_.grey(m.items);
            backend_->sync(greyed);
        } else {
            backend_->sync(*model_);
        }
    }
    pushed_gate_ = gate_;
}

void NativeMenu::raw_input(tk::RawInput& input) {
    auto is_press = [](const tk::Event& e) {
        if (const auto* k = std::get_if<tk::event::KeyChanged>(&e)) {
            return k->pressed && k->key == tk::Key::Escape;
        }
        if (const auto* b = std::get_if<tk::event::PointerButtonChanged>(&e)) return b->pressed;
        return false;
    };
    bool press = std::any_of(input.events.begin(), input.events.end(), is_press);
    if (press) {
        if (settled_ && backend_->tracking()) {
            // The press belongs to the open native menu: it dismisses it and nothing else.
            std::erase_if(input.events, [](const tk::Event& e) {
                if (const auto* k = std::get_if<tk::event::KeyChanged>(&e)) {
                    return k->key == tk::Key::Escape;
                }
                return std::holds_alternative<tk::event::PointerButtonChanged>(e);
            });
            settled_ = false;
            backend_->cancel_tracking();
            if (!backend_->tracking()) settled_ = true;
        } else if (settled_) {
            backend_->cancel_tracking();
        } else {
            backend_->cancel_tracking();
            if (!backend_->tracking()) settled_ = true;
        }
    } else if (!settled_ && !backend_->tracking()) {
        settled_ = true;
    }
    for (Event& e : backend_->drain()) {
        if (auto* c = std::get_if<event::Click>(&e)) {
            clicks_.push_back(std::move(c->command));
        } else if (auto* p = std::get_if<event::KeyPress>(&e)) {
            add_key(input, p->chord, false);
        } else if (auto* t = std::get_if<event::KeyTap>(&e)) {
            add_key(input, t->chord, true);
        }
        dirty_ = true;
    }
}

void NativeMenu::add_key(tk::RawInput& input, const Chord& chord, bool with_release) {
    tk::Key key = chord.key.to_gui_key();
    std::optional<tk::Event> inserted;
    bool plain_key = true;
    if (chord.mods == kCmd && !gate_.exclusive) {
        if (chord.key == Key::C) {
            inserted = tk::event::Copy{};
            plain_key = false;
        } else if (chord.key == Key::X) {
            inserted = tk::event::Cut{};
            plain_key = false;
        } else if (chord.key == Key::V) {
            paste_requested_ = true;
            return;
        }
    }
    tk::Modifiers mods;
    mods.alt = chord.mods.alt;
    mods.ctrl = chord.mods.ctrl;
    mods.shift = chord.mods.shift;
    mods.mac_cmd = chord.mods.cmd;
    mods.command = chord.mods.cmd;
    if (plain_key) inserted = tk::event::KeyChanged{key, key, true, false, mods};

    // Before a release of the same key already queued, so press and release stay ordered.
    auto at = std::find_if(input.events.begin(), input.events.end(), [&](const tk::Event& e) {
        const auto* k = std::get_if<tk::event::KeyChanged>(&e);
        return k && !k->pressed && k->key == key;
    });
    at = input.events.insert(at, std::move(*inserted));
    if (with_release && plain_key) {
        input.events.insert(at + 1, tk::event::KeyChanged{key, key, false, false, mods});
    }
}

std::vector<CommandRef> NativeMenu::take_clicks(tk::Context& ctx) {
    if (paste_requested_) {
        paste_requested_ = false;
        ctx.send_command(tk::WindowCommand::request_paste());
    }
    std::vector<CommandRef> taken = std::move(clicks_);
    clicks_.clear();
    std::vector<CommandRef> out;
    for (CommandRef& c : taken) {
        if (is_library(c, morvo_quit::kQuitCommand)) {
            morvo_quit::close::on_menu_event(ctx, c.id);
            continue;
        }
        if (is_library(c, "morvo-menu.minimize")) {
            ctx.send_command(tk::WindowCommand::minimize());
            continue;
        }
        if (gate_.blocking()) {
            if (!c.args.is_null()) continue;
            if (c.id != "morvo-menu.hide" && c.id != "morvo-menu.hide-others") continue;
        }
        out.push_back(std::move(c));
    }
    return out;
}

namespace Dispatch {

Event chosen(Shared& shared, const CommandRef& command, const std::optional<Chord>& key,
             bool assigned_key, const std::optional<Mods>& pressed) {
    Gate gate;
    {
        std::lock_guard<std::mutex> g(shared.lock);
        gate = shared.gate;
    }
    bool as_click = (assigned_key || gate.exclusive)
                        ? (assigned_key && !gate.exclusive)
                        : (is_library(command, morvo_quit::kQuitCommand) ||
                           is_library(command, "morvo-menu.minimize"));
    if (!pressed) {
        if (gate.text_focus && !gate.exclusive && key && is_text_editing_chord(*key)) {
            return event::KeyTap{*key};
        }
        return event::Click{command};
    }
    bool key_cmd = key && (key->mods.cmd || key->mods.ctrl);
    bool press_cmd = pressed->cmd || pressed->ctrl;
    if (!key || as_click || !(key_cmd && press_cmd)) return event::Click{command};
    Chord inject{*pressed, key->key};
    if (gate.text_focus && !gate.exclusive) {
        if (is_text_editing_chord(inject)) return event::KeyPress{inject};
        return event::Click{command};
    }
    return event::KeyPress{inject};
}

}  // namespace Dispatch

}  // namespace morvo_menu::driver
