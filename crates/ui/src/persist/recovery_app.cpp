// The application's side of crash recovery: snapshots of changed documents once a minute,
// the offer of another run's snapshots at start-up, and their deletion once the work they hold
// is saved, closed, reloaded or discarded. Main thread only; the open worker reads a snapshot
// through its own copy of the store.

#include "quorvant_core/log.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "../app/texts.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace quorvant_ui::app {
namespace {

constexpr const char* kTarget = "quorvant_ui::persist::recovery";

namespace rc = quorvant_ui::persist::recovery;

std::uint64_t now_secs() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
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
    if (!recovery) return;
    auto snapshots = session.autosave_snapshots();
    for (auto& snap : snapshots) {
        auto [it, made] = recovery_keys.try_emplace(snap.id);
        if (made) it->second = fmt::format("{}-{}-{}", now_secs(), ::getpid(), snap.id.value);
        RecoveryMeta meta;
        meta.key = it->second;
        meta.name = snap.name;
        meta.path = snap.path;
        meta.saved_at = now_secs();
        meta.encrypted = snap.encrypted;
        if (const auto* lock = recovery->lock()) meta.instance = lock->name();
        // The file as this window last read or wrote it: a recovered copy's save asks before
        // replacing a file that moved on since.
        if (auto known = file_watch.known.find(snap.id); known != file_watch.known.end()) {
            const auto& k = known->second;
            meta.file = rc::FileStamp{k.device, k.inode,      k.changed_s, k.changed_ns,
                                      k.size,   k.modified_s, k.modified_ns};
        }
        static const std::vector<std::uint8_t> kEmpty;
        const auto& bytes = snap.bytes ? *snap.bytes : kEmpty;
        // Not tried again before the document changes: the engine counts it as snapshotted.
        if (auto written = recovery->write(meta, bytes); !written) {
            QV_LOG_WARN(kTarget, "autosave failed: {}", written.error());
        }
    }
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
        OpenRequest request;
        request.name = meta.name;
        const rc::RecoveryStore store = *recovery;
        request.input.value = platform::open_worker::Input::Snapshot{
            [store](const std::string& k) { return store.read(k); }, key};
        request.recovery = meta;
        request.focus = true;
        if (auto queued = schedule_open(std::move(request)); !queued) {
            notify_fmt(texts::kCouldntRecover, {{"name", meta.name}, {"e", queued.error()}});
        }
    }
    // The files stay: they now belong to the reopened document, or are offered again at the
    // next start when the open failed.
    drop_offers(recovery_offers, keys);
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
    if (recovery) (void)recovery->remove(key);
}

void QuorvantApp::discard_recovered(const std::vector<std::string>& keys) {
    if (recovery) {
        for (const auto& key : keys) (void)recovery->remove(key);
    }
    drop_offers(recovery_offers, keys);
}

void QuorvantApp::shutdown_recovery() {
    // Unsaved work keeps its snapshots for the next start.
    if (any_unsaved_work()) return;
    if (!recovery || recovery_keys.empty()) return;
    for (const auto& [doc, key] : recovery_keys) (void)recovery->remove(key);
    recovery_keys.clear();
}

}  // namespace quorvant_ui::app
