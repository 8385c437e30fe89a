// The redaction dialogs' bodies in a real window on SDL's offscreen driver, light and dark: the
// pictures go to QV_KEEP_SHOTS (a folder) for a person to look at; each body's primary button
// is the marked one, filled with the accent.

#include "gl_leak.hpp"
#include "gl_util.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/redact_host.hpp"
#include "quorvant_ui/app/dialog_host.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/redact_ui/dialogs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace redact_shot_test {

namespace {

namespace tk = quorvant_toolkit;
namespace ru = quorvant_ui::tools::redact_ui;

// Draws six dialog bodies in both themes, each in a window of its own, and checks one pixel of the
// primary button against the theme's accent. One app serves all the captures, so the state set
// before the loops is what the bodies show. The draw callback sets up fonts and theme on its first
// frame, then draws the body and looks the button up in the access tree. The bounds it stores are
// read after the capture to pick the pixel.
TEST(RedactDialogsGl, LightAndDark) {
    ui_test::drew_with_gl = true;
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // `primary` is the accessible name the button is looked up by, so it must match the button's
    // wording exactly. `width` is the body's own width, without the window margins.
    struct Body {
        const char* name;
        const char* primary;
        float width;
        bool (*draw)(tk::Ui&, ru::RedactHost, quorvant_ui::dialogs::Pending&);
    };
    const Body bodies[] = {
        {"redact-pages", "OK", 520, &ru::pages_body},
        {"redact-apply", "Apply", ru::kApplyWidth, &ru::apply_body},
        {"sanitize", "Sanitize", ru::kSanitizeWidth, &ru::sanitize_body},
        {"remove-hidden", "Remove", ru::kHiddenWidth, &ru::hidden_body},
        {"redact-search", "Mark all", ru::kSearchWidth, &ru::search_body},
        {"redact-props", "OK", ru::kPropsWidth, &ru::props_body},
    };
    auto app = std::make_shared<quorvant_ui::app::QuorvantApp>(quorvant_ui::app::FrameServices{});
    using H = quorvant_redact::Hidden;
    // The flag is true exactly where the number is above zero, so the picture holds both kinds of
    // entry.
    app->hidden_choices = {{2, H::Metadata, true},      {0, H::FileAttachments, false},
                           {14, H::Comments, true},     {0, H::FormFields, false},
                           {0, H::HiddenText, false},   {0, H::HiddenLayers, false},
                           {3, H::Bookmarks, true},     {1, H::LinksActionsScripts, true},
                           {0, H::PrivateData, false}};
    app->redact_find.list = "cat\ncat food\n";
    app->redact_find.last_count = 3;
    app->redact_prefs.use_overlay = true;
    app->redact_prefs.use_code = true;
    app->redact_prefs.codes = {"(b)(6)", "(b)(1)(A)"};
    for (const Body& body : bodies) {
        for (bool dark : {false, true}) {
            SCOPED_TRACE(std::string(body.name) + (dark ? " dark" : " light"));
            // Shared pointers, because std::function copies its callable: copies of the callback
            // still write to the same objects the test reads. They are new for each capture, so
            // bounds from an earlier body cannot pass for this one's.
            auto primary = std::make_shared<tk::Rect>();
            auto installed = std::make_shared<bool>(false);
            tk::WindowOptions o;
            o.title = body.name;
            // The extra 48 is the 24 margin taken off each side in the callback: a 520 body gets a
            // 568 window and 520 again inside. string_view makes the comparisons go by text, not
            // by pointer.
            o.inner_size = {body.width + 48, std::string_view(body.name) == "remove-hidden" ? 470.0f
                         : std::string_view(body.name) == "redact-search" ? 560.0f
                         : std::string_view(body.name) == "redact-props"  ? 760.0f
                         : std::string_view(body.name) == "redact-apply"  ? 340.0f : 260.0f};
            o.vsync = false;
            auto shot = gltest::capture(o, [&](tk::Context&) {
                return std::function<void(tk::Ui&)>([app, primary, installed, dark, body](tk::Ui& ui) {
                    // This needs the window's own context, so it waits for the first frame, and it
                    // has to come before the body is drawn.
                    if (!*installed) {
                        ui.ctx().set_label_painter(tk::make_text_label_painter(
                            ui.ctx(), std::make_shared<tk::text::Fonts>(
                                          quorvant_ui::theme::installed_font_definitions(0))));
                        quorvant_ui::theme::apply(ui.ctx(), dark);
                        // Without animation time, a fade cannot leave the sampled pixel between
                        // two colours.
                        ui.ctx().style_mut().animation_time = 0;
                        *installed = true;
                    }
                    const auto t = quorvant_ui::theme::Tokens::get(ui.ctx());
                    ui.painter().rect_filled(ui.max_rect(), {}, t.surface.color());
                    tk::Ui inner = ui.child_ui(ui.max_rect().expand(-24), ui.flow(), ui.make_id("inner"));
                    // New on each frame and then dropped, like the body's result: only the drawing
                    // matters here.
                    quorvant_ui::dialogs::Pending pending;
                    (void)body.draw(inner, ru::redact_host(*app), pending);
                    // A frame that does not find the button leaves the stored bounds as they were.
                    if (const auto* n = ui.ctx().last_access_tree().find(tk::Role::Button, body.primary))
                        *primary = n->bounds;
                });
            });
            ASSERT_TRUE(shot) << shot.error().message();
            ASSERT_TRUE(shot->shot.rgba);
            const auto& s = shot->shot;
            // Comes before the pixel checks, so the picture is kept when they fail. The folder
            // must already exist, since ofstream creates none.
            if (const char* keep = std::getenv("QV_KEEP_SHOTS")) {
                if (auto png = tk::encode_png(s.width, s.height, *s.rgba)) {
                    std::ofstream(std::string(keep) + "/" + body.name + (dark ? "-dark.png" : "-light.png"),
                                  std::ios::binary)
                        .write(reinterpret_cast<const char*>(png->data()),
                               static_cast<std::streamsize>(png->size()));
                }
            }
            ASSERT_GT(primary->width(), 0);
            // The primary button lies inside the shot.
            ASSERT_LT(primary->center().y, static_cast<float>(s.height));
            ASSERT_LT(primary->min.x + 5, static_cast<float>(s.width));
            // Four bytes per pixel, row by row. The point is halfway down the button and 5 in from
            // its left edge, away from the border and a centred caption. With a width of 568, a
            // centre y of 200.7 and a left edge of 400, it is (200 * 568 + 405) * 4 = 456020.
            const auto i = (static_cast<std::size_t>(primary->center().y) * static_cast<std::size_t>(s.width) +
                            static_cast<std::size_t>(primary->min.x + 5)) * 4;
            const auto accent = quorvant_ui::theme::Tokens::of(dark).accent;
            EXPECT_NEAR((*s.rgba)[i], accent.r, 12);
            EXPECT_NEAR((*s.rgba)[i + 1], accent.g, 12);
            EXPECT_NEAR((*s.rgba)[i + 2], accent.b, 12);
        }
    }
}

}  // namespace

}  // namespace redact_shot_test
