// The object selection's page step over a page of 1,000 cached objects: one pointer frame
// moving over the page with all of them selected (the selection's bounds and the hover test),
// and the release of a band over all of them (the band test of every object and the selection
// they make). The inventory comes from the selection's cache, as it does after the first press.
//
//   bench_app_object_selection [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <vector>

#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/object_ui/object_ui.hpp"

namespace {

namespace tk = quorvant_toolkit;
namespace ou = quorvant_ui::tools::object_ui;
namespace ins = quorvant_render::inspect;

// A 612 × 792 page at the window's origin with a 40 × 25 grid of small paragraphs.
struct Page {
    std::vector<ins::PageInfo> pages;
    quorvant_ui::canvas::xform::PageXform xf;
    quorvant_ui::canvas::DocView view;
    std::vector<ou::EditableObject> objects;
    ou::Lister list;
    ou::Offsetter offset;

    Page() {
        ins::PageInfo info;
        info.visible_box = {0, 0, 612, 792};
        info.size = {612, 792};
        pages = {info};
        xf.screen = {{0, 0}, {612, 792}};
        xf.view_size = {612, 792};
        for (std::uint64_t i = 0; i < 1000; ++i) {
            const double x = 20 + static_cast<double>(i % 40) * 14, y = 20 + static_cast<double>(i / 40) * 28;
            ou::EditableObject o;
            o.target = ou::ObjectTarget::block(i);
            o.kind = "text";
            o.text = "A short paragraph";
            o.bounds = {x, 792 - y - 20, x + 10, 792 - y};
            objects.push_back(o);
        }
        list = [this](std::uint64_t) -> ou::Inventory { return objects; };
        offset = [](std::uint64_t, std::pair<double, double> d)
            -> quorvant_core::Result<std::pair<double, double>, std::string> { return d; };
        (void)view.edit_text->objects.inventory(list, 0);
    }
    ou::PageFacts facts(tk::Vec2 at, bool pressed, bool down) {
        ou::PageFacts f;
        f.xf = &xf;
        f.pages = pages;
        f.visible = xf.screen;
        f.list = &list;
        f.offset = &offset;
        f.may_modify = true;
        f.hover = at;
        f.press_origin = at;
        f.pressed = pressed;
        f.primary_down = down;
        return f;
    }
};

void BM_PointerFrameOverThousandObjects(benchmark::State& state) {
    Page page;
    auto& sel = page.view.edit_text->objects;
    sel.selected = page.objects;
    sel.page = 0;
    float x = 5;
    for (auto _ : state) {
        x = x > 600 ? 5 : x + 0.5f;
        const auto a = ou::page_input(page.view, page.facts({x, 400}, false, false));
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_PointerFrameOverThousandObjects)->Unit(benchmark::kMicrosecond);

void BM_BandReleaseOverThousandObjects(benchmark::State& state) {
    Page page;
    auto& sel = page.view.edit_text->objects;
    for (auto _ : state) {
        state.PauseTiming();
        sel.clear();
        sel.gesture = ou::Gesture{ou::GestureMode::Band, 0, {5, 5}, {605, 780}, false};
        state.ResumeTiming();
        const auto a = ou::page_input(page.view, page.facts({605, 780}, false, false));
        benchmark::DoNotOptimize(a);
        if (sel.selected.size() != 1000) state.SkipWithError("the band did not select every object");
    }
}
BENCHMARK(BM_BandReleaseOverThousandObjects)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
