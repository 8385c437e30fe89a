// The page column in a real window on SDL's offscreen driver, pages rendered by the real pool,
// each visible page region compared with `mutool draw` at the same scale and turn.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "canvas/view_fixtures.hpp"
#include "gl_util.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_render/page_rasteriser.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/pixels.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/page_tiles.hpp"
#include "quorvant_ui/canvas/render_port.hpp"
#include "quorvant_ui/canvas/toolkit_textures.hpp"

namespace screenshot_test {

namespace {

namespace tk = quorvant_toolkit;
namespace cv = quorvant_ui::canvas;
namespace ins = quorvant_render::inspect;
using quorvant_testkit::run_tool;

constexpr float kWidth = 1440, kHeight = 920;

struct Case {
    const char* file;
    std::uint32_t page;      // 0-based
    float zoom;
    std::uint16_t rotation;  // the view's
    double down;             // points of the page scrolled above the viewport
    float ppp = 1;           // device pixels per point
};

// One window: the column over the file, every want rendered by an inline pool during the pass
// that asked, so the third pass shows the finished pictures.
struct Column {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    ins::DocInfo info;
    cv::DocView view;
    cv::ColumnLayout layout;
    cv::ColumnFrame frame;
    cv::ColumnViewport viewport;
    std::unique_ptr<cv::cache::ToolkitTextures> sink;
    std::unique_ptr<cv::cache::PoolPort> port;
    std::optional<cv::xform::PageXform> placed;  // the case's page, as last painted
    std::uint32_t target = 0;

    void draw(tk::Ui& ui) {
        viewport.screen = ui.max_rect();
        viewport.max_x = 1e12;
        viewport.max_y = 1e12;
        frame.visible_rect = viewport.screen;
        frame.page_list.clear();
        for (std::uint32_t i = 0; i < layout.pages.size(); ++i) {
            const auto& r = layout.pages[i];
            if (r.y1 >= viewport.y - 400 && r.y0 <= viewport.y + double{kHeight} + 400) frame.page_list.push_back(i);
        }
        cv::PageOut out;
        const cv::ColumnDrawn drawn = cv::draw_pages(ui, viewport, view, frame, out, nullptr);
        for (const auto& [p, xf] : view.page_xforms) {
            if (p == target) placed = xf;
        }
        std::vector<quorvant_render::raster::RenderRequest> queue;
        for (const auto& w : drawn.wants) {
            quorvant_render::raster::RenderRequest r;
            r.page_index = w.page;
            r.scale = w.scale;
            r.scale_key = w.key;
            r.tile = w.tile;
            queue.push_back(r);
        }
        view.render.render_queue = queue;
        view.render.visible_pages.clear();
        view.render.visible_pages.insert(drawn.visible.begin(), drawn.visible.end());
        port->set_queue(queue);
        for (std::size_t i = 0; i < queue.size() + 2; ++i) {
            view.render.receive(*sink, *port, [] { return std::chrono::nanoseconds{0}; });
        }
    }
};

using Compared = quorvant_testkit::PixelMatch;

// Compares the screenshot's region starting at (sx, sy) with the reference from (rx, ry).
Compared compare(const tk::Screenshot& shot, int sx, int sy, const std::vector<std::uint8_t>& ref,
                 int rw, int rh, int rx, int ry, int w, int h) {
    return quorvant_testkit::match_region({shot.rgba->data(), shot.width, shot.height}, sx, sy,
                                          {ref.data(), rw, rh}, rx, ry, w, h);
}

std::shared_ptr<const std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(f),
                                                             std::istreambuf_iterator<char>());
}

// The opaque RGBA of a binary PPM ("P6", 8 bits a sample) as mutool writes it.
std::optional<std::vector<std::uint8_t>> read_ppm_rgba(const std::string& path, int& w, int& h) {
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(f >> magic >> w >> h >> maxval) || magic != "P6" || maxval != 255 || w <= 0 || h <= 0)
        return std::nullopt;
    f.get();  // the one white-space byte before the samples
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<std::uint8_t> rgb(n * 3);
    if (!f.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size())))
        return std::nullopt;
    std::vector<std::uint8_t> rgba(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        rgba[i * 4] = rgb[i * 3];
        rgba[i * 4 + 1] = rgb[i * 3 + 1];
        rgba[i * 4 + 2] = rgb[i * 3 + 2];
        rgba[i * 4 + 3] = 255;
    }
    return rgba;
}

