// The application's side of the file watch: which files it watches and the start of the
// watch thread.

#include "quorvant_core/log.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/platform/files.hpp"

#include "../app/texts.hpp"

namespace quorvant_ui::app {
namespace {

namespace fw = platform::file_watch;

constexpr const char* kWatchedLog = "quorvant_ui::platform::file_watch";

}  // namespace

std::optional<fw::Watched> QuorvantApp::watched_entry(DocId id) const {
    for (const auto& d : session.documents) {
        if (d.id != id) continue;
        if (!d.path) return std::nullopt;
        fw::Watched w;
        w.path = *d.path;
        if (auto k = file_watch.watching.find(id); k != file_watch.watching.end())
            w.known = k->second;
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
            QV_LOG_WARN(kWatchedLog, "couldn't start the file watch: {}", started.error());
            return;
        }
        file_watch.thread = std::move(*started);
    }
    if (!file_watch.lists->send(std::move(list))) {
        // The thread is gone: the next change of the list starts a new one.
        file_watch.thread.reset();
        file_watch.lists = std::make_shared<fw::ListChannel>();
    }
}

void QuorvantApp::watch_files() {
    // 1. The notice's Reload: the file as it is now, read on a worker.
    if (auto asked = std::exchange(file_watch.reload, std::nullopt)) reload_doc(*asked);
    // 2.–4. The list goes to the thread only when it changed.
    auto list = watched();
    if (!file_watch.sent_any || list != file_watch.sent) {
        std::vector<DocId> open;
        for (const auto& v : docs) open.push_back(v.doc);
        file_watch.keep_only(open);
        if (!list.empty() || file_watch.thread) send_to_watcher(list);
        file_watch.sent = std::move(list);
        file_watch.sent_any = true;
    }
    // 5. The reports, oldest first.
    auto reports = file_watch.changes->with_lock([](std::vector<fw::Changed>& c) {
        return std::exchange(c, {});
    });
    for (auto& r : reports) {
        std::optional<std::size_t> tab;
        for (std::size_t i = 0; i < docs.size(); ++i) {
            if (docs[i].doc == r.doc) tab = i;
        }
        const auto* d = tab ? tab_document(*tab) : nullptr;
        if (!d || !d->path || *d->path != r.path) continue;
        const auto g = file_watch.generations.find(r.doc);
        if ((g == file_watch.generations.end() ? 0 : g->second) != r.generation) continue;
        if (auto w = file_watch.watching.find(r.doc);
            w != file_watch.watching.end() && w->second == r.stamp)
            continue;
        const auto& loaded = d->editor ? d->editor->saved_bytes : d->bytes;
        if (loaded && r.bytes && *loaded == *r.bytes) {
            // Rewritten with the same content, or only its permissions changed.
            file_watch.known_as(r.doc, r.stamp);
            continue;
        }
        file_watch.watching[r.doc] = r.stamp;
        if (has_unsaved_work(*tab)) {
            docs[*tab].file_changed = true;
        } else {
            reload_doc(r.doc);
        }
    }
}

}  // namespace quorvant_ui::app
