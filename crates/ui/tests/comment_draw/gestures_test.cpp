// The comment tools' gestures on a page: what a drag, a run of clicks or a key makes of the
// tab's state and its pending edit, on upright and turned pages and views, with and without
// the right to annotate.

#include "quorvant_engine/edit.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/tools/comments/input.hpp"
#include "quorvant_ui/tools/comments/paint.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

namespace gestures_test {

namespace {

namespace cv = quorvant_ui::canvas;
namespace ci = quorvant_ui::tools::comments::input;
namespace st = quorvant_ui::tools::comments::state;
namespace ed = quorvant_engine::edit;
namespace ins = quorvant_render::inspect;
namespace sh = quorvant_annot::shape;
using T = quorvant_ui::tools::comments::CommentTool;
using quorvant_toolkit::CursorIcon;
using quorvant_toolkit::Vec2;

// A 200 × 100 point page (user box 0…200 × 0…100) at 100 %, its top-left corner at (50, 50),
// turned by `rotate` (its /Rotate) and shown turned by `view` more.
struct Page {
    // Frames made by `frame` point at this member and at `prefs`, so a Page has to outlive the
    // Gestures taken from it.
    ins::DocInfo info;
    st::CommentPrefs prefs;
    cv::xform::PageXform xf;

    Page(std::uint16_t rotate, std::uint16_t view) {
        info.pages.resize(1);
        ins::PageInfo& p = info.pages[0];
        p.visible_box = {0, 0, 200, 100};
        p.rotation = rotate;
        // The page size is the one after /Rotate: a quarter turn makes it 100 × 200, while the
        // visible box stays in unturned user space as 200 × 100.
        p.size = rotate % 180 ? std::pair{100.0f, 200.0f} : std::pair{200.0f, 100.0f};
        xf.view_size = {p.size.first, p.size.second};
        xf.rotation = view;
        // A quarter turn of the view swaps the sides once more. With rotate 90 and view 90 the
        // page measures 100 × 200 but covers 200 × 100 on screen, from (50, 50) to (250, 150).
        const bool across = view % 180 != 0;
        const float w = across ? p.size.second : p.size.first;
        const float h = across ? p.size.first : p.size.second;
        xf.screen = {{50, 50}, {50 + w, 50 + h}};
        prefs.author = "Ann";
        prefs.styles = quorvant_ui::tools::comments::default_styles();
    }

