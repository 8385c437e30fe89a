// The three dialogs that stand before lost or overwritten work: going back to the saved
// version, saving over a file that changed on disk, and taking back the snapshots of a run
// that ended without saving.

#include "quorvant_ui/dialogs/loss_guards.hpp"

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/persist/recovery.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace quorvant_ui::dialogs {
namespace {

namespace qt = quorvant_toolkit;

// `cautious`: the button that loses nothing, which takes the keyboard's focus when the dialog
// opens, so that Enter alone never replaces or drops anything.
bool pill(qt::Ui& row, std::string_view english, bool primary, bool cautious = false) {
    // The label is translated here, so callers pass the English text.
    const qt::Response r = widgets::pill_button_marked(row, i18n::t(english), primary, false);
    // The focus request needs the button's id, which is known only once the button has been drawn.
    if (cautious) row.ctx().give_initial_focus(r.id);
    return r.clicked();
}

}  // namespace

// Gives a coarse age that rounds down: 59 seconds is "just now", 119 seconds is 1 minute, 3600
// seconds is 1 hour. Hours are the largest unit, so a snapshot 90,000 seconds old reads as 25
// hours.
std::string snapshot_age(std::uint64_t now, std::uint64_t saved_at) {
    // A snapshot stamped later than now, as after the clock was set back, counts as age 0; the
    // unsigned subtraction would otherwise wrap round to a huge age.
    const std::uint64_t age = saved_at > now ? 0 : now - saved_at;
    if (age < 60) return std::string(i18n::t("just now"));
    if (age < 3600) {
        return i18n::fmt(i18n::t("{n} min ago"), {{"n", fmt::format("{}", age / 60)}});
    }
    return i18n::fmt(i18n::t("{n} h ago"), {{"n", fmt::format("{}", age / 3600)}});
}

// Whole seconds on the system clock. That clock can be set back or forward, so a difference
// between two readings may be negative, which snapshot_age allows for.
std::uint64_t wall_secs() {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    // A time before the epoch is negative and would turn into an enormous number in the cast, so
    // it becomes 0.
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

// Only records the answer in pending; nothing is reverted here. Revert is drawn as the primary
// button while Cancel takes the initial focus.
void revert_body(qt::Ui& ui, std::string_view name, Pending& pending) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    parts::title(ui, i18n::t("Revert"), 18);
    ui.add_space(8);
    parts::wrapped(ui,
                   i18n::fmt(i18n::t("Revert to the previously saved version of \u201c{name}\u201d? "
                                     "Changes since then can't be undone afterwards."),
                             {{"name", name}}),
                   t.text.color());
    ui.add_space(12);
    parts::buttons(ui, [&](qt::Ui& row) {
        // The request and the close are set together; Cancel sets the close alone, which is how
        // the two answers are told apart.
        if (pill(row, "Revert", true)) {
            pending.revert = true;
            pending.close = true;
        }
        if (pill(row, "Cancel", false, true)) pending.close = true;
    });
}

// Asks before filled-in values are replaced; `count` is how many fields that touches. An absent
// count means there is nothing to ask about, so the dialog closes without a request.
void replace_values_body(qt::Ui& ui, std::optional<std::size_t> count, Pending& pending) {
    if (!count) {
        pending.close = true;
        return;
    }
    const std::size_t n = *count;
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    // One field has its own sentence without a number; every other count, 0 included, goes through
    // the plural one.
    parts::title(ui,
                 n == 1 ? std::string(i18n::t("Replace the value of 1 field?"))
                        : i18n::fmt(i18n::t("Replace the values of {n} fields?"),
                                    {{"n", fmt::format("{}", n)}}),
                 18);
    ui.add_space(8);
    parts::wrapped(ui,
                   i18n::t("What you filled in there is replaced. Undo brings it back."),
                   t.text.color());
    ui.add_space(12);
    parts::buttons(ui, [&](qt::Ui& row) {
        if (pill(row, "Replace", true)) {
            pending.replace_values = true;
            pending.close = true;
        }
        if (pill(row, "Cancel", false, true)) pending.close = true;
    });
}

// Offers three ways out, told apart by the flags: overwrite, overwrite_other, or a close with
// neither set.
void overwrite_body(qt::Ui& ui, std::string_view name, Pending& pending) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    parts::title(ui, i18n::t("Save over the changed file?"), 18);
    ui.add_space(8);
    parts::wrapped(ui,
                   i18n::fmt(i18n::t("\u201c{name}\u201d changed on disk after it was opened or last "
                                     "saved. Saving now replaces that newer version with this one."),
                             {{"name", name}}),
                   t.text.color());
    ui.add_space(12);
    parts::buttons(ui, [&](qt::Ui& row) {
        if (pill(row, "Save anyway", true)) {
            pending.overwrite = true;
            pending.close = true;
        }
        // Uses a flag of its own, because saving elsewhere must not be mistaken for consent to
        // replace the newer file.
        if (pill(row, "Save as\u2026", false)) {
            pending.overwrite_other = true;
            pending.close = true;
        }
        if (pill(row, "Cancel", false, true)) pending.close = true;
    });
}

