// The driver options panel and three preview columns (one sheet of 2-up, a booklet side, a
// poster tile with its corner marks) in a real window on SDL's offscreen driver, light and dark,
// the page pictures planned by the preview and rendered by the real pool into a view's cache.
// The pictures go to QV_KEEP_SHOTS (a folder) for a person to look at; the pixels are checked
// for the rendered pages and the black marks.

#include "quorvant_print/sheets.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_render/page_rasteriser.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_ui/canvas/render_port.hpp"
#include "quorvant_ui/canvas/toolkit_textures.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/print_ui/body.hpp"

#include "gl_leak.hpp"
#include "gl_util.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace body_shot_test {

namespace {

namespace tk = quorvant_toolkit;
namespace body = quorvant_ui::workflows::print_ui::body;
namespace pd = quorvant_ui::workflows::print_ui::draft;
namespace cache = quorvant_ui::canvas::cache;
namespace sh = quorvant_print::sheets;

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// One preview column with its own view cache and inline pool.
struct Preview {
    // Each column keeps its own cache and grayscale state. The three columns show pages of the
    // same document at different scales, and in the dark run one of them in grey, so with a shared
    // cache one column's plan would drop another's previews.
    pd::PrintDraft d;
    std::vector<sh::Sheet> sheets;
    cache::RenderCache cache;
    std::unique_ptr<cache::PoolPort> port;
    bool gray = false;
    tk::Rect drawn; // the sheet as drawn in the last pass
};

struct Scene {
    Bytes bytes;
    std::vector<body::PageSize> sizes;
    std::vector<std::unique_ptr<Preview>> previews;
    pd::PrintDraft panel;
    // Made only once the window's context exists, and shared by all the columns.
    std::unique_ptr<cache::ToolkitTextures> sink;
    std::vector<tk::Rect> sheet_rects; // the drawn sheets, from the last finished pass

    void draw(tk::Ui& ui) {
        const tk::Vec2 o = ui.max_rect().min;
        ui.put({{o.x + 10, o.y + 10}, {o.x + 550, o.y + 510}}, [&](tk::Ui& col) {
            col.horizontal([&](tk::Ui& r) {
                // The chooser takes the label's response, so the label has to be laid out first.
                const tk::Response label = r.label("Printer:");
                body::printer_chooser(r, label, panel);
            });
            col.add_space(8);
            body::options_section(col, panel);
        });
        // Starts 20 points right of the options panel, which ends at 550. Each column then moves
        // on by its own width and the same gap.
        float x = o.x + 570;
        for (auto& p : previews) {
            // Plan, queue, collect and draw happen in this order within one pass, so a page
            // planned here can already show its picture in the column drawn below.
            const auto wanted =
                body::wanted_pages(p->sheets, sizes, p->d.preview_sheet,
                                   ui.ctx().pixels_per_point(), sink->max_texture_side());
            body::plan_renders(p->cache, *sink, p->gray, wanted, p->d.grayscale);
            // The exchange empties the plan for the next pass. The cache and the port must both be
            // given the same queue: the port renders from it and the cache matches the results
            // against it.
            const auto queue = std::exchange(p->cache.planned, {});
            p->cache.render_queue = queue;
            p->port->set_queue(queue);
            // There are two more calls than requests, so the results can be collected even if each
            // call takes only one. The clock stands at zero, so no time limit ends a call early.
            for (std::size_t i = 0; i < queue.size() + 2; ++i)
                p->cache.receive(*sink, *p->port, [] { return std::chrono::nanoseconds{0}; });
            const auto settings = p->d.settings(sizes.size(), {});
            ui.put({{x, o.y + 10}, {x + body::kColumnWidth, o.y + 510}}, [&](tk::Ui& col) {
                body::body(col, settings, p->sheets, sizes, p->d.unit, p->d.grayscale, p->d.mode,
                           p->d.preview_sheet,
                           [&](std::uint64_t page) { return body::page_texture(p->cache, page); });
            });
            x += body::kColumnWidth + 20;
        }
    }
};

Bytes read_bytes(const std::filesystem::path& p) {
    // A file that cannot be opened gives an empty buffer rather than an error; shoot() makes its
    // first check on the bytes when it inspects them.
    std::ifstream f(p, std::ios::binary);
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(f),
                                                             std::istreambuf_iterator<char>());
}

