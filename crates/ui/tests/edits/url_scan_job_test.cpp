// "Create links from URLs" reads the pages on a worker: the frame takes the result in, shows a
// cancellable notice while the scan runs long, and lets go of a closed document's scan.

#include "edits_fixture.hpp"
#include "quorvant_engine/view_settings.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_ui/tools/link_ui.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace edits_test {
namespace {

using quorvant_ui::app::kDocJobNoticeDelay;
using quorvant_ui::app::MonoClock;

// Two pages of Helvetica text; the first names two addresses, the second one.
std::string pdf_with_addresses() {
    auto page = [](int num, int content, const std::string& text) {
        const std::string ops = "BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET";
        return std::to_string(num) +
               " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
               "<< /F1 9 0 R >> >> /Contents " +
               std::to_string(content) + " 0 R >> endobj\n" + std::to_string(content) +
               " 0 obj << /Length " + std::to_string(ops.size()) + " >> stream\n" + ops +
               "\nendstream endobj\n";
    };
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n" +
        page(3, 5, "Visit https://example.org/a or mail ada@example.com today") +
        page(4, 6, "See also www.example.net for more") +
        "9 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

// The application whose background work waits until the test runs it.
struct Deferred : App {
    std::vector<std::function<void()>> work;
    Deferred() {
        app->services().run_doc_job = [this](std::function<void()> w) {
            work.push_back(std::move(w));
        };
    }
    void run_all() {
        auto now = std::move(work);
        work.clear();
        for (auto& w : now) w();
    }
};

std::size_t link_count(App& app, DocId id) {
    const auto links = app.doc(id).links(app->session.services());
    return links ? links->size() : 0;
}

TEST(UrlScanJob, TheFrameTakesTheScanInAndShowsItsNoticeLate) {
    Deferred app;
    auto now = MonoClock::now();
    app->clock = [&] { return now; };
    const DocId id = app.open("addresses.pdf", pdf_with_addresses());
    const auto expected = quorvant_engine::session::find_urls(app->session, id);
    ASSERT_EQ(expected.size(), 3u);

    app->links_from_urls();
    // Nothing happened on the frame yet: the scan waits for its worker.
    ASSERT_EQ(app.work.size(), 1u);
    EXPECT_TRUE(app.history(id).empty());
    EXPECT_EQ(app.toast(), "");
    // A second request while the scan runs starts no second scan.
    app->links_from_urls();
    EXPECT_EQ(app.work.size(), 1u);

    app->background_jobs_step(nullptr);
    EXPECT_FALSE(app->progress) << "no notice before the delay";
    now += kDocJobNoticeDelay;
    app->background_jobs_step(nullptr);
    ASSERT_TRUE(app->progress);
    EXPECT_EQ(app->progress->title, "Create links from URLs");
    EXPECT_TRUE(app->progress->cancellable);

    app.run_all();
    app->background_jobs_step(nullptr);
    EXPECT_FALSE(app->progress);
    EXPECT_TRUE(app->background_jobs.empty());
    EXPECT_EQ(app.toast(), "Created 3 links");
    EXPECT_EQ(app.history(id), std::vector<std::string>{"Create links"});
    EXPECT_EQ(link_count(app, id), 3u);
    // What the worker found is what the scan on the frame finds.
    const auto links = app.doc(id).links(app->session.services());
    std::vector<std::string> urls;
    for (const auto& l : *links) {
        if (l.action.kind == quorvant_annot::LinkAction::Kind::Uri) urls.push_back(l.action.target);
    }
    std::vector<std::string> want;
    for (const auto& e : expected) want.push_back(e.url);
    EXPECT_EQ(urls, want);
}

TEST(UrlScanJob, CancelledOrClosedScansMakeNothing) {
    struct Row {
        const char* name;
        std::function<void(Deferred&, DocId)> meanwhile;
    };
    const std::vector<Row> rows = {
        {"cancelled", [](Deferred& a, DocId id) { a->cancel_background_jobs(id); }},
        {"closed before the frame looks", [](Deferred& a, DocId) { a->close_tab(0); }},
        {"closed after the frame looked",
         [](Deferred& a, DocId) {
             a->background_jobs_step(nullptr);
             a->close_tab(0);
             a->background_jobs_step(nullptr);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Deferred app;
        const DocId id = app.open("addresses.pdf", pdf_with_addresses());
        app->links_from_urls();
        ASSERT_EQ(app.work.size(), 1u);
        row.meanwhile(app, id);
        // The job is gone from the frame at once; its worker runs on and ends by itself.
        EXPECT_TRUE(app->background_jobs.empty());
        app.run_all();
        app->background_jobs_step(nullptr);
        EXPECT_NE(app.toast(), "Created 3 links");
        if (app->session.find(id)) {
            EXPECT_TRUE(app.history(id).empty());
        }
    }
}

TEST(UrlScanJob, AnEditDuringTheScanScansAgain) {
    Deferred app;
    const DocId id = app.open("addresses.pdf", pdf_with_addresses());
    app->links_from_urls();
    ASSERT_EQ(app.work.size(), 1u);
    // Meanwhile a link is drawn over the first address: the scan's result is stale.
    const auto found = quorvant_engine::session::find_urls(app->session, id);
    ASSERT_FALSE(found.empty());
    auto d = quorvant_ui::tools::link_ui::LinkDraft::make_new(0, found[0].boxes[0]);
    d.url = "https://example.org/drawn";
    ASSERT_TRUE(app->apply_edit(quorvant_ui::tools::link_ui::edit_for(d)));
    app.run_all();
    app->background_jobs_step(nullptr);
    // The stale result made nothing; a fresh scan runs instead.
    ASSERT_EQ(app.work.size(), 1u);
    EXPECT_EQ(app.history(id), std::vector<std::string>{"Add link"});
    app.run_all();
    app->background_jobs_step(nullptr);
    EXPECT_EQ(app.toast(), "Created 2 links");
    EXPECT_EQ(link_count(app, id), 3u);
}

TEST(UrlScanJob, ClosingWhileTheWorkerReadsALongFile) {
    QV_REQUIRE_CORPUS();
    // A real worker thread, stopped halfway by the close: nothing is left behind and nothing
    // reaches the closed document.
    App app;
    const DocId id = app.open(
        "spec.pdf", quorvant_testkit::read_file(
                        (quorvant_testkit::corpus_dir() / "perf/pdf-spec-1-100.pdf").string()));
    app->links_from_urls();
    ASSERT_EQ(app->background_jobs.size(), 1u);
    const auto slot = app->background_jobs.front().slot;
    app->close_tab(0);
    EXPECT_FALSE(app->session.find(id));
    EXPECT_TRUE(slot->control.cancelled());
    app.settle();
    // The worker ends by itself: it finds itself cancelled before its next page.
    for (int i = 0; i < 60000; ++i) {
        {
            std::lock_guard lock(slot->mutex);
            if (slot->ended) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard lock(slot->mutex);
    EXPECT_TRUE(slot->ended);
    EXPECT_FALSE(slot->finish) << "a cancelled scan hands nothing back";
}

}  // namespace
}  // namespace edits_test