// Draws the title, the text and the list only. It takes no Pending and draws no buttons, so the
// answer has to come from the caller's own controls. All ages are counted from the one `now`
// passed in.
void recovery_body(qt::Ui& ui, std::span<const persist::recovery::RecoveryMeta> offers,
                   std::uint64_t now) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    parts::header(ui, "clock-3", i18n::t("Recover unsaved documents?"), 18);
    ui.add_space(6);
    parts::wrapped(ui,
                   i18n::t("Kestrelon PDF didn't shut down normally. These documents had changes "
                           "that were autosaved:"),
                   t.text.color());
    ui.add_space(8);
    qt::LabelFont name_font;
    name_font.size = 13;
    name_font.family = "medium";
    qt::LabelFont detail_font;
    detail_font.size = ui.style().body_size;
    // Two columns: the first as wide as its widest name, at most 60 % of the column.
    float first = 0;
    // Every name is measured before the first row is drawn, since all rows share one column edge.
    for (const auto& m : offers) {
        first = std::max(first, ui.ctx().labels().measure(m.name, name_font, 0).x);
    }
    const float column = ui.available_size().x;
    // In a column 500 wide, a name of 350 is held to 300, which leaves 500 - 300 - 18 = 182 for
    // the detail.
    first = std::min(first, column * 0.6f);
    const float gap = 18;
    // However many snapshots there are, the footer stays on screen: the rows scroll, within
    // what the window leaves beside the title, the text and the buttons.
    qt::ScrollOptions scroll;
    // The id hangs off the root and not off the surrounding ui, so it does not change with the
    // layout around the list.
    scroll.id = qt::Id::root().with("recovery_rows");
    // A window 900 high gives the rows 580; one 400 high would leave 80, which is raised to 120 so
    // that the list stays usable.
    scroll.max_height = std::max(120.0f, ui.ctx().input().screen_rect.height() - 320);
    qt::scroll_area(ui, scroll, [&](qt::Ui& grid) {
        for (std::size_t i = 0; i < offers.size(); ++i) {
            const auto& m = offers[i];
            if (i > 0) grid.add_space(6);
            std::string detail = snapshot_age(now, m.saved_at);
            if (m.encrypted) detail += i18n::t(" \u00b7 password-protected");
            // The two texts differ in font, so the row takes the height of the taller one and both
            // are centred on its middle line.
            const float row_height = std::max(ui.ctx().labels().measure(m.name, name_font, 0).y,
                                              ui.ctx().labels().measure(detail, detail_font, 0).y);
            // Inside the scroll area less width may be left than was measured outside it, so the
            // row takes the smaller of the two.
            const qt::Response resp = grid.allocate(
                {std::min(column, grid.available_size().x), row_height}, qt::Sense::hover());
            // One node covers the whole row, so name and detail are read out together.
            grid.access_node(resp, qt::Role::Label, fmt::format("{}, {}", m.name, detail));
            const qt::Rect r = resp.rect;
            const float mid = (r.min.y + r.max.y) / 2;
            // The name is given the width of the first column, the same `first` that places the
            // detail, so both have to change together.
            widgets::row_text(grid, m.name, name_font, t.text.color(), r.min.x, mid, first);
            widgets::row_text(grid, detail, detail_font, t.text_muted.color(),
                              r.min.x + first + gap, mid, column - first - gap);
        }
    });
}

}  // namespace quorvant_ui::dialogs
