// The password prompts and the save prompt.

#include "quorvant_ui/dialogs/prompts.hpp"

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/event.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <variant>
#include <vector>

namespace quorvant_ui::dialogs::prompts {
namespace {

namespace qt = quorvant_toolkit;

constexpr float kPasswordWidth = 400, kSaveWidth = 420;
// Names over 80 characters are cut to the first 59, an ellipsis and the last 20, which is 80
// again. Change the three numbers together.
constexpr std::size_t kLongName = 80, kHead = 59, kTail = 20;

// Scans this frame's raw events, so it reports the key wherever the focus is; the caller has to
// check the focus. Releases of the key are passed over.
bool enter_pressed(qt::Context& ctx) {
    for (const qt::Event& e : ctx.input().raw_events()) {
        const auto* k = std::get_if<qt::event::KeyChanged>(&e);
        if (k && k->pressed && k->key == qt::Key::Enter) return true;
    }
    return false;
}

// The byte offsets of a UTF-8 text's scalar values (a stray continuation byte counts as one).
std::vector<std::size_t> scalar_starts(std::string_view s) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and start none: "aé" is the bytes 61 C3
        // A9 and gives offsets 0 and 1. The test for an empty list makes offset 0 a start even
        // when the text begins with such a byte.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 || starts.empty()) starts.push_back(i);
    }
    return starts;
}

}  // namespace

// Called every frame while the prompt is up. It returns Open until the user answers, and edits the
// caller's password string in place, so the typed text lasts from frame to frame.
Outcome password_modal(qt::Context& ctx, std::string_view id, std::string_view title,
                       std::string message, std::string& password,
                       const std::optional<std::string>& error, std::string_view confirm_label) {
    Outcome outcome = Outcome::Open;
    // A stray click (on the window's own buttons, say) must not cancel: the prompt stays until
    // the user answers it, cancels it or presses Escape.
    const bool dismissed = widgets::show_modal_until_answered(ctx, id, [&](qt::Ui& ui) {
        parts::column(ui, kPasswordWidth, [&](qt::Ui& col) {
            const theme::Tokens t = theme::Tokens::get(ctx);
            parts::header(col, "lock", title, 17);
            col.add_space(6);
            parts::wrapped(col, message, t.text.color());
            col.add_space(8);

            // The typed text stays in the field: masked on screen, absent from the tree.
            qt::TextEditOutput field = qt::TextEdit::single_line(password)
                                           .id_salt("password")
                                           .label(i18n::t("Password"))
                                           .password(true)
                                           .desired_width(kPasswordWidth)
                                           .show(col);
            // Checked after the field has run, so the hint disappears in the same frame as the
            // first typed character, and the field's rectangle is known for placing it.
            if (password.empty()) {
                const qt::Rect r = field.response.rect;
                qt::LabelFont hint;
                hint.size = ctx.style().body_size;
                widgets::paint_left(col, r.min.x + 6, r.center().y, i18n::t("Password"), hint,
                                    t.text_muted.color(), r.width() - 12);
            }
            const qt::Id fid = field.response.id;
            // Enter confirms also in the frame the field gave up the focus for it.
            if (enter_pressed(ctx) && (ctx.has_focus(fid) || field.response.lost_focus())) {
                outcome = Outcome::Confirm;
            }
            // Takes the focus back each frame it is missing, so typing goes on into the field
            // after a click elsewhere. It comes after the Enter test, which looks at the focus as
            // the field left it.
            if (!ctx.has_focus(fid)) ctx.request_focus(fid);

            if (error) {
                col.add_space(4);
                // The error is translated here, so callers pass the English text; message is drawn
                // as it was given.
                parts::wrapped(col, i18n::t(*error), parts::kRed);
            }
            col.add_space(12);
            parts::buttons(col, [&](qt::Ui& row) {
                if (widgets::pill_button_marked(row, confirm_label, true, false).clicked()) {
                    outcome = Outcome::Confirm;
                }
                if (widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked()) {
                    // Assigned last, so a click on Cancel wins over an Enter in the same frame.
                    outcome = Outcome::Cancel;
                }
            });
        });
    });
    // A dismissal counts just when nothing else answered: Enter and a dismissal in one frame give
    // Confirm.
    if (outcome == Outcome::Open && dismissed) outcome = Outcome::Cancel;
    return outcome;
}

std::string shorten_name(std::string_view name) {
    const std::vector<std::size_t> starts = scalar_starts(name);
    // Length is counted in characters, not bytes, so a name of 80 accented letters is kept whole.
    // Past this line there are at least 81 starts, which makes both lookups below valid.
    if (starts.size() <= kLongName) return std::string(name);
    // Cuts at the start of character 59, counted from 0, so no multi-byte character is split. For
    // a name of 100 characters this keeps 0 … 58, and the tail begins at character 80.
    std::string out(name.substr(0, starts[kHead]));
    out += "\u2026";
    out += name.substr(starts[starts.size() - kTail]);
    return out;
}

// Called every frame; gives no value while the prompt is still open. focus is the index of the
// marked button: 0 "Don't save", 1 "Cancel", 2 "Save". Any other number marks none.
std::optional<CloseAnswer> save_prompt(qt::Context& ctx, std::string_view name,
                                            std::uint8_t focus) {
    std::optional<CloseAnswer> answer;
    const std::string title =
        i18n::fmt(i18n::t("Save changes to \u201c{name}\u201d before closing?"), {{"name", name}});
    const bool dismissed = widgets::show_modal(ctx, "save_prompt", [&](qt::Ui& ui) {
        parts::column(ui, kSaveWidth, [&](qt::Ui& col) {
            const theme::Tokens t = theme::Tokens::get(ctx);
            parts::header(col, "save", title, 16);
            col.add_space(6);
            parts::wrapped(col, i18n::t("Your changes will be lost if you don't save them."),
                           t.text_muted.color());
            col.add_space(14);
            // The marked button holds the toolkit's focus and keeps Tab from the toolkit's own
            // order: Tab and Shift+Tab walk the prompt's cycle, which the shell's keys keep.
            auto button = [&](qt::Ui& row, std::string_view text, bool primary,
                              std::uint8_t index) {
                const qt::Response r =
                    widgets::pill_button_marked(row, i18n::t(text), primary, focus == index);
                if (focus == index) {
                    qt::FocusFilter keep;
                    keep.tab = true;
                    ctx.set_focus_filter(r.id, keep);
                }
                return r.clicked();
            };
            parts::buttons(col, [&](qt::Ui& row) {
                // The indices run against the drawing order, from 2 for the first button down to 0
                // for the last. Whoever moves focus relies on these numbers, so keep them when
                // rearranging the row.
                if (button(row, "Save", true, 2)) answer = CloseAnswer::Save;
                if (button(row, "Cancel", false, 1)) answer = CloseAnswer::Cancel;
                row.add_space(24);
                if (button(row, "Don't save", false, 0)) answer = CloseAnswer::DontSave;
            });
        });
    });
    // Dismissing the prompt without a button means Cancel, never "Don't save", so changes are not
    // given up by accident. A button pressed in the same frame takes precedence.
    if (!answer && dismissed) answer = CloseAnswer::Cancel;
    return answer;
}

}  // namespace quorvant_ui::dialogs::prompts
