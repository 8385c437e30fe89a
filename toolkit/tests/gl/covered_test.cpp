// A real window on SDL's offscreen driver (EGL on llvmpipe): the renderer leaves out what an
// opaque rectangle drawn later hides, and nothing that still shows — a part outside it, a part
// its own clip cuts away, or anything under a rectangle that is not fully opaque.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <cstdlib>

#include "gl_util.hpp"

namespace covered_test {

namespace qt = quorvant_toolkit;

namespace {

std::array<int, 3> pixel(const qt::Screenshot& s, float x, float y) {
    const auto px = static_cast<std::size_t>(x), py = static_cast<std::size_t>(y);
    const std::uint8_t* p = s.rgba->data() + (py * static_cast<std::size_t>(s.width) + px) * 4;
    return {p[0], p[1], p[2]};
}

const qt::Color kRed = qt::Color::rgb(220, 30, 30);
const qt::Color kBlue = qt::Color::rgb(30, 30, 220);
const std::array<int, 3> kRedPx{220, 30, 30}, kBluePx{30, 30, 220};

qt::Rect box(float x, float y, float w, float h) { return qt::Rect::from_min_size({x, y}, {w, h}); }

// A 4 × 4 picture of premultiplied blue; `hole` leaves its first texel transparent.
qt::TextureHandle picture(qt::Context& ctx, bool hole) {
    std::vector<std::uint8_t> px;
    for (int i = 0; i < 16; ++i) px.insert(px.end(), {30, 30, 220, 255});
    if (hole) std::fill(px.begin(), px.begin() + 4, std::uint8_t{0});
    return ctx.textures().load(hole ? "holed" : "solid", qt::ImageData::from_premultiplied(4, 4, std::move(px)),
                               qt::TextureFilter::Nearest);
}

TEST(Covered, OnlyWhatAnOpaqueRectangleHidesIsLeftOut) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    qt::WindowOptions o;
    o.title = "Covered";
    o.inner_size = {480, 100};
    o.vsync = false;
    auto c = gltest::capture(o, [](qt::Context& ctx) {
        auto solid = std::make_shared<qt::TextureHandle>(picture(ctx, false));
        auto holed = std::make_shared<qt::TextureHandle>(picture(ctx, true));
        return std::function<void(qt::Ui&)>([solid, holed](qt::Ui& ui) {
            qt::Painter p = ui.painter();
            p.rect_filled(box(0, 0, 320, 100), {}, qt::Color::white());
            // Half covered: the right half stays red.
            p.rect_filled(box(10, 10, 60, 60), {}, kRed);
            p.rect_filled(box(10, 10, 30, 60), {}, kBlue);
            // Covered by a rectangle whose clip keeps only its top half: the bottom stays red.
            p.rect_filled(box(90, 10, 60, 60), {}, kRed);
            p.with_clip(box(0, 0, 320, 40)).rect_filled(box(85, 5, 70, 70), {}, kBlue);
            // Covered by a half-transparent rectangle: red shows through.
            p.rect_filled(box(170, 10, 60, 60), {}, kRed);
            p.rect_filled(box(165, 5, 70, 70), {}, qt::Color{30, 30, 220, 128});
            // Fully covered, with a circle and a shadow under it: only blue.
            p.shadow(box(250, 10, 60, 60), {}, {{0, 3}, 14, 0, qt::Color{0, 0, 0, 80}});
            p.circle_filled({280, 40}, 20, kRed);
            p.rect_filled(box(240, 0, 80, 100), {}, kBlue);
            // Under an opaque picture: only the picture. Under one with a transparent texel:
            // red shows in that texel's place.
            p.rect_filled(box(330, 10, 60, 60), {}, kRed);
            p.image(solid->id(), box(325, 5, 70, 70));
            p.rect_filled(box(410, 10, 60, 60), {}, kRed);
            p.image(holed->id(), box(400, 0, 80, 80));
        });
    });
    ASSERT_TRUE(c) << c.error().message();
    ASSERT_TRUE(c->shot.rgba);
    const qt::Screenshot& s = c->shot;
    EXPECT_EQ(pixel(s, 25, 40), kBluePx);
    EXPECT_EQ(pixel(s, 55, 40), kRedPx);
    EXPECT_EQ(pixel(s, 120, 20), kBluePx);
    EXPECT_EQ(pixel(s, 120, 60), kRedPx);
    const auto mixed = pixel(s, 200, 40);
    EXPECT_GT(mixed[0], 100) << "red under the half-transparent blue";
    EXPECT_GT(mixed[2], 100);
    EXPECT_EQ(pixel(s, 280, 40), kBluePx);
    EXPECT_EQ(pixel(s, 241, 99), kBluePx);
    EXPECT_EQ(pixel(s, 360, 40), kBluePx);
    EXPECT_EQ(pixel(s, 415, 15), kRedPx);
    EXPECT_EQ(pixel(s, 440, 40), kBluePx);
}

}  // namespace

}  // namespace covered_test
