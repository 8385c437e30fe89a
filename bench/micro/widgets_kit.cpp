// The widget kit per frame: 200 buttons of the four kinds and 50 wrapped right-to-left labels,
// with the wrapped-lines cache warm and emptied before every frame; and bidi::wrap of a 2 KB
// Arabic and Latin paragraph at 300 points measured by the text engine. CPU time per frame.

#include <benchmark/benchmark.h>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/bidi/bidi.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <memory>
#include <string>
#include <vector>

namespace {

namespace qt = quorvant_toolkit;
namespace widgets = quorvant_ui::widgets;

const std::string kArabic =
    "\u0645\u0633\u062A\u0646\u062F \u062C\u062F\u064A\u062F \u0644\u0644\u0645\u0631\u0627"
    "\u062C\u0639\u0629 \u0642\u0628\u0644 \u0627\u0644\u062A\u0648\u0642\u064A\u0639";

std::string mixed_paragraph(std::size_t bytes) {
    std::string out;
    for (int i = 0; out.size() < bytes; ++i) {
        out += kArabic + " report-" + std::to_string(i) + ".pdf ";
    }
    return out;
}

void install_fonts(qt::Context& ctx) {
    ctx.set_label_painter(qt::make_text_label_painter(
        ctx, std::make_shared<qt::text::Fonts>(quorvant_ui::theme::font_definitions_for())));
}

void kit_frame(benchmark::State& state, bool cached) {
    std::vector<std::string> labels;
    for (int i = 0; i < 50; ++i) labels.push_back(kArabic + " " + std::to_string(i));
    qt::Harness h(
        [&](qt::Ui& ui) {
            qt::LabelFont font;
            font.size = 13;
            ui.horizontal([&](qt::Ui& row) {
                row.vertical([&](qt::Ui& col) {
                    for (int i = 0; i < 50; ++i) {
                        widgets::pill_button_marked(col, "Save", i % 2 == 0, false);
                        widgets::ghost_button_sized(col, "folder", "Open folder", 30);
                        widgets::icon_pill(col, "files", "Combine", false);
                        widgets::icons::button(col, "zoom-in", i % 7 == 0, "Zoom in", 28);
                    }
                });
                row.vertical([&](qt::Ui& col) {
                    for (const auto& l : labels) {
                        widgets::wrapped_text(col, l, font, qt::Color::black(), false);
                    }
                });
            });
        },
        {1200, 16000});
    install_fonts(h.ctx());
    h.ctx().style_mut().animation_time = 0;
    h.run(3);
    const qt::Id cache = qt::Id::root().with("quorvant_ui::widgets::wrapped_lines");
    for (auto _ : state) {
        if (!cached) h.ctx().memory().remove(cache);
        benchmark::DoNotOptimize(h.step());
    }
}

void BM_KitFrameCached(benchmark::State& state) { kit_frame(state, true); }
void BM_KitFrameUncached(benchmark::State& state) { kit_frame(state, false); }
BENCHMARK(BM_KitFrameCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitFrameUncached)->Unit(benchmark::kMillisecond);

// `warm`: the engine's layout cache keeps the pieces of earlier runs (a label drawn again);
// cold: every piece is shaped afresh (a text seen for the first time).
void bidi_wrap(benchmark::State& state, bool warm) {
    qt::text::Fonts fonts(quorvant_ui::theme::font_definitions_for());
    fonts.begin_pass(1);
    qt::text::FontId font;
    font.size = 13;
    auto measure = [&](std::string_view s) {
        const auto job = qt::text::LayoutJob::simple(std::string(s), font, qt::text::kPlaceholderColor);
        return (warm ? fonts.layout(job) : fonts.layout_uncached(job))->rect.width();
    };
    const std::string text = mixed_paragraph(2048);
    std::size_t lines = 0;
    for (auto _ : state) {
        if (warm) fonts.begin_pass(1);
        lines = quorvant_ui::bidi::wrap(text, 300, measure).size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
void BM_BidiWrapMixed2KCold(benchmark::State& state) { bidi_wrap(state, false); }
void BM_BidiWrapMixed2KWarm(benchmark::State& state) { bidi_wrap(state, true); }
BENCHMARK(BM_BidiWrapMixed2KCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BidiWrapMixed2KWarm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
