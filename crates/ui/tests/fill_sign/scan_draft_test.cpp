// The photo scan draft's worker protocol, with the scan and the thread start given by the test:
// requests made during a scan collapse into one, a preview never counts as settled, a failed
// start scans on the spot, a dead worker says so, and a replaced draft loses its late answer.
// One test runs the real worker thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "quorvant_create/picture.hpp"
#include "quorvant_ui/tools/fill_sign/saved.hpp"
#include "quorvant_ui/tools/fill_sign/scan.hpp"

namespace scan_draft_test {

namespace {

namespace fs = quorvant_ui::tools::fill_sign;
namespace sc = fs::scan;
using sc::Frame;
using sc::Request;

fs::SignatureImage picture(std::uint8_t shade) {
    std::vector<std::uint8_t> rgba(2 * 2 * 4, 255);
    rgba[0] = shade;
    return fs::SignatureImage::from_bytes(quorvant_create::picture::encode_rgba_png(rgba, 2, 2).value()).value();
}

sc::SignaturePhoto photo(std::uint32_t w = 200, std::uint32_t h = 150) {
    return *sc::SignaturePhoto::from_rgb(w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 3, 230));
}

// Scans that run only when the test says, each answering a picture whose first byte is the
// request's sensitivity.
struct Rig {
    std::vector<Request> scanned;
    std::vector<std::function<void()>> jobs;
    bool threads_start = true;
    int repaints = 0;
    std::function<void()> repaint = [this] { ++repaints; };
    std::optional<fs::SignatureImage> image;

