// Showing a tab's file in the desktop's file manager: the file manager's D-Bus interface, else
// its folder opened. Programs run from argument vectors, never through a shell, so nothing in
// the path can change what runs.

#include "quorvant_ui/menus/menus.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace quorvant_ui::menus::tab_context {

namespace {

constexpr std::string_view kRevealFailed = "Could not reveal the file in the system file manager";

// Runs the program found on PATH with these arguments, its output discarded; true when it ran
// and exited with status 0.
bool run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file URI with every byte outside the unreserved set and "/" percent-encoded (commas too:
// the D-Bus argument syntax splits arrays at them).
std::string file_uri(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

}  // namespace

quorvant_core::Result<void, std::string> reveal_via(std::string_view path) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec || path.empty()) return std::unexpected(std::string(kRevealFailed));
    if (run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
             "--type=method_call", "/org/freedesktop/FileManager1",
             "org.freedesktop.FileManager1.ShowItems", "array:string:" + file_uri(abs.string()),
             "string:"})) {
        return {};
    }
    if (run({"xdg-open", abs.parent_path().string()})) return {};
    return std::unexpected(std::string(kRevealFailed));
}

}  // namespace quorvant_ui::menus::tab_context
