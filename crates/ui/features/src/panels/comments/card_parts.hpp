#pragma once
// Small pieces the Comments pane and its cards share: a text field with a hint, the keys that
// post a reply or save an edit, and the white-space tests of drafts.

#include <string>
#include <string_view>

#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_ui/theme/theme.hpp"

namespace quorvant_toolkit {
class Context;
class Id;
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::panels::comments_panel::parts {

// A one-line field of the full width under `salt`, with `hint` painted while it is empty.
quorvant_toolkit::TextEditOutput hinted_field(quorvant_toolkit::Ui& ui, std::string& text,
                                              std::string_view salt, std::string_view hint,
                                              std::string_view accessible,
                                              const theme::Tokens& theme);
// Whether an Enter press arrived in this frame (whatever took it).
bool enter_pressed(quorvant_toolkit::Context& ctx);
// While `field` has the keyboard: an Enter press without Shift or Alt, with Ctrl unless
// `enter_submits`, is taken out of the frame's events (so the field adds no line break) and
// counts as submitting.
bool submit_key(quorvant_toolkit::Ui& ui, quorvant_toolkit::Id field, bool enter_submits);
// Whether the text holds a character that is not white space.
bool has_text(std::string_view s);
// The text without leading and trailing white space.
std::string_view trimmed(std::string_view s);
// At most the first `max_bytes` bytes of UTF-8 text, never cutting a character in two.
std::string_view head(std::string_view s, std::size_t max_bytes);

}  // namespace quorvant_ui::panels::comments_panel::parts
