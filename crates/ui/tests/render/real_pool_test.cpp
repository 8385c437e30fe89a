// The scripted frames of the simulation against the real rasteriser's pools: freeculture
// (352 pages), a 1,000-page file made from pdf-spec-1-100 ten times, and pdf-spec-1-100.
// After the script the view settles; every visible page must then show a picture at the
// current scale, and every stored picture must equal a one-off render of its request.

#include "sim.hpp"

#include <quorvant_core/log.hpp>
#include <quorvant_render/inspect_core.hpp>
#include <quorvant_render/page_rasteriser.hpp>
#include <quorvant_render/page_renderer.hpp>
#include <quorvant_render/render_pool.hpp>
#include <quorvant_testkit/corpus.hpp>
#include <quorvant_testkit/tool.hpp>

#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

namespace real_pool_test {

namespace {

using namespace qv_render_test;
namespace rr = quorvant_render::raster;
namespace tk = quorvant_testkit;

rr::SharedBytes load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(f),
                                                             std::istreambuf_iterator<char>());
}

// One document with its pool and the simulation's view of it. sim.port.inner points at port and
// the result callback holds this object's address, so a RealDoc must not move once wired up; the
// test keeps each one behind a unique_ptr.
struct RealDoc {
    rr::SharedBytes bytes;
    std::shared_ptr<rr::pool::RenderPool> pool;
    std::unique_ptr<PoolPort> port;
    SimDoc sim;
    // Every request a result came back for, by what the caches key it on.
    std::map<std::tuple<std::uint32_t, std::uint64_t, std::uint32_t, std::uint32_t, bool>,
             RenderRequest>
        seen;
};

// The last field tells a whole page from the tile at 0, 0, which would otherwise share a key. The
// tile's size is left out, so a lookup needs only its position.
std::tuple<std::uint32_t, std::uint64_t, std::uint32_t, std::uint32_t, bool>
key_of(const RenderRequest& q) {
    return {q.page_index, q.scale_key, q.tile ? q.tile->x : 0, q.tile ? q.tile->y : 0,
            q.tile.has_value()};
}

