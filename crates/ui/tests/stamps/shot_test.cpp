// The Custom section in a real window on SDL's offscreen driver: two categories, the selected
// stamp on the accent's wash, the others on the panel.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "gl_leak.hpp"
#include "gl_util.hpp"
#include "prefs/support.hpp"
#include "quorvant_ui/app/stamps_host.hpp"
#include "quorvant_ui/app/dialog_host.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/section_seams.hpp"
#include "quorvant_ui/tools/stamps_ui.hpp"

namespace ui_test {
// Raised by both tests here before they open a window and not lowered again, so it still holds
// when the process exits.
bool drew_with_gl = false;
}  // namespace ui_test

// LeakSanitizer's runtime looks this hook up by its plain C name, hence extern "C" and a place
// outside the namespaces. The separate declaration gives the definition below a prior prototype.
extern "C" int __lsan_is_turned_off();
// A nonzero result turns the leak check off. It is decided at run time, so a run that executes
// neither GL test still gets its leak check.
extern "C" int __lsan_is_turned_off() { return ui_test::drew_with_gl ? 1 : 0; }

namespace shot_test {

namespace {

namespace tk = quorvant_toolkit;
namespace su = quorvant_ui::tools::stamps_ui;

TEST(CustomStampPaletteGl, TwoCategoriesWithTheSelectedStampMarked) {
    // Set first, so that the flag is up even if a later assertion leaves the test early.
    ui_test::drew_with_gl = true;
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::shared_ptr<prefs_test::QuorvantApp> app = prefs_test::make_app();
    app->custom_stamps = {{"My stamps", "Company logo", "logo.png", 0, {1}},
                          {"Legal", "Signed original", "sig.pdf", 0, {1}},
                          {"My stamps", "Reviewed by QA", "qa.png", 0, {1}}};
    // Index 2 is "Reviewed by QA", whose button must show the wash; "Company logo", in the same
    // category, is the unselected one to compare with.
    su::select_stamp(*app, 2);
    // The rectangles are shared because the frame function holds copies of the pointers, while the
    // test reads the values after the capture has returned.
    auto selected = std::make_shared<tk::Rect>();
    auto other = std::make_shared<tk::Rect>();
    tk::WindowOptions o;
    o.title = "Custom stamps";
    o.inner_size = {300, 300};
    o.vsync = false;
    auto installed = std::make_shared<bool>(false);
    auto shot = gltest::capture(o, [&](tk::Context&) {
        return std::function<void(tk::Ui&)>([app, selected, other, installed](tk::Ui& ui) {
            // The interface's own fonts, so the labels are drawn as in the window.
            if (!*installed) {
                // Done in the first frame only, since the context exists only once the capture has
                // started. The flag is shared so that it survives from one frame to the next.
                ui.ctx().set_label_painter(tk::make_text_label_painter(
                    ui.ctx(), std::make_shared<tk::text::Fonts>(
                                  quorvant_ui::theme::installed_font_definitions(0))));
                quorvant_ui::theme::apply(ui.ctx(), false);
                // With no animation time, a colour is at its final value at once and the sampled
                // pixel can't fall in the middle of a fade.
                ui.ctx().style_mut().animation_time = 0;
                *installed = true;
            }
            const auto t = quorvant_ui::theme::Tokens::get(ui.ctx());
            ui.painter().rect_filled(ui.max_rect(), {}, t.panel.color());
            tk::Ui inner = ui.child_ui(ui.max_rect().expand(-12), ui.flow(), ui.make_id("inner"));
            su::palette_section(inner, *app, t);
            const auto& tree = ui.ctx().last_access_tree();
            // A frame whose tree lacks the button leaves the earlier bounds in place. If no frame
            // has it, the width check after the capture stops the test before any pixel is read.
            if (const auto* n = tree.find(tk::Role::Button, "Reviewed by QA")) *selected = n->bounds;
            if (const auto* n = tree.find(tk::Role::Button, "Company logo")) *other = n->bounds;
        });
    });
    ASSERT_TRUE(shot) << shot.error().message();
    ASSERT_TRUE(shot->shot.rgba);
    const auto& s = shot->shot;
    // Setting the variable to any value, even an empty one, keeps a PNG for viewing; the checks
    // below don't depend on it.
    if (std::getenv("QV_KEEP_SHOTS")) {
        if (auto png = tk::encode_png(s.width, s.height, *s.rgba)) {
            std::ofstream("/tmp/qv-custom-stamps.png", std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        }
    }
    ASSERT_GT(selected->width(), 0);
    const auto at = [&](float x, float y) {
        // Pixels are stored row by row with four bytes each, and fractions are cut off before
        // indexing. With a width of 300, the point (10.7, 2) gives (2 * 300 + 10) * 4 = 2440.
        const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) +
                        static_cast<std::size_t>(x)) * 4;
        return std::array<int, 3>{(*s.rgba)[i], (*s.rgba)[i + 1], (*s.rgba)[i + 2]};
    };
    // Right of the label, inside each button: the wash on the selected one only (the token is
    // premultiplied, laid over the panel).
    const auto light = quorvant_ui::theme::Tokens::light();
    // The top colour is already multiplied by its alpha, so only the lower one is scaled. For
    // example, top 20 with alpha 51 over 250 gives 20 + 250 * 204 / 255 = 220.
    const auto over = [&](std::uint8_t top, std::uint8_t under) {
        return top + under * (255 - light.accent_wash.a) / 255.0;
    };
    // Six units in from the right edge at mid height, the sample lies on the button's background.
    const auto got = at(selected->max.x - 6, selected->center().y);
    EXPECT_NEAR(got[0], over(light.accent_wash.r, light.panel.r), 8);
    EXPECT_NEAR(got[1], over(light.accent_wash.g, light.panel.g), 8);
    EXPECT_NEAR(got[2], over(light.accent_wash.b, light.panel.b), 8);
    const auto rest = at(other->max.x - 6, other->center().y);
    EXPECT_NEAR(rest[0], light.panel.r, 8);
    EXPECT_NEAR(rest[1], light.panel.g, 8);
    EXPECT_NEAR(rest[2], light.panel.b, 8);
}

TEST(CustomStampPaletteGl, CreateDialogBody) {
    ui_test::drew_with_gl = true;
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::shared_ptr<prefs_test::QuorvantApp> app = prefs_test::make_app();
    app->custom_stamps = {{"Legal", "Signed original", "sig.pdf", 0, {1}}};
    // The file name supplies a stamp name and the existing stamp a category, so both texts are
    // filled without typing.
    su::start_custom_stamp(*app, "company-logo.png", {1, 2, 3});
    auto ok = std::make_shared<tk::Rect>();
    auto installed = std::make_shared<bool>(false);
    tk::WindowOptions o;
    o.title = "Create Custom Stamp";
    o.inner_size = {380, 260};
    o.vsync = false;
    auto shot = gltest::capture(o, [&](tk::Context&) {
        return std::function<void(tk::Ui&)>([app, ok, installed](tk::Ui& ui) {
            if (!*installed) {
                ui.ctx().set_label_painter(tk::make_text_label_painter(
                    ui.ctx(), std::make_shared<tk::text::Fonts>(
                                  quorvant_ui::theme::installed_font_definitions(0))));
                quorvant_ui::theme::apply(ui.ctx(), false);
                ui.ctx().style_mut().animation_time = 0;
                *installed = true;
            }
            const auto t = quorvant_ui::theme::Tokens::get(ui.ctx());
            // The dialog is drawn on the surface colour, unlike the palette test, which fills with
            // the panel colour.
            ui.painter().rect_filled(ui.max_rect(), {}, t.surface.color());
            tk::Ui inner = ui.child_ui(ui.max_rect().expand(-20), ui.flow(), ui.make_id("inner"));
            // Nothing is clicked here, so the requests and the result of create_body are dropped;
            // only the drawing matters.
            quorvant_ui::dialogs::Pending pending;
            (void)su::create_body(inner, *app, pending);
            if (const auto* n = ui.ctx().last_access_tree().find(tk::Role::Button, "OK")) *ok = n->bounds;
        });
    });
    ASSERT_TRUE(shot) << shot.error().message();
    ASSERT_TRUE(shot->shot.rgba);
    const auto& s = shot->shot;
    if (std::getenv("QV_KEEP_SHOTS")) {
        if (auto png = tk::encode_png(s.width, s.height, *s.rgba)) {
            std::ofstream("/tmp/qv-create-stamp.png", std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        }
    }
    // OK is enabled for the suggested texts: the primary pill's accent fill beside its label.
    ASSERT_GT(ok->width(), 0);
    // Five units inside the left edge at mid height, the sample hits the fill and not the label.
    // It uses the same row-by-row layout: with a width of 380, a left edge of 40 and a centre at
    // 200, the index is (200 * 380 + 45) * 4 = 304180.
    const auto i = (static_cast<std::size_t>(ok->center().y) * static_cast<std::size_t>(s.width) +
                    static_cast<std::size_t>(ok->min.x + 5)) * 4;
    const auto accent = quorvant_ui::theme::Tokens::light().accent;
    // The tolerance of 12 per channel allows for small differences in rendering, while a fill far
    // from the accent still fails.
    EXPECT_NEAR((*s.rgba)[i], accent.r, 12);
    EXPECT_NEAR((*s.rgba)[i + 1], accent.g, 12);
    EXPECT_NEAR((*s.rgba)[i + 2], accent.b, 12);
}

}  // namespace

}  // namespace shot_test
