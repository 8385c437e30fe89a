// Which notice bars show and what they say, recomputed every frame.

#include "quorvant_ui/canvas/notices.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "area_texts.hpp"

namespace quorvant_ui::canvas::bars {

namespace {

using quorvant_toolkit::Color;

constexpr std::uint32_t kModify = 8;
// Contains the kModify bit, so whenever secured() holds, can_unlock() holds for the same
// arguments. The reverse fails: with 0xF38 the modify bit is set but another right is missing, so
// only can_unlock() is true.
constexpr std::uint32_t kAllRights = 0xF3C;

// The pattern is a run-time value, so fmt cannot check it while compiling; a malformed pattern or
// a name missing from the arguments throws fmt::format_error when the notice is built.
std::string fmt_text(std::string_view pattern, auto&&... args) {
    return fmt::format(fmt::runtime(pattern), std::forward<decltype(args)>(args)...);
}

// The text with its first character upper-cased where ASCII or Latin-1 letters have a simple
// capital; other scripts stay as written.
std::string upper_first(std::string s) {
    if (s.empty()) return s;
    // The unsigned value is needed because char may be signed, and a lead byte such as 0xC3 would
    // then compare as negative.
    const auto c = static_cast<unsigned char>(s[0]);
    if (c >= 'a' && c <= 'z') {
        s[0] = static_cast<char>(c - 'a' + 'A');
    } else if (c == 0xC3 && s.size() > 1) {
        // U+00E0…U+00FE (except U+00F7) map to U+00C0…U+00DE.
        const auto d = static_cast<unsigned char>(s[1]);
        // The capital differs only in the second byte: "é" is C3 A9 and becomes C3 89, "É". U+00FF
        // is outside the range because its capital does not lie in this block.
        if (d >= 0xA0 && d <= 0xBE && d != 0xB7) s[1] = static_cast<char>(d - 0x20);
    }
    return s;
}

std::string plural(std::uint64_t n, std::string_view one, std::string_view many) {
    // Only exactly 1 takes the singular pattern; 0 takes the plural one.
    return fmt_text(n == 1 ? one : many, fmt::arg("n", n));
}

}  // namespace

bool secured(bool show_secured_notice, bool encrypted, bool owner, std::uint32_t p) {
    return show_secured_notice && encrypted && !owner && (p & kModify) == 0;
}

bool can_unlock(bool encrypted, bool owner, std::uint32_t p) {
    return encrypted && !owner && (p & kAllRights) != kAllRights;
}

// Builds "subject, organization" and puts it in a pattern with or without the issuer. Without a
// certificate the result is empty, and signature_line still shows its certified text with nothing
// filled in.
std::string certifier_text(const SignatureFacts& certifying) {
    if (!certifying.certificate) return {};
    const auto& c = *certifying.certificate;
    std::string who = c.subject_name;
    if (c.organization) who += ", " + *c.organization;
    if (c.issuer_common)
        return fmt_text(texts::kCertifierWithIssuer, fmt::arg("who", who),
                        fmt::arg("issuer", *c.issuer_common));
    return fmt_text(texts::kCertifierUnknownIssuer, fmt::arg("who", who));
}

// Sums up all signatures in one line. Unsigned fields are ignored, and if nothing is signed the
// result is empty, which lets notices_for show the general notice instead.
std::optional<Notice> signature_line(const std::vector<SignatureFacts>& signatures) {
    // Pointers into the caller's vector, used only during this call.
    std::vector<const SignatureFacts*> signed_ones;
    for (const auto& s : signatures)
        if (s.is_signed) signed_ones.push_back(&s);
    // This return also keeps the all() test honest, since std::all_of is true for an empty range.
    if (signed_ones.empty()) return std::nullopt;
    const auto all = [&](Verdict v) {
        return std::all_of(signed_ones.begin(), signed_ones.end(),
                           [&](const SignatureFacts* s) { return s->verdict == v; });
    };
    const auto any = [&](Verdict v) {
        return std::any_of(signed_ones.begin(), signed_ones.end(),
                           [&](const SignatureFacts* s) { return s->verdict == v; });
    };
    Notice n;
    n.kind = NoticeKind::Signature;
    n.buttons = {Button::SignaturePanel};
    const auto certifying = std::find_if(signed_ones.begin(), signed_ones.end(),
                                         [](const SignatureFacts* s) { return s->certifies; });
    // The certified text needs every signature to be valid, not just the certifying one. A valid
    // certification next to an invalid signature falls through to the invalid branch.
    if (certifying != signed_ones.end() && all(Verdict::Valid)) {
        n.icon = "badge-check";
        n.color = Color::rgb(20, 115, 230);
        n.text = fmt_text(texts::kCertifiedBy, fmt::arg("by", certifier_text(**certifying)));
    } else if (any(Verdict::Invalid)) {
        n.icon = "circle-x";
        n.color = Color::rgb(215, 55, 63);
        n.text = texts::kSignatureInvalid;
    } else if (!all(Verdict::Valid)) {
        n.icon = "triangle-alert";
        n.color = Color::rgb(230, 134, 25);
        n.text = texts::kSignatureProblems;
    } else {
        n.icon = "circle-check";
        n.color = Color::rgb(45, 157, 120);
        n.text = texts::kSignaturesValid;
    }
    return n;
}

// Picks the form's text, its icon and whether the highlight toggle is offered. The XFA cases are
// tried first and return at once, so field counts and unrun scripts are only reported for other
// forms.
std::optional<FormText> form_text(const FormFacts& form) {
    if (form.xfa == FormFacts::Xfa::Dynamic && form.layout) {
        const auto& l = *form.layout;
        std::string text =
            fmt_text(texts::kXfaLaidOut,
                     fmt::arg("pages", plural(l.pages, texts::kPageOne, texts::kPageMany)),
                     fmt::arg("fields", plural(l.fields, texts::kFieldOne, texts::kFieldMany)));
        // The warnings become one sentence after the page and field counts: "fonts missing" and
        // "script skipped" give "Fonts missing; script skipped." Only the first is capitalised.
        if (!l.warnings.empty()) {
            std::string joined;
            for (std::size_t i = 0; i < l.warnings.size(); ++i) {
                if (i) joined += "; ";
                joined += l.warnings[i];
            }
            text += ' ';
            text += upper_first(std::move(joined));
            text += '.';
        }
        return FormText{"text-cursor-input", std::move(text), true};
    }
    // Dynamic XFA without a layout gets the warning text and no toggle.
    if (form.xfa == FormFacts::Xfa::Dynamic)
        return FormText{"triangle-alert", std::string(texts::kXfaDynamic), false};
    if (form.xfa == FormFacts::Xfa::Static)
        return FormText{"text-cursor-input", std::string(texts::kXfaStatic), true};
    std::string unrun;
    for (std::size_t i = 0; i < form.unrun_events.size(); ++i) {
        if (i) unrun += ", ";
        unrun += form.unrun_events[i];
    }
    // Made a full sentence here, because it either follows the field count or stands as the whole
    // text.
    if (!unrun.empty()) unrun = fmt_text(texts::kUnrunScripts, fmt::arg("list", unrun)) + ".";
    // A form with only push buttons is treated like one without fields, so it gets no count and no
    // toggle.
    if (form.fields > 0 && !form.only_push_buttons) {
        std::string text = fmt_text(form.fields == 1 ? texts::kFormFieldOne : texts::kFormFields,
                                    fmt::arg("n", form.fields));
        if (!unrun.empty()) text += " " + unrun;
        return FormText{"text-cursor-input", std::move(text), true};
    }
    // Scripts that did not run are still reported when there are no fields to count.
    if (!unrun.empty()) return FormText{"triangle-alert", std::move(unrun), false};
    return std::nullopt;
}

// Chooses one text in a fixed order: scripts off, secured, form, repaired, engine notice. Only the
// secured case joins two texts, putting the form's text in front of its own. With none of these
// there is no notice.
std::optional<Notice> general_notice(const NoticeFacts& f) {
    Notice n;
    n.kind = NoticeKind::General;
    bool offers_toggle = false;
    // Worked out before the choice because both the secured and the form branch need it.
    const std::optional<FormText> form = form_text(f.form);
    if (f.scripts_off) {
        n.icon = "triangle-alert";
        n.text = texts::kScriptsOff;
        // Offered here even if the document has no form text.
        offers_toggle = true;
    } else if (f.secured) {
        n.icon = form ? form->icon : "lock";
        n.text = form ? form->text + " " + std::string(texts::kSecured) : std::string(texts::kSecured);
        offers_toggle = form && form->offers_toggle;
    } else if (form) {
        n.icon = form->icon;
        n.text = form->text;
        offers_toggle = form->offers_toggle;
    } else if (f.repaired) {
        n.icon = "bandage";
        n.text = texts::kRepaired;
    } else if (f.engine_notice) {
        n.icon = "triangle-alert";
        n.text = *f.engine_notice;
    } else {
        return std::nullopt;
    }
    // The buttons follow the document's state, not the chosen text.
    n.buttons.push_back(Button::Dismiss);
    // Dismiss went in first, and notice_bar places buttons from the right edge, so it ends up
    // furthest right. A secured, unlockable document with scripts off gets Dismiss, FieldToggle
    // (if offered), JavaScriptConsole, SecuritySettings and Unlock.
    if (offers_toggle) n.buttons.push_back(Button::FieldToggle);
    if (f.scripts_off) n.buttons.push_back(Button::JavaScriptConsole);
    if (f.secured) {
        n.buttons.push_back(Button::SecuritySettings);
        if (f.can_unlock) n.buttons.push_back(Button::Unlock);
        // Left out while scripts are off, since the text shown is then not the security one.
        if (!f.scripts_off) n.buttons.push_back(Button::DontShowAgain);
    } else if (f.repaired && f.form.fields == 0) {
        n.buttons.push_back(Button::Details);
    }
    n.field_toggle_on = f.highlight_fields;
    return n;
}

namespace {

// The form's notes the general notice leaves out (it shows the layout's warnings, or the first
// note when nothing else has a say), each as a sentence, so that every one can be read.
std::optional<Notice> form_notes_notice(const NoticeFacts& f,
                                        const std::optional<std::string>& general_text) {
    std::string text;
    for (const auto& note : f.form_notes) {
        // Compares the note as written, before it is capitalised and given its full stop.
        if (note.empty() || (general_text && *general_text == note)) continue;
        if (f.form.layout &&
            std::ranges::find(f.form.layout->warnings, note) != f.form.layout->warnings.end())
            continue;
        if (!text.empty()) text += ' ';
        text += upper_first(note);
        // Notes that already end in a full stop keep just the one: "a b" and "c." become "A b. C."
        if (!note.ends_with('.')) text += '.';
    }
    if (text.empty()) return std::nullopt;
    Notice n;
    n.kind = NoticeKind::FormNotes;
    n.icon = "text-cursor-input";
    n.text = std::move(text);
    n.buttons.push_back(Button::Dismiss);
    return n;
}

}  // namespace

// Builds the list from top to bottom: snapshot, then the signature line or the general notice,
// then the form notes. The order matters beyond looks, because notices() takes the click of the
// first bar that has one.
std::vector<Notice> notices_for(const NoticeFacts& f) {
    std::vector<Notice> out;
    if (f.file_changed) {
        Notice n;
        n.kind = NoticeKind::FileChanged;
        n.icon = "rotate-cw";
        n.text = texts::kFileChanged;
        n.buttons = {Button::Dismiss, Button::Reload};
        out.push_back(std::move(n));
        // A changed file hides every other notice until it is dealt with.
        return out;
    }
    if (f.snapshot_from) {
        Notice n;
        n.kind = NoticeKind::Snapshot;
        n.icon = "clock";
        // Both patterns get both arguments; fmt ignores one that the pattern does not use.
        n.text = fmt_text(f.snapshot_is_revision ? texts::kSnapshotRevision : texts::kSnapshotSigned,
                          fmt::arg("rev", f.snapshot_revision), fmt::arg("from", *f.snapshot_from));
        n.buttons = {Button::Close};
        out.push_back(std::move(n));
    }
    std::optional<std::string> general_text;
    if (auto sig = signature_line(f.signatures)) {
        // A signature line replaces the general notice altogether, and hide_notices does not
        // suppress it.
        out.push_back(std::move(*sig));
    } else if (!f.hide_notices) {
        if (auto g = general_notice(f)) {
            // Copied before the notice is moved into the list; form_notes_notice uses it to avoid
            // repeating the same text.
            general_text = g->text;
            out.push_back(std::move(*g));
        }
    }
    // The hide setting covers the general notice and the form notes; the file, snapshot and
    // signature bars remain.
    if (f.hide_notices) return out;
    if (auto rest = form_notes_notice(f, general_text)) out.push_back(std::move(*rest));
    return out;
}

// The toggle's label names what a click will do, so it offers to hide the highlights while they
// are on.
std::string button_label(Button b, bool field_toggle_on) {
    switch (b) {
    case Button::Dismiss:
        return std::string(texts::kDismiss);
    case Button::Reload:
        return std::string(texts::kReload);
    case Button::Close:
        return std::string(texts::kClose);
    case Button::SignaturePanel:
        return std::string(texts::kSignaturePanel);
    case Button::FieldToggle:
        return std::string(field_toggle_on ? texts::kHideHighlights : texts::kHighlightFields);
    case Button::JavaScriptConsole:
        return std::string(texts::kJsConsole);
    case Button::SecuritySettings:
        return std::string(texts::kSecuritySettings);
    case Button::Unlock:
        return std::string(texts::kUnlock);
    case Button::DontShowAgain:
        return std::string(texts::kDontShowAgain);
    case Button::Details:
        return std::string(texts::kDetails);
    }
    // Reaching this is undefined behaviour, so a new Button value needs a case above, and a place
    // in the click order in notices() as well.
    std::unreachable();
}

}  // namespace quorvant_ui::canvas::bars