    // Gives a resting frame: the pointer counts as over the page, but no position, button, click
    // or key is set. Callers add just what their gesture needs, so one thing at a time differs
    // between steps.
    ci::Gestures frame(std::uint8_t tool, bool may = true) const {
        ci::Gestures g;
        g.rect = xf.screen;
        g.cx.tool_kind = cv::tool_kind::kComment;
        g.cx.tool_payload = tool;
        g.cx.xf = xf;
        g.cx.info = &info;
        g.cx.prefs = &prefs;
        g.cx.may_annotate = may;
        g.hovered = true;
        return g;
    }
};

// Runs a primary drag from `a` to `b` in three frames; returns the answers and the last cursor.
struct Ran {
    // Stays true only if `comment_step` answers true for each of the four steps; a single refusal
    // turns it false for good.
    bool taken = true;
    std::optional<CursorIcon> cursor;
};
// Plays the drag as the host would: press at `a`, move to the midpoint, move to `b`, then release
// with the pointer still at `b`. The gesture lives in `view` between the steps. One `Out` serves
// them all, so the cursor returned is what it holds after the release.
Ran drag(const Page& page, cv::DocView& view, std::uint8_t tool, Vec2 a, Vec2 b, bool may = true,
         double now = 1) {
    Ran ran;
    ci::Gestures g = page.frame(tool, may);
    g.now = now;
    g.cx.press_origin = a;
    g.cx.hover = a;
    g.primary_down = g.primary_drag = g.drag_started = true;
    ci::Out out;
    ran.taken &= ci::comment_step(g, view, out);
    // The start flag belongs to the first step alone; the later ones have to continue the gesture
    // kept in the view.
    g.drag_started = false;
    g.cx.hover = Vec2{(a.x + b.x) / 2, (a.y + b.y) / 2};
    ran.taken &= ci::comment_step(g, view, out);
    g.cx.hover = b;
    ran.taken &= ci::comment_step(g, view, out);
    // On release the button and drag flags drop in the same step that raises `drag_stopped`, which
    // is the step that completes the shape.
    g.primary_down = g.primary_drag = false;
    g.drag_stopped = true;
    ran.taken &= ci::comment_step(g, view, out);
    ran.cursor = out.cursor;
    return ran;
}

// A click is one step with no press origin and no button held. A double click sets `click` as
// well, so the tool sees both flags together.
void click(const Page& page, cv::DocView& view, std::uint8_t tool, Vec2 at, bool dbl = false,
           bool may = true) {
    ci::Gestures g = page.frame(tool, may);
    g.cx.hover = at;
    g.click = true;
    g.double_click = dbl;
    ci::Out out;
    (void)ci::comment_step(g, view, out);
}

// Null means either that nothing is pending or that the pending edit is of another kind. The
// pointer leads into the edit held by `view`, so use it before that edit is replaced.
const quorvant_annot::NewAnnotation* added(const cv::DocView& view) {
    if (!view.pending_edit) return nullptr;
    const auto* a = std::get_if<ed::AddAnnotation>(&view.pending_edit->value);
    return a ? &a->annotation : nullptr;
}

std::string name(std::uint16_t rotate, std::uint16_t view) {
    return "rotate " + std::to_string(rotate) + " view " + std::to_string(view);
}

TEST(CommentGestures, UprightPageMapsScreenPointsToUserSpace) {
    const Page page(0, 0);
    cv::DocView view;
    drag(page, view, T::Square, {60, 60}, {110, 90});
    const auto* a = added(view);
    ASSERT_NE(a, nullptr);
    // The drag runs down the screen, so its start has the larger user y. The rectangle is still
    // expected with its low corner first.
    const auto* sq = std::get_if<sh::Square>(&a->shape);
    ASSERT_NE(sq, nullptr);
    // (60, 60) is 10 in and 10 down from the top: (10, 90); (110, 90) is (60, 60).
    EXPECT_EQ(sq->rect, (quorvant_annot::Rect{10, 60, 60, 90}));
    EXPECT_EQ(a->author, "Ann");
    EXPECT_EQ(a->color, (quorvant_annot::Rgb{0.89, 0.13, 0.13}));
    EXPECT_EQ(view.pending_edit->label().text, "Add rectangle");
}

// Each drawing tool at its minimum size and just below it, on four page and view rotations.
TEST(CommentGestures, DrawingToolsAtAndBelowTheirMinimum) {
    struct Row {
        std::uint8_t tool;
        // Travel is in screen units, which equal points at 100 %. Lines and arrows need a length
        // of 2. Rectangles and ovals need 2 on both sides, so 50 × 1.9 makes nothing. Ink has no
        // such minimum and is made at 1.9.
        Vec2 travel;
        bool made;
        const char* label;
    };
    const Row rows[] = {
        {T::Line, {2, 0}, true, "Add line"},        {T::Line, {1.9f, 0}, false, ""},
        {T::Arrow, {0, 2}, true, "Add arrow"},      {T::Arrow, {0, 1.9f}, false, ""},
        {T::Square, {2, 2}, true, "Add rectangle"}, {T::Square, {50, 1.9f}, false, ""},
        {T::Circle, {2, 2}, true, "Add oval"},      {T::Circle, {1.9f, 40}, false, ""},
        {T::Ink, {1.9f, 0}, true, "Add drawing"},
    };
    for (const std::uint16_t rotate : {std::uint16_t{0}, std::uint16_t{90}})
        for (const std::uint16_t vr : {std::uint16_t{0}, std::uint16_t{90}})
            for (const Row& r : rows) {
                SCOPED_TRACE(name(rotate, vr) + " tool " + std::to_string(r.tool) + " " +
                             std::to_string(r.travel.x) + "," + std::to_string(r.travel.y));
                const Page page(rotate, vr);
                cv::DocView view;
                // A comment is selected beforehand to show that drawing clears the selection even
                // when the drag is too short to make a shape.
                view.selected_comment = cv::SelectedComment{0, 3};
                // The start point lies on the page in all four rotations, whether it covers 200 ×
                // 100 or 100 × 200 on screen.
                const Vec2 a{80, 70}, b{80 + r.travel.x, 70 + r.travel.y};
                const Ran ran = drag(page, view, r.tool, a, b);
                EXPECT_TRUE(ran.taken);
                EXPECT_EQ(ran.cursor, CursorIcon::Crosshair);
                EXPECT_FALSE(view.selected_comment);
                EXPECT_FALSE(view.comments.gesture);
                const auto* add = added(view);
                ASSERT_EQ(add != nullptr, r.made);
                // A finished drawing is also kept once in `drawn`, and a rejected one leaves no
                // trace there.
                EXPECT_EQ(view.comments.drawn.size(), r.made ? 1u : 0u);
                if (!add) continue;
                EXPECT_EQ(view.pending_edit->label().text, r.label);
                // Binding a reference to a member of the temporary Gestures keeps the whole
                // temporary alive until the end of this loop body, so `cx` stays valid below.
                const st::PageCx& cx = page.frame(r.tool).cx;
                // The expected points go through the same `to_user` mapping on each rotation. The
                // absolute numbers are pinned for the upright page in the test above.
                const st::UserPoint ua = cx.to_user(a), ub = cx.to_user(b);
                if (const auto* l = std::get_if<sh::Line>(&add->shape)) {
                    EXPECT_EQ(l->from, (quorvant_annot::Point{ua[0], ua[1]}));
                    EXPECT_EQ(l->to, (quorvant_annot::Point{ub[0], ub[1]}));
                    EXPECT_EQ(l->end == quorvant_annot::LineEnding::OpenArrow, r.tool == T::Arrow);
                } else if (const auto* sq = std::get_if<sh::Square>(&add->shape)) {
                    // On a turned page the drag's start need not be the lower corner in user
                    // space, so the corners are sorted per axis before comparing.
                    EXPECT_EQ(sq->rect, (quorvant_annot::Rect{
                                            std::min(ua[0], ub[0]), std::min(ua[1], ub[1]),
                                            std::max(ua[0], ub[0]), std::max(ua[1], ub[1])}));
                } else if (const auto* ink = std::get_if<sh::Ink>(&add->shape)) {
                    ASSERT_EQ(ink->strokes.size(), 1u);
                    // The middle frame lay less than 1.5 points from the start: not recorded.
                    ASSERT_EQ(ink->strokes[0].size(), 2u);
                    // For a travel of 1.9 the midpoint is 0.95 from the start and is dropped,
                    // while the end at 1.9 is far enough to keep. That leaves the start and the
                    // end.
                    EXPECT_EQ(ink->strokes[0].back(), (quorvant_annot::Point{ub[0], ub[1]}));
                } else {
                    EXPECT_TRUE(std::holds_alternative<sh::Circle>(add->shape));
                }
            }
}

// Without the right, a drag and then a click on the same view must leave it untouched: no edit,
// composer, attachment request or gesture, no cursor, and the earlier selection still in place.
TEST(CommentGestures, NothingWithoutTheRightToAnnotate) {
    const std::uint8_t tools[] = {T::Ink,  T::Square, T::Eraser, T::Polygon,
                                  T::Note, T::Caret,  T::Attach, T::Callout};
    for (const std::uint8_t tool : tools) {
        SCOPED_TRACE(tool);
        const Page page(0, 0);
        cv::DocView view;
        view.selected_comment = cv::SelectedComment{0, 1};
        const Ran ran = drag(page, view, tool, {60, 60}, {120, 100}, false);
        click(page, view, tool, {70, 70}, false, false);
        EXPECT_FALSE(ran.taken);
        EXPECT_FALSE(ran.cursor);
        EXPECT_FALSE(view.pending_edit);
        EXPECT_FALSE(view.composer);
        EXPECT_FALSE(view.attach_request);
        EXPECT_FALSE(view.comments.gesture);
        EXPECT_TRUE(view.selected_comment);
    }
}

TEST(CommentGestures, InkKeepsPointsApartAndOnThePage) {
    const Page page(0, 0);
    cv::DocView view;
    // One Gestures object is moved along by hand instead of using `drag`, so that the stroke can
    // be examined while it is still open.
    ci::Gestures g = page.frame(T::Ink);
    g.cx.press_origin = g.cx.hover = Vec2{60, 60};
    g.primary_down = g.primary_drag = g.drag_started = true;
    ci::Out out;
    ASSERT_TRUE(ci::comment_step(g, view, out));
    g.drag_started = false;
    for (const Vec2 p : {Vec2{61, 60}, Vec2{61.6f, 60}, Vec2{62.2f, 60}, Vec2{400, -30}}) {
        // Spacing is measured from the last point kept, not from the start: 62.2 is 2.2 away from
        // 60, yet it is dropped because 61.6 was kept just before.
        g.cx.hover = p;
        (void)ci::comment_step(g, view, out);
    }
    ASSERT_TRUE(view.comments.gesture);
    // This refers into the open gesture, so it is read only before the next step, which may change
    // or end that gesture.
    const auto& pts = view.comments.gesture->points;
    // 61 is 1 point from 60: skipped; 61.6 is 1.6: kept; 62.2 only 0.6 from it: skipped; the
    // point off the page lands on its top-right corner.
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_NEAR(pts[1][0], 11.6, 1e-4);
    // Unclamped, (400, -30) would be user (350, 180); each coordinate is held to the page, which
    // gives (200, 100).
    EXPECT_EQ(pts[2], (st::UserPoint{200, 100}));
    // Frames of another page neither extend nor finish it.
    ci::Gestures other = g;
    other.cx.page = 1;
    other.cx.hover = Vec2{100, 100};
    // On the gesture's own page this flag would finish the stroke. Here it must be ignored,
    // because the open gesture belongs to page 0.
    other.drag_stopped = true;
    (void)ci::comment_step(other, view, out);
    ASSERT_TRUE(view.comments.gesture);
    EXPECT_EQ(view.comments.gesture->points.size(), 3u);
}

TEST(CommentGestures, AnInkClickIsADot) {
    const Page page(0, 0);
    cv::DocView view;
    click(page, view, T::Ink, {70, 80});
    const auto* a = added(view);
    ASSERT_NE(a, nullptr);
    const auto* ink = std::get_if<sh::Ink>(&a->shape);
    ASSERT_NE(ink, nullptr);
    // The click at (70, 80) is 20 in and 30 down, so user (20, 70). The stroke holds that one
    // point and is not dropped for having no length.
    EXPECT_EQ(ink->strokes, (std::vector<std::vector<quorvant_annot::Point>>{{{20, 70}}}));
    EXPECT_EQ(view.comments.drawn.size(), 1u);
    // A click with a line tool makes nothing.
    cv::DocView line;
    // A click has no travel, so it cannot reach the length of 2 that a line needs.
    click(page, line, T::Line, {70, 80});
    EXPECT_FALSE(line.pending_edit);
}

TEST(CommentGestures, PolygonClicksCloseFinishAndTakeBack) {
    const Page page(0, 0);
    // A click near the first vertex closes a polygon or cloud only once three vertices stand. With
    // two it is simply the third vertex, and a polyline takes it as one more point, since it has
    // no closing edge.
    struct Row {
        std::uint8_t tool;
        int vertices; // placed before the click near the first one
        bool closes;
    };
    const Row rows[] = {{T::Polygon, 3, true},
                        {T::Cloud, 3, true},
                        {T::Polygon, 2, false},
                        {T::Polyline, 3, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.tool) + " " + std::to_string(r.vertices));
        cv::DocView view;
        const Vec2 v[] = {{60, 60}, {160, 60}, {160, 120}};
        // Each click builds its own Gestures, so the vertices placed so far survive only in the
        // view's open gesture.
        for (int i = 0; i < r.vertices; ++i)
            click(page, view, r.tool, v[i]);
        click(page, view, r.tool, {64, 63}); // 5 points from the first vertex
        if (r.closes) {
            ASSERT_NE(added(view), nullptr);
            const auto* poly = std::get_if<sh::Polygon>(&added(view)->shape);
            ASSERT_NE(poly, nullptr);
            // The closing click adds no vertex of its own: three were placed and three remain.
            EXPECT_EQ(poly->points.size(), 3u);
            EXPECT_EQ(poly->cloud, r.tool == T::Cloud);
            EXPECT_EQ(view.pending_edit->label().text,
                      r.tool == T::Cloud ? "Add cloud" : "Add polygon");
            EXPECT_FALSE(view.comments.gesture);
            EXPECT_TRUE(view.comments.drawn.empty()); // not kept as a drawn shape
        } else {
            EXPECT_FALSE(view.pending_edit);
            ASSERT_TRUE(view.comments.gesture);
            // When the click does not close the shape it is appended, so two vertices become three
            // and three become four.
            EXPECT_EQ(view.comments.gesture->points.size(),
                      static_cast<std::size_t>(r.vertices + 1));
        }
    }
}

TEST(CommentGestures, DoubleClickFinishesWithoutADuplicate) {
    const Page page(0, 0);
    cv::DocView view;
    click(page, view, T::Polyline, {60, 60});
    click(page, view, T::Polyline, {120, 90});
    // This press is 1 point from the vertex before it. It must end the line without adding a third
    // point. Two points are enough for a polyline, unlike the polygon below.
    click(page, view, T::Polyline, {121, 90}, true); // the double click's second press
    const auto* a = added(view);
    ASSERT_NE(a, nullptr);
    const auto* pl = std::get_if<sh::PolyLine>(&a->shape);
    ASSERT_NE(pl, nullptr);
    EXPECT_EQ(pl->points.size(), 2u);
    EXPECT_EQ(view.pending_edit->label().text, "Add connected lines");

    // Enter finishes a two-point polygon: too few points, nothing is made.
    cv::DocView two;
    click(page, two, T::Polygon, {60, 60});
    click(page, two, T::Polygon, {120, 90});
    ci::Gestures g = page.frame(T::Polygon);
    g.enter = true;
    ci::Out out;
    (void)ci::comment_step(g, two, out);
    // The gesture is dropped even though no edit comes of it, so the two vertices do not linger
    // into the next click.
    EXPECT_FALSE(two.comments.gesture);
    EXPECT_FALSE(two.pending_edit);
}

// While a text field has the focus, Backspace belongs to it: the tool neither reports the key as
// used nor removes a vertex. Otherwise each press takes back the last vertex.
TEST(CommentGestures, BackspaceTakesVerticesBack) {
    const Page page(0, 0);
    for (const bool focused : {false, true}) {
        SCOPED_TRACE(focused);
        cv::DocView view;
        click(page, view, T::Polygon, {60, 60});
        click(page, view, T::Polygon, {120, 90});
        ci::Gestures g = page.frame(T::Polygon);
        g.backspaces = 1;
        g.text_focus = focused;
        ci::Out out;
        (void)ci::comment_step(g, view, out);
        EXPECT_EQ(out.used_backspace, !focused);
        ASSERT_TRUE(view.comments.gesture);
        EXPECT_EQ(view.comments.gesture->points.size(), focused ? 2u : 1u);
        (void)ci::comment_step(g, view, out);
        // The same frame is stepped twice, so two vertices go to one and then to none. Taking back
        // the last one ends the gesture altogether.
        EXPECT_EQ(view.comments.gesture.has_value(), focused);
    }
}

TEST(CommentGestures, NotesTextBoxesAndCallouts) {
    const Page page(0, 0);
    { // A sticky-note drag of 100 × 60 opens a text box in that frame.
        cv::DocView view;
        drag(page, view, T::Note, {60, 140}, {160, 80});
        ASSERT_TRUE(view.composer);
        EXPECT_EQ(view.composer->kind, cv::Composer::Kind::TextBox);
        // The drag starts at the bottom left, user (10, 10), and ends at the top right, user (110,
        // 70). The composer stores the top left as `point` and the bottom right as `corner`,
        // whatever the direction of the drag.
        EXPECT_EQ(view.composer->point, (std::array<double, 2>{10, 70}));
        ASSERT_TRUE(view.composer->corner);
        EXPECT_NEAR((*view.composer->corner)[0], 110, 1e-9);
        EXPECT_NEAR((*view.composer->corner)[1], 10, 1e-9);
    }
    { // A text-box drag of 5 × 40 opens at its first point.
        cv::DocView view;
        drag(page, view, T::FreeText, {60, 60}, {65, 100});
        ASSERT_TRUE(view.composer);
        EXPECT_EQ(view.composer->kind, cv::Composer::Kind::TextBox);
        EXPECT_EQ(view.composer->point, (std::array<double, 2>{10, 90}));
        // A width of 5 is too small for a frame even with a height of 40, so no corner is stored
        // and only the start point is used.
        EXPECT_FALSE(view.composer->corner);
    }
    { // A click with the note tool opens a sticky note there.
        cv::DocView view;
        click(page, view, T::Note, {70, 70});
        ASSERT_TRUE(view.composer);
        EXPECT_EQ(view.composer->kind, cv::Composer::Kind::StickyNote);
        EXPECT_EQ(view.composer->point, (std::array<double, 2>{20, 80}));
    }
    for (const float len : {8.0f, 7.9f}) {
        SCOPED_TRACE(len);
        cv::DocView view;
        drag(page, view, T::Callout, {60, 60}, {60 + len, 60});
        // A callout needs a drag of at least 8: 8.0 opens the composer and 7.9 opens nothing.
        ASSERT_EQ(view.composer.has_value(), len >= 8);
        if (!view.composer) continue;
        EXPECT_EQ(view.composer->kind, cv::Composer::Kind::Callout);
        // The tip is where the drag began and the text point is where it ended, 8 further right.
        EXPECT_EQ(view.composer->tip, (std::array<double, 2>{10, 90}));
        EXPECT_EQ(view.composer->point, (std::array<double, 2>{18, 90}));
    }
}

TEST(CommentGestures, CaretOnTurnedPagesAndAttachments) {
    const Page turned(90, 0);
    cv::DocView view;
    click(turned, view, T::Caret, {70, 70});
    ASSERT_TRUE(view.composer);
    EXPECT_EQ(view.composer->kind, cv::Composer::Kind::InsertedText);
    // The frame carries no text layer, so the caret has no glyph to take its size from and gets 8,
    // the same size as in the unsnapped rows of the snapping test.
    EXPECT_EQ(view.composer->caret_size, 8);
    EXPECT_EQ(view.composer->point, turned.frame(T::Caret).cx.to_user({70, 70}));

    const Page page(0, 0);
    cv::DocView att;
    att.selected_comment = cv::SelectedComment{0, 0};
    click(page, att, T::Attach, {70, 70});
    // Attaching only leaves a request with the clicked point in the view. The edit slot stays
    // empty, but the selection is cleared as it is for drawing.
    ASSERT_TRUE(att.attach_request);
    EXPECT_EQ(att.attach_request->point, (std::array<double, 2>{20, 80}));
    EXPECT_FALSE(att.selected_comment);
    EXPECT_FALSE(att.pending_edit);
}

// Builds an annotation with the fields the eraser tests vary. Page, lock and reply link keep their
// defaults until a test sets them.
ins::Annotation annot(std::uint64_t index, const char* subtype, ins::Rect r) {
    ins::Annotation a;
    a.index = index;
    a.subtype = subtype;
    a.rect = r;
    return a;
}

// Of the seven annotations only numbers 0 and 2 may be erased. The others are each ruled out by
// one thing: not ink, out of reach, locked, a reply, or on another page.
TEST(CommentEraser, OneEraseAHighestFirstInOneBatch) {
    Page page(0, 0);
    auto& list = page.info.annotations;
    list.push_back(annot(0, "Ink", {10, 10, 40, 40}));
    list.push_back(annot(1, "Square", {10, 10, 40, 40}));
    list.push_back(annot(2, "Ink", {30, 30, 60, 60}));
    list.push_back(annot(3, "Ink", {150, 80, 190, 95})); // far from the path
    auto locked = annot(4, "Ink", {10, 10, 40, 40});
    locked.locked = true;
    list.push_back(locked);
    auto reply = annot(5, "Ink", {10, 10, 40, 40});
    reply.in_reply_to = ins::AnnotKey{0, 0};
    list.push_back(reply);
    // It shares index 0 with an erasable drawing, so only the page number tells the two apart.
    auto other = annot(0, "Ink", {10, 10, 40, 40});
    other.page = 1;
    list.push_back(other);
    cv::DocView view;
    drag(page, view, T::Eraser, {70, 110}, {90, 100}); // user (20, 40) to (40, 50)
    ASSERT_TRUE(view.pending_edit);
    const auto* batch = std::get_if<ed::Batch>(&view.pending_edit->value);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->label, "Erase");
    EXPECT_EQ(view.pending_edit->label().text, "Erase");
    ASSERT_EQ(batch->edits.size(), 2u);
    const auto* first = std::get_if<ed::EraseInk>(&batch->edits[0].value);
    const auto* second = std::get_if<ed::EraseInk>(&batch->edits[1].value);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->target.index, 2u);
    // The list is built in rising order, but the edits must come out with the higher index first:
    // 2, then 0.
    EXPECT_EQ(second->target.index, 0u);
    // The default eraser width 2 reaches 6 points; at 100 % that is 6 user units.
    EXPECT_DOUBLE_EQ(first->radius, 6);
    EXPECT_EQ(first->path.front(), (ed::Point{20, 40}));
    // Addresses are compared, so two equal copies of the path would not pass.
    EXPECT_EQ(&first->path.get(), &second->path.get()) << "the batch's edits share one stroke";
    EXPECT_TRUE(view.comments.drawn.empty());

    // Off every drawing, or with comments hidden, the slot is cleared.
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        cv::DocView miss;
        // The slot is filled first, because `erase_batch` returns null when nothing is hit and
        // storing that null must drop the edit that was waiting.
        miss.pending_edit = std::make_shared<const ed::Edit>(ed::DeleteComment{});
        ci::Gestures g = page.frame(T::Eraser);
        g.cx.comments_hidden = hidden;
        const st::UserPoint far[] = {{120, 20}};
        // This point lies inside drawing 0, so in the hidden case nothing but the hidden flag can
        // keep it from being erased. The other point is 60 or more from each drawing on the page.
        const st::UserPoint near[] = {{20, 40}};
        miss.pending_edit = ci::erase_batch(g.cx, hidden ? std::span(near) : std::span(far), 8);
        EXPECT_FALSE(miss.pending_edit);
    }
}

