#pragma once
// The update prompt: offers a newer release, to install it and restart (or to download it by
// hand when this copy cannot update itself), and shows the installation's progress and outcome.
// Its texts are fixed English texts.

#include "morvo_update/identity.hpp"
#include "morvo_update/release.hpp"
#include "morvo_update/self_update.hpp"

#include <optional>
#include <string>

namespace quorvant_toolkit {
class Context;
}  // namespace quorvant_toolkit

namespace morvo_update::dialog {

// What the prompt's user chose in one frame.
enum class PromptChoice : unsigned char { None, UpdateAndRestart, Download, Dismiss };

// Whether an installation of this kind can replace itself: a standalone copy, or an application
// bundle on macOS. A packaged copy, an AppImage or a Flatpak is updated some other way.
bool can_self_update(const std::optional<self_update::Install>& install);

class StartupPrompt {
public:
    // Open, not busy, no message; `can_self_update` from where this copy is installed.
    StartupPrompt(const AppIdentity& app, release::Release release, std::string current_version,
                  const std::optional<self_update::Install>& install);

    // Draws the prompt for one frame (nothing once closed, which answers Dismiss); a Dismiss
    // closes it.
    PromptChoice show(quorvant_toolkit::Context& ctx);

    release::Release release;
    std::string current_version;
    std::optional<std::string> message;
    const AppIdentity* app;
    bool can_self_update = false;
    bool open = true;
    bool busy = false;
};

// The prompt's fixed texts.
inline constexpr std::string_view kSaveFirst =
    "Save or close your open work first; the update restarts the app.";
inline constexpr std::string_view kCannotUpdate =
    "Cannot auto-update this installation type. Please download manually.";
// "{}" is the application's name.
std::string installed_message(const AppIdentity& app);

}  // namespace morvo_update::dialog
