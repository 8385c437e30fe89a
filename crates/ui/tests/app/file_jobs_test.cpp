// The file workflows' background jobs: one thread runs them in the order they came; the frame
// takes each answer in once; the progress line shows after the delay with a cancel and never
// over another activity's line; a cancelled job's answer is dropped; a job that throws is
// reported; each job's session has the settings and none of the documents.

#include "quorvant_ui/app/file_jobs.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/platform/worker_guard.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace file_jobs_test {

namespace {

using namespace std::chrono_literals;
namespace qa = quorvant_ui::app;
using qa::QuorvantApp;

std::string thread_name() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// The real queue: jobs run one at a time, in order, on "quorvant-files".
TEST(FileJobQueue, RunsJobsInArrivalOrderOnOneNamedThread) {
    std::vector<std::string> seen;
    std::mutex m;
    std::promise<void> gate;
    std::shared_future<void> open_gate = gate.get_future().share();
    std::promise<void> last;
    {
        qa::FileJobQueue queue;
        queue.push([&, open_gate] {
            open_gate.wait();  // the others queue up behind it meanwhile
            std::lock_guard lock(m);
            seen.push_back("1 " + thread_name());
        });
        for (int i = 2; i <= 4; ++i) {
            queue.push([&, i] {
                std::lock_guard lock(m);
                seen.push_back(std::to_string(i) + " " + thread_name());
                if (i == 4) last.set_value();
            });
        }
        gate.set_value();
        last.get_future().wait();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1 quorvant-files", "2 quorvant-files",
                                              "3 quorvant-files", "4 quorvant-files"}));
}

struct Rig {
    QuorvantApp app;
    std::vector<std::function<void()>> held;
    qa::MonoClock::time_point now{std::chrono::seconds(100)};
    Rig() {
        app.clock = [this] { return now; };
        app.services().run_file_job = [this](std::function<void()> w) { held.push_back(std::move(w)); };
    }
    void run_held() {
        for (auto& w : held) w();
        held.clear();
    }
};

TEST(FileJobs, AnswerIsTakenInOnceInOrderAndTheSessionHasNoDocuments) {
    Rig r;
    r.app.session.date_format = "yyyy-mm-dd";
    std::vector<int> finished;
    std::vector<std::size_t> docs_seen;
    std::vector<std::optional<std::string>> formats;
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(r.app.start_file_job("Job", [&, i](quorvant_engine::Session& s,
                                                       qa::FileJobControl&) -> qa::FileJobFinish {
            docs_seen.push_back(s.documents.size());
            formats.push_back(s.date_format);
            return [&finished, i](QuorvantApp&) { finished.push_back(i); };
        }));
    }
    r.app.poll_file_jobs(nullptr);
    EXPECT_TRUE(finished.empty()) << "nothing is taken in before the work ran";
    r.run_held();
    r.app.poll_file_jobs(nullptr);
    r.app.poll_file_jobs(nullptr);
    EXPECT_EQ(finished, (std::vector<int>{1, 2}));
    EXPECT_EQ(docs_seen, (std::vector<std::size_t>{0, 0}));
    EXPECT_EQ(formats, (std::vector<std::optional<std::string>>{"yyyy-mm-dd", "yyyy-mm-dd"}));
    EXPECT_TRUE(r.app.file_jobs.empty());
}

// The progress line: not before the delay, then with the share done and a cancel; another
// activity's line stays; cancelling drops the answer and the line.
TEST(FileJobs, ProgressLineAfterTheDelayAndCancelDropsTheAnswer) {
    Rig r;
    bool finished = false;
    ASSERT_TRUE(r.app.start_file_job(
        "Reading the images",
        [&](quorvant_engine::Session&, qa::FileJobControl& job) -> qa::FileJobFinish {
            job.progress(0.5f);
            return [&finished](QuorvantApp&) { finished = true; };
        }));
    r.app.poll_file_jobs(nullptr);
    EXPECT_FALSE(r.app.progress);
    r.now += qa::kDocJobNoticeDelay;
    r.app.poll_file_jobs(nullptr);
    ASSERT_TRUE(r.app.progress);
    EXPECT_EQ(r.app.progress->title, "Reading the images");
    EXPECT_TRUE(r.app.progress->cancellable);
    EXPECT_TRUE(r.app.file_job_notice);

    r.app.cancel_file_jobs();
    EXPECT_FALSE(r.app.progress);
    r.run_held();  // the work still ends on its own
    r.app.poll_file_jobs(nullptr);
    EXPECT_FALSE(finished);

    // A save's line is not replaced, and stays after the job ends.
    r.app.progress = qa::ProgressRecord{"Saving A.pdf", 0.2f, false};
    ASSERT_TRUE(r.app.start_file_job(
        "Converting", [&](quorvant_engine::Session&, qa::FileJobControl&) -> qa::FileJobFinish {
            return [&finished](QuorvantApp&) { finished = true; };
        }));
    r.now += 2 * qa::kDocJobNoticeDelay;
    r.app.poll_file_jobs(nullptr);
    EXPECT_EQ(r.app.progress->title, "Saving A.pdf");
    r.run_held();
    r.app.poll_file_jobs(nullptr);
    EXPECT_TRUE(finished);
    ASSERT_TRUE(r.app.progress);
    EXPECT_EQ(r.app.progress->title, "Saving A.pdf");
}

// Work that throws is reported under the job's title; the queue goes on with the next.
TEST(FileJobs, AThrowingJobIsReportedAndTheNextRuns) {
    Rig r;
    bool second = false;
    ASSERT_TRUE(r.app.start_file_job(
        "Creating a PDF from images",
        [](quorvant_engine::Session&, qa::FileJobControl&) -> qa::FileJobFinish {
            throw std::runtime_error("boom");
        }));
    ASSERT_TRUE(r.app.start_file_job(
        "Next", [&](quorvant_engine::Session&, qa::FileJobControl&) -> qa::FileJobFinish {
            return [&second](QuorvantApp&) { second = true; };
        }));
    r.run_held();
    r.app.poll_file_jobs(nullptr);
    EXPECT_EQ(r.app.toast,
              "Creating a PDF from images: it failed unexpectedly in the background");
    EXPECT_TRUE(second);
}

}  // namespace

}  // namespace file_jobs_test
