#pragma once
// The application's queue of file dialogs: the requests waiting for the dialog on screen to
// close, and the answers the back-end threads hand to the frame, which delivers them once per
// frame and then starts the next waiting request (app/picker_host.cpp).

#include "quorvant_ui/platform/inbox.hpp"
#include "quorvant_ui/platform/pickers.hpp"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_ui::app {
class QuorvantApp;
}  // namespace quorvant_ui::app

namespace quorvant_ui::platform::pickers {

// What runs with the chosen paths, on the main thread; called at most once.
using Continuation = std::function<void(app::QuorvantApp&, const std::vector<std::string>&)>;

// A request waiting for the dialog on screen to close.
struct Waiting {
    DocGuard guard;
    Ask ask;
    Continuation then;
};

// A finished dialog: no paths when it was cancelled.
struct Picked {
    DocGuard guard;
    std::vector<std::string> paths;
    Continuation then;
};

struct Pickers {
    // Main thread only.
    std::deque<Waiting> waiting;
    // True while a dialog is up or its answer is not yet delivered. Set only by an atomic
    // exchange on the main thread, so exactly one request wins the right to show.
    std::shared_ptr<std::atomic<bool>> showing = std::make_shared<std::atomic<bool>>(false);
    // Back-end threads append; the frame takes the whole list.
    std::shared_ptr<app::Inbox<Picked>> picked = std::make_shared<app::Inbox<Picked>>();
    // While present, every dialog is answered at once with a copy of these paths and none is
    // shown (tests and the control channel).
    std::optional<std::vector<std::string>> preset;
};

}  // namespace quorvant_ui::platform::pickers
