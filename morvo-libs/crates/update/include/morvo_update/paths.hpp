#pragma once
// The updater's two folders (the data folder with the record of the last self-update, the cache
// folder with downloads) and the one routine through which it writes a small file, so that a
// reader never sees a half-written one.

#include "morvo_update/identity.hpp"
#include "quorvant_core/result.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace morvo_update::paths {

// Errors are ready-to-show English sentences; the caller adds context or logs them.
using Error = std::string;

// Two layouts exist. Portable, when a marker ("portable.txt" or "{N}.portable", N being the
// name without spaces) is a regular file beside the executable E: E/"{N}Data"/"data" and
// E/"{N}Data"/"cache", inside the folder the program keeps its portable settings in. Per-user:
// the application's data folder ($XDG_DATA_HOME/{name}, else ~/.local/share/{name}) and its
// cache folder ($XDG_CACHE_HOME/{name}, else ~/.cache/{name}); relative XDG values are ignored.
// Neither folder is created or probed here; the routines that write into them make what they
// need. Computed on demand, never cached.
struct Paths {
    std::filesystem::path data;
    std::filesystem::path cache;

    // The layout for the running executable (/proc/self/exe); per-user when its path can't be
    // read.
    static quorvant_core::Result<Paths, Error> for_app(const AppIdentity& app);
    // The layout for the executable at `exe`: portable when a marker is a regular file in its
    // folder; otherwise (no marker, a marker that is a folder or can't be read, a path without a
    // parent) per-user, silently.
    static quorvant_core::Result<Paths, Error> for_exe(const AppIdentity& app,
                                                       const std::filesystem::path& exe);
    // Fails with "no per-user data folder on this system" or "no per-user cache folder on this
    // system" when there is no home folder to put that one in.
    static quorvant_core::Result<Paths, Error> per_user(std::string_view name);
};

// Replaces `target` with exactly `bytes`, or leaves it untouched and says why. The bytes go to a
// new ".tmp" + six random letters or digits file beside it (created exclusively, mode 0600),
// reach the disk, and are renamed over the target; the folder is flushed after the rename. The
// target ends with mode 0600. Missing folders are made (0777 before the process's mask); a bare
// file name writes into the working folder. No temporary file is left behind on any failure.
// Any thread may call it; of two writers to one target, the last rename wins.
quorvant_core::Result<void, Error> write_atomic(const std::filesystem::path& target,
                                                std::span<const std::uint8_t> bytes);

inline quorvant_core::Result<void, Error> write_atomic(const std::filesystem::path& target,
                                                       std::string_view text) {
    return write_atomic(target,
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace morvo_update::paths
