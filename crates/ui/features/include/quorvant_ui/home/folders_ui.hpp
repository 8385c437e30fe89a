#pragma once
// Pinned folders on the home screen: the folder-path check applied before a folder is pinned or
// restored, the names and breadcrumbs a folder shows, the bounded scan of one folder for its
// newest PDF files, the result slot a scan thread hands its listings back through, and the
// pinned folders' state. Plain values and functions: the drawing and the steps that change the
// state live beside the home screen; the application owns the state.

#include "quorvant_core/guarded.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_ui::home::folders_ui {

inline constexpr std::size_t kMaxPinned = 8;
inline constexpr std::size_t kMaxPathChars = 4096;
inline constexpr std::size_t kMaxEntriesRead = 20000;
inline constexpr std::size_t kMaxFilesKept = 100;
inline constexpr double kRescanSeconds = 5.0;
// Rows a folder shows until it is expanded.
inline constexpr std::size_t kRowsFolded = 8;
// The scan thread's name in log lines; the system keeps 15 bytes of it.
inline constexpr std::string_view kScanThreadName = "quorvant-folders";

// A modification time: seconds and nanoseconds since the Unix epoch.
struct FileTime {
    std::int64_t seconds = 0;
    std::uint32_t nanos = 0;
    friend constexpr auto operator<=>(const FileTime&, const FileTime&) = default;
};

struct FolderFile {
    std::string name;  // for display: the entry's name with invalid UTF-8 replaced
    std::string path;  // the folder joined with the entry's own bytes, to open
    std::optional<FileTime> modified;
    std::uint64_t size = 0;
    friend bool operator==(const FolderFile&, const FolderFile&) = default;
};

struct FolderListing {
    std::string path;  // the folder as pinned
    std::vector<FolderFile> files;  // at most kMaxFilesKept, newest first
    std::uint64_t total = 0;        // PDF files found; may exceed files.size()
    bool unavailable = false;       // the folder could not be opened for reading
    friend bool operator==(const FolderListing&, const FolderListing&) = default;
};

// Where a scan thread stores its whole result once; the main thread takes it. The main
// thread's reference is the only one left when the thread ended without storing anything.
using ScanSlot = quorvant_core::Guarded<std::optional<std::vector<FolderListing>>>;

// The folder-path check and normal form: white space trimmed, trailing separators dropped
// (unless the text is all separators, or a ":" stands before them); none for an empty text,
// one over kMaxPathChars characters, one holding NUL, and one that does not start with "/".
std::optional<std::string> clean(std::string_view text);

// The last normal component of the path (invalid UTF-8 replaced); the whole path when it has
// none ("/").
std::string folder_name(std::string_view path);

// Scans one folder: at most kMaxEntriesRead entries read, hidden names skipped, names ending in
// ".pdf" in any case (with something before the dot) that are regular files after links are
// followed; the newest kMaxFilesKept kept (timed files first, newest first, then by name bytes).
// A folder that cannot be opened gives a listing marked unavailable. Any thread.
FolderListing list(std::string_view path);

// Starts `job` on a detached thread named kScanThreadName; false when no thread could start
// (the job is then dropped unrun).
bool start_scan_thread(std::function<void()> job);

// The breadcrumb of the folder's parent directory: "~" for the home folder itself, the parts
// below it joined with " › ", the cloud-storage folders under "Library" by their service's
// name, and the plain parent path outside the home folder or without one.
std::string location_in(std::string_view path, std::optional<std::string_view> home);

// The display name of a cloud-storage folder ("GoogleDrive-Work" → "Google Drive · Work").
std::string cloud_drive(std::string_view name);

// A file size as the rows show it: the translated byte count below 1,024 bytes, else "x.y KB"
// or "x.y MB" (the units are not translated).
std::string size_text(std::uint64_t bytes);

// What a folder's section shows under its folder row once it has files.
struct FolderRows {
    std::size_t shown = 0;   // file rows drawn
    std::size_t hidden = 0;  // listed files not drawn
    bool truncated = false;  // more PDFs were found than listed
    bool footer = false;     // the footer row is drawn
    bool toggle = false;     // it holds the "Show … more" / "Show less" link
};
FolderRows folder_rows(const FolderListing& listing, bool expanded);

// The pinned folders and their last listings, as the application keeps them between frames.
struct PinnedFolders {
    // Folders pinned to the home screen, cleaned (clean), at most kMaxPinned.
    std::vector<std::string> pinned_folders;
    // The last finished scan's listings (not stored) and the folders shown whole.
    std::vector<FolderListing> folder_listings;
    std::vector<std::string> expanded_folders;
    // Set by a pin (and by restored preferences): the next refresh scans at once.
    bool force_pinned_refresh = false;
    // When the last scan started, in input time.
    std::optional<double> last_pinned_scan;
    // The scan in flight: the slot its thread stores the listings in.
    std::shared_ptr<ScanSlot> pinned_scan;
};

}  // namespace quorvant_ui::home::folders_ui
