// The placing and rectangle tools on a page, driven by a headless pointer: the edit each posts
// in user space, the requests it raises, its cursor and its minimum sizes, on upright and
// turned pages and views.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

#include "quorvant_annot/types.hpp"
#include "quorvant_create/picture.hpp"
#include "quorvant_engine/signature_image.hpp"
#include "quorvant_ui/canvas/tool_views/fill_sign_seam.hpp"
#include "rig.hpp"

namespace input_test {

namespace {

namespace tk = quorvant_toolkit;
namespace cv = quorvant_ui::canvas;
namespace ed = quorvant_engine::edit;
namespace an = quorvant_annot;
namespace fs = quorvant_ui::tools::fill_sign;
using place_rig::PageSpec;
using place_rig::Rig;
using K = std::uint8_t;

// A view point (page-view units) on screen, through the view rotation by its definition.
tk::Vec2 view_to_screen(const Rig& rig, tk::Vec2 v) {
    // Working in fractions of the shown page keeps zoom out of the sum: rig.at() takes a place
    // across and down the page's screen rectangle, whatever its size.
    const tk::Vec2 d = rig.display();
    const float u = v.x / d.x, w = v.y / d.y;
    switch (rig.spec.view_rotation) {
    // With the view turned 90 the shown page's top edge lies on the right, so w counts back from
    // the right and u runs downwards. On a 200 × 100 page, view (50, 20) gives u = 0.25 and w =
    // 0.2, which lands at (0.8, 0.25) of the screen rectangle.
    case 90:
        return rig.at(1 - w, u);
    case 180:
        return rig.at(1 - u, 1 - w);
    case 270:
        return rig.at(w, 1 - u);
    default:
        return rig.at(u, w);
    }
}

// Null unless exactly one edit was posted and it adds an annotation, so a caller's null check also
// catches a second, unwanted edit. The pointer looks into the rig's edit and is good only while
// rig.edits holds it.
const an::NewAnnotation* added(const Rig& rig) {
    if (rig.edits.size() != 1) return nullptr;
    const auto* add = std::get_if<ed::AddAnnotation>(&rig.edits[0]->value);
    return add ? &add->annotation : nullptr;
}

// Corners run x0, y0, x1, y1 with the smaller values first. The tolerance absorbs the float
// rounding of going from user space to screen and back.
void expect_rect(const std::array<double, 4>& got, const std::array<double, 4>& want) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-3) << "corner value " << i;
}

TEST(StampTool, AClickPlacesTheStampCentredWithItsSizeInPointsAtEveryZoomAndTurn) {
    struct Row {
        // rotate is the page's own /Rotate and view_rotation the turn of the view. Only the first
        // changes where a view point lies in user space: (50, 20) is (50, 100 − 20) = (50, 80)
        // upright, and (20, 50) with /Rotate 90, under either view turn.
        std::uint16_t rotate, view_rotation;
        float zoom;
        tk::Vec2 view;
        std::array<double, 2> centre;  // user space
    };
    // The page is 200 × 100 as shown: upright [0 0 200 100], or [0 0 100 200] with /Rotate 90,
    // whose shown top-left corner is the user origin with x running down the page.
    const Row rows[] = {
        {0, 0, 1, {50, 20}, {50, 80}},   {0, 0, 2, {50, 20}, {50, 80}},
        {90, 0, 1, {50, 20}, {20, 50}},  {0, 90, 1, {50, 20}, {50, 80}},
        {90, 90, 1.5f, {50, 20}, {20, 50}},
    };
    // The size is asked of the kind itself, so the expected rectangle follows it. Zoom does not
    // enter the expected values, which is how the rows show that the size is in points and not in
    // pixels.
    const auto [w, h] = an::StampKind(an::StampKind::Approved).size();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.rotate) + "/" + std::to_string(row.view_rotation) + " × " +
                     std::to_string(row.zoom));
        Rig rig;
        // The box is 100 × 200 on the turned page and 200 × 100 on the upright one, so both are
        // shown 200 wide and 100 high and the rows can share one view point.
        rig.spec = row.rotate == 90 ? PageSpec{0, 0, 100, 200, 90, row.view_rotation, row.zoom}
                                    : PageSpec{0, 0, 200, 100, 0, row.view_rotation, row.zoom};
        rig.tool = cv::tool_kind::kStamp;
        rig.payload = an::StampKind::Approved;
        rig.start();
        rig.click(view_to_screen(rig, row.view));
        const an::NewAnnotation* n = added(rig);
        ASSERT_NE(n, nullptr);
        // The tools are expected to name page 1, so a page index left at zero would fail here.
        EXPECT_EQ(n->page, 1u);
        const auto* s = std::get_if<an::types::shape::Stamp>(&n->shape);
        ASSERT_NE(s, nullptr);
        // The shown width runs along user y on a page turned a quarter.
        const double uw = row.rotate == 90 ? h : w, uh = row.rotate == 90 ? w : h;
        expect_rect(s->rect, {row.centre[0] - uw / 2, row.centre[1] - uh / 2, row.centre[0] + uw / 2,
                              row.centre[1] + uh / 2});
        // Besides the edit, a placed stamp raises this request flag and takes the pointer. The
        // rights test below checks that the flag stays down when nothing was placed.
        EXPECT_TRUE(rig.out.stamp_placed);
        EXPECT_EQ(rig.cursor, tk::CursorIcon::Crosshair);
        EXPECT_TRUE(rig.taken);
    }
}

