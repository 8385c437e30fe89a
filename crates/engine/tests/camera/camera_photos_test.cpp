// The camera functions on realistic pictures: corpus pages rendered by pdftoppm and laid into
// dark, noisy photos in perspective by ImageMagick, so that the known corners come from a peer's
// geometry rather than from this code's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "camera/camera_pictures.hpp"
#include "quorvant_engine/camera.hpp"
#include "quorvant_engine/camera_clean.hpp"
#include "quorvant_engine/camera_edges.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace camera_photos_test {
namespace {

using camera_pictures::distance;
using camera_pictures::Picture;
using camera_pictures::read_pnm;
using quorvant_geom::perspective::Point;
using quorvant_geom::perspective::Quad;
using quorvant_testkit::run_tool;
using quorvant_testkit::TempDir;

constexpr std::uint32_t kPhotoW = 1200, kPhotoH = 900;

struct PageSource {
    const char* file;  // in the corpus
    int page;
};
const PageSource kPages[] = {
    {"pdfjs/tracemonkey.pdf", 1},  {"pdfjs/tracemonkey.pdf", 4},  {"pdfjs/tracemonkey.pdf", 9},
    {"perf/pdf-spec-1-100.pdf", 1}, {"perf/pdf-spec-1-100.pdf", 12}, {"perf/pdf-spec-1-100.pdf", 40},
};

std::string render_page(const TempDir& dir, const PageSource& src, int index) {
    const std::string stem = dir.file("page" + std::to_string(index));
    const std::string pdf = (quorvant_testkit::corpus_dir() / src.file).string();
    const auto r = run_tool({"pdftoppm", "-r", "100", "-f", std::to_string(src.page), "-l",
                             std::to_string(src.page), "-png", "-singlefile", pdf, stem});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return stem + ".png";
}

std::optional<Picture> picture_size(const std::string& png) {
    const auto r = run_tool({"identify", "-format", "%w %h", png});
    if (r.exit_code != 0) return std::nullopt;
    Picture p;
    p.width = static_cast<std::uint32_t>(std::stoul(r.out));
    p.height = static_cast<std::uint32_t>(std::stoul(r.out.substr(r.out.find(' ') + 1)));
    return p;
}

// One photo: which page, whether it lies sideways, and where its corners fall.
struct Shot {
    std::size_t page = 0;
    bool sideways = false;  // the page turned a quarter clockwise before it is laid down
    Quad corners;           // of the (possibly turned) page's top-left, top-right, ... corner
    double coverage = 0;
};

double area(const Quad& q) {
    double s = 0;
    for (std::size_t k = 0; k < 4; ++k) s += q[k].x * q[(k + 1) % 4].y - q[(k + 1) % 4].x * q[k].y;
    return std::fabs(s) / 2;
}

// Turns of up to 15 degrees either way, each corner pushed by up to 6 % of the sheet's size for
// perspective, covering 30-80 % of the photo and at least 10 pixels inside it. Drawn from a
// fixed seed until every constraint holds.
Shot make_shot(std::mt19937& rng, const std::vector<Picture>& pages) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (;;) {
        Shot s;
        s.page = rng() % pages.size();
        s.sideways = unit(rng) < 0.5;
        const double page_w = pages[s.page].width, page_h = pages[s.page].height;
        const double w = s.sideways ? page_h : page_w, h = s.sideways ? page_w : page_h;
        const double cover = 0.30 + 0.50 * unit(rng);
        const double turn = (unit(rng) * 30.0 - 15.0) * std::acos(-1.0) / 180.0;
        const double scale = std::sqrt(cover * kPhotoW * kPhotoH / (w * h));
        const double cx = kPhotoW / 2.0 + (unit(rng) - 0.5) * 120, cy = kPhotoH / 2.0 + (unit(rng) - 0.5) * 90;
        const Point base[4] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
        bool fits = true;
        for (std::size_t k = 0; k < 4; ++k) {
            const double px = base[k].x * scale * (1 + 0.12 * (unit(rng) - 0.5));
            const double py = base[k].y * scale * (1 + 0.12 * (unit(rng) - 0.5));
            s.corners[k] = {cx + px * std::cos(turn) - py * std::sin(turn),
                            cy + px * std::sin(turn) + py * std::cos(turn)};
            fits = fits && s.corners[k].x >= 10 && s.corners[k].x <= kPhotoW - 10 &&
                   s.corners[k].y >= 10 && s.corners[k].y <= kPhotoH - 10;
        }
        s.coverage = area(s.corners) / (kPhotoW * kPhotoH);
        if (fits && s.coverage >= 0.30 && s.coverage <= 0.80) return s;
    }
}

