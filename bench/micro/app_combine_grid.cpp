// One frame of the Combine tab's grid view with every visible thumbnail cached: 20 files, 1,000
// files, and one file expanded to 2,000 page cards, drawn with the interface's own fonts through
// the headless harness; and shortening a 300-character name to fit a card.

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/combine_grid/grid.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace qt = quorvant_toolkit;
namespace qa = quorvant_ui::app;
namespace cg = quorvant_ui::workflows::combine_grid;
namespace cu = quorvant_ui::workflows::combine_ui;
namespace files = cu::files;

files::Bytes corpus_bytes(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS");
    std::ifstream in(std::string(dir ? dir : QV_CORPUS_DIR) + "/" + rel, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

void install_fonts(qt::Context& ctx) {
    ctx.set_label_painter(qt::make_text_label_painter(
        ctx, std::make_shared<qt::text::Fonts>(quorvant_ui::theme::installed_font_definitions(0))));
    quorvant_ui::theme::apply(ctx, false);
}

// Files of one real source (tracemonkey, 14 pages), or one of `pages` pages from the long manual
// expanded; runs frames until every visible card's image is in the cache, then times a frame.
void run_grid(benchmark::State& state, std::size_t count, std::uint64_t expanded_pages) {
    qa::FrameServices s;
    s.run_file_job = [](std::function<void()> work) { work(); };
    auto app = std::make_unique<qa::QuorvantApp>(std::move(s));
    const files::Bytes bytes =
        corpus_bytes(expanded_pages ? "long/pgfmanual.pdf" : "pdfjs/tracemonkey.pdf");
    const std::uint64_t pages = expanded_pages ? expanded_pages : 14;
    auto sizes = std::make_shared<const std::vector<std::pair<float, float>>>(
        pages, std::pair{612.0f, 792.0f});
    for (std::size_t i = 0; i < count; ++i) {
        files::CombineFile f;
        f.id = i + 1;
        f.source = 1; // one source: every card shows its first page
        f.name = "scan " + std::to_string((i * 7919) % 1000) + ".pdf";
        f.page_count = pages;
        f.bytes = f.file_bytes = bytes;
        f.page_sizes = sizes;
        f.auth = 1;
        if (i % 7 == 0) f.warnings = {"Includes unsaved changes"};
        app->combine_files.push_back(std::move(f));
    }
    if (expanded_pages) app->combine_tab.expanded = {1};
    app->combine_tab.open = app->combine_tab.active = true;
    std::vector<files::RangeResult> ranges;
    for (auto& f : app->combine_files)
        ranges.push_back(f.checked_range());
    bool installed = false;
    bool timing = false; // the timed frames are the grid's alone
    std::size_t wanted = 0;
    qt::Harness h(
        [&](qt::Ui& ui) {
            if (!installed) {
                install_fonts(ui.ctx());
                installed = true;
            }
            std::optional<files::RowAction> action;
            cu::table::PerFile per{&ranges, nullptr, nullptr, nullptr};
            cg::grid(ui, app->combine_files, app->combine_tab, app->combine_zoom,
                     app->combine_thumbs, per, action);
            wanted = app->combine_thumbs.wants.size();
            if (timing) {
                app->combine_thumbs.wants.clear();
            } else {
                app->combine_thumbs_frame(ui.ctx());
            }
            benchmark::DoNotOptimize(action);
        },
        {1280, 720});
    h.ctx().textures().set_max_side(8192);
    for (int i = 0; i < 5000; ++i) {
        h.step();
        if (i > 4 && wanted == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (wanted != 0) state.SkipWithError("thumbnails did not arrive");
    timing = true;
    for (auto _ : state)
        h.step();
    if (wanted != 0) state.SkipWithError("a thumbnail went missing while timing");
}

void BM_CombineGrid20(benchmark::State& state) {
    run_grid(state, 20, 0);
}
void BM_CombineGrid1000(benchmark::State& state) {
    run_grid(state, 1000, 0);
}
void BM_CombineGridExpanded2000(benchmark::State& state) {
    run_grid(state, 1, 2000);
}
BENCHMARK(BM_CombineGrid20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CombineGrid1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CombineGridExpanded2000)->Unit(benchmark::kMicrosecond);

void BM_FitName300(benchmark::State& state) {
    std::string name;
    for (int i = 0; i < 30; ++i)
        name += "Quarterly ";
    name += ".pdf";
    bool installed = false;
    qt::Harness h(
        [&](qt::Ui& ui) {
            if (!installed) {
                install_fonts(ui.ctx());
                installed = true;
            }
        },
        {400, 300});
    h.step();
    const qt::LabelFont font{12.5f, "medium", false};
    for (auto _ : state) {
        const std::string fitted = cg::fit_name(name, [&](std::string_view s) {
            return quorvant_ui::widgets::text_width(h.ctx(), s, font) <= 164;
        });
        benchmark::DoNotOptimize(fitted);
    }
}
BENCHMARK(BM_FitName300)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