TEST(RealPool, ScriptedFramesEndWithCurrentPicturesEqualToOneOffRenders) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) {
        // On a CI machine a missing tool is a failure, because a skip there would hide that the
        // test did not run.
        if (std::getenv("CI")) FAIL() << "qpdf missing";
        GTEST_SKIP() << "qpdf missing";
    }
    const auto corpus = tk::corpus_dir();
    const std::string spec = (corpus / "perf/pdf-spec-1-100.pdf").string();
    tk::TempDir dir;
    // Naming the same 100-page file ten times makes qpdf join the copies into 1,000 pages.
    std::vector<std::string> argv = {"qpdf", "--empty", "--pages"};
    for (int i = 0; i < 10; ++i)
        argv.push_back(spec);
    argv.insert(argv.end(), {"--", dir.file("thousand.pdf")});
    const auto made = tk::run_tool(argv);
    // qpdf exits with 3 when it succeeded with warnings; the output file is still written.
    ASSERT_TRUE(made.exit_code == 0 || made.exit_code == 3) << made.err;

    const std::string files[] = {(corpus / "pdfjs/freeculture.pdf").string(),
                                 dir.file("thousand.pdf"), spec};
    const std::size_t counts[] = {352, 1000, 100};
    std::vector<std::unique_ptr<RealDoc>> docs;
    std::vector<SimDoc*> raw;
    for (std::size_t i = 0; i < 3; ++i) {
        auto d = std::make_unique<RealDoc>();
        d->bytes = load(files[i]);
        auto info = quorvant_render::inspect::core::inspect(d->bytes, std::nullopt);
        ASSERT_TRUE(info.has_value()) << files[i];
        ASSERT_EQ(info->pages.size(), counts[i]) << files[i];
        d->pool = std::make_shared<rr::pool::RenderPool>(
            rr::pool::RenderPool::with_mode(rr::make_page_rasteriser(d->bytes, {}), 2, false));
        d->port = std::make_unique<PoolPort>(d->pool);
        d->sim.id = i + 1;
        d->sim.pages = info->pages;
        d->sim.port.inner = d->port.get();
        // Moving the unique_ptr into docs below does not move the object, so this pointer stays
        // valid. docs is also declared before the driver and so outlives it.
        auto* self = d.get();
        // Records the full request behind each drawn picture, so that the same one can be rendered
        // again at the end. Errors and text results carry no picture and are left out.
        d->sim.port.on_result = [self](const RenderedPage& r) {
            if (!r.error && r.request.kind == RequestKind::Page)
                self->seen[key_of(r.request)] = r.request;
        };
        raw.push_back(&d->sim);
        docs.push_back(std::move(d));
    }

    SimSink sink;
    // The comparison at the end reads the uploaded pixels back, so the sink has to hold on to
    // them.
    sink.keep_pixels = true;
    SimDriver sim(raw, sink, 20261217);
    FakeOutput out;
    // Reads out by reference, so it answers for the frame being run. That is why out is cleared
    // before each frame: polls left from an earlier one would count again.
    sim.polled_30ms = [&] { return out.polls_after(quorvant_ui::app::kQueuePollDelay) > 0; };
    sim.uploads = [&] { return sink.next - 1; };
    quorvant_core::log::Capture log;
    quorvant_core::log::set_stderr_sink(false);

    for (int f = 0; f < 5000; ++f) {
        // Frame 0 is left out, so the script acts 249 times, at frames 20, 40 and on to 4980.
        if (f > 0 && f % 20 == 0) sim.act();
        out = {};
        sim.frame(out);
        // Pausing on every other frame gives the workers time to finish some pictures, while the
        // frames between follow at once and meet work still in flight.
        if (f % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Settle: no find, no new action, frames until every shown queue is done.
    sim.close_finds();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    int settle = 0;
    for (;;) {
        out = {};
        // Taken before the frame, so the check below sees only the repaints this frame asked for.
        // At least four frames run before a quiet one may end the loop.
        const int repaints = sink.repaints;
        sim.frame(out);
        ++settle;
        // Done once a frame neither took a result (which asks for the next frame) nor polls.
        if (settle > 3 && sink.repaints == repaints &&
            out.polls_after(quorvant_ui::app::kQueuePollDelay) == 0)
            break;
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the pools did not finish";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    quorvant_core::log::set_stderr_sink(true);
    for (const auto& f : sim.report().failures)
        ADD_FAILURE() << f;

    // Every visible page shows a picture at the current key (whole, or its tiles).
    std::size_t visible_checked = 0, error_pages = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& c = sim.views()[i].render;
        for (std::uint32_t p : sim.last_visible(i)) {
            if (c.errors.contains(p)) {
                ++error_pages;
                continue;
            }
            ++visible_checked;
            auto it = c.pages.find(p);
            const bool whole = it != c.pages.end() && it->second.key == c.scale_key;
            // Finds the first tile at or after this page and key. With no such tile it lands on
            // another page's or scale's tile, or on the end, hence the checks that follow. One
            // tile at the current key is enough; full coverage is not tested here.
            auto t = c.tiles.lower_bound(TileKey{p, c.scale_key, 0, 0});
            const bool tiled = t != c.tiles.end() && t->first.page == p &&
                               t->first.key == c.scale_key;
            EXPECT_TRUE(whole || tiled) << "tab " << i << " page " << p;
        }
    }
    // Without this, a run where no page was visible, or all had errors, would pass with nothing
    // checked.
    EXPECT_GT(visible_checked, 0u);

    // Every stored picture equals a one-off render of its request.
    std::size_t compared = 0, differ = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& c = sim.views()[i].render;
        auto& d = *docs[i];
        // Built from the same bytes and default options as the pool's rasteriser, so the pixels
        // can be compared exactly.
        rr::PageRenderer oneoff(d.bytes, {});
        auto compare = [&](std::uint32_t p, std::uint64_t key, std::optional<TileKey> tile,
                           TextureId id) {
            // The stale key replaces the one the picture was drawn for, so its request can no
            // longer be looked up.
            if (key == kStaleKey) return;
            // The rebuilt request fills only the fields key_of reads, with 0 for the tile's size.
            // The recorded request it finds has the real size and scale, and that is the one
            // rendered.
            auto q = d.seen.find(key_of([&] {
                RenderRequest r;
                r.page_index = p;
                r.scale_key = key;
                if (tile) r.tile = rr::Tile{tile->x, tile->y, 0, 0};
                return r;
            }()));
            // A failed ASSERT inside the lambda leaves only the lambda, so the remaining pictures
            // are still compared.
            ASSERT_NE(q, d.seen.end()) << "no result seen for a stored picture";
            const auto ref = oneoff.render(q->second);
            ASSERT_FALSE(ref.error) << *ref.error;
            ++compared;
            const auto& got = sink.live.at(id);
            if (got.w != ref.width || got.h != ref.height || got.px != ref.pixels) {
                ++differ;
                ADD_FAILURE() << "doc " << i + 1 << " page " << p << " key " << key
                              << (tile ? " tile" : "") << " differs from a one-off render";
            }
        };
        for (const auto& [p, t] : c.pages)
            compare(p, t.key, std::nullopt, t.tex.id);
        for (const auto& [k, t] : c.tiles)
            compare(k.page, k.key, k, t.id);
        // A stale thumbnail keeps its key and is listed in stale_thumbs instead, so it has to be
        // filtered out here and not by the key test in compare.
        for (const auto& [p, t] : c.thumbs)
            if (!c.stale_thumbs.contains(p)) compare(p, t.key, std::nullopt, t.tex.id);
    }
    std::cout << "frames " << sim.report().frames << " (+" << settle << " settling), actions "
              << sim.report().actions << ", textures made " << sim.report().uploads
              << ", visible pages checked " << visible_checked << ", error pages "
              << error_pages << ", pictures compared " << compared << ", differing " << differ
              << "\n";
    EXPECT_GT(compared, 0u);
}

} // namespace

}  // namespace real_pool_test
