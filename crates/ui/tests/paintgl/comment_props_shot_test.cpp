// The comment properties dialog's three tabs in a real window (SDL's offscreen driver, or the X
// server named by DISPLAY when QV_SHOT_DRIVER=x11), drawn with the interface's own fonts over a
// rectangle of a corpus file. QV_KEEP_SHOTS writes the pictures to /tmp for a person to look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "gl_util.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/dialogs/comment_props.hpp"
#include "quorvant_ui/app/dialog_host.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/theme/theme.hpp"

namespace comment_props_shot_test {

namespace {

namespace tk = quorvant_toolkit;
namespace cp = quorvant_ui::dialogs::comment_props;
namespace d = quorvant_ui::dialogs;

// One app and one draft serve all three tabs, while each tab is captured in a window of its own.
TEST(CommentPropsGl, ThreeTabsDraw) {
    QV_REQUIRE_CORPUS();
    const char* driver = std::getenv("QV_SHOT_DRIVER");
    ::setenv("SDL_VIDEODRIVER", driver ? driver : "offscreen", 1);
    auto app = std::make_shared<quorvant_ui::app::QuorvantApp>();
    const std::string bytes = quorvant_testkit::read_file(
        (quorvant_testkit::corpus_dir() / "pdfjs/annotation-square-circle.pdf").string());
    // The bytes are copied into a shared vector for the app. Stopping here on failure matters,
    // since the draft below is made from the opened document.
    ASSERT_TRUE(app->open_bytes_with_focus(
        "square.pdf", std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
        true));
    app->open_comment_props(0, 0);
    // Guards the dereferences that follow: the next line and each turn of the loop write through
    // this pointer.
    ASSERT_TRUE(app->comment_props_draft);
    // Set once before the loop, so all three tabs are drawn from a locked comment's properties.
    app->comment_props_draft->props.locked = true;

    const std::array<std::pair<cp::Tab, const char*>, 3> tabs{{
        {cp::Tab::Appearance, "/tmp/qv-comment-props-appearance.png"},
        {cp::Tab::General, "/tmp/qv-comment-props-general.png"},
        {cp::Tab::ReviewHistory, "/tmp/qv-comment-props-history.png"},
    }};
    for (const auto& [tab, file] : tabs) {
        SCOPED_TRACE(file);
        // The tab is chosen on the shared draft before the window opens, because the drawing
        // closure reads the draft afresh in every frame.
        app->comment_props_draft->tab = tab;
        // Made anew for each tab, so the fonts and the theme are installed again in each window; a
        // flag kept outside the loop would skip that after the first.
        auto installed = std::make_shared<bool>(false);
        tk::WindowOptions o;
        o.title = "Comment properties";
        o.inner_size = {560, tab == cp::Tab::Appearance ? 640.0f : 360.0f};
        o.vsync = false;
        auto shot = gltest::capture(o, [&](tk::Context&) {
            // Captures by value: the closure holds its own shares of app and installed, and so
            // keeps both alive for as long as it exists itself.
            return std::function<void(tk::Ui&)>([=](tk::Ui& ui) {
                tk::Context& ctx = ui.ctx();
                if (!*installed) {
                    ctx.set_label_painter(tk::make_text_label_painter(
                        ctx, std::make_shared<tk::text::Fonts>(
                                 quorvant_ui::theme::installed_font_definitions(0))));
                    quorvant_ui::theme::apply(ctx, false);
                    ctx.style_mut().animation_time = 0;
                    *installed = true;
                }
                const auto tokens = quorvant_ui::theme::Tokens::get(ctx);
                ui.painter().rect_filled(ui.max_rect(), {}, tokens.surface.color());
                const tk::Rect r = ui.max_rect();
                // Leaves 20 at each side of the 560 wide window, so the body gets a width of 520.
                ui.put(tk::Rect{{r.min.x + 20, r.min.y + 16}, {r.min.x + 540, r.max.y - 8}},
                       [&](tk::Ui& u) {
                           // Starts empty in every frame; the body and the footer are handed the
                           // same object, so what the body puts there reaches the footer within
                           // that frame.
                           d::Pending pending;
                           // With no active tab the body gets a null document.
                           const auto* doc =
                               app->active ? app->tab_document(*app->active) : nullptr;
                           // The gap and the footer are drawn only when the body returns true;
                           // otherwise the frame ends with the body alone.
                           if (cp::body(u, app->comment_props_draft.get(), doc, pending)) {
                               u.add_space(16);
                               d::dialog_footer(u, *app, quorvant_ui::state::DialogKind::CommentProps,
                                                pending);
                           }
                       });
            });
        });
        ASSERT_TRUE(shot) << shot.error().message();
        ASSERT_TRUE(shot->shot.rgba);
        if (std::getenv("QV_KEEP_SHOTS")) {
            auto png = tk::encode_png(shot->shot.width, shot->shot.height, *shot->shot.rgba);
            // A picture that can't be encoded is left out without failing the test, as the files
            // serve only for viewing.
            if (png)
                std::ofstream(file, std::ios::binary)
                    .write(reinterpret_cast<const char*>(png->data()),
                           static_cast<std::streamsize>(png->size()));
        }
        // Text was drawn over the surface: dark pixels of the title, tabs and rows.
        const auto& px = *shot->shot.rgba;
        // The theme is the light one for every tab, so looking for dark pixels is enough. The
        // limit is strict: (89, 89, 89) counts and (90, 90, 90) does not.
        std::size_t dark = 0;
        for (std::size_t i = 0; i + 3 < px.size(); i += 4)
            dark += px[i] < 90 && px[i + 1] < 90 && px[i + 2] < 90;
        EXPECT_GT(dark, 300u);
    }
}

}  // namespace

}  // namespace comment_props_shot_test
