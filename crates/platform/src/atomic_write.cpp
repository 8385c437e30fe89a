#include "quorvant_platform/atomic_write.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_platform/atomic_write_calls.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <fmt/core.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <random>
#include <string_view>
#include <system_error>

namespace quorvant_platform::staging {
namespace {

constexpr std::string_view kLogTarget = "quorvant_platform::staging";

constexpr int kNameAttempts = 16;
constexpr std::size_t kMaxNameBytes = 128;
// One write() moves at most this much; larger counts are cut by the kernel anyway.
constexpr std::size_t kMaxWrite = INT_MAX;
// The kernel's own limit on symbolic links followed in one lookup.
constexpr int kMaxLinkHops = 40;

WriteError fixed(WriteError::Kind kind, std::string text) {
    return WriteError{kind, 0, std::move(text)};
}

// The file a write to `target` must replace: `target` itself, or the end of the chain of
// symbolic links at its last component (which may not exist yet). Replacing the link itself
// would leave the file it points to, the user's real document, unsaved.
quorvant_core::Result<std::filesystem::path, WriteError>
resolve_links(FileCalls& calls, const std::filesystem::path& target) {
    std::filesystem::path real = target;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (calls.lstat(real.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return real;
        if (hops == kMaxLinkHops) return std::unexpected(WriteError::system(ELOOP));
        std::string buf(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256, '\0');
        for (;;) {
            const ssize_t n = calls.readlink(real.c_str(), buf.data(), buf.size());
            if (n < 0) return std::unexpected(WriteError::system(errno));
            if (static_cast<std::size_t>(n) < buf.size()) {
                buf.resize(static_cast<std::size_t>(n));
                break;
            }
            if (buf.size() >= PATH_MAX * 4) return std::unexpected(WriteError::system(ENAMETOOLONG));
            buf.resize(buf.size() * 2);
        }
        const std::filesystem::path link(buf);
        real = link.is_absolute() ? link : real.parent_path() / link;
    }
}

// Removes the temporary file on every failure path once it exists.
class TempFile {
  public:
    TempFile(FileCalls& calls, std::filesystem::path path, int fd)
        : calls_(calls), path_(std::move(path)), fd_(fd) {}
    ~TempFile() {
        if (fd_ >= 0) calls_.close(fd_);
        if (!kept_) calls_.unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    // Closes the descriptor; Linux releases it even when close reports an error.
    int close() {
        const int r = calls_.close(fd_);
        fd_ = -1;
        return r;
    }
    void keep() { kept_ = true; }

  private:
    FileCalls& calls_;
    std::filesystem::path path_;
    int fd_;
    bool kept_ = false;
};

quorvant_core::Result<void, WriteError> write_all(FileCalls& calls, int fd,
                                                  std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::size_t piece = std::min(bytes.size(), kMaxWrite);
        const ssize_t n = calls.write(fd, bytes.data(), piece);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(WriteError::system(errno));
        }
        if (n == 0) return std::unexpected(fixed(WriteError::Kind::WriteZero,
                                                 "failed to write whole buffer"));
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

// Flushes a file to stable storage. A file system that cannot sync answers EINVAL: there is
// nothing more to do for it.
int sync_fd(FileCalls& calls, int fd) {
    for (;;) {
        if (calls.fsync(fd) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno == EINVAL) return 0;
        return -1;
    }
}

// After the rename the new file is in place; the folder's entry reaches the disk here. A
// failure only weakens the guarantee after a crash, so it is logged, not returned.
void sync_folder(FileCalls& calls, const std::filesystem::path& folder) {
    const int fd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        QV_LOG_WARN(kLogTarget, "folder {} not flushed after a save: {}", folder.string(),
                    std::error_code(errno, std::system_category()).message());
        return;
    }
    if (sync_fd(calls, fd) != 0) {
        QV_LOG_WARN(kLogTarget, "folder {} not flushed after a save: {}", folder.string(),
                    std::error_code(errno, std::system_category()).message());
    }
    calls.close(fd);
}

} // namespace

WriteError::Kind kind_of_errno(int errno_value) {
    switch (errno_value) {
    case EACCES:
    case EPERM:
        return WriteError::Kind::PermissionDenied;
    case EEXIST:
        return WriteError::Kind::AlreadyExists;
    case ENOENT:
        return WriteError::Kind::NotFound;
    case EROFS:
        return WriteError::Kind::ReadOnlyFileSystem;
    case ENOSPC:
    case EDQUOT:
        return WriteError::Kind::StorageFull;
    case EISDIR:
        return WriteError::Kind::IsADirectory;
    default:
        return WriteError::Kind::Other;
    }
}

WriteError WriteError::system(int errno_value) {
    return WriteError{kind_of_errno(errno_value), errno_value,
                      std::error_code(errno_value, std::system_category()).message()};
}

int FileCalls::lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int FileCalls::stat(const char* path, struct stat* st) { return ::stat(path, st); }
ssize_t FileCalls::readlink(const char* path, char* buf, std::size_t size) {
    return ::readlink(path, buf, size);
}
int FileCalls::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int FileCalls::fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int FileCalls::fchown(int fd, uid_t uid, gid_t gid) { return ::fchown(fd, uid, gid); }
int FileCalls::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
ssize_t FileCalls::write(int fd, const void* buf, std::size_t size) {
    return ::write(fd, buf, size);
}
int FileCalls::fsync(int fd) { return ::fsync(fd); }
int FileCalls::close(int fd) { return ::close(fd); }
int FileCalls::rename(const char* from, const char* to) { return ::rename(from, to); }
int FileCalls::unlink(const char* path) { return ::unlink(path); }
int FileCalls::rename_noreplace(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
int FileCalls::link(const char* from, const char* to) { return ::link(from, to); }
quorvant_core::Result<void, IoError> FileCalls::preserve_xattrs(const std::filesystem::path& target,
                                                                int fd) {
    return preserve_target_xattrs(target, fd);
}
std::uint64_t FileCalls::random() {
    std::uint64_t v = 0;
    if (::getrandom(&v, sizeof v, 0) == static_cast<ssize_t>(sizeof v)) return v;
    // Without the kernel's generator any varying number still serves: exclusive creation, not
    // the number, keeps two writers apart.
    static thread_local std::mt19937_64 fallback{std::random_device{}()};
    return fallback();
}

std::string temporary_name(std::string_view file_name, std::uint64_t number) {
    std::string_view base = "save";
    if (quorvant_core::utf8::is_valid(file_name)) {
        base = file_name;
        if (base.size() > kMaxNameBytes) {
            std::size_t cut = kMaxNameBytes;
            // Back up over continuation bytes to the start of the character cut in two.
            while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
            base = base.substr(0, cut);
        }
    }
    return fmt::format(".{}.quorvant-{:016x}.tmp", base, number);
}

quorvant_core::Result<void, WriteError> write_atomically_with(FileCalls& calls,
                                                              const std::filesystem::path& target,
                                                              std::span<const std::uint8_t> bytes) {
    const auto resolved = resolve_links(calls, target);
    if (!resolved) return std::unexpected(resolved.error());
    const std::filesystem::path& real = *resolved;

    struct stat old {};
    const bool exists = calls.stat(real.c_str(), &old) == 0;
    if (exists && S_ISREG(old.st_mode) && (old.st_mode & 0222) == 0) {
        return std::unexpected(WriteError{WriteError::Kind::PermissionDenied, EACCES,
                                          "the file is read-only; save a copy with Save As"});
    }

    const std::filesystem::path folder =
        real.has_parent_path() ? real.parent_path() : std::filesystem::path(".");
    const mode_t create_mode = exists ? 0600 : 0666;

    int fd = -1;
    std::filesystem::path temp;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        temp = folder / temporary_name(real.filename().native(), calls.random());
        fd = calls.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
        if (fd >= 0) break;
        const int err = errno;
        if (err == EEXIST) continue;
        struct stat taken {};
        if (err == EACCES && calls.lstat(temp.c_str(), &taken) == 0) continue;
        return std::unexpected(WriteError::system(err));
    }
    if (fd < 0) {
        return std::unexpected(
            fixed(WriteError::Kind::AlreadyExists, "every temporary file name tried is taken"));
    }
    TempFile file(calls, temp, fd);

    if (exists) {
        mode_t mode = old.st_mode & 07777;
        struct stat now {};
        if (calls.fstat(fd, &now) != 0 || now.st_gid != old.st_gid) {
            // Without the old group, members of the new one must not gain access.
            if (calls.fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) mode &= ~mode_t{077};
        }
        (void)calls.fchmod(fd, mode);
    }

    if (auto w = write_all(calls, fd, bytes); !w) return std::unexpected(w.error());

    if (auto x = calls.preserve_xattrs(real, fd); !x) {
        const IoError& cause = x.error();
        return std::unexpected(WriteError{
            cause.kind == IoError::Kind::System ? kind_of_errno(cause.code) : WriteError::Kind::Other,
            cause.kind == IoError::Kind::System ? cause.code : 0,
            "could not preserve the file's extended attributes; save a copy with Save As: " +
                cause.message()});
    }
    // A creation time cannot be set on Linux: that step has nothing to do here.

    if (sync_fd(calls, fd) != 0) return std::unexpected(WriteError::system(errno));
    if (file.close() != 0 && errno != EINTR) return std::unexpected(WriteError::system(errno));
    if (calls.rename(temp.c_str(), real.c_str()) != 0) {
        return std::unexpected(WriteError::system(errno));
    }
    file.keep();
    sync_folder(calls, folder);
    return {};
}

quorvant_core::Result<void, WriteError> write_new_with(FileCalls& calls,
                                                       const std::filesystem::path& target,
                                                       std::span<const std::uint8_t> bytes) {
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    int fd = -1;
    std::filesystem::path temp;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        temp = folder / temporary_name(target.filename().native(), calls.random());
        fd = calls.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) break;
        if (errno == EEXIST) continue;
        return std::unexpected(WriteError::system(errno));
    }
    if (fd < 0) {
        return std::unexpected(
            fixed(WriteError::Kind::AlreadyExists, "every temporary file name tried is taken"));
    }
    TempFile file(calls, temp, fd);
    if (auto w = write_all(calls, fd, bytes); !w) return std::unexpected(w.error());
    if (sync_fd(calls, fd) != 0) return std::unexpected(WriteError::system(errno));
    if (file.close() != 0 && errno != EINTR) return std::unexpected(WriteError::system(errno));

    // Neither move follows a symbolic link at `target` or replaces anything there: testing the
    // name first and renaming after would replace whatever another program put there between.
    if (calls.rename_noreplace(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) {
            return std::unexpected(WriteError::system(err));
        }
        // The file system does not take that rename: a new hard link fails the same way on an
        // existing name, and the temporary name is dropped afterwards (by TempFile).
        if (calls.link(temp.c_str(), target.c_str()) != 0) {
            return std::unexpected(WriteError::system(errno));
        }
        sync_folder(calls, folder);
        return {};
    }
    file.keep();
    sync_folder(calls, folder);
    return {};
}

quorvant_core::Result<void, WriteError> write_new(const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes) {
    FileCalls calls;
    return write_new_with(calls, target, bytes);
}

quorvant_core::Result<void, WriteError> write_atomically(const std::filesystem::path& target,
                                                         std::span<const std::uint8_t> bytes) {
    FileCalls calls;
    return write_atomically_with(calls, target, bytes);
}

} // namespace quorvant_platform::staging
