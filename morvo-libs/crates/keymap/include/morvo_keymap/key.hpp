#pragma once
// The keys a shortcut may use, the four modifiers, and the chord that combines them, with the
// texts a menu shows for a chord. Pure functions, no global state.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_toolkit {
enum class Key : std::uint8_t;  // the GUI toolkit's logical key (quorvant_toolkit/key.hpp)
}

namespace morvo_keymap {

// One of the 104 keys, numbered 0-103 in this order: `Key::A`, `Key::F5`, `Key::Escape`.
class Key {
public:
    enum Code : std::uint8_t {
        A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
        Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
        F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19,
        F20, F21, F22, F23, F24, F25, F26, F27, F28, F29, F30, F31, F32, F33, F34, F35,
        Escape, Tab, Backspace, Enter, Space, Insert, Delete, Home, End, PageUp, PageDown,
        Up, Down, Left, Right,
        Minus, Equals, Plus, OpenBracket, CloseBracket, Backslash, Semicolon, Quote, Backtick,
        Comma, Period, Slash, Colon, Pipe, Questionmark, Exclamationmark, OpenCurlyBracket,
        CloseCurlyBracket,
    };
    static constexpr std::size_t kCount = 104;

    constexpr Key(Code code) : code_(code) {}
    constexpr Code code() const { return code_; }

    // The display name: "A", "5", "F5", "Escape", "PageUp", "+".
    std::string_view name() const;
    // The name of the variant: "A", "Num5", "F5", "Escape", "PageUp", "Plus".
    std::string_view variant_name() const;

    // A key by its display name, its variant name or one of the aliases ("esc", "return",
    // "pgup", "↑" ...). ASCII letters compare without case; everything else, the glyph aliases
    // included, must match exactly. A chord ("Ctrl+S") is not a key.
    static std::optional<Key> parse(std::string_view text);

    // The GUI toolkit's key of the same meaning: letters to letters, Num0–Num9 to its digit
    // keys, F1–F35 to its function keys, Up/Down/Left/Right to its arrow keys, every other key
    // to the toolkit key of the same name.
    quorvant_toolkit::Key to_gui_key() const;

    friend constexpr bool operator==(Key, Key) = default;

private:
    Code code_;
};

struct Mods {
    bool cmd = false; // the Command key; the text style shows it as Ctrl
    bool ctrl = false;
    bool alt = false; // Option on macOS
    bool shift = false;

    friend constexpr bool operator==(const Mods&, const Mods&) = default;
};

struct Chord {
    Mods mods;
    Key key = Key::A;

    // The text for the shortcut column of a menu row: "Ctrl+Shift+S" in the text style, "⇧⌘S"
    // in the glyph style. `label`, when given, replaces the key's own label.
    std::string display_key(bool text_style, std::optional<std::string_view> label = {}) const;

    friend constexpr bool operator==(const Chord&, const Chord&) = default;
};

} // namespace morvo_keymap

template <>
struct std::hash<morvo_keymap::Chord> {
    std::size_t operator()(const morvo_keymap::Chord& c) const noexcept {
        const unsigned mods = (c.mods.cmd ? 1u : 0u) | (c.mods.ctrl ? 2u : 0u) |
                              (c.mods.alt ? 4u : 0u) | (c.mods.shift ? 8u : 0u);
        return std::hash<unsigned>{}((mods << 8) | c.key.code());
    }
};