morvo_print::PrinterOption option(std::string key, std::string label, std::string group,
                                  std::vector<std::pair<std::string, std::string>> choices) {
    morvo_print::PrinterOption o;
    o.key = std::move(key);
    o.label = std::move(label);
    o.group = std::move(group);
    // The first choice is the default, so `choices` must not be empty. It has to be read before
    // the list is moved away in the next line.
    o.default_value = choices.front().first;
    o.choices = std::move(choices);
    return o;
}

void shoot(bool dark) {
    SCOPED_TRACE(dark ? "dark" : "light");
    // Shared because the set-up and draw callbacks hold it as well, while this function reads the
    // results from it after the capture.
    auto scene = std::make_shared<Scene>();
    scene->bytes = read_bytes(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf");
    auto info = quorvant_render::inspect::core::inspect(scene->bytes, std::nullopt);
    ASSERT_TRUE(info);
    for (const auto& p : info->pages)
        scene->sizes.emplace_back(p.size.first, p.size.second);

    // Turns a configured draft into sheets with the real settings and layout. The draft is
    // configured first because everything after it depends on its mode.
    auto add = [&](auto configure) {
        auto p = std::make_unique<Preview>();
        configure(p->d);
        p->cache.page_count = static_cast<std::uint32_t>(scene->sizes.size());
        const auto s = p->d.settings(scene->sizes.size(), {});
        ASSERT_TRUE(s) << s.error();
        auto laid = sh::layout(scene->sizes, *s);
        ASSERT_TRUE(laid);
        p->sheets = std::move(*laid);
        scene->previews.push_back(std::move(p));
    };
    add([](pd::PrintDraft& d) {
        d.mode = pd::PrintMode::Multiple;
        d.pages_per_sheet = 2;
        d.page_border = true;
    });
    add([](pd::PrintDraft& d) {
        d.mode = pd::PrintMode::Booklet;
        // Shows the second side of the booklet rather than the first.
        d.preview_sheet = 1;
    });
    add([&](pd::PrintDraft& d) {
        d.mode = pd::PrintMode::Poster;
        d.tile_scale = 200;
        d.cut_marks = true;
        // Only the dark run has a grey poster, so the two runs together cover colour and grey
        // previews.
        d.grayscale = dark;
    });

    auto& panel = scene->panel;
    panel.printers = {{"Lab", "Lab", true}, {"Office", "Front office", false}};
    panel.printer = "Office";
    panel.options_open = true;
    // The options are stored with the name of the printer they belong to, which matches the
    // printer chosen above.
    panel.options = std::pair{
        std::string("Office"),
        std::vector<morvo_print::PrinterOption>{
            option("Resolution", "Output Resolution", "General",
                   {{"300dpi", "300 DPI"}, {"600dpi", "600 DPI"}}),
            option("PDFVer", "PDF version", "General", {{"1.4", "1.4"}, {"1.5", "1.5"}}),
            option("Label", "Label outputfiles", "General",
                   {{"2", "Suffix all documents with job-id"},
                    {"1", "Prefix all documents with job-id"}}),
            option("InputSlot", "Media source", "Paper",
                   {{"Auto", "Automatic"}, {"Tray1", "Tray 1"}}),
            option("Staple", "Staple", "Finishing", {{"None", "None"}, {"TopLeft", "Top left"}}),
        }};
    // Differs from the default, the first choice "2", so the panel shows one option changed by the
    // user among others left at their defaults.
    panel.option_choices = {{"Label", "1"}};

    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    tk::WindowOptions o;
    o.title = "Print controls";
    o.inner_size = {1600, 520};
    o.vsync = false;
    auto shot = gltest::capture(
        o,
        [scene, dark](tk::Context& ctx) {
            // Runs once the context exists and before the first pass. draw() uses the sink and
            // every port without checking them, so all of them are made here.
            scene->sink = std::make_unique<cache::ToolkitTextures>(ctx);
            for (auto& p : scene->previews) {
                p->port = std::make_unique<cache::PoolPort>(
                    std::make_shared<quorvant_render::raster::pool::RenderPool>(
                        quorvant_render::raster::pool::RenderPool::with_mode(
                            quorvant_render::raster::make_page_rasteriser(scene->bytes, {}), 1,
                            true)));
            }
            return std::function<void(tk::Ui&)>(
                [scene, dark, installed = false](tk::Ui& ui) mutable {
                    // The interface's own fonts and theme, set in the first pass as the window's
                    // start-up sets them.
                    if (!installed) {
                        ui.ctx().set_label_painter(tk::make_text_label_painter(
                            ui.ctx(), std::make_shared<tk::text::Fonts>(
                                          quorvant_ui::theme::installed_font_definitions(0))));
                        quorvant_ui::theme::apply(ui.ctx(), dark);
                        // Without animations a state change shows at once, so the captured picture
                        // cannot catch one halfway.
                        ui.ctx().style_mut().animation_time = 0;
                        installed = true;
                    }
                    const auto t = quorvant_ui::theme::Tokens::get(ui.ctx());
                    ui.painter().rect_filled(ui.max_rect(), {}, t.surface.color());
                    scene->draw(ui);
                    // Cleared in every pass so that the list ends with one set of sheets. The tree
                    // is that of the last finished pass, so the bounds are one pass behind, which
                    // makes no difference once the layout stands still.
                    scene->sheet_rects.clear();
                    for (const auto& n : ui.ctx().last_access_tree().nodes())
                        if (n.role == tk::Role::Image && n.label.starts_with("Sheet "))
                            scene->sheet_rects.push_back(n.bounds);
                });
        },
        6);
    ASSERT_TRUE(shot) << shot.error().message();
    const auto& s = shot->shot;
    ASSERT_TRUE(s.rgba);
    // Writing the pictures is optional and has no effect on the result. The folder must already
    // exist, as the stream does not create it.
    if (const char* keep = std::getenv("QV_KEEP_SHOTS")) {
        if (auto png = tk::encode_png(s.width, s.height, *s.rgba)) {
            std::ofstream(std::string(keep) +
                              (dark ? "/print-controls-dark.png" : "/print-controls-light.png"),
                          std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()),
                       static_cast<std::streamsize>(png->size()));
        }
    }
    // Every column got its pictures from the pool.
    for (const auto& p : scene->previews)
        EXPECT_FALSE(p->cache.print_previews.empty());
    // The poster was added third. Its flag is written by plan_renders, so this shows that the
    // draft's grayscale reached the plan.
    EXPECT_EQ(scene->previews[2]->gray, dark);
    // Each sheet shows the ink of its rendered pages (and the poster its black marks).
    ASSERT_EQ(scene->sheet_rects.size(), 3u);
    for (const auto& r : scene->sheet_rects) {
        std::size_t ink = 0;
        // The two-pixel inset leaves out the sheet's edge, so an outline does not count as ink.
        // The bounds are used directly as pixel positions, which takes one pixel for each point.
        for (int y = static_cast<int>(r.min.y) + 2;
             y < static_cast<int>(r.max.y) - 2 && y < s.height; ++y)
            for (int x = static_cast<int>(r.min.x) + 2;
                 x < static_cast<int>(r.max.x) - 2 && x < s.width; ++x) {
                // Four bytes a pixel, row by row: x = 5, y = 10 in a picture 1600 wide starts at
                // byte (10 x 1600 + 5) x 4 = 64020.
                const std::size_t i =
                    (static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) +
                     static_cast<std::size_t>(x)) *
                    4;
                const auto& px = *s.rgba;
                // The darkest channel decides, so strong colours count as well as black: pure red
                // has a minimum of 0. White paper and the 245 grey of the numbered boxes stay well
                // above 160.
                if (std::min({px[i], px[i + 1], px[i + 2]}) < 160) ++ink;
            }
        EXPECT_GT(ink, 50u) << "sheet at " << r.min.x;
    }
    // The previews go first because their caches hold ids of textures that belong to the sink.
    scene->previews.clear();
    scene->sink.reset();
}

TEST(PrintControlsGl, PanelAndPreviewColumnsLightAndDark) {
    // Comes first, because shoot() reads its document from the corpus.
    QV_REQUIRE_CORPUS();
    ui_test::drew_with_gl = true;
    // Each call builds its own scene and window, so no cache, theme or texture carries over from
    // the light run to the dark one.
    shoot(false);
    shoot(true);
}

} // namespace

}  // namespace body_shot_test
