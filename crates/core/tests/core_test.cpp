#include "quorvant_core/channel.hpp"
#include "quorvant_core/guarded.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_core/result.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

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
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.filter) + " " + r.target);
        log::set_filter(r.filter);
        EXPECT_EQ(log::enabled(r.level, r.target), r.enabled);
    }
    log::set_filter(log::kDefaultFilter);
}

TEST(Log, CaptureAndLineFormat) {
    namespace log = quorvant_core::log;
    log::Capture capture;
    QV_LOG_WARN("quorvant_core::tests", "value {} of {}", 3, "x");
    EXPECT_TRUE(capture.contains("value 3 of x"));
    log::Record r{log::Level::Info, "quorvant_cos", "main", "hello", 1767323045678};
    EXPECT_EQ(log::format_line(r), "2026-01-02T03:04:05.678Z INFO  [main] quorvant_cos: hello");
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

TEST(Guarded, WithLockReturnsValue) {
    quorvant_core::Guarded<std::vector<int>> g;
    g.with_lock([](auto& v) { v.push_back(4); });
    EXPECT_EQ(g.with_lock([](auto& v) { return v.size(); }), 1u);
}

}  // namespace
