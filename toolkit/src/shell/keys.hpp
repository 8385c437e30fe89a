#pragma once
// SDL key codes and scan codes to our keys.

#include <optional>

#include <SDL.h>

#include "quorvant_toolkit/key.hpp"

namespace quorvant_toolkit {

// The logical key of a key code: what the layout prints on the key.
std::optional<Key> key_from_keycode(SDL_Keycode code);
// The physical key of a scan code: the key at that position on a US layout.
std::optional<Key> key_from_scancode(SDL_Scancode code);
Modifiers modifiers_from_sdl(Uint16 mod);

}  // namespace quorvant_toolkit
