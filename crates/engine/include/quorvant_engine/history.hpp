#pragma once
// Undo labels, the passwords in force, and the refresh scope of a change.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorvant_crypt/secret.hpp"

namespace quorvant_engine::history {

// What a change was, for the Undo and Redo menu items and for error texts. English; the window
// translates it by its template.
struct Label {
    std::string text;                  // as shown
    std::optional<std::string> value;  // the value put into the template
    std::string_view template_text;    // static: the English template, at most one "{…}"

    // A fixed label: its text is the template.
    static Label of(std::string_view template_text);
    // The template with its placeholder replaced by `value` (see said).
    static Label with(std::string_view template_text, std::string value);
    // The text with the value put in: the stretch from the first "{" to the first "}" is
    // replaced, only when both exist and the "}" follows the "{"; otherwise, or without a
    // value, the template unchanged.
    std::string said(std::string_view template_text) const;

    friend bool operator==(const Label&, const Label&) = default;
};

// The user and owner passwords in force. No printable form; wiped when released.
struct Keys {
    std::optional<quorvant_crypt::SecretBytes> user;
    std::optional<quorvant_crypt::SecretBytes> owner;
};

// What a change may have touched, and so what must be refreshed.
enum class Scope : std::uint8_t { Full = 0, Info = 1, Annots = 2, Forms = 3, Links = 4, Content = 5 };

}  // namespace quorvant_engine::history
