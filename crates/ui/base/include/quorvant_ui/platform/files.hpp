#pragma once
// Reading the files a user hands to the window (dropped, named on the command line) on any
// thread, without ever blocking on something that is not a file.

#include "quorvant_core/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_ui::app::files {

// The largest file read whole.
inline constexpr std::uint64_t kMaxReadBytes = 2ULL << 30;

// Reads a regular file whole (at most `limit` bytes). The path is opened without blocking and
// then looked at through the descriptor, so a named pipe, a device or a socket in its place is
// refused at once with "not a regular file" instead of holding the thread or filling memory.
// The error is a short text for "Couldn't read {name}: {e}".
quorvant_core::Result<std::vector<std::uint8_t>, std::string> read_regular_file(
    const std::string& path, std::uint64_t limit = kMaxReadBytes);

// The name a path shows: its last component, decoded leniently as UTF-8.
std::string display_name(std::string_view path);

}  // namespace quorvant_ui::app::files
