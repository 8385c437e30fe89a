// The toolkit's text engine: 1,000 mixed-script labels laid out cold (shaped) and warm (from
// the layout cache, as every pass after the first), and a 5,000-word wrapped paragraph.

#include "quorvant_toolkit/text.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

namespace qt = quorvant_toolkit::text;

std::vector<std::string> labels() {
    static const char* words[] = {
        "Open",     "Save as…", "Export",   "ملف",       "تحرير",     "عرض",  "קובץ",
        "עריכה",    "फ़ाइल",      "संपादित करें", "ไฟล์",       "แก้ไข",       "ファイル", "编辑",
        "Annotate", "Redact",   "Signatures", "Seiten",  "Étiquettes", "12 pages", "Ctrl+S",
    };
    std::vector<std::string> out;
    std::uint32_t seed = 11;
    for (int i = 0; i < 1000; ++i) {
        std::string s;
        const int n = 1 + static_cast<int>(seed % 3);
        for (int k = 0; k < n; ++k) {
            seed = seed * 1664525u + 1013904223u;
            if (!s.empty()) s += ' ';
            s += words[(seed >> 8) % std::size(words)];
        }
        s += ' ';
        s += std::to_string(i); // every label distinct, as in a long list
        out.push_back(std::move(s));
    }
    return out;
}

qt::Fonts& engine() {
    static qt::Fonts fonts;
    return fonts;
}

qt::LayoutJob label_job(const std::string& s) {
    return qt::LayoutJob::simple(s, qt::FontId{std::string(qt::kProportional), 13}, qt::kPlaceholderColor);
}

void BM_LabelsCold(benchmark::State& state) {
    const auto all = labels();
    qt::Fonts& fonts = engine();
    fonts.begin_pass(1);
    for (auto _ : state) {
        for (const auto& s : all) benchmark::DoNotOptimize(fonts.layout_uncached(label_job(s)));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(all.size()));
}
BENCHMARK(BM_LabelsCold)->Unit(benchmark::kMillisecond);

void BM_LabelsWarm(benchmark::State& state) {
    const auto all = labels();
    std::vector<qt::LayoutJob> jobs;
    for (const auto& s : all) jobs.push_back(label_job(s));
    qt::Fonts& fonts = engine();
    fonts.begin_pass(1);
    for (const auto& j : jobs) benchmark::DoNotOptimize(fonts.layout(j));
    for (auto _ : state) {
        fonts.begin_pass(1);
        for (const auto& j : jobs) benchmark::DoNotOptimize(fonts.layout(j));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(all.size()));
}
BENCHMARK(BM_LabelsWarm)->Unit(benchmark::kMicrosecond);

std::string paragraph(int words) {
    static const char* w[] = {"the", "document", "page", "annotation", "is", "saved", "with",
                              "every", "change", "in", "its", "own", "revision", "and", "signature"};
    std::string s;
    std::uint32_t seed = 3;
    for (int i = 0; i < words; ++i) {
        seed = seed * 1664525u + 1013904223u;
        if (i) s += ' ';
        s += w[(seed >> 8) % std::size(w)];
    }
    return s;
}

void BM_Paragraph5000Words(benchmark::State& state) {
    const std::string text = paragraph(5000);
    qt::Fonts& fonts = engine();
    fonts.begin_pass(1);
    std::size_t rows = 0;
    for (auto _ : state) {
        auto g = fonts.layout_uncached(qt::LayoutJob::simple(
            text, qt::FontId{std::string(qt::kProportional), 16}, qt::kPlaceholderColor, 600));
        rows = g->rows.size();
        benchmark::DoNotOptimize(g);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_Paragraph5000Words)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
