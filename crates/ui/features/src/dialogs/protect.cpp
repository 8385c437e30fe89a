// The Protect Using Password dialog. The body edits the application's draft in place each frame
// and records Apply; the host's finishing step turns the draft into the protection edit, which
// the document store writes encrypted at the next save.

#include "quorvant_ui/dialogs/protect.hpp"

#include "page_parts.hpp"
#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_crypt/secret.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/dialogs/dialog_parts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <span>
#include <utility>

namespace quorvant_ui::dialogs::protect {
namespace {

namespace qt = quorvant_toolkit;

// Runs the password dialog from opening to the finished edit. start() clears the draft and, if
// AppliedList knows the document's pending security handler, refills it with the choices applied
// before. body() then draws the controls over that draft each frame and lets Apply through only
// while problem() finds nothing. edit() builds the protection from the draft without checking it
// again, so problem() has to be consulted first. remember_applied() files the result under the
// handler now pending, which is how the next start() can offer to keep the password not being
// retyped.
constexpr float kFieldWidth = 290;
constexpr float kComboWidth = 300;
constexpr qt::Vec2 kRadioSize{220, 26};

// The compatibility levels newest first, as the list shows them.
constexpr std::array<std::string_view, 4> kLevels{
    "PDF 1.7 extension level 3 and later (AES-256)", "PDF 1.6 and later (AES-128)",
    "PDF 1.4 and later (RC4 128-bit)", "PDF 1.1 and later (RC4 40-bit)"};
// Stored level for each row of kLevels, in the same order: row 1 (AES-128) stores 2. level_row()
// is the inverse mapping, so the two arrays and that function must change together.
constexpr std::array<std::uint8_t, 4> kLevelValues{3, 2, 1, 0};
constexpr std::array<std::string_view, 3> kPrinting{"None", "Low Resolution (150 dpi)",
                                                    "High Resolution"};
// The row number itself is what gets stored in Protection::changes, and the same holds for
// kPrinting and Protection::printing. Reordering either list would therefore change the meaning of
// the stored values.
constexpr std::array<std::string_view, 5> kChanges{
    "None", "Inserting, deleting, and rotating pages",
    "Filling in form fields and signing existing signature fields",
    "Commenting, filling in form fields, and signing existing signature fields",
    "Any except extracting pages"};

// The list row of each value; values without an entry show the last one (or, for printing,
// "High Resolution").
std::size_t level_row(std::uint8_t level) { return level >= 1 && level <= 3 ? 3u - level : 3u; }
// Rows and values coincide here, so 0 and 1 pass through and anything larger lands on row 2, which
// keeps the index inside kPrinting.
std::size_t printing_row(std::uint8_t printing) { return printing < 2 ? printing : 2u; }
std::size_t changes_row(std::uint8_t changes) { return std::min<std::size_t>(changes, 4); }

// Overwrites the text's whole buffer before emptying it, so that the typed password does not
// stay behind in memory the string keeps.
void wipe_text(std::string& s) {
    // Growing to the present capacity cannot reallocate, so the wipe covers the very buffer that
    // held the text. Wiping only size() bytes would miss the tail left behind when a longer
    // password was shortened, and clear() alone overwrites none of the characters.
    s.resize(s.capacity());
    quorvant_crypt::wipe(s.data(), s.size());
    s.clear();
}

theme::Rgba strength_colour(Strength s) {
    switch (s) {
    case Strength::Strong: return {45, 157, 91, 255};
    case Strength::Medium: return {232, 138, 26, 255};
    case Strength::Weak: return {211, 47, 47, 255};
    }
    // Reached only by a value outside the three enumerators, which is undefined behaviour. A new
    // Strength needs a case here and in strength_word().
    std::unreachable();
}

std::string_view strength_word(Strength s) {
    switch (s) {
    case Strength::Strong: return "Strong";
    case Strength::Medium: return "Medium";
    case Strength::Weak: return "Weak";
    }
    std::unreachable();
}

qt::LabelFont font(std::string_view family, float size) {
    qt::LabelFont f;
    f.family = std::string(family);
    f.size = size;
    return f;
}

void text_line(qt::Ui& ui, std::string_view text, const qt::LabelFont& f, theme::Rgba colour) {
    (void)widgets::wrapped_text(ui, text, f, colour.color(), false);
}

// The label above a masked single-line field bound to `text`.
qt::Response password_field(qt::Ui& ui, std::string_view salt, std::string_view english,
                            std::string& text) {
    // The translated text serves twice, as the visible label and as the field's own label. The
    // salt tells the two password fields apart, so each caller must pass a different one.
    const std::string_view label = i18n::t(english);
    ui.label(label);
    return qt::TextEdit::single_line(text)
        .id_salt(salt)
        .label(label)
        .password(true)
        .desired_width(kFieldWidth)
        .min_height(30)
        .margin({8, 6})
        .show(ui)
        .response;
}

// A borderless button whose text is drawn in `f`; the pointer over it underlines nothing and
// shows the hover fill.
qt::Response text_button(qt::Ui& ui, std::string_view salt, std::string_view text,
                         const qt::LabelFont& f, theme::Rgba colour) {
    // Measured with the same font and limit of 0 that paint() uses below, then padded by 4 on each
    // side: a text of 60 by 16 gets a button of 68 by 24.
    const qt::Vec2 size = ui.ctx().labels().measure(text, f, 0);
    const qt::Vec2 pad{4, 4};
    const qt::Response r =
        ui.allocate_with_id(ui.make_id(salt), {size.x + 2 * pad.x, size.y + 2 * pad.y},
                            qt::Sense::clicks());
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    // The fill has to be painted before the text, or it would cover it.
    if (r.hovered && r.enabled) ui.painter().rect_filled(r.rect, qt::CornerRadius::same(4), t.hover.color());
    ui.ctx().labels().paint(ui.painter(), r.rect.min + pad, text, f, colour.color(), 0);
    ui.access_node(r, qt::Role::Button, text);
    return r;
}

// A combo box wide enough for its longest entry, so that neither the box nor its list cuts one.
template <std::size_t N>
float combo_width(qt::Ui& ui, const std::array<std::string_view, N>& entries) {
    // Entries are measured in translation and in the body font, since a translated entry can be
    // wider than the English one. The item spacing, the icon and the padding on both sides are
    // then added.
    const qt::Style& st = ui.style();
    qt::LabelFont f;
    f.size = st.body_size;
    float widest = 0;
    for (std::string_view e : entries)
        widest = std::max(widest, ui.ctx().labels().measure(i18n::t(e), f, 0).x);
    const float chrome = st.spacing.item_spacing.x + st.spacing.icon_width + 2 * st.spacing.button_padding.x;
    // Rounding up and adding 1 leaves a little slack, and kComboWidth is the lower bound. With a
    // widest entry of 281.4 and 30 of chrome the sum 311.4 becomes 313, while a sum of 250 gives
    // 300.
    return std::max(kComboWidth, std::ceil(widest + chrome) + 1);
}

void advanced_grid(qt::Ui& ui, ProtectDraft& d) {
    quorvant_engine::Protection& o = d.options;
    static constexpr std::array<std::string_view, 4> kLabels{"Compatibility", "Encrypt",
                                                            "Printing allowed", "Changes allowed"};
    // A viewing password shows only the first two rows, so only their labels decide the column
    // width. kLabels must stay in the order in which the rows are drawn below.
    const float label_width =
        parts::label_column(ui, std::span(kLabels).first(d.for_viewing ? 2 : 4));
    using parts::grid_row;
    ui.push_id("protect-advanced", [&](qt::Ui& grid) {
        grid_row(grid, "compatibility", "Compatibility", label_width, [&](qt::Ui& c) {
            const std::size_t row = level_row(o.level);
            if (auto chosen = parts::combo(c, "level", i18n::t("Compatibility"), kLevels[row],
                                           kLevels, row, combo_width(c, kLevels), true)) {
                // The combo reports a row, not a level, so the choice goes back through
                // kLevelValues: picking row 0 stores 3.
                o.level = kLevelValues[*chosen];
            }
        });
        grid_row(grid, "encrypt", "Encrypt", label_width, [&](qt::Ui& c) {
            (void)widgets::radio_value(c, o.encrypt_metadata, true, i18n::t("All document contents"));
            // Leaving the metadata readable is offered only at the two AES levels. At the others
            // the choice stays visible but disabled.
            c.add_enabled_ui(o.level == 2 || o.level == 3, [&](qt::Ui& in) {
                (void)widgets::radio_value(in, o.encrypt_metadata, false,
                                           i18n::t("All document contents except metadata"));
            });
        });
        // Leaves only this lambda, not advanced_grid(), so the metadata correction after push_id()
        // still runs for a viewing password. The printing, changes and access options keep their
        // values while their rows are hidden.
        if (d.for_viewing) return;
        grid_row(grid, "printing", "Printing allowed", label_width, [&](qt::Ui& c) {
            const std::size_t row = printing_row(o.printing);
            if (auto chosen = parts::combo(c, "printing", i18n::t("Printing allowed"),
                                           kPrinting[row], kPrinting, row, combo_width(c, kPrinting), true)) {
                o.printing = static_cast<std::uint8_t>(*chosen);
            }
        });
        grid_row(grid, "changes", "Changes allowed", label_width, [&](qt::Ui& c) {
            const std::size_t row = changes_row(o.changes);
            if (auto chosen = parts::combo(c, "changes", i18n::t("Changes allowed"),
                                           kChanges[row], kChanges, row, combo_width(c, kChanges), true)) {
                o.changes = static_cast<std::uint8_t>(*chosen);
            }
        });
        grid_row(grid, "access", "", label_width, [&](qt::Ui& c) {
            (void)widgets::check_box(c, o.copy,
                                     i18n::t("Enable copying of text, images, and other content"));
            (void)widgets::check_box(
                c, o.accessibility,
                i18n::t("Enable text access for screen reader devices for the visually impaired"));
        });
    });
    // The RC4 levels always encrypt the metadata.
    if (o.level < 2) o.encrypt_metadata = true;
}

}  // namespace

// The starting choices in terms of the lists above: AES-256, high resolution printing and no
// changes, with copying off and screen reader access on. Neither password is set here.
quorvant_engine::Protection ProtectDraft::default_options() {
    quorvant_engine::Protection p;
    p.copy = false;
    p.accessibility = true;
    p.encrypt_metadata = true;
    p.printing = 2;
    p.level = 3;
    p.changes = 0;
    return p;
}

namespace {

// In UTF-8 every byte of a character outside U+0020–U+007E lies outside 0x20–0x7E.
bool plain_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x20 && b <= 0x7E;
    });
}

}  // namespace

