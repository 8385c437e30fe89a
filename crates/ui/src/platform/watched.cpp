// The application's side of the file watch: which files it watches and the start of the
// watch thread.

#include "quorvant_core/log.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

namespace quorvant_ui::app {
namespace {

namespace fw = platform::file_watch;

constexpr const char* kTarget = "quorvant_ui::platform::file_watch";

}  // namespace

std::optional<fw::Watched> QuorvantApp::watched_entry(DocId id) const {
    for (const auto& d : session.documents) {
        if (d.id != id) continue;
        if (!d.path) return std::nullopt;
        fw::Watched w;
        w.path = *d.path;
        if (auto k = file_watch.known.find(id); k != file_watch.known.end()) w.known = k->second;
        w.doc = id;
        if (auto g = file_watch.generations.find(id); g != file_watch.generations.end()) {
            w.generation = g->second;
        }
        return w;
    }
    return std::nullopt;
}

std::vector<fw::Watched> QuorvantApp::watched() const {
    std::vector<fw::Watched> out;
    if (!reload_changed_files) return out;
    for (const auto& view : docs) {
        if (auto w = watched_entry(view.doc)) out.push_back(std::move(*w));
    }
    return out;
}

void QuorvantApp::send_to_watcher(std::vector<fw::Watched> list) {
    if (!file_watch.thread) {
        auto started = fw::WatchThread::start(file_watch.lists, file_watch.changes, repaint_link);
        if (!started) {
            // Tried again with the next list; meanwhile changes on disk go unnoticed.
            QV_LOG_WARN(kTarget, "couldn't start the file watch: {}", started.error());
            return;
        }
        file_watch.thread = std::move(*started);
    }
    file_watch.lists->send(std::move(list));
}

}  // namespace quorvant_ui::app