void run_case(const Case& k) {
    SCOPED_TRACE(testing::Message() << k.file << " page " << k.page + 1 << " at " << k.zoom * 100
                                    << " % turned " << k.rotation << ", " << k.ppp
                                    << " pixels per point");
    const auto path = quorvant_testkit::corpus_dir() / k.file;
    auto col = std::make_shared<Column>();
    col->bytes = read_bytes(path);
    ASSERT_FALSE(col->bytes->empty());
    auto info = ins::core::inspect(col->bytes, std::nullopt);
    ASSERT_TRUE(info);
    col->info = *info;
    col->view = canvas_test::view(col->info);
    col->view.fit = cv::Fit::None;
    col->view.zoom = k.zoom;
    col->view.rotation = k.rotation;
    col->target = k.page;
    col->layout = cv::layout_column(col->view, col->info.pages, {kWidth, kHeight}, k.ppp);
    col->frame.layout_rects = col->layout.pages;
    col->frame.info = &col->info;
    col->frame.pixels_per_point = k.ppp;
    col->frame.render_scale = cv::cache::render_scale(k.zoom, k.ppp);
    col->frame.scale_key = cv::cache::scale_key(static_cast<double>(col->frame.render_scale));
    col->frame.layout_top = col->layout.content_shift;
    col->view.page_gaps = true;
    const cv::DRect& r = col->layout.pages[k.page];
    col->viewport.y = r.y0 - col->layout.content_shift + k.down;
    col->viewport.x = std::max(0.0, r.x0 - 10);

    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    tk::WindowOptions o;
    o.title = "Pages";
    o.inner_size = {kWidth * k.ppp, kHeight * k.ppp};
    o.vsync = false;
    const float ppp = k.ppp;
    auto shot = gltest::capture(o, [col, ppp](tk::Context& ctx) {
        ctx.set_zoom_factor(ppp);  // the window's pixels are `ppp` per point
        col->sink = std::make_unique<cv::cache::ToolkitTextures>(ctx);
        col->port = std::make_unique<cv::cache::PoolPort>(
            std::make_shared<quorvant_render::raster::pool::RenderPool>(
                quorvant_render::raster::pool::RenderPool::with_mode(
                    quorvant_render::raster::make_page_rasteriser(col->bytes, {}), 1, true)));
        return std::function<void(tk::Ui&)>([col](tk::Ui& ui) { col->draw(ui); });
    });
    ASSERT_TRUE(shot) << shot.error().message();
    const tk::Screenshot& s = shot->shot;
    ASSERT_TRUE(s.rgba);
    ASSERT_TRUE(col->placed);
    col->sink.reset();
    col->port.reset();

    // The peer at the same scale and turn.
    quorvant_testkit::TempDir tmp;
    // A PPM of the same RGB pixels as mutool's PNG: a page at four times its size and two
    // pixels a point runs to tens of megapixels, which the PNG's compression and its decoding
    // here only cost.
    const std::string ppm = tmp.file("page.ppm");
    const double dpi = 72.0 * static_cast<double>(col->frame.render_scale);
    std::vector<std::string> argv{"mutool", "draw", "-q", "-c", "rgb", "-r", std::to_string(dpi), "-o", ppm};
    if (k.rotation != 0) {
        argv.push_back("-R");
        argv.push_back(std::to_string(k.rotation));
    }
    argv.push_back(path.string());
    argv.push_back(std::to_string(k.page + 1));
    ASSERT_EQ(run_tool(argv).exit_code, 0);
    int rw = 0, rh = 0;
    auto ref = read_ppm_rgba(ppm, rw, rh);
    ASSERT_TRUE(ref);

    const tk::Rect page = col->placed->screen;
    const int px = static_cast<int>(std::lround(page.min.x * k.ppp));
    const int py = static_cast<int>(std::lround(page.min.y * k.ppp));
    // The visible part of the page in the window, less the outermost pixel on each side, which
    // the page's outline covers (the laid-out rectangle ends within the last pixel).
    const int x0 = std::max(px + 1, 0), y0 = std::max(py + 1, 0);
    const int x1 = std::min(s.width, px + rw - 1), y1 = std::min(s.height, py + rh - 1);
    ASSERT_GT(x1 - x0, 100);
    ASSERT_GT(y1 - y0, 40);
    const Compared c = compare(s, x0, y0, *ref, rw, rh, x0 - px, y0 - py, x1 - x0, y1 - y0);
    EXPECT_GE(c.within, 0.99) << "MAE " << c.mae;
    EXPECT_LE(c.mae, 2.0) << "within " << c.within;
    // No seams: every device row and column on a tile boundary passes the same test alone.
    const cv::tiles::Raster raster =
        cv::tiles::raster_size(col->frame.render_scale, col->placed->view_size.x, col->placed->view_size.y);
    if (cv::tiles::is_tiled(col->frame.render_scale, col->placed->view_size.x,
                            col->placed->view_size.y, 16384)) {
        const std::uint32_t t = cv::tiles::tile_size(col->frame.render_scale, raster, 16384);
        const bool side = k.rotation == 90;
        std::size_t lines = 0;
        for (std::uint32_t b = t; b < std::max(raster.width, raster.height); b += t) {
            // A raster column boundary (x = b) and row boundary (y = b), on screen.
            const int col_line = side ? py + static_cast<int>(b) : px + static_cast<int>(b);
            const int row_line = side ? px + static_cast<int>(raster.height) - static_cast<int>(b)
                                      : py + static_cast<int>(b);
            for (int d : {-1, 0}) {
                if (b < raster.width) {
                    const Compared line = side ? compare(s, x0, col_line + d, *ref, rw, rh, x0 - px, col_line + d - py, x1 - x0, 1)
                                            : compare(s, col_line + d, y0, *ref, rw, rh, col_line + d - px, y0 - py, 1, y1 - y0);
                    if (line.pixels > 0) {
                        ++lines;
                        EXPECT_GE(line.within, 0.99) << "tile column boundary " << b << " MAE " << line.mae;
                        EXPECT_LE(line.mae, 2.0) << "tile column boundary " << b;
                    }
                }
                if (b < raster.height) {
                    const Compared line = side ? compare(s, row_line + d, y0, *ref, rw, rh, row_line + d - px, y0 - py, 1, y1 - y0)
                                            : compare(s, x0, row_line + d, *ref, rw, rh, x0 - px, row_line + d - py, x1 - x0, 1);
                    if (line.pixels > 0) {
                        ++lines;
                        EXPECT_GE(line.within, 0.99) << "tile row boundary " << b << " MAE " << line.mae;
                        EXPECT_LE(line.mae, 2.0) << "tile row boundary " << b;
                    }
                }
            }
        }
        EXPECT_GT(lines, 0u);
    }
    if (std::getenv("QV_KEEP_SHOTS")) {
        const std::string name = std::string("/tmp/qv-column-") + std::filesystem::path(k.file).stem().string() + "-" + std::to_string(k.page) + "-" +
                                 std::to_string(static_cast<int>(k.zoom * 100)) + "-" + std::to_string(k.rotation) + "-" +
                                 std::to_string(static_cast<int>(k.ppp)) + "x.png";
        auto encoded = tk::encode_png(s.width, s.height, *s.rgba);
        if (encoded) std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(encoded->data()), static_cast<std::streamsize>(encoded->size()));
        std::filesystem::copy_file(ppm, name + ".ref.ppm", std::filesystem::copy_options::overwrite_existing);
        std::printf("%s: page at %d,%d size %g x %g, reference %d x %d\n", name.c_str(), px, py,
                    static_cast<double>(page.width()), static_cast<double>(page.height()), rw, rh);
    }
}

