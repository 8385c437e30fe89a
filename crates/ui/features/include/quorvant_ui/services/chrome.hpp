#pragma once
// What the tab strip and the mode bar ask of the application beyond the window's tabs and
// workspace (services::Window): closing, reordering and reopening tabs, the Combine-files tab,
// the strip's buttons and the mode bar's actions.

#include "quorvant_ui/state/dialog.hpp"
#include "quorvant_ui/state/workspace.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_engine::doc_state {
struct DocId;
}
namespace quorvant_ui::platform::open_worker {
class RepaintLink;
}

namespace quorvant_ui::services {

class Chrome {
public:
    virtual ~Chrome() = default;

    // ---- the tab row ----
    // A commit is rewriting the text of `doc` on a worker: its tab shows as changed already.
    virtual bool edit_waiting(quorvant_engine::doc_state::DocId doc) const = 0;
    // The files of the tabs closed, the last closed last.
    virtual std::vector<std::string>& closed_tabs() = 0;
    virtual void move_tab(std::size_t from, std::size_t to) = 0;
    // Closes a tab, through the save prompt when it has unsaved work.
    virtual void request_close_tab(std::size_t tab) = 0;
    virtual void toast(std::string text) = 0;
    // How another thread asks for a frame; it outlives the thread that holds it.
    virtual std::shared_ptr<platform::open_worker::RepaintLink> repaint_link() = 0;

    // ---- the Combine-files tab ----
    virtual bool combine_open() const = 0;
    virtual bool combine_active() const = 0;
    virtual void set_combine_active(bool active) = 0;
    // Lets go of the staged files and everything the tab started.
    virtual void close_combine_tab() = 0;

    // ---- the strip's buttons and the mode bar ----
    // The desktop draws the title bar: the strip draws no window buttons of its own.
    virtual bool system_title_bar() const = 0;
    virtual void open_files() = 0;
    virtual bool execute(std::string_view id) = 0;
    virtual void run_command(std::string_view id) = 0;
    virtual void show_dialog(state::Dialog dialog) = 0;
    virtual void switch_mode(state::Mode mode) = 0;
    virtual void open_palette() = 0;
};

}  // namespace quorvant_ui::services
