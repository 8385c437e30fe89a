// The document jobs as a screen reaches them through the workbench: the work runs on the
// worker's copy, and the step it hands back runs on the frame with the application's own
// services once the answer is taken in. The worker is held, so that each side is seen apart.

#include "edits_fixture.hpp"

#include "quorvant_ui/app/doc_jobs.hpp"
#include "quorvant_ui/services/doc_jobs.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/services/workbench.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace doc_jobs_service_test {

namespace {

using namespace edits_test;
namespace qa = quorvant_ui::app;
namespace sv = quorvant_ui::services;
using Kind = qa::DocJobKind;

struct Rig {
    App a;
    std::shared_ptr<std::vector<std::function<void()>>> held =
        std::make_shared<std::vector<std::function<void()>>>();
    DocId id;
    Rig() {
        a->services().run_doc_job = [jobs = held](std::function<void()> work) {
            jobs->push_back(std::move(work));
        };
        id = a.open("one.pdf", pdf_with_pages(2));
    }
    sv::DocJobs& jobs() { return a->workbench().doc_jobs; }
    // Runs the held workers, then takes their answers in as a frame does.
    void answer() {
        auto now = std::move(*held);
        held->clear();
        for (auto& work : now) work();
        EXPECT_TRUE(qa::take_in_within(*a.app, id, std::chrono::milliseconds(0)));
    }
};

TEST(DocJobsService, TheFinishingStepRunsOnTheFrameWithTheApplicationsServices) {
    // Whether the work hands a step back: none leaves nothing to run, and the document is free
    // either way once the answer is in.
    for (const bool hands_back : {true, false}) {
        SCOPED_TRACE(hands_back ? "a step" : "no step");
        Rig r;
        sv::Workbench* seen = nullptr;
        std::size_t tabs = 0;
        bool worked = false;
        r.jobs().start(Kind::FindUrls, r.id,
                       [&](quorvant_engine::Session& copy, qa::DocJobSlot& slot) -> sv::DocFinish {
                           worked = !copy.documents.empty();
                           slot.fraction = 1.0f;
                           if (!hands_back) return nullptr;
                           return [&](sv::Workbench& bench) {
                               seen = &bench;
                               tabs = bench.tabs.views().size();
                           };
                       });
        ASSERT_EQ(r.held->size(), 1u) << "the work waits for the worker";
        EXPECT_TRUE(r.a->doc_busy(r.id));
        EXPECT_FALSE(worked);
        r.answer();
        EXPECT_TRUE(worked);
        EXPECT_FALSE(r.a->doc_busy(r.id));
        if (hands_back) {
            EXPECT_EQ(seen, &r.a->workbench());
            EXPECT_EQ(tabs, 1u);
        } else {
            EXPECT_EQ(seen, nullptr);
        }
    }
}

TEST(DocJobsService, AReadingJobLeavesTheDocumentFreeAsksWhetherItIsWantedAndCanBeCancelled) {
    Rig r;
    bool finished = false;
    bool wanted = true;
    sv::Workbench* asked_with = nullptr;
    const auto slot = r.jobs().start_reading(
        Kind::SpaceAudit, r.id,
        [&](quorvant_engine::Session&, qa::DocJobSlot&) -> sv::DocFinish {
            return [&](sv::Workbench&) { finished = true; };
        },
        [&](sv::Workbench& bench) {
            asked_with = &bench;
            return wanted;
        });
    ASSERT_TRUE(slot);
    EXPECT_FALSE(r.a->doc_busy(r.id)) << "a job that only reads leaves the document free";
    ASSERT_EQ(r.a->doc_jobs.size(), 1u);
    ASSERT_TRUE(r.a->doc_jobs.front().wanted);
    EXPECT_TRUE(r.a->doc_jobs.front().wanted(*r.a.app));
    EXPECT_EQ(asked_with, &r.a->workbench());
    wanted = false;
    EXPECT_FALSE(r.a->doc_jobs.front().wanted(*r.a.app));

    r.jobs().cancel(*slot);
    EXPECT_TRUE(slot->cancelled.load());
    r.answer();
    EXPECT_FALSE(finished) << "a cancelled job's answer is dropped";
    EXPECT_TRUE(r.a->doc_jobs.empty());
}

TEST(DocJobsService, AnEditAndItsUndoAreAppliedOnTheWorker) {
    Rig r;
    sv::Workbench* done_with = nullptr;
    ASSERT_TRUE(r.jobs().apply_edit(Kind::PageEdit, r.id,
                                    quorvant_engine::edit::Edit{quorvant_engine::edit::RotatePages{{0}, 90}},
                                    [&](sv::Workbench& bench) { done_with = &bench; }));
    EXPECT_TRUE(r.a->doc_busy(r.id));
    EXPECT_TRUE(r.a.history(r.id).empty()) << "the edit waits for the worker";
    r.answer();
    EXPECT_EQ(r.a.history(r.id), std::vector<std::string>{"Rotate page"});
    EXPECT_EQ(done_with, &r.a->workbench());

    ASSERT_TRUE(r.jobs().step(r.id, true));
    r.answer();
    EXPECT_TRUE(r.a.history(r.id).empty());
    EXPECT_FALSE(r.jobs().step(r.id, true)) << "nothing is left to undo";

    // A document the session does not hold starts nothing; with no scripts running there are
    // none to stop, and no paragraph edit waits.
    EXPECT_FALSE(r.jobs().apply_edit(Kind::PageEdit, DocId{r.id.value + 100},
                                     quorvant_engine::edit::Edit{quorvant_engine::edit::RotatePages{{0}, 90}}));
    EXPECT_TRUE(r.held->empty());
    EXPECT_FALSE(r.jobs().stop_scripts(r.id));
    EXPECT_FALSE(r.jobs().edit_waiting(r.id));
}

}  // namespace

}  // namespace doc_jobs_service_test