std::string fmt(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// ImageMagick lays the page into a dark, noisy photo; its perspective distortion places the
// page's edges at the given corners, in the same pixel-edge coordinates as ours.
std::optional<Picture> take_photo(const TempDir& dir, const std::string& page_png, double page_w,
                                  double page_h, const Shot& s, int seed, const std::string& name) {
    std::string points;
    const Point src[4] = {{0, 0}, {page_w, 0}, {page_w, page_h}, {0, page_h}};
    for (std::size_t k = 0; k < 4; ++k) {
        points += fmt(src[k].x) + "," + fmt(src[k].y) + " " + fmt(s.corners[k].x) + "," +
                  fmt(s.corners[k].y) + " ";
    }
    const std::string out = dir.file(name + ".ppm");
    const auto r = run_tool({"convert", "-size", "1200x900", "xc:gray(38)", "-seed",
                             std::to_string(seed), "-attenuate", "0.6", "+noise", "Gaussian",
                             "(", page_png, "-alpha", "set", "-virtual-pixel", "transparent",
                             "-define", "distort:viewport=1200x900+0+0", "-distort",
                             "Perspective", points, ")", "-compose", "over", "-composite",
                             "-alpha", "off", "-depth", "8", out});
    if (r.exit_code != 0) {
        ADD_FAILURE() << r.err;
        return std::nullopt;
    }
    return read_pnm(out);
}

// ImageMagick's RMSE of two pictures with a 2-pixel border left out, normalised to 0...1.
double rmse(const TempDir& dir, const std::string& a, const std::string& b) {
    const std::string sa = dir.file("rmse_a.ppm"), sb = dir.file("rmse_b.ppm");
    EXPECT_EQ(run_tool({"convert", a, "-shave", "2x2", "-depth", "8", sa}).exit_code, 0);
    EXPECT_EQ(run_tool({"convert", b, "-shave", "2x2", "-depth", "8", sb}).exit_code, 0);
    const auto r = run_tool({"compare", "-metric", "RMSE", sa, sb, "null:"});
    const auto open = r.err.find('('), close = r.err.find(')');
    if (open == std::string::npos || close == std::string::npos) {
        ADD_FAILURE() << "compare said: " << r.err;
        return 1.0;
    }
    return std::stod(r.err.substr(open + 1, close - open - 1));
}

TEST(CameraPhotos, CornersAreFoundAndTheSheetUnwarps) {
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(quorvant_testkit::tool_exists("convert"));
    ASSERT_TRUE(quorvant_testkit::tool_exists("pdftoppm"));
    TempDir dir;
    std::vector<std::string> pages, turned;
    std::vector<Picture> sizes;
    for (std::size_t i = 0; i < std::size(kPages); ++i) {
        pages.push_back(render_page(dir, kPages[i], static_cast<int>(i)));
        const auto size = picture_size(pages.back());
        ASSERT_TRUE(size.has_value());
        sizes.push_back(*size);
        turned.push_back(dir.file("turned" + std::to_string(i) + ".png"));
        ASSERT_EQ(run_tool({"convert", pages.back(), "-rotate", "90", turned.back()}).exit_code, 0);
    }

    std::mt19937 rng(2471);
    int found = 0;
    std::vector<double> errors;
    for (int n = 0; n < 20; ++n) {
        SCOPED_TRACE("photo " + std::to_string(n));
        const Shot s = make_shot(rng, sizes);
        const Picture& page = sizes[s.page];
        const double w = s.sideways ? page.height : page.width;
        const double h = s.sideways ? page.width : page.height;
        const std::string& src = s.sideways ? turned[s.page] : pages[s.page];
        const auto photo = take_photo(dir, src, w, h, s, 100 + n, "photo" + std::to_string(n));
        ASSERT_TRUE(photo.has_value());
        const Picture rgba = camera_pictures::to_rgba(*photo);

        const auto corners = quorvant_engine::camera_edges::detect_document(rgba.pixels, kPhotoW, kPhotoH);
        double worst = 1e9;
        if (corners) {
            worst = 0;
            for (std::size_t k = 0; k < 4; ++k) worst = std::max(worst, distance((*corners)[k], s.corners[k]));
        }
        errors.push_back(worst);
        if (worst <= 6.0) ++found;

        // Warped back with its known corners, the sheet is the page at the warp's size.
        const auto flat = quorvant_engine::camera::warp(rgba.pixels, kPhotoW, kPhotoH, s.corners);
        ASSERT_TRUE(flat.has_value()) << flat.error();
        const std::string flat_ppm = dir.file("flat.ppm"), ref = dir.file("ref.ppm");
        camera_pictures::write_ppm(flat_ppm, flat->width, flat->height, flat->pixels);
        // The reference is resized with a smooth (B-spline) filter: the photo holds the page at
        // its own, lower resolution, and a sharp filter's extra contrast on dense text would be
        // detail that no resampling of the photo can give back. A pixel's misplacement still
        // triples the error.
        ASSERT_EQ(run_tool({"convert", src, "-filter", "Cubic", "-resize",
                            std::to_string(flat->width) + "x" + std::to_string(flat->height) + "!",
                            "-depth", "8", ref})
                      .exit_code,
                  0);
        const double e = rmse(dir, flat_ppm, ref);
        EXPECT_LE(e, 0.03) << "coverage " << s.coverage << " sideways " << s.sideways;
        std::printf("photo %2d: page %zu%s, coverage %.2f, corner error %.2f px, unwarp RMSE %.4f\n", n,
                    s.page, s.sideways ? " sideways" : "", s.coverage, worst, e);
    }
    EXPECT_GE(found, 18);
}

// A page render under a lighting gradient from 0.6 at the top-left corner to 1.0 at the
// bottom-right.
TEST(CameraPhotos, CleanUpWhitensUnevenlyLitPaper) {
    QV_REQUIRE_CORPUS();
    TempDir dir;
    const std::string png = render_page(dir, kPages[0], 0);
    const std::string ppm = dir.file("page.ppm");
    ASSERT_EQ(run_tool({"convert", png, "-alpha", "off", "-depth", "8", ppm}).exit_code, 0);
    const auto page = read_pnm(ppm);
    ASSERT_TRUE(page.has_value());
    const Picture render = camera_pictures::to_rgb(*page);
    const std::uint32_t w = render.width, h = render.height;
    std::vector<std::uint8_t> lit(render.pixels.size());
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const double t = (static_cast<double>(x) / (w - 1) + static_cast<double>(y) / (h - 1)) / 2;
            const double f = 0.6 + 0.4 * t;
            for (std::size_t k = 0; k < 3; ++k) {
                const std::size_t i = (std::size_t{y} * w + x) * 3 + k;
                lit[i] = static_cast<std::uint8_t>(std::lround(render.pixels[i] * f));
            }
        }
    }
    namespace cc = quorvant_engine::camera_clean;
    const auto colour = cc::apply(lit, w, h, cc::CleanMode::Colour, 50);
    ASSERT_TRUE(colour.has_value());
    ASSERT_EQ(colour->pixels.size(), lit.size());
    std::size_t paper = 0, white = 0, ink = 0, dark = 0;
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
        const std::uint8_t* r = render.pixels.data() + i * 3;
        const std::uint8_t* c = colour->pixels.data() + i * 3;
        if (r[0] >= 250 && r[1] >= 250 && r[2] >= 250) {
            ++paper;
            white += c[0] >= 250 && c[1] >= 250 && c[2] >= 250;
        }
        if (r[0] < 100 && r[1] < 100 && r[2] < 100) {
            ++ink;
            dark += c[0] < 128 && c[1] < 128 && c[2] < 128;
        }
    }
    ASSERT_GT(paper, std::size_t{w} * h / 2);
    ASSERT_GT(ink, 1000u);
    EXPECT_GE(static_cast<double>(white) / static_cast<double>(paper), 0.99);
    EXPECT_EQ(dark, ink);

    const auto grey = cc::apply(lit, w, h, cc::CleanMode::Greyscale, 50);
    ASSERT_TRUE(grey.has_value());
    ASSERT_EQ(grey->pixels.size(), std::size_t{w} * h);
    for (std::size_t i = 0; i < grey->pixels.size(); ++i) {
        const std::uint8_t* c = colour->pixels.data() + i * 3;
        ASSERT_EQ(grey->pixels[i], (299 * c[0] + 587 * c[1] + 114 * c[2]) / 1000) << i;
    }
    const auto bw = cc::apply(lit, w, h, cc::CleanMode::BlackAndWhite, 50);
    ASSERT_TRUE(bw.has_value());
    std::size_t black = 0;
    for (const std::uint8_t v : bw->pixels) {
        ASSERT_TRUE(v == 0 || v == 255);
        black += v == 0;
    }
    // The text is still there.
    EXPECT_GT(black, ink / 2);
}

}  // namespace
}  // namespace camera_photos_test
