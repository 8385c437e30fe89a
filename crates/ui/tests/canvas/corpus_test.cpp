// Our page geometry against the peer rasteriser's pictures of corpus files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "peer_pages.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_ui/canvas/fit_visible.hpp"
#include "view_fixtures.hpp"

namespace corpus_test {

using namespace canvas_test;
using quorvant_render::raster::read_image;
using quorvant_testkit::run_tool;
using quorvant_testkit::TempDir;
using quorvant_toolkit::Rect;

namespace {

// Lists every annotation (page, rectangle, flags) and writes a copy without any /Annots.
constexpr const char* kStripScript = R"(
var doc = new PDFDocument(scriptArgs[0]);
for (var i = 0; i < doc.countPages(); ++i) {
  var p = doc.findPage(i);
  var annots = p.get("Annots");
  if (annots && annots.isArray()) {
    for (var k = 0; k < annots.length; ++k) {
      var a = annots.get(k);
      var r = a.get("Rect");
      var f = a.get("F");
      if (r && r.isArray() && r.length == 4)
        print("A " + i + " " + r.get(0) + " " + r.get(1) + " " + r.get(2) + " " + r.get(3) + " " +
              ((f && f.isNumber()) ? f.valueOf() : 0));
    }
  }
  p.delete("Annots");
}
doc.save(scriptArgs[1]);
)";

// One line of the script's output: the page counted from 0, the /Rect in the page's user space
// with its corners put in order, and the /F flags, 0 where the annotation has none.
struct Annot {
    std::size_t page;
    ins::Rect rect;
    int flags;
};

void require_tool(const char* name) {
    if (quorvant_testkit::tool_exists(name)) return;
    // With CI set in the environment a missing tool counts as a failure, so the comparison cannot
    // drop out there unnoticed. Elsewhere it is reported as a skip.
    if (std::getenv("CI")) FAIL() << name << " missing";
    GTEST_SKIP() << name << " missing";
}

// Every pixel in which a page with annotations differs from the same page without them lies
// within one pixel of the screen rectangle user_rect gives one of them, at 96 dpi and view
// rotations 0 and 90. Counts the pages compared and the combined turns seen.
void check_annotation_pixels(const std::string& rel, std::size_t& pages_checked,
                             std::set<std::uint16_t>& rotations_checked) {
    SCOPED_TRACE(rel);
    const std::string file = (quorvant_testkit::corpus_dir() / rel).string();
    TempDir dir;
    quorvant_testkit::write_file(dir.file("strip.js"), kStripScript);
    // One run does both jobs: the list of annotations goes to standard output, and the copy
    // without them is saved as bare.pdf, which is drawn below.
    const auto listed = run_tool({"mutool", "run", dir.file("strip.js"), file, dir.file("bare.pdf")});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    std::vector<Annot> annots;
    std::istringstream lines(listed.out);
    // Each record starts with a tag, and the loop ends when no further tag can be read.
    for (std::string tag; lines >> tag;) {
        Annot a{};
        double x0, y0, x1, y1;
        lines >> a.page >> x0 >> y0 >> x1 >> y1 >> a.flags;
        // A PDF rectangle may name any two opposite corners, so they are sorted here: 100 200 50
        // 80 becomes 50 80 100 200.
        a.rect = {static_cast<float>(std::min(x0, x1)), static_cast<float>(std::min(y0, y1)),
                  static_cast<float>(std::max(x0, x1)), static_cast<float>(std::max(y0, y1))};
        annots.push_back(a);
    }
    const auto pages = peer_pages(file);
    ASSERT_FALSE(pages.empty());

    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::vector<ins::Rect> rects;
        bool upright = false;
        for (const Annot& a : annots) {
            if (a.page != p) continue;
            if (a.flags & 16) upright = true;  // kept upright on a turned page: not ours to place
            rects.push_back(a.rect);
        }
        // One upright annotation rules out the whole page, because the pixels it changes could not
        // be told apart from those of the others. A page without annotations has nothing to
        // compare.
        if (rects.empty() || upright) continue;
        for (int vr : {0, 90}) {
            SCOPED_TRACE(testing::Message() << "page " << p + 1 << " /Rotate " << pages[p].rotation
                                            << " view " << vr);
            // The tool counts pages from 1, the loop from 0.
            const std::string page_no = std::to_string(p + 1), rot = std::to_string(vr);
            // PPMs of the pixels a PNG would hold: the pictures are only compared here, and
            // compressing and inflating them cost more than drawing them.
            const auto a = run_tool({"mutool", "draw", "-q", "-c", "rgb", "-r", "96", "-R", rot, "-o",
                                     dir.file("a.ppm"), file, page_no});
            // The options match those of the first picture, so only the annotations can make the
            // two differ. Both file names are used again on each pass, which works because the
            // pictures are read before the next drawing.
            const auto b = run_tool({"mutool", "draw", "-q", "-c", "rgb", "-r", "96", "-R", rot, "-o",
                                     dir.file("b.ppm"), dir.file("bare.pdf"), page_no});
            ASSERT_EQ(a.exit_code, 0) << a.err;
            ASSERT_EQ(b.exit_code, 0) << b.err;
            const auto with = read_image(dir.file("a.ppm"));
            const auto without = read_image(dir.file("b.ppm"));
            ASSERT_TRUE(with && without);
            // The loops below use one width, height and byte offset for both pictures, so their
            // sizes must be equal before any pixel is read.
            ASSERT_EQ(with->width, without->width);
            ASSERT_EQ(with->height, without->height);

            cv::xform::PageXform x;
            x.view_size = {pages[p].size.first, pages[p].size.second};
            x.rotation = static_cast<std::uint16_t>(vr);
            // The page's screen rectangle is the picture itself with its corner at 0,0, so
            // user_rect answers in picture pixels and can be compared with px and y directly.
            x.screen = {{0, 0}, {static_cast<float>(with->width), static_cast<float>(with->height)}};
            std::vector<Rect> shown;
            for (const auto& r : rects) shown.push_back(x.user_rect(pages, p, r));

            std::size_t differing = 0, outside = 0;
            for (std::uint32_t y = 0; y < with->height; ++y) {
                // Widened before multiplying, so that the offset is not computed in 32 bits. The
                // decoded picture has four bytes per pixel, although the PPM holds three.
                const std::size_t row = static_cast<std::size_t>(y) * with->width * 4;
                // Most rows hold no comment: one comparison passes them.
                if (std::memcmp(with->rgba.data() + row, without->rgba.data() + row,
                                std::size_t{with->width} * 4) == 0)
                    continue;
                for (std::uint32_t px = 0; px < with->width; ++px) {
                    const std::size_t i = row + std::size_t{px} * 4;
                    if (std::memcmp(with->rgba.data() + i, without->rgba.data() + i, 4) == 0) continue;
                    ++differing;
                    const float fx = static_cast<float>(px), fy = static_cast<float>(y);
                    // The pixel covers px to px + 1 and the rectangle is grown by one on each
                    // side. For a rectangle from 10.5 to 20, pixels 9 to 21 count as inside.
                    const bool inside = std::any_of(shown.begin(), shown.end(), [&](const Rect& r) {
                        return fx + 1 >= r.min.x - 1 && fx <= r.max.x + 1 && fy + 1 >= r.min.y - 1 &&
                               fy <= r.max.y + 1;
                    });
                    // The first three strays are reported with their position and the rest are
                    // only counted, so a badly misplaced rectangle does not flood the log. The
                    // count goes up only for pixels outside, since && stops before it otherwise.
                    if (!inside && outside++ < 3)
                        ADD_FAILURE() << "pixel " << px << "," << y << " changed outside every rectangle";
                }
            }
            EXPECT_EQ(outside, 0u);
            // A page counts only if its annotations changed at least one pixel, and once for each
            // view rotation, so one page can add two. The turn is the page's own plus the view's:
            // 270 and 90 give 0.
            if (differing > 0) {
                ++pages_checked;
                rotations_checked.insert(static_cast<std::uint16_t>((pages[p].rotation + vr) % 360));
            }
        }
    }
}

}  // namespace

