#pragma once
// Logging facade. A record has a level and a target (the module path of the code that logs,
// e.g. "quorvant_cos::document"). A filter of a default level plus (target pattern, level)
// pairs decides what is kept. The process logger behind the facade (the executable installs
// its own, with the log file) receives kept records; without one, kept records are echoed to
// standard error. Test sinks see every kept record too.
//
//   QV_LOG_WARN("quorvant_cos::document", "object {} is damaged", num);

#include <fmt/core.h>

#include <atomic>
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

// A parsed filter text: comma-separated pieces, each a level name ("warn", the default level;
// a later one wins), pattern=level ("quorvant*=info", "quorvant_cos::document=debug"), or a bare
// target, which turns that target on at trace. A pattern ending in "*" matches targets that
// start with the rest; otherwise the exact target or the target followed by "::". The longest
// matching pattern wins, the later one among equally long ones. Level names are off, error,
// warn, info, debug and trace in any case; pieces that cannot be read are ignored. With no level
// named the default is error.
struct Filter {
    struct Directive {
        std::string pattern;
        int level;  // 0 = off, else a Level
    };
    int default_level = static_cast<int>(Level::Error);
    std::vector<Directive> directives;

    static Filter parse(std::string_view text);
    // The level filter (0 = off) that decides for `target`.
    int level_for(std::string_view target) const;
    bool enabled(Level level, std::string_view target) const {
        return static_cast<int>(level) <= level_for(target);
    }
    // The most permissive level of the default and every directive.
    int max_level() const;
};
inline constexpr std::string_view kDefaultFilter = "warn,quorvant*=info";
inline constexpr const char* kFilterVariable = "QUORVANT_LOG";
// The filter text of the process: QUORVANT_LOG, or kDefaultFilter when it is unset, not valid
// UTF-8 or only white space.
std::string filter_text_from_env();

// The process logger: decides and writes kept records. Called from any thread.
class Logger {
public:
    virtual ~Logger() = default;
    virtual bool enabled(Level level, std::string_view target) const = 0;
    virtual void log(const Record& record) = 0;
};

// Registers the process logger, which must live to the end of the process, and sets the
// facade's maximum level so that records above it are never formatted. Only the first call
// has an effect; returns whether this one did.
bool set_logger(Logger* logger, int max_level);
bool has_logger();

// Replaces the filter of the built-in stand-in used while no process logger is registered
// (tests, tools). Returns false when some piece could not be read.
bool set_filter(std::string_view spec);

namespace detail {
inline std::atomic<int> g_max_level{static_cast<int>(Level::Info)};
}

// Cheap first test: a record above every filter's level costs one relaxed load.
inline bool may_log(Level level) {
    return static_cast<int>(level) <= detail::g_max_level.load(std::memory_order_relaxed);
}
bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string message);

// A record stamped with the current time and the calling thread's name.
Record make_record(Level level, std::string_view target, std::string_view message);

// One line as the log file shows it, without the final line feed:
// "2026-01-02T03:04:05.678Z INFO  [main] quorvant_cos: message". One trailing line feed of the
// message is dropped; a time before 1970 shows as the epoch.
std::string format_line(const Record& record);

// Writes the bytes to standard error whole, under the process's standard-error lock, so that
// lines from several threads do not mix. Errors are ignored.
void write_stderr(std::string_view bytes);

// Sinks receive every kept record, in order, from any thread (calls are serialised).
using Sink = std::function<void(const Record&)>;
int add_sink(Sink sink);      // returns an id for remove_sink
void remove_sink(int id);
// The stand-in's echo of kept records to standard error; on by default.
void set_stderr_sink(bool on);

// The name shown in square brackets for records of the calling thread: the name it was given,
// else "main" for the process's main thread and "?" for any other. Linux limits kernel thread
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
        if (::quorvant_core::log::may_log(level) &&                                  \
            ::quorvant_core::log::enabled(level, target))                            \
            ::quorvant_core::log::write(level, target, ::fmt::format(__VA_ARGS__));  \
    } while (0)
#define QV_LOG_ERROR(target, ...) QV_LOG(::quorvant_core::log::Level::Error, target, __VA_ARGS__)
#define QV_LOG_WARN(target, ...) QV_LOG(::quorvant_core::log::Level::Warn, target, __VA_ARGS__)
#define QV_LOG_INFO(target, ...) QV_LOG(::quorvant_core::log::Level::Info, target, __VA_ARGS__)
#define QV_LOG_DEBUG(target, ...) QV_LOG(::quorvant_core::log::Level::Debug, target, __VA_ARGS__)
#define QV_LOG_TRACE(target, ...) QV_LOG(::quorvant_core::log::Level::Trace, target, __VA_ARGS__)
