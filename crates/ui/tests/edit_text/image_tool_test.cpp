// The image tool's frame function on a plain page of hand-placed images: selecting (the top
// image wins), the secondary-click rules of the menu, gestures turned into one queued edit
// each (or none), Delete and the keys of crop mode with and without a focused text field.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/edit_text_ui/image_input.hpp"

namespace image_tool_test {

namespace {

namespace tk = quorvant_toolkit;
namespace ed = quorvant_engine::edit;
namespace ins = quorvant_render::inspect;
namespace im = quorvant_ui::tools::edit_text_ui::image;
using tk::Vec2;

// A 300 × 300 page shown at 100 % from the screen origin: user (x, y) is screen (x, 300 − y).
struct Page {
    std::vector<ins::PageInfo> pages;
    quorvant_ui::canvas::xform::PageXform xf;
    std::vector<im::PageImage> images;
    quorvant_ui::canvas::DocView view;

    Page() {
        ins::PageInfo info;
        info.visible_box = {0, 0, 300, 300};
        info.size = {300, 300};
        pages = {info};
        xf.screen = {{0, 0}, {300, 300}};
        xf.view_size = {300, 300};
        xf.page_index = 0;
    }
    // An image drawn at user (x0, y0)–(x1, y1).
    void add(double x0, double y0, double x1, double y1) {
        im::PageImage p;
        p.visible = quorvant_content::Rect{x0, y0, x1, y1};
        p.bounds = {x0, y0, x1, y1};
        p.matrix = {x1 - x0, 0, 0, y1 - y0, x0, y0};
        images.push_back(p);
    }
    im::ImageFacts facts() const {
        im::ImageFacts f;
        f.xf = &xf;
        f.pages = pages;
        f.images = images;
        f.clip_top = -1000;
        return f;
    }
    im::ImageAnswer frame(im::ImageFacts f) { return im::image_input(nullptr, f, view); }
    im::ImageAnswer hover(Vec2 p) {
        auto f = facts();
        f.hover = p;
        return frame(f);
    }
    void click(Vec2 p, bool secondary = false) {
        auto f = facts();
        f.hover = p;
        (secondary ? f.secondary_clicked : f.clicked) = true;
        frame(f);
    }
    // Press at `from`, one frame at each point of `path`, release at the last.
    void drag(Vec2 from, std::vector<Vec2> path, bool shift = false) {
        auto f = facts();
        f.press_origin = from;
        f.hover = from;
        f.primary_down = true;
        f.drag_started = true;
        f.shift = shift;
        frame(f);
        f.drag_started = false;
        for (std::size_t i = 0; i < path.size(); ++i) {
            f.hover = path[i];
            f.drag_stopped = i + 1 == path.size();
            f.primary_down = !f.drag_stopped;
            frame(f);
        }
    }
    std::optional<im::ImageSelection>& sel() { return view.edit_text->image; }
    const ed::ImageEdit* queued() const {
        if (!view.pending_edit) return nullptr;
        const auto* e = std::get_if<ed::EditImage>(&view.pending_edit->value);
        return e ? &e->change : nullptr;
    }
};

std::array<double, 4> words(const ed::ImageEdit& e) {
    return {std::bit_cast<double>(e.words[0]), std::bit_cast<double>(e.words[1]),
            std::bit_cast<double>(e.words[2]), std::bit_cast<double>(e.words[3])};
}

TEST(ImageTool, TheTopImageIsSelectedAndAClickElsewhereLetsGo) {
    Page p;
    p.add(50, 50, 200, 200);
    p.add(100, 100, 250, 250);
    // (150, 150) screen is user (150, 150): inside both, the later one wins.
    EXPECT_TRUE(p.hover({150, 150}).taken);
    EXPECT_EQ(p.hover({150, 150}).cursor, tk::CursorIcon::PointingHand);
    p.click({150, 150});
    ASSERT_TRUE(p.sel());
    EXPECT_EQ(p.sel()->index, 1u);
    // Only the first image under (60, 240): user (60, 60).
    p.click({60, 240});
    EXPECT_EQ(p.sel()->index, 0u);
    EXPECT_FALSE(p.hover({290, 10}).taken);
    p.click({290, 10});
    EXPECT_FALSE(p.sel());
    EXPECT_FALSE(p.view.pending_edit);
}

TEST(ImageTool, ASecondaryClickSelectsFirstAndOpensTheMenuOnTheSelectedImage) {
    Page p;
    p.add(50, 50, 200, 200);
    p.click({100, 200}, true);
    ASSERT_TRUE(p.sel());
    EXPECT_FALSE(p.view.edit_text->image_menu_page);
    EXPECT_TRUE(p.view.edit_text->image_menu_blocked);
    p.view.edit_text->image_menu_blocked = false;  // the page column takes it once a frame
    p.click({100, 200}, true);
    EXPECT_EQ(p.view.edit_text->image_menu_page, std::optional<std::uint64_t>(0));
    // A secondary click on empty page space takes the mark away again.
    p.click({280, 20}, true);
    EXPECT_FALSE(p.view.edit_text->image_menu_page);
}

TEST(ImageTool, MovesResizesAndStillClicks) {
    Page p;
    p.add(50, 50, 150, 150);  // screen (50, 150)–(150, 250)
    // A drag on an image not selected starts nothing.
    p.drag({100, 200}, {{120, 210}, {140, 225}});
    EXPECT_FALSE(p.view.pending_edit);
    p.click({100, 200});
    // Moved by (40, 25) on screen: (40, −25) in user space.
    p.drag({100, 200}, {{120, 210}, {140, 225}});
    ASSERT_TRUE(p.queued());
    EXPECT_EQ(p.queued()->kind, 0);
    const auto moved = words(*p.queued());
    EXPECT_NEAR(moved[0], 90, 1e-3);
    EXPECT_NEAR(moved[1], 25, 1e-3);
    EXPECT_NEAR(moved[2], 190, 1e-3);
    EXPECT_NEAR(moved[3], 125, 1e-3);
    EXPECT_TRUE(p.sel()->settle.on);
    EXPECT_EQ(p.sel()->gesture, im::ImageGesture::None);

    // A press without movement queues nothing and clears the settle preview.
    p.view.pending_edit.reset();
    p.drag({100, 200}, {{100, 200}});
    EXPECT_FALSE(p.view.pending_edit);
    EXPECT_FALSE(p.sel()->settle.on);

    // The bottom-right corner dragged past the top-left: 5 % about the anchor, never flipped.
    p.drag({150, 250}, {{100, 200}, {0, 100}});
    ASSERT_TRUE(p.queued());
    const auto small = words(*p.queued());
    EXPECT_NEAR(small[0], 50, 1e-3);
    EXPECT_NEAR(small[3], 150, 1e-3);
    EXPECT_NEAR(small[2] - small[0], 5, 1e-3);
    EXPECT_NEAR(small[3] - small[1], 5, 1e-3);
}

TEST(ImageTool, TurnsCountFromATwentiethOfADegreeAndShiftSnaps) {
    Page p;
    p.add(50, 50, 150, 150);  // centre (100, 200) on screen, handle at (100, 128)
    p.click({100, 200});
    const Vec2 handle{100, 128};
    auto at = [](double degrees) {
        const double a = degrees / 57.29578;
        return Vec2{static_cast<float>(100 + 80 * std::sin(a)), static_cast<float>(200 - 80 * std::cos(a))};
    };
    p.drag(handle, {at(0.04)});
    EXPECT_FALSE(p.view.pending_edit);
    p.drag(handle, {at(30)});
    ASSERT_TRUE(p.queued());
    EXPECT_EQ(p.queued()->kind, 2);
    EXPECT_NEAR(p.queued()->angle, 30, 0.01);
    p.drag(handle, {at(-8)}, true);
    EXPECT_DOUBLE_EQ(p.queued()->angle, -15);
    // Within 4 points of the centre the angle is 0: nothing.
    p.view.pending_edit.reset();
    p.drag(handle, {{101, 201}});
    EXPECT_FALSE(p.view.pending_edit);
}

TEST(ImageTool, AHandleBelowTheImageTurnsFromItsOwnDirection) {
    Page p;
    p.add(50, 200, 150, 290);  // screen (50, 10)–(150, 100): its top within 28 of the clip's top
    p.click({100, 50});
    auto f = p.facts();
    f.clip_top = 0;
    const Vec2 handle{100, 122};  // 22 below the image
    f.press_origin = f.hover = handle;
    f.primary_down = f.drag_started = true;
    p.frame(f);
    ASSERT_EQ(p.sel()->gesture, im::ImageGesture::Rotate);
    // Let go where it was grabbed: nothing turns.
    f.drag_started = false;
    f.drag_stopped = true;
    f.primary_down = false;
    p.frame(f);
    EXPECT_FALSE(p.view.pending_edit);
    // A quarter turn clockwise takes the handle from below the centre to its left.
    f.press_origin = f.hover = handle;
    f.primary_down = f.drag_started = true;
    f.drag_stopped = false;
    p.frame(f);
    f.drag_started = false;
    f.hover = Vec2{20, 55};
    f.drag_stopped = true;
    f.primary_down = false;
    p.frame(f);
    ASSERT_TRUE(p.queued());
    EXPECT_NEAR(p.queued()->angle, 90, 0.01);
}

TEST(ImageTool, DeleteOnlyWithoutAFocusedFieldAndNeverInCropMode) {
    Page p;
    p.add(50, 50, 150, 150);
    p.click({100, 200});
    auto f = p.facts();
    f.delete_pressed = true;
    f.text_focus = true;
    p.frame(f);
    EXPECT_FALSE(p.view.pending_edit);
    ASSERT_TRUE(p.sel());

    p.sel()->mode = im::ImageMode::Cropping;
    p.sel()->crop_rect = {50, 50, 150, 150};
    f.text_focus = false;
    EXPECT_TRUE(p.frame(f).taken);
    EXPECT_FALSE(p.view.pending_edit);

    p.sel()->mode = im::ImageMode::Selected;
    const auto a = p.frame(f);
    EXPECT_TRUE(a.used_delete);
    EXPECT_FALSE(p.sel());
    ASSERT_TRUE(p.queued());
    EXPECT_EQ(p.queued()->kind, 6);
}

TEST(ImageTool, CropModeKeysAndTheTopHandle) {
    Page p;
    p.add(50, 50, 150, 150);  // screen (50, 150)–(150, 250)
    p.click({100, 200});
    p.sel()->mode = im::ImageMode::Cropping;
    p.sel()->crop_rect = {50, 50, 150, 150};
    auto keys = p.facts();

    // Enter and Escape do nothing while a text field has the keyboard.
    keys.text_focus = true;
    keys.enter_pressed = true;
    p.frame(keys);
    EXPECT_EQ(p.sel()->mode, im::ImageMode::Cropping);
    keys.enter_pressed = false;
    keys.escape_pressed = true;
    p.frame(keys);
    EXPECT_EQ(p.sel()->mode, im::ImageMode::Cropping);

    // Done without a change: back to the handles, no edit.
    keys.text_focus = false;
    keys.escape_pressed = false;
    keys.enter_pressed = true;
    EXPECT_TRUE(p.frame(keys).used_enter);
    EXPECT_EQ(p.sel()->mode, im::ImageMode::Selected);
    EXPECT_FALSE(p.view.pending_edit);

    // The top edge's middle dragged down 30 points: the frame's top is 30 lower in user space.
    p.sel()->mode = im::ImageMode::Cropping;
    p.drag({100, 150}, {{100, 160}, {100, 180}});
    EXPECT_EQ(p.sel()->mode, im::ImageMode::Cropping);
    p.frame(keys);
    ASSERT_TRUE(p.queued());
    EXPECT_EQ(p.queued()->kind, 4);
    const auto crop = words(*p.queued());
    EXPECT_NEAR(crop[0], 50, 1e-3);
    EXPECT_NEAR(crop[1], 50, 1e-3);
    EXPECT_NEAR(crop[2], 150, 1e-3);
    EXPECT_NEAR(crop[3], 120, 1e-3);

    // Escape leaves crop mode without an edit.
    p.view.pending_edit.reset();
    p.sel()->mode = im::ImageMode::Cropping;
    keys.enter_pressed = false;
    keys.escape_pressed = true;
    EXPECT_TRUE(p.frame(keys).used_escape);
    EXPECT_EQ(p.sel()->mode, im::ImageMode::Selected);
    EXPECT_FALSE(p.view.pending_edit);
}

TEST(ImageTool, CropModeIgnoresOtherImagesOfThePageButNotThoseOfAnotherPage) {
    Page p;
    p.add(50, 50, 150, 150);
    p.add(200, 200, 280, 280);
    p.click({100, 200});
    p.sel()->mode = im::ImageMode::Cropping;
    p.sel()->crop_rect = {50, 50, 150, 150};
    p.click({240, 60});
    EXPECT_EQ(p.sel()->index, 0u);
    EXPECT_EQ(p.sel()->mode, im::ImageMode::Cropping);

    // The same page shown again as page 2 (index 1): its image takes the selection.
    Page other;
    other.add(50, 50, 150, 150);
    other.pages.push_back(other.pages[0]);
    other.xf.page_index = 1;
    other.view.edit_text->image = p.sel();
    other.click({100, 200});
    ASSERT_TRUE(other.sel());
    EXPECT_EQ(other.sel()->page, 1u);
    EXPECT_EQ(other.sel()->mode, im::ImageMode::Selected);
    EXPECT_FALSE(other.view.pending_edit);
}

TEST(ImageTool, CancelledGesturesQueueNothing) {
    Page p;
    p.add(50, 50, 150, 150);
    p.click({100, 200});
    auto f = p.facts();
    f.press_origin = f.hover = Vec2{100, 200};
    f.primary_down = f.drag_started = true;
    p.frame(f);
    EXPECT_EQ(p.sel()->gesture, im::ImageGesture::Move);
    im::cancel_gestures(*p.view.edit_text);
    f.drag_started = false;
    f.hover = Vec2{160, 220};
    f.primary_down = false;
    p.frame(f);
    EXPECT_FALSE(p.view.pending_edit);
}

}  // namespace

}  // namespace image_tool_test
