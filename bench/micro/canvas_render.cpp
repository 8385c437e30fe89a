// The document view's render pipeline: one frame's planning and queue on a 1,000-page view
// with 500 cached tiles and a find open, and taking 16 MiB of finished renders into textures
// uploaded by the toolkit's GL renderer (needs a GL context: SDL's offscreen driver).

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <deque>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/canvas/render_plan.hpp"
#include "quorvant_ui/canvas/render_queue.hpp"
#include "quorvant_ui/canvas/toolkit_textures.hpp"
#include "shell/gl_renderer.hpp"

namespace cache = quorvant_ui::canvas::cache;
namespace qt = quorvant_toolkit;
namespace ins = quorvant_render::inspect;

namespace {

// Stands in for the texture store: uploads get consecutive ids and the pixels are dropped. The
// planning benchmark takes the ids of its cached pictures from the same counter, so later uploads
// cannot repeat them.
struct NullSink final : cache::TextureSink {
    cache::TextureId next = 1;
    std::uint32_t max_texture_side() const override { return 8192; }
    cache::TextureId upload(const std::string&, std::uint32_t, std::uint32_t,
                            std::vector<std::uint8_t>&&) override {
        return next++;
    }
    void free(cache::TextureId) override {}
    void request_repaint() override {}
};

// A first-in, first-out queue of finished renders, filled by the benchmark. When empty it answers
// nullopt at once and does not wait.
struct Results final : cache::ResultSource {
    std::deque<cache::RenderedPage> ready;
    std::optional<cache::RenderedPage> try_recv() override {
        if (ready.empty()) return std::nullopt;
        // Moved out before pop_front destroys the element, which spares a copy of the pixel
        // buffer.
        auto r = std::move(ready.front());
        ready.pop_front();
        return r;
    }
    bool renders_inline() const override { return false; }
};

void BM_PlanAndQueue1000Pages500TilesFind(benchmark::State& state) {
    constexpr std::uint32_t kPages = 1000, kPage = 500;
    std::vector<ins::PageInfo> pages(kPages);
    for (auto& p : pages)
        p.size = {612, 792};
    NullSink sink;
    cache::RenderCache c;
    c.page_count = kPages;
    c.page = kPage;
    const float scale = cache::render_scale(4.0f, 1.0f);
    c.scale_key = cache::scale_key(scale);
    // 500 tiles of 256 on the two visible pages, at the current scale, and the whole pages
    // around them: the visible pages have all their pictures, so the find's text is queued.
    for (std::uint32_t i = 0; i < 500; ++i) {
        // Even i go to page 500 and odd i to 501, so each page gets 250 tiles in rows of 16. For i
        // = 37 the page is 501 and n is 18, which gives column 2, row 1 and the offset (512, 256).
        const std::uint32_t p = kPage + i % 2, n = i / 2;
        c.tiles[{p, c.scale_key, (n % 16) * 256, (n / 16) * 256}] = {sink.next++, 256, 256};
    }
    for (std::uint32_t p = kPage - 12; p < kPage + 12; ++p)
        c.pages[p] = {{sink.next++, 800, 1000}, cache::scale_key(1.0f)};
    // Half of the document's text is in: the find still asks for the other half.
    for (std::uint32_t p = 0; p < kPages; p += 2)
        c.text_layers[p] = nullptr;
    cache::PlanInput in;
    // Each visible page wants its whole picture at scale 1 and a block of 4 by 4 tiles, 34
    // requests in all. The setup above has cached every one of them under the same keys.
    for (std::uint32_t p = kPage; p < kPage + 2; ++p) {
        in.visible.push_back(p);
        in.wanted.push_back({p, 1.0f, cache::scale_key(1.0f), std::nullopt});
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 4; ++x)
                in.wanted.push_back(
                    {p, scale, c.scale_key, quorvant_render::raster::Tile{x * 256, y * 256, 256, 256}});
    }
    for (const auto& p : pages)
        in.page_sizes.push_back(p.size);
    in.scale = scale;
    in.find_query = "needle";
    cache::QueueInput q{pages};
    q.find_query = "needle";
    std::size_t queued = 0;
    for (auto _ : state) {
        // Cleared by hand so that each iteration plans from the same start.
        c.visible_pages.clear();
        cache::plan_renders(c, in, sink);
        // std::exchange hands over the list that plan_renders left in c.planned and leaves an
        // empty one behind, so one frame's plan does not pile onto the next.
        auto queue = cache::prepare_render_queue(c, std::exchange(c.planned, {}), q, sink);
        queued = queue.size();
        benchmark::DoNotOptimize(queue);
    }
    state.counters["queued"] = static_cast<double>(queued);
    state.counters["tiles"] = static_cast<double>(c.tiles.size());
}
BENCHMARK(BM_PlanAndQueue1000Pages500TilesFind)->Unit(benchmark::kMicrosecond);

