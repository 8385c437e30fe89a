#pragma once
// The process logger behind the logging facade: filters records, echoes each line to standard
// error and writes it to "quorvant.log" in the settings folder's "logs" folder. Lines logged
// before the file opens wait in memory (at most 512); the file is rotated at each start and
// stops growing at 16 MiB.

#include "quorvant_core/log.hpp"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant::logging {

inline constexpr std::size_t kPendingLines = 512;
inline constexpr std::uint64_t kFileLimit = 16'777'216;

// Where lines go; lives under the logger's sink lock.
struct Sink {
    std::vector<std::string> pending;  // complete lines, each ending in a line feed
    std::uint64_t dropped = 0;         // lines not kept because `pending` was full
    std::uint64_t written = 0;         // bytes written to the file in this run
    std::uint64_t limit = kFileLimit;
    int file = -1;                     // the open log file's descriptor, or -1
    bool stopped = false;              // set once `limit` was reached

    Sink() = default;
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    ~Sink();

    // Writes one line to the file within the limit. A line that would pass the limit is
    // replaced by the note that the file reached it, and nothing later reaches the file.
    void append(std::string_view line);
};

class AppLogger final : public quorvant_core::log::Logger {
public:
    // `echo` is always on in the program; tests turn it off to keep their output readable.
    explicit AppLogger(quorvant_core::log::Filter filter, bool echo = true);

    bool enabled(quorvant_core::log::Level level, std::string_view target) const override;
    void log(const quorvant_core::log::Record& record) override;
    // Logs a record of the calling thread through this logger's filter.
    void log(quorvant_core::log::Level level, std::string_view target, std::string_view message);

    // Rotates and opens "<settings>/logs/quorvant.log", writes the waiting lines, the note of
    // dropped lines and the version line. On failure only the "no log file" warning is logged.
    void open_file(const std::filesystem::path& settings_dir);

    const quorvant_core::log::Filter& filter() const { return filter_; }
    // Runs fn(Sink&) under the sink lock; for tests.
    template <class Fn>
    decltype(auto) with_sink(Fn&& fn) {
        std::lock_guard lock(mutex_);
        return fn(sink_);
    }

private:
    quorvant_core::log::Filter filter_;
    bool echo_;
    mutable std::mutex mutex_;
    Sink sink_;
};

// Installs the process logger from QUORVANT_LOG once and registers it behind the facade;
// later calls return the same logger.
AppLogger& install();
// The installed logger, or nullptr before install.
AppLogger* installed();

// The program's version text.
std::string version();

}  // namespace quorvant::logging