// Kinds are given by their raw number, as the payload carries them. The rows cover four colours
// with two kinds each, and in the first three pairs only the second kind has a by-line, so colour
// and by-line have to be chosen separately.
TEST(StampTool, ColourTextAndStyleByKind) {
    struct Row {
        K kind;
        an::Rgb color;
        bool text;
    };
    const Row rows[] = {
        {0, {0.13, 0.55, 0.13}, false},  {17, {0.13, 0.55, 0.13}, true},
        {2, {0.8, 0.1, 0.1}, false},     {18, {0.8, 0.1, 0.1}, true},
        {3, {0.1, 0.3, 0.7}, false},     {21, {0.1, 0.3, 0.7}, true},
        {13, {0.85, 0.35, 0.05}, false}, {16, {0.85, 0.35, 0.05}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.kind));
        Rig rig;
        rig.tool = cv::tool_kind::kStamp;
        // The payload is a plain byte, and the check on s.kind below makes sure that the number
        // reaches the shape unchanged.
        rig.payload = row.kind;
        rig.start();
        rig.click(rig.at(0.5f, 0.5f));
        const an::NewAnnotation* n = added(rig);
        ASSERT_NE(n, nullptr);
        // std::get throws if the shape is not a stamp, which fails the test at this row.
        const auto& s = std::get<an::types::shape::Stamp>(n->shape);
        EXPECT_EQ(static_cast<K>(an::StampKind::Value(s.kind)), row.kind);
        EXPECT_EQ(n->color, row.color);
        // A kind without a by-line must leave the optional empty; an empty string would not
        // compare equal to nullopt. The name in the line is the one expected as the annotation's
        // author below.
        EXPECT_EQ(s.by_line, row.text ? std::optional<std::string>("By Ann at 10:00") : std::nullopt);
        EXPECT_EQ(n->width, 2);
        EXPECT_EQ(n->opacity, 1);
        EXPECT_EQ(n->contents, "");
        EXPECT_EQ(n->author, "Ann");
    }
}

// The first click is in the middle of the page, so only the missing right can stop it. The second
// has the rights the rig starts with and misses the page instead.
TEST(StampTool, NothingWithoutAnnotationRightsOrOffThePage) {
    Rig rig;
    rig.tool = cv::tool_kind::kStamp;
    rig.rights.annotate = false;
    rig.start();
    rig.click(rig.at(0.5f, 0.5f));
    EXPECT_TRUE(rig.edits.empty());
    EXPECT_FALSE(rig.out.stamp_placed);

    Rig off;
    off.tool = cv::tool_kind::kStamp;
    off.start();
    // The page ends at (250, 150) on screen, so this point is beyond both its right and bottom
    // edges. The tool must leave the cursor unset there, as the pointer is not over its page.
    off.click({400, 400});
    EXPECT_TRUE(off.edits.empty());
    EXPECT_FALSE(off.cursor);
}

