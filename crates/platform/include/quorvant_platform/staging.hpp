#pragma once
// Keeping a replaced file's extended attributes when a save writes a temporary file beside the
// target and renames it over the target.

#include "quorvant_core/result.hpp"

#include <filesystem>
#include <string>

namespace quorvant_platform::staging {

// An I/O failure: a system error code, or one of the fixed texts below.
struct IoError {
    enum class Kind {
        System, // `code` is the errno value
        NameListTooLong,
        TooManyNames,
        ValueTooLarge,
        ValueChangedSize,
    };
    Kind kind = Kind::System;
    int code = 0;

    static IoError system(int errno_value) { return {Kind::System, errno_value}; }
    std::string message() const;
};

// Limits, all inclusive.
inline constexpr std::size_t kMaxNameListBytes = 65'536;
inline constexpr std::size_t kMaxNames = 1'024;
inline constexpr std::size_t kMaxValueBytes = 16'777'216;
inline constexpr std::size_t kMaxTotalValueBytes = 67'108'864;

// Copies the extended attributes of the existing file at `target` onto the open, writable file
// `new_fd`, before the caller renames the new file over the target. The target is opened once,
// without following a symbolic link at its last component; everything after works on the
// descriptor, which is closed on every path.
//
// Success without copying when the target is missing, is a symbolic link or not a regular file,
// or lives on a file system without extended attributes. Copied: the `user.*` attributes and the
// POSIX ACLs (`system.posix_acl_access`, `system.posix_acl_default`), whose failures fail the
// call. Other namespaces (`security.*`, `trusted.*`, ...) need privileges or belong to the
// kernel: they are tried, and a failure is logged and passed over instead of failing the save.
// On any error the caller discards the new file; attributes already set on it do not matter.
quorvant_core::Result<void, IoError> preserve_target_xattrs(const std::filesystem::path& target,
                                                            int new_fd);

} // namespace quorvant_platform::staging
