// What the frame draws over the window's contents, and the work that closes a frame.

#include "quorvant_core/log.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/frame.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "widgets.hpp"

namespace quorvant_ui::app::widgets {
namespace {

namespace qt = quorvant_toolkit;

constexpr const char* kToastTarget = "quorvant_ui::app::toast";

}  // namespace

void toast(qt::Ui& ui, QuorvantApp& app) {
    // The whole text goes to the log once, whatever the toast has room for.
    if (app.toast && app.toast_age == 0) QV_LOG_INFO(kToastTarget, "{}", *app.toast);
    quorvant_ui::widgets::toast(ui.ctx(), app.toast, app.toast_age, app.progress.has_value());
    if (app.toast && (!app.last_toast || app.last_toast->second != app.toast_age ||
                      app.last_toast->first != *app.toast))
        app.last_toast.emplace(*app.toast, app.toast_age);
}

void overlays(qt::Ui& ui, QuorvantApp& app) {
    // 17. Dialogs and prompts.
    app.services().commands.dialog_host(ui, app);
    // 18. The progress notice of a running job, under the toast; the files being opened.
    frame::show_progress(ui.ctx(), app);
    frame::show_opening_rows(ui.ctx(), app);
    // 19.
    toast(ui, app);
    // 20.
    app.finish_render_frame(ui.ctx());
    // 21. The control channel has no frame to end yet.
}

}  // namespace quorvant_ui::app::widgets
