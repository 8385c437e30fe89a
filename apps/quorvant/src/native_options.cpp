#include "quorvant/native_options.hpp"

#include "quorvant/command_line.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_toolkit/image.hpp"

namespace quorvant {

quorvant_toolkit::WindowOptions native_options(
    bool gpu, const std::optional<std::filesystem::path>& settings) {
    quorvant_toolkit::WindowOptions o;
    o.title = kWindowTitle;
    o.app_id = kAppId;
    o.inner_size = {1440, 920};
    o.min_inner_size = quorvant_toolkit::Vec2{820, 520};
    o.fit_work_area = true;
    // Window managers draw the title bar: there is no see-through one to run content under.
    o.decorations = true;
    o.drag_and_drop = true;
    o.renderer = std::string(gpu ? kGpuName : kOpenGlName);
    if (settings) o.store_dir = *settings;
    auto icon = quorvant_toolkit::decode_png(icon_png());
    if (icon) {
        o.icon = std::move(*icon);
    } else {
        QV_LOG_WARN("quorvant", "app icon: {}", icon.error().message());
    }
    return o;
}

}  // namespace quorvant