// True when a new viewing password is to be joined by the editing password applied earlier. At
// most one of this and keeps_viewing() can hold, because they require opposite values of
// for_viewing. A true result also guarantees that earlier and its password exist, which problem()
// and edit() rely on when they dereference them.
bool ProtectDraft::keeps_editing() const {
    return for_viewing && keep_earlier && earlier && earlier->permissions_password;
}

bool ProtectDraft::keeps_viewing() const {
    return !for_viewing && keep_earlier && earlier && earlier->open_password;
}

// Returns the first obstacle in a fixed order, or nothing when the draft can be applied. The text
// is English and body() translates it. The views point at string literals, so they stay valid
// after the draft changes.
std::optional<std::string_view> ProtectDraft::problem() const {
    if (password.empty()) return "Type a password.";
    if (confirm != password) return "The passwords don't match.";
    // AES-256 leaves here, before the ASCII test, so it accepts any characters. At the lower
    // levels "pässword" is refused, because ä is stored as the bytes 0xC3 0xA4, both above 0x7E.
    if (options.level == 3) return std::nullopt;
    // A kept password must suit the chosen level as much as the typed one.
    const bool plain = plain_ascii(password) &&
                       (!keeps_editing() || plain_ascii(earlier->permissions_password->text())) &&
                       (!keeps_viewing() || plain_ascii(earlier->open_password->text()));
    if (!plain) return "This compatibility level supports only plain ASCII passwords.";
    return std::nullopt;
}

