/*
 * Copies the extended attributes of a file about to be replaced onto the descriptor of its new
 * version. The public call hands the real system calls to preserve_target_xattrs_with, which opens
 * the target, lists the names once, and then sizes, reads, sizes again and sets one attribute
 * after another. Limits on names, count and bytes bound the work. Attributes already set stay on
 * new_fd when a later one ends the call with an error.
 */
#include "quorvant_platform/staging.hpp"

#include "quorvant_core/log.hpp"

#include "xattr_calls.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <vector>

namespace quorvant_platform::staging {
namespace {

constexpr std::string_view kStagingLog = "quorvant_platform::staging";

// Set by another operating system's file manager; never carried over.
constexpr std::string_view kProvenance = "com.apple.provenance";

class SystemCalls final : public XattrCalls {
  public:
    ssize_t list(int fd, char* buf, std::size_t size) override { return flistxattr(fd, buf, size); }
    ssize_t get(int fd, const char* name, void* buf, std::size_t size) override {
        return fgetxattr(fd, name, buf, size);
    }
    int set(int fd, const char* name, const void* value, std::size_t size) override {
        return fsetxattr(fd, name, value, size, 0);
    }
};

class FdCloser {
  public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() { ::close(fd_); }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

  private:
    int fd_;
};

// Linux attribute names carry a namespace. The user namespace and the POSIX ACLs belong to the
// file's owner and must come along; the others (security.*, trusted.*, other system.* names)
// need privileges or are the kernel's, so a failure there must not stop every save.
bool must_copy(std::string_view name) {
    return name.starts_with("user.") || name == "system.posix_acl_access" ||
           name == "system.posix_acl_default";
}

bool is_unsupported(int err) {
    return err == ENOTSUP || err == EOPNOTSUPP;
}

} // namespace

std::string IoError::message() const {
    switch (kind) {
    case Kind::System:
        return std::error_code(code, std::system_category()).message();
    case Kind::NameListTooLong:
        return "extended attribute name list exceeds 64 KiB";
    case Kind::TooManyNames:
        return "extended attribute count exceeds 1024";
    case Kind::ValueTooLarge:
        return "extended attributes exceed the 16 MiB per-value or 64 MiB total limit";
    case Kind::ValueChangedSize:
        return "extended attribute changed size while saving";
    }
    // Each kind above returns. A new Kind needs its own case, since reaching this line is
    // undefined behaviour.
    std::unreachable();
}

XattrCalls& system_xattr_calls() {
    static SystemCalls calls;
    return calls;
}

quorvant_core::Result<void, IoError> preserve_target_xattrs(const std::filesystem::path& target,
                                                            int new_fd) {
    return preserve_target_xattrs_with(system_xattr_calls(), target, new_fd);
}

quorvant_core::Result<void, IoError>
preserve_target_xattrs_with(XattrCalls& calls, const std::filesystem::path& target, int new_fd) {
    const std::string& path = target.native();
    // c_str() would end at an embedded NUL and name another file: "a\0b" would open "a".
    if (path.find('\0') != std::string::npos) return std::unexpected(IoError::system(EINVAL));

    // O_NONBLOCK keeps a FIFO from waiting for a writer. O_NOFOLLOW turns a link in the last place
    // into ELOOP, which, like a missing target, means there is nothing to copy.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ELOOP) return {};
        return std::unexpected(IoError::system(err));
    }
    // Made only after the open succeeded, so -1 is never closed. new_fd stays open for the caller.
    const FdCloser closer(fd);

    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(IoError::system(errno));
    if (!S_ISREG(st.st_mode)) return {};

    std::vector<char> names(kMaxNameListBytes);
    const ssize_t listed = calls.list(fd, names.data(), names.size());
    if (listed < 0) {
        const int err = errno;
        // E2BIG: Linux refuses lists longer than its own 64 KiB maximum.
        if (err == ERANGE || err == E2BIG) {
            return std::unexpected(IoError{IoError::Kind::NameListTooLong});
        }
        if (is_unsupported(err)) return {};
        return std::unexpected(IoError::system(err));
    }
    // The view built next spans this many bytes, so a count beyond the buffer must stop here.
    if (static_cast<std::size_t>(listed) > kMaxNameListBytes) {
        return std::unexpected(IoError{IoError::Kind::NameListTooLong});
    }

    const std::string_view list(names.data(), static_cast<std::size_t>(listed));
    std::size_t taken = 0;
    std::size_t total = 0;
    std::size_t pos = 0;
    while (pos < list.size()) {
        // Names are NUL-terminated. For "user.a\0user.b\0" the cuts fall at 6 and 13, and pos ends
        // at 14, the size. A last name without its NUL runs to the end of the list.
        std::size_t cut = list.find('\0', pos);
        if (cut == std::string_view::npos) cut = list.size();
        const std::string name(list.substr(pos, cut - pos));
        pos = cut + 1;
        if (name.empty()) continue;
        // Checked before counting, so exactly kMaxNames names pass. The provenance name counts
        // too, though it is skipped below.
        if (taken == kMaxNames) return std::unexpected(IoError{IoError::Kind::TooManyNames});
        ++taken;
        if (name == kProvenance) continue;

        const bool required = must_copy(name);
        // A failure outside the owner's namespaces is passed over with a log line; the value is
        // never logged.
        auto fail = [&](int err) -> quorvant_core::Result<bool, IoError> {
            if (required) return std::unexpected(IoError::system(err));
            QV_LOG_WARN(kStagingLog, "extended attribute {} not kept: {}", name,
                        IoError::system(err).message());
            return false;
        };

        const ssize_t size = calls.get(fd, name.c_str(), nullptr, 0);
        if (size < 0) {
            // For a required name fail returns the error, which ends the copy; for another it
            // logs, and the loop moves on.
            QV_TRY(fail(errno));
            continue;
        }
        const auto s = static_cast<std::size_t>(size);
        // total never exceeds its limit, so the subtraction cannot wrap. After four values of 16
        // MiB the 64 MiB are used up, and one more byte is refused.
        if (s > kMaxValueBytes || s > kMaxTotalValueBytes - total) {
            return std::unexpected(IoError{IoError::Kind::ValueTooLarge});
        }

        // An empty value still gets one byte of buffer. The read with size 0 then returns the
        // current size, so growth from empty shows in the comparison below.
        std::vector<char> value(s == 0 ? 1 : s);
        const ssize_t read = calls.get(fd, name.c_str(), value.data(), s);
        if (read < 0) {
            QV_TRY(fail(errno));
            continue;
        }
        const ssize_t again = calls.get(fd, name.c_str(), nullptr, 0);
        if (again < 0) {
            QV_TRY(fail(errno));
            continue;
        }
        if (static_cast<std::size_t>(read) != s || static_cast<std::size_t>(again) != s) {
            return std::unexpected(IoError{IoError::Kind::ValueChangedSize});
        }

        if (calls.set(new_fd, name.c_str(), value.data(), s) != 0) {
            QV_TRY(fail(errno));
            continue;
        }
        total += s;
    }
    return {};
}

} // namespace quorvant_platform::staging
