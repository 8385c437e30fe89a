// The image tool's geometry: texture coordinates at every view turn, turning with its dead zone
// and Shift snaps, corner resizes past the opposite corner and along diagonals, the placement box
// that keeps its offset, the rotation handle near the top, the outline limit, crop mode's frame
// drags, grab order and buttons, and the preset picture rule.

#include <gtest/gtest.h>

#include <cmath>

#include "quorvant_ui/tools/edit_text_ui/image.hpp"

namespace image_geometry_test {

namespace {

namespace im = quorvant_ui::tools::edit_text_ui::image;
using quorvant_toolkit::Rect;
using quorvant_toolkit::Vec2;

void expect_rect(const Rect& got, const Rect& want, float tol = 0.01f) {
    EXPECT_NEAR(got.min.x, want.min.x, tol);
    EXPECT_NEAR(got.min.y, want.min.y, tol);
    EXPECT_NEAR(got.max.x, want.max.x, tol);
    EXPECT_NEAR(got.max.y, want.max.y, tol);
}

TEST(ImageTexture, ScreenAndTextureCoordinatesAreInversesAtEveryTurn) {
    const Rect page{{100, 50}, {500, 650}};
    for (const std::uint16_t turn : {std::uint16_t{0}, std::uint16_t{90}, std::uint16_t{180}, std::uint16_t{270}}) {
        SCOPED_TRACE(turn);
        const Rect r{{150, 100}, {260, 180}};
        const Rect t = im::texture_region(page, turn, r);
        EXPECT_LE(t.min.x, t.max.x);
        expect_rect(im::screen_region(page, turn, t), r);
    }
    // The page's top-left corner on screen is the texture's top-right corner at 90.
    const Vec2 t = im::to_texture(page, 90, page.min);
    EXPECT_FLOAT_EQ(t.x, 0);
    EXPECT_FLOAT_EQ(t.y, 1);
}

TEST(ImageTurn, AngleFromTheCentreWithADeadZoneAndShiftSnaps) {
    const Vec2 c{200, 200};
    EXPECT_DOUBLE_EQ(im::turn_angle(std::nullopt, c, false), 0);
    EXPECT_DOUBLE_EQ(im::turn_angle(Vec2{202, 197}, c, false), 0) << "within 4 points of the centre";
    EXPECT_NEAR(im::turn_angle(Vec2{200, 100}, c, false), 0, 1e-9) << "straight up";
    EXPECT_NEAR(im::turn_angle(Vec2{300, 200}, c, false), 90, 1e-3) << "clockwise on screen";
    EXPECT_NEAR(im::turn_angle(Vec2{100, 200}, c, false), -90, 1e-3);
    // Shift snaps to 15°, ±7.5° away from zero.
    const double r = 100, a = 10.0 / 57.29578;
    const Vec2 plus{c.x + static_cast<float>(r * std::sin(a)), c.y - static_cast<float>(r * std::cos(a))};
    EXPECT_NEAR(im::turn_angle(plus, c, false), 10, 1e-3);
    EXPECT_DOUBLE_EQ(im::turn_angle(plus, c, true), 15);
    EXPECT_DOUBLE_EQ(im::snapped(7.5), 15);
    EXPECT_DOUBLE_EQ(im::snapped(-7.5), -15);
    EXPECT_DOUBLE_EQ(im::snapped(7.49), 0);
    EXPECT_DOUBLE_EQ(im::snapped(-22.6), -30);
    EXPECT_FALSE(im::turn_counts(0.04));
    EXPECT_FALSE(im::turn_counts(-0.04));
    EXPECT_TRUE(im::turn_counts(0.05));
}

TEST(ImageResize, TheDominantAxisScalesBothAndACornerPastItsOppositeStopsAtFivePerCent) {
    const Rect r{{100, 100}, {300, 200}};  // 200 × 100
    const Vec2 br = r.max, tl = r.min;
    // Bottom-right dragged by (+50, +10): x dominates (0.25 against 0.1), aspect kept.
    expect_rect(im::resized(r, br, tl, {350, 210}), {{100, 100}, {350, 225}});
    // A diagonal drag that is larger along y: y dominates.
    expect_rect(im::resized(r, br, tl, {310, 250}), {{100, 100}, {400, 250}});
    // Past the opposite corner: 5 % on the anchor's side, never flipped.
    expect_rect(im::resized(r, br, tl, {-500, -500}), {{100, 100}, {110, 105}});
    // The top-left corner about the bottom-right anchor grows up and left.
    expect_rect(im::resized(r, tl, br, {50, 100}), {{50, 75}, {300, 200}});
    // A move shifts by the pointer's travel.
    expect_rect(im::moved(r, {150, 150}, {190, 175}), {{140, 125}, {340, 225}});
    EXPECT_EQ(im::corner_at(r, {105, 104}), std::uint8_t{0});
    EXPECT_EQ(im::corner_at(r, {300, 207.9f}), std::uint8_t{3});
    EXPECT_FALSE(im::corner_at(r, {300, 208}));
    EXPECT_EQ(im::opposite(r, 1).x, 100);
    EXPECT_EQ(im::opposite(r, 1).y, 200);
}

TEST(ImageResize, ThePlacementBoxKeepsItsOffsetToTheVisibleBox) {
    // The visible box is the placement clipped on the left: the placement starts 50 points
    // further left and is scaled with it.
    const Rect visible{{100, 100}, {300, 200}}, placement{{50, 100}, {300, 200}};
    const Rect doubled{{100, 100}, {500, 300}};
    expect_rect(im::placement_after(placement, visible, doubled), {{0, 100}, {500, 300}});
    const Rect flat{{100, 100}, {100, 200}};
    // No width to scale by: k = 1 across.
    expect_rect(im::placement_after(placement, flat, {{120, 100}, {120, 200}}), {{70, 100}, {320, 200}});
}

TEST(ImageHandles, TheRotationHandleGoesBelowNearTheTopAndTheOutlineLimitIs250) {
    const Rect r{{100, 130}, {300, 200}};
    const auto above = im::rotation_handle(r, 100);
    EXPECT_FLOAT_EQ(above.centre.y, 108);
    EXPECT_FLOAT_EQ(above.stem.y, 130);
    const auto below = im::rotation_handle(r, 103);
    EXPECT_FLOAT_EQ(below.centre.y, 222);
    EXPECT_FLOAT_EQ(below.stem.y, 200);
    EXPECT_FLOAT_EQ(below.centre.x, 200);
    EXPECT_TRUE(im::outlines_all(250));
    EXPECT_FALSE(im::outlines_all(251));
}

TEST(CropMode, TheFrameStaysOnTheImageWithSixPointsAtLeast) {
    const Rect image{{100, 100}, {300, 260}};
    const Rect half{{150, 140}, {250, 220}};
    // The inside slides and stops at the image's edges, keeping its size.
    expect_rect(im::crop_dragged(half, image, im::CropPart::Inside, {-500, 900}), {{100, 180}, {200, 260}});
    // The left edge past the right: six points at the frame's right edge.
    const Rect to_edge{{150, 140}, {300, 220}};
    expect_rect(im::crop_dragged(to_edge, image, im::CropPart::Left, {400, 0}), {{294, 140}, {300, 220}});
    // An image four points tall keeps a frame as tall as the image.
    const Rect thin{{100, 100}, {300, 104}};
    expect_rect(im::crop_dragged(thin, thin, im::CropPart::Bottom, {0, -50}), {{100, 100}, {300, 104}});
    // A frame larger than the image is cut to it.
    expect_rect(im::crop_frame({{50, 90}, {400, 250}}, image), {{100, 100}, {300, 250}});
    // Not a number: the frame stays.
    expect_rect(im::crop_dragged(half, image, im::CropPart::Right, {NAN, 0}), half);
}

TEST(CropMode, CornersAreGrabbedBeforeEdgeMiddlesAndButtonsMoveAboveNearThePageBottom) {
    const Rect tiny{{100, 100}, {110, 108}};
    EXPECT_EQ(im::crop_part_at(tiny, {100, 100}), im::CropPart::TopLeft);
    EXPECT_EQ(im::crop_part_at(tiny, {110, 108}), im::CropPart::BottomRight);
    const Rect big{{100, 100}, {300, 260}};
    EXPECT_EQ(im::crop_part_at(big, {200, 103}), im::CropPart::Top);
    EXPECT_EQ(im::crop_part_at(big, {297, 180}), im::CropPart::Right);
    EXPECT_EQ(im::crop_part_at(big, {200, 180}), im::CropPart::Inside);
    EXPECT_FALSE(im::crop_part_at(big, {90, 180}));
    EXPECT_FLOAT_EQ(im::crop_buttons_top(big, 400), 266);
    EXPECT_FLOAT_EQ(im::crop_buttons_top(big, 290), 72) << "30 points do not fit under the frame";
}

TEST(ImageMenu, RemoveCropAt0Point02AndNotAt0Point01AndFormArtworkCannotBeReplacedOrSaved) {
    const std::array<double, 4> placement{0, 100, 300, 200};
    auto entry = [](const std::vector<im::MenuEntry>& m, std::string_view label) {
        for (const auto& e : m)
            if (e.label == label) return e;
        ADD_FAILURE() << "no " << label;
        return im::MenuEntry{};
    };
    const auto none = im::menu_entries(std::nullopt, placement, false);
    ASSERT_EQ(none.size(), 17u);
    EXPECT_EQ(none[0].label, "Rotate Clockwise");
    EXPECT_EQ(none[16].action, im::MenuAction::Delete);
    EXPECT_FALSE(entry(none, "Remove Crop").enabled) << "no visible box";
    const auto at01 = im::menu_entries(std::array<double, 4>{0.01, 100, 300, 200}, placement, false);
    EXPECT_FALSE(entry(at01, "Remove Crop").enabled);
    const auto at02 = im::menu_entries(std::array<double, 4>{0.02, 100, 300, 200}, placement, false);
    EXPECT_TRUE(entry(at02, "Remove Crop").enabled);
    EXPECT_TRUE(entry(at02, "Replace Image\u2026").enabled);
    const auto form = im::menu_entries(std::nullopt, placement, true);
    EXPECT_FALSE(entry(form, "Replace Image\u2026").enabled);
    EXPECT_FALSE(entry(form, "Save Image As\u2026").enabled);
    EXPECT_TRUE(entry(form, "Copy Image").enabled);
    EXPECT_EQ(entry(form, "Save Image As\u2026").request, 1);
    EXPECT_EQ(entry(form, "Recognize Text\u2026").request, 7);
}

TEST(ImagePickers, OnlyAPresetEndingExactlyInPngOrJpgIsUsed) {
    struct Row {
        const char* preset;
        bool used;
    };
    const Row rows[] = {{"", false},           {"/tmp/a.png", true},  {"/tmp/a.jpg", true},
                        {"/tmp/a.PNG", false}, {"/tmp/a.jpeg", false}, {"/tmp/a.png.txt", false},
                        {".png", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.preset);
        EXPECT_EQ(im::preset_picture(r.preset).has_value(), r.used);
    }
}

}  // namespace

}  // namespace image_geometry_test
