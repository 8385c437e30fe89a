// The image tool's frame: one pass of `image_input` over a page of 250 images while the pointer
// moves across it (outlines, the hit test from the top image down, the hovered outline), and one
// pass of a resize gesture drawing the stretched picture of the old page texture (nothing is
// rendered during a gesture). Each pass includes the toolkit's tessellation of what it drew.
//
//   bench_app_image_tool [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <vector>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/edit_text_ui/image_input.hpp"

namespace {

namespace tk = quorvant_toolkit;
namespace im = quorvant_ui::tools::edit_text_ui::image;
namespace ins = quorvant_render::inspect;

// A 600 × 600 page at the window's origin with a 25 × 10 grid of 20 × 50-point images.
struct Page {
    std::vector<ins::PageInfo> pages;
    quorvant_ui::canvas::xform::PageXform xf;
    std::vector<im::PageImage> images;
    quorvant_ui::canvas::DocView view;

    Page() {
        ins::PageInfo info;
        info.visible_box = {0, 0, 600, 600};
        info.size = {600, 600};
        pages = {info};
        xf.screen = {{0, 0}, {600, 600}};
        xf.view_size = {600, 600};
        for (int row = 0; row < 10; ++row) {
            for (int col = 0; col < 25; ++col) {
                const double x0 = col * 24.0, y0 = row * 60.0;
                im::PageImage p;
                p.visible = quorvant_content::Rect{x0, y0, x0 + 20, y0 + 50};
                p.bounds = {x0, y0, x0 + 20, y0 + 50};
                p.matrix = {20, 0, 0, 50, x0, y0};
                images.push_back(p);
            }
        }
    }
    im::ImageFacts facts(tk::Vec2 hover) const {
        im::ImageFacts f;
        f.xf = &xf;
        f.pages = pages;
        f.images = images;
        f.hover = hover;
        return f;
    }
};

void BM_PointerOverTwoHundredFiftyImages(benchmark::State& state) {
    Page page;
    float t = 0;
    tk::Harness h{[&](tk::Ui& ui) {
                      t += 7.3f;
                      const tk::Vec2 p{static_cast<float>(static_cast<int>(t) % 600), static_cast<float>(static_cast<int>(t * 0.37f) % 600)};
                      const tk::Painter painter = ui.painter();
                      benchmark::DoNotOptimize(im::image_input(&painter, page.facts(p), page.view));
                  },
                  {800, 700}};
    for (auto _ : state) h.step();
}
BENCHMARK(BM_PointerOverTwoHundredFiftyImages)->Unit(benchmark::kMicrosecond);

void BM_ResizeFrameWithTheStretchedPicture(benchmark::State& state) {
    Page page;
    im::ImageSelection sel;
    sel.index = 130;
    sel.gesture = im::ImageGesture::Resize;
    const tk::Rect r = page.xf.user_rect(page.pages, 0, {120, 300, 140, 350});
    sel.press_point = r.max;
    sel.anchor = r.min;
    page.view.edit_text->image = sel;
    float t = 0;
    tk::Harness h{[&](tk::Ui& ui) {
                      t += 1;
                      auto f = page.facts({r.max.x + static_cast<float>(static_cast<int>(t) % 40), r.max.y + 10});
                      f.primary_down = true;
                      f.texture = im::PageTexture{tk::TextureId{1}, false};
                      const tk::Painter painter = ui.painter();
                      benchmark::DoNotOptimize(im::image_input(&painter, f, page.view));
                  },
                  {800, 700}};
    for (auto _ : state) h.step();
}
BENCHMARK(BM_ResizeFrameWithTheStretchedPicture)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
