/*
 * Holds log lines in memory until a settings folder is known, then writes them to a size-limited
 * file there. AppLogger::log filters and formats a record, echoes it if asked, and then, under the
 * mutex, either queues the line in the sink or appends it to the file. open_file shifts the
 * earlier logs, opens a new one and empties the queue into it. install creates the process-wide
 * logger once and registers it with the core log.
 */
#include "quorvant/logging.hpp"

#include "quorvant_core/utf8.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include "quorvant_engine/build_info.hpp"

namespace quorvant::logging {
namespace {

namespace log = quorvant_core::log;

// A write may take only part of the bytes, so the loop drops that part and goes on: if 60 of 100
// bytes are accepted, 40 remain for the next round.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        auto n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // any other error, or nothing accepted: give up on the line
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string line_of(const log::Record& record) {
    auto line = log::format_line(record);
    line.push_back('\n');
    return line;
}

// Renames `from` to `to`; a missing `from` is no error.
bool rotate(const std::filesystem::path& from, const std::filesystem::path& to,
            std::string& error) {
    // errno is read only after a failed rename, and a missing source counts as success so that a
    // first start, with nothing to shift, still gets a log file.
    if (::rename(from.c_str(), to.c_str()) == 0 || errno == ENOENT) return true;
    error = std::strerror(errno);
    return false;
}

AppLogger* g_logger = nullptr;
std::once_flag g_once;

}  // namespace

Sink::~Sink() {
    if (file >= 0) ::close(file);
}

void Sink::append(std::string_view line) {
    if (stopped || file < 0) return;
    std::uint64_t len = line.size();
    // The first test keeps written + len from wrapping around. With a limit of 100 and 90 written,
    // a line of 10 still fits and one of 11 ends the file.
    bool over = len > std::numeric_limits<std::uint64_t>::max() - written || written + len > limit;
    if (over) {
        // The notice is written past the limit, and stopped makes it the last line even if a
        // later, shorter line would have fitted.
        stopped = true;
        write_all(file, fmt::format("log file reached {} bytes; later records go to standard "
                                    "error only\n",
                                    limit));
        return;
    }
    written += len;
    write_all(file, line);
}

AppLogger::AppLogger(log::Filter filter, bool echo) : filter_(std::move(filter)), echo_(echo) {}

bool AppLogger::enabled(log::Level level, std::string_view target) const {
    return filter_.enabled(level, target);
}

void AppLogger::log(const log::Record& record) {
    if (!enabled(record.level, record.target)) return;
    auto line = line_of(record);  // formatted outside the lock
    if (echo_) log::write_stderr(line);
    // The lock covers both the choice and the write, so no line can join the queue after open_file
    // has emptied it.
    std::lock_guard lock(mutex_);
    if (sink_.file < 0) {
        // A full queue keeps the earliest lines and only counts the later ones; the count stays at
        // its maximum instead of wrapping to 0.
        if (sink_.pending.size() < kPendingLines) {
            sink_.pending.push_back(std::move(line));
        } else if (sink_.dropped < std::numeric_limits<std::uint64_t>::max()) {
            ++sink_.dropped;
        }
    } else {
        sink_.append(line);
    }
}

void AppLogger::log(log::Level level, std::string_view target, std::string_view message) {
    if (!enabled(level, target)) return;
    log(log::make_record(level, target, message));
}

void AppLogger::open_file(const std::filesystem::path& settings_dir) {
    namespace fs = std::filesystem;
    const fs::path logs = settings_dir / "logs";
    const fs::path current = logs / "quorvant.log";
    std::string error;
    std::error_code ec;
    fs::create_directories(logs, ec);  // 0777 before the process mask
    int fd = -1;
    // The older log moves first, replacing quorvant.2.log; in the other order the current log
    // would overwrite quorvant.1.log before it was kept.
    if (ec) {
        error = ec.message();
    } else if (rotate(logs / "quorvant.1.log", logs / "quorvant.2.log", error) &&
               rotate(current, logs / "quorvant.1.log", error)) {
        fd = ::open(current.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) error = std::strerror(errno);
    }
    if (fd < 0) {
        log(log::Level::Warn, "quorvant",
            fmt::format("no log file: {}: {}", quorvant_core::utf8::lossy(logs.native()), error));
        return;
    }
    {
        // This scope releases mutex_ before log() below takes it again.
        std::lock_guard lock(mutex_);
        if (sink_.file >= 0) ::close(sink_.file);
        // Set before the loop, because Sink::append discards lines while file is negative.
        sink_.file = fd;
        for (const auto& line : sink_.pending) sink_.append(line);
        sink_.pending.clear();
        sink_.pending.shrink_to_fit();
        if (sink_.dropped > 0) {
            sink_.append(fmt::format(
                "{} earlier log lines were dropped before the log file was opened\n",
                sink_.dropped));
            sink_.dropped = 0;
        }
    }
    log(log::Level::Info, "quorvant",
        fmt::format("Quorvant {}, log file {}", version(),
                    quorvant_core::utf8::lossy(current.native())));
}

AppLogger& install() {
    std::call_once(g_once, [] {
        auto filter = log::Filter::parse(log::filter_text_from_env());
        // Read before the filter is moved into the logger.
        int max = filter.max_level();
        g_logger = new AppLogger(std::move(filter));  // lives to the end of the process
        log::set_logger(g_logger, max);
    });
    return *g_logger;
}

AppLogger* installed() { return g_logger; }

std::string version() { return std::string(quorvant_engine::build_info::version); }

}  // namespace quorvant::logging
