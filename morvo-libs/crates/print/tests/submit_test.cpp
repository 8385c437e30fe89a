// Job submission into a stub lp placed first on the search path: the document on lp's standard
// input, the argument vector, and every outcome in the order lp's own answer comes first.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "morvo_print/print.hpp"
#include "quorvant_testkit/env.hpp"
#include "quorvant_testkit/tool.hpp"

namespace submit_test {

namespace {

using quorvant_testkit::read_file;
using quorvant_testkit::write_script;

struct StubLp {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::ScopedEnv env;
    explicit StubLp(const std::string& body) {
        write_script(dir.path(), "lp", body);
        env.prepend_path(dir.path());
    }
};

std::vector<std::uint8_t> bytes(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return v;
}

TEST(Submit, DocumentOnStandardInputAndArgumentsAsGiven) {
    StubLp lp("");
    const std::string got = lp.dir.file("got"), args = lp.dir.file("args");
    write_script(lp.dir.path(), "lp",
                 "for a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + args + "'\ncat > '" + got +
                     "'\necho 'request id is Office-7 (0 file(s))'");
    const auto doc = bytes(3'000'000);
    morvo_print::Job job;
    job.printer = "Office";
    job.title = "Q3 \"$(rm -rf x)\"; `id`";
    job.options = {{"Label", "1"}};
    auto sent = morvo_print::submit_with_progress(doc, job);
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_EQ(*sent, "request id is Office-7");
    EXPECT_TRUE(read_file(got) == std::string(doc.begin(), doc.end()));
    EXPECT_EQ(read_file(args),
              "[-d][Office][-n][1][-t][Q3 \"$(rm -rf x)\"; `id`][-o][collate=false][-o]"
              "[fit-to-page=false][-o][Label=1]");
}

TEST(Submit, Outcomes) {
    struct Row {
        const char* what;
        std::string lp;
        std::size_t doc_bytes;
        std::string want;  // the error text; empty: success
    };
    const Row rows[] = {
        {"silent refusal", "cat >/dev/null; exit 1", 10, "the print job was refused"},
        {"lp's own text first, also when the writes failed",
         "echo 'no such destination' >&2; exit 1", 50'000'000, "no such destination"},
        {"killed by a signal", "kill -9 $$", 10, "the print job was refused"},
        {"exits at once while 50 MB are written", "exit 0", 50'000'000,
         "the print job could not be sent to the spooler: Broken pipe"},
        {"invalid UTF-8 in the error text", "printf ' bad \\377\\n' >&2; exit 2", 10,
         "bad \xEF\xBF\xBD"},
        {"empty document", "cat >/dev/null; echo 'request id is Lab-1 (0 file(s))'", 0, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        StubLp lp(r.lp);
        auto sent = morvo_print::submit_with_progress(bytes(r.doc_bytes), morvo_print::Job{});
        if (r.want.empty()) {
            EXPECT_TRUE(sent) << sent.error();
        } else {
            ASSERT_FALSE(sent) << *sent;
            EXPECT_EQ(sent.error(), r.want);
        }
    }
}

TEST(Submit, TwoJobsAtOnceBothFinish) {
    // Each lp reads its document to the end: were the first job's input pipe inherited by the
    // second lp, the first would never see the end of its document.
    StubLp lp("cat >/dev/null; echo \"request id is Office-$$\"");
    const auto doc = bytes(20'000'000);
    quorvant_core::Result<std::string, std::string> a = std::string(), b = std::string();
    std::thread t1([&] { a = morvo_print::submit_with_progress(doc, morvo_print::Job{}); });
    std::thread t2([&] { b = morvo_print::submit_with_progress(doc, morvo_print::Job{}); });
    t1.join();
    t2.join();
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(b) << b.error();
    EXPECT_THAT(*a, testing::StartsWith("request id is Office-"));
    EXPECT_THAT(*b, testing::StartsWith("request id is Office-"));
    EXPECT_NE(*a, *b);
}

TEST(Submit, AnLpThatNeverAnswersIsEndedByCancelOrByTheTimeLimit) {
    struct Row {
        const char* what;
        std::string lp;
        std::size_t doc_bytes;
        bool cancel;  // else the time limit ends it
        std::string_view want;
    };
    // A script's sleep is a child of lp that keeps the pipes open after lp is killed; 50 MB fill
    // the pipe of an lp that reads nothing, so the writer waits on it.
    const Row rows[] = {
        {"cancel while the document is written", "exec sleep 600", 50'000'000, true,
         morvo_print::kLpCancelled},
        {"cancel with a child holding the pipes", "sleep 600", 50'000'000, true,
         morvo_print::kLpCancelled},
        {"no answer within the limit", "cat >/dev/null; sleep 600", 1'000, false,
         morvo_print::kLpNoAnswer},
        {"no answer, the document never read", "sleep 600", 50'000'000, false,
         morvo_print::kLpNoAnswer},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        StubLp lp(r.lp);
        std::atomic<bool> stop{false};
        std::thread canceller;
        if (r.cancel)
            canceller = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                stop = true;
            });
        const auto limit = r.cancel ? morvo_print::kLpLimit : std::chrono::milliseconds(500);
        auto sent =
            morvo_print::submit_with_progress(bytes(r.doc_bytes), morvo_print::Job{}, &stop, limit);
        if (canceller.joinable()) canceller.join();
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error(), r.want);
    }
    // An lp that answers in time is not ended by the limit.
    StubLp quick("cat >/dev/null; echo 'request id is Lab-2 (1 file(s))'");
    std::atomic<bool> stop{false};
    auto sent = morvo_print::submit_with_progress(bytes(1'000), morvo_print::Job{}, &stop,
                                                  std::chrono::milliseconds(30'000));
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_EQ(*sent, "request id is Lab-2 (1 file(s))");
}

TEST(Submit, NoLpOnThePath) {
    quorvant_testkit::TempDir empty;
    quorvant_testkit::ScopedEnv env;
    env.set("PATH", empty.path());
    auto sent = morvo_print::submit_with_progress(bytes(10), morvo_print::Job{});
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), "the print spooler is not available: No such file or directory");
}

}  // namespace

}  // namespace submit_test
