// Camera pages through the session: a photo of a printed page laid into a dark picture by
// ImageMagick and made a PDF by img2pdf, so that the sheet's corners and the page's density are
// known from peer tools. The results are read back with pdfimages, pdfinfo, qpdf and pdftoppm.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quorvant_engine/camera_page.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace camera_page_test {
namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using camera::UserCorners;
using doc_state::DocId;

// The sheet's corners in the 2000 x 1500 photo (pixel edges, y down).
constexpr double kSheet[4][2] = {{330, 210}, {1690, 260}, {1630, 1320}, {370, 1270}};

// The photo is 2000 x 1500 pixels at 720 dpi: a 200 x 150 point page, 10 pixels a point.
UserCorners known_corners() {
    // Photo pixels count y down and PDF user space counts it up, hence the subtraction from the
    // page height of 150. Corner 0 at pixel (330, 210) becomes (33, 129) in points. The order of
    // kSheet is kept: top-left, top-right, bottom-right, bottom-left as seen in the photo.
    UserCorners c{};
    for (int i = 0; i < 4; ++i) c[i] = {kSheet[i][0] / 10.0, 150.0 - kSheet[i][1] / 10.0};
    return c;
}

// Fixed notation with six decimals, so a large or tiny coordinate never reaches ImageMagick in
// exponent form. 1690 becomes "1690.000000".
std::string num(double v) {
    std::ostringstream s;
    s.precision(6);
    s << std::fixed << v;
    return s.str();
}

// Built once for the whole suite: the photo PDF and the same PDF turned a quarter.
struct Fixture {
    // Kept beside the paths because they point into this directory. It stays null when the tools
    // are missing, so no directory is made for a suite that will skip.
    std::unique_ptr<tk::TempDir> dir;
    std::string photo_pdf, turned_pdf;
    // Set as the last step of the build, so each early return leaves it false and the tests skip.
    bool ok = false;
};

const Fixture& fixture() {
    // A static local runs this lambda once, on the first call. A failed build is kept too: later
    // tests skip at once and don't run the tools again.
    static const Fixture built = [] {
        Fixture f;
        if (!tk::tool_exists("img2pdf") || !tk::tool_exists("convert") ||
            !tk::tool_exists("pdftoppm") || !tk::corpus_available()) {
            return f;
        }
        f.dir = std::make_unique<tk::TempDir>();
        // A stem without its extension: with -singlefile pdftoppm adds ".png" and no page number,
        // which is why the later steps read stem + ".png".
        const std::string stem = f.dir->file("page");
        const std::string src = (tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
        if (tk::run_tool({"pdftoppm", "-r", "120", "-f", "1", "-l", "1", "-png", "-singlefile",
                          src, stem}).exit_code != 0) {
            return f;
        }
        const auto size = tk::run_tool({"identify", "-format", "%w %h", stem + ".png"});
        // stod stops at the space, so the first call reads the width from the whole text and the
        // second reads the height from what follows the space.
        const double w = std::stod(size.out), h = std::stod(size.out.substr(size.out.find(' ') + 1));
        // The page lies on its side in the photo: its top edge runs down the sheet's left.
        const double from[4][2] = {{0, h}, {0, 0}, {w, 0}, {w, h}};
        std::string points;
        for (int k = 0; k < 4; ++k) {
            // Each control point is "source target". The page's (0, 0) lands on (1690, 260) and
            // its (w, 0) on (1630, 1320), so the page's top edge runs along the sheet's right side
            // in the picture.
            points += num(from[k][0]) + "," + num(from[k][1]) + " " + num(kSheet[k][0]) + "," +
                      num(kSheet[k][1]) + " ";
        }
        const std::string photo = f.dir->file("photo.png");
        // The fixed seed gives the same noise on each run. The viewport makes the warped layer as
        // large as the background, so the target corners are photo pixels, and the transparent
        // virtual pixels let the dark background show around the sheet. Alpha is dropped at the
        // end so that img2pdf gets a plain RGB picture.
        if (tk::run_tool({"convert", "-size", "2000x1500", "xc:gray(38)", "-seed", "7",
                          "-attenuate", "0.6", "+noise", "Gaussian", "(", stem + ".png", "-alpha",
                          "set", "-virtual-pixel", "transparent", "-define",
                          "distort:viewport=2000x1500+0+0", "-distort", "Perspective", points,
                          ")", "-compose", "over", "-composite", "-alpha", "off", "-depth", "8",
                          "-type", "TrueColor", photo}).exit_code != 0) {
            return f;
        }
        f.photo_pdf = f.dir->file("photo.pdf");
        // The density sets the page size: 2000 pixels / 720 dpi * 72 = 200 points wide, and 1500
        // pixels give 150 points high.
        if (tk::run_tool({"img2pdf", "--imgsize", "720dpi", "-o", f.photo_pdf, photo}).exit_code != 0) {
            return f;
        }
        f.turned_pdf = f.dir->file("turned.pdf");
        // This changes the page's rotation entry and leaves its content alone, so the sheet has
        // the same user-space corners in both PDFs.
        if (tk::run_tool({"qpdf", "--rotate=+90", f.photo_pdf, f.turned_pdf}).exit_code != 0) return f;
        f.ok = true;
        return f;
    }();
    return built;
}

// GTEST_SKIP returns from the function it stands in, so this belongs in the test body itself; in a
// helper the test would carry on.
#define REQUIRE_FIXTURE()                                                           \
    do {                                                                            \
        if (!fixture().ok) GTEST_SKIP() << "img2pdf, ImageMagick, poppler or the corpus missing"; \
    } while (0)

doc_state::Bytes file_bytes(const std::string& path) {
    const auto text = tk::read_file(path);
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// EXPECT is used because gtest's ASSERT macros need a function returning void. After a failure the
// caller gets a default DocId, and the test goes on to fail at its next use.
DocId open(Session& session, const std::string& path) {
    auto id = session.open("photo.pdf", {}, file_bytes(path), std::nullopt);
    EXPECT_TRUE(id) << (id ? "" : id.error().message());
    return id ? *id : DocId{};
}

// The path comes back even when saving failed; the failure is recorded and no file is written.
std::string save(Session& session, DocId id, const tk::TempDir& dir, const std::string& name) {
    auto bytes = session.save_full_bytes(id);
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message());
    const std::string path = dir.file(name);
    if (bytes) tk::write_file(path, std::string_view(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size()));
    return path;
}

// pdfimages -list rows after the two header lines, split into words.
std::vector<std::vector<std::string>> image_rows(const std::string& pdf) {
    const auto r = tk::run_tool({"pdfimages", "-list", pdf});
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(r.out);
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2) continue;
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;) row.push_back(w);
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

