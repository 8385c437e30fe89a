#include "morvo_update/paths.hpp"

#include "quorvant_core/utf8.hpp"
#include "quorvant_platform/dirs.hpp"
#include "quorvant_platform/portable.hpp"

#include "file_calls.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace morvo_update::paths {

namespace {

namespace fs = std::filesystem;

std::string shown(const fs::path& p) {
    return quorvant_core::utf8::lossy(p.native());
}

std::string os_text(int errnum) {
    return std::generic_category().message(errnum);
}

// A path's folder and last component; none when it has no last component (empty, a root, or
// ending in ".."). The folder of a bare name is the empty path, the working folder. Trailing
// separators do not count as a component of their own.
std::optional<std::pair<fs::path, fs::path>> split(const fs::path& p) {
    std::string_view s = p.native();
    while (s.size() > 1 && s.back() == '/')
        s.remove_suffix(1);
    if (s.empty() || s == "/") return std::nullopt;
    const auto slash = s.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? s : s.substr(slash + 1);
    if (name == "..") return std::nullopt;
    std::string_view parent;
    if (slash != std::string_view::npos) parent = slash == 0 ? s.substr(0, 1) : s.substr(0, slash);
    return std::pair{fs::path(std::string(parent)), fs::path(std::string(name))};
}

// The cache folder's rule mirrors the data folder's: an absolute XDG_CACHE_HOME, else the home
// folder's ".cache".
std::optional<fs::path> app_cache_dir(std::string_view name) {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
        return fs::path(xdg) / name;
    }
    const char* home = std::getenv("HOME");
    if (!home || *home == '\0') return std::nullopt;
    return fs::path(home) / ".cache" / name;
}

// Temporary names from a small generator seeded by the entropy source: six characters of
// A–Z, a–z and 0–9 after ".tmp".
class Names {
  public:
    explicit Names(detail::FileCalls& calls) : calls_(calls) { reseed(); }

    void reseed() {
        if (!calls_.entropy(&state_, sizeof state_)) {
            // No entropy to be had: the names are still drawn afresh, and taken names retried.
            state_ ^= static_cast<std::uint64_t>(
                          std::chrono::steady_clock::now().time_since_epoch().count()) ^
                      std::hash<std::thread::id>{}(std::this_thread::get_id());
        }
    }

    std::string next() {
        static constexpr std::string_view kAlphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::string name = ".tmp";
        for (int i = 0; i < 6; ++i)
            name += kAlphabet[draw() % kAlphabet.size()];
        return name;
    }

  private:
    // splitmix64
    std::uint64_t draw() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    detail::FileCalls& calls_;
    std::uint64_t state_ = 0;
};

constexpr int kMaxAttempts = 65536;
// Attempts drawn from the first seed before the generator is reseeded.
constexpr int kAttemptsBeforeReseed = 3;
// The most one write(2) call is given, as the system takes at most that much at once.
constexpr std::size_t kMaxWrite = INT_MAX;

// Flushes the folder so that the rename itself is on the disk. The new contents are already in
// place by then, so a folder that can't be flushed (some file systems refuse) is no failure.
void sync_folder(detail::FileCalls& calls, const fs::path& folder) {
    const int fd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    while (calls.fsync(fd) != 0 && errno == EINTR) {
    }
    ::close(fd);
}

} // namespace

quorvant_core::Result<Paths, Error> Paths::for_app(const AppIdentity& app) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return per_user(app.name);
    return for_exe(app, exe);
}

quorvant_core::Result<Paths, Error> Paths::for_exe(const AppIdentity& app, const fs::path& exe) {
    const auto parts = split(exe);
    if (!parts) return per_user(app.name);
    const fs::path& folder = parts->first;
    if (!quorvant_platform::portable::find_marker(folder, app.name)) return per_user(app.name);
    const fs::path root = folder / quorvant_platform::portable::data_folder_name(app.name);
    return Paths{root / "data", root / "cache"};
}

quorvant_core::Result<Paths, Error> Paths::per_user(std::string_view name) {
    auto data = quorvant_platform::dirs::app_data_dir(name);
    if (!data) return std::unexpected(Error("no per-user data folder on this system"));
    auto cache = app_cache_dir(name);
    if (!cache) return std::unexpected(Error("no per-user cache folder on this system"));
    return Paths{std::move(*data), std::move(*cache)};
}

quorvant_core::Result<void, Error> write_atomic(const fs::path& target,
                                                std::span<const std::uint8_t> bytes) {
    detail::FileCalls calls;
    return detail::write_atomic_with(calls, target, bytes);
}

namespace detail {

int FileCalls::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
ssize_t FileCalls::write(int fd, const void* buf, std::size_t size) {
    return ::write(fd, buf, size);
}
int FileCalls::fsync(int fd) {
    return ::fsync(fd);
}
int FileCalls::rename(const char* from, const char* to) {
    return ::rename(from, to);
}
bool FileCalls::entropy(void* out, std::size_t size) {
    return ::getentropy(out, size) == 0;
}

quorvant_core::Result<void, Error> write_atomic_with(FileCalls& calls, const fs::path& target,
                                                     std::span<const std::uint8_t> bytes) {
    const auto parts = split(target);
    if (!parts) return std::unexpected(Error("no parent folder"));
    const fs::path& parent = parts->first;

    std::error_code ec;
    if (!parent.empty()) {
        fs::create_directories(parent, ec);
        if (ec) {
            return std::unexpected(
                fmt::format("couldn't create {} ({})", shown(parent), ec.message()));
        }
    }

    fs::path folder = parent;
    if (!folder.is_absolute()) {
        folder = fs::current_path(ec) / parent;
        if (ec) {
            return std::unexpected(fmt::format("couldn't create a temporary file in {} ({})",
                                               shown(parent), ec.message()));
        }
    }
    Names names(calls);
    fs::path temp;
    int fd = -1;
    for (int attempt = 1; fd < 0; ++attempt) {
        if (attempt > kMaxAttempts) {
            return std::unexpected(
                fmt::format("couldn't create a temporary file in {} (too many temporary files "
                            "exist)",
                            shown(folder)));
        }
        if (attempt == kAttemptsBeforeReseed + 1) names.reseed();
        temp = folder / names.next();
        fd = calls.open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST && errno != EADDRINUSE) {
            return std::unexpected(fmt::format("couldn't create a temporary file in {} ({})",
                                               shown(folder), os_text(errno)));
        }
    }

    // Every failure from here on removes the temporary file.
    auto fail = [&](std::string message) -> quorvant_core::Result<void, Error> {
        ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(std::move(message));
    };

    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t piece = std::min(bytes.size() - done, kMaxWrite);
        const ssize_t n = calls.write(fd, bytes.data() + done, piece);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string why = n == 0 ? "failed to write whole buffer" : os_text(errno);
            return fail(fmt::format("couldn't write {} ({})", shown(temp), why));
        }
        done += static_cast<std::size_t>(n);
    }

    for (;;) {
        if (calls.fsync(fd) == 0) break;
        if (errno == EINTR) continue;
        return fail(fmt::format("couldn't sync {} ({})", shown(temp), os_text(errno)));
    }

    if (calls.rename(temp.c_str(), target.c_str()) != 0) {
        return fail(fmt::format("couldn't replace {} ({})", shown(target), os_text(errno)));
    }
    sync_folder(calls, folder);
    ::close(fd);
    return {};
}

} // namespace detail

} // namespace morvo_update::paths
