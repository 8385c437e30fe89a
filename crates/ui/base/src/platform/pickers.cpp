// The guard a dialog's thread holds while its dialog is up.

#include "quorvant_ui/platform/pickers.hpp"

#include "quorvant_ui/platform/open_worker.hpp"

namespace quorvant_ui::platform::pickers {

Showing::Showing(std::shared_ptr<std::atomic<bool>> showing,
                 std::shared_ptr<open_worker::RepaintLink> repaint)
    : showing_(std::move(showing)), repaint_(std::move(repaint)) {}

Showing::~Showing() {
    if (showing_) showing_->store(false);
    if (repaint_) repaint_->request_repaint();
}

}  // namespace quorvant_ui::platform::pickers
