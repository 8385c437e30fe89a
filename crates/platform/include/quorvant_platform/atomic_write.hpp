#pragma once
// Writing a file the user gets: a complete new file renamed over the old one, so that the
// target is always either the old file or the whole new one, even after a crash or power loss.

#include "quorvant_core/result.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace quorvant_platform::staging {

// Why a write failed: a kind for callers that branch on it, the system error number (0 when the
// failure is one of our own checks) and the text shown to the user.
struct WriteError {
    enum class Kind {
        PermissionDenied,
        AlreadyExists,
        NotFound,
        ReadOnlyFileSystem,
        StorageFull,
        IsADirectory,
        WriteZero,
        Other,
    };
    Kind kind = Kind::Other;
    int code = 0;
    std::string text;

    // A system error with the system's own text.
    static WriteError system(int errno_value);
    std::string message() const { return text; }
};

// The kind of a system error number.
WriteError::Kind kind_of_errno(int errno_value);

// Writes `bytes` to `target` through a temporary sibling ".{name}.quorvant-{16 hex}.tmp" that is
// flushed to disk and renamed over the target; the folder is flushed after the rename. An
// existing target's permission bits, group and extended attributes are carried over; a new file
// gets 0666 less the process's mask. When `target` is a symbolic link, the file it points to is
// replaced and the link stays. On failure the target is untouched and the temporary file removed.
//
// Errors with fixed texts: a regular target without write permission bits ("the file is
// read-only; save a copy with Save As", PermissionDenied), 16 temporary names taken ("every
// temporary file name tried is taken", AlreadyExists), a write that wrote nothing ("failed to
// write whole buffer", WriteZero), and attributes that could not be copied ("could not preserve
// the file's extended attributes; save a copy with Save As: {cause}", the cause's kind).
// Otherwise the system's error. Any thread may call it; two writers of one target each produce a
// complete file and the last rename wins.
quorvant_core::Result<void, WriteError> write_atomically(const std::filesystem::path& target,
                                                         std::span<const std::uint8_t> bytes);

} // namespace quorvant_platform::staging
