#pragma once
// The notice bars above a tab's pages: which bars show, their texts and buttons, recomputed
// every frame from the document's state; and the notice strip widget that draws one of them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"

namespace quorvant_toolkit {
class Ui;
}

namespace quorvant_ui::canvas::bars {

enum class NoticeKind : std::uint8_t { FileChanged, Snapshot, Signature, General, FormNotes };

enum class Button : std::uint8_t {
    Dismiss,
    Reload,
    Close,
    SignaturePanel,
    FieldToggle,
    JavaScriptConsole,
    SecuritySettings,
    Unlock,
    DontShowAgain,
    Details,
};

struct Notice {
    NoticeKind kind = NoticeKind::General;
    std::string icon;  // a name of the program's icon set
    std::optional<quorvant_toolkit::Color> color;  // the signature bar's status colour
    std::string text;
    std::vector<Button> buttons;  // in reading order
    bool field_toggle_on = false;  // the field toggle reads "Hide field highlights"
};

// A signature's verdict.
enum class Verdict : std::uint8_t { Valid, Problems, Invalid };

// What the bars need of one signature field.
struct SignatureFacts {
    bool is_signed = false;
    bool certifies = false;
    Verdict verdict = Verdict::Problems;
    // The certifier's names, when the signature carries a signer certificate.
    struct Certificate {
        std::string subject_name;                  // display name of the subject
        std::optional<std::string> organization;   // subject attribute 2.5.4.10
        std::optional<std::string> issuer_common;  // issuer attribute 2.5.4.3
    };
    std::optional<Certificate> certificate;
};

// The form text of the general notice (its third priority).
struct FormText {
    std::string icon;
    std::string text;
    bool offers_toggle = true;
};

// The XFA state and inspected fields a form text is chosen from.
struct FormFacts {
    enum class Xfa : std::uint8_t { None, Static, Dynamic };
    Xfa xfa = Xfa::None;
    // A dynamic form laid out from its template: page and field counts, and its warnings.
    struct Layout {
        std::uint64_t pages = 0;
        std::uint64_t fields = 0;
        std::vector<std::string> warnings;
    };
    std::optional<Layout> layout;
    std::uint64_t fields = 0;       // inspected fields, all kinds
    bool only_push_buttons = true;  // every inspected field is a push button (or none)
    // The events the form has scripts for that are never raised, named for the user.
    std::vector<std::string> unrun_events;
};

// Everything the bars are computed from, read from the document and the view each frame.
struct NoticeFacts {
    bool file_changed = false;
    std::optional<std::string> snapshot_from;
    std::uint64_t snapshot_revision = 0;
    bool snapshot_is_revision = false;
    std::vector<SignatureFacts> signatures;
    bool hide_notices = false;
    bool scripts_off = false;
    bool secured = false;     // the secured rule, the preference included
    bool can_unlock = false;
    FormFacts form;
    bool repaired = false;  // the repair log is not empty
    std::optional<std::string> engine_notice;
    // Every note about the document's XFA form, in the order added: the general notice shows
    // at most one of them, so the rest get a bar of their own.
    std::vector<std::string> form_notes;
    bool highlight_fields = false;
};

// The certifier text `{by}` of a certification.
std::string certifier_text(const SignatureFacts& certifying);
// The signature bar, or none without a signed signature.
std::optional<Notice> signature_line(const std::vector<SignatureFacts>& signatures);
std::optional<FormText> form_text(const FormFacts& form);
// The general notice by its five priorities, or none when no text applies.
std::optional<Notice> general_notice(const NoticeFacts& facts);
// The bars top to bottom: the file-changed bar alone; else the snapshot bar, then the signature
// bar or (unless hidden) the general notice.
std::vector<Notice> notices_for(const NoticeFacts& facts);

// The label of a button in its bar.
std::string button_label(Button b, bool field_toggle_on);

// The secured rule over a document's security: shown only while the preference is on, without
// owner rights, and when modifying contents (P bit 4) is not granted.
bool secured(bool show_secured_notice, bool encrypted, bool owner, std::uint32_t p);
// "Unlock…" shows for an encrypted document opened without owner rights that misses one of
// the permissions of the mask 0xF3C.
bool can_unlock(bool encrypted, bool owner, std::uint32_t p);

// The strip of one notice, 28 points high: the icon, one line of text (wrapping only when at
// least 120 points are left for it) and its buttons, laid right to left. Returns the buttons
// clicked in this frame, in the order they were drawn.
std::vector<Button> notice_bar(quorvant_toolkit::Ui& ui, quorvant_toolkit::Id id,
                               const Notice& notice);

// Draws the bars of `list` in order and returns the one action of this frame: the first button
// clicked, with its bar's kind. After a click on the snapshot bar's Close the later bars are
// not drawn.
struct Clicked {
    NoticeKind kind = NoticeKind::General;
    Button button = Button::Dismiss;
};
std::optional<Clicked> notices(quorvant_toolkit::Ui& ui, quorvant_toolkit::Id id,
                               const std::vector<Notice>& list);

}  // namespace quorvant_ui::canvas::bars