// Starts from the chosen options with both passwords cleared, so that only the typed one and, if
// the user keeps it, the earlier one of the other kind end up in the edit. The typed text becomes
// the open password when for_viewing is set and the permissions password otherwise. The draft is
// left unchanged, so calling this twice gives the same protection.
quorvant_engine::edit::Edit ProtectDraft::edit() const {
    quorvant_engine::Protection p = options;
    p.open_password.reset();
    p.permissions_password.reset();
    auto secret = quorvant_crypt::SecretBytes::from_text(password);
    if (for_viewing) {
        p.open_password = std::move(secret);
        if (keeps_editing()) p.permissions_password = earlier->permissions_password;
    } else {
        p.permissions_password = std::move(secret);
        if (keeps_viewing()) p.open_password = earlier->open_password;
    }
    return quorvant_engine::edit::ProtectWithPassword{std::move(p)};
}

std::optional<quorvant_engine::Protection> AppliedList::find(
    const std::shared_ptr<const void>& handler) {
    // Entries refer to their handler without keeping it alive. Once the handler is gone the entry
    // can never match again, and erasing it also drops the passwords held in its protection.
    std::erase_if(entries, [](const Applied& a) { return a.handler.expired(); });
    if (!handler) return std::nullopt;
    for (const Applied& a : entries) {
        // The same handler object, compared by owner so that a freed one is never mistaken
        // for a new one at the same address.
        if (!a.handler.owner_before(handler) && !handler.owner_before(a.handler))
            return a.protection;
    }
    return std::nullopt;
}

