// Fit visible off the frame: the page is drawn on a worker and the zoom changes only when the
// picture has come; a page that runs out of time, fails, or is left meanwhile keeps the zoom.

#include "quorvant_testkit/fixture.hpp"
#include "quorvant_ui/canvas/fit_visible.hpp"
#include "view_fixtures.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace fit_visible_test {

namespace {

using namespace canvas_test;
using Clock = cv::FitVisibleRun::Clock;

// Two 200 × 200 pages; the first has one black 40 × 20 box at (50, 100).
std::shared_ptr<const std::vector<std::uint8_t>> boxed_pages() {
    const std::string pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >> endobj\n"
        "4 0 obj << /Length {{len}} >> stream\n0 0 0 rg 50 100 40 20 re f\nendstream endobj\n"
        "5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    return std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
}

cv::DocView laid_out() {
    auto v = view(doc(2, 200, 200));
    v.fit = cv::Fit::None;
    v.zoom = 1;
    v.viewport = {{0, 0}, {1000, 800}};
    v.placed = {{0, {{100, 28}, {300, 228}}}, {1, {{100, 242}, {300, 442}}}};
    return v;
}

// A runner that keeps the work instead of running it, as a worker that has not got far.
struct Held {
    std::vector<std::function<void()>> work;
    cv::FitVisibleRun::Runner runner() {
        return [this](std::function<void()> w) { work.push_back(std::move(w)); };
    }
};

TEST(FitVisible, TheZoomChangesWhenTheWorkersPictureComesAsTheDirectFitWould) {
    const auto bytes = boxed_pages();
    const auto info = doc(2, 200, 200);
    auto direct = laid_out();
    ASSERT_TRUE(cv::fit_visible(direct, bytes, std::nullopt, info.pages));
    ASSERT_TRUE(direct.zoom_anchor);
    EXPECT_NEAR(direct.zoom_anchor->fraction.x, 0.25, 0.01);
    EXPECT_NEAR(direct.zoom_anchor->fraction.y, 0.4, 0.01);

    auto v = laid_out();
    const auto t0 = Clock::now();
    cv::start_fit_visible(v, cv::ink_request(v, bytes, std::nullopt, info.pages), t0);
    EXPECT_FLOAT_EQ(v.zoom, 1) << "the zoom waits for the picture";
    cv::FitPollResult r;
    for (int i = 0; i < 3000; ++i) {
        r = cv::poll_fit_visible(v, Clock::now(), std::chrono::hours(1));
        if (r.state != cv::FitPoll::Running) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(r.state, cv::FitPoll::Applied) << r.error;
    EXPECT_FALSE(v.fit_run);
    EXPECT_FLOAT_EQ(v.zoom, direct.zoom);
    ASSERT_TRUE(v.zoom_anchor);
    EXPECT_EQ(v.zoom_anchor->fraction, direct.zoom_anchor->fraction);
    EXPECT_EQ(cv::poll_fit_visible(v, Clock::now(), std::chrono::hours(1)).state, cv::FitPoll::Idle);
}

// Starting never draws on the calling thread; a drawing that outlives the time limit is stopped
// and the zoom stays, and when the worker ends later its picture is not used.
TEST(FitVisible, APageThatRunsOutOfTimeKeepsTheZoom) {
    const auto bytes = boxed_pages();
    const auto info = doc(2, 200, 200);
    Held held;
    auto v = laid_out();
    v.zoom = 1.5f;
    const auto t0 = Clock::now();
    const auto limit = std::chrono::seconds(20);
    cv::start_fit_visible(v, cv::ink_request(v, bytes, std::nullopt, info.pages), t0, held.runner());
    ASSERT_EQ(held.work.size(), 1u);
    EXPECT_EQ(cv::poll_fit_visible(v, t0 + limit - std::chrono::milliseconds(1), limit).state,
              cv::FitPoll::Running);
    EXPECT_EQ(cv::poll_fit_visible(v, t0 + limit, limit).state, cv::FitPoll::TimedOut);
    EXPECT_FALSE(v.fit_run);
    EXPECT_FLOAT_EQ(v.zoom, 1.5f);
    EXPECT_EQ(v.fit, cv::Fit::None);
    EXPECT_FALSE(v.zoom_anchor);
    held.work[0]();  // the late worker: its drawing was told to stop, and nobody reads it
    EXPECT_EQ(cv::poll_fit_visible(v, t0 + limit, limit).state, cv::FitPoll::Idle);
    EXPECT_FLOAT_EQ(v.zoom, 1.5f);
}

TEST(FitVisible, ALeftPageOrAFailedDrawingKeepsTheZoom) {
    const auto info = doc(2, 200, 200);
    const auto now = Clock::now();
    auto run_now = [](std::function<void()> w) { w(); };
    // The view went to the second page before the picture of the first came.
    auto v = laid_out();
    cv::start_fit_visible(v, cv::ink_request(v, boxed_pages(), std::nullopt, info.pages), now,
                          run_now);
    v.page = 1;
    EXPECT_EQ(cv::poll_fit_visible(v, now, std::chrono::seconds(20)).state, cv::FitPoll::Dropped);
    EXPECT_FLOAT_EQ(v.zoom, 1);
    EXPECT_FALSE(v.zoom_anchor);
    // Bytes that do not parse.
    auto w = laid_out();
    auto junk = std::make_shared<const std::vector<std::uint8_t>>(10, std::uint8_t{'x'});
    cv::start_fit_visible(w, cv::ink_request(w, junk, std::nullopt, info.pages), now, run_now);
    const auto r = cv::poll_fit_visible(w, now, std::chrono::seconds(20));
    EXPECT_EQ(r.state, cv::FitPoll::Failed);
    EXPECT_FALSE(r.error.empty());
    EXPECT_FLOAT_EQ(w.zoom, 1);
}

}  // namespace

}  // namespace fit_visible_test
