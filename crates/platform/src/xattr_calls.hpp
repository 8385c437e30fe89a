#pragma once
// The attribute calls preserve_target_xattrs makes, behind an interface so tests can reach the
// limits that a real file system (ext4 keeps about 4 KiB of attributes per file) cannot.

#include "quorvant_core/result.hpp"
#include "quorvant_platform/staging.hpp"

#include <sys/types.h>

#include <cstddef>
#include <filesystem>

namespace quorvant_platform::staging {

// Each call returns what the Linux call returns and leaves errno set on failure.
class XattrCalls {
  public:
    virtual ~XattrCalls() = default;
    virtual ssize_t list(int fd, char* buf, std::size_t size) = 0;
    virtual ssize_t get(int fd, const char* name, void* buf, std::size_t size) = 0;
    virtual int set(int fd, const char* name, const void* value, std::size_t size) = 0;
};

XattrCalls& system_xattr_calls();

quorvant_core::Result<void, IoError>
preserve_target_xattrs_with(XattrCalls& calls, const std::filesystem::path& target, int new_fd);

} // namespace quorvant_platform::staging
