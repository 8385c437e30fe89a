// The custom-stamp tool on a page: a primary click posts the picture-stamp edit at the click and
// ends the tool; without annotation rights or an armed stamp it does nothing.

#include <gtest/gtest.h>

#include <variant>

#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/tools/stamps_ui.hpp"

namespace input_test {

namespace {

namespace tk = quorvant_toolkit;
namespace cv = quorvant_ui::canvas;
namespace su = quorvant_ui::tools::stamps_ui;

// What one run of click_with observed. The fields are written from inside the frame closure and
// not cleared between frames, so an effect that appears in a single frame is still there when the
// test reads it after the last one.
struct Seen {
    bool placed = false;
    std::shared_ptr<const quorvant_engine::edit::Edit> edit;
    std::optional<tk::CursorIcon> cursor;
};

// One 200 × 100 point page drawn at (50, 50) at 100 %, with its user space upright.
Seen click_with(const su::CustomStamp* stamp, bool may_annotate, bool click) {
    Seen seen;
    quorvant_render::inspect::DocInfo info;
    info.pages.resize(1);
    info.pages[0].size = {200, 100};
    info.pages[0].visible_box = {0, 0, 200, 100};
    // The closure runs again for every frame and builds its PaintCx, transform and facts from
    // nothing. Whatever a frame reports in cx.out is lost at its end unless it is copied into
    // seen.
    tk::Harness h([&](tk::Ui& ui) {
        cv::PaintCx cx;
        cx.frame.custom_stamp = stamp;
        cx.frame.info = &info;
        cx.frame.comment_author = "Ann";
        cx.frame.tool_kind = cv::tool_kind::kCustomStamp;
        ui.add_space(50);
        // The rectangle is 200 × 100 on screen, equal to xf.view_size below, so one screen unit is
        // one point and positions differ from page points only by the offset of 50 and the
        // direction of y.
        const tk::Rect page{{50, 50}, {250, 150}};
        const tk::Response r = ui.interact(page, ui.make_id("page"), tk::Sense::clicks());
        // cx borrows the address of the local r, which is valid only until this frame's closure
        // returns.
        cx.response = &r;
        cx.pointer_pos = ui.ctx().input().pointer.pos;
        cv::xform::PageXform xf;
        xf.screen = page;
        xf.view_size = {200, 100};
        cv::RouteFacts facts;
        facts.tool_kind = cv::tool_kind::kCustomStamp;
        facts.may_annotate = may_annotate;
        facts.custom_stamp_armed = stamp != nullptr;
        // The optional pointer position is tested before it is read, so a frame without a pointer
        // counts as off the page. The page's edges count as on it.
        facts.over_page = cx.pointer_pos && cx.pointer_pos->x >= 50 && cx.pointer_pos->x <= 250 &&
                          cx.pointer_pos->y >= 50 && cx.pointer_pos->y <= 150;
        const auto out = cv::route_page_input(facts, cv::standard_families(),
                                              cv::PageCall{&ui, nullptr, &cx, &xf, nullptr, std::nullopt});
        if (out.cursor) seen.cursor = out.cursor;
        if (cx.out.stamp_placed) seen.placed = true;
        if (cx.out.canvas_action) {
            using CA = quorvant_ui::tools::comments::menu::CanvasAction;
            // Copying the shared pointer keeps the edit alive after this frame's cx is destroyed.
            if (const auto* e = std::get_if<CA::ApplyEdit>(&cx.out.canvas_action->value)) seen.edit = e->edit;
        }
    });
    // The pointer rests on the page for two frames before the optional click, so the hover run
    // differs from the click run in the press alone.
    h.move_to({100, 75});
    h.run(2);
    if (click) h.click({100, 75});
    h.run(3);
    return seen;
}

TEST(CustomStampInput, AClickPlacesTheArmedStampAndEndsTheTool) {
    const su::CustomStamp stamp{"c", "Logo", "logo.pdf", 0, {'%', 'P', 'D', 'F', '-'}};
    const Seen s = click_with(&stamp, true, true);
    EXPECT_TRUE(s.placed);
    EXPECT_EQ(s.cursor, tk::CursorIcon::Crosshair);
    // Fatal on failure, because the next line dereferences the edit.
    ASSERT_TRUE(s.edit);
    const auto* add = std::get_if<quorvant_engine::edit::AddPictureStamp>(&s.edit->value);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->title, "Logo");
    EXPECT_EQ(add->author, "Ann");
    EXPECT_EQ(add->page, 0u);
    // (100, 75) on screen is 50 points in and 25 down from the page's top: (50, 75) upright.
    EXPECT_EQ(add->box, (quorvant_engine::edit::Rect{50, 75, 50, 75}));

    // Hovering alone must already show the crosshair, while placing and the edit need the click.
    const Seen hover = click_with(&stamp, true, false);
    EXPECT_FALSE(hover.placed);
    EXPECT_FALSE(hover.edit);
    EXPECT_EQ(hover.cursor, tk::CursorIcon::Crosshair);
}

TEST(CustomStampInput, NothingWithoutRightsOrAStamp) {
    const su::CustomStamp stamp{"c", "Logo", "logo.pdf", 0, {1}};
    // The first pair has a stamp but no rights, the second has rights but a null stamp; both do
    // click.
    for (const auto& [armed, rights] : {std::pair{true, false}, std::pair{false, true}}) {
        SCOPED_TRACE(std::to_string(armed) + std::to_string(rights));
        const Seen s = click_with(armed ? &stamp : nullptr, rights, true);
        EXPECT_FALSE(s.placed);
        EXPECT_FALSE(s.edit);
        // An empty optional also differs from Crosshair, so a frame that sets no cursor passes
        // too.
        EXPECT_NE(s.cursor, tk::CursorIcon::Crosshair);
    }
}

}  // namespace

}  // namespace input_test
