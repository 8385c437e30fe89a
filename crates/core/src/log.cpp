#include "quorvant_core/log.hpp"

#include "quorvant_core/utf8.hpp"

#include <fmt/format.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace quorvant_core::log {
namespace {

// 0 means "off" and is a valid answer, distinct from nullopt for a word that is no level. Only
// ASCII letters are folded, so the locale has no say.
std::optional<int> parse_level(std::string_view s) {
    std::string lower(s);
    for (auto& c : lower) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    if (lower == "off") return 0;
    if (lower == "error") return 1;
    if (lower == "warn") return 2;
    if (lower == "info") return 3;
    if (lower == "debug") return 4;
    if (lower == "trace") return 5;
    return std::nullopt;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// The pattern "quorvant_cos" matches itself and "quorvant_cos::document" but not
// "quorvant_cosmos", since "::" must follow. A lone "*" leaves an empty prefix and matches every
// target.
bool matches(std::string_view pattern, std::string_view target) {
    if (!pattern.empty() && pattern.back() == '*') {
        return target.starts_with(pattern.substr(0, pattern.size() - 1));
    }
    if (target == pattern) return true;
    return target.size() > pattern.size() + 1 && target.starts_with(pattern) &&
           target.substr(pattern.size(), 2) == "::";
}

// The stand-in behind the facade until the process logger is registered: the same filter
// rules, lines echoed to standard error.
struct StandIn {
    std::shared_mutex filter_mutex;
    Filter filter = Filter::parse(kDefaultFilter);
    std::atomic<bool> echo{true};
};

struct State {
    std::atomic<Logger*> logger{nullptr};
    std::once_flag logger_once;
    StandIn stand_in;
    std::mutex sink_mutex;
    std::vector<std::pair<int, Sink>> sinks;
    // Mirrors whether `sinks` is non-empty, so that `write` can skip `sink_mutex` when nobody
    // listens. It is changed only with that mutex held.
    std::atomic<bool> have_sinks{false};
    int next_id = 1;
    std::mutex stderr_mutex;
};

State& state() {
    static State* s = new State();  // never destroyed: threads may log during exit
    return *s;
}

thread_local std::string t_thread_name;

// On Linux the main thread's kernel id equals the process id.
bool is_main_thread() { return syscall(SYS_gettid) == getpid(); }

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    return "?";
}

// "warn,quorvant*=info" gives default level 2 and one directive at level 3. A piece without '='
// that is no level name becomes a directive at trace, so a misspelt level is taken for a target.
Filter Filter::parse(std::string_view text) {
    Filter f;
    while (!text.empty()) {
        auto comma = text.find(',');
        auto piece = trim(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        if (piece.empty()) continue;
        auto eq = piece.find('=');
        if (eq == std::string_view::npos) {
            if (auto l = parse_level(piece)) {
                f.default_level = *l;
            } else {
                f.directives.push_back({std::string(piece), static_cast<int>(Level::Trace)});
            }
            continue;
        }
        auto pattern = trim(piece.substr(0, eq));
        auto l = parse_level(trim(piece.substr(eq + 1)));
        if (!pattern.empty() && l) f.directives.push_back({std::string(pattern), *l});
    }
    return f;
}

int Filter::level_for(std::string_view target) const {
    const Directive* best = nullptr;
    for (const auto& d : directives) {
        // `>=` lets a later directive replace an equally long one. The length includes a trailing
        // '*', so for the target "quorvant" the pattern "quorvant*" beats "quorvant".
        if (matches(d.pattern, target) && (!best || d.pattern.size() >= best->pattern.size())) {
            best = &d;
        }
    }
    return best ? best->level : default_level;
}

// Serves as the cheap gate in `may_log`, so it must not be lower than any directive: a record
// above it is dropped before its target is looked at.
int Filter::max_level() const {
    int max = default_level;
    for (const auto& d : directives) max = std::max(max, d.level);
    return max;
}

std::string filter_text_from_env() {
    const char* v = std::getenv(kFilterVariable);
    if (!v) return std::string(kDefaultFilter);
    std::string_view text(v);
    if (!utf8::is_valid(text) || trim(text).empty()) return std::string(kDefaultFilter);
    return std::string(text);
}

bool set_logger(Logger* logger, int max_level) {
    auto& s = state();
    bool done = false;
    std::call_once(s.logger_once, [&] {
        // The release store pairs with the acquire loads elsewhere: a thread that sees the pointer
        // also sees the logger fully built.
        s.logger.store(logger, std::memory_order_release);
        detail::g_max_level.store(max_level, std::memory_order_relaxed);
        done = true;
    });
    return done;
}

bool has_logger() { return state().logger.load(std::memory_order_acquire) != nullptr; }

bool set_filter(std::string_view spec) {
    auto f = Filter::parse(spec);
    // Report pieces that were ignored: a pattern=level piece whose halves did not read.
    bool ok = true;
    // Splits the text as `Filter::parse` does, because the parsed filter keeps no trace of the
    // pieces it dropped.
    for (std::string_view rest = spec; !rest.empty();) {
        auto comma = rest.find(',');
        auto piece = trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        auto eq = piece.find('=');
        if (eq != std::string_view::npos &&
            (trim(piece.substr(0, eq)).empty() || !parse_level(trim(piece.substr(eq + 1))))) {
            ok = false;
        }
    }
    auto& s = state();
    // Once a logger is registered, the maximum level belongs to it and is left alone.
    if (!s.logger.load(std::memory_order_acquire)) {
        detail::g_max_level.store(f.max_level(), std::memory_order_relaxed);
    }
    std::unique_lock lock(s.stand_in.filter_mutex);
    s.stand_in.filter = std::move(f);
    return ok;
}

bool enabled(Level level, std::string_view target) {
    if (!may_log(level)) return false;
    auto& s = state();
    if (auto* logger = s.logger.load(std::memory_order_acquire)) {
        return logger->enabled(level, target);
    }
    std::shared_lock lock(s.stand_in.filter_mutex);
    return s.stand_in.filter.enabled(level, target);
}

void set_thread_name(std::string name) { t_thread_name = std::move(name); }

// The view points into the calling thread's own string, so it lasts only until that thread is
// renamed or ends.
std::string_view thread_name() {
    if (!t_thread_name.empty()) return t_thread_name;
    return is_main_thread() ? "main" : "?";
}

Record make_record(Level level, std::string_view target, std::string_view message) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return Record{level, target, thread_name(), message,
                  std::chrono::duration_cast<std::chrono::milliseconds>(now).count()};
}

std::string format_line(const Record& r) {
    // 1500 ms splits into second 1 and 500 ms.
    long long ms_total = r.unix_ms < 0 ? 0 : r.unix_ms;
    std::time_t secs = static_cast<std::time_t>(ms_total / 1000);
    auto ms = static_cast<int>(ms_total % 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    std::string_view message = r.message;
    if (message.ends_with('\n')) message.remove_suffix(1);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z {:<5} [{}] {}: {}",
                       tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                       tm.tm_sec, ms, level_name(r.level), r.thread, r.target, message);
}

void write_stderr(std::string_view bytes) {
    auto& s = state();
    std::lock_guard lock(s.stderr_mutex);
    // A write may take only part of the bytes, so the loop goes on with the rest; the lock is held
    // throughout to keep the line in one piece.
    while (!bytes.empty()) {
        auto n = ::write(2, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void write(Level level, std::string_view target, std::string message) {
    // The record only borrows the target and message, so a logger or sink that keeps them past the
    // call must copy them.
    auto rec = make_record(level, target, message);
    auto& s = state();
    if (auto* logger = s.logger.load(std::memory_order_acquire)) {
        logger->log(rec);
    } else if (s.stand_in.echo.load(std::memory_order_relaxed)) {
        auto line = format_line(rec);
        line.push_back('\n');
        write_stderr(line);
    }
    if (s.have_sinks.load(std::memory_order_acquire)) {
        // Sinks run with this mutex held, so a sink must not log, add or remove sinks itself.
        std::lock_guard lock(s.sink_mutex);
        for (auto& [id, sink] : s.sinks) sink(rec);
    }
}

int add_sink(Sink sink) {
    auto& s = state();
    std::lock_guard lock(s.sink_mutex);
    // Ids only count up, so that of a removed sink is not given out again.
    int id = s.next_id++;
    s.sinks.emplace_back(id, std::move(sink));
    s.have_sinks.store(true, std::memory_order_release);
    return id;
}

void remove_sink(int id) {
    auto& s = state();
    std::lock_guard lock(s.sink_mutex);
    std::erase_if(s.sinks, [id](const auto& p) { return p.first == id; });
    s.have_sinks.store(!s.sinks.empty(), std::memory_order_release);
}

void set_stderr_sink(bool on) { state().stand_in.echo.store(on, std::memory_order_relaxed); }

struct Capture::State {
    std::mutex mutex;
    std::vector<Line> lines;
};

Capture::Capture() : state_(new State()) {
    id_ = add_sink([st = state_](const Record& r) {
        std::lock_guard lock(st->mutex);
        // Copies the texts, since the record's views end with the `write` call.
        st->lines.push_back({r.level, std::string(r.target), std::string(r.message)});
    });
}

Capture::~Capture() {
    // Must come before the delete: `remove_sink` waits for `sink_mutex`, so no sink call can still
    // be using the state afterwards.
    remove_sink(id_);
    delete state_;
}

// Returns a copy taken under the lock, so callers can walk it while other threads go on logging.
std::vector<Capture::Line> Capture::lines() const {
    std::lock_guard lock(state_->mutex);
    return state_->lines;
}

std::vector<std::string> Capture::messages() const {
    std::vector<std::string> out;
    for (auto& l : lines()) out.push_back(l.message);
    return out;
}

bool Capture::contains(std::string_view part) const {
    for (auto& l : lines()) {
        if (l.message.find(part) != std::string::npos) return true;
    }
    return false;
}

}  // namespace quorvant_core::log
