// The Combine list's own undo and redo: whole copies of the list (sharing the files' bytes),
// the selection and the sort state.

#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include <utility>

namespace quorvant_ui::app {
namespace {

namespace combine_ui_files = workflows::combine_ui::files;

constexpr std::size_t kMaxUndo = 100;

}  // namespace

combine_ui_files::Snapshot QuorvantApp::combine_snapshot() const {
    return combine_ui_files::Snapshot{combine_files, combine_tab.selected, combine_tab.sort_key,
                           combine_tab.sort_ascending};
}

void QuorvantApp::combine_push_undo(combine_ui_files::Snapshot snapshot) {
    combine_tab.revision += 1;
    auto& undo = combine_tab.undo;
    const bool full = undo.size() >= kMaxUndo;
    undo.push_back(std::move(snapshot));
    if (full) undo.erase(undo.begin(), undo.end() - static_cast<std::ptrdiff_t>(kMaxUndo));
    combine_tab.redo.clear();
}

void QuorvantApp::combine_record() {
    combine_push_undo(combine_snapshot());
    combine_tab.pending.reset();
}

void QuorvantApp::combine_history_step(bool is_undo) {
    // While the list combines it stays as it is.
    if (combine_tab.unlock || combine_combining()) return;
    auto& from = is_undo ? combine_tab.undo : combine_tab.redo;
    auto& to = is_undo ? combine_tab.redo : combine_tab.undo;
    if (from.empty()) return;
    combine_ui_files::Snapshot s = std::move(from.back());
    from.pop_back();
    to.push_back(combine_snapshot());
    combine_files = std::move(s.files);
    combine_tab.selected = std::move(s.selected);
    combine_tab.sort_key = s.sort_key;
    combine_tab.sort_ascending = s.sort_ascending;
    combine_tab.selected_pages.clear();
    combine_tab.page_anchor.reset();
    combine_tab.pending.reset();
    combine_tab.revision += 1;
    if (ctx) ctx->clear_focus();
}

}  // namespace quorvant_ui::app
