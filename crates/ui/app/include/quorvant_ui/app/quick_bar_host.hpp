#pragma once
// The quick bar over the application: its host built from the application's active tool, mode,
// full-screen state, comment preferences, Fill & Sign text size and services.

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/tools/comments/quick_bar.hpp"

namespace quorvant_ui::app {
class QuorvantApp;
}

namespace quorvant_ui::canvas::bars {

QuickBarHost quick_bar_host(app::QuorvantApp& app);

void quick_bar(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, quorvant_toolkit::Vec2 corner,
               const QuickBarSeams& seams = {});

}  // namespace quorvant_ui::canvas::bars
