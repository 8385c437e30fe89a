// The GUI toolkit: one pass over 2,000 widgets (layout, interaction and tessellation, no GL),
// uploading a 4096 × 4096 texture, and the CPU an idle window uses over 10 s (needs DISPLAY).

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "quorvant_toolkit/app.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "shell/gl_renderer.hpp"

namespace qt = quorvant_toolkit;

namespace {

void two_thousand_widgets(qt::Ui& ui, std::vector<double>& values, std::vector<bool>& checks) {
    qt::scroll_area(ui, {qt::Id::root().with("list"), 1e9f}, [&](qt::Ui& list) {
        for (int row = 0; row < 500; ++row) {
            list.horizontal([&](qt::Ui& r) {
                r.label("Row");
                r.button("Open");
                bool b = checks[static_cast<std::size_t>(row)];
                r.checkbox(b, "Keep");
                checks[static_cast<std::size_t>(row)] = b;
                r.drag_value(values[static_cast<std::size_t>(row)], 1, 0, 100);
            });
        }
    });
}

void BM_PassOver2000Widgets(benchmark::State& state) {
    qt::Context ctx;
    double t = 0;
    ctx.set_clock([&] { return t; });
    ctx.set_label_painter(qt::make_fallback_label_painter());
    std::vector<double> values(500, 1.0);
    std::vector<bool> checks(500, false);
    std::size_t vertices = 0;
    for (auto _ : state) {
        t += 1.0 / 60;
        qt::RawInput raw;
        raw.screen_rect = qt::Rect{{0, 0}, {1280, 12000}};
        raw.time = t;
        raw.events.push_back(qt::event::PointerMoved{{300, 400}});
        qt::FullOutput out = ctx.run(std::move(raw), [&](qt::Ui& ui) { two_thousand_widgets(ui, values, checks); });
        vertices = out.primitives.vertices.size();
        benchmark::DoNotOptimize(out);
        ctx.recycle(std::move(out.primitives));
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["access_nodes"] = static_cast<double>(ctx.last_access_tree().nodes().size());
}
BENCHMARK(BM_PassOver2000Widgets)->Unit(benchmark::kMillisecond);

void BM_Upload4096Texture(benchmark::State& state) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no video");
        return;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* w = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL);
    SDL_GLContext gl = w ? SDL_GL_CreateContext(w) : nullptr;
    if (!gl) {
        state.SkipWithError("no GL context");
        SDL_Quit();
        return;
    }
    {
        auto r = qt::GlRenderer::create(true);
        if (!r) {
            state.SkipWithError("no renderer");
        } else {
            qt::ImageData img = qt::ImageData::from_premultiplied(
                4096, 4096, std::vector<std::uint8_t>(std::size_t(4096) * 4096 * 4, 128));
            qt::TextureId next{100};
            for (auto _ : state) {
                qt::TexturesDelta d;
                d.set.push_back({next, img, qt::TextureFilter::Linear});
                (*r)->upload(d);
                (*r)->read_pixels(1, 1);  // waits for the upload to finish
                qt::TexturesDelta f;
                f.freed.push_back(next);
                (*r)->free(f);
                ++next.value;
            }
            state.counters["renderer"] = (*r)->info().software ? 0 : 1;
            state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096 * 4096 * 4);
        }
    }
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(w);
    SDL_Quit();
}
BENCHMARK(BM_Upload4096Texture)->Unit(benchmark::kMillisecond)->Iterations(5);

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// An idle window for 10 s: the CPU time it takes, as a percentage of one core.
void BM_IdleWindowCpu10s(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs DISPLAY (run under Xvfb)");
        return;
    }
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    struct Idle final : qt::App {
        std::atomic<bool> stop{false};
        std::atomic<int> passes{0};
        std::atomic<double> cpu_start{-1};
        qt::Context* ctx = nullptr;
        void ui(qt::Ui& ui) override {
            ++passes;
            if (cpu_start < 0) cpu_start = cpu_seconds();
            ui.button("Idle");
            ui.label("Nothing happens here");
            if (stop) ui.ctx().send_command(qt::WindowCommand::exit());
        }
    };
    for (auto _ : state) {
        Idle* app = nullptr;
        double cpu_end = 0, cpu_begin = 0;
        int passes = 0;
        std::thread timer;
        qt::WindowOptions o;
        o.title = "Idle";
        o.inner_size = {640, 480};
        auto r = qt::run(o, [&](qt::CreationContext& cc) -> std::unique_ptr<qt::App> {
            auto a = std::make_unique<Idle>();
            app = a.get();
            app->ctx = &cc.ctx;
            timer = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::seconds(10));
                cpu_end = cpu_seconds();
                cpu_begin = app->cpu_start;
                passes = app->passes;
                app->stop = true;
                app->ctx->request_repaint();
            });
            return a;
        });
        timer.join();
        if (!r) {
            state.SkipWithError("no window");
            return;
        }
        state.counters["cpu_percent"] = (cpu_end - cpu_begin) / 10.0 * 100.0;
        state.counters["passes_in_10s"] = passes;
    }
}
BENCHMARK(BM_IdleWindowCpu10s)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
