#pragma once
// The export screen's own state, which the application keeps for the whole run, and the step
// that starts an export from it.

#include "quorvant_ui/workflows/export_progress.hpp"

#include <cstdint>
#include <memory>

namespace quorvant_ui::services {
class ScreenSteps;
class Window;
}  // namespace quorvant_ui::services
namespace quorvant_ui::state {
enum class ExportKind : std::uint8_t;
}

namespace quorvant_ui::workflows::export_ui {

struct ExportSettings;

struct ExportScreen {
    // Present while an export runs; the exporter writes the record, the frame reads it.
    std::shared_ptr<ProgressRecord> export_progress;
    // The export screen's choices, made with the application and kept for the whole run.
    std::shared_ptr<ExportSettings> export_settings;
};

// Starts an export of the current tab's document: snapshots it, asks for the folder, and runs
// the job on a thread of its own whose progress `screen` then holds.
void start(services::Window& window, services::ScreenSteps& steps, ExportScreen& screen,
           state::ExportKind kind);

}  // namespace quorvant_ui::workflows::export_ui
