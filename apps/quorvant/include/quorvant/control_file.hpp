#pragma once
// The control file that tells the command-line client where this window's UI control channel
// listens and which token it must present.

#include "quorvant_core/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace quorvant {

// {"pid":N,"port":P,"token":"…"}: compact, in this order, no final line feed.
std::string control_file_text(pid_t pid, std::uint16_t port, std::string_view token);

// Whether the control file at `path` names another window that still runs: a control file the
// client would use, whose process is alive and holds the socket listening on 127.0.0.1 at its
// port. False for a missing or unusable file, one this process wrote, and a stale one.
bool control_file_in_use(std::string_view path);

// Writes `text` to `path` (relative to the working folder) through a temporary sibling
// ".<name>.<16 hex digits>.tmp" created exclusively with mode 0600, then renamed over the
// target. The temporary copy never outlives a failure. Errors are display texts:
// "not a file name", "the folder F can be changed by other users" (its group or others may
// write to it and it is not sticky, or another user than root owns it), "no free name for the control
// file's temporary copy", or the system's text.
quorvant_core::Result<void, std::string> write_control_file(std::string_view path,
                                                            std::string_view text);

}  // namespace quorvant