TEST(CropTool, ADragCropsThePageFromFourPointsOn) {
    struct Row {
        const char* name;
        bool turned;  // /Rotate 90, [0 0 100 200]
        tk::Vec2 a, b;
        // Empty when the drag is too small and has to be dropped without an edit.
        std::optional<std::array<double, 4>> crop;
        // Last and with a default, so that only the row with a turned view has to name it.
        std::uint16_t view_rotation = 0;
    };
    // The page's screen rectangle is (50, 50) – (250, 150) at 100 %.
    const Row rows[] = {
        {"upright", false, {60, 60}, {160, 110}, std::array<double, 4>{10, 40, 110, 90}},
        {"drawn upwards", false, {160, 110}, {60, 60}, std::array<double, 4>{10, 40, 110, 90}},
        {"four by four", false, {60, 60}, {64, 64}, std::array<double, 4>{10, 86, 14, 90}},
        {"three wide", false, {60, 50}, {63, 150}, std::nullopt},
        {"three high", false, {60, 60}, {160, 63}, std::nullopt},
        {"past the page", false, {200, 100}, {400, 300}, std::array<double, 4>{150, 0, 200, 50}},
        {"turned page", true, {60, 60}, {160, 110}, std::array<double, 4>{10, 10, 60, 110}},
        // The view turned a quarter: the page stands (50, 50) – (150, 250).
        {"turned view", false, {60, 60}, {110, 160}, std::array<double, 4>{10, 10, 110, 60}, 90},
    };
    // Both sides need at least four points. The three wide and three high rows are long in the
    // other direction, so a test of the area or of only one side would let them through.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.spec.view_rotation = row.view_rotation;
        // This replaces the whole spec, including the view rotation set on the line before, so a
        // row cannot ask for a turned page and a turned view together.
        if (row.turned) rig.spec = PageSpec{0, 0, 100, 200, 90, 0, 1};
        rig.tool = cv::tool_kind::kCrop;
        rig.start();
        rig.drag(row.a, row.b);
        // The drag state must be gone after the release whether the crop was posted or dropped, or
        // the next frame would still see a drag running.
        EXPECT_FALSE(rig.view.place.crop_drag);
        // Asking for the page boxes belongs to a click. A drag too short to crop must not be taken
        // for one.
        EXPECT_FALSE(rig.out.page_boxes_request);
        if (!row.crop) {
            EXPECT_TRUE(rig.edits.empty());
            continue;
        }
        ASSERT_EQ(rig.edits.size(), 1u);
        const auto* boxes = std::get_if<ed::SetPageBoxes>(&rig.edits[0]->value);
        ASSERT_NE(boxes, nullptr);
        EXPECT_EQ(boxes->which, 1);
        // The crop goes to the page that was dragged on and to no other.
        EXPECT_EQ(boxes->pages, ed::Pages{1});
        EXPECT_EQ(boxes->spec.kind, quorvant_organize::BoxChange::Kind::Rect);
        expect_rect(boxes->spec.values, *row.crop);
        EXPECT_EQ(rig.edits[0]->label().text, "Crop page");
    }
}

// The gesture is sent in steps, not through rig.drag(), so that the state can be read while the
// button is still down.
TEST(CropTool, TheDragFollowsThePointerOnItsOwnPage) {
    Rig rig;
    rig.tool = cv::tool_kind::kCrop;
    rig.start();
    rig.harness->move_to({60, 60});
    rig.harness->run(1);
    rig.harness->press({60, 60});
    // The pointer leaves through the bottom edge at y = 150 but is only 3 points right of the
    // press. The drag must stay alive and tied to page 1, the page it began on.
    rig.harness->move_to({63, 160});
    rig.harness->run(2);
    ASSERT_TRUE(rig.view.place.crop_drag);
    EXPECT_EQ(rig.view.place.crop_drag->page, 1u);
    EXPECT_EQ(rig.cursor, std::nullopt);  // off the page: no cursor of ours
    rig.harness->release({63, 160});
    rig.harness->run(1);
    // Three points wide: dropped, and the drag is over.
    EXPECT_TRUE(rig.edits.empty());
    EXPECT_FALSE(rig.view.place.crop_drag);
}

// A press and release in one place is a click and not a crop of no size: it posts no edit, and the
// page boxes are asked for with the clicked page made current.
TEST(CropTool, AClickMakesThePageCurrentAndAsksForThePageBoxes) {
    Rig rig;
    rig.tool = cv::tool_kind::kCrop;
    rig.start();
    rig.click(rig.at(0.5f, 0.5f));
    EXPECT_TRUE(rig.out.page_boxes_request);
    EXPECT_EQ(rig.view.page, 1u);
    EXPECT_TRUE(rig.edits.empty());
    EXPECT_EQ(rig.cursor, tk::CursorIcon::Crosshair);
}

// The drag is the one that crops in the upright row above and the click the one that asks for the
// page boxes, so both would act if the right to change pages were there.
TEST(CropTool, WithoutPageRightsTheCursorRefuses) {
    Rig rig;
    rig.tool = cv::tool_kind::kCrop;
    rig.rights.change_pages = false;
    rig.start();
    rig.drag({60, 60}, {160, 110});
    rig.click(rig.at(0.5f, 0.5f));
    EXPECT_TRUE(rig.edits.empty());
    EXPECT_FALSE(rig.out.page_boxes_request);
    EXPECT_EQ(rig.cursor, tk::CursorIcon::NotAllowed);
}

