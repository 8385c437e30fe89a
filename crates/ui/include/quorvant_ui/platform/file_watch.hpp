#pragma once
// What a file looked like when the window read it, so that the file watcher can later tell a
// change made by someone else from the window's own writes.

#include <cstdint>
#include <optional>
#include <string>

namespace quorvant_ui::platform::file_watch {

struct Stamp {
    std::int64_t modified_ns = 0;
    std::uint64_t size = 0;
    std::uint64_t device = 0, inode = 0;

    // The file's stamp now; none when it cannot be looked at.
    static std::optional<Stamp> at(const std::string& path);
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

}  // namespace quorvant_ui::platform::file_watch