// 16 MiB of finished whole pages (four of 1024 × 1024) taken by one receive call and uploaded.
void BM_Receive16MiBThroughGl(benchmark::State& state) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // The driver variable has to be set before this call. Its overwrite flag is 0, so a driver
    // already chosen in the environment is kept.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no video");
        return;
    }
    // SDL reads these attributes when the window and context are created, so they come first. They
    // ask for a 3.3 core context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* w = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL);
    // A failed window gives a null context too, so one check covers both failures.
    SDL_GLContext gl = w ? SDL_GL_CreateContext(w) : nullptr;
    if (!gl) {
        state.SkipWithError("no GL context");
        SDL_Quit();
        return;
    }
    {
        // The enclosing block ends before SDL_GL_DeleteContext, so the renderer and the textures
        // are destroyed while their GL context still exists.
        auto r = qt::GlRenderer::create(true);
        if (!r) {
            state.SkipWithError("no renderer");
        } else {
            qt::Context ctx;
            ctx.textures().set_max_side(8192);
            cache::ToolkitTextures textures(ctx);
            cache::RenderCache c;
            c.page_count = 8;
            c.visible_pages = {0, 1, 2, 3};
            Results pool;
            // The requests name pages 0 to 3, the same pages that visible_pages lists, and each
            // round builds its results from them.
            for (std::uint32_t p = 0; p < 4; ++p) {
                cache::RenderRequest q;
                q.page_index = p;
                q.scale_key = 65536;
                c.render_queue.push_back(q);
            }
            auto clock = [] { return std::chrono::nanoseconds{0}; }; // no time stop
            for (auto _ : state) {
                state.PauseTiming();
                for (const auto& q : c.render_queue) {
                    cache::RenderedPage rp;
                    rp.request = q;
                    rp.width = rp.height = 1024;
                    // 1024 × 1024 pixels of 4 bytes make 4 MiB, so the four pages add up to the 16
                    // MiB reported below. They are built while the timer is paused.
                    rp.pixels.assign(std::size_t{1024} * 1024 * 4, 0x80);
                    pool.ready.push_back(std::move(rp));
                }
                state.ResumeTiming();
                // receive passes the pixels through textures into ctx, and take_delta then hands
                // the pending changes to the renderer. The timed part therefore covers both the
                // bookkeeping and the GL upload.
                c.receive(textures, pool, clock);
                (*r)->upload(ctx.textures().take_delta());
                (*r)->read_pixels(1, 1); // waits for the uploads to finish
                state.PauseTiming();
                // Drops this round's textures outside the timing. The second take_delta carries
                // the frees to the renderer; without it the GL textures would pile up by 16 MiB a
                // round.
                c.free_textures(textures);
                (*r)->free(ctx.textures().take_delta());
                state.ResumeTiming();
            }
            state.counters["renderer_hw"] = (*r)->info().software ? 0 : 1;
            state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 16 * 1048576);
        }
    }
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(w);
    SDL_Quit();
}
// A fixed count, so the library does not search for one and the untimed setup of 16 MiB runs only
// ten times.
BENCHMARK(BM_Receive16MiBThroughGl)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