// No edit is posted: the rectangle stays in view.place.sign_rect for a later step to use. The
// first row is just large enough, view (10, 10) – (18, 18), which is user y 82 to 90. Seven points
// in either direction is too small, and a drag drawn upwards is put in order first.
TEST(SignatureRectangle, EightPointsOnAreKeptForTheSigningDialog) {
    struct Row {
        tk::Vec2 a, b;
        std::optional<std::array<double, 4>> rect;
    };
    const Row rows[] = {
        {{60, 60}, {68, 68}, std::array<double, 4>{10, 82, 18, 90}},
        {{60, 60}, {67, 90}, std::nullopt},
        {{60, 60}, {90, 67}, std::nullopt},
        {{160, 110}, {60, 60}, std::array<double, 4>{10, 40, 110, 90}},
    };
    for (const Row& row : rows) {
        Rig rig;
        rig.tool = cv::tool_kind::kSign;
        rig.start();
        rig.drag(row.a, row.b);
        EXPECT_TRUE(rig.edits.empty());
        // The running drag and the kept rectangle are separate state: the first ends with the
        // release, the second outlives it and stays empty if the drag was too small.
        EXPECT_FALSE(rig.view.place.sign_drag);
        if (!row.rect) {
            EXPECT_FALSE(rig.view.place.sign_rect);
            continue;
        }
        ASSERT_TRUE(rig.view.place.sign_rect);
        EXPECT_EQ(rig.view.place.sign_rect->page, 1u);
        expect_rect(rig.view.place.sign_rect->rect, *row.rect);
        EXPECT_EQ(rig.cursor, tk::CursorIcon::Crosshair);
    }
}

// Both tools leave their result in view.marquee in page-view units, with y running down, and not
// in user space. There is no minimum size here, so a click leaves a rectangle too.
TEST(MarqueeTools, ADragOrAClickLeavesThePageViewRectangle) {
    for (const K tool : {cv::tool_kind::kMarqueeZoom, cv::tool_kind::kSnapshot}) {
        SCOPED_TRACE(int(tool));
        Rig rig;
        rig.tool = tool;
        rig.spec.zoom = 2;  // (50, 50) – (450, 250)
        rig.start();
        // At zoom 2 the offset from the page's corner is halved: (70 − 50) / 2 = 10 and (60 − 50)
        // / 2 = 5 for the first corner, (270 − 50) / 2 = 110 and (160 − 50) / 2 = 55 for the
        // second.
        rig.drag({70, 60}, {270, 160});
        ASSERT_TRUE(rig.view.marquee);
        EXPECT_EQ(rig.view.marquee->page, 1u);
        EXPECT_NEAR(rig.view.marquee->rect.min.x, 10, 1e-3);
        EXPECT_NEAR(rig.view.marquee->rect.min.y, 5, 1e-3);
        EXPECT_NEAR(rig.view.marquee->rect.max.x, 110, 1e-3);
        EXPECT_NEAR(rig.view.marquee->rect.max.y, 55, 1e-3);
        EXPECT_FALSE(rig.view.place.marquee_drag);

        // Emptied so that the checks after the click cannot pass on the rectangle the drag left
        // behind.
        rig.view.marquee.reset();
        rig.click({250, 150});
        ASSERT_TRUE(rig.view.marquee);
        EXPECT_NEAR(rig.view.marquee->rect.min.x, 100, 1e-3);
        EXPECT_NEAR(rig.view.marquee->rect.min.y, 50, 1e-3);
        // A rectangle without size is how a click can be told from a drag by whoever reads the
        // marquee; its corner is the clicked point, (200 / 2, 100 / 2).
        EXPECT_EQ(rig.view.marquee->rect.width(), 0);
        EXPECT_EQ(rig.view.marquee->rect.height(), 0);
        EXPECT_EQ(rig.cursor, tk::CursorIcon::Crosshair);
    }
}

TEST(MarqueeTools, ADragIsInViewUnitsOnATurnedView) {
    Rig rig;
    rig.tool = cv::tool_kind::kMarqueeZoom;
    rig.spec.view_rotation = 90;  // the 200 × 100 page stands 100 wide and 200 high
    rig.start();
    // The press at (0.2, 0.1) has w = 1 − 0.2 = 0.8 and u = 0.1, which is view (20, 80). The
    // release at (0.8, 0.5) is view (100, 20). Going right on screen lowers view y, so the corners
    // have to be sorted before min and max hold.
    rig.drag(rig.at(0.2f, 0.1f), rig.at(0.8f, 0.5f));
    ASSERT_TRUE(rig.view.marquee);
    // Screen x runs down the shown page from its bottom, screen y along it.
    EXPECT_NEAR(rig.view.marquee->rect.min.x, 20, 1e-3);
    EXPECT_NEAR(rig.view.marquee->rect.max.x, 100, 1e-3);
    EXPECT_NEAR(rig.view.marquee->rect.min.y, 20, 1e-3);
    EXPECT_NEAR(rig.view.marquee->rect.max.y, 80, 1e-3);
}

