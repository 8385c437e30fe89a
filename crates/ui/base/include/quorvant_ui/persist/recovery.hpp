#pragma once
// The crash-recovery store's folder, its instance lock and the choice of snapshots to offer.
// Several copies of the program may write snapshots into one folder; each running copy holds
// an advisory lock on a file of its own there and names it in every snapshot it writes, so a
// copy offers only the snapshots whose owner no longer holds its lock and never the unsaved
// work of a copy that is still running.

#include "quorvant_core/result.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quorvant_ui::persist::recovery {

// How the document's file looked when the window last read or wrote it, as the snapshot was
// taken: a file that differs from it at the recovered document's save has moved on since.
struct FileStamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t changed_s = 0;
    std::uint32_t changed_ns = 0;
    std::uint64_t size = 0;
    std::int64_t modified_s = 0;
    std::uint32_t modified_ns = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The metadata written beside each snapshot.
struct RecoveryMeta {
    std::string key;   // the snapshot's file stem
    std::string name;  // the document's display name
    std::optional<std::string> path;
    std::uint64_t saved_at = 0;
    bool encrypted = false;
    // The lock file name of the copy that wrote the snapshot.
    std::optional<std::string> instance;
    // None for a file never read (or a snapshot written before stamps were kept).
    std::optional<FileStamp> file;
    friend bool operator==(const RecoveryMeta&, const RecoveryMeta&) = default;
};

// The meta as it is written: the six keys in order, two-space indentation, null for an absent
// path or instance, no final newline; then "file", the file's stamp, when there is one.
std::string meta_json(const RecoveryMeta& meta);
// Reads a meta: "key", "name", "saved_at" and "encrypted" are required, "path" and "instance"
// may be missing or null, other keys are ignored; a repeated key is an error.
quorvant_core::Result<RecoveryMeta, std::string> parse_meta(std::string_view text);

// This process's claim on its lock file: open and locked for as long as it lives. Ending it
// deletes the file and releases the lock; if the process dies instead, the system releases the
// lock and the file stays behind, which tells other copies that its snapshots are orphans.
class InstanceLock {
public:
    InstanceLock(std::string name, std::filesystem::path path, int fd);
    ~InstanceLock();
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&&) = delete;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    const std::string& name() const { return name_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::string name_;
    std::filesystem::path path_;
    int fd_ = -1;
};

// What trying another copy's lock file found.
enum class Probe : std::uint8_t {
    Missing,  // the file can't be opened (deleted by hand, or never there)
    Held,     // a running copy holds it
    Failed,   // the lock was refused for another reason
    Stale,    // nobody held it: the file has been deleted
};
using ProbeLock = std::function<Probe(const std::filesystem::path& file)>;

// Tries the lock file without waiting; a stale one is deleted.
Probe probe_lock(const std::filesystem::path& file);

// Whether a recorded instance name may be joined to the folder: "instance-" … ".lock", at
// least 9 characters, only ASCII letters, digits, "-" and ".", and no "..".
bool plausible_lock_name(std::string_view name);

class RecoveryStore {
public:
    // `probe` tries another copy's lock file (tests count it); empty: `probe_lock`.
    explicit RecoveryStore(std::filesystem::path dir, ProbeLock probe = {});

    // "Recovery" in the portable data folder, else in the settings folder
    // ($XDG_DATA_HOME/Quorvant, or ~/.local/share/Quorvant); none without a home folder, and
    // the run then keeps no snapshots.
    static std::optional<std::filesystem::path> default_dir();
    // The same choice with the portable data folder given (tests).
    static std::optional<std::filesystem::path> default_dir_for(
        const std::optional<std::filesystem::path>& portable_data);

    const std::filesystem::path& dir() const { return dir_; }

    // Makes the folder with its parents and makes it owner-only when group or others may use
    // it. Only a failure to make the folder is an error; a failed permission change is logged
    // once per process.
    quorvant_core::Result<void, std::error_code> create_dir() const;

    // Claims this store's lock the first time (copies of a store share one claim); null when
    // the claim failed, which is logged and not tried again.
    const InstanceLock* claim() const;
    // The lock if claimed already; never claims.
    const InstanceLock* lock() const;

    // The snapshots read from the folder that may be offered for recovery, newest first
    // (equal times keep their order): those whose writer no longer holds its lock.
    std::vector<RecoveryMeta> offered(std::vector<RecoveryMeta> found) const;

    // Every snapshot of the folder that may be offered, newest first. A "K.pdf" whose "K.json"
    // is missing, unreadable or names another key is offered under "K.pdf" with the file's
    // modification time. Only regular files ending in ".pdf" (lower case) count; an unreadable
    // folder gives an empty list. The lock files of copies that ended without letting go of
    // them (those that can be locked without waiting) are deleted on the way.
    std::vector<RecoveryMeta> list() const;
    // The whole snapshot "K.pdf"; the error is the system's text.
    quorvant_core::Result<std::vector<std::uint8_t>, std::string> read(const std::string& key) const;
    // Makes the folder, then writes "K.pdf" and "K.json", each atomically; stops at the first
    // failure, whose text it returns.
    quorvant_core::Result<void, std::string> write(const RecoveryMeta& meta,
                                                   std::span<const std::uint8_t> bytes) const;
    // Deletes "K.json" (a failure is ignored), then "K.pdf".
    quorvant_core::Result<void, std::error_code> remove(const std::string& key) const;
    // Rewrites "K.json" unless it already reads as a meta of this key; a failure is logged.
    void repair_meta(const RecoveryMeta& meta) const;
    // Rewrites "K.json" naming this copy's lock (when it holds one): a snapshot this copy
    // offers or recovered is its own from then on, so no other running copy offers it (and
    // its Discard never deletes work this copy holds). A failure is logged.
    void claim_meta(RecoveryMeta meta) const;

private:
    struct Cell {
        std::once_flag once;
        std::atomic<bool> done{false};
        std::optional<InstanceLock> lock;
    };
    bool keep(const RecoveryMeta& meta) const;
    std::filesystem::path file(const std::string& key, std::string_view ext) const;

    std::filesystem::path dir_;
    std::shared_ptr<Cell> cell_;
    ProbeLock probe_;
};

}  // namespace quorvant_ui::persist::recovery
