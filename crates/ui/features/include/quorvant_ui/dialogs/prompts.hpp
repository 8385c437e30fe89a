#pragma once
// The small modal prompts of the dialog host: the two password prompts, the save prompt of a
// close, and the consent prompts before a document leaves the window (a web or mail address,
// another PDF file, full screen). Each draws one frame and returns what the user decided.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_toolkit {
class Context;
}  // namespace quorvant_toolkit

namespace quorvant_ui::dialogs::prompts {

enum class Outcome : std::uint8_t { Confirm, Cancel, Open };

// The save prompt's answers, in the order of its buttons (Return presses `close_prompt_focus`).
enum class CloseAnswer : std::uint8_t { DontSave, Cancel, Save };

// The password prompt under the modal id `id`. `title` and `confirm_label` are translated,
// `message` formatted; `password` is edited in place and never leaves the field (the field is
// masked and its accessibility node carries no value); `error` is English.
Outcome password_modal(quorvant_toolkit::Context& ctx, std::string_view id,
                       std::string_view title, std::string message, std::string& password,
                       const std::optional<std::string>& error, std::string_view confirm_label);

// A document name for the save prompt: whole up to 80 characters (Unicode scalar values),
// else its first 59, "…" and its last 20.
std::string shorten_name(std::string_view name);

// The save prompt for the document `name`; `focus` is the marked button (0 Don't save,
// 1 Cancel, 2 Save). None while nothing is decided; a dismissal is Cancel.
std::optional<CloseAnswer> save_prompt(quorvant_toolkit::Context& ctx,
                                            std::string_view name, std::uint8_t focus);

// 0 cancel, 1 go ahead, 2 nothing decided in this frame.
std::uint8_t link_prompt(quorvant_toolkit::Context& ctx, std::string_view address,
                         std::string_view who);
std::uint8_t remote_link_prompt(quorvant_toolkit::Context& ctx, std::string_view path);
std::uint8_t full_screen_prompt(quorvant_toolkit::Context& ctx);

// Whether the address opens the mail app: "mailto:" in any ASCII case.
bool is_mail_address(std::string_view address);

}  // namespace quorvant_ui::dialogs::prompts