TEST(CommentGestures, CaretSnapsToTheNearestLevelGlyph) {
    const Page page(0, 0);
    // One glyph at view (100, 40)–(110, 60); the page shows at (50, 50), so view = screen − 50.
    const auto layer = [](quorvant_render::text::Point direction) {
        std::vector<quorvant_render::text::TextGlyph> glyphs(1);
        glyphs[0].text = "x";
        glyphs[0].box = {100, 40, 110, 60};
        glyphs[0].quad = {{{100, 60}, {110, 60}, {110, 40}, {100, 40}}};
        glyphs[0].direction = direction;
        return quorvant_render::text::PageText(glyphs, {0}, {false});
    };
    struct Row {
        quorvant_render::text::Point direction;
        Vec2 at;
        std::array<double, 2> point;
        double size;
    };
    // The glyph spans user y 40 to 60, so the snapped caret sits 4 above its bottom edge and its
    // size is half the glyph's height of 20. When no glyph is used, the click's own point stays,
    // with size 8: (152, 100) gives (102, 50).
    const Row rows[] = {
        {{1, 0}, {152, 100}, {100, 44}, 10},  // left of the glyph's middle: its left edge
        {{1, 0}, {158, 100}, {110, 44}, 10},  // right of it: the right edge
        {{0, 1}, {152, 100}, {102, 50}, 8},    // a turned glyph is not used
        {{1, 0}, {190, 100}, {140, 50}, 8},    // beyond half its height from the box
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.at.x);
        const auto text = layer(r.direction);
        cv::DocView view;
        ci::Gestures g = page.frame(T::Caret);
        // The frame holds only a pointer to the text layer, so `text` is declared outside it and
        // lives through the step.
        g.text = &text;
        g.cx.hover = r.at;
        g.click = true;
        ci::Out out;
        EXPECT_TRUE(ci::comment_step(g, view, out));
        EXPECT_EQ(out.cursor, CursorIcon::Text);
        ASSERT_TRUE(view.composer);
        EXPECT_NEAR(view.composer->point[0], r.point[0], 1e-4);
        EXPECT_NEAR(view.composer->point[1], r.point[1], 1e-4);
        EXPECT_NEAR(view.composer->caret_size, r.size, 1e-6);
    }
}

