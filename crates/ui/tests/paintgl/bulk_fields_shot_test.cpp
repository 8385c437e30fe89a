// The Shared Field Properties dialog in a real window (SDL's offscreen driver, or the X server
// named by DISPLAY when QV_SHOT_DRIVER=x11) with the interface's own fonts, in both themes.
// QV_KEEP_SHOTS writes the pictures to /tmp for a person to look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "gl_util.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/bulk_fields.hpp"

namespace bulk_fields_shot_test {

namespace {

namespace tk = quorvant_toolkit;
namespace bf = quorvant_ui::tools::bulk_fields;

// Draws the same draft six times, two themes by three tabs, each in a window of its own, and
// judges each picture by its count of contrasting pixels.
TEST(BulkFieldsGl, DialogDrawsInBothThemes) {
    // Read once and put in place before the first capture, overwriting what SDL_VIDEODRIVER held,
    // so the caller's own setting has no effect here.
    const char* driver = std::getenv("QV_SHOT_DRIVER");
    ::setenv("SDL_VIDEODRIVER", driver ? driver : "offscreen", 1);
    for (const bool dark : {false, true}) {
        for (const int tab : {0, 1, 2}) {
            bf::Draft d;
            d.names = {"Text1", "Text2", "Text3"};
            d.all_text = d.has_text = true;
            d.tab = static_cast<std::uint8_t>(tab);
            d.tooltip.mixed = true;
            d.required = {true, false, true};
            d.border_color = {quorvant_forms::Rgb{1, 0, 0}, false, true};
            d.font_size.mixed = true;
            d.font_label = "Helvetica";
            d.flag_rows = {{"Scroll long text", 0x800000, true, {true, true, false}},
                           {"Comb of characters", 0x1000000, false, {true, false, true}}};
            // Only the last tab carries an error, so the pictures of tabs 0 and 1 show the dialog
            // without one.
            if (tab == 2) d.error = "Change field properties failed: a comb of characters needs a character limit";
            // The drawing closure can run for several frames; this flag, shared with it, keeps the
            // fonts from being loaded again on each. A new one per capture means every window gets
            // its own theme.
            auto installed = std::make_shared<bool>(false);
            tk::WindowOptions o;
            o.title = "Shared Field Properties";
            o.inner_size = {640, 620};
            o.vsync = false;
            auto shot = gltest::capture(o, [&](tk::Context&) {
                return std::function<void(tk::Ui&)>([&, installed](tk::Ui& ui) {
                    tk::Context& ctx = ui.ctx();
                    if (!*installed) {
                        ctx.set_label_painter(tk::make_text_label_painter(
                            ctx, std::make_shared<tk::text::Fonts>(quorvant_ui::theme::installed_font_definitions(0))));
                        quorvant_ui::theme::apply(ctx, dark);
                        // No animation time, so the picture does not depend on how far a
                        // transition had got.
                        ctx.style_mut().animation_time = 0;
                        *installed = true;
                    }
                    // Read after the theme is applied, so that even the first frame uses the
                    // colours of the theme under test.
                    const auto tokens = quorvant_ui::theme::Tokens::get(ctx);
                    ui.painter().rect_filled(ui.max_rect(), {}, tokens.surface.color());
                    const tk::Rect r = ui.max_rect();
                    ui.put(tk::Rect{{r.min.x + 20, r.min.y + 16}, {r.min.x + 620, r.max.y - 8}},
                           [&](tk::Ui& u) { (void)bf::body(u, d, tokens); });
                });
            });
            // A failed capture ends the whole test, leaving the remaining tabs and themes undrawn.
            ASSERT_TRUE(shot) << shot.error().message();
            ASSERT_TRUE(shot->shot.rgba);
            // Any value turns this on, even an empty one. The dark theme's last tab goes to
            // /tmp/qv-bulk-fields-dark-2.png; a picture that can't be encoded is skipped without
            // failing the test.
            if (std::getenv("QV_KEEP_SHOTS")) {
                const std::string file = std::string("/tmp/qv-bulk-fields-") + (dark ? "dark-" : "light-") +
                                         std::to_string(tab) + ".png";
                auto png = tk::encode_png(shot->shot.width, shot->shot.height, *shot->shot.rgba);
                if (png)
                    std::ofstream(file, std::ios::binary)
                        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
            }
            // Text was drawn over the surface.
            const auto& px = *shot->shot.rgba;
            std::size_t contrast = 0;
            // Four bytes make a pixel and alpha is ignored. All three channels must pass, so pure
            // red (255, 0, 0) counts in neither theme, and a mid grey of 150 doesn't either.
            for (std::size_t i = 0; i + 3 < px.size(); i += 4)
                contrast += dark ? (px[i] > 200 && px[i + 1] > 200 && px[i + 2] > 200)
                                 : (px[i] < 90 && px[i + 1] < 90 && px[i + 2] < 90);
            EXPECT_GT(contrast, 300u);
        }
    }
}

}  // namespace

}  // namespace bulk_fields_shot_test
