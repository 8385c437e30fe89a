// The redaction dialogs' bodies: the page range, and the two dialogs that only explain what
// their action does. Titles are semibold at 18 points; every text is looked up by its English.

#include "quorvant_ui/tools/redact_ui/dialogs.hpp"

#include "dialogs/prompt_parts.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/dialogs/dialogs.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace quorvant_ui::tools::redact_ui {
namespace {

namespace qt = quorvant_toolkit;
using DialogKind = state::DialogKind;

constexpr float kTitleSize = 18;
constexpr float kItemGap = 6;

// Takes the English text and translates it here, so callers pass it untranslated.
void title(qt::Ui& ui, std::string_view english) {
    dialogs::parts::title(ui, i18n::t(english), kTitleSize);
    ui.add_space(8);
}

// The two colours that set texts apart from the body: explanations, and faint notes.
qt::Color secondary(qt::Ui& ui) { return theme::Tokens::get(ui.ctx()).text_secondary.color(); }
qt::Color faint(qt::Ui& ui) { return theme::Tokens::get(ui.ctx()).text_muted.color(); }

// A whole-number drag field within 1 … hi, one per step, named `label` for accessibility.
void page_field(qt::Ui& ui, std::string_view salt, std::string_view label, std::uint64_t& value,
                std::uint64_t hi) {
    // Two of these fields sit in one row; the salt keeps their widget ids apart.
    ui.push_id(salt, [&](qt::Ui& in) {
        // At least 1, so the clamps below never get an upper bound under their lower one.
        const double high = static_cast<double>(std::max<std::uint64_t>(hi, 1));
        // The drag works on a clamped copy. With `hi` 5 a stored 12 shows as 5, yet `value` stays
        // 12 until the user changes the field.
        double v = std::clamp(static_cast<double>(value), 1.0, high);
        const qt::Response r = in.drag_value(v, 1.0, 1.0, high);
        if (qt::AccessNode* n = in.ctx().access().get_mut(r.id)) n->label = std::string(label);
        // Rounds down to a whole page: 2.7 becomes 2. The tiny addition keeps a 3 that arrives as
        // 2.9999999999 from dropping to 2.
        if (r.changed()) value = static_cast<std::uint64_t>(std::clamp(std::floor(v + 1e-9), 1.0, high));
    });
}

// The active tab's document, if any.
const quorvant_engine::document::Document* active_document(app::QuorvantApp& app) {
    // The index is checked against the open tabs before use, so callers only have to handle a null
    // result.
    if (!app.active || *app.active >= app.docs.size()) return nullptr;
    return app.tab_document(*app.active);
}

// Records the dialog's action on its primary button and closes on either.
void footer(qt::Ui& ui, std::string_view label, DialogKind kind, dialogs::Pending& pending) {
    // Nothing is carried out here: the primary button leaves the dialog kind in `pending.finish`
    // and asks to close, while Cancel asks to close and leaves `finish` untouched.
    ui.add_space(12);
    const auto [primary, cancel] = buttons(ui, label);
    if (primary) {
        pending.finish = state::Dialog(kind);
        pending.close = true;
    } else if (cancel) {
        pending.close = true;
    }
}

}  // namespace

// Returns the primary button first, then Cancel, each true only in the frame of its click. `label`
// is English and is translated here.
std::pair<bool, bool> buttons(qt::Ui& ui, std::string_view label) {
    bool primary = false, cancel = false;
    dialogs::parts::buttons(ui, [&](qt::Ui& row) {
        primary = widgets::pill_button_marked(row, i18n::t(label), true, false).clicked();
        cancel = widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked();
    });
    return {primary, cancel};
}

// Edits `app.redact_pages_choice` in place, so what was picked stays there after Cancel too. The
// outcome travels through `pending`; the return value is false on every path.
bool pages_body(qt::Ui& ui, app::QuorvantApp& app, dialogs::Pending& pending) {
    const auto* doc = active_document(app);
    // Without a document, or with an empty page list, the range still runs from 1 to 1.
    const std::uint64_t n = doc ? std::max<std::uint64_t>(doc->info.pages.size(), 1) : 1;
    auto& choice = app.redact_pages_choice;
    title(ui, "Mark Page Range");
    (void)widgets::radio_value(ui, choice.current_page, true, i18n::t("Current page"));
    ui.add_space(kItemGap);
    ui.horizontal([&](qt::Ui& row) {
        const std::string_view from_label = i18n::t("Pages from");
        (void)widgets::radio_value(row, choice.current_page, false, from_label);
        row.add_space(kItemGap);
        // The page numbers can be edited only while the range option is selected; they keep their
        // values when greyed out.
        row.add_enabled_ui(!choice.current_page, [&](qt::Ui& in) {
            in.horizontal([&](qt::Ui& r) {
                page_field(r, "from", from_label, choice.from, n);
                r.add_space(kItemGap);
                r.label(i18n::t("to"));
                r.add_space(kItemGap);
                page_field(r, "to", i18n::t("to"), choice.to, n);
            });
        });
        row.add_space(kItemGap);
        row.label(i18n::fmt(i18n::t("of {name}"), {{"name", std::to_string(n)}}));
    });
    // Runs after both fields are drawn and keeps the range in order: from 5 to 3 becomes 5 to 5.
    // Raising the first page past the last therefore pulls the last one along.
    choice.to = std::max(choice.to, choice.from);
    footer(ui, "OK", DialogKind::RedactPages, pending);
    return false;
}