// Reads a line such as "Page size: 200 x 150 pts". The 10 skips the label's ten characters, and
// the string x swallows the "x" between the numbers.
std::pair<double, double> page_size(const std::string& pdf) {
    const auto r = tk::run_tool({"pdfinfo", pdf});
    const auto at = r.out.find("Page size:");
    std::istringstream s(r.out.substr(at + 10));
    double w = 0, h = 0;
    std::string x;
    s >> w >> x >> h;
    return {w, h};
}

// The tolerance of 1 point is 10 photo pixels. Corners are compared index by index, so the order
// of the proposal is tested along with its position.
TEST(CameraPage, ProposedCornersFallOnTheSheet) {
    REQUIRE_FIXTURE();
    Session session;
    const DocId id = open(session, fixture().photo_pdf);
    const auto corners = camera::detect_camera_corners(session, id, 0);
    ASSERT_TRUE(corners);
    const auto want = known_corners();
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR((*corners)[i].first, want[i].first, 1.0) << "corner " << i;
        EXPECT_NEAR((*corners)[i].second, want[i].second, 1.0) << "corner " << i;
    }
    // Every failure is no corners.
    EXPECT_FALSE(camera::detect_camera_corners(session, id, 1));
    // An id this session has not handed out. The line before asks for page index 1 of a one-page
    // file, which is just past its end.
    EXPECT_FALSE(camera::detect_camera_corners(session, DocId{id.value + 100}, 0));
}

