#pragma once
// Logging facade. A record has a level and a target (the module path of the code that logs,
// e.g. "quorvant_cos::document"). A filter of a default level plus (target pattern, level)
// pairs decides what is kept; sinks receive kept records.
//
//   QV_LOG_WARN("quorvant_cos::document", "object {} is damaged", num);

#include <fmt/core.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_core::log {

enum class Level : int { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

struct Record {
    Level level;
    std::string_view target;
    std::string_view thread;
    std::string_view message;
    long long unix_ms;  // wall-clock time of the record
};

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

// Filter text: comma-separated entries, each a level ("warn") or pattern=level
// ("quorvant*=info", "quorvant_cos::document=debug"). A pattern ending in "*" matches targets
// that start with the rest; otherwise the exact target or the target followed by "::". The
// longest matching pattern wins. "off" turns a target (or everything) off. Unknown entries are
// ignored. Returns false when some entry could not be read.
bool set_filter(std::string_view spec);
inline constexpr std::string_view kDefaultFilter = "warn,quorvant*=info";

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string message);

// One line as the log file shows it:
// "2026-01-02T03:04:05.678Z INFO  [main] quorvant_cos: message"
std::string format_line(const Record& record);

// Sinks receive every kept record, in order, from any thread (calls are serialised).
using Sink = std::function<void(const Record&)>;
int add_sink(Sink sink);      // returns an id for remove_sink
void remove_sink(int id);
// The default sink writes formatted lines to standard error; on by default.
void set_stderr_sink(bool on);

// The name shown in square brackets for records of the calling thread ("main" by default for
// the first thread that logs without a name, "thread" otherwise). Linux limits kernel thread
// names to 15 bytes, so the full name lives here.
void set_thread_name(std::string name);
std::string_view thread_name();

// Collects records while alive; for tests.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    struct Line {
        Level level;
        std::string target;
        std::string message;
    };
    std::vector<Line> lines() const;
    std::vector<std::string> messages() const;
    bool contains(std::string_view message_part) const;

private:
    struct State;
    State* state_;
    int id_;
};

}  // namespace quorvant_core::log

#define QV_LOG(level, target, ...)                                                   \
    do {                                                                             \
        if (::quorvant_core::log::enabled(level, target))                            \
            ::quorvant_core::log::write(level, target, ::fmt::format(__VA_ARGS__));  \
    } while (0)
#define QV_LOG_ERROR(target, ...) QV_LOG(::quorvant_core::log::Level::Error, target, __VA_ARGS__)
#define QV_LOG_WARN(target, ...) QV_LOG(::quorvant_core::log::Level::Warn, target, __VA_ARGS__)
#define QV_LOG_INFO(target, ...) QV_LOG(::quorvant_core::log::Level::Info, target, __VA_ARGS__)
#define QV_LOG_DEBUG(target, ...) QV_LOG(::quorvant_core::log::Level::Debug, target, __VA_ARGS__)
#define QV_LOG_TRACE(target, ...) QV_LOG(::quorvant_core::log::Level::Trace, target, __VA_ARGS__)
