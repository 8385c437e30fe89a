// The Tags pane in the headless harness over the structure tree of perf/pdf-spec-1-100.pdf
// (about 100,000 tags): the passes while the wheel scrolls 200 steps, and while a six-letter
// search is typed one letter a pass; the pass after an edit, which works the rows out over the
// new list, reported apart. Then the Accessibility pane with one rule's 201 findings expanded.
// Each benchmark reports the median and the worst pass in milliseconds as counters.
// QV_CORPUS_DIR names the corpus folder.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_a11y/check.hpp"
#include "quorvant_a11y/tags.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/tags_ui.hpp"
#include "quorvant_ui/workflows/a11y_panel.hpp"

namespace {

namespace qt = quorvant_toolkit;
namespace tu = quorvant_ui::tools::tags_ui;
namespace au = quorvant_ui::workflows::a11y_ui;
using Clock = std::chrono::steady_clock;

// The static runs its initialiser once, so the file is read and parsed on the first call and later
// panes share the same list. A failed open yields an empty list, not a null pointer, which lets
// callers test list->tags.empty() without a null check.
std::shared_ptr<const tu::TagList> spec_tags() {
    static std::shared_ptr<const tu::TagList> list = [] {
        // The environment variable wins over the folder compiled in under the same name.
        const char* dir = std::getenv("QV_CORPUS_DIR");
        const auto path = std::filesystem::path(dir ? dir : QV_CORPUS_DIR) / "perf" / "pdf-spec-1-100.pdf";
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        std::vector<std::uint8_t> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto doc = quorvant_cos::document::Document::open_as(
            std::make_shared<const std::vector<std::uint8_t>>(std::move(raw)), {},
            quorvant_cos::document::Document::kMaxDecodeLimit);
        if (!doc) return std::make_shared<const tu::TagList>();
        return std::make_shared<const tu::TagList>(tu::TagList::of(quorvant_a11y::tags::tags(*doc)));
    }();
    return list;
}

struct Passes {
    std::vector<double> ms;
    // Sorts a copy, so ms keeps the order of the passes. With no passes it adds no counters, since
    // back() needs at least one element.
    void report(benchmark::State& state, const char* prefix) const {
        if (ms.empty()) return;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        // Takes the upper middle for an even count: 200 passes give index 100, the 101st smallest,
        // and six give index 3, the fourth smallest.
        state.counters[std::string(prefix) + "_median_ms"] = sorted[sorted.size() / 2];
        state.counters[std::string(prefix) + "_worst_ms"] = sorted.back();
    }
};

// Times one harness step and nothing else; callers feed in the wheel or the typed letter
// beforehand, which keeps that work out of the figure.
double timed(qt::Harness& h) {
    const auto t0 = Clock::now();
    h.step();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The harness callback captures this and reads the members on every pass, so a changed search or a
// replaced list shows in the next step. The object must stay where it was built, as a copy's
// callback would still point at the first one.
struct TagsPane {
    tu::State state;
    std::shared_ptr<const tu::TagList> list = spec_tags();
    std::vector<tu::TagContentItem> items;
    tu::DocId doc{1};
    // Declared last so that the members its callback uses are built before it and destroyed after
    // it.
    qt::Harness h;
    TagsPane()
        : h([this](qt::Ui& ui) {
              const auto tokens = quorvant_ui::theme::Tokens::get(ui.ctx());
              (void)tu::panel(ui, tokens.text_secondary.color(), tokens.text_muted.color(), doc, list, items, state,
                              true);
          },
          {360, 1000}) {
        // Three untimed passes, so the first builds of the pane stay out of the measurements.
        h.run(3);
    }
};

void BM_TagsPaneScroll(benchmark::State& state) {
    TagsPane pane;
    if (pane.list->tags.empty()) return state.SkipWithError("no tags (is the corpus there?)");
    Passes passes;
    for (auto _ : state) {
        passes.ms.clear();
        pane.h.move_to({180, 400});
        for (int i = 0; i < 200; ++i) {
            // The scroll position is not reset between iterations; the 200 steps add up to -600
            // vertically.
            pane.h.wheel({0, -3});
            passes.ms.push_back(timed(pane.h));
        }
    }
    passes.report(state, "scroll");
    state.counters["tags"] = static_cast<double>(pane.list->tags.size());
}
// One iteration is enough because it already holds 200 timed passes, and the counters, not the
// library's own time, carry the result.
BENCHMARK(BM_TagsPaneScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TagsPaneSearch(benchmark::State& state) {
    TagsPane pane;
    if (pane.list->tags.empty()) return state.SkipWithError("no tags (is the corpus there?)");
    Passes passes;
    Passes rebuilt;
    for (auto _ : state) {
        passes.ms.clear();
        // Back to an unfiltered pane, with two untimed passes to take that in, so the first letter
        // is timed from the same start in each iteration.
        pane.state.search.clear();
        pane.h.run(2);
        for (const char c : std::string("figure")) {
            pane.state.search.push_back(c);  // as the field takes one typed letter
            passes.ms.push_back(timed(pane.h));
        }
        // An edit brings a new list: the first pass over it works the rows out again.
        pane.list = std::make_shared<const tu::TagList>(*pane.list);
        // The search still holds the whole word here, so this pass covers the filtered rows too.
        // The copy was made before the clock started. One sample is added per iteration, so with a
        // single iteration the median and the worst are equal.
        rebuilt.ms.push_back(timed(pane.h));
    }
    passes.report(state, "typing");
    rebuilt.report(state, "new_list");
}
BENCHMARK(BM_TagsPaneSearch)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_A11yPaneFindingsExpanded(benchmark::State& state) {
    au::A11yState a;
    quorvant_a11y::Report report;
    quorvant_a11y::RuleResult r;
    r.rule = quorvant_a11y::Rule::FiguresAltText;
    r.status = quorvant_a11y::Status::Failed;
    for (int i = 0; i < 200; ++i) {
        auto f = quorvant_a11y::Finding::plain("Figure on page " + std::to_string(i + 1) + " has no alternate text");
        // The page field counts from 0 while the text counts from 1: i = 0 reads "page 1" and
        // stores 0.
        f.page = static_cast<std::size_t>(i);
        r.findings.push_back(std::move(f));
    }
    // The 201st finding is a closing line of text, and no page is set on it.
    r.findings.push_back(quorvant_a11y::Finding::plain("\u2026 and 57 more"));
    report.results.push_back(r);
    const au::DocId doc{1};
    // The report carries the same document id that is passed to the panel below.
    a.report = au::DocReport{doc, report};
    a.expanded.insert(r.rule);
    qt::Harness h(
        [&](qt::Ui& ui) {
            const auto tokens = quorvant_ui::theme::Tokens::get(ui.ctx());
            (void)au::panel(ui, tokens, a, doc);
        },
        {360, 1000});
    h.run(3);
    Passes passes;
    for (auto _ : state) {
        passes.ms.clear();
        // Nothing changes between these 50 passes, so they measure redrawing a settled pane.
        for (int i = 0; i < 50; ++i) passes.ms.push_back(timed(h));
    }
    passes.report(state, "pass");
}
BENCHMARK(BM_A11yPaneFindingsExpanded)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
