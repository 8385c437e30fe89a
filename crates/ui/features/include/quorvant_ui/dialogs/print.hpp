#pragma once
// The Print dialog's body in the dialog host.

#include <cstdint>
#include <functional>
#include <memory>

namespace quorvant_toolkit {
class Context;
class Ui;
}
namespace quorvant_engine::document {
struct Document;
}
namespace quorvant_ui::canvas {
struct DocView;
}
namespace quorvant_ui::canvas::cache {
class ToolkitTextures;
}
namespace quorvant_ui::platform::open_worker {
class RepaintLink;
}
namespace quorvant_ui::workflows::print_ui {
struct PrintTasks;
}
namespace quorvant_ui::workflows::print_ui::draft {
struct PrintDraft;
}

namespace quorvant_ui::dialogs {

struct Pending;

// What the host hands the Print dialog for one frame: the active tab's view (none: there is no
// active tab, and the dialog closes) and its document in the session (none while it is gone),
// the application's draft and print tasks (their worker start), the link that wakes the window,
// the window's textures and the step that stops the print being made.
struct PrintFrame {
    canvas::DocView* view = nullptr;
    const quorvant_engine::document::Document* doc = nullptr;
    workflows::print_ui::draft::PrintDraft& draft;
    workflows::print_ui::PrintTasks& tasks;
    std::shared_ptr<platform::open_worker::RepaintLink> repaint_link;
    std::function<canvas::cache::ToolkitTextures&(quorvant_toolkit::Context&)> textures;
    std::function<void()> stop_print;
};

// One frame of the Print dialog over the active tab's document: measures the label areas when
// they are needed, plans the preview's page pictures and draws the panel; records in `pending`
// whether to print and whether to close. The panel has its own buttons: the host's footer is
// never shown (always false).
bool dialog_print(quorvant_toolkit::Ui& ui, const PrintFrame& frame, Pending& pending);

// Whether label areas are being measured on a worker for the dialog.
bool measuring_labels(quorvant_toolkit::Context& ctx);
// Whether the preview pictures of document `doc`'s view were last asked for in grey.
bool previews_gray(quorvant_toolkit::Context& ctx, std::uint64_t doc);

} // namespace quorvant_ui::dialogs
