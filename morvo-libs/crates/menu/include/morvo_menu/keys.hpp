#pragma once
// Access letters of the in-window menu bar: which letter each title and row gets, how a label
// without a usable character is extended, how the underline is laid out, which key press
// stands for which letter, and the two questions the application asks before it runs its own
// shortcuts. Letters are recomputed every frame; only `Keys` outlives a frame.

#include "quorvant_toolkit/key.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_toolkit {
class Context;
}

namespace morvo_menu::bar::keys {

// An access letter: an upper-case ASCII letter or digit (explicit letters may be any
// character); ASCII a–z fold to A–Z, nothing else folds.
using Letter = char32_t;

constexpr Letter fold(Letter c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// The bar's keyboard record, kept between frames.
struct Keys {
    bool focused = false;   // a title is highlighted, no menu open
    std::size_t index = 0;  // the highlighted title
    bool from_keys = false; // the open menu was opened from the keyboard
    bool alt_down = false;
    bool alt_tap = false;   // Alt went down with nothing else since
    bool select_first = false;
    std::uint8_t buttons = 0;  // pointer buttons held, bit n for button n
};

// One optional letter per label; earlier labels win conflicts. A present preference is taken
// when the label holds it and it is still free; then word initials; then any ASCII letter or
// digit of the label.
std::vector<std::optional<Letter>> assign(const std::vector<std::string>& labels,
                                          const std::vector<std::optional<Letter>>& preferred);

// Indices whose shown label differs from its English one first, then the others, each group
// in increasing order.
std::vector<std::size_t> localized(const std::vector<std::string>& shown,
                                   const std::vector<std::string>& english);

// Whether `text` holds an ASCII letter or digit.
bool has_ascii_alnum(std::string_view text);

// "{label}({L})", the parentheses before a trailing "…" or "..." of a label of at least 3 bytes.
std::string with_letter(std::string_view label, Letter letter);

// A label cut for underlining: the pieces in order, the one holding the letter marked.
struct Piece {
    std::string text;
    bool underline = false;
};
// Appends `text` to `job`: one piece, or the text cut at the first character equal to the
// letter (folded) into before, the letter and after.
void append_underlined(std::vector<Piece>& job, std::string_view text, std::optional<Letter> letter);

// The letter a key stands for: A–Z and 0–9; none for every other key.
std::optional<Letter> key_char(quorvant_toolkit::Key key);

// Removes the presses of `key` made with `modifiers` (logical rule) and every one-character
// text event equal to the letter, so neither another widget nor a text field sees them.
void consume_letter(quorvant_toolkit::Context& ctx, quorvant_toolkit::Modifiers modifiers,
                    quorvant_toolkit::Key key, Letter letter);

// The bar held keyboard focus in this pass or one of the two before.
bool is_focused(quorvant_toolkit::Context& ctx);
// With the bar focused and no menu open, a shortcut press (Ctrl, Command, or a function key
// other than F10) makes the bar give up its focus so the application's shortcut runs: true.
bool leave_for_shortcut(quorvant_toolkit::Context& ctx);

// The fixed ids of the marks (shared with the bar).
void write_focus_mark(quorvant_toolkit::Context& ctx, bool focused);
bool take_leave_request(quorvant_toolkit::Context& ctx);

}  // namespace morvo_menu::bar::keys