void AppliedList::remember(const std::shared_ptr<const void>& handler,
                           quorvant_engine::Protection p) {
    // Dead entries are dropped here as well, so the list does not grow with handlers that no
    // longer exist. A null handler records nothing.
    std::erase_if(entries, [](const Applied& a) { return a.handler.expired(); });
    if (handler) entries.push_back({handler, std::move(p)});
}

namespace {

// The security `doc` will be saved with, when a change of this run set it.
std::shared_ptr<const void> pending_security(const quorvant_engine::document::Document* doc) {
    // Null stands for no document, no editor or security untouched in this run. find() answers
    // null with nothing and remember() ignores it, so callers need no check of their own.
    if (!doc || !doc->editor || !doc->editor->doc.security_changed()) return nullptr;
    return doc->editor->doc.write_handler();
}

}  // namespace

// Resetting comes first, so nothing typed for one document shows up for another. Without a
// remembered protection the draft keeps its fresh defaults.
void start(ProtectState& state, const quorvant_engine::document::Document* active) {
    ProtectDraft& d = state.protect_draft;
    d.reset();
    d.earlier = state.protect_applied.find(pending_security(active));
    if (!d.earlier) return;
    // The earlier choices stand; the password it lacks is the one offered first.
    d.options = *d.earlier;
    // The passwords live on in d.earlier only. The keep functions and edit() fetch them from
    // there, and options carries none.
    d.options.open_password.reset();
    d.options.permissions_password.reset();
    // If only an editing password was applied, the dialog opens on Viewing. If a viewing password
    // exists, alone or with an editing one, it opens on Editing.
    d.for_viewing = !d.earlier->open_password;
}

