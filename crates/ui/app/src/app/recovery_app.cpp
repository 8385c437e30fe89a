// The application's side of crash recovery: snapshots of changed documents once a minute,
// the offer of another run's snapshots at start-up, and their deletion once the work they hold
// is saved, closed, reloaded or discarded. The bookkeeping is the main thread's; the snapshot
// files are written and removed by one writer thread, and the open worker reads a snapshot
// through its own copy of the store.

#include "quorvant_core/log.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/snapshot_writer.hpp"

#include "../app/texts.hpp"

#include <fmt/format.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quorvant_ui::app {
namespace {

constexpr const char* kTarget = "quorvant_ui::persist::recovery";

namespace rc = quorvant_ui::persist::recovery;

std::uint64_t now_secs() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

// One thread for the process, started with the first job; its end (at exit) runs what is
// still queued first, so a quit never drops a snapshot that was asked for.
class Writer {
public:
    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // Returns the job's number, for `wait_for`.
    std::uint64_t post(std::function<void()> job) {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { run(); });
            pthread_setname_np(thread_.native_handle(), "quorvant-snaps");
        }
        jobs_.push_back(std::move(job));
        ++posted_;
        wake_.notify_all();
        return posted_;
    }

    void wait_for(std::uint64_t job) {
        std::unique_lock lock(mutex_);
        done_cv_.wait(lock, [&] { return done_ >= job; });
    }

    void settle() {
        std::unique_lock lock(mutex_);
        done_cv_.wait(lock, [&] { return done_ >= posted_; });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
            ++done_;
            done_cv_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_cv_;
    std::deque<std::function<void()>> jobs_;
    std::uint64_t posted_ = 0, done_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

Writer& writer() {
    static Writer w;
    return w;
}

void drop_offers(std::vector<RecoveryMeta>& offers, const std::vector<std::string>& keys) {
    std::erase_if(offers, [&](const RecoveryMeta& m) {
        return std::find(keys.begin(), keys.end(), m.key) != keys.end();
    });
}

}  // namespace

void QuorvantApp::enable_recovery(rc::RecoveryStore store) {
    (void)store.claim();
    recovery_offers = store.list();
    // What this copy offers is its own at once: another copy started meanwhile neither offers
    // it nor discards it.
    for (const auto& offer : recovery_offers) store.claim_meta(offer);
    if (!recovery_offers.empty()) dialog = Dialog(DialogKind::Recovery);
    recovery = std::move(store);
}

void QuorvantApp::autosave_now() {
    rc::autosave_in_background(*this);
    rc::settle_writes();
}

void QuorvantApp::recover(const std::vector<std::string>& keys) {
    if (!recovery) return;
    for (const auto& key : keys) {
        auto found = std::find_if(recovery_offers.begin(), recovery_offers.end(),
                                  [&](const RecoveryMeta& m) { return m.key == key; });
        if (found == recovery_offers.end()) continue;
        const RecoveryMeta meta = *found;
        if (!ctx) {
            // Before the first frame there is no worker to hand the open to.
            auto read = recovery->read(key);
            if (!read) {
                notify_fmt(texts::kCouldntRecover, {{"name", meta.name}, {"e", read.error()}});
                continue;
            }
            const std::size_t tabs = docs.size();
            const bool prompt_before = password_prompt.has_value();
            const std::size_t queued_before = queued_password_prompts.size();
            auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*read));
            auto opened = try_open(meta.name, std::nullopt, std::move(bytes), std::nullopt, true);
            if (!opened) {
                notify_fmt(texts::kCouldntRecover, {{"name", meta.name}, {"e", opened.error()}});
            } else if (docs.size() > tabs) {
                finish_recovery(meta);
            } else if (queued_password_prompts.size() > queued_before) {
                queued_password_prompts.back().recovery = meta;
            } else if (password_prompt && !prompt_before) {
                password_prompt->recovery = meta;
            }
            continue;
        }
        // The open worker holds a few files at a time: the rest wait here, in order, and go to
        // it as it takes them.
        recoveries_waiting.push_back(meta);
    }
    if (ctx) hand_waiting_recoveries();
    // The files stay: they now belong to the reopened document, or are offered again at the
    // next start when the open failed.
    drop_offers(recovery_offers, keys);
}

void QuorvantApp::hand_waiting_recoveries() {
    if (!recovery) {
        recoveries_waiting.clear();
        return;
    }
    while (!recoveries_waiting.empty()) {
        const RecoveryMeta& meta = recoveries_waiting.front();
        OpenRequest request;
        request.name = meta.name;
        const rc::RecoveryStore store = *recovery;
        request.input.value = platform::open_worker::Input::Snapshot{
            [store](const std::string& k) { return store.read(k); }, meta.key};
        request.recovery = meta;
        request.focus = true;
        request.request = kRecoveryRequest;
        if (auto queued = schedule_open(std::move(request)); !queued) {
            if (queued.error() == platform::open_worker::kTooMany) return;
            notify_fmt(texts::kCouldntRecover, {{"name", meta.name}, {"e", queued.error()}});
        }
        recoveries_waiting.pop_front();
    }
}

