#include "quorvant_core/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace quorvant_core::log {
namespace {

struct Rule {
    std::string pattern;  // "" for the default
    int level;            // 0 = off
};

struct Filter {
    int default_level = static_cast<int>(Level::Warn);
    std::vector<Rule> rules;
};

struct State {
    std::shared_mutex filter_mutex;
    Filter filter;
    // The most verbose level any rule allows: a cheap first test.
    std::atomic<int> max_level{static_cast<int>(Level::Info)};
    std::mutex sink_mutex;
    std::vector<std::pair<int, Sink>> sinks;
    int next_id = 1;
    bool stderr_sink = true;
};

State& state() {
    static State* s = [] {
        auto* st = new State();  // never destroyed: threads may log during exit
        Filter f;
        f.rules.push_back({"quorvant*", static_cast<int>(Level::Info)});
        st->filter = f;
        return st;
    }();
    return *s;
}

std::optional<int> parse_level(std::string_view s) {
    std::string lower(s);
    for (auto& c : lower) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    if (lower == "off") return 0;
    if (lower == "error") return 1;
    if (lower == "warn" || lower == "warning") return 2;
    if (lower == "info") return 3;
    if (lower == "debug") return 4;
    if (lower == "trace") return 5;
    return std::nullopt;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool matches(std::string_view pattern, std::string_view target) {
    if (!pattern.empty() && pattern.back() == '*') {
        return target.starts_with(pattern.substr(0, pattern.size() - 1));
    }
    if (target == pattern) return true;
    return target.size() > pattern.size() + 1 && target.starts_with(pattern) &&
           target.substr(pattern.size(), 2) == "::";
}

int level_for(const Filter& f, std::string_view target) {
    int level = f.default_level;
    size_t best = 0;
    bool found = false;
    for (const auto& r : f.rules) {
        if (matches(r.pattern, target) && (!found || r.pattern.size() > best)) {
            best = r.pattern.size();
            level = r.level;
            found = true;
        }
    }
    return level;
}

thread_local std::string t_thread_name;
std::atomic<bool> g_main_named{false};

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

bool set_filter(std::string_view spec) {
    Filter f;
    f.default_level = static_cast<int>(Level::Warn);
    bool ok = true;
    while (!spec.empty()) {
        auto comma = spec.find(',');
        auto entry = trim(spec.substr(0, comma));
        spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
        if (entry.empty()) continue;
        auto eq = entry.find('=');
        if (eq == std::string_view::npos) {
            if (auto l = parse_level(entry)) {
                f.default_level = *l;
            } else {
                // A bare target turns it on at every level.
                f.rules.push_back({std::string(entry), static_cast<int>(Level::Trace)});
            }
            continue;
        }
        auto l = parse_level(trim(entry.substr(eq + 1)));
        if (!l) {
            ok = false;
            continue;
        }
        f.rules.push_back({std::string(trim(entry.substr(0, eq))), *l});
    }
    int max = f.default_level;
    for (const auto& r : f.rules) max = std::max(max, r.level);
    auto& s = state();
    std::unique_lock lock(s.filter_mutex);
    s.filter = std::move(f);
    s.max_level.store(max, std::memory_order_relaxed);
    return ok;
}

bool enabled(Level level, std::string_view target) {
    auto& s = state();
    int l = static_cast<int>(level);
    if (l > s.max_level.load(std::memory_order_relaxed)) return false;
    std::shared_lock lock(s.filter_mutex);
    return l <= level_for(s.filter, target);
}

void set_thread_name(std::string name) { t_thread_name = std::move(name); }

std::string_view thread_name() {
    if (t_thread_name.empty()) {
        bool expected = false;
        t_thread_name = g_main_named.compare_exchange_strong(expected, true) ? "main" : "thread";
    }
    return t_thread_name;
}

std::string format_line(const Record& r) {
    std::time_t secs = static_cast<std::time_t>(r.unix_ms / 1000);
    auto ms = static_cast<int>(r.unix_ms % 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z {:<5} [{}] {}: {}",
                       tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                       tm.tm_sec, ms, level_name(r.level), r.thread, r.target, r.message);
}

void write(Level level, std::string_view target, std::string message) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    Record rec{level, target, thread_name(), message,
               std::chrono::duration_cast<std::chrono::milliseconds>(now).count()};
    auto& s = state();
    std::lock_guard lock(s.sink_mutex);
    if (s.stderr_sink) {
        auto line = format_line(rec);
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    for (auto& [id, sink] : s.sinks) sink(rec);
}

int add_sink(Sink sink) {
    auto& s = state();
    std::lock_guard lock(s.sink_mutex);
    int id = s.next_id++;
    s.sinks.emplace_back(id, std::move(sink));
    return id;
}

void remove_sink(int id) {
    auto& s = state();
    std::lock_guard lock(s.sink_mutex);
    std::erase_if(s.sinks, [id](const auto& p) { return p.first == id; });
}

void set_stderr_sink(bool on) {
    auto& s = state();
    std::lock_guard lock(s.sink_mutex);
    s.stderr_sink = on;
}

struct Capture::State {
    std::mutex mutex;
    std::vector<Line> lines;
};

Capture::Capture() : state_(new State()) {
    id_ = add_sink([st = state_](const Record& r) {
        std::lock_guard lock(st->mutex);
        st->lines.push_back({r.level, std::string(r.target), std::string(r.message)});
    });
}

Capture::~Capture() {
    remove_sink(id_);
    delete state_;
}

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
