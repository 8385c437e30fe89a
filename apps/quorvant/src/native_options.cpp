#include "quorvant/native_options.hpp"

#include "quorvant/command_line.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_platform/desktop_entry.hpp"
#include "quorvant_toolkit/image.hpp"

#include <cstdlib>
#include <string_view>

namespace quorvant {

// The window's class must be the installed desktop entry's name, or the desktop cannot tell
// which entry a window belongs to (its icon, its pinned launcher, StartupWMClass).
static_assert(kAppId == std::string_view(QV_DESKTOP_ID));
static_assert(kAppId == quorvant_platform::desktop_entry::kAppId);

quorvant_toolkit::WindowOptions native_options(
    bool gpu, const std::optional<std::filesystem::path>& settings) {
    quorvant_toolkit::WindowOptions o;
    o.title = kWindowTitle;
    o.app_id = kAppId;
    o.inner_size = {1440, 920};
    o.min_inner_size = quorvant_toolkit::Vec2{820, 520};
    o.fit_work_area = true;
    // On X11 (SDL's choice unless told otherwise) the tab strip stands in for the title bar, so
    // the window starts without the system's: dropping it after the window is shown would move
    // the window by the title bar's height at every start. Elsewhere the frame keeps it.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    o.decorations = driver != nullptr && *driver != '\0' && std::string_view(driver) != "x11";
    o.drag_and_drop = true;
    o.renderer = std::string(gpu ? kGpuName : kOpenGlName);
    if (settings) o.store_dir = *settings;
    // Decoded while the window starts: the icon is large and the first frame doesn't need it.
    o.make_icon = []() -> std::optional<quorvant_toolkit::ImageData> {
        auto icon = quorvant_toolkit::decode_png(icon_png());
        if (icon) return std::move(*icon);
        QV_LOG_WARN("quorvant", "app icon: {}", icon.error().message());
        return std::nullopt;
    };
    return o;
}

}  // namespace quorvant
