#pragma once
// Portable mode: a marker file beside the executable keeps the program's settings, log,
// recovery snapshots and copied images in a "QuorvantData" folder beside it instead of the
// user's folders, so that the program can run from a removable drive and leave nothing behind.

#include <filesystem>
#include <optional>
#include <string>

namespace quorvant_ui::platform::portable {

// A marker was found, but its data folder can't be made or written.
struct Unwritable {
    std::filesystem::path marker;
    std::filesystem::path data;
    std::string error;
    // "portable mode is off: {marker} was found, but {data} can't be written ({error}); …"
    std::string message() const;
};

// At most one of the two is present; neither: portable mode is off.
struct Portable {
    std::optional<std::filesystem::path> data;  // on: the data folder
    std::optional<Unwritable> unwritable;       // asked for, but refused
};

// The first of "portable.txt" and "Quorvant.portable" in `folder` that is a regular file
// (links followed); none when neither is.
std::optional<std::filesystem::path> find_marker(const std::filesystem::path& folder);

// Decides portable mode for the program's folder: with a marker, makes "QuorvantData" beside it
// (parents too, mode 0777 before the umask) and proves it writable with an empty ".write-test"
// file, deleted again. Writes nothing without a marker.
Portable resolve(const std::optional<std::filesystem::path>& program_folder);

// The folder that holds the running executable; none when it can't be read.
std::optional<std::filesystem::path> program_folder();

// This run's answer: `resolve` on `program_folder`, worked out once (thread-safe) and logged
// under quorvant_ui::platform::portable (info when on, a warning when refused).
const Portable& current();

}  // namespace quorvant_ui::platform::portable