TEST(ColumnScreenshot, PagesMatchMutoolAtTheirScaleAndTurn) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("mutool")) {
        if (std::getenv("CI")) FAIL() << "mutool is missing";
        GTEST_SKIP() << "mutool is missing";
    }
    const Case cases[] = {
        {"pdfjs/tracemonkey.pdf", 0, 1.0f, 0, 0},
        {"pdfjs/issue6019.pdf", 0, 1.0f, 0, 0},
        {"pdfjs/issue5747.pdf", 0, 1.0f, 0, 0},
        {"pdfjs/tracemonkey.pdf", 0, 1.0f, 90, 0},
        {"perf/pdf-spec-1-100.pdf", 0, 1.0f, 0, 0},
        {"pdfjs/tracemonkey.pdf", 1, 1.7185f, 0, 0},  // about fit width: a fractional scale
        {"perf/pdf-spec-1-100.pdf", 9, 4.0f, 0, 200},  // tiled
        {"perf/pdf-spec-1-100.pdf", 20, 4.0f, 90, 300},  // tiled and turned
    };
    for (const Case& k : cases) run_case(k);
}

// The same pages on a window of two device pixels per point (2,880 × 1,840 pixels): every
// texture and tile is drawn texel for device pixel at twice the scale.
TEST(ColumnScreenshot, PagesMatchMutoolAtTwoPixelsPerPoint) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("mutool")) {
        if (std::getenv("CI")) FAIL() << "mutool is missing";
        GTEST_SKIP() << "mutool is missing";
    }
    const Case cases[] = {
        {"pdfjs/tracemonkey.pdf", 0, 1.0f, 0, 0, 2},
        {"pdfjs/issue6019.pdf", 0, 1.0f, 0, 0, 2},
        {"pdfjs/issue5747.pdf", 0, 1.0f, 0, 0, 2},
        {"pdfjs/tracemonkey.pdf", 0, 1.0f, 90, 0, 2},
        {"perf/pdf-spec-1-100.pdf", 0, 1.0f, 0, 0, 2},
        {"pdfjs/tracemonkey.pdf", 1, 1.7185f, 0, 0, 2},
        {"perf/pdf-spec-1-100.pdf", 9, 4.0f, 0, 200, 2},   // tiled
        {"perf/pdf-spec-1-100.pdf", 20, 4.0f, 90, 300, 2},  // tiled and turned
    };
    for (const Case& k : cases) run_case(k);
}

}  // namespace

}  // namespace screenshot_test
