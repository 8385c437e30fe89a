// 5,000 scripted frames over three documents (1,000, 200 and 50 pages) against pools that
// answer late, out of order, sometimes with errors and sometimes for requests no longer queued.

#include "sim.hpp"

#include <quorvant_core/log.hpp>

#include <iostream>

namespace sim_test {

namespace {

using namespace qv_render_test;

// Pages 0, 9, 18 and so on are large, the others small. Small pages put several on screen at once,
// while large ones outgrow a single texture at a lower zoom and so bring tiles in.
std::vector<PageInfo> mixed_pages(std::size_t n) {
    std::vector<PageInfo> v(n);
    for (std::size_t p = 0; p < n; ++p)
        v[p].size = p % 9 == 0 ? std::pair{600.0f, 800.0f} : std::pair{150.0f, 200.0f};
    return v;
}

TEST(Simulation, FiveThousandFramesKeepEveryRule) {
    // One generator serves all three pools, so the order in which they are asked is part of the
    // sequence. The driver has its own.
    std::mt19937 pool_rng(7);
    std::vector<std::unique_ptr<SimDoc>> docs;
    std::vector<std::unique_ptr<LatePort>> pools;
    const std::size_t sizes[] = {1000, 200, 50};
    std::vector<SimDoc*> raw;
    for (std::size_t i = 0; i < 3; ++i) {
        auto d = std::make_unique<SimDoc>();
        // Ids start at 1 because the driver's compare mode asks for documents 1 and 2.
        d->id = i + 1;
        d->pages = mixed_pages(sizes[i]);
        auto p = std::make_unique<LatePort>();
        p->pages = &d->pages;
        p->rng = &pool_rng;
        d->port.inner = p.get();
        // The raw pointers stay valid after the moves, since moving a unique_ptr does not move the
        // object it owns.
        raw.push_back(d.get());
        docs.push_back(std::move(d));
        pools.push_back(std::move(p));
    }
    SimSink sink;
    SimDriver sim(raw, sink, 20261217);
    // One shared object for all pools lets the driver find a stale text of any document with a
    // single pointer comparison.
    sim.stale_text_ = pools[0]->stale_text;
    for (auto& p : pools)
        p->stale_text = pools[0]->stale_text;
    FakeOutput out;
    // The pools' errors are logged as warnings, a few hundred of them: kept off the console.
    quorvant_core::log::Capture log;
    quorvant_core::log::set_stderr_sink(false);
    sim.polled_30ms = [&] { return out.polls_after(quorvant_ui::app::kQueuePollDelay) > 0; };
    sim.uploads = [&] { return sink.next - 1; };

    for (int f = 0; f < 5000; ++f) {
        // An action every 20 frames, 249 in all. Answers take at most 4 frames to fall due, so the
        // queues have time to empty and still frames can occur in between.
        if (f > 0 && f % 20 == 0) sim.act();
        for (std::size_t i = 0; i < 3; ++i) {
            // Both must be set before the frame runs: due frames are counted from frame, and stale
            // answers are recognised through watch.
            pools[i]->frame = f;
            pools[i]->watch = &sim.views()[i].render;
        }
        // A fresh output each frame makes polled_30ms report the polls of this frame only.
        out = {};
        sim.frame(out);
        // No stale mark ever reaches a texture.
        for (const auto& [id, t] : sink.live)
            if (t.first == kStaleMark) sim.report().fail(fmt::format("frame {}: stale pixels", f));
        // The report keeps no more than 12 failures, so going on would add nothing. The frame
        // count below then fails as well and shows that the run was cut short.
        if (sim.report().failures.size() >= 12) break;
    }
    quorvant_core::log::set_stderr_sink(true);
    EXPECT_TRUE(log.contains("a damaged page"));
    const auto& r = sim.report();
    std::uint64_t stale = 0, errors = 0;
    for (const auto& p : pools)
        stale += p->stale_sent, errors += p->errors_sent;
    std::cout << "frames " << r.frames << ", actions " << r.actions << ", still frames checked "
              << r.still_checked << ", page-frames checked " << r.painted_checked
              << ", textures made " << r.uploads << ", stale results sent " << stale
              << ", errors sent " << errors << ", sticky error pages " << sim.sticky_errors()
              << "\n";
    for (const auto& f : r.failures)
        ADD_FAILURE() << f;
    EXPECT_EQ(r.frames, 5000);
    // These lower bounds make sure the rules were really put to the test; a run without still
    // frames, stale answers or errors would otherwise pass with nothing checked.
    EXPECT_GT(r.still_checked, 500);
    EXPECT_GT(r.painted_checked, 1000);
    EXPECT_GT(stale, 0u);
    EXPECT_GT(errors, 0u);
}

} // namespace

}  // namespace sim_test