void QuorvantApp::finish_recovery(const RecoveryMeta& meta) {
    if (docs.empty()) return;
    const DocId doc = docs.back().doc;
    if (auto marked = session.mark_recovered(doc, meta.path); !marked) {
        QV_LOG_WARN(kTarget, "recovered document {} is gone: {}", doc.debug(),
                    marked.error().message());
        return;
    }
    recovery_keys[doc] = meta.key;
    // The file is known as the crashed run knew it; without a recorded stamp it counts as
    // changed (no real file has inode 0), so that a save over it asks first.
    platform::file_watch::Stamp known;
    if (meta.file) {
        const rc::FileStamp& f = *meta.file;
        known.device = f.device;
        known.inode = f.inode;
        known.changed_s = f.changed_s;
        known.changed_ns = f.changed_ns;
        known.size = f.size;
        known.modified_s = f.modified_s;
        known.modified_ns = f.modified_ns;
    }
    if (meta.path) file_watch.known[doc] = known;
    if (!recovery) return;
    RecoveryMeta described = meta;
    if (auto d = session.find(doc)) described.encrypted = (*d)->info.encrypted;
    // The snapshot now holds this copy's unsaved work: it names this copy's lock, not the
    // dead copy's, so that no other copy offers (or discards) it.
    recovery->claim_meta(described);
}

void QuorvantApp::forget_recovery(DocId id) {
    auto it = recovery_keys.find(id);
    if (it == recovery_keys.end()) return;
    const std::string key = std::move(it->second);
    recovery_keys.erase(it);
    if (!recovery) return;
    const rc::RecoveryStore store = *recovery;
    rc::run_after_writes([&] { (void)store.remove(key); });
}

void QuorvantApp::discard_recovered(const std::vector<std::string>& keys) {
    if (recovery) {
        const rc::RecoveryStore store = *recovery;
        rc::run_after_writes([&] {
            for (const auto& key : keys) (void)store.remove(key);
        });
    }
    drop_offers(recovery_offers, keys);
}

void QuorvantApp::shutdown_recovery() {
    // Unsaved work keeps its snapshots for the next start, written in full before the end.
    if (any_unsaved_work() || !recovery || recovery_keys.empty()) {
        rc::settle_writes();
        return;
    }
    const rc::RecoveryStore store = *recovery;
    rc::run_after_writes([&] {
        for (const auto& [doc, key] : recovery_keys) (void)store.remove(key);
    });
    recovery_keys.clear();
}

}  // namespace quorvant_ui::app

namespace quorvant_ui::persist::recovery {

void autosave_in_background(app::QuorvantApp& app) {
    if (!app.recovery) return;
    // Taking the snapshots counts them as written: a failed write is not tried again before
    // the document changes, as when the write ran here.
    auto snapshots = app.session.autosave_snapshots();
    for (auto& snap : snapshots) {
        auto [it, made] = app.recovery_keys.try_emplace(snap.id);
        if (made) it->second = fmt::format("{}-{}-{}", app::now_secs(), ::getpid(), snap.id.value);
        RecoveryMeta meta;
        meta.key = it->second;
        meta.name = snap.name;
        meta.path = snap.path;
        meta.saved_at = app::now_secs();
        meta.encrypted = snap.encrypted;
        if (const auto* lock = app.recovery->lock()) meta.instance = lock->name();
        // The file as this window last read or wrote it: a recovered copy's save asks before
        // replacing a file that moved on since.
        if (auto known = app.file_watch.known.find(snap.id); known != app.file_watch.known.end()) {
            const auto& k = known->second;
            meta.file = FileStamp{k.device, k.inode,      k.changed_s, k.changed_ns,
                                  k.size,   k.modified_s, k.modified_ns};
        }
        // The bytes are the document's own, never changed once made: the writer shares them,
        // and finds there whether they must first be written anew without password values.
        app::writer().post([store = *app.recovery, meta = std::move(meta), snap = std::move(snap),
                            services = app.session.services()] {
            static const std::vector<std::uint8_t> kEmpty;
            auto bytes = quorvant_engine::doc_state::finish_snapshot(services, snap);
            if (!bytes) {
                QV_LOG_WARN(app::kTarget, "autosave failed: {}", bytes.error().message());
                return;
            }
            if (auto written = store.write(meta, *bytes ? **bytes : kEmpty); !written) {
                QV_LOG_WARN(app::kTarget, "autosave failed: {}", written.error());
            }
        });
    }
}

void run_after_writes(const std::function<void()>& job) {
    app::writer().wait_for(app::writer().post(job));
}

void settle_writes() { app::writer().settle(); }

}  // namespace quorvant_ui::persist::recovery