TEST(CommentEraser, RadiusFollowsWidthAndZoom) {
    Page page(0, 0);
    // The drawing covers the whole page, so the point at its centre hits at any radius and only
    // the radius differs between rows.
    page.info.annotations.push_back(annot(0, "Ink", {0, 0, 200, 100}));
    const st::UserPoint path[] = {{50, 50}};
    struct Row {
        double width;
        float zoom;
        double radius;
    };
    // The numbers fit three times the width, held between 1.5 and 36, then divided by the zoom. So
    // 0.2 gives 1.5 instead of 0.6, 20 gives 36 instead of 60, and 4 at zoom 2 gives 12 / 2 = 6. A
    // width that is not a number acts like the default 2.
    const Row rows[] = {{0.2, 1, 1.5}, {20, 1, 36}, {NAN, 1, 6}, {4, 2, 6}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.width);
        ci::Gestures g = page.frame(T::Eraser);
        // Zoom is not a field here: it follows from the screen rectangle against the page's
        // unchanged view size, so 400 × 200 on screen means 200 %.
        g.cx.xf.screen.max.x = g.cx.xf.screen.min.x + 200 * r.zoom;
        g.cx.xf.screen.max.y = g.cx.xf.screen.min.y + 100 * r.zoom;
        const auto e = ci::erase_batch(g.cx, path, r.width);
        ASSERT_TRUE(e);
        const auto& b = std::get<ed::Batch>(e->value);
        EXPECT_DOUBLE_EQ(std::get<ed::EraseInk>(b.edits[0].value).radius, r.radius);
    }
}

} // namespace

}  // namespace gestures_test
