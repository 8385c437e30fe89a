// The comment families through the page input's routing with the application's families and
// the toolkit's real pointer: a drag with the ink tool, a drag that moves the selected comment
// with the select tool, and the cursor and the answer without the right to annotate.

#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/tools/comments/state.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace router_test {

namespace {

namespace tk = quorvant_toolkit;
namespace cv = quorvant_ui::canvas;
namespace ed = quorvant_engine::edit;
namespace sh = quorvant_annot::shape;
using T = quorvant_ui::tools::comments::CommentTool;

// Holds one page's state from frame to frame. `view` carries selection, gesture and pending edit
// between calls of frame(), while `taken` and `cursor` collect results that are reported per
// frame.
struct Tab {
    quorvant_render::inspect::DocInfo info;
    cv::DocView view;
    std::uint8_t kind = cv::tool_kind::kComment, payload = T::Ink;
    bool may = true;
    bool taken = false;
    std::optional<tk::CursorIcon> cursor;

    // One 200 × 100 point page drawn at (50, 50) at 100 %, with its user space upright.
    void frame(tk::Ui& ui) {
        cv::PaintCx cx;
        cx.frame.info = &info;
        cx.frame.tool_kind = kind;
        cx.frame.tool_payload = payload;
        cx.frame.may_annotate = may;
        ui.add_space(50);
        const tk::Rect page{{50, 50}, {250, 150}};
        const tk::Response r = ui.interact(page, ui.make_id("page"), tk::Sense::click_and_drag());
        const tk::InputState& in = ui.ctx().input();
        cx.response = &r;
        cx.pointer_pos = in.pointer.pos;
        cx.pointer.press_origin = in.pointer.press_origin;
        cx.now = in.time;
        cv::xform::PageXform xf;
        xf.screen = page;
        xf.view_size = {200, 100};
        cv::RouteFacts facts;
        facts.tool_kind = kind;
        facts.tool_payload = payload;
        facts.may_annotate = may;
        // The pointer may be absent, so the optional is tested before the rectangle. With no
        // pointer the page counts as not under it.
        facts.over_page = cx.pointer_pos && page.contains(*cx.pointer_pos);
        const auto out =
            cv::route_page_input(facts, cv::standard_families(),
                                 cv::PageCall{&ui, &view, &cx, &xf, nullptr, std::nullopt});
        // The flag is or-ed in because each frame reports its own; a later frame without input
        // must not erase that the drag was taken earlier.
        taken = taken || out.flags.input_taken;
        // Frames without a cursor wish keep the last one, so the tests can still read it after the
        // frames that follow the release.
        if (out.cursor) cursor = out.cursor;
    }
};

// Runs a frame after the hover, after the press and after each move, so the page sees them as
// separate steps. From (70, 70) to (150, 110) the pointer moves by (20, 10) a frame, first to (90,
// 80). Two frames follow the release, so its effects are in place when the test looks.
void drag(tk::Harness& h, tk::Vec2 a, tk::Vec2 b) {
    h.move_to(a);
    h.run(1);
    h.press(a);
    h.run(1);
    for (int i = 1; i <= 4; ++i) {
        h.move_to({a.x + (b.x - a.x) * static_cast<float>(i) / 4,
                   a.y + (b.y - a.y) * static_cast<float>(i) / 4});
        h.run(1);
    }
    h.release(b);
    h.run(2);
}

TEST(CommentRouting, InkDragPostsOneStroke) {
    Tab run;
    run.info.pages.resize(1);
    run.info.pages[0].size = {200, 100};
    run.info.pages[0].visible_box = {0, 0, 200, 100};
    tk::Harness h([&](tk::Ui& ui) { run.frame(ui); });
    drag(h, {70, 70}, {150, 110});
    EXPECT_TRUE(run.taken);
    EXPECT_EQ(run.cursor, tk::CursorIcon::Crosshair);
    ASSERT_TRUE(run.view.pending_edit);
    const auto& add = std::get<ed::AddAnnotation>(run.view.pending_edit->value).annotation;
    const auto& ink = std::get<sh::Ink>(add.shape);
    ASSERT_EQ(ink.strokes.size(), 1u);
    ASSERT_GE(ink.strokes[0].size(), 2u);
    // Screen (70, 70) less the page corner (50, 50) is (20, 20) from the top left, and y turns
    // over: 100 − 20 = 80. The end (150, 110) gives (100, 60) and so y = 40.
    EXPECT_EQ(ink.strokes[0].front(), (quorvant_annot::Point{20, 80}));
    EXPECT_EQ(ink.strokes[0].back(), (quorvant_annot::Point{100, 40}));
    // The finished stroke is kept in `drawn` while the edit waits, and the gesture itself is over.
    EXPECT_EQ(run.view.comments.drawn.size(), 1u);
    EXPECT_FALSE(run.view.comments.gesture);
}

TEST(CommentRouting, SelectToolMovesTheCommentUnderThePress) {
    Tab run;
    run.kind = cv::tool_kind::kSelect;
    run.payload = 0;
    run.info.pages.resize(1);
    run.info.pages[0].size = {200, 100};
    run.info.pages[0].visible_box = {0, 0, 200, 100};
    quorvant_render::inspect::Annotation a;
    a.subtype = "Square";
    // On screen this is (70, 90)–(130, 130), so the press at (100, 100) is inside it and the 30
    // points of travel to the right become the offset (30, 0).
    a.rect = {20, 20, 80, 60};
    run.info.annotations.push_back(a);
    tk::Harness h([&](tk::Ui& ui) { run.frame(ui); });
    drag(h, {100, 100}, {130, 100});
    ASSERT_TRUE(run.view.selected_comment);
    ASSERT_TRUE(run.view.pending_edit);
    const auto& m = std::get<ed::MoveComment>(run.view.pending_edit->value);
    EXPECT_NEAR(m.offset.first, 30, 1e-4);
    EXPECT_NEAR(m.offset.second, 0, 1e-4);
}

TEST(CommentRouting, WithoutRightsTheInkToolTakesNothing) {
    Tab run;
    run.may = false;
    run.info.pages.resize(1);
    tk::Harness h([&](tk::Ui& ui) { run.frame(ui); });
    drag(h, {70, 70}, {150, 110});
    EXPECT_FALSE(run.taken);
    EXPECT_FALSE(run.view.pending_edit);
    // An empty cursor passes as well; what matters is that the ink tool's crosshair is not
    // offered.
    EXPECT_NE(run.cursor, tk::CursorIcon::Crosshair);
}

} // namespace

}  // namespace router_test
