#include "quorvant_core/channel.hpp"
#include "quorvant_core/guarded.hpp"
#include "quorvant_core/loaded_library.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_core/processors.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_core/result.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <string>
#include <thread>
#include <vector>

namespace core_test {

namespace {

using quorvant_core::Result;

struct SmallError {
    int code;
};
struct BigError {
    int code;
    BigError(const SmallError& e) : code(e.code + 100) {}  // NOLINT: implicit on purpose
};

Result<int, SmallError> parse_digit(char c) {
    if (c < '0' || c > '9') return std::unexpected(SmallError{1});
    return c - '0';
}

Result<int, BigError> sum_digits(std::string_view s) {
    int total = 0;
    for (char c : s) total += QV_TRY(parse_digit(c));
    return total;
}

Result<void, SmallError> check(bool ok) {
    if (!ok) return std::unexpected(SmallError{7});
    return {};
}

Result<int, SmallError> checked_value(bool ok) {
    QV_TRY(check(ok));
    return 5;
}

TEST(Result, TryPropagatesAndConvertsErrors) {
    auto ok = sum_digits("123");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(*ok, 6);
    auto bad = sum_digits("1x3");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().code, 101);
    EXPECT_EQ(*checked_value(true), 5);
    EXPECT_EQ(checked_value(false).error().code, 7);
}

TEST(Log, FilterLongestPatternWins) {
    using quorvant_core::log::Level;
    namespace log = quorvant_core::log;
    struct Row {
        const char* filter;
        Level level;
        const char* target;
        bool enabled;
    };
    const Row rows[] = {
        {"warn,quorvant*=info", Level::Info, "quorvant_cos::document", true},
        {"warn,quorvant*=info", Level::Debug, "quorvant_cos", false},
        {"warn,quorvant*=info", Level::Info, "other", false},
        {"warn,quorvant*=info", Level::Warn, "other", true},
        {"info,quorvant_cos=debug", Level::Debug, "quorvant_cos::parser", true},
        {"info,quorvant_cos=debug", Level::Debug, "quorvant_cosx", false},
        {"trace,quorvant_cos::document=off", Level::Error, "quorvant_cos::document", false},
        {"error,quorvant*=info,quorvant_cos*=trace", Level::Trace, "quorvant_cos", true},
        {"error,quorvant*=info,quorvant_cos*=trace", Level::Debug, "quorvant_render", false},
        // No level named: the default is error.
        {"quorvant=debug", Level::Warn, "other", false},
        {"quorvant=debug", Level::Error, "other", true},
        {"quorvant=debug", Level::Debug, "quorvant::logging", true},
        // A bare word that is no level turns that target on at trace.
        {"debugging", Level::Trace, "debugging", true},
        {"debugging", Level::Warn, "other", false},
        // Empty pieces, spaces and unreadable pieces are skipped.
        {" warn, ,quorvant*=info,quorvant=loud,=debug", Level::Info, "quorvant", true},
        {" warn, ,quorvant*=info,quorvant=loud,=debug", Level::Info, "other", false},
        {"WARN,Quorvant_cos=DEBUG", Level::Debug, "Quorvant_cos", true},
        // quorvant_ui (11 bytes) beats quorvant* (9 bytes, "*" counted).
        {"trace,quorvant*=trace,quorvant_ui=warn", Level::Info, "quorvant_ui::dialogs", false},
        {"info,quorvant=debug", Level::Debug, "quorvant_ui", false},
        // Equally long: the later one wins.
        {"quorvant*=info,quorvant*=off", Level::Error, "quorvant_cos", false},
        {"quorvant*=off,quorvant*=info", Level::Info, "quorvant_cos", true},
        {"off", Level::Error, "quorvant", false},
        {"warn,error", Level::Warn, "x", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.filter) + " " + r.target);
        EXPECT_EQ(log::Filter::parse(r.filter).enabled(r.level, r.target), r.enabled);
        log::set_filter(r.filter);
        EXPECT_EQ(log::enabled(r.level, r.target), r.enabled);
    }
    log::set_filter(log::kDefaultFilter);
}

