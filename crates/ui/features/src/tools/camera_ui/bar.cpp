// The camera enhance bar: "Enhance page" and "Cancel" before the first enhancement; then the
// four clean-up modes, the strength slider, the two turns and the ways on.

#include "quorvant_ui/tools/camera_ui.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/input.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/value_widgets.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/tab_work.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::tools::camera_ui {

namespace {

namespace tk = quorvant_toolkit;
namespace pa = canvas::page_action;

constexpr std::string_view kModes[4] = {"Original", "Colour", "Greyscale", "Black and white"};
constexpr std::uint8_t kOriginal = 0;

// Writes through pointers that bar() has already tested for null, so new callers must come after
// that test. Both argument fields are set on each call: leaving out flag and command resets them
// to false and empty, so nothing from an earlier action stays behind.
void store(const BarInput& in, std::uint8_t action, bool flag = false,
           std::string_view command = {}) {
    *in.action = action;
    in.args->flag = flag;
    in.args->command = command;
}

void before_enhancement(tk::Ui& ui, const BarInput& in) {
    const bool handles = in.handles && in.handles->has_value();
    // The first enhancement needs the right to modify, a set of handles that exists and holds a
    // value, and no work in progress. Cancel sits outside this block, so the mode can be left even
    // while busy.
    ui.add_enabled_ui(in.may_modify && handles && !in.busy, [&](tk::Ui& u) {
        if (widgets::pill_button_marked(u, i18n::t("Enhance page"), true, false).clicked()) {
            store(in, pa::kEnhanceCamera);
        }
    });
    if (widgets::pill_button_marked(ui, i18n::t("Cancel"), false, false).clicked()) {
        store(in, pa::kCloseCamera);
    }
}

void after_enhancement(tk::Ui& ui, const BarInput& in) {
    canvas::CameraSession& cam = *in.camera;
    const bool can_change = in.may_modify && !in.busy;
    bool mode_clicked = false;
    ui.add_enabled_ui(can_change, [&](tk::Ui& u) {
        for (std::uint8_t m = 0; m < 4; ++m) {
            // Taken before the click is handled: if mode 1 is active and 3 is clicked, 1 is still
            // drawn as selected in this pass and 3 from the next one on.
            const bool selected = cam.mode == m;
            const tk::Response r = widgets::pill_button_marked(u, i18n::t(kModes[m]), selected, false);
            // The drawn highlight alone tells assistive technology nothing, so the state is copied
            // to the button's access node when there is one.
            if (tk::AccessNode* n = u.ctx().access().get_mut(r.id)) n->selected = selected;
            if (r.clicked() && !selected) {
                cam.mode = m;
                mode_clicked = true;
            }
        }
    });
    ui.separator();
    ui.label(i18n::t("Clean-up"));
    bool level_settled = false;
    // Read after the mode buttons, so a click on Original disables the slider in the same pass.
    ui.add_enabled_ui(can_change && cam.mode != kOriginal, [&](tk::Ui& u) {
        double value = cam.level;
        tk::SliderOptions o;
        o.min = 0;
        o.max = 100;
        o.step = 1;
        o.width = 110;
        const tk::Response r = tk::slider(u, i18n::t("Clean-up"), value, o);
        // Clamped before rounding, so the result always fits the byte: 49.6 becomes 50. The
        // session follows the handle during a drag, while the page waits for the action stored
        // below.
        cam.level = static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 100.0)));
        // Dragging alone changes nothing on the page: a level set with the pointer counts once
        // the button is let go, one set from the keyboard at once.
        const bool held = u.ctx().input().pointer.is_down(tk::PointerButton::Primary);
        // Kept in the context's memory under the slider's id, because the drag and the release
        // fall in different passes and the release may bring no change of its own.
        bool& pending = u.ctx().memory().get_temp_mut_or_insert<bool>(r.id.with("pending"), false);
        if (r.changed() && held) pending = true;
        if (r.changed() && !held) level_settled = true;
        if (pending && !held) {
            pending = false;
            level_settled = true;
        }
    });
    // Compared with what was last applied, so dragging from 50 to 70 and back to 50 before letting
    // go asks for no work.
    if ((mode_clicked || level_settled) &&
        (cam.mode != cam.applied_mode || cam.level != cam.applied_level)) {
        store(in, pa::kCameraLevel);
    }
    ui.separator();
    ui.add_enabled_ui(can_change, [&](tk::Ui& u) {
        if (widgets::icons::button(u, "rotate-ccw", false, i18n::t("Rotate counterclockwise"), 28).clicked()) {
            // The flag carries the direction: false turns counterclockwise, true clockwise.
            store(in, pa::kTurnCamera, false);
        }
        if (widgets::icons::button(u, "rotate-cw", false, i18n::t("Rotate clockwise"), 28).clicked()) {
            store(in, pa::kTurnCamera, true);
        }
    });
    // The three ways on are outside the enabled blocks, so they work while busy or without the
    // right to modify. The command names are literals, so the view stored in the arguments stays
    // valid after drawing.
    if (widgets::pill_button_marked(ui, i18n::t("Crop pages"), false, false).clicked()) {
        store(in, pa::kCloseCameraThen, false, "page.crop");
    }
    if (widgets::pill_button_marked(ui, i18n::t("Organize pages"), false, false).clicked()) {
        store(in, pa::kCloseCameraThen, false, "page.organize");
    }
    if (widgets::pill_button_marked(ui, i18n::t("Done"), true, false).clicked()) {
        store(in, pa::kCloseCamera);
    }
}

}  // namespace

void bar(tk::Ui& ui, const BarInput& input, const canvas::PageTokens&) {
    // A null handles pointer is let through here; it merely disables "Enhance page".
    if (!input.camera || !input.action || !input.args) return;
    if (input.camera->open()) {
        after_enhancement(ui, input);
    } else {
        before_enhancement(ui, input);
    }
}

}  // namespace quorvant_ui::tools::camera_ui
