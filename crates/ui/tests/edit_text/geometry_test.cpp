// The paragraph hit test with its edge handles, the mapping of screen boxes back to the page,
// dragged boxes and the edits a finished drag makes, and the editor's backdrop.

#include <gtest/gtest.h>

#include <cmath>

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"

namespace geometry_test {

namespace {

namespace et = quorvant_ui::tools::edit_text_ui;
namespace ed = quorvant_engine::edit;
namespace ins = quorvant_render::inspect;
using et::Box4;
using et::Grab;

TEST(GrabAt, EdgesBodyAndTheOrderOfOverlappingBoxes) {
    const Box4 a{100, 100, 200, 140};  // 100 wide: handles reach 6 px inside
    struct Row {
        const char* what;
        float x, y;
        bool handles;
        std::optional<std::pair<std::size_t, Grab>> hit;
    };
    const Row rows[] = {
        {"4 px inside the right edge", 196, 120, true, std::pair<std::size_t, Grab>{0, Grab::RightEdge}},
        {"7 px inside the right edge", 193, 120, true, std::pair<std::size_t, Grab>{0, Grab::Body}},
        {"6 px left of the box", 94, 120, true, std::pair<std::size_t, Grab>{0, Grab::LeftEdge}},
        {"7 px left of the box", 93, 120, true, std::nullopt},
        {"6 px left, handles not allowed", 94, 120, false, std::nullopt},
        {"4 px inside, handles not allowed", 196, 120, false, std::pair<std::size_t, Grab>{0, Grab::Body}},
        {"above the handle band", 196, 93, true, std::nullopt},
        {"in the handle band above the box", 196, 95, true, std::pair<std::size_t, Grab>{0, Grab::RightEdge}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(et::grab_at(std::span<const Box4>(&a, 1), r.handles, r.x, r.y), r.hit);
    }
    // A box of no width: both edges are near; the strictly closer one wins, the left one on a tie.
    const Box4 thin{100, 100, 100, 120};
    EXPECT_EQ(et::grab_at(std::span<const Box4>(&thin, 1), true, 101, 110),
              (std::pair<std::size_t, Grab>{0, Grab::RightEdge}));
    EXPECT_EQ(et::grab_at(std::span<const Box4>(&thin, 1), true, 99, 110),
              (std::pair<std::size_t, Grab>{0, Grab::LeftEdge}));
    EXPECT_EQ(et::grab_at(std::span<const Box4>(&thin, 1), true, 100, 110),
              (std::pair<std::size_t, Grab>{0, Grab::LeftEdge}));
    // A narrow box keeps its middle for moving: the handles reach a quarter of its width in.
    const Box4 narrow{100, 100, 108, 120};
    EXPECT_EQ(et::grab_at(std::span<const Box4>(&narrow, 1), true, 104, 110),
              (std::pair<std::size_t, Grab>{0, Grab::Body}));
    EXPECT_EQ(et::grab_at(std::span<const Box4>(&narrow, 1), true, 106, 110),
              (std::pair<std::size_t, Grab>{0, Grab::RightEdge}));
    // Overlapping boxes: the later one wins.
    const Box4 two[] = {{0, 0, 100, 100}, {50, 50, 150, 150}};
    EXPECT_EQ(et::grab_at(two, false, 75, 75), (std::pair<std::size_t, Grab>{1, Grab::Body}));
    EXPECT_EQ(et::grab_at(two, false, 25, 25), (std::pair<std::size_t, Grab>{0, Grab::Body}));
}

TEST(DraggedRect, MovesTheBodyAndNeverMakesItNarrowerThanTwelve) {
    const Box4 r{100, 100, 200, 140};
    EXPECT_EQ(et::dragged_rect(r, Grab::Body, 10, -5), (Box4{110, 95, 210, 135}));
    EXPECT_EQ(et::dragged_rect(r, Grab::LeftEdge, 30, 50), (Box4{130, 100, 200, 140}));
    // The left edge dragged past the right one stops 12 px before it, and the other way round.
    EXPECT_EQ(et::dragged_rect(r, Grab::LeftEdge, 500, 0), (Box4{188, 100, 200, 140}));
    EXPECT_EQ(et::dragged_rect(r, Grab::RightEdge, -200, 0), (Box4{100, 100, 112, 140}));
}

// A page of `rotate` degrees at zoom 1.5 shown at a view rotation.
struct Shown {
    std::vector<ins::PageInfo> pages;
    quorvant_ui::canvas::xform::PageXform xf;
};
Shown shown(std::uint16_t rotate, std::uint16_t view) {
    Shown s;
    ins::PageInfo p;
    p.visible_box = {10, 20, 622, 812};
    p.rotation = rotate;
    p.size = rotate % 180 ? std::pair(792.f, 612.f) : std::pair(612.f, 792.f);
    s.pages.push_back(p);
    s.xf.page_index = 0;
    s.xf.rotation = view;
    s.xf.view_size = {p.size.first, p.size.second};
    const bool across = (view % 180 != 0);
    const float w = (across ? p.size.second : p.size.first) * 1.5f;
    const float h = (across ? p.size.first : p.size.second) * 1.5f;
    s.xf.screen = {{40, 30}, {40 + w, 30 + h}};
    return s;
}

TEST(UserBox, UndoesTheScreenMappingAtEveryTurn) {
    const ins::Rect user{100, 300, 400, 360};
    for (const std::uint16_t rotate : {std::uint16_t{0}, std::uint16_t{90}, std::uint16_t{180}, std::uint16_t{270}}) {
        for (const std::uint16_t view : {std::uint16_t{0}, std::uint16_t{90}, std::uint16_t{180}, std::uint16_t{270}}) {
            SCOPED_TRACE(::testing::Message() << "page " << rotate << ", view " << view);
            const Shown s = shown(rotate, view);
            const auto r = s.xf.user_rect(s.pages, 0, user);
            const auto back = et::user_box(s.xf, s.pages, 0, {r.min.x, r.min.y, r.max.x, r.max.y});
            EXPECT_NEAR(back[0], 100, 0.01);
            EXPECT_NEAR(back[1], 300, 0.01);
            EXPECT_NEAR(back[2], 400, 0.01);
            EXPECT_NEAR(back[3], 360, 0.01);
        }
    }
    // A page not in the list maps to nothing.
    const Shown s = shown(0, 0);
    EXPECT_EQ(et::user_box(s.xf, s.pages, 3, {0, 0, 10, 10}), (std::array<double, 4>{}));
}

TEST(DragEdit, AMoveOrAWidthAndNothingForEqualBoxes) {
    quorvant_edit::TextBlock block;
    block.text = "Flowing text";
    block.bounds = {100, 300, 400, 360};
    const std::array<double, 4> from{98, 298, 402, 362};

    EXPECT_FALSE(et::drag_edit(block, 1, 4, Grab::Body, from, from));

    const auto moved = et::drag_edit(block, 1, 4, Grab::Body, from, {108, 293, 412, 357});
    ASSERT_TRUE(moved);
    const auto* m = std::get_if<ed::MoveObjects>(&moved->value);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->page, 1u);
    ASSERT_EQ(m->targets.size(), 1u);
    EXPECT_EQ(m->targets[0], quorvant_edit::ObjectTarget::block(4));
    EXPECT_DOUBLE_EQ(m->offset.first, 10);
    EXPECT_DOUBLE_EQ(m->offset.second, -5);
    EXPECT_EQ(moved->label().text, "Move object");

    // The right edge 45 points in: the width only.
    const auto narrower = et::drag_edit(block, 1, 4, Grab::RightEdge, from, {98, 298, 357, 362});
    ASSERT_TRUE(narrower);
    const auto* w = std::get_if<ed::RewriteParagraph>(&narrower->value);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->text, "Flowing text");
    EXPECT_EQ(w->block, (std::pair<std::uint64_t, std::uint64_t>{1, 4}));
    EXPECT_FALSE(w->style.offset);
    EXPECT_EQ(w->style.width, 255.0);
    quorvant_edit::BlockStyle only_width;
    only_width.width = 255.0;
    EXPECT_EQ(w->style, only_width);

