#pragma once
// What the dialogs' bodies share with the dialog host that draws them: the open dialog's kinds,
// the frame's requests (services/dialog_pending.hpp), what the update prompt decided, and the
// small texts the bodies show.

#include "quorvant_ui/services/dialog_pending.hpp"
#include "quorvant_ui/state/dialog.hpp"

#include <cstdint>
#include <string>

namespace quorvant_ui::dialogs {

using state::Dialog;
using state::DialogKind;

// What the update prompt decided: open the release's page, or quit so that the installed
// update starts.
struct UpdaterOutcome {
    enum class Kind : std::uint8_t { OpenPage, QuitToFinish };
    Kind kind = Kind::OpenPage;
    std::string address;  // for OpenPage
};

// "Yes" or "No", translated.
std::string yes(bool flag);

}  // namespace quorvant_ui::dialogs
