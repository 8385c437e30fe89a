/*
 * Turns a small JSON file into a process id, a port and a token, then ties that port to that
 * process. read_control_file judges the file through one open descriptor, first by type, owner,
 * mode and size, then by the shape and range of its contents. check_port_owner takes the result
 * and looks in the proc tree for a listening socket that this user owns and the named process
 * holds. Both give their failures as finished sentences for the user.
 */
#include "quorvant_cli/control_file.hpp"

#include <fmt/format.h>
#include "quorvant_core/json.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

namespace quorvant_cli {
namespace {

constexpr std::size_t kMaxBytes = 4096;

std::string system_text(int err) { return std::error_code(err, std::system_category()).message(); }

// An empty string passes, so the caller checks the length itself.
bool lower_hex(std::string_view s) {
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// A descriptor closed on every way out.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

quorvant_core::Result<ControlFile, std::string> read_control_file(std::string_view path) {
    const std::string p(path);
    auto fail = [&](std::string_view what) {
        return std::unexpected(fmt::format("the control file {} {}", p, what));
    };
    // Non-blocking, so that a named pipe put in its place cannot hold the client up.
    Fd fd{::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (fd.fd < 0) {
        const int err = errno;
        if (err == ENOENT) {
            return fail("does not exist (is the window running with --control and that file?)");
        }
        if (err == ELOOP) return fail("is a symbolic link");
        return fail(fmt::format("cannot be opened: {}", system_text(err)));
    }
    struct stat st {};
    // Asks the descriptor, not the path, so the checks below are about the very file that is read,
    // even if the path is replaced meanwhile.
    if (::fstat(fd.fd, &st) != 0) return fail(fmt::format("cannot be read: {}", system_text(errno)));
    if (!S_ISREG(st.st_mode)) return fail("is not a regular file");
    if (st.st_uid != ::geteuid()) return fail("belongs to another user");
    // Tests the group and other bits alone: 0644 & 077 is 044 and is refused, while 0600 and 0400
    // give 0.
    if ((st.st_mode & 077) != 0) {
        return fail(fmt::format("can be read or changed by other users (mode {:04o}; it must be 0600)",
                                st.st_mode & 07777));
    }
    if (st.st_size > static_cast<off_t>(kMaxBytes)) {
        return fail(fmt::format("is larger than {} bytes", kMaxBytes));
    }
    std::string text;
    // One byte more than the limit, so a file that grew after fstat is noticed: a read of 4097
    // bytes already exceeds 4096.
    char buf[kMaxBytes + 1];
    for (;;) {
        const ssize_t n = ::read(fd.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(fmt::format("cannot be read: {}", system_text(errno)));
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > kMaxBytes) return fail(fmt::format("is larger than {} bytes", kMaxBytes));
    }
    const auto j = nlohmann::json::parse(text, nullptr, false);
    constexpr std::string_view kShape =
        "is not a control file (it must hold exactly a pid, a port and a token)";
    // Size 3 with the three names present rules out further keys. This has to come before the
    // lookups below, since operator[] on a const object needs the key to exist.
    if (j.is_discarded() || !j.is_object() || j.size() != 3 || !j.contains("pid") ||
        !j.contains("port") || !j.contains("token")) {
        return fail(kShape);
    }
    const auto& pid = j["pid"];
    const auto& port = j["port"];
    const auto& token = j["token"];
    // An unsigned value too large for int64 turns negative in get and fails the lower bound:
    // 18446744073709551615 becomes -1. A float such as 12.0 does not count as an integer.
    if (!pid.is_number_integer() || pid.get<std::int64_t>() <= 0 ||
        pid.get<std::int64_t>() > std::numeric_limits<pid_t>::max()) {
        return fail("does not name a process id");
    }
    if (!port.is_number_integer() || port.get<std::int64_t>() < 1 ||
        port.get<std::int64_t>() > 65535) {
        return fail("does not name a port from 1 to 65535");
    }
    if (!token.is_string() || token.get_ref<const std::string&>().size() != 32 ||
        !lower_hex(token.get_ref<const std::string&>())) {
        return fail("does not hold a token of 32 lowercase hex digits");
    }
    return ControlFile{static_cast<pid_t>(pid.get<std::int64_t>()),
                       static_cast<std::uint16_t>(port.get<std::int64_t>()), token.get<std::string>()};
}

quorvant_core::Result<void, std::string> check_port_owner(const ControlFile& file,
                                                          std::string_view path,
                                                          std::string_view proc) {
    const std::string proc_dir = fmt::format("{}/{}", proc, file.pid);
    const auto not_running = [&] {
        return std::unexpected(fmt::format("the program that wrote {} (pid {}) is not running",
                                           path, file.pid));
    };
    const auto not_held = [&] {
        return std::unexpected(fmt::format("port {} is not held by the program that wrote {}",
                                           file.port, path));
    };
    // A process of another user under that number is not the one that wrote the file.
    struct stat st {};
    if (::stat(proc_dir.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return not_running();

    // This user's listening sockets on 127.0.0.1 and the port, by inode.
    std::set<std::string> inodes;
    {
        // If the table cannot be opened, no line is read, the set stays empty and the port counts
        // as not held.
        std::ifstream tcp(fmt::format("{}/net/tcp", proc));
        std::string line;
        std::getline(tcp, line);  // the heading
        const std::string local = fmt::format("0100007F:{:04X}", file.port);
        const std::string uid = std::to_string(::geteuid());
        while (std::getline(tcp, line)) {
            std::istringstream fields(line);
            std::vector<std::string> f;
            for (std::string w; fields >> w && f.size() < 10;) f.push_back(w);
            // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
            if (f.size() < 10) continue;
            // 0A is the listening state, which leaves out established connections on the same
            // port.
            if (f[1] == local && f[3] == "0A" && f[7] == uid) inodes.insert(f[9]);
        }
    }
    if (inodes.empty()) return not_held();
    const std::string fd_dir = proc_dir + "/fd";
    DIR* dir = ::opendir(fd_dir.c_str());
    // The process can end between stat and here, which shows as ENOENT; another failure, such as a
    // denied listing, counts as not held.
    if (!dir) return errno == ENOENT ? not_running() : not_held();
    bool held = false;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        char target[128];
        const std::string link = fd_dir + "/" + e->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        // readlink adds no terminator, hence the length. For socket:[12345], 14 characters long,
        // substr(8, 5) leaves 12345.
        const std::string_view t(target, static_cast<std::size_t>(n));
        if (t.starts_with("socket:[") && t.ends_with("]") &&
            inodes.contains(std::string(t.substr(8, t.size() - 9)))) {
            held = true;
            break;
        }
    }
    ::closedir(dir);
    if (!held) return not_held();
    return {};
}

}  // namespace quorvant_cli