TEST(CameraPage, EachModeMakesItsImageAndUndoGivesThePhotoBack) {
    REQUIRE_FIXTURE();
    tk::TempDir dir;
    // A mode with the colour and encoding words that pdfimages should print for the image it
    // makes.
    struct Case {
        std::uint8_t mode;
        const char* colour;
        const char* encoding;
    };
    const Case cases[] = {{1, "rgb", "jpeg"}, {0, "rgb", "jpeg"}, {2, "gray", "jpeg"}, {3, "gray", "image"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // A new session for each mode, so that each starts from the untouched photo with no undo
        // steps from the mode before.
        Session session;
        const DocId id = open(session, fixture().photo_pdf);
        // Saved through the session rather than taken from the fixture, so that the comparison
        // after undo is between two files from the same writer.
        const std::string before = save(session, id, dir, "before.pdf");
        auto done = camera::enhance_camera_page_at(session, id, 0, known_corners(), c.mode, 50);
        ASSERT_TRUE(done) << done.error().message();
        auto* doc = *session.find(id);
        ASSERT_EQ(doc->editor->undo.back().label.text, "Enhance camera image");
        ASSERT_EQ(doc->info.pages.size(), 1u);
        const std::string after = save(session, id, dir, "after.pdf");
        const auto rows = image_rows(after);
        ASSERT_EQ(rows.size(), 1u);
        // page num type width height color comp bpc enc ...
        EXPECT_EQ(rows[0][5], c.colour);
        EXPECT_EQ(rows[0][6], c.mode >= 2 ? "1" : "3");
        EXPECT_EQ(rows[0][7], "8");
        EXPECT_EQ(rows[0][8], c.encoding);
        // The page has the warped image's size at the render's resolution (about 600 dpi).
        const double px_w = std::stod(rows[0][3]), px_h = std::stod(rows[0][4]);
        // The render has whole pixels, so the real scale differs a little from 600 / 72: 200 *
        // 8.333333 = 1666.67 rounds to 1667 pixels, and 1667 / 200 = 8.335. An image 1134 pixels
        // wide then makes a page of 136.05 points.
        const double s = std::round(200.0 * static_cast<double>(8.333333f)) / 200.0;
        const auto [pw, ph] = page_size(after);
        EXPECT_NEAR(pw, px_w / s, 0.05);
        EXPECT_NEAR(ph, px_h / s, 0.05);
        // The sheet is about 136 x 106 points in the photo; taller than wide after straightening
        // would mean the corners were mapped wrongly.
        EXPECT_NEAR(pw, 136.0, 4.0);
        // The sheet's top edge is about 136.1 points long and its bottom edge 126.1, with sides
        // near 106.1. A width of 136 within 4 therefore asks for the longer edge; their mean,
        // 131.1, would fail.
        EXPECT_NEAR(ph, 106.0, 4.0);

        ASSERT_TRUE(session.undo(id));
        const std::string undone = save(session, id, dir, "undone.pdf");
        // Compares the parsed PDF objects instead of the raw bytes of the two files.
        const auto json = [&](const std::string& path) {
            return tk::run_tool({"qpdf", "--json", "--json-key=objects", path}).out;
        };
        EXPECT_EQ(json(undone), json(before));
    }
}

TEST(CameraPage, ATurnedPageGivesTheSameSheetTurned) {
    REQUIRE_FIXTURE();
    tk::TempDir dir;
    Session upright, turned;
    const DocId a = open(upright, fixture().photo_pdf);
    const DocId b = open(turned, fixture().turned_pdf);
    const auto ca = camera::detect_camera_corners(upright, a, 0);
    const auto cb = camera::detect_camera_corners(turned, b, 0);
    ASSERT_TRUE(ca && cb);
    // The same sheet in user space, whatever the page's rotation.
    for (int i = 0; i < 4; ++i) {
        // The turned page may list the same sheet starting from another corner, so each corner may
        // match at any index.
        bool matched = false;
        for (int j = 0; j < 4; ++j) {
            matched = matched || (std::abs((*ca)[i].first - (*cb)[j].first) < 1.0 &&
                                  std::abs((*ca)[i].second - (*cb)[j].second) < 1.0);
        }
        EXPECT_TRUE(matched) << "corner " << i;
    }
    ASSERT_TRUE(camera::enhance_camera_page_at(upright, a, 0, *ca, 1, 50));
    ASSERT_TRUE(camera::enhance_camera_page_at(turned, b, 0, *cb, 1, 50));
    const std::string pa = save(upright, a, dir, "a.pdf"), pb = save(turned, b, dir, "b.pdf");
    // At 72 dpi a pixel is a point, so the results are small pictures of about 136 x 106 and 106 x
    // 136.
    ASSERT_EQ(tk::run_tool({"pdftoppm", "-r", "72", "-png", "-singlefile", pa, dir.file("a")}).exit_code, 0);
    ASSERT_EQ(tk::run_tool({"pdftoppm", "-r", "72", "-png", "-singlefile", pb, dir.file("b")}).exit_code, 0);
    // The upright result turned a quarter clockwise, at the turned one's size. Both straighten
    // the same photo pixels along different axes, so a pixel's worth of resampling noise on
    // the text's edges is taken out by comparing them at half that size.
    const auto size = tk::run_tool({"identify", "-format", "%wx%h!", dir.file("b.png")}).out;
    // The "!" at the end of size forces exact dimensions. Without it ImageMagick would keep the
    // aspect ratio, and the two pictures could differ by a pixel.
    ASSERT_EQ(tk::run_tool({"convert", dir.file("a.png"), "-rotate", "90", "-resize", size,
                            "-resize", "50%", dir.file("a90.png")}).exit_code, 0);
    ASSERT_EQ(tk::run_tool({"convert", dir.file("b.png"), "-resize", "50%", dir.file("b50.png")}).exit_code, 0);
    // compare writes its figure to stderr as "absolute (normalised)", and the part in brackets
    // runs from 0 to 1. Its exit code isn't tested, since it is nonzero for pictures that merely
    // differ.
    const auto r = tk::run_tool({"compare", "-metric", "RMSE", dir.file("a90.png"), dir.file("b50.png"), "null:"});
    const auto open_at = r.err.find('('), close_at = r.err.find(')');
    ASSERT_NE(open_at, std::string::npos) << r.err;
    EXPECT_LT(std::stod(r.err.substr(open_at + 1, close_at - open_at - 1)), 0.02) << r.err;
}

TEST(CameraPage, ScalesAndRefusals) {
    // A page without images renders at 300 dpi; a dense photo at 600; the 40-megapixel cap.
    quorvant_render::inspect::PageInfo page;
    page.size = {612.0f, 792.0f};
    // Scales and densities are pixels per point. 300 / 72 passes through unchanged, 10 is held at
    // 600 / 72 = 8.33, and 0.5 is raised to 1.
    EXPECT_FLOAT_EQ(camera::enhance_scale(page, 300.0f / 72.0f), 4.1666665f);
    EXPECT_FLOAT_EQ(camera::enhance_scale(page, 10.0f), 8.333333f);
    EXPECT_FLOAT_EQ(camera::enhance_scale(page, 0.5f), 1.0f);
    page.size = {2000.0f, 2000.0f};
    // 2000 x 2000 points is 4 million square points; 40 million pixels allow 10 for each, so the
    // scale is the square root of 10, about 3.16.
    EXPECT_NEAR(camera::enhance_scale(page, 10.0f), std::sqrt(10.0), 1e-5);
    // 0.6 turns the 2000-point side into 1200 pixels. The 10-point page below stops at 8.33, the
    // same ceiling as above.
    EXPECT_FLOAT_EQ(camera::corner_scale(page), 0.6f);
    page.size = {10.0f, 10.0f};
    EXPECT_FLOAT_EQ(camera::corner_scale(page), 8.333333f);

    // The mapping there and back, on every rotation.
    for (const std::uint16_t rot : {std::uint16_t{0}, std::uint16_t{90}, std::uint16_t{180}, std::uint16_t{270}}) {
        quorvant_render::inspect::PageInfo p;
        // The box starts away from the origin, so its offset takes part in the mapping; the point
        // (60, 40) lies 50 across and 20 up from its lower-left corner.
        p.visible_box = {10.0f, 20.0f, 210.0f, 170.0f};
        p.rotation = rot;
        // The size is the page as displayed: 90 and 270 leave a remainder of 90 and swap the
        // sides, 0 and 180 leave none.
        p.size = rot % 180 ? std::pair{150.0f, 200.0f} : std::pair{200.0f, 150.0f};
        const auto [px, py] = camera::user_to_pixel(p, 3.0, 60.0, 40.0);
        const auto [x, y] = camera::pixel_to_user(p, 3.0, px, py);
        EXPECT_NEAR(x, 60.0, 1e-3) << rot;
        EXPECT_NEAR(y, 40.0, 1e-3) << rot;
    }

    // The checks above need no files, so they come before the corpus is asked for.
    QV_REQUIRE_CORPUS();
    Session session;
    const DocId id = open(session, (tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string());
    auto job = camera::enhance_job(session, id, 0, known_corners(), 1, 50);
    ASSERT_TRUE(job);
    EXPECT_FLOAT_EQ(job->density, 300.0f / 72.0f);  // text alone, no image
    // Page indexes start at 0 and messages count from 1, so index 20 is reported as page 21.
    auto past = camera::enhance_camera_page_at(session, id, 20, known_corners(), 1, 50);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().message(), "there is no page 21");
    auto missing = camera::enhance_camera_page_at(session, DocId{id.value + 9}, 0, known_corners(), 1, 50);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "no such document");
    // Corners in a line: the warp's own text, and the document is untouched.
    const auto changes = (*session.find(id))->changes;
    // All four points lie on y = x and enclose no area, so no perspective mapping exists for them.
    const UserCorners line{{{10, 10}, {20, 20}, {30, 30}, {40, 40}}};
    auto flat = camera::enhance_camera_page_at(session, id, 0, line, 1, 50);
    ASSERT_FALSE(flat);
    EXPECT_EQ((*session.find(id))->changes, changes);
    EXPECT_TRUE((*session.find(id))->editor->undo.empty());
    // A document that can't be edited gives its reason.
    auto* doc = *session.find(id);
    // Puts the open document by hand into the state of one that couldn't be loaded for editing.
    // This has to come last: the undo check above reads through the editor that is dropped here.
    doc->load_error = "the file is damaged";
    doc->editor.reset();
    auto refused = camera::enhance_camera_page_at(session, id, 0, known_corners(), 1, 50);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "this document can't be edited: the file is damaged");
}

