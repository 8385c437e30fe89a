// Closing and moving tabs. Closing never asks (the save question is settled before); it
// remembers how the file was viewed so that reopening it comes back the same way.

#include "quorvant_ui/app/quorvant_app.hpp"

#include <algorithm>

#include "quorvant_cos/large_buffer.hpp"

namespace quorvant_ui::app {
namespace {

constexpr std::size_t kMaxLastViews = 100;
constexpr std::size_t kMaxClosed = 10;

}  // namespace

void QuorvantApp::close_tab(std::size_t index) {
    // 1.
    if (index >= docs.size()) return;
    // 2.
    if (auto lv = file_seams.view_to_remember(*this, index)) {
        std::erase_if(last_views, [&](const auto& e) { return e.path == lv->path; });
        last_views.insert(last_views.begin(), std::move(*lv));
        if (last_views.size() > kMaxLastViews) last_views.resize(kMaxLastViews);
    }
    const DocId id = docs[index].doc;
    std::optional<std::string> path;
    if (const auto* d = tab_document(index)) path = d->path;
    // 3.
    docs.erase(docs.begin() + static_cast<std::ptrdiff_t>(index));
    // 4.
    if (path) {
        if (closed_tabs.size() >= kMaxClosed) closed_tabs.erase(closed_tabs.begin());
        closed_tabs.push_back(std::move(*path));
    }
    // 5.
    services_.forget_recovery(*this, id);
    // 6.
    std::erase_if(session.documents, [&](const auto& d) { return d.id == id; });
    // The large buffers kept for writing a document's bytes again after each edit are sized for
    // the documents edited last; once one of them closes they would go on holding its size.
    quorvant_cos::bytes::free_kept_buffers();
    // 7.
    if (docs.empty()) {
        active.reset();
    } else if (active) {
        if (index < *active) {
            *active -= 1;
        } else if (*active >= docs.size()) {
            active = docs.size() - 1;
        }
    }
}

void QuorvantApp::move_tab(std::size_t from, std::size_t to) {
    if (from >= docs.size() || to >= docs.size() || from == to) return;
    std::optional<DocId> shown;
    if (active && *active < docs.size()) shown = docs[*active].doc;
    canvas::DocView moved = std::move(docs[from]);
    docs.erase(docs.begin() + static_cast<std::ptrdiff_t>(from));
    docs.insert(docs.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
    if (shown) {
        for (std::size_t i = 0; i < docs.size(); ++i) {
            if (docs[i].doc == *shown) {
                active = i;
                break;
            }
        }
    }
}

}  // namespace quorvant_ui::app
