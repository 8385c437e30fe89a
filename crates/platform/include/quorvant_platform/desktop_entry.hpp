#pragma once
// The program as the Linux desktop knows it: its installed desktop entry, and whether that entry
// is the user's default application for PDF files. The association lives in the user's own
// mimeapps.list and is read and changed only through xdg-mime, the desktop's own tool, so every
// desktop that follows the freedesktop rules agrees with what is shown.

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_platform::desktop_entry {

// The program's desktop id: the name of its desktop entry, icon and AppStream metadata, and the
// class of its windows.
inline constexpr std::string_view kAppId = "com.wintermoorsinc.kestrelon.pdf";

// The MIME types the desktop entry declares, in its order.
inline constexpr std::string_view kPdfTypes[] = {"application/pdf", "application/x-pdf"};

// `exe` (the running program's path) taken as <prefix>/bin/<name>: the desktop entry file name
// ("<app_id>.desktop") when <prefix>/share/applications/<app_id>.desktop exists as a regular
// file. None for a program run from a build tree, which has no entry to make the default.
std::optional<std::string> installed_entry(std::string_view app_id, const std::filesystem::path& exe);

// The running program's own path (/proc/self/exe), or empty when it cannot be read.
std::filesystem::path running_executable();

// What a program run to its end gave back.
struct Ran {
    int exit_code = -1;      // -1 when it could not be started, was killed or timed out
    std::string out;         // its standard output, at most 64 KiB
    std::string failure;     // why it did not run to an exit code, else empty
};

// Runs `argv` (argv[0] looked up on PATH) with no shell in between, standard input from
// /dev/null and standard error discarded, and waits at most `limit`; a program still running
// then is killed. Never throws for a program that is missing or fails.
Ran run(std::span<const std::string> argv, std::chrono::milliseconds limit);

enum class State { Ours, Other, None, Unknown };

struct Association {
    State state = State::Unknown;
    std::string current;  // the entry xdg-mime names as the default, when it names one
    std::string current_name;  // that entry's Name, else the entry without ".desktop"
    std::string error;    // why the state is Unknown
};

// The Name of the desktop entry file `entry` as the desktop finds it: the first of
// $XDG_DATA_HOME/applications (else ~/.local/share/applications) and each folder of
// $XDG_DATA_DIRS (else /usr/local/share:/usr/share) + /applications that holds it. Falls back to
// the file name without ".desktop".
std::string entry_name(std::string_view entry);

// Whether `entry` (a desktop file name such as "x.desktop") is the default for application/pdf.
Association query_default(std::string_view entry,
                          std::chrono::milliseconds limit = std::chrono::seconds(5));

// Makes `entry` the default for every type of kPdfTypes. On failure the text says what went wrong
// ("xdg-mime isn't installed", "xdg-mime exited with status 2", …); the association is then
// whatever xdg-mime left.
std::optional<std::string> make_default(std::string_view entry,
                                        std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace quorvant_platform::desktop_entry
