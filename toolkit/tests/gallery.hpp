#pragma once
// A fixed screen of everything the painter draws, shared by the offscreen and the X11 tests.
// Labels use the fallback label painter (frames only), so the picture does not depend on the
// text engine.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace gallery {

namespace qt = quorvant_toolkit;

inline constexpr int kWidth = 480;
inline constexpr int kHeight = 320;
// Where the half-transparent red texel lies over white, and the black patch with a linearly
// filtered texture whose transparent texels were white before premultiplying.
inline constexpr qt::Rect kRedOverWhite{{400, 20}, {460, 60}};
inline constexpr qt::Rect kBlackPatch{{400, 80}, {460, 140}};

inline const char* kSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
    R"(<path d="M12 2 L15 9 L22 9 L16.5 13.5 L18.5 21 L12 16.5 L5.5 21 L7.5 13.5 L2 9 L9 9 Z" fill="#ffffff"/>)"
    R"(</svg>)";

struct Textures {
    qt::TextureHandle checker;  // half-transparent red and opaque blue, nearest
    qt::TextureHandle red_half;
    qt::TextureHandle soft_black;
};

inline Textures make_textures(qt::Context& ctx) {
    Textures t;
    std::vector<std::uint8_t> c(4 * 4 * 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = &c[static_cast<std::size_t>((y * 4 + x) * 4)];
            if ((x + y) % 2 == 0) { p[0] = 128; p[1] = 0; p[2] = 0; p[3] = 128; }  // premultiplied
            else { p[0] = 0; p[1] = 0; p[2] = 255; p[3] = 255; }
        }
    }
    t.checker = ctx.textures().load("checker", qt::ImageData::from_premultiplied(4, 4, c),
                                    qt::TextureFilter::Nearest);
    t.red_half = ctx.textures().load("red", qt::ImageData::from_premultiplied(1, 1, {128, 0, 0, 128}),
                                     qt::TextureFilter::Nearest);
    std::vector<std::uint8_t> s(16 * 16 * 4);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* p = &s[static_cast<std::size_t>((y * 16 + x) * 4)];
            bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
            p[0] = p[1] = p[2] = inside ? 0 : 255;  // white where transparent (straight alpha)
            p[3] = inside ? 255 : 0;
        }
    }
    t.soft_black = ctx.textures().load("soft", qt::ImageData::from_straight(16, 16, s));
    return t;
}

inline void draw(qt::Ui& ui, const Textures& t) {
    qt::Painter p = ui.painter();
    const qt::Color ink = qt::Color::rgb(30, 60, 140);
    ui.horizontal([&](qt::Ui& row) {
        row.button("Open");
        row.button("Save", qt::ButtonClass::Primary);
        row.add_enabled_ui(false, [&](qt::Ui& off) {
            off.button("Print");
            bool b = true;
            off.checkbox(b, "Sign");
        });
    });
    // The three stroke placements of a 6-point stroke on the same 60 × 40 rectangle.
    const qt::StrokeKind kinds[] = {qt::StrokeKind::Inside, qt::StrokeKind::Middle, qt::StrokeKind::Outside};
    for (int i = 0; i < 3; ++i) {
        qt::Rect r = qt::Rect::from_min_size({20.0f + 90.0f * static_cast<float>(i), 60}, {60, 40});
        p.rect(r, qt::CornerRadius{8, 8, 0, 0}, qt::Color::rgb(255, 220, 120),
               {6, qt::Color{40, 120, 40, 160}}, kinds[i]);
        p.rect_stroke(r, {}, {1, qt::Color::black()}, qt::StrokeKind::Middle);
    }
    // A card with a blurred shadow.
    qt::Rect card = qt::Rect::from_min_size({30, 140}, {120, 70});
    p.shadow(card, qt::CornerRadius::same(10), {{0, 6}, 16, 0, qt::Color{0, 0, 0, 110}});
    p.rect_filled(card, qt::CornerRadius::same(10), qt::Color::white());
    // Lines, a circle and a path.
    p.line({180, 140}, {260, 210}, {3, ink});
    p.circle_stroke({300, 175}, 30, {2, ink});
    p.circle_filled({300, 175}, 12, qt::Color{200, 40, 40, 200});
    const qt::Vec2 tri[] = {{340, 210}, {380, 140}, {420, 210}};
    p.path(tri, true, qt::Color{60, 160, 220, 120}, {2, ink});
    // The premultiplied checker, scaled up.
    p.image(t.checker.id(), qt::Rect::from_min_size({180, 230}, {64, 64}));
    // A tinted SVG star.
    qt::ImageSource star{"gallery://star.svg",
                         std::make_shared<const std::vector<std::uint8_t>>(kSvg, kSvg + std::strlen(kSvg))};
    ui.put(qt::Rect::from_min_size({270, 230}, {64, 64}), [&](qt::Ui& at) {
        at.image(star, {64, 64}, qt::Color::rgb(220, 120, 0));
    });
    // A broken image draws its placeholder.
    qt::ImageSource broken{"gallery://broken.png",
                           std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3})};
    ui.put(qt::Rect::from_min_size({350, 240}, {40, 40}), [&](qt::Ui& at) { at.image(broken, {40, 40}); });
    // Half-transparent red over white, and the black patch.
    p.rect_filled(kRedOverWhite, {}, qt::Color::white());
    p.image(t.red_half.id(), kRedOverWhite);
    p.rect_filled(kBlackPatch, {}, qt::Color::black());
    p.image(t.soft_black.id(), kBlackPatch);
}

}  // namespace gallery