// The corners are in page-view units and run from the top left to the top right, bottom right and
// bottom left. They start inset by a twentieth of each side: 10 of 200 and 5 of 100.
TEST(CameraPage, TheQuadIsSetUpInsetAndItsNearestCornerFollowsTheDrag) {
    Rig rig;
    rig.tool = cv::tool_kind::kCameraPage;
    rig.camera_bar = true;
    rig.view.page = 1;
    rig.start();
    // The pointer is off the page on purpose: the quad is set up for the current page without the
    // pointer having to be over it.
    rig.hover({400, 400});
    ASSERT_TRUE(rig.view.camera_selection);
    EXPECT_EQ(rig.view.camera_selection->page, 1u);
    using C = std::array<std::pair<float, float>, 4>;
    EXPECT_EQ(rig.view.camera_selection->corners, (C{{{10, 5}, {190, 5}, {190, 95}, {10, 95}}}));

    rig.hover({62, 57});
    EXPECT_EQ(rig.cursor, tk::CursorIcon::Grab);
    // The corner goes to the pointer itself: (80 − 50, 70 − 50) = (30, 20). It does not move by
    // the drag's length, which would give (28, 18), since the press was 2 points off the corner
    // each way.
    rig.drag({62, 57}, {80, 70});
    EXPECT_NEAR(rig.view.camera_selection->corners[0].first, 30, 1e-3);
    EXPECT_NEAR(rig.view.camera_selection->corners[0].second, 20, 1e-3);
    EXPECT_FALSE(rig.view.place.camera_corner);
    // Dragged past the page, a corner stops at its edge.
    rig.drag({240, 145}, {400, 300});
    EXPECT_NEAR(rig.view.camera_selection->corners[2].first, 200, 1e-3);
    EXPECT_NEAR(rig.view.camera_selection->corners[2].second, 100, 1e-3);
    // Moving corners changes only the selection in the view, and no edit is posted for it.
    EXPECT_TRUE(rig.edits.empty());
}

// Sets the outer limit of a corner's reach, for pressing and for the cursor alike. The test above
// grabs a corner from under 3 points away.
TEST(CameraPage, APressThirteenPointsFromEveryCornerMovesNone) {
    Rig rig;
    rig.tool = cv::tool_kind::kCameraPage;
    rig.camera_bar = true;
    rig.view.page = 1;
    rig.start();
    rig.hover({400, 400});
    // A copy, so it keeps the corners as they were before the drag.
    const auto before = rig.view.camera_selection->corners;
    // The top-left corner (10, 5) is at (60, 55) on screen. The press is 13 to its right at the
    // same height, and much further from the other three.
    rig.drag({60 + 13, 55}, {150, 100});
    EXPECT_EQ(rig.view.camera_selection->corners, before);
    rig.hover({60 + 13, 55});
    EXPECT_NE(rig.cursor, tk::CursorIcon::Grab);
}

TEST(CameraPage, WithoutTheBarOrRightsTheCursorRefuses) {
    for (const bool bar : {false, true}) {
        Rig rig;
        rig.tool = cv::tool_kind::kCameraPage;
        rig.camera_bar = bar;
        // Each pass lacks exactly one of the two conditions: first the bar is missing with the
        // right present, then the other way round. So neither can be enough alone.
        rig.rights.modify = !bar;
        rig.view.page = 1;
        rig.start();
        // Near the corner, where the tool would show the grab cursor if it could be used. The quad
        // must not be set up either.
        rig.hover({62, 57});
        EXPECT_EQ(rig.cursor, tk::CursorIcon::NotAllowed);
        EXPECT_FALSE(rig.view.camera_selection);
    }
}

// Records what the fill-and-sign tools ask of the operations.
struct FakeOps final : fs::Ops {
    // Only mark, typed and place are recorded, the calls that can yield an edit. Questions such as
    // saved() or date_text() leave no trace, so an empty list means that no edit was asked for,
    // not that the tool made no call.
    mutable std::vector<std::string> calls;
    mutable std::array<double, 4> mark_rect{};
    mutable an::FillSignSymbol symbol{};
    mutable std::array<double, 2> anchor{};
    mutable std::string typed_text;
    bool signature = false, initials = false;
    std::optional<std::string> date_error;
    bool nothing_to_place = false;
    // Not owned: a picture set here must outlive the fake. Null means that there is no picture,
    // and then there is no texture either.
    const quorvant_engine::signature_image::SignatureImage* picture = nullptr;
    const quorvant_engine::signature_image::SignatureImage* image(bool) const override { return picture; }
    std::optional<tk::TextureId> image_texture(bool) const override {
        if (!picture) return std::nullopt;
        return tk::TextureId{7};
    }

