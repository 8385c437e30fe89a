// One frame of the Comments pane in the headless harness over 5,000 comments with 5,000
// replies on 500 pages: the thread map, the search, the groups and the cards in view (the rest
// keep the room they took when last drawn).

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

}  // namespace

BENCHMARK_MAIN();
