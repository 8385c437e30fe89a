#pragma once
// The Protect Using Password dialog: its draft, kept by the application for the whole run, the
// checks made while the user types, the edit that Apply makes, and the body. The typed password
// lives only in the draft's two texts until the edit carries it as secret bytes.

#include "quorvant_engine/protection.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_toolkit {
class Ui;
struct Response;
}  // namespace quorvant_toolkit
namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit
namespace quorvant_ui::theme {
struct Tokens;
}  // namespace quorvant_ui::theme
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document
namespace quorvant_ui::dialogs {
struct Pending;
}  // namespace quorvant_ui::dialogs

namespace quorvant_ui::dialogs::protect {

struct ProtectDraft {
    // What was typed in "Type Password" and "Re-type Password": never logged, shown or put
    // in the accessibility tree, and wiped by `reset` and `forget_passwords`.
    std::string password;
    std::string confirm;
    // The choices; its two passwords stay empty here and are filled by `edit`.
    quorvant_engine::Protection options = default_options();
    bool for_viewing = true;  // "Viewing": the password opens the document
    bool advanced = false;    // the "Advanced Options" section is open
    // The protection this dialog put on the document earlier and which is still in force there
    // (see Applied), passwords included. Applying the other kind of password keeps what it set
    // while `keep_earlier` holds; the dialog shows a check box for it, ticked at first.
    std::optional<quorvant_engine::Protection> earlier;
    bool keep_earlier = true;

    // Viewing, AES-256, all contents encrypted, high-resolution printing, no changes, copying
    // off, screen-reader access on.
    static quorvant_engine::Protection default_options();

    // The first rule the draft breaks, as the message's English text; none when Apply may go.
    std::optional<std::string_view> problem() const;
    // Whether Apply would keep the other password (and, for a Viewing password, the editing
    // restrictions) that `earlier` holds.
    bool keeps_editing() const;
    bool keeps_viewing() const;
    // The protection edit: the typed password as the chosen kind, the other kind kept from
    // `earlier` when asked to, the other choices as they stand (a kept editing password brings
    // its restrictions with it).
    quorvant_engine::edit::Edit edit() const;
    // Back to the defaults, the two texts wiped first.
    void reset();
    // Wipes and empties the two texts, keeping the choices.
    void forget_passwords();
};

// What the dialog applied to each document, so that opening it again on the same document can
// keep the other kind of password. An entry holds while the document's pending security is the
// one that apply made (the same handler, not merely an equal one): an undo, a removal or a save
// that changes the security leaves it behind, and it is dropped. The passwords are wiped when
// an entry goes.
struct Applied {
    std::weak_ptr<const void> handler;
    quorvant_engine::Protection protection;
};
struct AppliedList {
    std::vector<Applied> entries;
    // The protection still in force for `handler` (the document's pending security), if any.
    std::optional<quorvant_engine::Protection> find(const std::shared_ptr<const void>& handler);
    void remember(const std::shared_ptr<const void>& handler, quorvant_engine::Protection p);
};

// The dialog's state, kept by the application for the run: the draft and what its Applies put on
// documents.
struct ProtectState {
    ProtectDraft protect_draft;
    AppliedList protect_applied;
};

enum class Strength : std::uint8_t { Weak, Medium, Strong };

// The rating of a password from its length in Unicode scalar values and the classes it mixes
// (lower case, upper case, ASCII digits, neither letter nor number); advice only.
Strength strength(std::string_view password);

// One of the two "Requires user to enter a password for:" rows, 220 × 26 points; the caller
// changes the choice when the response reports a click.
quorvant_toolkit::Response radio(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens,
                                 bool selected, std::string_view label);

// Opens the dialog's draft for `active`, the active tab's document (none without one): the
// defaults, or, when the dialog protected this document earlier and that protection is still
// pending, its choices with its passwords kept for the other kind.
void start(ProtectState& state, const quorvant_engine::document::Document* active);
// Records what a successful Apply put on `active`, the active tab's document (called before the
// draft resets).
void remember_applied(ProtectState& state, const quorvant_engine::document::Document* active);

// The dialog's body over `draft`: draws its own buttons, asks the host to apply and close
// through `pending`; returns false (no host footer).
bool body(quorvant_toolkit::Ui& ui, ProtectDraft& draft, Pending& pending);

}  // namespace quorvant_ui::dialogs::protect
