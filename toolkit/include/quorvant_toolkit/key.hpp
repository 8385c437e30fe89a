#pragma once
// Logical keys and modifiers. Key names are parsed by the keymap library, never here.

#include <cstdint>
#include <string_view>

namespace quorvant_toolkit {

// The 104 keys a shortcut may use, in the keymap library's order (0–103), then the eight
// modifier keys, which arrive as key events of their own (an Alt tap, a Shift hold).
enum class Key : std::uint8_t {
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20,
    F21, F22, F23, F24, F25, F26, F27, F28, F29, F30, F31, F32, F33, F34, F35,
    Escape, Tab, Backspace, Enter, Space, Insert, Delete, Home, End, PageUp, PageDown,
    ArrowUp, ArrowDown, ArrowLeft, ArrowRight,
    Minus, Equals, Plus, OpenBracket, CloseBracket, Backslash, Semicolon, Quote, Backtick,
    Comma, Period, Slash, Colon, Pipe, Questionmark, Exclamationmark, OpenCurlyBracket,
    CloseCurlyBracket,
    ShiftLeft, ShiftRight, ControlLeft, ControlRight, AltLeft, AltRight, SuperLeft, SuperRight,
};

inline constexpr int kKeyCount = 112;
inline constexpr int kShortcutKeyCount = 104;

// A stable English name for logs, test output and the accessibility dump ("A", "Num5", "F12",
// "ArrowUp", "ShiftLeft"). Not a parser: shortcut texts go through the keymap library.
std::string_view key_debug_name(Key key);

constexpr bool is_modifier_key(Key key) { return key >= Key::ShiftLeft; }

// Modifiers held with an event. `command` is the platform's command modifier: on Linux it is
// Ctrl, so `command` and `ctrl` are set together; `mac_cmd` is never set here.
struct Modifiers {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool mac_cmd = false;
    bool command = false;

    static constexpr Modifiers none() { return {}; }
    static constexpr Modifiers ctrl_only() { return {false, true, false, false, true}; }
    static constexpr Modifiers shift_only() { return {false, false, true, false, false}; }
    static constexpr Modifiers alt_only() { return {true, false, false, false, false}; }
    static constexpr Modifiers command_only() { return {false, true, false, false, true}; }
    constexpr Modifiers plus(Modifiers o) const {
        return {alt || o.alt, ctrl || o.ctrl, shift || o.shift, mac_cmd || o.mac_cmd,
                command || o.command};
    }
    constexpr bool any() const { return alt || ctrl || shift || mac_cmd || command; }
    friend constexpr bool operator==(Modifiers, Modifiers) = default;

    // The logical rule of shortcut matching, with `binding` the modifiers a shortcut names
    // (`command` for ⌘, `ctrl` for ⌃): on this platform a binding naming ⌘ or ⌃ needs Ctrl
    // held and one naming neither forbids it; Shift and Alt must be held when named and are
    // otherwise not looked at. So Ctrl+Shift+S matches ⌘S too: try bindings with more
    // modifiers first.
    constexpr bool matches_logically(Modifiers binding) const {
        bool wants_ctrl = binding.command || binding.ctrl || binding.mac_cmd;
        if (ctrl != wants_ctrl) return false;
        if (binding.shift && !shift) return false;
        if (binding.alt && !alt) return false;
        return true;
    }
};

}  // namespace quorvant_toolkit
