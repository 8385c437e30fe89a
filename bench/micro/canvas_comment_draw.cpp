// Comment drawing on a page with many comments: one frame of the ink tool's input and preview
// painting while a 2,000-point stroke runs over a page with 2,000 comments, and the eraser's
// batch over 5,000 ink comments. Painting goes to a painter that only counts shapes. Last, one
// comment moved, undone and redone in a file of 5,000 comments none of which has an appearance
// (each edit's refresh draws the missing ones for display).

#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/tools/comments/input.hpp"
#include "quorvant_ui/tools/comments/paint.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace cv = quorvant_ui::canvas;
namespace ov = quorvant_ui::canvas::overlays;
namespace ci = quorvant_ui::tools::comments::input;
namespace cp = quorvant_ui::tools::comments::paint;
namespace st = quorvant_ui::tools::comments::state;
namespace ins = quorvant_render::inspect;
namespace tk = quorvant_toolkit;
using T = quorvant_ui::tools::comments::CommentTool;

namespace {

struct Counter final : ov::OverlayPainter {
    std::size_t shapes = 0;
    void rect(tk::Rect, float, cv::Rgba, float, cv::Rgba, ov::Place) override { ++shapes; }
    void circle(tk::Vec2, float, cv::Rgba, float, cv::Rgba) override { ++shapes; }
    void path(std::span<const tk::Vec2> p, bool, float, cv::Rgba) override { shapes += p.size(); }
};

ins::DocInfo page_with(std::size_t count, const char* subtype) {
    ins::DocInfo info;
    info.pages.resize(1);
    info.pages[0].visible_box = {0, 0, 612, 792};
    for (std::size_t i = 0; i < count; ++i) {
        ins::Annotation a;
        a.index = i;
        a.subtype = subtype;
        const float x = static_cast<float>(i % 50) * 12, y = static_cast<float>(i / 50 % 60) * 13;
        a.rect = {x, y, x + 10, y + 10};
        info.annotations.push_back(std::move(a));
    }
    return info;
}

ci::Gestures frame(const ins::DocInfo& info, const st::CommentPrefs& prefs) {
    ci::Gestures g;
    g.rect = {{0, 0}, {612, 792}};
    g.cx.tool_kind = cv::tool_kind::kComment;
    g.cx.tool_payload = T::Ink;
    g.cx.xf.screen = g.rect;
    g.cx.xf.view_size = {612, 792};
    g.cx.info = &info;
    g.cx.prefs = &prefs;
    g.cx.may_annotate = true;
    g.hovered = g.primary_down = g.primary_drag = true;
    return g;
}

void InkFrameOverManyComments(benchmark::State& state) {
    const ins::DocInfo info = page_with(2000, "Square");
    st::CommentPrefs prefs;
    cv::DocView view;
    st::Gesture g{{}, 0, T::Ink};
    for (int i = 0; i < 2000; ++i)
        g.points.push_back({10 + i * 0.29, 400.0 + i % 7});
    view.comments.gesture = g;
    view.selected_comment = cv::SelectedComment{0, 1999};
    ci::Gestures in = frame(info, prefs);
    float x = 600;
    for (auto _ : state) {
        in.cx.hover = tk::Vec2{x, 300};
        x = x > 610 ? 600 : x + 0.01f; // under the 1.5-point step: the stroke stays 2,000 long
        ci::Out out;
        benchmark::DoNotOptimize(ci::comment_step(in, view, out));
        Counter c;
        cp::paint_gesture(c, in.cx, view, 1);
        benchmark::DoNotOptimize(c.shapes);
    }
}
BENCHMARK(InkFrameOverManyComments)->Unit(benchmark::kMicrosecond);

// Every one of the 5,000 drawings lies under the path's box; the argument is the path's length
// in points (the batch's edits share one copy of the path).
void EraseBatchOverManyInks(benchmark::State& state) {
    const ins::DocInfo info = page_with(5000, "Ink");
    st::CommentPrefs prefs;
    const ci::Gestures in = frame(info, prefs);
    std::vector<st::UserPoint> path;
    const auto n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) path.push_back({i * 600.0 / n, i * 790.0 / n});
    for (auto _ : state) {
        auto e = ci::erase_batch(in.cx, path, 2);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(EraseBatchOverManyInks)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

// 500 pages of ten square comments each, none with /AP, behind a classic table.
std::shared_ptr<const std::vector<std::uint8_t>> undrawn_comments_file() {
    constexpr int kPages = 500, kPerPage = 10;
    std::vector<std::string> objects;  // object n + 1
    std::string kids;
    objects.push_back("<</Type /Catalog /Pages 2 0 R>>");
    objects.push_back("");  // the page tree, once the kids are known
    for (int p = 0; p < kPages; ++p) {
        const int page = static_cast<int>(objects.size()) + 1;
        kids += fmt::format("{} 0 R ", page);
        std::string annots;
        for (int i = 0; i < kPerPage; ++i) annots += fmt::format("{} 0 R ", page + 1 + i);
        objects.push_back(fmt::format("<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [{}]>>", annots));
        for (int i = 0; i < kPerPage; ++i) {
            const int y = 700 - i * 60;
            objects.push_back(fmt::format(
                "<</Type /Annot /Subtype /Square /Rect [100 {} 200 {}] /C [1 0 0] /Contents (Note {} on page {}) /T (Ana)>>",
                y, y + 40, i, p + 1));
        }
    }
    objects[1] = fmt::format("<</Type /Pages /Kids [{}] /Count {}>>", kids, kPages);
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t n = 0; n < objects.size(); ++n) {
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", n + 1, objects[n]);
    }
    const std::size_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (const std::size_t o : offsets) out += fmt::format("{:010} 00000 n \n", o);
    out += fmt::format("trailer\n<</Size {} /Root 1 0 R>>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
    return std::make_shared<const std::vector<std::uint8_t>>(out.begin(), out.end());
}

// The argument says which step is timed: 0 the move, 1 its undo, 2 its redo.
void CommentEditOverManyUndrawn(benchmark::State& state) {
    quorvant_engine::Session session;
    auto id = session.open("undrawn.pdf", std::nullopt, undrawn_comments_file(), std::nullopt);
    if (!id) {
        state.SkipWithError("the generated file did not open");
        return;
    }
    const auto step = state.range(0);
    double dx = 1;
    for (auto _ : state) {
        // Only the step asked for is timed; the others bring the document back.
        state.PauseTiming();
        bool ok = true;
        const auto timed = [&](std::int64_t which, auto&& run) {
            if (which == step) state.ResumeTiming();
            ok = run() && ok;
            if (which == step) state.PauseTiming();
        };
        timed(0, [&] {
            return session.apply(*id, quorvant_engine::edit::MoveComment{{0, 3}, {dx, 0}}).has_value();
        });
        timed(1, [&] { return session.undo(*id).has_value(); });
        timed(2, [&] { return session.redo(*id).has_value(); });
        ok = session.undo(*id).has_value() && ok;
        dx = -dx;
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the move, its undo or its redo failed");
            break;
        }
    }
}
BENCHMARK(CommentEditOverManyUndrawn)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
