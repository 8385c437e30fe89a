#pragma once
// The system calls write_atomic makes, behind an interface so that tests can fail each in turn.
// Each returns what the Linux call returns and leaves errno set on failure; the defaults make the
// real calls.

#include "morvo_update/paths.hpp"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace morvo_update::paths::detail {

class FileCalls {
  public:
    virtual ~FileCalls() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void* buf, std::size_t size);
    virtual int fsync(int fd);
    virtual int rename(const char* from, const char* to);
    // Fills `out` from the system's entropy source; false when it has none to give.
    virtual bool entropy(void* out, std::size_t size);
};

quorvant_core::Result<void, Error> write_atomic_with(FileCalls& calls,
                                                     const std::filesystem::path& target,
                                                     std::span<const std::uint8_t> bytes);

} // namespace morvo_update::paths::detail
