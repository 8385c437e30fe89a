/*
 * Writes the small JSON file that tells a client how to reach this process, and tells whether
 * another process is already using such a file. The text goes to a private temporary file in the
 * same folder, which is then renamed over the target, so a reader sees either the old content or
 * the whole new one.
 */
#include "quorvant/control_file.hpp"

#include "quorvant_cli/control_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

namespace quorvant {
namespace {

constexpr int kAttempts = 16;

std::string json_string(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += fmt::format("\\u{:04x}", c);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
    return out;
}

// Serves only to pick temporary names; a short or failed getrandom falls back to two 32-bit draws
// joined into one value.
std::uint64_t random_u64() {
    std::uint64_t v = 0;
    if (getrandom(&v, sizeof v, 0) == static_cast<ssize_t>(sizeof v)) return v;
    std::random_device rd;
    return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
}

std::string system_text(int err) { return std::strerror(err); }

}  // namespace

std::string control_file_text(pid_t pid, std::uint16_t port, std::string_view token) {
    // Doubled braces print as single ones, giving for example
    // {"pid":42,"port":5000,"token":"abc"}.
    return fmt::format("{{\"pid\":{},\"port\":{},\"token\":{}}}", pid, port, json_string(token));
}

bool control_file_in_use(std::string_view path) {
    // The client's own checks: a file of this user that names a live process holding the port.
    auto file = quorvant_cli::read_control_file(path);
    // A missing or unreadable file is free to use, and so is one this same process wrote earlier.
    if (!file || file->pid == ::getpid()) return false;
    return quorvant_cli::check_port_owner(*file, path).has_value();
}

quorvant_core::Result<void, std::string> write_control_file(std::string_view path_text,
                                                            std::string_view text) {
    namespace fs = std::filesystem;
    const fs::path path{std::string(path_text)};
    const fs::path name = path.filename();
    // A path such as "dir/" has no last component, so the rename at the end would have no file to
    // replace.
    if (name.empty() || name == "." || name == "..") {
        return std::unexpected(std::string("not a file name"));
    }
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    // Someone who can change the folder can put a file of their own in place of this one
    // before the client reads it. The sticky temporary folder keeps others' hands off ours.
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) == 0) {
        // Mode 0775 or 0777 is refused, while 1777 passes because of the sticky bit. A folder
        // owned by root is accepted as well as our own. If stat fails, the open below reports the
        // reason.
        const bool others_write =
            (dir.st_mode & (S_IWOTH | S_IWGRP)) != 0 && (dir.st_mode & S_ISVTX) == 0;
        const bool foreign = dir.st_uid != ::getuid() && dir.st_uid != 0;
        if (others_write || foreign) {
            std::error_code ec;
            fs::path shown = fs::absolute(folder, ec).lexically_normal();
            std::string where = shown.native();
            // Normalizing the folder "." leaves a trailing slash, which is dropped for the
            // message; the root folder keeps its only one.
            if (where.size() > 1 && where.back() == '/') where.pop_back();
            return std::unexpected(
                fmt::format("the folder {} can be changed by other users", where));
        }
    }

    int fd = -1;
    fs::path temp;
    for (int attempt = 0; attempt < kAttempts && fd < 0; ++attempt) {
        temp = folder / fmt::format(".{}.{:016x}.tmp", name.native(), random_u64());
        // O_EXCL makes sure the file is new, and mode 0600 keeps the token from other users from
        // the first moment.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) break;
        // errno is saved because the lstat below may overwrite it. Only a name that is already
        // taken earns another attempt; other errors would come back the same.
        int err = errno;
        struct stat st {};
        bool exists = ::lstat(temp.c_str(), &st) == 0;
        if (err == EEXIST || (err == EACCES && exists)) continue;
        return std::unexpected(system_text(err));
    }
    if (fd < 0) {
        return std::unexpected(std::string("no free name for the control file's temporary copy"));
    }

    auto fail = [&](int err) -> quorvant_core::Result<void, std::string> {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(system_text(err));
    };
    std::string_view rest = text;
    while (!rest.empty()) {
        auto n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        if (n == 0) return fail(EIO);
        // write may accept only part of the text, so the loop goes on with what is left.
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    int closed = ::close(fd);
    // Marks the descriptor as gone, so that fail does not close the same number again after it may
    // have been reused.
    fd = -1;
    if (closed != 0) return fail(errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
    return {};
}

}  // namespace quorvant
