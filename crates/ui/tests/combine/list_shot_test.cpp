// The Combine list view in a real window (SDL's offscreen driver, or the X server named by
// DISPLAY when QV_SHOT_DRIVER=x11), light and dark, drawn with the interface's own fonts: the
// corpus set with a range error, the duplicate warnings and the locked file's "Unlock…" link,
// compared with the references beside this file. QV_UPDATE_REFERENCE rewrites them and
// QV_KEEP_SHOTS also writes the pictures to /tmp for a person to look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "gl_util.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/combine_ui/checks.hpp"
#include "quorvant_ui/workflows/combine_ui/table.hpp"

namespace list_shot_test {

namespace {

namespace tk = quorvant_toolkit;
namespace cu = quorvant_ui::workflows::combine_ui;
namespace files = cu::files;
namespace tbl = cu::table;

// Stages five entries, paints them with list_view in a captured window once per theme, and
// compares the pixels with a stored picture. File jobs run inline, so the entries are complete
// before the first frame. One application serves both themes, while the fonts and the theme are
// installed anew for each window. Every picture must hold enough red pixels; after that, a run
// that rewrites the references stops and any other run goes on to the comparison.
constexpr float kW = 1100, kH = 260;

// The cover picture is written into the caller's directory, which has to stay alive while the
// staging jobs read it.
std::unique_ptr<quorvant_ui::app::QuorvantApp> staged(quorvant_testkit::TempDir& dir) {
    quorvant_ui::app::FrameServices s;
    // Running the work on the spot makes staging synchronous, so one poll afterwards is enough and
    // no waiting loop is needed.
    s.run_file_job = [](std::function<void()> work) { work(); };
    auto app = std::make_unique<quorvant_ui::app::QuorvantApp>(std::move(s));
    // Renders page 1 at 20 dots per inch. With -singlefile pdftoppm adds no page number to the
    // name, so the output is cover.png, the path staged below.
    const auto png = quorvant_testkit::run_tool({"pdftoppm", "-png", "-r", "20", "-f", "1", "-l", "1", "-singlefile",
                                                 (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string(),
                                                 dir.file("cover")});
    EXPECT_EQ(png.exit_code, 0) << png.err;
    std::vector<files::Incoming> in;
    // The form is listed twice on purpose: the second copy gives the duplicate check something to
    // mark.
    for (const char* rel : {"pdfjs/tracemonkey.pdf", "qpdf/20-pages.pdf", "pdfjs/form_two_pages.pdf",
                            "pdfjs/form_two_pages.pdf"}) {
        files::Incoming f;
        f.read_from = (quorvant_testkit::corpus_dir() / rel).string();
        in.push_back(std::move(f));
    }
    files::Incoming image;
    image.read_from = dir.file("cover.png");
    in.push_back(std::move(image));
    app->stage_combine_with(std::move(in));
    app->poll_file_jobs(nullptr);
    // A fixed time long ago shows as a date, whenever the test runs.
    for (auto& f : app->combine_files) f.modified = files::FileTime{1704067200, 0};
    return app;
}

// Counts pixels whose red, green and blue each lie within the tolerance; alpha is ignored. The
// bytes are widened to int before subtracting, so 200 against 215 is a distance of 15 and does not
// wrap.
std::size_t count_near(const tk::Screenshot& s, std::array<int, 3> rgb, int tolerance) {
    std::size_t n = 0;
    const auto& px = *s.rgba;
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
        n += std::abs(px[i] - rgb[0]) <= tolerance && std::abs(px[i + 1] - rgb[1]) <= tolerance &&
             std::abs(px[i + 2] - rgb[2]) <= tolerance;
    }
    return n;
}

TEST(CombineListGl, TheStagedSetInBothThemes) {
    QV_REQUIRE_CORPUS();
    const char* driver = std::getenv("QV_SHOT_DRIVER");
    ::setenv("SDL_VIDEODRIVER", driver ? driver : "offscreen", 1);
    quorvant_testkit::TempDir dir;
    std::shared_ptr<quorvant_ui::app::QuorvantApp> app = staged(dir);
    // Fatal, because entries 0 and 2 are indexed right below.
    ASSERT_EQ(app->combine_files.size(), 5u);
    app->combine_files[0].range = "2-4, 20";  // past its 14 pages
    app->combine_tab.selected = {app->combine_files[2].id};

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Shared through a pointer because the frame callback captures by value and could not
        // change a plain bool. A new flag per theme makes the new window install its own fonts and
        // style.
        auto installed = std::make_shared<bool>(false);
        tk::WindowOptions o;
        o.title = "Combine list";
        o.inner_size = {kW, kH};
        o.vsync = false;
        auto shot = gltest::capture(o, [&](tk::Context&) {
            return std::function<void(tk::Ui&)>([=](tk::Ui& ui) {
                tk::Context& ctx = ui.ctx();
                // The context is first reachable inside a frame, so the setup happens there, once,
                // before anything is painted.
                if (!*installed) {
                    ctx.set_label_painter(tk::make_text_label_painter(
                        ctx, std::make_shared<tk::text::Fonts>(quorvant_ui::theme::installed_font_definitions(0))));
                    quorvant_ui::theme::apply(ctx, dark);
                    // Without animations the captured frame cannot fall in the middle of a
                    // transition.
                    ctx.style_mut().animation_time = 0;
                    *installed = true;
                }
                const auto tokens = quorvant_ui::theme::Tokens::get(ctx);
                ui.painter().rect_filled(ui.max_rect(), {}, tokens.panel.color());
                const auto ready = cu::checks::run(app->combine_tab, app->combine_files, true, cu::checks::Busy::None);
                // The duplicates may not be known, in which case an empty vector takes their
                // place.
                const std::vector<bool> dups = ready.duplicates ? *ready.duplicates : std::vector<bool>{};
                // Holds pointers into ready and dups, so both must outlive the list_view call
                // below.
                tbl::PerFile per{&ready.ranges, &ready.selected, &dups, &ready.renames};
                tbl::ListOut out;
                const tk::Rect r = ui.max_rect();
                ui.put(tk::Rect{{r.min.x + 12, r.min.y + 10}, {r.max.x - 12, r.max.y - 10}}, [&](tk::Ui& u) {
                    tbl::list_view(u, app->combine_files, app->combine_tab, app->combine_columns, per, out);
                });
            });
        }, 4);
        ASSERT_TRUE(shot) << shot.error().message();
        ASSERT_TRUE(shot->shot.rgba);
        const std::string name = std::string("list_") + (dark ? "dark" : "light") + ".png";
        if (std::getenv("QV_KEEP_SHOTS") || std::getenv("QV_UPDATE_REFERENCE")) {
            auto png = tk::encode_png(shot->shot.width, shot->shot.height, *shot->shot.rgba);
            ASSERT_TRUE(png);
            // The update variable wins when both are set: the picture then goes to the reference
            // and not to /tmp.
            const std::string to = std::getenv("QV_UPDATE_REFERENCE") ? std::string(QV_COMBINE_TEST_DIR) + "/" + name
                                                                       : "/tmp/qv-combine-" + name;
            std::ofstream(to, std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        }
        // The range error's red outline, count and message and the locked row's red icon show
        // in either theme; the rest is the reference's to check.
        EXPECT_GT(count_near(shot->shot, {215, 55, 63}, 12), 150u);
        // The reference was just written from this picture, so comparing the two would prove
        // nothing.
        if (std::getenv("QV_UPDATE_REFERENCE")) continue;
        int w = 0, h = 0;
        const auto ref = gltest::read_png_rgba(std::string(QV_COMBINE_TEST_DIR) + "/" + name, w, h);
        ASSERT_TRUE(ref) << name;
        // A pixel comparison means nothing between pictures of different sizes, so the dimensions
        // are settled first.
        ASSERT_EQ(w, shot->shot.width);
        ASSERT_EQ(h, shot->shot.height);
        const gltest::Diff d = gltest::compare(*shot->shot.rgba, *ref, 24);
        EXPECT_GE(d.within, 0.995) << "worst channel difference " << d.worst;
    }
}

}  // namespace

}  // namespace list_shot_test
