// The image-import screen: how many images were picked and at which resolution their pages are
// sized. The dialog host draws it while an import is pending and creates the PDF on "Create".

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/create_ui.hpp"

#include <algorithm>
#include <string>

namespace quorvant_ui::workflows::create_ui {
namespace {

namespace qt = quorvant_toolkit;
namespace parts = dialogs::parts;

// These values are stored in ImageImport::choice and must agree with ImageImport::resolution(): 1
// gives 72, 2 gives the custom value, and anything else gives no fixed resolution.
constexpr std::uint8_t kOwn = 0, kFixed72 = 1, kCustom = 2;

}  // namespace

// Edits import in place while the screen is open and reports the buttons through a fresh request,
// so a call without a click returns the request's defaults. Creating the PDF is left to the
// caller.
ImportRequest image_import_body(qt::Ui& ui, ImageImport& import) {
    ImportRequest request;
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    const qt::Color note = t.text_secondary.color();
    parts::title(ui, i18n::t("Create PDF from images"), 18);
    ui.add_space(8);
    ui.label(i18n::fmt(i18n::t("Selected image files: {count}"),
                       {{"count", std::to_string(import.files.size())}}));
    ui.add_space(10);
    (void)widgets::radio_value(ui, import.choice, kOwn, i18n::t("Use image resolution"));
    parts::wrapped(ui, i18n::t("Use each image's embedded DPI; use 72 DPI when it is absent."),
                   note);
    ui.add_space(4);
    (void)widgets::radio_value(ui, import.choice, kFixed72,
                               i18n::t("Use 72 DPI (one point per pixel)"));
    ui.add_space(4);
    ui.horizontal([&](qt::Ui& row) {
        const std::string_view label = i18n::t("Use custom DPI");
        (void)widgets::radio_value(row, import.choice, kCustom, label);
        row.add_space(8);
        // The radio button is drawn first, so choosing custom DPI enables the field within the
        // same call.
        row.add_enabled_ui(import.choice == kCustom, [&](qt::Ui& in) {
            // The value is clamped and written back on each draw, even while the field is
            // disabled. A stored number outside the limits is thus corrected before resolution(),
            // which does no check of its own, hands it out.
            double value = std::clamp(import.custom_resolution, kMinResolution, kMaxResolution);
            const qt::Response r =
                in.drag_value(value, 1.0, kMinResolution, kMaxResolution, 1, " DPI");
            // The field itself shows just a number and its unit, so it borrows the radio button's
            // label for its accessible name.
            if (qt::AccessNode* n = in.ctx().access().get_mut(r.id)) n->label = std::string(label);
            import.custom_resolution = value;
        });
    });
    ui.add_space(10);
    parts::wrapped(ui, i18n::t("DPI sets the printed page size without resampling the image."),
                   note);
    ui.add_space(14);
    parts::buttons(ui, [&](qt::Ui& row) {
        // Create sets both flags and Cancel only close. Cancel does not undo the edits already
        // made to import.
        if (widgets::pill_button_marked(row, i18n::t("Create"), true, false).clicked()) {
            request.create = true;
            request.close = true;
        }
        if (widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked()) {
            request.close = true;
        }
    });
    return request;
}

}  // namespace quorvant_ui::workflows::create_ui
