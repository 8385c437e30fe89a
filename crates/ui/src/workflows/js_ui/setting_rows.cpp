// The settings rows of the Preferences page, bound to the application's fields.

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/dialogs/appearance.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/js_ui.hpp"
#include "quorvant_ui/workflows/preference_rows.hpp"

#include <array>

namespace quorvant_ui::workflows::js_ui {

namespace qt = quorvant_toolkit;
using app::QuorvantApp;

namespace {

// A row of the page: the caption and its control side by side.
template <class F> Row in_row(F f) {
    // The callable is copied into the closure, so the row can outlive the setting_rows call that
    // made it. What f receives as its Ui is the horizontal child, not the outer one; a control
    // drawn on the outer Ui would land outside the row.
    return [f](qt::Ui& ui, QuorvantApp& app, const theme::Tokens& t) {
        ui.horizontal([&](qt::Ui& row) { f(row, app, t); });
    };
}

// The predicate holds the context by reference, so it must not be kept longer than that context.
// The rows make a new one at each draw.
Drawable drawable_in(qt::Context& ctx) {
    return [&ctx](std::string_view text) { return picker_text_is_drawable(ctx, text); };
}

// The Pattern field's text while it is being typed; it only has to last from frame to frame.
qt::Id typed_pattern_id() {
    // The id hangs from the root and not from the current Ui, so the read and the write in the
    // date_format row meet at the same entry wherever the row is drawn.
    return qt::Id::root().with("preferences-typed-date-pattern");
}

} // namespace

// None of the row closures captures the application: each gets it as an argument when it is drawn.
// That is what lets preference_rows keep one set in a static object.
PreferenceRows setting_rows() {
    PreferenceRows r;
    r.language = in_row([](qt::Ui& ui, QuorvantApp& app, const theme::Tokens&) {
        const std::vector<i18n::Lang> present = present_languages();
        language_row(ui, app.language, drawable_in(ui.ctx()), present);
    });
    r.ui_scale = in_row([](qt::Ui& ui, QuorvantApp& app, const theme::Tokens&) {
        size_row(ui, app.ui_scale, ui.ctx().window().native_pixels_per_point);
    });
    r.tools_side = in_row([](qt::Ui& ui, QuorvantApp& app, const theme::Tokens&) {
        tools_side_row(ui, app.side_panels.tools_side);
    });
    r.appearance_mode = in_row([](qt::Ui& ui, QuorvantApp& app, const theme::Tokens&) {
        dialogs::appearance::appearance_mode_row(ui, app.theme);
    });
    r.theme_cards = [](qt::Ui& ui, QuorvantApp& app, const theme::Tokens& t) {
        // Two equal columns with the item gap between them.
        const float gap = ui.style().spacing.item_spacing.x;
        // With 410 points available and a gap of 10 each card is 200 wide. With only 5 available
        // the sum gives -2.5, and the floor of 1 keeps the rectangle from turning inside out.
        const float width = std::max((ui.available_size().x - gap) / 2, 1.0f);
        const qt::Rect all = ui.max_rect();
        const float top = ui.cursor().y;
        const bool rtl = ui.style().right_to_left;
        // The light card comes first in reading order. In an area from 0 to 410 with cards 200
        // wide it starts at 0 and the dark one at 210; right to left the two positions are
        // swapped.
        const float first_x = rtl ? all.max.x - width : all.min.x;
        const float second_x = rtl ? all.min.x : all.min.x + width + gap;
        const float height = dialogs::appearance::card_height(ui, 1);
        qt::Ui a = ui.child_ui(qt::Rect::from_min_size({first_x, top}, {width, height}),
                               qt::Flow::TopDown, ui.make_id("light-card"));
        qt::Ui b = ui.child_ui(qt::Rect::from_min_size({second_x, top}, {width, height}),
                               qt::Flow::TopDown, ui.make_id("dark-card"));
        const std::array<qt::Ui*, 2> columns{&a, &b};
        dialogs::appearance::theme_cards(columns, app.dark, t);
        // The space taken in the parent is the union of both cards, so the taller one decides
        // where the next row can begin.
        ui.advance(a.min_rect().united(b.min_rect()));
    };
    r.default_mode = in_row([](qt::Ui& ui, QuorvantApp& app, const theme::Tokens&) {
        workspace_mode_row(ui, app.default_mode);
    });
    r.default_layout = in_row([](qt::Ui& ui, QuorvantApp& app, const theme::Tokens&) {
        page_display_row(ui, app.view_defaults);
    });
    r.default_zoom = in_row([](qt::Ui& ui, QuorvantApp& app, const theme::Tokens&) {
        zoom_row(ui, app.view_defaults);
    });
    r.units = in_row(
        [](qt::Ui& ui, QuorvantApp& app, const theme::Tokens&) { units_row(ui, app.units); });
    r.scroll_speed = in_row([](qt::Ui& ui, QuorvantApp& app, const theme::Tokens&) {
        scroll_speed_row(ui, app.scroll_speed);
    });
    r.animation_effects = in_row([](qt::Ui& ui, QuorvantApp& app, const theme::Tokens&) {
        animation_row(ui, app.animation_effects);
    });
    r.reading_mode = [](qt::Ui& ui, QuorvantApp& app, const theme::Tokens&) {
        bool chosen = false;
        // in_row would throw away the result of reading_mode_row, so this row opens its horizontal
        // child itself and carries the answer out through `chosen`.
        ui.horizontal([&](qt::Ui& row) { chosen = reading_mode_row(row, app.reading_colors); });
        // A choice is applied even when it changed nothing; the session then changes nothing.
        if (chosen) apply_reading_colors(app);
        return chosen;
    };
    r.reading_editors = [](qt::Ui& ui, QuorvantApp& app, const theme::Tokens&) {
        // Without reading colors there is nothing to edit: the row draws nothing and reports no
        // change. The check also guards the two dereferences below.
        if (!app.reading_colors) return false;
        bool changed = false;
        ui.horizontal([&](qt::Ui& row) {
            reading_custom_row(row, changed, app.reading_colors->text,
                               app.reading_colors->background);
        });
        if (changed) apply_reading_colors(app);
        return changed;
    };
    r.author = in_row(
        [](qt::Ui& ui, QuorvantApp& app, const theme::Tokens&) { author_row(ui, app.comment_prefs.author); });
    r.date_format = [](qt::Ui& ui, QuorvantApp& app, const theme::Tokens& t) {
        qt::Context& ctx = ui.ctx();
        // Both rows work on this one local, loaded before the first and stored after the second.
        // An empty optional means that no typed text is being kept.
        std::optional<std::string> typed;
        if (const auto* kept =
                ctx.memory().get_temp<std::optional<std::string>>(typed_pattern_id()))
            typed = *kept;
        ui.vertical([&](qt::Ui& col) {
            col.horizontal([&](qt::Ui& row) { date_preset_row(row, app.session, typed); });
            col.horizontal([&](qt::Ui& row) { date_pattern_row(row, app.session, typed, t); });
        });
        // Stored even when it is empty, so that a text given up in this frame replaces the one
        // kept from the frame before.
        ctx.memory().insert_temp(typed_pattern_id(), typed);
    };
    r.date_language = in_row([](qt::Ui& ui, QuorvantApp& app, const theme::Tokens&) {
        date_language_row(ui, app.session, drawable_in(ui.ctx()));
    });
    r.javascript = [](qt::Ui& ui, QuorvantApp& app, const theme::Tokens& t) {
        javascript_row(ui, app.session.javascript_off, t);
    };
    return r;
}

} // namespace quorvant_ui::workflows::js_ui