TEST(CorpusGeometry, UserRectCoversEveryAnnotationPixel) {
    QV_REQUIRE_CORPUS();
    require_tool("mutool");
    // The corpus files with annotations on turned pages (/Rotate 0, 90, 180 and 270).
    std::size_t pages_checked = 0;
    // Both totals run on across the two files, so the files together have to supply the pages and
    // turns asked for below.
    std::set<std::uint16_t> rotations_checked;
    for (const char* rel : {"qpdf/overlay-copy-annotations.pdf", "qpdf/overlay-copy-annotations-p6.pdf"})
        check_annotation_pixels(rel, pages_checked, rotations_checked);
    // Guards against a pass that compared nothing, as when the annotations draw no pixels.
    EXPECT_GT(pages_checked, 5u);
    EXPECT_EQ(rotations_checked.size(), 4u);  // every combined turn was seen
}

namespace {

// The origin is the top left corner, and x1 and y1 are the edges just past the last inked column
// and row.
struct InkBox {
    double x0, y0, x1, y1;  // fractions of the picture
};

std::optional<InkBox> ink_box(const quorvant_render::raster::Image& img) {
    // The box starts inside out, so the first inked pixel sets all four sides.
    std::uint32_t x0 = img.width, y0 = img.height, x1 = 0, y1 = 0;
    for (std::uint32_t y = 0; y < img.height; ++y) {
        for (std::uint32_t x = 0; x < img.width; ++x) {
            const std::uint8_t* px = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
            // Ink is a pixel that is not nearly transparent and has at least one channel below
            // 240. Near-white such as 250 250 250 passes for paper, while 250 250 230 is ink
            // because of its blue.
            if (px[3] > 16 && (px[0] < 240 || px[1] < 240 || px[2] < 240)) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
            }
        }
    }
    // Any inked pixel makes x1 at least 1, so 0 means that none was found. In a picture 800 wide,
    // ink in columns 200 to 399 gives 0.25 and 0.5.
    if (x1 == 0) return std::nullopt;
    const double w = img.width, h = img.height;
    return InkBox{x0 / w, y0 / h, x1 / w, y1 / h};
}

