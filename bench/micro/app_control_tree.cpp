// The control channel over a large real tree: long/pgfmanual.pdf open with its whole bookmark
// tree expanded (thousands of accessibility nodes). The frame's own time, the channel's output
// hook copying that tree after the frame, and ui.inspect with a query over the copy.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/control/control.hpp"

namespace {

namespace qt = quorvant_toolkit;
namespace control = quorvant_ui::control;
using quorvant_ui::app::QuorvantApp;

std::string long_file() {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    return std::string(dir ? dir : QV_CORPUS_DIR) + "/long/pgfmanual.pdf";
}

// The window with the document open, its Bookmarks panel shown and every bookmark expanded.
struct Window {
    QuorvantApp* app = nullptr;
    std::unique_ptr<qt::Harness> h;
    std::string error;

    Window() {
        std::ifstream in(long_file(), std::ios::binary);
        if (!in) {
            error = "long/pgfmanual.pdf is not readable";
            return;
        }
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
            std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        auto owned = std::make_unique<QuorvantApp>();
        app = owned.get();
        if (auto r = app->open_bytes_with_focus("pgfmanual.pdf", bytes, true); !r) {
            error = r.error();
            return;
        }
        h = std::make_unique<qt::Harness>(std::move(owned), qt::Vec2{1440, 920});
        h->run(10);
        if (auto refused = app->set_option("panel", "bookmarks")) {
            error = *refused;
            return;
        }
        h->run(10);
        h->click_node(qt::Role::Button, "Bookmark options");
        h->run(2);
        h->click_node(qt::Role::MenuItem, "Expand all bookmarks");
        h->run(10);
    }
};

void report_nodes(benchmark::State& state, const qt::Harness& h) {
    state.counters["nodes"] = static_cast<double>(h.tree().nodes().size());
}

void BM_ExpandedBookmarksFrame(benchmark::State& state) {
    Window w;
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    for (auto _ : state) {
        const auto& out = w.h->step();
        benchmark::DoNotOptimize(&out);
    }
    report_nodes(state, *w.h);
}
BENCHMARK(BM_ExpandedBookmarksFrame)->Unit(benchmark::kMillisecond);

void BM_OutputHookCopy(benchmark::State& state) {
    Window w;
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    const qt::FullOutput& out = w.h->step();
    auto cell = std::make_shared<control::SharedCell>();
    control::plugin::ControlPlugin plugin(cell, control::Clock::now);
    for (auto _ : state) {
        plugin.output_hook(w.h->ctx(), out, w.h->tree());
        benchmark::ClobberMemory();
    }
    state.counters["copied"] = static_cast<double>(cell->data.nodes.size());
    report_nodes(state, *w.h);
}
BENCHMARK(BM_OutputHookCopy)->Unit(benchmark::kMillisecond);

void BM_InspectQuery(benchmark::State& state) {
    Window w;
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    auto attached = control::attach(w.h->ctx());
    w.h->run(3);  // the hook's first copies of the tree
    class NoHost final : public control::Host {
    public:
        std::uint64_t input_epoch() const override { return 1; }
        std::uint64_t capture_epoch() const override { return 1; }
        void cancel_pointer_gestures() override {}
        control::Answer set(std::string_view, std::string_view) override { return {}; }
        control::Answer open(std::string_view) override { return {}; }
        bool quit(qt::Context&) override { return false; }
        nlohmann::json state() const override { return {}; }
        control::Answer command(std::string_view) override { return {}; }
        nlohmann::json commands() const override { return {}; }
        control::Answer panel_command(bool, const nlohmann::json&) override { return {}; }
    } host;
    const nlohmann::json params{{"query", "mathematical"}};
    std::size_t found = 0;
    for (auto _ : state) {
        auto r = control::handle("ui.inspect", params, w.h->ctx(), host, attached.control,
                                 control::Clock::now());
        if (r) {
            if (const auto* reply = std::get_if<control::action::Reply>(&*r))
                found = reply->value["widgets"].size();
        }
        benchmark::DoNotOptimize(r);
    }
    state.counters["found"] = static_cast<double>(found);
    report_nodes(state, *w.h);
}
BENCHMARK(BM_InspectQuery)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