// Rebuilds the edit from the draft, so it must run before the passwords are forgotten. It must
// also run after the edit has reached the document, because pending_security() has to return the
// handler that this edit produced, not the one before it.
void remember_applied(ProtectState& state, const quorvant_engine::document::Document* active) {
    auto edit = state.protect_draft.edit();
    auto* protect = std::get_if<quorvant_engine::edit::ProtectWithPassword>(&edit.value);
    if (protect) {
        state.protect_applied.remember(pending_security(active), std::move(protect->protection));
    }
}

void ProtectDraft::forget_passwords() {
    wipe_text(password);
    wipe_text(confirm);
}

void ProtectDraft::reset() {
    // Wiping has to precede the assignment below, which replaces the strings without promising to
    // overwrite their old characters.
    forget_passwords();
    *this = ProtectDraft{};
}

// Rates by length in code points and by how many of four classes occur: lowercase, uppercase,
// ASCII digits and other characters such as punctuation or spaces. The rating is for display only
// and does not block Apply.
Strength strength(std::string_view password) {
    bool lower = false, upper = false, digit = false, other = false;
    std::size_t length = 0;
    const auto* s = reinterpret_cast<const std::uint8_t*>(password.data());
    // U8_NEXT works with 32-bit signed indexes, so a longer text is judged by its first INT32_MAX
    // bytes.
    const std::int32_t n = static_cast<std::int32_t>(std::min<std::size_t>(password.size(), INT32_MAX));
    for (std::int32_t i = 0; i < n;) {
        UChar32 c = 0;
        U8_NEXT(s, i, n, c);
        // Ill-formed bytes yield a negative value. They are treated as U+FFFD, which counts
        // towards the length and falls in the last class.
        if (c < 0) c = 0xFFFD;
        ++length;
        lower = lower || u_hasBinaryProperty(c, UCHAR_LOWERCASE);
        upper = upper || u_hasBinaryProperty(c, UCHAR_UPPERCASE);
        digit = digit || (c >= '0' && c <= '9');
        const auto type = static_cast<UCharCategory>(u_charType(c));
        const bool numeric = type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER ||
                             type == U_OTHER_NUMBER;
        // Letters without case and numerals other than 0 to 9 add length but no class, so "½" is
        // neither a digit nor an other character here.
        other = other || (!u_hasBinaryProperty(c, UCHAR_ALPHABETIC) && !numeric);
    }
    const int classes = int(lower) + int(upper) + int(digit) + int(other);
    // Both conditions must hold. "Passw0rd" has three classes but only 8 characters, so it is
    // Medium; "Passw0rd-2024" has four classes and 13 characters and is Strong; twelve lowercase
    // letters are a single class and stay Weak.
    if (classes >= 3 && length >= 12) return Strength::Strong;
    if (classes >= 2 && length >= 8) return Strength::Medium;
    return Strength::Weak;
}

qt::Response radio(qt::Ui& ui, const theme::Tokens& t, bool selected, std::string_view label) {
    // The id salt is the same for every radio, so each call needs its own push_id() scope, as
    // body() provides. The whole 220 by 26 area takes the click, label included.
    const qt::Response r = ui.allocate_with_id(ui.make_id("radio"), kRadioSize, qt::Sense::clicks());
    const qt::Painter p = ui.painter();
    const qt::Vec2 centre{r.rect.min.x + 9, r.rect.center().y};
    if (selected) {
        p.circle_filled(centre, 8, t.accent.color());
        p.circle_filled(centre, 3, qt::Color::white());
    } else {
        p.circle_stroke(centre, 7.5f, qt::Stroke{1.5f, t.text_secondary.color()});
    }
    const qt::LabelFont f = font("", 14);
    const qt::Vec2 size = ui.ctx().labels().measure(label, f, 0);
    ui.ctx().labels().paint(p, {r.rect.min.x + 26, r.rect.center().y - size.y / 2}, label, f,
                            t.text.color(), 0);
    qt::AccessNode& node = ui.access_node(r, qt::Role::RadioButton, label);
    node.toggled = selected;
    return r;
}

