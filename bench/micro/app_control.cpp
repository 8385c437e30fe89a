// The control channel's frame driver: the cost of an idle tick, which runs in every frame of a
// window started with --control, and round trips through the hand-off with a thread ticking
// as the frame loop would.

#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/control/control.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

namespace {

std::atomic<long> g_allocations{0};

class StillHost final : public quorvant_ui::control::Host {
public:
    std::uint64_t input_epoch() const override { return 1; }
    std::uint64_t capture_epoch() const override { return 1; }
    void cancel_pointer_gestures() override {}
    quorvant_ui::control::Answer set(std::string_view, std::string_view) override { return {}; }
    quorvant_ui::control::Answer open(std::string_view) override { return {}; }
    bool quit(quorvant_toolkit::Context&) override { return false; }
    nlohmann::json state() const override { return {}; }
    quorvant_ui::control::Answer command(std::string_view) override { return {}; }
    nlohmann::json commands() const override { return {}; }
    quorvant_ui::control::Answer panel_command(bool, const nlohmann::json&) override { return {}; }
};

void BM_IdleTick(benchmark::State& state) {
    quorvant_toolkit::Context ctx;
    StillHost host;
    auto attached = quorvant_ui::control::attach(ctx);
    attached.control.set_ready();
    attached.control.tick(ctx, host);
    const long before = g_allocations.load();
    for (auto _ : state) attached.control.tick(ctx, host);
    state.counters["allocations"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IdleTick);

void BM_RoundTrips(benchmark::State& state) {
    constexpr int kTrips = 10000;
    quorvant_toolkit::Context ctx;
    StillHost host;
    auto attached = quorvant_ui::control::attach(ctx);
    attached.control.set_ready();
    attached.control.set_handler(
        [](std::string_view, const nlohmann::json& params, quorvant_toolkit::Context&,
           quorvant_ui::control::Host&, quorvant_ui::control::Control&,
           quorvant_ui::control::Clock::time_point)
            -> std::expected<quorvant_ui::control::Action, std::string> {
            return quorvant_ui::control::action::Reply{params};
        });
    std::atomic<bool> stop{false};
    std::thread frames([&] {
        while (!stop.load(std::memory_order_relaxed)) attached.control.tick(ctx, host);
    });
    std::vector<double> micros;
    micros.reserve(kTrips);
    for (auto _ : state) {
        micros.clear();
        for (int i = 0; i < kTrips; ++i) {
            const auto start = std::chrono::steady_clock::now();
            auto rx = attached.client.send("ui.state", nlohmann::json(i));
            auto answer = rx.wait_until(start + std::chrono::seconds(30));
            const auto end = std::chrono::steady_clock::now();
            if (!answer || !*answer) state.SkipWithError("a round trip went unanswered");
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    stop = true;
    frames.join();
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(BM_RoundTrips)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Every allocation of the program is counted, so an idle tick that allocates shows.
namespace {
[[gnu::noinline]] void* counted_alloc(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
[[gnu::noinline]] void counted_free(void* p) { std::free(p); }
}  // namespace

void* operator new(std::size_t size) {
    if (void* p = counted_alloc(size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }

BENCHMARK_MAIN();
