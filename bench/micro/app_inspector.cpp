// One Inspector frame in the headless harness: the Bookmarks kind with an outline the size of
// a long standard's (40 chapters of 20 sections, 840 rows) fully expanded, with and without a
// bookmark search; the Search kind listing 2,000 results out of 2,500 matches; and the Pages
// kind of a 1,000-page document, its cells laid out with placeholders for the thumbnails.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_render/text/page_text.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/panels/right.hpp"

namespace {

namespace qt = quorvant_toolkit;
namespace inspect = quorvant_render::inspect;
namespace right = quorvant_ui::panels::right;
namespace sp = quorvant_ui::panels::side_panels;

inspect::DocInfo long_outline() {
    inspect::DocInfo info;
    for (int p = 0; p < 800; ++p) {
        inspect::PageInfo pi;
        pi.label = std::to_string(p + 1);
        info.pages.push_back(pi);
    }
    for (std::uint64_t c = 0; c < 40; ++c) {
        inspect::OutlineItem chapter;
        chapter.title = std::to_string(c + 1) + " Chapter on document structure";
        chapter.page = c * 20;
        chapter.open = true;  // every row open, as "Expand all bookmarks" leaves them
        for (std::uint64_t s = 0; s < 20; ++s) {
            inspect::OutlineItem section;
            section.title = std::to_string(c + 1) + "." + std::to_string(s + 1) + " Objects and their syntax";
            section.page = c * 20 + s;
            chapter.children.push_back(section);
        }
        info.outline.push_back(chapter);
    }
    return info;
}

void frame(benchmark::State& state, right::FrameInput& in, const std::function<void(qt::Context&)>& before) {
    bool first = true;
    qt::Harness h(
        [&](qt::Ui& ui) {
            if (first) before(ui.ctx());
            first = false;
            sp::InspectorRequests out;
            right::right_panel(ui, in, out);
        },
        {360, 900});
    h.run(3);
    for (auto _ : state) h.step();
}

void BM_BookmarksExpanded(benchmark::State& state, const char* query) {
    const inspect::DocInfo info = long_outline();
    auto view = quorvant_ui::canvas::DocView::make(sp::DocId{1}, info, {});
    std::optional<quorvant_ui::panels::bookmarks::Rename> rename;
    right::FrameInput in;
    in.kind = quorvant_ui::state::RightPanel::Bookmarks;
    in.doc = view.doc;
    in.info = &info;
    in.view = &view;
    in.can_edit = true;
    in.rename = &rename;
    frame(state, in, [&](qt::Context& ctx) { right::set_bookmark_query(ctx, view.doc, query); });
}
BENCHMARK_CAPTURE(BM_BookmarksExpanded, no_query, "");
BENCHMARK_CAPTURE(BM_BookmarksExpanded, query, "syntax");

void BM_SearchTwoThousandRows(benchmark::State& state) {
    inspect::DocInfo info;
    info.pages.resize(2);
    auto view = quorvant_ui::canvas::DocView::make(sp::DocId{1}, info, {});
    std::string words;
    for (int i = 0; i < 1250; ++i) words += "free culture ";
    for (std::uint32_t p = 0; p < 2; ++p) {
        std::vector<quorvant_render::text::TextGlyph> glyphs;
        float x = 0;
        for (char c : words) {
            quorvant_render::text::TextGlyph g;
            g.text = std::string(1, c);
            g.box = {x, 0, x + 5, 10};
            glyphs.push_back(g);
            x += 5;
        }
        const std::size_t n = glyphs.size();
        view.render.text_layers[p] = std::make_shared<const quorvant_render::text::PageText>(
            std::move(glyphs), std::vector<std::uint32_t>(n, 0), std::vector<bool>(n, false));
    }
    view.find = quorvant_ui::canvas::find::Find{};
    view.find->query = "culture";
    right::FrameInput in;
    in.kind = quorvant_ui::state::RightPanel::Search;
    in.doc = view.doc;
    in.info = &info;
    in.view = &view;
    frame(state, in, [](qt::Context&) {});
    state.counters["matches"] = static_cast<double>(view.find->matches.size());
}
BENCHMARK(BM_SearchTwoThousandRows);

void BM_PagesThousandPages(benchmark::State& state) {
    inspect::DocInfo info;
    for (int p = 0; p < 1000; ++p) {
        inspect::PageInfo pi;
        pi.label = std::to_string(p + 1);
        info.pages.push_back(pi);
    }
    auto view = quorvant_ui::canvas::DocView::make(sp::DocId{1}, info, {});
    view.page = 500;
    right::FrameInput in;
    in.kind = quorvant_ui::state::RightPanel::Pages;
    in.doc = view.doc;
    in.info = &info;
    in.view = &view;
    in.can_edit = true;
    frame(state, in, [](qt::Context&) {});
}
BENCHMARK(BM_PagesThousandPages);

}  // namespace

BENCHMARK_MAIN();
