#pragma once
// The options of the one window: title, identity, sizes, icon, file drop, the settings store's
// folder and the renderer.

#include "quorvant_toolkit/app.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace quorvant {

inline constexpr std::string_view kWindowTitle = "Kestrelon PDF";
inline constexpr std::string_view kAppId = "com.wintermoorsinc.kestrelon.pdf";

// The built-in 1024×1024 PNG icon.
std::span<const std::uint8_t> icon_png();

// The window options with the GPU back end ("gl3", true) or the OpenGL painter ("gl2"); the
// store lives in `settings` (no store without one). The icon is decoded here; when it cannot
// be, "app icon: …" is logged and the window has no icon of its own.
quorvant_toolkit::WindowOptions native_options(bool gpu,
                                               const std::optional<std::filesystem::path>& settings);

}  // namespace quorvant
