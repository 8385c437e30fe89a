// One frame of the Comments pane in the headless harness over 5,000 comments with 5,000
// replies on 500 pages: the thread map, the search, the groups and the cards in view (the rest
// keep the room they took when last drawn). Then one frame of the Bookmarks pane over 10,000
// open rows (100 chapters of 99 sections), still and while the list scrolls.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/panels/right.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"

namespace {

namespace qt = quorvant_toolkit;
namespace inspect = quorvant_render::inspect;
namespace right = quorvant_ui::panels::right;
namespace sp = quorvant_ui::panels::side_panels;

inspect::DocInfo many_comments() {
    inspect::DocInfo info;
    for (int p = 0; p < 500; ++p) {
        inspect::PageInfo pi;
        pi.label = std::to_string(p + 1);
        info.pages.push_back(pi);
    }
    for (std::uint64_t p = 0; p < 500; ++p) {
        for (std::uint64_t i = 0; i < 20; i += 2) {
            inspect::Annotation top;
            top.page = p;
            top.index = i;
            top.subtype = i % 4 ? "Ink" : "Text";
            top.author = i % 3 ? "Ana Lopez" : "Bo Kim";
            top.contents = "Please check the figure and the numbers in this paragraph again";
            top.modified = "2024-05-02 10:15";
            top.rect = {100, 700 - static_cast<float>(i) * 20, 120, 720 - static_cast<float>(i) * 20};
            inspect::Annotation reply = top;
            reply.index = i + 1;
            reply.in_reply_to = inspect::AnnotKey{p, i};
            reply.contents = "Done";
            info.annotations.push_back(top);
            info.annotations.push_back(reply);
        }
    }
    return info;
}

void BM_CommentsPane(benchmark::State& state, const char* query) {
    const inspect::DocInfo info = many_comments();
    auto view = quorvant_ui::canvas::DocView::make(sp::DocId{1}, info, {});
    if (*query) view.comments.search = query;
    quorvant_ui::tools::comments::CommentPrefs prefs;
    right::FrameInput in;
    in.kind = quorvant_ui::state::RightPanel::Comments;
    in.doc = view.doc;
    in.info = &info;
    in.view = &view;
    in.can_edit = true;
    in.can_annotate = true;
    in.comment_prefs = &prefs;
    qt::Harness h(
        [&](qt::Ui& ui) {
            sp::InspectorRequests out;
            right::right_panel(ui, in, out);
        },
        {360, 900});
    h.run(3);
    for (auto _ : state) h.step();
}
BENCHMARK_CAPTURE(BM_CommentsPane, no_query, "");
BENCHMARK_CAPTURE(BM_CommentsPane, query, "numbers");

inspect::DocInfo many_bookmarks() {
    inspect::DocInfo info;
    for (int p = 0; p < 1000; ++p) {
        inspect::PageInfo pi;
        pi.label = std::to_string(p + 1);
        info.pages.push_back(pi);
    }
    for (std::uint64_t c = 0; c < 100; ++c) {
        inspect::OutlineItem chapter;
        chapter.title = "Chapter " + std::to_string(c + 1) + ": drawing with paths, nodes and coordinates";
        chapter.page = c * 10;
        chapter.open = true;
        for (std::uint64_t s = 0; s < 99; ++s) {
            inspect::OutlineItem section;
            section.title = "Section " + std::to_string(c + 1) + "." + std::to_string(s + 1) + " options of the path";
            section.page = c * 10 + s % 10;
            chapter.children.push_back(std::move(section));
        }
        info.outline.push_back(std::move(chapter));
    }
    return info;
}

// The argument: 0 the list stays where it is, 1 it scrolls by a wheel step every frame.
void BM_BookmarksPane(benchmark::State& state) {
    const inspect::DocInfo info = many_bookmarks();
    auto view = quorvant_ui::canvas::DocView::make(sp::DocId{1}, info, {});
    right::FrameInput in;
    in.kind = quorvant_ui::state::RightPanel::Bookmarks;
    in.doc = view.doc;
    in.info = &info;
    in.view = &view;
    in.can_edit = true;
    qt::Harness h(
        [&](qt::Ui& ui) {
            sp::InspectorRequests out;
            right::right_panel(ui, in, out);
        },
        {360, 900});
    h.run(3);
    const bool scrolling = state.range(0) != 0;
    int frame = 0;
    for (auto _ : state) {
        if (scrolling) {
            // Down for a while, then back up, so that the list never rests at an end.
            h.move_to({180, 450});
            h.wheel({0, (frame++ / 200) % 2 ? 3.0f : -3.0f});
        }
        h.step();
    }
}
BENCHMARK(BM_BookmarksPane)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
