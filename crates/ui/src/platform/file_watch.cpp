/*
 * Reads a path's size, device, inode and modification time in one stat call, which follows
 * symbolic links, and gives no stamp at all when that call fails.
 */
#include "quorvant_ui/platform/file_watch.hpp"

#include <sys/stat.h>

namespace quorvant_ui::platform::file_watch {

std::optional<Stamp> Stamp::at(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    Stamp s;
    s.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                    st.st_mtim.tv_nsec;
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    return s;
}

}  // namespace quorvant_ui::platform::file_watch