TEST(Log, FilterTextFromEnvironment) {
    namespace log = quorvant_core::log;
    struct Row {
        const char* value;  // nullptr: unset
        const char* text;
    };
    const Row rows[] = {
        {nullptr, "warn,quorvant*=info"},
        {"  \t ", "warn,quorvant*=info"},
        {"\xff\xfe", "warn,quorvant*=info"},
        {"debug", "debug"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value ? r.value : "(unset)");
        if (r.value) {
            setenv(log::kFilterVariable, r.value, 1);
        } else {
            unsetenv(log::kFilterVariable);
        }
        EXPECT_EQ(log::filter_text_from_env(), r.text);
    }
    unsetenv(log::kFilterVariable);
}

TEST(Log, CaptureAndLineFormat) {
    namespace log = quorvant_core::log;
    log::Capture capture;
    QV_LOG_WARN("quorvant_core::tests", "value {} of {}", 3, "x");
    EXPECT_TRUE(capture.contains("value 3 of x"));
    struct Row {
        long long unix_ms;
        const char* message;
        const char* line;
    };
    const Row rows[] = {
        {1767323045678, "hello", "2026-01-02T03:04:05.678Z INFO  [main] quorvant_cos: hello"},
        {1767323045678, "hello\n", "2026-01-02T03:04:05.678Z INFO  [main] quorvant_cos: hello"},
        {1767323045678, "hello\n\n",
         "2026-01-02T03:04:05.678Z INFO  [main] quorvant_cos: hello\n"},
        // Before 1970 the clock shows as the epoch, never as negative milliseconds.
        {-1500, "x", "1970-01-01T00:00:00.000Z INFO  [main] quorvant_cos: x"},
        // The fraction is cut, never carried into the seconds.
        {999, "x", "1970-01-01T00:00:00.999Z INFO  [main] quorvant_cos: x"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        log::Record rec{log::Level::Info, "quorvant_cos", "main", r.message, r.unix_ms};
        EXPECT_EQ(log::format_line(rec), r.line);
    }
}

TEST(Log, ThreadNamesByIdentity) {
    namespace log = quorvant_core::log;
    EXPECT_EQ(log::thread_name(), "main");
    std::string unnamed, named, long_name;
    std::thread([&] { unnamed = log::thread_name(); }).join();
    std::thread([&] {
        log::set_thread_name("quorvant-render-2");
        named = log::thread_name();
    }).join();
    // Longer than the 15 bytes Linux keeps for a kernel thread name: kept whole here.
    std::thread([&] {
        log::set_thread_name("quorvant-open-worker-of-files");
        long_name = log::thread_name();
    }).join();
    EXPECT_EQ(unnamed, "?");
    EXPECT_EQ(named, "quorvant-render-2");
    EXPECT_EQ(long_name, "quorvant-open-worker-of-files");
}

TEST(Utf8, ValidityAndReplacement) {
    namespace utf8 = quorvant_core::utf8;
    struct Row {
        const char* bytes;
        bool valid;
        const char* lossy;
    };
    const Row rows[] = {
        {"plain", true, "plain"},
        {"caf\xc3\xa9 \xe2\x80\xa6", true, "caf\xc3\xa9 \xe2\x80\xa6"},
        {"a\xff" "b", false, "a\xef\xbf\xbd" "b"},
        {"\xc0\xaf", false, "\xef\xbf\xbd\xef\xbf\xbd"},          // overlong
        {"\xed\xa0\x80", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
        {"\xe2\x80", false, "\xef\xbf\xbd"},                       // cut short: one mark
        {"\xf4\x90\x80\x80", false,
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // above U+10FFFF
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bytes);
        EXPECT_EQ(utf8::is_valid(r.bytes), r.valid);
        EXPECT_EQ(utf8::lossy(r.bytes), r.lossy);
    }
}

TEST(Channel, DeliversAcrossThreadsAndCloses) {
    quorvant_core::Channel<int> ch;
    std::thread producer([&] {
        for (int i = 0; i < 1000; ++i) ch.send(i);
        ch.close();
    });
    long sum = 0;
    while (auto v = ch.recv()) sum += *v;
    producer.join();
    EXPECT_EQ(sum, 999L * 1000 / 2);
    EXPECT_FALSE(ch.send(1));
}

// The count follows the affinity a thread is given, as `taskset` or a container's CPU set gives
// the process: each thread here confines itself before its first ask.
TEST(Processors, FollowTheThreadsAffinity) {
    cpu_set_t own;
    CPU_ZERO(&own);
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &own)) allowed.push_back(cpu);
    ASSERT_FALSE(allowed.empty());
    const auto confined_to = [&](std::size_t n) {
        unsigned counted = 0;
        int rc = -1;
        std::thread([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (std::size_t i = 0; i < n; ++i) CPU_SET(allowed[i], &set);
            rc = sched_setaffinity(0, sizeof set, &set);
            counted = quorvant_core::usable_processors();
            // Asked again, the thread keeps its answer.
            if (quorvant_core::usable_processors() != counted) counted = 0;
        }).join();
        EXPECT_EQ(rc, 0);
        return counted;
    };
    EXPECT_EQ(confined_to(1), 1u);
    if (allowed.size() >= 2) {
        EXPECT_EQ(confined_to(2), 2u);
    }
    EXPECT_EQ(confined_to(allowed.size()), allowed.size());
    // A thread left as it started counts the process's set, whatever the machine has online.
    unsigned unconfined = 0;
    std::thread([&] { unconfined = quorvant_core::usable_processors(); }).join();
    EXPECT_EQ(unconfined, allowed.size());
}

