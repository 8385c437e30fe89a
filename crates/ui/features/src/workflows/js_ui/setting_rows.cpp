// The settings rows of the Preferences page, bound to the preference fields they are handed.

#include "quorvant_engine/session.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/dialogs/appearance.hpp"
#include "quorvant_ui/services/preferences.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"
#include "quorvant_ui/workflows/js_ui.hpp"
#include "quorvant_ui/workflows/preference_rows.hpp"
#include "quorvant_ui/workflows/preferences_state.hpp"

#include <array>

namespace quorvant_ui::workflows::js_ui {

namespace qt = quorvant_toolkit;
using services::Preferences;

namespace {

// A row of the page: the caption and its control side by side.
template <class F> Row in_row(F f) {
    // `f` is copied into the returned row, so the row can be kept after `in_row` has returned. The
    // inner closure borrows `prefs` and `t` by reference, which holds because `horizontal` runs it
    // before the row returns.
    return [f](qt::Ui& ui, Preferences& prefs, const theme::Tokens& t) {
        ui.horizontal([&](qt::Ui& row) { f(row, prefs, t); });
    };
}

// The predicate keeps a reference to the context, so it must not outlive it; the rows below build
// a new one at each draw instead of storing it.
Drawable drawable_in(qt::Context& ctx) {
    return [&ctx](std::string_view text) { return picker_text_is_drawable(ctx, text); };
}

// The Pattern field's text while it is being typed; it only has to last from frame to frame.
qt::Id typed_pattern_id() {
    // The id hangs off the root, not off the `Ui` being drawn, so reading and writing in
    // `date_format` meet at the same entry wherever the row is placed. Two such rows in one
    // context would share their typed text.
    return qt::Id::root().with("preferences-typed-date-pattern");
}

} // namespace

// The rows capture nothing: preferences and tokens arrive with each call, so one set can serve
// whichever `Preferences` it is handed. Rows skip `in_row` when they return a result, place their
// own parts or take the page's `Ui` directly.
PreferenceRows setting_rows() {
    PreferenceRows r;
    r.language = in_row([](qt::Ui& ui, Preferences& prefs, const theme::Tokens&) {
        // Listed anew at each draw and held in a local, so the list stays alive while the row uses
        // it.
        const std::vector<i18n::Lang> present = present_languages();
        language_row(ui, prefs.values().language, drawable_in(ui.ctx()), present);
    });
    r.ui_scale = in_row([](qt::Ui& ui, Preferences& prefs, const theme::Tokens&) {
        size_row(ui, prefs.values().ui_scale, ui.ctx().window().native_pixels_per_point);
    });
    r.tools_side = in_row([](qt::Ui& ui, Preferences& prefs, const theme::Tokens&) {
        tools_side_row(ui, prefs.tools_side());
    });
    r.appearance_mode = in_row([](qt::Ui& ui, Preferences& prefs, const theme::Tokens&) {
        dialogs::appearance::appearance_mode_row(ui, prefs.values().theme);
    });
    // Places its two columns by hand inside the parent's rectangle, then tells the parent how much
    // room they took.
    r.theme_cards = [](qt::Ui& ui, Preferences& prefs, const theme::Tokens& t) {
        // Two equal columns with the item gap between them.
        const float gap = ui.style().spacing.item_spacing.x;
        // With 410 available and a gap of 10, each column is 200 wide. With 8 available the
        // division gives -1, and the floor of 1 keeps the rectangles from turning inside out.
        const float width = std::max((ui.available_size().x - gap) / 2, 1.0f);
        const qt::Rect all = ui.max_rect();
        const float top = ui.cursor().y;
        const bool rtl = ui.style().right_to_left;
        // The light card comes first in reading order. For a span from 0 to 410 and a width of
        // 200, it starts at 0 and the dark one at 210; right to left, the light one starts at 210
        // and the dark one at 0.
        const float first_x = rtl ? all.max.x - width : all.min.x;
        const float second_x = rtl ? all.min.x : all.min.x + width + gap;
        const float height = dialogs::appearance::card_height(ui, 1);
        qt::Ui a = ui.child_ui(qt::Rect::from_min_size({first_x, top}, {width, height}),
                               qt::Flow::TopDown, ui.make_id("light-card"));
        qt::Ui b = ui.child_ui(qt::Rect::from_min_size({second_x, top}, {width, height}),
                               qt::Flow::TopDown, ui.make_id("dark-card"));
        // Light first, dark second, matching the rectangles above. The pointers refer to locals,
        // so they are good for this call alone.
        const std::array<qt::Ui*, 2> columns{&a, &b};
        dialogs::appearance::theme_cards(columns, prefs.dark(), t);
        // The union covers both columns, so the taller one decides where the next row starts.
        ui.advance(a.min_rect().united(b.min_rect()));
    };
    r.default_mode = in_row([](qt::Ui& ui, Preferences& prefs, const theme::Tokens&) {
        workspace_mode_row(ui, prefs.values().default_mode);
    });
    r.default_layout = in_row([](qt::Ui& ui, Preferences& prefs, const theme::Tokens&) {
        page_display_row(ui, prefs.values().view_defaults);
    });
    // Edits the same `view_defaults` value as the layout row above, so a change to that type
    // touches both rows.
    r.default_zoom = in_row([](qt::Ui& ui, Preferences& prefs, const theme::Tokens&) {
        zoom_row(ui, prefs.values().view_defaults);
    });
    r.units = in_row([](qt::Ui& ui, Preferences& prefs, const theme::Tokens&) {
        units_row(ui, prefs.values().units);
    });
    r.scroll_speed = in_row([](qt::Ui& ui, Preferences& prefs, const theme::Tokens&) {
        scroll_speed_row(ui, prefs.values().scroll_speed);
    });
    r.animation_effects = in_row([](qt::Ui& ui, Preferences& prefs, const theme::Tokens&) {
        animation_row(ui, prefs.values().animation_effects);
    });
    // Written without `in_row` because the page needs the answer: `chosen` is set inside the
    // closure and read once `horizontal` has returned.
    r.reading_mode = [](qt::Ui& ui, Preferences& prefs, const theme::Tokens&) {
        bool chosen = false;
        ui.horizontal(
            [&](qt::Ui& row) { chosen = reading_mode_row(row, prefs.values().reading_colors); });
        // A choice is applied even when it changed nothing; the session then changes nothing.
        if (chosen) prefs.apply_reading_colors();
        return chosen;
    };
    // Draws nothing and reports no change while `reading_colors` is empty, since there are no
    // colors to edit then.
    r.reading_editors = [](qt::Ui& ui, Preferences& prefs, const theme::Tokens&) {
        // Must stay a reference: the editors write text and background straight into the
        // preferences, and a copy would lose the edit.
        auto& colors = prefs.values().reading_colors;
        if (!colors) return false;
        bool changed = false;
        ui.horizontal([&](qt::Ui& row) {
            reading_custom_row(row, changed, colors->text, colors->background);
        });
        // The colors are already stored at this point; applying them waits for a reported change,
        // so an idle frame does no work.
        if (changed) prefs.apply_reading_colors();
        return changed;
    };
    r.author = in_row([](qt::Ui& ui, Preferences& prefs, const theme::Tokens&) {
        author_row(ui, prefs.comment_prefs().author);
    });
    // The preset and pattern rows share one `typed` value, which is loaded from the context's
    // memory, handed to both, and stored again at the end.
    r.date_format = [](qt::Ui& ui, Preferences& prefs, const theme::Tokens& t) {
        qt::Context& ctx = ui.ctx();
        std::optional<std::string> typed;
        // Two kinds of nothing meet here: a null pointer means no entry has been kept yet, while
        // an entry may itself hold an empty optional. Both leave `typed` empty.
        if (const auto* kept =
                ctx.memory().get_temp<std::optional<std::string>>(typed_pattern_id()))
            typed = *kept;
        ui.vertical([&](qt::Ui& col) {
            col.horizontal([&](qt::Ui& row) { date_preset_row(row, prefs.session(), typed); });
            col.horizontal([&](qt::Ui& row) { date_pattern_row(row, prefs.session(), typed, t); });
        });
        // Stored even when empty; otherwise text that was cleared during this frame would come
        // back on the next one.
        ctx.memory().insert_temp(typed_pattern_id(), typed);
    };
    r.date_language = in_row([](qt::Ui& ui, Preferences& prefs, const theme::Tokens&) {
        date_language_row(ui, prefs.session(), drawable_in(ui.ctx()));
    });
    // Bound to the session's own flag, not to a field of `prefs.values()`.
    r.javascript = [](qt::Ui& ui, Preferences& prefs, const theme::Tokens& t) {
        javascript_row(ui, prefs.session().javascript_off, t);
    };
    return r;
}

} // namespace quorvant_ui::workflows::js_ui