    // The tests only count the edits that arrive and never apply them or look inside, so the kind
    // of edit does not matter.
    fs::EditPtr edit(std::uint64_t page) const {
        return std::make_shared<const ed::Edit>(ed::DeletePages{{page}});
    }
    quorvant_core::Result<fs::EditPtr, std::string> mark(std::uint64_t page, an::FillSignSymbol s,
                                                         std::array<double, 4> r,
                                                         std::string_view) const override {
        calls.push_back("mark");
        mark_rect = r;
        symbol = s;
        return edit(page);
    }
    quorvant_core::Result<fs::EditPtr, std::string> typed(std::uint64_t page, std::string_view text,
                                                          std::array<double, 2> a, std::uint16_t,
                                                          double, std::string_view) const override {
        calls.push_back("typed");
        typed_text = std::string(text);
        anchor = a;
        return edit(page);
    }
    // A constant text lets the test compare exactly what was typed; setting date_error turns the
    // answer into the failure case.
    quorvant_core::Result<std::string, std::string> date_text() const override {
        if (date_error) return std::unexpected(*date_error);
        return "2026-12-19";
    }
    bool saved(bool init) const override { return init ? initials : signature; }
    // The call is recorded before the outcome is chosen, so a test can tell a tool that never
    // asked from one that was answered with nothing.
    fs::Placed place(std::uint64_t page, std::array<double, 2>, std::uint16_t, bool,
                     std::string_view) const override {
        calls.push_back("place");
        if (nothing_to_place) return {fs::Placed::Kind::Nothing, nullptr, {}};
        return {fs::Placed::Kind::Edit, edit(page), {}};
    }
};

// Check, cross and dot are 12 × 12 and the line is 36 × 4, centred on the click: 50 ± 18 by 80 ± 2
// upright. On the turned page the line's length runs along user y, 20 ± 2 by 50 ± 18, so that it
// still looks level to the reader.
TEST(FillAndSign, MarksAreCentredOnTheClickWithTheirSize) {
    struct Row {
        K tool;
        bool turned;
        an::FillSignSymbol symbol;
        std::array<double, 4> rect;
    };
    // The click is at view (50, 20): user (50, 80) upright, (20, 50) on the turned page.
    const Row rows[] = {
        {1, false, an::FillSignSymbol::Check, {44, 74, 56, 86}},
        {2, false, an::FillSignSymbol::Cross, {44, 74, 56, 86}},
        {3, true, an::FillSignSymbol::Dot, {14, 44, 26, 56}},
        {4, false, an::FillSignSymbol::Line, {32, 78, 68, 82}},
        {4, true, an::FillSignSymbol::Line, {18, 32, 22, 68}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.tool) + (row.turned ? " turned" : ""));
        FakeOps ops;
        Rig rig;
        if (row.turned) rig.spec = PageSpec{0, 0, 100, 200, 90, 0, 1};
        rig.tool = cv::tool_kind::kFillSign;
        rig.payload = row.tool;
        rig.fill_sign = &ops;
        rig.start();
        rig.click(view_to_screen(rig, {50, 20}));
        ASSERT_EQ(ops.calls, std::vector<std::string>{"mark"});
        EXPECT_EQ(ops.symbol, row.symbol);
        expect_rect(ops.mark_rect, row.rect);
        EXPECT_EQ(rig.edits.size(), 1u);
        // The page of the last mark is remembered in the view, apart from the edit itself.
        EXPECT_EQ(rig.view.place.last_fill_page, 1u);
        EXPECT_EQ(rig.cursor, tk::CursorIcon::Crosshair);
    }
}

// Payload 6 is the signature and 7 the initials. With nothing saved, the click must raise the
// request for its own item only and never reach place(); with both saved, the same click places
// it.
TEST(FillAndSign, SignatureAndInitialsAskForTheMissingItem) {
    for (const K tool : {K{6}, K{7}}) {
        SCOPED_TRACE(int(tool));
        FakeOps ops;
        Rig rig;
        rig.tool = cv::tool_kind::kFillSign;
        rig.payload = tool;
        rig.fill_sign = &ops;
        rig.start();
        rig.click(rig.at(0.5f, 0.5f));
        EXPECT_TRUE(rig.edits.empty());
        EXPECT_TRUE(ops.calls.empty());
        EXPECT_EQ(rig.out.signature_missing, tool == 6);
        EXPECT_EQ(rig.out.initials_missing, tool == 7);

        FakeOps saved;
        saved.signature = saved.initials = true;
        Rig with;
        with.tool = cv::tool_kind::kFillSign;
        with.payload = tool;
        with.fill_sign = &saved;
        with.start();
        with.click(with.at(0.5f, 0.5f));
        EXPECT_EQ(saved.calls, std::vector<std::string>{"place"});
        EXPECT_EQ(with.edits.size(), 1u);
    }
}