    sc::Runner runner() {
        sc::Runner r;
        r.scan = [this](const sc::SignaturePhoto&, Request q) -> quorvant_core::Result<fs::SignatureImage, sc::ScanError> {
            scanned.push_back(q);
            if (q.sensitivity == 0) return std::unexpected(sc::ScanError{sc::ScanError::Kind::NothingFound});
            return picture(q.sensitivity);
        };
        r.spawn = [this](std::function<void()> job) {
            if (!threads_start) return false;
            jobs.push_back(std::move(job));
            return true;
        };
        r.translate = [](std::string_view s) { return "[" + std::string(s) + "]"; };
        return r;
    }
    void run_job(std::size_t i) { jobs.at(i)(); }
    std::uint8_t shown() const { return image ? (*image->pixels())[0] : 0; }
};

TEST(ScanDraftProtocol, FrameMovesDuringAScanStartOneMoreForTheLast) {
    Rig rig;
    sc::ScanDraft d = sc::ScanDraft::make(photo(), {10, 10, 100, 50}, rig.runner());
    d.rescan_in_background(rig.image, true, rig.repaint);
    ASSERT_EQ(rig.jobs.size(), 1u);
    EXPECT_TRUE(d.running());
    // Three moves while it runs: no new worker, one pending request for the last frame.
    for (std::uint32_t x : {20u, 30u, 40u}) {
        d.frame.x = x;
        d.rescan_in_background(rig.image, false, rig.repaint);
    }
    EXPECT_EQ(rig.jobs.size(), 1u);
    ASSERT_TRUE(d.pending);
    EXPECT_EQ(d.pending->frame.x, 40u);
    d.poll(rig.image, rig.repaint);  // nothing arrived yet: nothing changes
    EXPECT_FALSE(rig.image);
    rig.run_job(0);
    EXPECT_EQ(rig.repaints, 1);
    d.poll(rig.image, rig.repaint);
    // The first result shows as a preview and exactly one more scan started, for x = 40.
    EXPECT_EQ(rig.shown(), sc::kNewSensitivity);
    EXPECT_FALSE(d.settled);
    ASSERT_EQ(rig.jobs.size(), 2u);
    EXPECT_EQ(d.in_flight, (Request{{40, 10, 100, 50}, 50, false}));
    fs::SigDraft pad;
    pad.tab = fs::SigTab::Photo;
    pad.image = rig.image;
    pad.scan = d;
    EXPECT_FALSE(pad.ready());
    rig.run_job(1);
    d.poll(rig.image, rig.repaint);
    EXPECT_FALSE(d.settled);  // a quick scan never settles
    EXPECT_FALSE(d.running());
    d.rescan_in_background(rig.image, true, rig.repaint);  // the drag ended
    rig.run_job(2);
    d.poll(rig.image, rig.repaint);
    EXPECT_TRUE(d.idle());
    pad.image = rig.image;
    pad.scan = d;
    EXPECT_TRUE(pad.ready());
    ASSERT_EQ(rig.scanned.size(), 3u);
    EXPECT_EQ(rig.scanned[0].frame.x, 10u);
    EXPECT_EQ(rig.scanned[1], (Request{{40, 10, 100, 50}, 50, false}));
    EXPECT_TRUE(rig.scanned[2].final);
}

TEST(ScanDraftProtocol, ASliderDragGivesQuickScansThenOneFull) {
    Rig rig;
    sc::ScanDraft d = sc::ScanDraft::make(photo(), {0, 0, 50, 50}, rig.runner());
    std::size_t ran = 0;
    const auto finish_running = [&] {
        while (ran < rig.jobs.size()) {
            rig.run_job(ran++);
            d.poll(rig.image, rig.repaint);
        }
    };
    // Dragged from 50 to 80 in steps, the scans answering now and then.
    for (std::uint8_t v = 55; v <= 80; v = static_cast<std::uint8_t>(v + 5)) {
        d.sensitivity = v;
        d.rescan_in_background(rig.image, false, rig.repaint);
        if (v % 10 == 0) finish_running();
        EXPECT_FALSE(d.settled);
    }
    d.rescan_in_background(rig.image, true, rig.repaint);  // released
    finish_running();
    EXPECT_TRUE(d.idle());
    EXPECT_EQ(rig.shown(), 80);
    std::size_t finals = 0;
    for (const Request& q : rig.scanned) finals += q.final;
    EXPECT_EQ(finals, 1u);
    EXPECT_TRUE(rig.scanned.back().final);
    EXPECT_EQ(rig.scanned.back().sensitivity, 80);
}

TEST(ScanDraftProtocol, FailuresStartsAndDeathsEachShowTheirOutcome) {
    {
        SCOPED_TRACE("no thread starts: scanned at once, with the current frame");
        Rig rig;
        rig.threads_start = false;
        sc::ScanDraft d = sc::ScanDraft::make(photo(), {0, 0, 50, 50}, rig.runner());
        d.rescan_in_background(rig.image, true, rig.repaint);
        EXPECT_FALSE(d.running());
        EXPECT_TRUE(d.idle());
        EXPECT_EQ(rig.shown(), 50);
    }
    {
        SCOPED_TRACE("nothing found: the translated text, no picture");
        Rig rig;
        sc::ScanDraft d = sc::ScanDraft::make(photo(), {0, 0, 50, 50}, rig.runner());
        rig.image = picture(9);
        d.sensitivity = 0;
        d.rescan_in_background(rig.image, true, rig.repaint);
        rig.run_job(0);
        d.poll(rig.image, rig.repaint);
        EXPECT_FALSE(rig.image);
        ASSERT_TRUE(d.message);
        EXPECT_EQ(*d.message, "[" + sc::ScanError{sc::ScanError::Kind::NothingFound}.message() + "]");
    }
    {
        SCOPED_TRACE("a worker that ends without answering");
        Rig rig;
        sc::ScanDraft d = sc::ScanDraft::make(photo(), {0, 0, 50, 50}, rig.runner());
        rig.image = picture(9);
        d.rescan_in_background(rig.image, true, rig.repaint);
        rig.jobs.clear();  // the job goes without running
        d.poll(rig.image, rig.repaint);
        EXPECT_FALSE(rig.image);
        EXPECT_EQ(d.message, std::string(sc::kWorkerDied));
        EXPECT_FALSE(d.running());
        // Settled on its request like any answer, but without a picture nothing can be saved.
        fs::SigDraft pad;
        pad.tab = fs::SigTab::Photo;
        pad.scan = d;
        EXPECT_FALSE(pad.ready());
    }
    {
        SCOPED_TRACE("a replaced draft's late answer is lost");
        Rig rig;
        fs::SigDraft pad;
        pad.scan = sc::ScanDraft::make(photo(), {0, 0, 50, 50}, rig.runner());
        pad.scan->rescan_in_background(pad.image, true, rig.repaint);
        pad.scan = sc::ScanDraft::make(photo(300, 100), {0, 0, 50, 50}, rig.runner());
        rig.run_job(0);  // its send finds the draft gone
        pad.scan->poll(pad.image, rig.repaint);
        EXPECT_FALSE(pad.image);
        EXPECT_FALSE(pad.scan->running());
    }
}

TEST(ScanDraftProtocol, PhotoNumbersAndTheDefaultFrame) {
    const std::uint64_t a = sc::next_photo_version(), b = sc::next_photo_version();
    EXPECT_EQ(b, a + 1);
    Rig rig;
    sc::ScanDraft d = sc::ScanDraft::make(photo(), {0, 0, 50, 40}, rig.runner());
    const std::uint64_t before = d.version;
    d.turn(true, rig.image, rig.repaint);
    EXPECT_GT(d.version, before);
    EXPECT_EQ(d.photo.width(), 150u);
    EXPECT_EQ(d.frame, (Frame{0, 150, 40, 50}));
    struct Row {
        std::uint32_t w, h;
        Frame f;
    };
    for (const Row& row : {Row{2000, 1500, {285, 525, 1428, 450}}, Row{1, 1, {0, 0, 1, 1}}, Row{7, 10, {1, 3, 5, 3}},
                           Row{2364, 1773, {337, 620, 1688, 531}}}) {
        SCOPED_TRACE(testing::Message() << row.w << "x" << row.h);
        EXPECT_EQ(sc::default_frame(row.w, row.h), row.f);
    }
}

TEST(ScanDraftProtocol, TheRealWorkerAnswersThroughTheChannel) {
    // A real photo and the real scan on a thread named for it; the GUI side only polls.
    std::vector<std::uint8_t> rgb(std::size_t{400} * 200 * 3, 232);
    for (std::uint32_t y = 98; y < 102; ++y)
        for (std::uint32_t x = 100; x < 300; ++x)
            for (int c = 0; c < 3; ++c) rgb[(std::size_t(y) * 400 + x) * 3 + c] = 30;
    sc::ScanDraft d = sc::ScanDraft::make(*sc::SignaturePhoto::from_rgb(400, 200, rgb), {50, 50, 300, 100});
    std::optional<fs::SignatureImage> image;
    std::atomic<int> woken{0};
    d.rescan_in_background(image, true, [&woken] { ++woken; });
    for (int i = 0; i < 2000 && d.running(); ++i) {
        d.poll(image, {});
        if (d.running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(d.running());
    EXPECT_EQ(woken.load(), 1);
    ASSERT_TRUE(image) << d.message.value_or("");
    EXPECT_TRUE(d.idle());
    EXPECT_EQ(image->width(), 200u + 2 * 8);
}

}  // namespace

}  // namespace scan_draft_test