// Controls that change the draft come before the code that judges it, so a choice made in this
// frame already counts for the message and the Apply button. The outcome leaves through `pending`;
// the return value is false every time.
bool body(qt::Ui& ui, ProtectDraft& draft, Pending& pending) {
    ProtectDraft& d = draft;
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    parts::title(ui, i18n::t("Protect Using Password"), 18);
    ui.add_space(4);
    (void)ui.separator();
    ui.add_space(6);
    ui.label(i18n::t("Requires user to enter a password for:"));
    ui.add_space(4);
    ui.push_id("viewing", [&](qt::Ui& in) {
        if (radio(in, t, d.for_viewing, i18n::t("Viewing")).clicked()) d.for_viewing = true;
    });
    ui.push_id("editing", [&](qt::Ui& in) {
        if (radio(in, t, !d.for_viewing, i18n::t("Editing")).clicked()) d.for_viewing = false;
    });
    ui.add_space(10);
    const qt::Response typed = password_field(ui, "protect-pw", "Type Password", d.password);
    // The dialog is there to take a password: typing goes to its first field at once.
    ui.ctx().give_initial_focus(typed.id);
    // An empty field would rate as Weak, so nothing is shown until something has been typed.
    if (!d.password.empty()) {
        const Strength s = strength(d.password);
        text_line(ui, i18n::fmt(i18n::t("Strength: {s}"), {{"s", i18n::t(strength_word(s))}}),
                  font("medium", 11.5f), strength_colour(s));
    }
    ui.add_space(6);
    (void)password_field(ui, "protect-pw2", "Re-type Password", d.confirm);
    ui.add_space(6);
    // Applying one kind of password never drops the other unasked.
    if (d.earlier && (d.for_viewing ? d.earlier->permissions_password.has_value()
                                    : d.earlier->open_password.has_value())) {
        (void)widgets::check_box(ui, d.keep_earlier,
                                 i18n::t(d.for_viewing
                                             ? "Keep the editing password and restrictions set earlier"
                                             : "Keep the password for viewing set earlier"));
        ui.add_space(6);
    }
    const std::string advanced =
        i18n::fmt(i18n::t("Advanced Options {chevron}"),
                  {{"chevron", d.advanced ? "\u2303" : "\u2304"}});
    // The salt stays fixed while the text changes with the chevron, so the button keeps its
    // identity when it is toggled.
    if (text_button(ui, "advanced", advanced, font("semibold", 13), t.text).clicked()) {
        d.advanced = !d.advanced;
    }
    if (d.advanced) {
        ui.add_space(6);
        advanced_grid(ui, d);
    }
    ui.add_space(8);
    const std::optional<std::string_view> problem = d.problem();
    // An untouched dialog shows no complaint, though Apply is already disabled, since the button
    // depends on `problem` alone.
    if (problem && (!d.password.empty() || !d.confirm.empty())) {
        text_line(ui, i18n::t(*problem), font("", 12), t.text_secondary);
    }
    text_line(ui,
              i18n::t(d.for_viewing
                          ? "Anyone opening the document will need this password. It's applied "
                            "when you save."
                          : "The document opens without a password; this password is needed to "
                            "change the restrictions. It's applied when you save."),
              font("", 11.5f), t.text_muted);
    ui.add_space(12);
    // Empty until a button is pressed. Either answer closes the dialog, and the flags take the
    // answer itself, so declining leaves both false.
    if (auto apply = parts::own_buttons(ui, "Apply", !problem)) {
        pending.ok = *apply;
        pending.protect = *apply;
        pending.close = true;
    }
    return false;
}

}  // namespace quorvant_ui::dialogs::protect
