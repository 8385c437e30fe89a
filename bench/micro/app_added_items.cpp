// Added items over a page for one frame: the item boxes and the link tool's links of a page with
// 200 added items (one selected and dragged, the pointer over another) and 50 links, painted to a
// painter that only counts shapes; and the added-text editor of an open 500-word box whose text
// did not change (its growth and its undrawable check come from their caches), first the two
// cached answers alone, then the editor's whole frame in the headless harness.
//
//   bench_app_added_items [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/frame_overlays.hpp"
#include "quorvant_ui/canvas/overlays.hpp"
#include "quorvant_ui/tools/content_ui/page.hpp"

namespace {

namespace cv = quorvant_ui::canvas;
namespace cu = quorvant_ui::tools::content_ui;
namespace ov = quorvant_ui::canvas::overlays;
namespace ins = quorvant_render::inspect;
namespace tk = quorvant_toolkit;

struct Counter final : ov::OverlayPainter {
    std::size_t shapes = 0;
    void rect(tk::Rect, float, cv::Rgba, float, cv::Rgba, ov::Place) override { ++shapes; }
    void circle(tk::Vec2, float, cv::Rgba, float, cv::Rgba) override { ++shapes; }
};

struct Letter {
    std::vector<ins::PageInfo> pages;
    cv::xform::PageXform xf;
    Letter() {
        pages.resize(1);
        pages[0].size = {612, 792};
        pages[0].visible_box = {0, 0, 612, 792};
        xf.view_size = {612, 792};
        xf.screen = {{20, 20}, {20 + 612 * 1.5f, 20 + 792 * 1.5f}};
    }
};

void BM_ItemsAndLinks(benchmark::State& state) {
    const Letter page;
    std::vector<quorvant_edit::added::Added> items;
    for (int i = 0; i < 200; ++i) {
        const double x = 20 + (i % 10) * 58, y = 40 + (i / 10) * 36;
        quorvant_edit::added::Added a;
        if (i % 4 == 0) {
            cu::ImageContent img;
            img.rect = {x, y, x + 50, y + 30};
            a.content = quorvant_edit::added::Content(img);
        } else {
            cu::TextContent t;
            t.text = "Item " + std::to_string(i);
            t.rect = {x, y, x + 50, y + 14};
            a.content = quorvant_edit::added::Content(t);
        }
        items.push_back(std::move(a));
    }
    std::vector<ins::Rect> links;
    for (int i = 0; i < 50; ++i) {
        const float y = 30 + static_cast<float>(i) * 15;
        links.push_back({60, y, 200, y + 10});
    }
    cu::ContentView view;
    view.selected = std::pair(std::uint64_t{0}, std::uint64_t{12});
    view.drag = cu::ItemDrag{0, cu::kMove, 0, {300, 300}};
    const tk::Vec2 pointer{345, 420};
    Counter painter;
    for (auto _ : state) {
        cu::paint_items(painter, view, page.xf, page.pages, items, pointer);
        std::vector<cu::PageLinkBox> boxes;
        boxes.reserve(links.size());
        for (std::size_t i = 0; i < links.size(); ++i) boxes.push_back({i, page.xf.user_rect(page.pages, 0, links[i])});
        cu::paint_links(painter, boxes, std::uint64_t{7}, std::nullopt, pointer);
        benchmark::DoNotOptimize(painter.shapes);
    }
}
BENCHMARK(BM_ItemsAndLinks)->Unit(benchmark::kMicrosecond);

std::string five_hundred_words() {
    std::string s;
    for (int i = 0; i < 500; ++i) s += (i ? (i % 12 == 0 ? "\n" : " ") : "") + std::string("word") + std::to_string(i);
    return s;
}

void BM_DraftCaches(benchmark::State& state) {
    cu::ContentView view;
    cu::TextContent style;
    view.draft = cu::TextDraft::new_box(0, {72, 700}, 612, style);
    view.draft->text = five_hundred_words();
    const cu::Rect4 grown = cu::grown_rect(view, *view.draft, 1.5f, 612, 400);
    view.draft->rect = grown;
    (void)cu::grown_rect(view, *view.draft, 1.5f, 612, 400);
    (void)cu::undrawable(*view.draft, view);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cu::grown_rect(view, *view.draft, 1.5f, 612, 400));
        benchmark::DoNotOptimize(cu::undrawable(*view.draft, view));
    }
}
BENCHMARK(BM_DraftCaches)->Unit(benchmark::kMicrosecond);

void BM_DraftEditorFrame(benchmark::State& state) {
    const Letter page;
    ins::DocInfo info;
    info.pages = page.pages;
    cv::DocView view = cv::DocView::make(cv::DocId{1}, info, {});
    view.page_xforms = {{0, page.xf}};
    cu::TextContent style;
    view.content.draft = cu::TextDraft::new_box(0, {72, 700}, 612, style);
    view.content.draft->text = five_hundred_words();
    cv::OverlayFrame frame;
    frame.info = &info;
    frame.visible = {{0, 0}, {1200, 1300}};
    tk::Harness h([&](tk::Ui& ui) { (void)cu::added_text_editor(ui, view, frame); }, {1200, 1300});
    for (int i = 0; i < 4; ++i) h.step();  // the box has grown, the caches hold it
    for (auto _ : state) h.step();
}
BENCHMARK(BM_DraftEditorFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
