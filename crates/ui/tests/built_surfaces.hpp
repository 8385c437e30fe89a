#pragma once
// The window as it is once the dialog host, the side panels and the right rail are built. Until
// then their stand-ins let a modal state go in the frame it appears and answer the panel
// commands with a toast; the tests of the state those parts will show install this instead.

#include "quorvant_ui/app/quorvant_app.hpp"

namespace ui_test {

inline void with_built_surfaces(quorvant_ui::app::FrameServices& s) {
    s.commands.dialog_host = [](quorvant_toolkit::Ui&, quorvant_ui::app::QuorvantApp&) {};
    s.commands.side_panels_drawn = true;
    s.commands.right_rail_drawn = true;
    // Saves and reverts run their work at once on the calling thread, so that their outcome is
    // there when the call returns; the worker path has tests of its own.
    s.run_doc_job = [](std::function<void()> work) { work(); };
    s.run_file_job = [](std::function<void()> work) { work(); };
}

}  // namespace ui_test
