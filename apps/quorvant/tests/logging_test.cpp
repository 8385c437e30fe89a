/*
 * Drives the application's logger through real files in a temporary folder and checks the exact
 * text it leaves there. Lines logged before a file is opened wait in the sink's pending list;
 * opening the file writes them out, and later records go straight to it. The tests of whole logs
 * read logs/quorvant.log back and split it with the helpers here, while with_sink shows what is
 * still held in memory. The size limit is tested on bare sinks whose descriptor and byte count are
 * set by hand.
 */
#include "quorvant/logging.hpp"
#include "quorvant_testkit/tool.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace logging_test {

namespace {

namespace log = quorvant_core::log;
using quorvant::logging::AppLogger;
using quorvant_testkit::read_file;
using quorvant_testkit::TempDir;

// A newline at the very end adds no empty element, so the size equals the number of finished
// lines. Empty text gives an empty vector, on which callers must not use back().
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

AppLogger quiet_logger(std::string_view filter = log::kDefaultFilter) {
    return AppLogger(log::Filter::parse(filter), /*echo=*/false);
}

// A log line taken apart: "YYYY-MM-DDTHH:MM:SS.mmmZ LEVEL [thread] target: message".
struct Parsed {
    std::string level, thread, target, message;
};
// Works from left to right, cutting each checked piece off the view, and gives nullopt at the
// first mismatch. After the timestamp, "INFO  [main] quorvant: hi" yields level "INFO " with its
// padding, thread "main", target "quorvant" and message "hi".
std::optional<Parsed> parse_line(std::string_view l) {
    const std::string_view shape = "dddd-dd-ddTdd:dd:dd.dddZ ";
    // The shape is 25 characters long; six more cover the padded level and one character after it,
    // so the indexing and the first cut below stay inside the view.
    if (l.size() < shape.size() + 6) return std::nullopt;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        bool ok = shape[i] == 'd' ? (l[i] >= '0' && l[i] <= '9') : l[i] == shape[i];
        if (!ok) return std::nullopt;
    }
    l.remove_prefix(shape.size());
    Parsed p;
    p.level = std::string(l.substr(0, 5));
    static const std::set<std::string> levels{"ERROR", "WARN ", "INFO ", "DEBUG", "TRACE"};
    if (!levels.count(p.level) || l.substr(5, 2) != " [") return std::nullopt;
    // The match on " [" just above proves that seven characters are there to drop.
    l.remove_prefix(7);
    auto close = l.find("] ");
    if (close == std::string_view::npos || close == 0) return std::nullopt;
    p.thread = std::string(l.substr(0, close));
    l.remove_prefix(close + 2);
    // Searching for a colon with a space keeps a target such as "quorvant_render::pool" whole, and
    // a later ": " stays part of the message.
    auto colon = l.find(": ");
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    p.target = std::string(l.substr(0, colon));
    p.message = std::string(l.substr(colon + 2));
    return p;
}

TEST(AppLogger, EarlyLinesWaitThenTheDroppedNoteThenTheVersionLine) {
    TempDir dir;
    auto logger = quiet_logger();
    // The queue keeps the first 512 of these 600 lines and only counts the other 88, so it is the
    // newest that are lost.
    for (int i = 0; i < 600; ++i) logger.log(log::Level::Info, "quorvant", fmt::format("early {}", i));
    // A filtered line must not count as dropped, or the note checked below would say 89.
    logger.log(log::Level::Debug, "quorvant", "filtered out");
    logger.open_file(dir.path());
    auto lines = lines_of(read_file(dir.file("logs/quorvant.log")));
    // 512 kept lines, the note about the dropped ones and the version line make 514.
    ASSERT_EQ(lines.size(), 514u);
    for (std::size_t i = 0; i < 512; ++i) {
        ASSERT_TRUE(lines[i].ends_with(fmt::format("INFO  [main] quorvant: early {}", i))) << lines[i];
        ASSERT_TRUE(parse_line(lines[i])) << lines[i];
    }
    EXPECT_EQ(lines[512], "88 earlier log lines were dropped before the log file was opened");
    EXPECT_THAT(lines[513], testing::EndsWith(fmt::format(
                                "INFO  [main] quorvant: Quorvant 0.15.0, log file {}/logs/quorvant.log",
                                dir.path())));
    // After the file opened, lines go straight to it.
    logger.log(log::Level::Warn, "other", "later");
    EXPECT_THAT(lines_of(read_file(dir.file("logs/quorvant.log"))).back(),
                testing::EndsWith("WARN  [main] other: later"));
    logger.with_sink([](auto& sink) {
        EXPECT_EQ(sink.dropped, 0u);
        EXPECT_TRUE(sink.pending.empty());
    });
}

