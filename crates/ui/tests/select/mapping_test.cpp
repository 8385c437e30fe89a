// The page-box mapping from a screen point to PDF user space: round trips through
// PageXform::user_rect under every view rotation and /Rotate, degenerate rectangles, and the
// peer rasteriser's pictures of a square at known user coordinates as the outside oracle.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "quorvant_render/page_renderer.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/canvas/page_input.hpp"

namespace mapping_test {

namespace {

namespace cv = quorvant_ui::canvas;
namespace ins = quorvant_render::inspect;
namespace tk = quorvant_toolkit;

constexpr std::uint16_t kTurns[] = {0, 90, 180, 270};

// A page whose box lies off the origin: x 100…400, y 200…600.
ins::PageInfo page_info(std::uint16_t rotate) {
    ins::PageInfo p;
    p.visible_box = {100, 200, 400, 600};
    p.rotation = rotate;
    const bool turned = rotate == 90 || rotate == 270;
    p.size = turned ? std::pair{400.0f, 300.0f} : std::pair{300.0f, 400.0f};
    return p;
}

// The page shown at `scale` screen points per point from (20, 40), turned by the view.
cv::xform::PageXform shown(const ins::PageInfo& p, std::uint16_t view, float scale) {
    cv::xform::PageXform xf;
    xf.view_size = {p.size.first, p.size.second};
    xf.rotation = view;
    float w = p.size.first * scale, h = p.size.second * scale;
    if (view == 90 || view == 270) std::swap(w, h);
    xf.screen = {{20, 40}, {20 + w, 40 + h}};
    return xf;
}

TEST(PageMap, ScreenToUserToScreenUnderEveryRotation) {
    for (std::uint16_t rotate : kTurns) {
        const std::vector<ins::PageInfo> pages{page_info(rotate)};
        for (std::uint16_t view : kTurns) {
            const auto xf = shown(pages[0], view, 1.5f);
            for (float ux : {100.0f, 123.5f, 250.0f, 399.0f}) {
                for (float uy : {200.0f, 333.25f, 598.0f}) {
                    const tk::Rect s = xf.user_rect(pages, 0, {ux, uy, ux, uy});
                    const auto back = cv::crop::to_user(xf, pages, 0, s.min);
                    ASSERT_TRUE(back);
                    EXPECT_NEAR((*back)[0], ux, 1e-3) << rotate << "/" << view;
                    EXPECT_NEAR((*back)[1], uy, 1e-3) << rotate << "/" << view;
                }
            }
        }
    }
}

TEST(PageMap, RotationsApplyViewFirstThenPage) {
    // View 90 over /Rotate 270: the screen's top-left corner is the page box's corner that both
    // turns bring there. Unturned, the top-left corner is (x0, y1).
    const std::vector<ins::PageInfo> pages{page_info(270)};
    const auto xf = shown(pages[0], 90, 1);
    const auto tl = cv::crop::to_user(xf, pages, 0, xf.screen.min);
    ASSERT_TRUE(tl);
    // 90 then 270 is a full turn: the corner is where it is on an unturned page.
    EXPECT_NEAR((*tl)[0], 100, 1e-3);
    EXPECT_NEAR((*tl)[1], 600, 1e-3);
}

TEST(PageMap, DegenerateRectanglesAndMissingPages) {
    const std::vector<ins::PageInfo> pages{page_info(0)};
    cv::xform::PageXform xf;
    xf.screen = {{50, 50}, {50, 50}};  // zero size on screen
    xf.view_size = {300, 400};
    const auto p = cv::crop::to_user(xf, pages, 0, {60, 70});
    ASSERT_TRUE(p);
    EXPECT_TRUE(std::isfinite((*p)[0]) && std::isfinite((*p)[1]));
    ins::PageInfo flat = page_info(0);
    flat.size = {0, 0};
    flat.visible_box = {5, 5, 5, 5};
    const std::vector<ins::PageInfo> flat_pages{flat};
    const auto q = cv::crop::to_user(shown(flat, 0, 1), flat_pages, 0, {30, 50});
    ASSERT_TRUE(q);
    EXPECT_TRUE(std::isfinite((*q)[0]) && std::isfinite((*q)[1]));
    EXPECT_FALSE(cv::crop::to_user(xf, pages, 1, {60, 70}));
}

// Four pages with /Rotate 0, 90, 180, 270 over the box of page_info, each filling the square
// x 150…190, y 250…300 in black.
std::string square_pdf() {
    std::vector<std::string> objs;
    objs.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objs.push_back("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>");
    for (int r : {0, 90, 180, 270})
        objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [100 200 400 600] /Rotate " +
                       std::to_string(r) + " /Contents 7 0 R >>");
    const std::string content = "0 g 150 250 40 50 re f";
    objs.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                   "\nendstream");
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objs.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

TEST(PageMap, InkOfThePeerRasteriserLandsInTheSquare) {
    if (!quorvant_testkit::tool_exists("mutool")) GTEST_SKIP() << "mutool missing";
    quorvant_testkit::TempDir dir;
    const std::string pdf = dir.path() + "/square.pdf";
    quorvant_testkit::write_file(pdf, square_pdf());
    int checked = 0;
    for (int index = 0; index < 4; ++index) {
        const std::vector<ins::PageInfo> pages{page_info(kTurns[index])};
        for (std::uint16_t view : kTurns) {
            const std::string png = dir.path() + "/p.png";
            const auto run = quorvant_testkit::run_tool(
                {"mutool", "draw", "-q", "-r", "72", "-R", std::to_string(view), "-o", png, pdf,
                 std::to_string(index + 1)});
            ASSERT_EQ(run.exit_code, 0) << run.err;
            const auto img = quorvant_render::raster::read_image(png);
            ASSERT_TRUE(img);
            // The image is the page turned by both rotations, one pixel per point.
            const auto xf = shown(pages[0], view, 1);
            ASSERT_NEAR(xf.screen.width(), static_cast<float>(img->width), 1.01f);
            ASSERT_NEAR(xf.screen.height(), static_cast<float>(img->height), 1.01f);
            cv::xform::PageXform at_image = xf;
            at_image.screen = {{0, 0}, {static_cast<float>(img->width), static_cast<float>(img->height)}};
            int ink = 0;
            for (std::uint32_t y = 0; y < img->height; ++y) {
                for (std::uint32_t x = 0; x < img->width; ++x) {
                    const std::uint8_t* px = &img->rgba[(static_cast<std::size_t>(y) * img->width + x) * 4];
                    if (px[0] > 128) continue;
                    ++ink;
                    const auto u = cv::crop::to_user(at_image, pages, 0, {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
                    ASSERT_TRUE(u);
                    EXPECT_TRUE((*u)[0] >= 149 && (*u)[0] <= 191 && (*u)[1] >= 249 && (*u)[1] <= 301)
                        << "/Rotate " << kTurns[index] << " view " << view << " pixel " << x << ","
                        << y << " -> " << (*u)[0] << "," << (*u)[1];
                    if (::testing::Test::HasFailure()) return;
                }
            }
            EXPECT_GT(ink, 40 * 50 * 9 / 10) << kTurns[index] << "/" << view;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 16);
}

}  // namespace

}  // namespace mapping_test
