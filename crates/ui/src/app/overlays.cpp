// What the frame draws over the window's contents, and the work that closes a frame.

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "widgets.hpp"

#include <chrono>

namespace quorvant_ui::app::widgets {
namespace {

namespace qt = quorvant_toolkit;

constexpr double kToastSeconds = 3.5;

}  // namespace

void toast(qt::Ui& ui, QuorvantApp& app) {
    if (!app.toast) return;
    qt::Context& c = ui.ctx();
    const double now = c.input().time;
    // 0 means "not shown yet", so the stamp is never 0 itself.
    if (app.toast_age == 0) app.toast_age = std::max(now, 1e-9);
    if (now - app.toast_age >= kToastSeconds) {
        app.toast.reset();
        app.toast_age = 0;
        return;
    }
    c.request_repaint_after(std::chrono::milliseconds(100));
    const qt::Rect screen = ui.max_rect();
    const float width = std::min(560.0f, std::max(screen.width() - 40, 80.0f));
    qt::AreaOptions o;
    o.id = qt::Id::root().with("toast");
    o.order = qt::Order::Tooltip;
    o.pos = {screen.center().x - width / 2, screen.max.y - 72};
    o.size = qt::Vec2{width, 40};
    o.interactable = false;
    const std::string text = *app.toast;
    qt::area(c, o, [&](qt::Ui& inner) { inner.label(text); });
}

void overlays(qt::Ui& ui, QuorvantApp& app) {
    // 17. Dialogs and prompts.
    app.services().commands.dialog_host(ui, app);
    // 18. The progress overlay comes with the background jobs that report progress.
    // 19.
    toast(ui, app);
    // 20.
    app.finish_render_frame(ui.ctx());
    // 21. The control channel has no frame to end yet.
}

}  // namespace quorvant_ui::app::widgets