// A thread that gives way runs at the background nice value (or its own, when that is lower
// already), asked again it stays there, the threads it starts inherit it, and neither the
// thread that started it nor one started beside it is moved.
TEST(Processors, AThreadThatGivesWayAloneRunsBehindTheOthers) {
    const auto nice_of_this_thread = [] {
        errno = 0;
        const int n = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        EXPECT_EQ(errno, 0);
        return n;
    };
    const int base = nice_of_this_thread();
    const int expected = std::max(base, quorvant_core::kBackgroundNice);
    struct Seen {
        int after = 0, again = 0, child = 0;
    } seen;
    std::thread([&] {
        quorvant_core::give_way();
        seen.after = nice_of_this_thread();
        quorvant_core::give_way();
        seen.again = nice_of_this_thread();
        std::thread([&] { seen.child = nice_of_this_thread(); }).join();
    }).join();
    int beside = 0;
    std::thread([&] { beside = nice_of_this_thread(); }).join();
    EXPECT_EQ(seen.after, expected);
    EXPECT_EQ(seen.again, expected);
    EXPECT_EQ(seen.child, expected);
    EXPECT_EQ(beside, base);
    EXPECT_EQ(nice_of_this_thread(), base);
}

TEST(Guarded, WithLockReturnsValue) {
    quorvant_core::Guarded<std::vector<int>> g;
    g.with_lock([](auto& v) { v.push_back(4); });
    EXPECT_EQ(g.with_lock([](auto& v) { return v.size(); }), 1u);
}

// A library opened on first use is complete only when it was found and every call bound is
// there; a missing call or library leaves that call null (its users report the missing library
// instead of calling it).
TEST(LoadedLibrary, CompleteOnlyWithTheLibraryAndEveryCall) {
    using Strlen = std::size_t (*)(const char*);
    struct Row {
        const char* soname;
        const char* call;
        bool found;
    };
    const Row rows[] = {
        {"libc.so.6", "strlen", true},
        {"libc.so.6", "quorvant_no_such_call", false},
        {"libquorvant-no-such-library.so.0", "strlen", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.soname) + " " + r.call);
        quorvant_core::LoadedLibrary lib(r.soname);
        Strlen fn = nullptr;
        lib.bind(fn, r.call);
        EXPECT_EQ(lib.complete(), r.found);
        EXPECT_EQ(fn != nullptr, r.found);
        if (fn) {
            EXPECT_EQ(fn("four"), 4u);
        }
    }
    // An optional call leaves the answer as it was; a later missing one still spoils it.
    quorvant_core::LoadedLibrary lib("libc.so.6");
    Strlen fn = nullptr, missing = nullptr;
    lib.bind(fn, "strlen");
    lib.bind_optional(missing, "quorvant_no_such_call");
    EXPECT_TRUE(lib.complete());
    EXPECT_EQ(missing, nullptr);
    lib.bind(missing, "quorvant_no_such_call");
    EXPECT_FALSE(lib.complete());
}

}  // namespace

}  // namespace core_test
