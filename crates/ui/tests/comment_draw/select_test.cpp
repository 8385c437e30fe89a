// Selecting, moving, resizing and reshaping comments with their grips and vertices, the
// drawing tools' grip precedence, Escape, nudging, the fill-and-sign grab test and marking an
// area off text.

#include "quorvant_engine/edit.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/tools/comments/input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <variant>

namespace select_test {

namespace {

namespace cv = quorvant_ui::canvas;
namespace ci = quorvant_ui::tools::comments::input;
namespace st = quorvant_ui::tools::comments::state;
namespace ed = quorvant_engine::edit;
namespace ins = quorvant_render::inspect;
namespace rt = quorvant_render::text;
using T = quorvant_ui::tools::comments::CommentTool;
using quorvant_toolkit::CursorIcon;
using quorvant_toolkit::Vec2;

// A 200 × 100 upright page at 100 % with its corner at (0, 0): user (x, y) is screen (x, 100 − y).
struct Page {
    ins::DocInfo info;
    cv::xform::PageXform xf;
    explicit Page(std::uint16_t rotate = 0) {
        info.pages.resize(1);
        info.pages[0].visible_box = {0, 0, 200, 100};
        info.pages[0].rotation = rotate;
        // A quarter turn swaps the displayed size to 100 × 200, while the visible box stays in
        // unturned user space.
        info.pages[0].size = rotate % 180 ? std::pair{100.0f, 200.0f} : std::pair{200.0f, 100.0f};
        xf.view_size = {info.pages[0].size.first, info.pages[0].size.second};
        xf.screen = {{0, 0}, {xf.view_size.x, xf.view_size.y}};
    }
    // The returned reference points into the vector, so finish changing the annotation before the
    // next add(), which may move the elements. The index is the position in the list, which the
    // tests later compare with the targets of the edits.
    ins::Annotation& add(const char* subtype, ins::Rect r) {
        ins::Annotation a;
        a.index = info.annotations.size();
        a.subtype = subtype;
        a.rect = r;
        info.annotations.push_back(a);
        return info.annotations.back();
    }
    // Gives an idle frame with the pointer on the page and the right to annotate; the tests then
    // set buttons and positions. `cx.info` points at this page's own data, so the page must
    // outlive the gestures.
    ci::Gestures frame(std::uint8_t kind = cv::tool_kind::kSelect, std::uint8_t payload = 0) const {
        ci::Gestures g;
        g.rect = xf.screen;
        g.cx.tool_kind = kind;
        g.cx.tool_payload = payload;
        g.cx.xf = xf;
        g.cx.info = &info;
        g.cx.may_annotate = true;
        g.hovered = true;
        return g;
    }
};

// A drag from `a` to `b` with the given tool; the last frame's output.
ci::Out drag(const Page& page, cv::DocView& view, Vec2 a, Vec2 b, bool shift = false,
             std::uint8_t kind = cv::tool_kind::kSelect, std::uint8_t payload = 0) {
    ci::Gestures g = page.frame(kind, payload);
    g.shift = shift;
    // The first frame has press and hover at the same place, so whatever is grabbed is decided at
    // `a` before any travel counts.
    g.cx.press_origin = g.cx.hover = a;
    g.primary_down = g.primary_drag = g.drag_started = true;
    ci::Out out;
    (void)ci::comment_step(g, view, out);
    // drag_started holds for one frame. The second frame keeps the button down and moves the hover
    // to `b`, while press_origin stays at `a`, so the travel is the difference of the two.
    g.drag_started = false;
    g.cx.hover = b;
    (void)ci::comment_step(g, view, out);
    // The release frame keeps the hover at `b`; this is the step after which the tests expect the
    // edit to be posted.
    g.primary_down = g.primary_drag = false;
    g.drag_stopped = true;
    (void)ci::comment_step(g, view, out);
    return out;
}

TEST(CommentSelect, MovePostsOnlyAfterTwoPoints) {
    for (const auto& [travel, posts] :
         {std::pair{1.0f, false}, std::pair{3.0f, true}, std::pair{30.0f, true}}) {
        SCOPED_TRACE(travel);
        Page page;
        page.add("Square", {20, 20, 80, 60});
        cv::DocView view;
        // The press is in the middle of the square. Travel goes along both axes, so 1 is a
        // distance of 1.41 and 3 is 4.24; each lies on the same side of two points whether
        // measured per axis or along the line.
        drag(page, view, {50, 60}, {50 + travel, 60 - travel});
        // Even the drag that is too short to move the comment leaves it selected, and the release
        // ends the grab in every row.
        ASSERT_TRUE(view.selected_comment);
        EXPECT_EQ(view.selected_comment->index, 0u);
        EXPECT_TRUE(view.comment_grab.none());
        ASSERT_EQ(view.pending_edit != nullptr, posts);
        if (!posts) continue;
        const auto& m = std::get<ed::MoveComment>(view.pending_edit->value);
        EXPECT_EQ(m.target.index, 0u);
        EXPECT_NEAR(m.offset.first, travel, 1e-4);
        EXPECT_NEAR(m.offset.second, travel, 1e-4); // up on screen is up in user space
        EXPECT_EQ(view.pending_edit->label().text, "Move comment");
    }
}

TEST(CommentSelect, ResizeKeepsFourPointsAndRatio) {
    Page page;
    page.add("Square", {20, 20, 80, 60}); // screen (20, 40)–(80, 80)
    struct Row {
        Vec2 from, to;
        bool shift;
        ed::Rect rect;
    };
    // Worked in user space: the corner dropped at screen (100, 90) gives right 100 and bottom 100
    // − 90 = 10. The right edge dropped at 18 would pass the left edge at 20, so it stops at 20 +
    // 4 = 24. With shift the width doubles to 120, so the height must be 80 and the bottom is 60 −
    // 80 = −20; the pointer's own y of 85 is not used.
    const Row rows[] = {
        {{80, 80}, {100, 90}, false, {20, 10, 100, 60}}, // bottom-right corner
        {{80, 60}, {18, 60}, false, {20, 20, 24, 60}},   // right edge past the left: 4 wide
        {{80, 80}, {140, 85}, true, {20, -20, 140, 60}}, // 60 × 40 kept at 3:2, driven by x
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.to.x);
        // Each row needs a fresh view, because the edit posted by the row before would otherwise
        // still be pending.
        cv::DocView view;
        // The square is selected beforehand so that a press on its border finds a grip and resizes
        // instead of moving.
        view.selected_comment = cv::SelectedComment{0, 0};
        (void)drag(page, view, r.from, r.to, r.shift);
        ASSERT_TRUE(view.pending_edit);
        const auto& rz = std::get<ed::ResizeComment>(view.pending_edit->value);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(rz.rect[i], r.rect[i], 1e-3) << i;
        EXPECT_EQ(view.pending_edit->label().text, "Resize comment");
    }
}

TEST(CommentSelect, UprightCommentOnATurnedPageIsResizedInItsOwnFrame) {
    Page page(90);
    auto& a = page.add("FreeText", {20, 20, 60, 40});
    // With no_rotate the comment is drawn upright although the page is turned, so its stored
    // rectangle and the one on screen differ. The resize has to be worked out in the comment's
    // frame and stored back as a rectangle that gives the wanted picture.
    a.no_rotate = true;
    const ins::Rect shown = a.shown_rect(90);
    ci::Gestures g = page.frame();
    const quorvant_toolkit::Rect s = g.cx.user_to_screen(shown);
    cv::DocView view;
    view.selected_comment = cv::SelectedComment{0, 0};
    // `s.max` is the bottom-right corner as seen on screen; it is pulled 10 to the right and 6
    // down.
    drag(page, view, s.max, {s.max.x + 10, s.max.y + 6});
    ASSERT_TRUE(view.pending_edit);
    const auto& rz = std::get<ed::ResizeComment>(view.pending_edit->value);
    // The posted rectangle is put through shown_rect() again rather than compared with fixed
    // numbers. The copy keeps no_rotate, so the same rule turns it back into a screen rectangle.
    ins::Annotation back = a;
    back.rect = {float(rz.rect[0]), float(rz.rect[1]), float(rz.rect[2]), float(rz.rect[3])};
    const quorvant_toolkit::Rect now = g.cx.user_to_screen(back.shown_rect(90));
    // The corner opposite the dragged one must stay put on screen, which fails if the resize is
    // anchored in the page's turned frame.
    EXPECT_NEAR(now.min.x, s.min.x, 1e-3);
    EXPECT_NEAR(now.min.y, s.min.y, 1e-3);
    EXPECT_NEAR(now.max.x, s.max.x + 10, 1e-3);
    EXPECT_NEAR(now.max.y, s.max.y + 6, 1e-3);
}

TEST(CommentSelect, ReshapeALineVertex) {
    Page page;
    auto& line = page.add("Line", {10, 10, 90, 50});
    // Reshaping works on the vertices, not on the rectangle. The second one, user (90, 50), is
    // also screen (90, 50), since 100 − 50 = 50.
    line.vertices = {{10, 10}, {90, 50}};
    cv::DocView view;
    view.selected_comment = cv::SelectedComment{0, 0};
    drag(page, view, {90, 50}, {91, 50}); // 1 point: nothing
    EXPECT_FALSE(view.pending_edit);
    drag(page, view, {90, 50}, {120, 30});
    ASSERT_TRUE(view.pending_edit);
    const auto& r = std::get<ed::ReshapeComment>(view.pending_edit->value);
    ASSERT_EQ(r.points.size(), 2u);
    // The vertex that was not dragged is posted unchanged, as the edit carries the whole list of
    // points. The dragged one ends at screen (120, 30), which is user (120, 70).
    EXPECT_EQ(r.points[0], (ed::Point{10, 10}));
    EXPECT_EQ(r.points[1], (ed::Point{120, 70}));
}

TEST(CommentSelect, GripsCursorsAndDrawingToolPrecedence) {
    Page page;
    page.add("Square", {20, 20, 80, 60});
    page.add("Highlight", {100, 20, 150, 40});
    cv::DocView view;
    view.selected_comment = cv::SelectedComment{0, 0};
    ci::Gestures g = page.frame();
    struct Row {
        Vec2 at;
        std::optional<CursorIcon> cursor;
    };
    // The square covers screen (20, 40)–(80, 80). (24, 44) is 4 inside its corner and (86, 60) is
    // 6 beyond its right edge, so grips reach to both sides of the border. (50, 60) is clear of
    // them and means a move. The highlight at (120, 70) offers a hand and no move, and the empty
    // spot asks for no cursor.
    const Row rows[] = {
        {{24, 44}, CursorIcon::ResizeNorthWest},
        {{50, 35}, CursorIcon::ResizeSouth},
        {{80, 40}, CursorIcon::ResizeNorthEast},
        {{86, 60}, CursorIcon::ResizeEast},
        {{50, 60}, CursorIcon::Move},
        {{120, 70}, CursorIcon::PointingHand},
        {{190, 10}, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.at.x);
        g.cx.hover = r.at;
        // A new output for each row, so that a cursor set by the row before cannot pass for this
        // one's.
        ci::Out out;
        (void)ci::comment_step(g, view, out);
        EXPECT_EQ(out.cursor, r.cursor);
    }
    // Non-finite coordinates are never grabbed.
    ins::Annotation bad = page.info.annotations[0];
    // Just the right edge is infinite. The point probed, (20, 40), is the still finite top-left
    // corner, where a sound rectangle would offer a grip, so one bad coordinate rules out the
    // whole comment.
    bad.rect.x1 = INFINITY;
    EXPECT_FALSE(ci::select_input(&bad, g.cx, {20, 40}));

    // With the ink tool, a press on a grip of the selected square resizes it.
    drag(page, view, {80, 80}, {100, 90}, false, cv::tool_kind::kComment, T::Ink);
    ASSERT_TRUE(view.pending_edit);
    EXPECT_TRUE(std::holds_alternative<ed::ResizeComment>(view.pending_edit->value));
    // No ink gesture was begun and no stroke was kept: the grip took the whole drag before the
    // drawing tool could.
    EXPECT_FALSE(view.comments.gesture);
    EXPECT_TRUE(view.comments.drawn.empty());
}

TEST(CommentSelect, FormFillingGivesWayToCommentsAndGrips) {
    Page page;
    page.add("Square", {20, 20, 80, 60});  // screen (20, 40)–(80, 80)
    page.add("Highlight", {100, 20, 150, 40});
    cv::DocView view;
    ci::Gestures g = page.frame();
    struct Row {
        Vec2 at;
        bool selected, grips, claims;
    };
    // (16, 36) lies 4 points up and left of the corner at (20, 40), so it is outside the square
    // but within reach of the grip. The two rows with that point differ in the last argument
    // alone, which shows that the claim comes from the grip and not from the comment's area.
    const Row rows[] = {
        {{50, 60}, false, true, true},    // a comment under the pointer
        {{120, 70}, false, true, false},  // a text markup leaves it to the field
        {{16, 36}, true, true, true},     // the selected square's corner grip, outside it
        {{16, 36}, true, false, false},   // grips only count with the right to annotate
        {{190, 10}, false, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.at.x);
        // The view is shared by the rows, so a selection left from an earlier row has to go first.
        view.selected_comment.reset();
        if (r.selected) view.selected_comment = cv::SelectedComment{0, 0};
        g.cx.hover = r.at;
        EXPECT_EQ(ci::comment_claims(g, view, r.grips), r.claims);
    }
}

TEST(CommentSelect, ClicksSelectAndDoubleClicksEdit) {
    Page page;
    page.add("Square", {20, 20, 80, 60});
    auto& hl = page.add("Highlight", {100, 20, 150, 40});
    hl.contents = "note";
    // The link's rectangle encloses the highlight's, so every point on the highlight is on the
    // link too.
    page.info.links.push_back(ins::Link{0, 0, {90, 10, 160, 50}, {ins::LinkTarget::GoTo{}}});
    page.add("Text", {170, 80, 190, 95}).contents = "hello";
    cv::DocView view;
    ci::Gestures g = page.frame();
    // `click` stays set for all three steps below; each step just moves the pointer and stands for
    // a separate click.
    g.click = true;
    ci::Out out;
    g.cx.hover = Vec2{50, 60};
    EXPECT_TRUE(ci::comment_step(g, view, out));
    ASSERT_TRUE(view.selected_comment);
    EXPECT_TRUE(view.comment_selected_now);
    g.cx.hover = Vec2{120, 70}; // a highlight over a link: the click is the link's
    // False tells the caller that the click is still free, so the link can have it. The square's
    // selection is dropped all the same.
    EXPECT_FALSE(ci::comment_step(g, view, out));
    EXPECT_FALSE(view.selected_comment);
    // The note covers screen (170, 5)–(190, 20), as its user y runs from 80 to 95, so this point
    // is on it.
    g.cx.hover = Vec2{180, 12};
    g.double_click = true;
    EXPECT_TRUE(ci::comment_step(g, view, out));
    ASSERT_TRUE(view.composer);
    EXPECT_EQ(view.composer->kind, cv::Composer::Kind::EditComment);
    EXPECT_EQ(view.composer->text, "hello");
    // The composer refers to the comment by its index: the note was added third. Its text starts
    // from the comment's contents, so an edit does not begin empty.
    EXPECT_EQ(view.composer->comment, 2u);
}

TEST(CommentSelect, EscapeEndsAGrabAndConsumesTheFrame) {
    Page page;
    page.add("Square", {20, 20, 80, 60});
    cv::DocView view;
    ci::Gestures g = page.frame();
    g.cx.press_origin = g.cx.hover = Vec2{50, 60};
    g.primary_down = g.primary_drag = g.drag_started = true;
    ci::Out out;
    (void)ci::comment_step(g, view, out);
    ASSERT_FALSE(view.comment_grab.none());
    g.drag_started = false;
    // Escape arrives while the button is still down and the pointer has already travelled 40
    // points, far enough that a release would have posted a move.
    g.escapes = 1;
    g.cx.hover = Vec2{90, 90};
    ci::Out esc;
    // The step reports the frame as used and sets used_escape, so the caller can tell that this
    // Escape has been spent on the grab.
    EXPECT_TRUE(ci::comment_step(g, view, esc));
    EXPECT_TRUE(esc.used_escape);
    EXPECT_TRUE(view.comment_grab.none());
    g.escapes = 0;
    g.primary_down = false;
    g.drag_stopped = true;
    EXPECT_TRUE(ci::comment_step(g, view, out)); // the release does nothing
    EXPECT_FALSE(view.pending_edit);
    // The release itself still counted as used, though nothing was grabbed any more. With
    // primary_down and drag_stopped both off, one further frame must leave grab_closed down.
    g.drag_stopped = false;
    (void)ci::comment_step(g, view, out);
    EXPECT_FALSE(view.grab_closed);
}

TEST(CommentNudge, ArrowDeltaBecomesOneMove) {
    Page page(90);
    page.add("Square", {20, 20, 80, 60});
    page.add("Underline", {20, 70, 80, 80});
    cv::DocView view;
    // A nudge comes without a pointer or a frame context, so the page's transform is looked up in
    // the view; it has to be recorded there for the move to be worked out.
    view.page_xforms.push_back({0, page.xf});
    view.selected_comment = cv::SelectedComment{0, 0};
    auto e = ci::nudge_edit(view, page.info, {10, 0});
    ASSERT_TRUE(e);
    const auto& m = std::get<ed::MoveComment>(e->value);
    // On a page turned a quarter, right on screen is up in user space.
    EXPECT_NEAR(m.offset.first, 0, 1e-4);
    EXPECT_NEAR(m.offset.second, 10, 1e-4);
    view.pending_edit = e;
    EXPECT_FALSE(ci::nudge_edit(view, page.info, {1, 0})); // an edit already waits
    // Each obstacle is removed before the next one is set up, so every refusal below has a single
    // cause: first a waiting edit, then a drawing gesture in progress, then a selected text
    // markup.
    view.pending_edit.reset();
    view.comments.gesture = st::Gesture{};
    EXPECT_FALSE(ci::nudge_edit(view, page.info, {1, 0}));
    view.comments.gesture.reset();
    view.selected_comment = cv::SelectedComment{0, 1};
    EXPECT_FALSE(ci::nudge_edit(view, page.info, {1, 0})); // text markups stay
}

TEST(CommentFillGrabs, MarksKeepTheirPointer) {
    Page page;
    auto& mark = page.add("Square", {20, 20, 32, 32});
    // This flag sets the mark apart from the second square, which has the same subtype. On screen
    // the mark covers (20, 68)–(32, 80), so (26, 74) is its middle.
    mark.fill_sign = true;
    page.add("Square", {100, 20, 150, 60});
    cv::DocView view;
    ci::Gestures g = page.frame(cv::tool_kind::kFillSign);
    EXPECT_TRUE(ci::fill_grabs(g.cx, view, Vec2{26, 74}));   // on the mark
    EXPECT_FALSE(ci::fill_grabs(g.cx, view, Vec2{120, 60})); // another comment
    EXPECT_FALSE(ci::fill_grabs(g.cx, view, Vec2{300, 60})); // off the page
    // A grab under way holds the pointer even when there is no position to test, so a drag is not
    // lost when the pointer leaves.
    view.comment_grab.kind = cv::CommentGrab::Kind::Move;
    EXPECT_TRUE(ci::fill_grabs(g.cx, view, std::nullopt));
    // The grab is still open and the point is on the mark, yet the answer is no: it depends on the
    // fill-and-sign tool being active.
    g.cx.tool_kind = cv::tool_kind::kSelect;
    EXPECT_FALSE(ci::fill_grabs(g.cx, view, Vec2{26, 74}));
}

TEST(CommentAreaMarking, OffTextOnlyAndAtLeastThreePoints) {
    Page page;
    // One word "ab" at view (40, 40)–(60, 50).
    std::vector<rt::TextGlyph> glyphs(2);
    glyphs[0].text = "a";
    glyphs[0].box = {40, 40, 50, 50};
    // Corners go bottom left, bottom right, top right, top left, in view space where y grows
    // downwards; the lower edge is therefore y = 50.
    glyphs[0].quad = {{{40, 50}, {50, 50}, {50, 40}, {40, 40}}};
    glyphs[1].text = "b";
    glyphs[1].box = {50, 40, 60, 50};
    glyphs[1].quad = {{{50, 50}, {60, 50}, {60, 40}, {50, 40}}};
    const rt::PageText text(glyphs, {0, 0}, {false, false});
    struct Row {
        Vec2 from, to;
        bool marks;
    };
    // The word ends at x = 60, so the press at 61 is just off it and may start an area. The last
    // row is high enough but only 2 wide, so the three-point minimum holds for each side and not
    // for the larger one alone.
    const Row rows[] = {{{55, 45}, {120, 90}, false}, // starts on the word
                        {{61, 45}, {120, 90}, true},
                        {{100, 10}, {102, 50}, false}}; // 2 × 40
    for (const Row& r : rows) {
        SCOPED_TRACE(r.from.x);
        cv::DocView view;
        ci::Gestures g = page.frame(cv::tool_kind::kRedact);
        g.text = &text;
        g.cx.press_origin = g.cx.hover = r.from;
        g.primary_down = g.primary_drag = g.drag_started = true;
        ci::Out out;
        // Only the press on the word is refused at once. The narrow area does start, since its
        // size is not known until the release, where it is dropped without a request.
        EXPECT_EQ(ci::area_marking(g, view, page.info.pages, out), r.from.x != 55);
        g.drag_started = false;
        g.cx.hover = r.to;
        g.primary_down = false;
        g.drag_stopped = true;
        (void)ci::area_marking(g, view, page.info.pages, out);
        EXPECT_FALSE(view.area_drag);
        ASSERT_EQ(view.quad_mark_request.has_value(), r.marks);
        if (!r.marks) continue;
        const auto& q = view.quad_mark_request->quads.at(0);
        // The quad runs top left, top right, bottom left, bottom right in user space. Screen y 45
        // and 90 become 100 − 45 = 55 and 100 − 90 = 10, while x stays at 61 and 120.
        const std::array<double, 8> want{61, 55, 120, 55, 61, 10, 120, 10};
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_NEAR(q[i], want[i], 1e-4) << i;
    }

    // A press on another page starts nothing here: every visible page sees the same drag, and
    // only the page it began on may take it (before, the last page drawn took it and the
    // area never finished where the pointer was).
    cv::DocView view;
    ci::Gestures g = page.frame(cv::tool_kind::kRedact);
    g.text = &text;
    // `hovered` is still true from frame(), so the refusal must come from the position: x is 200 +
    // 30 = 230, beside the page. A return of false and no area_drag leave the drag to the page it
    // began on.
    g.cx.press_origin = g.cx.hover = Vec2{g.rect.max.x + 30, g.rect.min.y + 10};
    g.primary_down = g.primary_drag = g.drag_started = true;
    ci::Out out;
    EXPECT_FALSE(ci::area_marking(g, view, page.info.pages, out));
    EXPECT_FALSE(view.area_drag);
}

} // namespace

}  // namespace select_test
