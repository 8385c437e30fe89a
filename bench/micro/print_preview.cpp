// The Print dialog's controls per frame in a headless frame: the planning of the page pictures
// plus the preview column for a 16-up sheet of the first 100 pages of the PDF specification
// (every page a numbered box, as before its pictures arrive), and the driver options panel
// with 400 options. CPU time per frame.
//
//   bench_print_preview [--benchmark_filter=...]

#include "quorvant_print/sheets.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/cache.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/print_ui/body.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

namespace qt = quorvant_toolkit;
namespace body = quorvant_ui::workflows::print_ui::body;
namespace pd = quorvant_ui::workflows::print_ui::draft;
namespace cache = quorvant_ui::canvas::cache;
namespace sh = quorvant_print::sheets;

// QV_CORPUS_DIR is a build-time macro here and the environment is not read. Without it the path is
// relative to the working directory.
std::string corpus_file(const std::string& name) {
#ifdef QV_CORPUS_DIR
    return std::string(QV_CORPUS_DIR) + "/" + name;
#else
    return "../shared/corpus/" + name;
#endif
}

// The program's own faces, so that texts are measured and laid out as in the window.
void real_fonts(qt::Context& ctx) {
    ctx.set_label_painter(qt::make_text_label_painter(
        ctx, std::make_shared<qt::text::Fonts>(quorvant_ui::theme::font_definitions_for())));
}

// Stands in for the graphics side: uploads drop their pixels and return the same id, and repaint
// requests go nowhere, so no GPU is needed. The side limit matches the 4096 given to wanted_pages.
struct Sink final : cache::TextureSink {
    std::uint32_t max_texture_side() const override { return 4096; }
    cache::TextureId upload(const std::string&, std::uint32_t, std::uint32_t,
                            std::vector<std::uint8_t>&&) override {
        return 0;
    }
    void free(cache::TextureId) override {}
    void request_repaint() override {}
};

void BM_PreviewSixteenUp(benchmark::State& state) {
    std::ifstream in(corpus_file("perf/pdf-spec-1-100.pdf"), std::ios::binary);
    // A missing or unreadable file skips this benchmark with a message instead of aborting, so the
    // driver panel can still be timed.
    if (!in) {
        state.SkipWithError("corpus file missing");
        return;
    }
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto info = quorvant_render::inspect::core::inspect(bytes, std::nullopt);
    if (!info) {
        state.SkipWithError("the file does not open");
        return;
    }
    // This one list feeds the settings, the layout and the drawing, so a page index means the same
    // page in all three.
    std::vector<body::PageSize> sizes;
    for (const auto& p : info->pages)
        sizes.emplace_back(p.size.first, p.size.second);
    pd::PrintDraft d;
    d.mode = pd::PrintMode::Multiple;
    // At 16 to a side, 100 pages fill six sides and put 4 pages on a seventh. The previewed sheet
    // is therefore a full one, with the most boxes to draw.
    d.pages_per_sheet = 16;
    d.page_border = true;
    d.preview_sheet = 2;
    // Kept in its wrapper because the body takes it in that form; the check is needed for the
    // layout below, which reads the value.
    const auto settings = d.settings(sizes.size(), {});
    if (!settings) {
        state.SkipWithError("no settings");
        return;
    }
    auto laid = sh::layout(sizes, *settings);
    if (!laid) {
        state.SkipWithError("no layout");
        return;
    }
    const std::vector<sh::Sheet> sheets = std::move(*laid);
    cache::RenderCache view;
    view.page_count = static_cast<std::uint32_t>(sizes.size());
    Sink sink;
    bool gray = false;
    std::size_t asked = 0;
    // The closure holds references to the locals above, so they must be declared before the
    // harness and outlive it. Layout is done once outside; each frame repeats only the planning
    // and the drawing.
    qt::Harness h(
        [&](qt::Ui& ui) {
            const auto wanted = body::wanted_pages(sheets, sizes, d.preview_sheet,
                                                   ui.ctx().pixels_per_point(), 4096);
            body::plan_renders(view, sink, gray, wanted, d.grayscale);
            // The number of requests is noted before the lists are emptied. Emptying them keeps
            // requests from piling up from frame to frame, and since nobody renders them, the
            // pages stay numbered boxes.
            asked = view.planned.size();
            view.planned.clear();
            view.want_thumbs.clear();
            body::body(ui, settings, sheets, sizes, d.unit, d.grayscale, d.mode, d.preview_sheet,
                       [&](std::uint64_t p) { return body::page_texture(view, p); });
        },
        {400, 600}, 2);
    // The fonts have to be in place before the first frame, or texts would be measured with
    // another painter. The frames run next are not timed, so first-use work stays out of the
    // result.
    real_fonts(h.ctx());
    h.run(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(&h.step());
    // Requests planned in the last frame, not a sum over all frames.
    state.counters["requests"] = static_cast<double>(asked);
}

// Builds 400 options with six choices each before the harness starts, so the timing covers the
// panel and not the making of its strings.
void BM_DriverPanel400(benchmark::State& state) {
    std::vector<morvo_print::PrinterOption> options;
    for (int i = 0; i < 400; ++i) {
        morvo_print::PrinterOption o;
        o.key = "Option" + std::to_string(i);
        o.label = "Driver option " + std::to_string(i);
        // In each run of 50 options the first 40 are General and the last 10 Finishing, which
        // gives 320 and 80 in all. The groups are interleaved in the list: option 50 is General
        // again after option 49 was Finishing.
        o.group = i % 50 < 40 ? "General" : "Finishing";
        for (int c = 0; c < 6; ++c)
            o.choices.emplace_back("C" + std::to_string(c), "Choice " + std::to_string(c));
        o.default_value = "C0";
        options.push_back(std::move(o));
    }
    // Two options move away from the default C0, one in each group: 7 is General, and 99 is
    // Finishing because 99 % 50 is 49. The other 398 have no entry here.
    std::map<std::string, std::string> choices{{"Option7", "C3"}, {"Option99", "C1"}};
    bool open = true;
    qt::Harness h(
        [&](qt::Ui& ui) {
            body::driver_options_panel(ui, open, choices, options,
                                       quorvant_ui::theme::Tokens::get(ui.ctx()));
        },
        {700, 500});
    real_fonts(h.ctx());
    h.run(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(&h.step());
}

} // namespace

BENCHMARK(BM_PreviewSixteenUp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DriverPanel400)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
