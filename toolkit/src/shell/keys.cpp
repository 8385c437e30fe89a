/*
 * Maps SDL's key identifiers and modifier mask to the toolkit's own types through fixed tables and
 * offset arithmetic, keeping no state. The shell's event translation calls both lookups for a key
 * press or release: the keycode result becomes the logical key, the scancode result stands in when
 * that is empty, and the event is dropped when both are. Letters, digits and function keys are
 * computed rather than listed, so their enumerators in Key must stay consecutive and in SDL's
 * order.
 */
#include "keys.hpp"

namespace quorvant_toolkit {

namespace {

// Named codes are matched first; what the switch leaves falls through to the ranges and then to
// the bare characters. An empty result means no key matches the code.
std::optional<Key> common(SDL_Keycode c) {
    switch (c) {
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_TAB: return Key::Tab;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_RETURN: case SDLK_KP_ENTER: case SDLK_RETURN2: return Key::Enter;
    case SDLK_SPACE: return Key::Space;
    case SDLK_INSERT: return Key::Insert;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_UP: return Key::ArrowUp;
    case SDLK_DOWN: return Key::ArrowDown;
    case SDLK_LEFT: return Key::ArrowLeft;
    case SDLK_RIGHT: return Key::ArrowRight;
    // Keypad operators share a key with their main-block twins, so a handler that looks at the
    // logical key can't tell them apart.
    case SDLK_MINUS: case SDLK_KP_MINUS: return Key::Minus;
    case SDLK_EQUALS: case SDLK_KP_EQUALS: return Key::Equals;
    case SDLK_PLUS: case SDLK_KP_PLUS: return Key::Plus;
    case SDLK_LEFTBRACKET: return Key::OpenBracket;
    case SDLK_RIGHTBRACKET: return Key::CloseBracket;
    case SDLK_BACKSLASH: return Key::Backslash;
    case SDLK_SEMICOLON: return Key::Semicolon;
    case SDLK_QUOTE: return Key::Quote;
    case SDLK_BACKQUOTE: return Key::Backtick;
    case SDLK_COMMA: case SDLK_KP_COMMA: return Key::Comma;
    case SDLK_PERIOD: case SDLK_KP_PERIOD: return Key::Period;
    case SDLK_SLASH: case SDLK_KP_DIVIDE: return Key::Slash;
    case SDLK_COLON: return Key::Colon;
    case SDLK_KP_VERTICALBAR: return Key::Pipe;
    case SDLK_QUESTION: return Key::Questionmark;
    case SDLK_EXCLAIM: return Key::Exclamationmark;
    case SDLK_KP_LEFTBRACE: return Key::OpenCurlyBracket;
    case SDLK_KP_RIGHTBRACE: return Key::CloseCurlyBracket;
    case SDLK_LSHIFT: return Key::ShiftLeft;
    case SDLK_RSHIFT: return Key::ShiftRight;
    case SDLK_LCTRL: return Key::ControlLeft;
    case SDLK_RCTRL: return Key::ControlRight;
    case SDLK_LALT: return Key::AltLeft;
    case SDLK_RALT: return Key::AltRight;
    case SDLK_LGUI: return Key::SuperLeft;
    case SDLK_RGUI: return Key::SuperRight;
    default: break;
    }
    // Letter keycodes are the lower-case characters, with or without Shift: 'c' - 'a' is 2, which
    // lands on Key::A + 2, Key::C.
    if (c >= SDLK_a && c <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (c - SDLK_a));
    if (c >= SDLK_0 && c <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Num0) + (c - SDLK_0));
    // SDL numbers the keypad 1 to 9 and then 0, so this range starts at Num1 and zero needs its
    // own test.
    if (c >= SDLK_KP_1 && c <= SDLK_KP_9) return static_cast<Key>(static_cast<int>(Key::Num1) + (c - SDLK_KP_1));
    if (c == SDLK_KP_0) return Key::Num0;
    if (c >= SDLK_F1 && c <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (c - SDLK_F1));
    // F13 does not follow F12 in SDL's numbering; a single range from F1 to F24 would also catch
    // the unrelated keys between them.
    if (c >= SDLK_F13 && c <= SDLK_F24) return static_cast<Key>(static_cast<int>(Key::F13) + (c - SDLK_F13));
    // SDL2 has no SDLK_ names for these three characters, but a printable key's code is its
    // character value.
    if (c == '|') return Key::Pipe;
    if (c == '{') return Key::OpenCurlyBracket;
    if (c == '}') return Key::CloseCurlyBracket;
    return std::nullopt;
}

}  // namespace

