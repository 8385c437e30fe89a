#pragma once
// The system calls write_atomically and write_new make and its source of temporary names, behind an
// interface so that tests can fail each call in turn and the measuring harness can time them.
// Each call returns what the Linux call returns and leaves errno set on failure; the defaults
// make the real calls.

#include "quorvant_core/result.hpp"
#include "quorvant_platform/atomic_write.hpp"
#include "quorvant_platform/staging.hpp"
#include "quorvant_platform/write_new.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace quorvant_platform::staging {

class FileCalls {
  public:
    virtual ~FileCalls() = default;
    virtual int lstat(const char* path, struct stat* st);
    virtual int stat(const char* path, struct stat* st);
    virtual ssize_t readlink(const char* path, char* buf, std::size_t size);
    virtual int open(const char* path, int flags, mode_t mode);
    virtual int fstat(int fd, struct stat* st);
    virtual int fchown(int fd, uid_t uid, gid_t gid);
    virtual int fchmod(int fd, mode_t mode);
    virtual ssize_t write(int fd, const void* buf, std::size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
    // rename(2) that fails with EEXIST instead of replacing an existing `to`
    // (renameat2 with RENAME_NOREPLACE), and link(2); both for write_new.
    virtual int rename_noreplace(const char* from, const char* to);
    virtual int link(const char* from, const char* to);
    virtual quorvant_core::Result<void, IoError>
    preserve_xattrs(const std::filesystem::path& target, int fd);
    // The number in a temporary name, drawn afresh for every attempt.
    virtual std::uint64_t random();
};

quorvant_core::Result<void, WriteError> write_atomically_with(FileCalls& calls,
                                                              const std::filesystem::path& target,
                                                              std::span<const std::uint8_t> bytes);
quorvant_core::Result<void, WriteError> write_new_with(FileCalls& calls,
                                                       const std::filesystem::path& target,
                                                       std::span<const std::uint8_t> bytes);

// The temporary name for `file_name` and a number: ".{name}.quorvant-{16 hex}.tmp" with at most
// 128 bytes of the name, cut at a character boundary; "save" when the name is not UTF-8.
std::string temporary_name(std::string_view file_name, std::uint64_t number);

} // namespace quorvant_platform::staging
