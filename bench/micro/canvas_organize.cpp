// One frame of the organize view (toolbar, the cells in view with their buttons and gaps, and
// the drag label while pages are dragged) at 100, 2,000 and 20,000 pages: the cost should not
// grow with the page count.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_engine/session.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/document_area.hpp"

namespace cv = quorvant_ui::canvas;
namespace tk = quorvant_toolkit;

namespace {

// A PDF of `n` Letter pages with a correct cross-reference table.
std::string pdf_with_pages(std::size_t n) {
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj " + body + " endobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < n; ++i) kids += std::to_string(3 + i) + " 0 R ";
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    for (std::size_t i = 0; i < n; ++i)
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t o : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer << /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

struct Host : cv::AreaHost {
    quorvant_engine::Session s;
    std::vector<cv::DocView> views;
    quorvant_engine::Session& session() override { return s; }
    std::size_t tab_count() const override { return views.size(); }
    cv::DocView* view(std::size_t i) override { return i < views.size() ? &views[i] : nullptr; }
};

void BM_OrganizeGridFrame(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string pdf = pdf_with_pages(n);
    Host host;
    auto id = host.s.open("grid.pdf", std::nullopt,
                          std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end()),
                          std::nullopt);
    if (!id) {
        state.SkipWithError("the generated file did not open");
        return;
    }
    host.views.push_back(cv::DocView::make(*id, (*host.s.find(*id))->info, {}));
    cv::DocView& v = host.views[0];
    v.page = n / 2;
    v.open_organize();
    tk::Harness h([&](tk::Ui& ui) { cv::document_area(host, 0, ui); }, {1440, 920});
    h.run(3);
    // Pages dragged, so the frame draws the drop line and the drag label too.
    v.dragging_pages = std::vector<cv::PageIndex>{v.page};
    h.move_to({700, 400});
    for (auto _ : state) {
        v.dragging_pages = std::vector<cv::PageIndex>{v.page};
        v.render.planned.clear();
        v.render.want_thumbs.clear();
        h.step();
    }
    state.counters["pages"] = static_cast<double>(n);
}
BENCHMARK(BM_OrganizeGridFrame)->Arg(100)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