TEST(CameraPage, AScannedPageWithThreePagesRefusesTheSixth) {
    REQUIRE_FIXTURE();
    tk::TempDir dir;
    const std::string three = dir.file("three.pdf");
    // Without page ranges qpdf takes all of each input, so naming the one-page photo three times
    // gives three pages.
    ASSERT_EQ(tk::run_tool({"qpdf", "--empty", "--pages", fixture().photo_pdf, fixture().photo_pdf,
                            fixture().photo_pdf, "--", three}).exit_code, 0);
    Session session;
    const DocId id = open(session, three);
    auto job = camera::enhance_job(session, id, 1, known_corners(), 1, 50);
    ASSERT_TRUE(job);
    // The job carries the photo's own density, 720 / 72 = 10, not the 8.33 that enhance_scale
    // would limit it to.
    EXPECT_FLOAT_EQ(job->density, 10.0f);
    auto past = camera::enhance_camera_page_at(session, id, 5, known_corners(), 1, 50);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().message(), "there is no page 6");
}

TEST(CameraPage, TheImageWorkOnAnotherThreadGivesTheSamePage) {
    REQUIRE_FIXTURE();
    tk::TempDir dir;
    // Two sessions with the same file, so both routes start from equal documents and neither sees
    // the other's edit.
    Session direct, split;
    const DocId a = open(direct, fixture().photo_pdf);
    const DocId b = open(split, fixture().photo_pdf);
    ASSERT_TRUE(camera::enhance_camera_page_at(direct, a, 0, known_corners(), 2, 70));
    auto job = camera::enhance_job(split, b, 0, known_corners(), 2, 70);
    ASSERT_TRUE(job);
    // Empty until the worker fills it, so the check below can tell that the work ran from whether
    // it succeeded.
    std::optional<quorvant_core::Result<camera::EnhancedPage, EditError>> done;
    // run_enhance is given the job alone; the session is used on the test's own thread before and
    // after it.
    std::thread worker([&] { done = camera::run_enhance(*job); });
    // The join comes before done is read, which makes the worker's write visible here without a
    // lock.
    worker.join();
    ASSERT_TRUE(done && *done) << (*done).error().message();
    // The result carries a change count; equality with the document's current count shows that the
    // document was not edited while the work ran.
    EXPECT_EQ((*done)->changes, (*split.find(b))->changes);
    ASSERT_TRUE(split.apply(b, camera::replace_edit(**done)));
    const std::string pa = save(direct, a, dir, "a.pdf"), pb = save(split, b, dir, "b.pdf");
    // With -all pdfimages writes an embedded JPEG stream as it is, without decoding it, so the
    // files can be compared byte for byte.
    ASSERT_EQ(tk::run_tool({"pdfimages", "-all", pa, dir.file("a")}).exit_code, 0);
    ASSERT_EQ(tk::run_tool({"pdfimages", "-all", pb, dir.file("b")}).exit_code, 0);
    const auto ia = tk::read_file(dir.file("a-000.jpg")), ib = tk::read_file(dir.file("b-000.jpg"));
    // Two empty strings would be equal, so this keeps the comparison below from passing on
    // nothing.
    EXPECT_FALSE(ia.empty());
    EXPECT_EQ(ia, ib);
}

}  // namespace
}  // namespace camera_page_test
