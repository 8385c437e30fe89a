// One frame of the Combine tab's list view with 100 and 1,000 staged files (1,000 is the folder
// add's cap), every row built, drawn with the interface's own fonts through the headless harness.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/persist/settings.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/combine_ui/state.hpp"
#include "quorvant_ui/workflows/combine_ui/table.hpp"

namespace {

namespace qt = quorvant_toolkit;
namespace cu = quorvant_ui::workflows::combine_ui;
namespace files = cu::files;
namespace tbl = cu::table;

void BM_CombineList(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<files::CombineFile> staged(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto& f = staged[i];
        f.id = f.source = i;
        f.name = "scan " + std::to_string((i * 7919) % 1000) + ".pdf";
        f.page_count = 12;
        f.range = i % 3 == 0 ? "" : "2-4";
        f.bytes = f.file_bytes = std::make_shared<const std::vector<std::uint8_t>>(100 + i, 'x');
        f.modified = files::FileTime{1704067200, 0};
        if (i % 7 == 0) f.warnings = {"Includes unsaved changes"};
    }
    cu::CombineTab tab;
    quorvant_ui::persist::settings::CombineColumns columns;
    std::vector<files::RangeResult> ranges;
    for (auto& f : staged) ranges.push_back(f.checked_range());
    std::vector<bool> selected(n, false), duplicates(n, false);
    std::vector<tbl::Renames> renames(n);
    bool installed = false;
    qt::Harness h(
        [&](qt::Ui& ui) {
            if (!installed) {
                ui.ctx().set_label_painter(qt::make_text_label_painter(
                    ui.ctx(), std::make_shared<qt::text::Fonts>(quorvant_ui::theme::installed_font_definitions(0))));
                quorvant_ui::theme::apply(ui.ctx(), false);
                installed = true;
            }
            tbl::ListOut out;
            tbl::PerFile per{&ranges, &selected, &duplicates, &renames};
            tbl::list_view(ui, staged, tab, columns, per, out);
            benchmark::DoNotOptimize(out);
        },
        {1280, 720});
    h.run(4);  // fonts, layouts and the table's widths settle
    for (auto _ : state) h.step();
}
BENCHMARK(BM_CombineList)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