    // The left edge 20 points out: an offset and a wider box.
    const auto wider = et::drag_edit(block, 1, 4, Grab::LeftEdge, from, {78, 298, 402, 362});
    const auto* l = std::get_if<ed::RewriteParagraph>(&wider->value);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->style.offset, (std::pair<double, double>{-20, 0}));
    EXPECT_EQ(l->style.width, 320.0);
}

TEST(Backdrop, TheFillThatContrastsMoreWithTheText) {
    using C = std::array<std::uint8_t, 3>;
    const C white{255, 255, 255}, grey{38, 38, 38};
    EXPECT_EQ(et::backdrop_for({0, 0, 0}), white);
    EXPECT_EQ(et::backdrop_for({255, 255, 255}), grey);
    EXPECT_EQ(et::backdrop_for({255, 255, 0}), grey);
    EXPECT_EQ(et::backdrop_for({0, 0, 255}), white);
    // Near the middle the ratios cross: a light grey text is shown on dark grey.
    EXPECT_EQ(et::backdrop_for({160, 160, 160}), grey);
    EXPECT_EQ(et::backdrop_for({100, 100, 100}), white);
    EXPECT_NEAR(et::relative_luminance({255, 255, 255}), 1.0, 1e-12);
    EXPECT_NEAR(et::relative_luminance({38, 38, 38}), 0.0194, 1e-3);
}

}  // namespace

}  // namespace geometry_test
