// The view menu of the rail's Page display button: most entries hand back a registry command
// id for the caller to run after the rail; Actual size and Zoom to page level act on the view.

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/chrome/right_rail.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::chrome::view_menu {
namespace {

namespace qt = quorvant_toolkit;

// A plain menu row: its text only, no mark, icon or shortcut.
bool entry(qt::Ui& ui, std::string_view english) {
    return ui.button(i18n::t(english), qt::ButtonClass::Frameless).clicked();
}

}  // namespace

Result show(qt::Ui& ui, canvas::DocView& view) {
    Result out;
    // The first entry that acts wins; later ones are drawn but ignored this frame.
    const auto command = [&](bool clicked, std::string_view id) {
        if (clicked && !out.acted) {
            out.command = id;
            out.acted = true;
        }
    };
    const auto direct = [&](bool clicked) {
        if (clicked && !out.acted) {
            out.acted = true;
            return true;
        }
        return false;
    };

    command(entry(ui, "Fit to width scrolling"), "view.fit_width_scrolling");
    command(entry(ui, "Fit one full page"), "view.fit_one_page");
    ui.separator();
    if (direct(entry(ui, "Actual size"))) view.zoom_at(1.0f, view.viewport_anchor());
    if (direct(entry(ui, "Zoom to page level"))) {
        view.fit = canvas::Fit::Page;
        view.go_to_page(view.page);
    }
    command(entry(ui, "Fit visible"), "view.fit_visible");
    ui.separator();

    ui.label_sized(i18n::t("Page display"), ui.style().body_size,
                   theme::Tokens::get(ui.ctx()).text_muted.color());
    const bool single = view.layout == canvas::PageLayout::Single;
    command(widgets::radio(ui, single, i18n::t("Single page")).clicked(), "view.layout.single");
    command(widgets::radio(ui, !single, i18n::t("Two-page view")).clicked(), "view.layout.two_up");
    ui.separator();

    // The boxes show copies: the commands, not the menu, change the view.
    bool continuous = view.continuous;
    command(widgets::check_box(ui, continuous, i18n::t("Continuous scrolling")).changed(),
            "view.continuous");
    bool gaps = view.page_gaps;
    command(widgets::check_box(ui, gaps, i18n::t("Show gaps between pages")).changed(),
            "view.page_gaps");
    bool cover = view.cover;
    bool cover_flipped = false;
    ui.add_enabled_ui(!single, [&](qt::Ui& in) {
        cover_flipped =
            widgets::check_box(in, cover, i18n::t("Show cover page in two-page view")).changed();
    });
    command(cover_flipped, "view.layout.cover");
    ui.separator();

    command(entry(ui, "Read mode"), "view.read_mode");
    command(entry(ui, "Full screen mode"), "view.full_screen");
    return out;
}

}  // namespace quorvant_ui::chrome::view_menu