// The box is anchored in user space, 6 points up the shown page from the click. It is (50, 80 + 6)
// upright and (20 − 6, 50) with /Rotate 90, where up the page is towards smaller x.
TEST(FillAndSign, TheTextToolOpensABoxAboveTheClickAndCommitsThePreviousOne) {
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned);
        FakeOps ops;
        Rig rig;
        if (turned) rig.spec = PageSpec{0, 0, 100, 200, 90, 0, 1};
        rig.tool = cv::tool_kind::kFillSign;
        rig.payload = 0;
        rig.fill_text_size = 10;
        rig.fill_sign = &ops;
        rig.start();
        rig.hover(view_to_screen(rig, {50, 20}));
        EXPECT_EQ(rig.cursor, tk::CursorIcon::Text);
        rig.click(view_to_screen(rig, {50, 20}));
        ASSERT_TRUE(rig.view.fill_text);
        // 0.6 × 10 points up the page: +y upright, −x on a page turned clockwise.
        const std::pair<double, double> want = turned ? std::pair{14.0, 50.0} : std::pair{50.0, 86.0};
        EXPECT_NEAR(rig.view.fill_text->at.first, want.first, 1e-3);
        EXPECT_NEAR(rig.view.fill_text->at.second, want.second, 1e-3);
        EXPECT_TRUE(rig.view.place.fill_text_focus);
        EXPECT_TRUE(ops.calls.empty());  // an empty box commits nothing
        EXPECT_TRUE(rig.edits.empty());

        rig.view.fill_text->text = "Ann";
        // The second click does two things: it commits the first box at that box's own anchor, not
        // at the new point, and opens a new empty one. The anchor checks would fail if the new
        // click's position were used.
        rig.click(view_to_screen(rig, {150, 50}));
        EXPECT_EQ(ops.calls, std::vector<std::string>{"typed"});
        EXPECT_EQ(ops.typed_text, "Ann");
        EXPECT_NEAR(ops.anchor[0], want.first, 1e-3);
        EXPECT_NEAR(ops.anchor[1], want.second, 1e-3);
        EXPECT_EQ(rig.edits.size(), 1u);
        ASSERT_TRUE(rig.view.fill_text);
        EXPECT_EQ(rig.view.fill_text->text, "");
    }
}

