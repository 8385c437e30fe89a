#include "quorvant_ui/persist/recovery.hpp"

#include "quorvant_core/log.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quorvant_ui::persist::recovery {
namespace {

constexpr const char* kTarget = "quorvant_ui::persist::recovery";
constexpr std::string_view kPrefix = "instance-";
constexpr std::string_view kSuffix = ".lock";

// Every claim attempt of the process, so that names stay unique when one process claims for
// several stores.
std::atomic<std::uint64_t> claims{0};
// The warning about a folder that can't be made owner-only is given once per process.
std::atomic<bool> warned_open_folder{false};

bool allowed(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.';
}

}  // namespace

InstanceLock::InstanceLock(std::string name, std::filesystem::path path, int fd)
    : name_(std::move(name)), path_(std::move(path)), fd_(fd) {}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : name_(std::move(other.name_)), path_(std::move(other.path_)), fd_(other.fd_) {
    other.fd_ = -1;
}

InstanceLock::~InstanceLock() {
    if (fd_ < 0) return;
    // Deleted while still locked, so that no other copy can find it unlocked and take its
    // snapshots for orphans in between.
    ::unlink(path_.c_str());
    ::close(fd_);
}

Probe probe_lock(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return Probe::Missing;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::unlink(file.c_str());
        ::close(fd);
        return Probe::Stale;
    }
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? Probe::Held : Probe::Failed;
}

bool plausible_lock_name(std::string_view name) {
    return name.size() >= 9 && name.starts_with(kPrefix) && name.ends_with(kSuffix) &&
           name.find("..") == std::string_view::npos && std::all_of(name.begin(), name.end(), allowed);
}

RecoveryStore::RecoveryStore(std::filesystem::path dir, ProbeLock probe)
    : dir_(std::move(dir)), cell_(std::make_shared<Cell>()), probe_(std::move(probe)) {
    if (!probe_) probe_ = probe_lock;
}

quorvant_core::Result<void, std::error_code> RecoveryStore::create_dir() const {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) return std::unexpected(ec);
    struct stat st {};
    if (::stat(dir_.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        if (::chmod(dir_.c_str(), 0700) != 0) {
            const int err = errno;
            if (!warned_open_folder.exchange(true)) {
                QV_LOG_WARN(kTarget, "recovery folder {} can't be made owner-only: {}",
                            dir_.string(), std::strerror(err));
            }
        }
    }
    return {};
}

const InstanceLock* RecoveryStore::claim() const {
    std::call_once(cell_->once, [this] {
        const auto claimed = [this]() -> std::optional<InstanceLock> {
            if (auto made = create_dir(); !made) {
                QV_LOG_WARN(kTarget, "recovery folder {} can't be made: {}", dir_.string(),
                            made.error().message());
                return std::nullopt;
            }
            const std::uint64_t n = claims.fetch_add(1);
            std::string name = fmt::format("instance-{}-{}.lock", ::getpid(), n);
            std::filesystem::path path = dir_ / name;
            // Not inherited by child processes (a dialog program, a helper): one that outlived
            // a crash would keep the lock and hide this copy's snapshots for good.
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0) {
                const int err = errno;
                ::unlink(path.c_str());
                QV_LOG_WARN(kTarget, "recovery folder {} can't be claimed: {}", dir_.string(),
                            std::strerror(err));
                return std::nullopt;
            }
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int err = errno;
                ::close(fd);
                // A file another running copy holds is that copy's, and stays.
                if (err != EWOULDBLOCK) ::unlink(path.c_str());
                QV_LOG_WARN(kTarget, "recovery folder {} can't be claimed: {}", dir_.string(),
                            err == EWOULDBLOCK ? "held by another instance" : std::strerror(err));
                return std::nullopt;
            }
            return InstanceLock(std::move(name), std::move(path), fd);
        };
        if (auto got = claimed()) cell_->lock.emplace(std::move(*got));
        cell_->done.store(true, std::memory_order_release);
    });
    return lock();
}

const InstanceLock* RecoveryStore::lock() const {
    if (!cell_->done.load(std::memory_order_acquire) || !cell_->lock) return nullptr;
    return &*cell_->lock;
}

bool RecoveryStore::keep(const RecoveryMeta& meta) const {
    if (!meta.instance) return true;
    if (const InstanceLock* own = lock(); own && *meta.instance == own->name()) return true;
    // A name that could step out of the folder is never made into a path.
    if (!plausible_lock_name(*meta.instance)) return true;
    return probe_(dir_ / *meta.instance) != Probe::Held;
}

std::vector<RecoveryMeta> RecoveryStore::offered(std::vector<RecoveryMeta> found) const {
    std::erase_if(found, [this](const RecoveryMeta& m) { return !keep(m); });
    std::stable_sort(found.begin(), found.end(), [](const RecoveryMeta& a, const RecoveryMeta& b) {
        return a.saved_at > b.saved_at;
    });
    return found;
}

}  // namespace quorvant_ui::persist::recovery