TEST(AppLogger, FileStopsAtTheLimit) {
    TempDir dir;
    int fd = ::open(dir.file("log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    quorvant::logging::Sink sink;
    sink.file = fd;
    // The sink goes by this count and not by the file's real size, which is zero here, so the
    // limit is met without writing 16 MiB.
    sink.written = 16'777'000;
    sink.append(std::string(299, 'a') + "\n");  // would reach 16,777,300
    EXPECT_TRUE(sink.stopped);
    // Neither the refused record nor the note written in its place is added to the count.
    EXPECT_EQ(sink.written, 16'777'000u);
    // Once stopped, the sink keeps further records out of the file and does not repeat the note.
    sink.append("x\n");
    EXPECT_EQ(read_file(dir.file("log")),
              "log file reached 16777216 bytes; later records go to standard error only\n");
    // Exactly reaching the limit is still within it.
    quorvant::logging::Sink exact;
    exact.file = ::open(dir.file("log2").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    exact.written = 16'777'214;
    exact.append("y\n");
    EXPECT_FALSE(exact.stopped);
    EXPECT_EQ(exact.written, 16'777'216u);
    EXPECT_EQ(read_file(dir.file("log2")), "y\n");
}

TEST(AppLogger, EachStartRotatesTwoGenerations) {
    TempDir dir;
    // Each start shifts the current log to .1 and the former .1 to .2, so after four runs the
    // files hold runs 4, 3 and 2, and run 1 is gone.
    for (int run = 1; run <= 4; ++run) {
        auto logger = quiet_logger();
        logger.open_file(dir.path());
        logger.log(log::Level::Warn, "quorvant", fmt::format("run {}", run));
    }
    auto last_line = [&](const char* name) {
        return lines_of(read_file(dir.file(std::string("logs/") + name))).back();
    };
    EXPECT_THAT(last_line("quorvant.log"), testing::EndsWith("run 4"));
    EXPECT_THAT(last_line("quorvant.1.log"), testing::EndsWith("run 3"));
    EXPECT_THAT(last_line("quorvant.2.log"), testing::EndsWith("run 2"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("logs/quorvant.3.log")));
}

TEST(AppLogger, NoLogFileWhenTheFolderCannotBeMade) {
    TempDir dir;
    // A plain file stands where the settings folder should be, so no logs folder can be made
    // inside it.
    quorvant_testkit::write_file(dir.file("settings"), "a file, not a folder");
    auto logger = quiet_logger();
    logger.open_file(dir.file("settings"));
    logger.with_sink([&](auto& sink) {
        EXPECT_EQ(sink.file, -1);
        // With no file to take it, the warning about the missing file waits in memory like any
        // early line.
        ASSERT_EQ(sink.pending.size(), 1u);
        EXPECT_THAT(sink.pending[0],
                    testing::HasSubstr(fmt::format("WARN  [main] quorvant: no log file: {}/logs: ",
                                                   dir.file("settings"))));
    });
}

TEST(AppLogger, ThreadsNeverTearOrMixLines) {
    TempDir dir;
    auto logger = quiet_logger();
    logger.open_file(dir.path());
    constexpr int kThreads = 8, kLines = 10'000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Only even-numbered threads get a name; lines from the odd ones are expected to show
            // "?".
            if (t % 2 == 0) log::set_thread_name(fmt::format("quorvant-render-{}", t));
            for (int i = 0; i < kLines; ++i) {
                logger.log(log::Level::Info, "quorvant_render::pool",
                           fmt::format("thread {} line {} {}", t, i, std::string(40, static_cast<char>('a' + t))));
            }
        });
    }
    for (auto& th : threads) th.join();
    logger.log(log::Level::Info, "quorvant", "main here");
    auto lines = lines_of(read_file(dir.file("logs/quorvant.log")));
    // The version line, 8 × 10,000 thread lines and the closing line make 80,002.
    ASSERT_EQ(lines.size(), 1u + kThreads * kLines + 1u);
    // Holds the line number expected next from each thread, starting at 0 when a thread is first
    // seen. Threads may interleave freely, but a lost, repeated or reordered line breaks its own
    // thread's count.
    std::map<int, int> next;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        auto p = parse_line(lines[i]);
        ASSERT_TRUE(p) << lines[i];
        ASSERT_EQ(p->level, "INFO ");
        ASSERT_EQ(p->target, "quorvant_render::pool");
        int t = -1, n = -1;
        // The 63 in the scan format leaves room for the terminator; the expected run is 40
        // letters, so a longer, mixed one would still show.
        char rest[64] = {};
        ASSERT_EQ(std::sscanf(p->message.c_str(), "thread %d line %d %63s", &t, &n, rest), 3)
            << lines[i];
        ASSERT_TRUE(t >= 0 && t < kThreads) << lines[i];
        EXPECT_EQ(n, next[t]++) << lines[i];  // whole, and in order per thread
        EXPECT_EQ(rest, std::string(40, static_cast<char>('a' + t))) << lines[i];
        EXPECT_EQ(p->thread, t % 2 == 0 ? fmt::format("quorvant-render-{}", t) : "?");
    }
    EXPECT_THAT(lines.back(), testing::EndsWith("INFO  [main] quorvant: main here"));
}

TEST(AppLogger, FilterAppliesBeforeAnythingIsWritten) {
    // The rule covers "quorvant" and the targets below it after "::", but not "quorvant_ui", which
    // merely starts with the same letters. A target without a rule still gets its errors through.
    auto logger = quiet_logger("quorvant=debug");
    EXPECT_TRUE(logger.enabled(log::Level::Debug, "quorvant::logging"));
    EXPECT_FALSE(logger.enabled(log::Level::Warn, "quorvant_ui"));
    EXPECT_EQ(logger.filter().max_level(), static_cast<int>(log::Level::Debug));
    logger.log(log::Level::Warn, "quorvant_ui", "dropped");
    // The message brings its own newline, and the stored record must still end in just one.
    logger.log(log::Level::Error, "quorvant_ui", "kept\n");
    logger.with_sink([](auto& sink) {
        ASSERT_EQ(sink.pending.size(), 1u);
        EXPECT_THAT(sink.pending[0], testing::EndsWith("] quorvant_ui: kept\n"));
    });
}

}  // namespace

}  // namespace logging_test