// White space is cut from the ends only, so "a b" keeps its inner blank. Tabs and line ends count
// as blank too, and a box with nothing else in it goes without a call or an edit.
TEST(FillAndSign, ABoxCommitsItsTrimmedTextAndABlankOneIsDropped) {
    struct Row {
        const char* typed;
        std::optional<std::string> committed;
    };
    const Row rows[] = {{"   ", std::nullopt}, {"\t\n", std::nullopt}, {"  word  ", "word"}, {"a b", "a b"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        FakeOps ops;
        Rig rig;
        rig.tool = cv::tool_kind::kFillSign;
        rig.payload = 0;
        rig.fill_sign = &ops;
        rig.start();
        rig.click(view_to_screen(rig, {50, 20}));
        ASSERT_TRUE(rig.view.fill_text);
        rig.view.fill_text->text = row.typed;
        rig.click(view_to_screen(rig, {150, 50}));
        if (!row.committed) {
            EXPECT_TRUE(ops.calls.empty());
            EXPECT_TRUE(rig.edits.empty());
        } else {
            EXPECT_EQ(ops.calls, std::vector<std::string>{"typed"});
            EXPECT_EQ(ops.typed_text, *row.committed);
            EXPECT_EQ(rig.edits.size(), 1u);
        }
    }
}

// Payload 5 needs no text box: the click asks for the date text and passes it straight to typed().
// If the date cannot be made, nothing is typed and the reason goes to the notice word for word.
TEST(FillAndSign, TheDateToolPlacesTodayOrTellsWhyNot) {
    FakeOps ops;
    Rig rig;
    rig.tool = cv::tool_kind::kFillSign;
    rig.payload = 5;
    rig.fill_sign = &ops;
    rig.start();
    rig.click(view_to_screen(rig, {50, 20}));
    EXPECT_EQ(ops.calls, std::vector<std::string>{"typed"});
    EXPECT_EQ(ops.typed_text, "2026-12-19");
    EXPECT_EQ(rig.edits.size(), 1u);

    FakeOps broken;
    broken.date_error = "the date format is not valid";
    Rig none;
    none.tool = cv::tool_kind::kFillSign;
    none.payload = 5;
    none.fill_sign = &broken;
    none.start();
    none.click(view_to_screen(none, {50, 20}));
    EXPECT_TRUE(broken.calls.empty());
    EXPECT_TRUE(none.edits.empty());
    EXPECT_EQ(none.out.notice, std::optional<std::string>("the date format is not valid"));
}

// An edit in the queue has not changed the document yet, so the view only notes the page to select
// on later. When place() answers that there is nothing to place, there is no edit, no such note
// and no notice.
TEST(FillAndSign, APlacedSignatureAsksToBeSelectedOnceApplied) {
    for (const bool nothing : {false, true}) {
        SCOPED_TRACE(nothing);
        FakeOps ops;
        ops.signature = true;
        ops.nothing_to_place = nothing;
        Rig rig;
        rig.tool = cv::tool_kind::kFillSign;
        rig.payload = 6;
        rig.fill_sign = &ops;
        rig.start();
        rig.click(rig.at(0.5f, 0.5f));
        EXPECT_EQ(ops.calls, std::vector<std::string>{"place"});
        EXPECT_EQ(rig.edits.size(), nothing ? 0u : 1u);
        EXPECT_EQ(rig.view.select_after_queued, nothing ? std::nullopt : std::optional<cv::PageIndex>(1));
        EXPECT_FALSE(rig.out.notice);
    }
}

TEST(FillAndSign, ASavedPictureFollowsThePointerInPlaceOfTheCursor) {
    std::vector<std::uint8_t> rgba(30 * 10 * 4, 0);
    // Sets each fourth byte, the alpha, which makes the black pixels opaque.
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    const auto picture = quorvant_engine::signature_image::SignatureImage::from_bytes(
                             quorvant_create::picture::encode_rgba_png(rgba, 30, 10).value())
                             .value();
    // The fakes hold a plain pointer to the picture, which is why it is made before the loop and
    // outlives them all.
    for (const K tool : {K{6}, K{7}}) {
        SCOPED_TRACE(int(tool));
        FakeOps ops;
        ops.signature = ops.initials = true;
        ops.picture = &picture;
        Rig rig;
        rig.tool = cv::tool_kind::kFillSign;
        rig.payload = tool;
        rig.fill_sign = &ops;
        rig.start();
        rig.hover(rig.at(0.3f, 0.3f));
        // The system cursor is hidden because the picture itself is drawn at the pointer.
        EXPECT_EQ(rig.cursor, tk::CursorIcon::None);
        FakeOps plain;
        // Only the signature is saved here and there is no picture. So tool 6 has a saved item it
        // cannot show and tool 7 has nothing saved, and both fall back to the crosshair.
        plain.signature = true;
        Rig other;
        other.tool = cv::tool_kind::kFillSign;
        other.payload = tool;
        other.fill_sign = &plain;
        other.start();
        other.hover(other.at(0.3f, 0.3f));
        EXPECT_EQ(other.cursor, tk::CursorIcon::Crosshair);
    }
}

TEST(FillAndSign, TheDefaultsSayTheyAreNotAvailableAndARunningGrabKeepsThePointer) {
    Rig rig;
    rig.tool = cv::tool_kind::kFillSign;
    rig.payload = 1;
    // fill_sign is left unset here, so the click is answered by the default operations, whose
    // refusal has to reach the user as a notice.
    rig.start();
    rig.click(rig.at(0.5f, 0.5f));
    EXPECT_TRUE(rig.edits.empty());
    EXPECT_EQ(rig.out.notice, std::optional<std::string>("Fill and sign isn't available yet"));

    FakeOps ops;
    Rig grab;
    grab.tool = cv::tool_kind::kFillSign;
    grab.payload = 1;
    grab.fill_sign = &ops;
    // The grab is set before the first frame, as if a comment were already being moved on this
    // page. The tool must then neither act on the click nor take the pointer from the grab.
    grab.view.comment_grab.kind = cv::CommentGrab::Kind::Move;
    grab.view.comment_grab.page = 1;
    grab.start();
    grab.click(grab.at(0.5f, 0.5f));
    EXPECT_TRUE(ops.calls.empty());
    EXPECT_FALSE(grab.taken);

    Rig refused;
    refused.tool = cv::tool_kind::kFillSign;
    refused.payload = 1;
    refused.fill_sign = &ops;
    refused.rights.annotate = false;
    refused.start();
    refused.click(refused.at(0.5f, 0.5f));
    // The same fake served the rig with the grab, so this also needs that click to have left the
    // list empty.
    EXPECT_TRUE(ops.calls.empty());
}

}  // namespace

}  // namespace input_test