bool apply_body(qt::Ui& ui, app::QuorvantApp& app, dialogs::Pending& pending) {
    const auto* doc = active_document(app);
    // Counted again each time the body is drawn, so the text follows the document; `n` also picks
    // the singular or plural wording.
    const std::uint64_t n = doc ? quorvant_engine::queries::redaction_marks(*doc) : 0;
    title(ui, "Apply redactions");
    dialogs::parts::wrapped(
        ui,
        i18n::trn(n,
                  "You are about to apply {n} redaction mark. Text, images and drawings under "
                  "the marks, and comments and form fields that overlap them, are removed "
                  "permanently.",
                  "You are about to apply {n} redaction marks. Text, images and drawings under "
                  "the marks, and comments and form fields that overlap them, are removed "
                  "permanently."),
        theme::Tokens::get(ui.ctx()).text.color());
    ui.add_space(8);
    dialogs::parts::wrapped(ui,
                            i18n::t("Save the document afterwards: saving rewrites the whole file "
                                    "so no trace of the removed content stays in it."),
                            secondary(ui));
    footer(ui, "Apply", DialogKind::RedactApply, pending);
    return false;
}

// The check boxes write straight into `app.hidden_choices`, and the selection stays there when the
// dialog closes. `pending` carries only the dialog kind, not the chosen rows.
bool hidden_body(qt::Ui& ui, app::QuorvantApp& app, dialogs::Pending& pending) {
    title(ui, "Remove hidden information");
    dialogs::parts::wrapped(ui, i18n::t("Select the items to remove from this document."), secondary(ui));
    ui.add_space(8);
    bool any = false;
    for (std::size_t i = 0; i < app.hidden_choices.size(); ++i) {
        HiddenChoice& row = app.hidden_choices[i];
        const bool found = row.count > 0;
        // A chosen row that found nothing does not count. This is read before the row's box is
        // drawn, so a click on the box reaches the Remove button in the next frame.
        any = any || (found && row.chosen);
        // The index keeps the ids of the otherwise identical rows apart.
        ui.push_id(std::to_string(i), [&](qt::Ui& keyed) {
            keyed.add_enabled_ui(found, [&](qt::Ui& in) {
                in.horizontal([&](qt::Ui& line) {
                    (void)widgets::check_box(line, row.chosen,
                                             i18n::t(quorvant_redact::sanitize::label(row.hidden)));
                    const std::string count =
                        found ? std::to_string(row.count) : std::string(i18n::t("None found"));
                    // The count at the row's right end.
                    qt::LabelFont font;
                    // Measured at the body size so that the width fits the label drawn below.
                    font.size = line.style().body_size;
                    const float width = line.ctx().labels().measure(count, font, 0).x;
                    // With 100 points left and a count 20 wide, the gap is 78, which leaves 2
                    // spare at the edge. A row too narrow for that gets no gap instead of a
                    // negative one.
                    line.add_space(std::max(0.0f, line.available_size().x - width - 2));
                    line.label(count);
                });
            });
        });
        ui.add_space(4);
    }
    ui.add_space(8);
    dialogs::parts::wrapped(ui,
                            i18n::t("Form fields are flattened: their values stay visible. Saving "
                                    "rewrites the whole file."),
                            faint(ui));
    ui.add_space(12);
    // Like the shared footer, with "Remove" only while a chosen row found something.
    bool remove = false, cancel = false;
    dialogs::parts::buttons(ui, [&](qt::Ui& row) {
        row.add_enabled_ui(any, [&](qt::Ui& in) {
            remove = widgets::pill_button_marked(in, i18n::t("Remove"), true, false).clicked();
        });
        cancel = widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked();
    });
    // Tests `any` again, so the action is recorded only when a chosen row has something to remove.
    if (remove && any) {
        pending.finish = state::Dialog(DialogKind::RemoveHidden);
        pending.close = true;
    } else if (cancel) {
        pending.close = true;
    }
    return false;
}

// The application is unnamed because the text is the same for every document, and the Sanitize
// button is not tied to what the document contains.
bool sanitize_body(qt::Ui& ui, app::QuorvantApp&, dialogs::Pending& pending) {
    title(ui, "Sanitize document");
    dialogs::parts::wrapped(
        ui,
        i18n::t("Sanitizing removes hidden information from the document: metadata, file "
                "attachments, comments, form fields (flattened), hidden text and layers, "
                "bookmarks, links, actions and scripts, and private application data."),
        theme::Tokens::get(ui.ctx()).text.color());
    ui.add_space(8);
    dialogs::parts::wrapped(ui,
                            i18n::t("Save the document afterwards; saving rewrites the whole file "
                                    "so nothing removed stays in it."),
                            secondary(ui));
    footer(ui, "Sanitize", DialogKind::Sanitize, pending);
    return false;
}

}  // namespace quorvant_ui::tools::redact_ui
