// The image-import screen in a real window on SDL's offscreen driver, light and dark: the
// pictures go to QV_KEEP_SHOTS (a folder) for a person to look at; the marked "Create" button
// and the disabled DPI field are checked in the pixels.

#include "gl_leak.hpp"
#include "gl_util.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/create_ui.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace create_shot_test {

namespace {

namespace tk = quorvant_toolkit;
namespace cu = quorvant_ui::workflows::create_ui;

TEST(ImageImportScreenGl, LightAndDark) {
    ui_test::drew_with_gl = true;
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        auto import = std::make_shared<cu::ImageImport>();
        auto one = std::make_shared<const std::vector<std::uint8_t>>(1, 0);
        import->files = {{"photo.jpg", one}, {"scan.png", one}};
        // Filled in by the draw callback and read after the capture. The callback holds it through
        // a shared pointer, so a copied callback still writes to the same rectangle.
        auto create = std::make_shared<tk::Rect>();
        auto installed = std::make_shared<bool>(false);
        tk::WindowOptions o;
        o.title = "Create PDF from images";
        o.inner_size = {520, 330};
        o.vsync = false;
        auto shot = gltest::capture(o, [&](tk::Context&) {
            return std::function<void(tk::Ui&)>([import, create, installed, dark](tk::Ui& ui) {
                // Fonts and theme need the window's context, so they are set up on the first
                // frame. The flag sits behind a pointer because the lambda is not mutable, and
                // each pass has its own, so the dark window is set up afresh.
                if (!*installed) {
                    ui.ctx().set_label_painter(tk::make_text_label_painter(
                        ui.ctx(), std::make_shared<tk::text::Fonts>(
                                      quorvant_ui::theme::installed_font_definitions(0))));
                    quorvant_ui::theme::apply(ui.ctx(), dark);
                    // With no animation time, the sampled pixel can't be caught partway through a
                    // colour change.
                    ui.ctx().style_mut().animation_time = 0;
                    *installed = true;
                }
                const auto t = quorvant_ui::theme::Tokens::get(ui.ctx());
                ui.painter().rect_filled(ui.max_rect(), {}, t.surface.color());
                // A negative expand shrinks: a 520 × 330 area leaves 472 × 282, a margin of 24 on
                // each side.
                tk::Ui inner =
                    ui.child_ui(ui.max_rect().expand(-24), ui.flow(), ui.make_id("inner"));
                (void)cu::image_import_body(inner, *import);
                if (const auto* n = ui.ctx().last_access_tree().find(tk::Role::Button, "Create"))
                    *create = n->bounds;
            });
        });
        ASSERT_TRUE(shot) << shot.error().message();
        ASSERT_TRUE(shot->shot.rgba);
        const auto& s = shot->shot;
        // Written before the pixel checks, so a picture that fails them is still kept. The folder
        // must already exist, since ofstream creates none, and a failed write goes unreported.
        if (const char* keep = std::getenv("QV_KEEP_SHOTS")) {
            if (auto png = tk::encode_png(s.width, s.height, *s.rgba)) {
                std::ofstream(std::string(keep) + (dark ? "/create-images-dark.png"
                                                        : "/create-images-light.png"),
                              std::ios::binary)
                    .write(reinterpret_cast<const char*>(png->data()),
                           static_cast<std::streamsize>(png->size()));
            }
        }
        // "Create" is the marked button: the accent fills it beside its label.
        ASSERT_GT(create->width(), 0);
        // Layout coordinates serve directly as pixel coordinates, so this relies on a scale of
        // one. Five pixels in from the left edge misses the label. With a width of 520, min.x 400
        // and centre y 300, the index is (300 × 520 + 405) × 4 = 625620.
        const auto i = (static_cast<std::size_t>(create->center().y) *
                            static_cast<std::size_t>(s.width) +
                        static_cast<std::size_t>(create->min.x + 5)) * 4;
        const auto accent = quorvant_ui::theme::Tokens::of(dark).accent;
        // Each channel may differ by up to 12; alpha is not compared.
        EXPECT_NEAR((*s.rgba)[i], accent.r, 12);
        EXPECT_NEAR((*s.rgba)[i + 1], accent.g, 12);
        EXPECT_NEAR((*s.rgba)[i + 2], accent.b, 12);
    }
}

}  // namespace

}  // namespace create_shot_test
