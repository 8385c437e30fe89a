/*
 * Decides once per process whether settings live beside the program and, if so, in which folder.
 * current() passes the program's own folder to resolve(), which looks for the marker, creates the
 * data folder and tries a write in it. The outcome has three forms: no marker leaves both fields
 * empty, a usable folder sets data, and a failed step sets unwritable with the reason. The first
 * call of current() logs the last two forms.
 */
#include "quorvant_ui/platform/portable.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_platform/portable.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

namespace quorvant_ui::platform::portable {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPortableLog = "quorvant_ui::platform::portable";
constexpr const char* kAppName = "Quorvant";

std::string shown(const fs::path& p) { return quorvant_core::utf8::lossy(p.native()); }

// Makes the folder and its missing parents with mode 0777 (the umask applies); the system's
// text on failure. An existing folder is fine; anything else in its place is not.
std::optional<std::string> make_folders(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return ec.message();
    return std::nullopt;
}

// create_directories also succeeds on an existing folder the user can't write to, so creating a
// file is the real test. O_NOFOLLOW makes a symbolic link under that name fail instead of
// truncating its target.
std::optional<std::string> write_test(const fs::path& dir) {
    const fs::path test = dir / ".write-test";
    const int fd = ::open(test.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                          0666);
    if (fd < 0) return std::string(std::strerror(errno));
    ::close(fd);
    ::unlink(test.c_str());  // a file left behind does no harm
    return std::nullopt;
}

}  // namespace

std::string Unwritable::message() const {
    return fmt::format(
        "portable mode is off: {} was found, but {} can't be written ({}); settings are kept in "
        "the user folder instead",
        shown(marker), shown(data), error);
}

std::optional<fs::path> find_marker(const fs::path& folder) {
    return quorvant_platform::portable::find_marker(folder, kAppName);
}

// Without a program folder or a marker nothing is created on disk. The write test is skipped when
// making the folder already failed, so the first error is the one reported.
Portable resolve(const std::optional<fs::path>& program_folder) {
    Portable out;
    if (!program_folder) return out;
    auto marker = find_marker(*program_folder);
    if (!marker) return out;
    const fs::path data = *program_folder / quorvant_platform::portable::data_folder_name(kAppName);
    auto failure = make_folders(data);
    if (!failure) failure = write_test(data);
    if (failure) {
        out.unwritable = Unwritable{*marker, data, *failure};
    } else {
        out.data = data;
    }
    return out;
}

std::optional<fs::path> program_folder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty() || !exe.has_parent_path()) return std::nullopt;
    return exe.parent_path();
}

// The reference stays valid for the whole process, and a marker added or removed later has no
// effect until the next start.
const Portable& current() {
    static std::once_flag once;
    static Portable value;
    std::call_once(once, [] {
        value = resolve(program_folder());
        if (value.data) {
            QV_LOG_INFO(kPortableLog, "portable mode: settings are kept in {}", shown(*value.data));
        } else if (value.unwritable) {
            QV_LOG_WARN(kPortableLog, "{}", value.unwritable->message());
        }
    });
    return value;
}

}  // namespace quorvant_ui::platform::portable
