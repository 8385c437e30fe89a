#pragma once
// Work a screen hands off the main thread, and the link by which that work wakes the window.

#include <functional>
#include <memory>

namespace quorvant_ui::platform::open_worker {
class RepaintLink;
}

namespace quorvant_ui::services {

class Jobs {
public:
    virtual ~Jobs() = default;
    // How another thread asks for a frame; it outlives the job that holds it.
    virtual std::shared_ptr<platform::open_worker::RepaintLink> repaint_link() = 0;
    // Runs `job` on a thread of its own (at once, on the calling thread, while jobs run
    // inline); false when no thread could start, and the job is then dropped unrun.
    virtual bool start_background(std::function<void()> job) = 0;
};

}  // namespace quorvant_ui::services