std::shared_ptr<const std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // vector, not a null pointer.
    std::ifstream in(path, std::ios::binary);
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
}

}  // namespace

TEST(CorpusGeometry, FitVisibleAnchorsThePeersInkBox) {
    QV_REQUIRE_CORPUS();
    require_tool("mutool");
    TempDir dir;
    int compared = 0;
    for (const auto& f : quorvant_testkit::corpus_files()) {
        // The count covers files that were really compared, so those passed over below do not use
        // up the 20.
        if (compared == 20) break;
        if (!f.password.empty() || f.has_feature("damaged") || f.has_feature("enc:") || f.bytes > 4'000'000)
            continue;
        SCOPED_TRACE(f.rel);
        const auto drawn = run_tool({"mutool", "draw", "-q", "-w", "800", "-h", "800", "-o",
                                     dir.file("peer.png"), f.path.string(), "1"});
        // This comes before the picture is read, since peer.png may still hold the page of an
        // earlier file.
        if (drawn.exit_code != 0) continue;
        const auto img = read_image(dir.file("peer.png"));
        if (!img) continue;
        const auto peer = ink_box(*img);
        const auto pages = peer_pages(f.path.string());
        if (pages.empty()) continue;

        auto v = view(doc(pages.size()));
        v.fit = cv::Fit::None;
        v.viewport = {{0, 0}, {1000, 800}};
        // The first page stands at its own size, one screen point to each unit, and the expected
        // zoom below is worked out from this width.
        const Rect on_screen{{100, 28}, {100 + pages[0].size.first, 28 + pages[0].size.second}};
        v.placed = {{0, on_screen}};
        const auto done = cv::fit_visible(v, read_bytes(f.path), std::nullopt, pages);
        ASSERT_TRUE(done) << done.error();
        // Counted before the branch for blank pages, so a first page without ink is one of the 20
        // as well.
        ++compared;
        if (!peer) {
            // Without ink there is no box to fit, and the view falls back to fitting the page's
            // width.
            EXPECT_EQ(v.fit, cv::Fit::Width);
            continue;
        }
        ASSERT_TRUE(v.zoom_anchor);
        // Within one pixel of the peer's 800-pixel picture.
        const double px_x = 1.0 / img->width + 1e-6, px_y = 1.0 / img->height + 1e-6;
        EXPECT_NEAR(v.zoom_anchor->fraction.x, peer->x0, 1.5 * px_x);
        EXPECT_NEAR(v.zoom_anchor->fraction.y, peer->y0, 1.5 * px_y);
        // The floor of 0.01 keeps a hairline of ink from asking for an enormous zoom, and keeps
        // the division in the tolerance below away from zero.
        const double width_fraction = std::max(peer->x1 - peer->x0, 0.01);
        // A page 612 wide with ink over half its width has 306 points to show, so the zoom is 968
        // / 306, about 3.16. The result is held between 0.08 and 64.
        const double want_zoom = std::clamp(968.0 / std::max(double{on_screen.width()} * width_fraction, 1.0), 0.08, 64.0);
        // Zoom goes with one over the ink's width, so an error in the edges weighs more the
        // narrower the ink is. At 800 pixels and half the width, 2.5 pixels allow about 0.6
        // percent.
        EXPECT_NEAR(v.zoom, want_zoom, want_zoom * 2.5 * px_x / width_fraction);
    }
    // The loop stops at 20, so this fails only when the corpus yields fewer usable files.
    EXPECT_EQ(compared, 20);
}

}  // namespace corpus_test