// Empty for a letter outside a to z, such as Cyrillic 0x441; the caller then takes the key by
// position, which keeps Ctrl+C working on such a layout.
std::optional<Key> key_from_keycode(SDL_Keycode code) { return common(code); }

std::optional<Key> key_from_scancode(SDL_Scancode sc) {
    auto at = [](Key first, int offset) {
        return static_cast<Key>(static_cast<int>(first) + offset);
    };
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return at(Key::A, sc - SDL_SCANCODE_A);
    // The digit row also runs 1 to 9 and then 0 in scancodes, unlike the keycodes, where '0' comes
    // first.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return at(Key::Num1, sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return at(Key::F1, sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return at(Key::F13, sc - SDL_SCANCODE_F13);
    switch (sc) {
    case SDL_SCANCODE_0: return Key::Num0;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return Key::Enter;
    case SDL_SCANCODE_ESCAPE: return Key::Escape;
    case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_MINUS: return Key::Minus;
    case SDL_SCANCODE_EQUALS: return Key::Equals;
    case SDL_SCANCODE_LEFTBRACKET: return Key::OpenBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return Key::CloseBracket;
    case SDL_SCANCODE_BACKSLASH: return Key::Backslash;
    case SDL_SCANCODE_SEMICOLON: return Key::Semicolon;
    case SDL_SCANCODE_APOSTROPHE: return Key::Quote;
    case SDL_SCANCODE_GRAVE: return Key::Backtick;
    case SDL_SCANCODE_COMMA: return Key::Comma;
    case SDL_SCANCODE_PERIOD: return Key::Period;
    case SDL_SCANCODE_SLASH: return Key::Slash;
    case SDL_SCANCODE_INSERT: return Key::Insert;
    case SDL_SCANCODE_HOME: return Key::Home;
    case SDL_SCANCODE_PAGEUP: return Key::PageUp;
    case SDL_SCANCODE_DELETE: return Key::Delete;
    case SDL_SCANCODE_END: return Key::End;
    case SDL_SCANCODE_PAGEDOWN: return Key::PageDown;
    case SDL_SCANCODE_RIGHT: return Key::ArrowRight;
    case SDL_SCANCODE_LEFT: return Key::ArrowLeft;
    case SDL_SCANCODE_DOWN: return Key::ArrowDown;
    case SDL_SCANCODE_UP: return Key::ArrowUp;
    case SDL_SCANCODE_LSHIFT: return Key::ShiftLeft;
    case SDL_SCANCODE_RSHIFT: return Key::ShiftRight;
    case SDL_SCANCODE_LCTRL: return Key::ControlLeft;
    case SDL_SCANCODE_RCTRL: return Key::ControlRight;
    case SDL_SCANCODE_LALT: return Key::AltLeft;
    case SDL_SCANCODE_RALT: return Key::AltRight;
    case SDL_SCANCODE_LGUI: return Key::SuperLeft;
    case SDL_SCANCODE_RGUI: return Key::SuperRight;
    // Keypad positions other than Enter end here, so keypad 5 yields logical Num5 with no physical
    // key.
    default: return std::nullopt;
    }
}

Modifiers modifiers_from_sdl(Uint16 mod) {
    Modifiers m;
    // Each KMOD_ mask covers the left and right key, so either one sets the flag.
    m.alt = (mod & KMOD_ALT) != 0;
    m.ctrl = (mod & KMOD_CTRL) != 0;
    m.shift = (mod & KMOD_SHIFT) != 0;
    // The command modifier mirrors Ctrl and must be set after it; the Super keys don't affect it.
    m.command = m.ctrl;
    return m;
}

}  // namespace quorvant_toolkit
