// Closing a tab. Closing never asks: the save question is settled before.

#include "quorvant_ui/app/quorvant_app.hpp"

#include <algorithm>

namespace quorvant_ui::app {
namespace {

constexpr std::size_t kMaxClosed = 10;

}  // namespace

void QuorvantApp::close_tab(std::size_t index) {
    if (index >= docs.size()) return;
    const DocId id = docs[index].doc;
    std::optional<std::string> path;
    // The path is copied before the tab is erased, as the index then stands for another tab or
    // none.
    if (const auto* d = tab_document(index)) path = d->path;
    docs.erase(docs.begin() + static_cast<std::ptrdiff_t>(index));
    if (path) {
        // The oldest path is at the front and makes room once ten are held.
        if (closed_tabs.size() >= kMaxClosed) closed_tabs.erase(closed_tabs.begin());
        closed_tabs.push_back(std::move(*path));
    }
    services_.forget_recovery(*this, id);
    std::erase_if(session.documents, [&](const auto& d) { return d.id == id; });
    if (docs.empty()) {
        active.reset();
    } else if (active) {
        // Later tabs slide down by one. With four tabs and 2 active, closing 0 makes it 1, and
        // closing 2 leaves 2, now the next tab. With 3 active, closing 3 gives 2.
        if (index < *active) {
            *active -= 1;
        } else if (*active >= docs.size()) {
            active = docs.size() - 1;
        }
    }
}

}  // namespace quorvant_ui::app
