// Marks made by two independent producers on a real file, read back and compared with qpdf's
// reading of the same objects; the overlay drawn on a page and read by two peer tools.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixture.hpp"
#include "quorvant_annot/create.hpp"
#include "quorvant_annot/types.hpp"
#include "quorvant_fonts/std14.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_redact/overlay.hpp"
#include "quorvant_redact/redact.hpp"
#include "quorvant_testkit/corpus.hpp"

namespace corpus_test {

namespace {

using quorvant_redact::Area;
using redact_test::Doc;
namespace tk = quorvant_testkit;

// Returns qpdf's map of objects, keyed like "obj:10 0 R". In version 2 of its JSON the "qpdf"
// entry is an array with a header first and the objects second, hence the index 1. A nonzero exit
// code is recorded as a failure but does not stop the function, and qpdf also exits nonzero for
// mere warnings.
nlohmann::json qpdf_objects(const std::string& path) {
    const auto r = tk::run_tool({"qpdf", "--json=2", "--json-key=qpdf", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return nlohmann::json::parse(r.out)["qpdf"][1];
}

// The boxes of an annotation's /QuadPoints as qpdf reads them.
std::vector<Area> qpdf_boxes(const nlohmann::json& objects, quorvant_cos::ObjRef ref) {
    // The lookup is on a const value, where operator[] needs the key to exist, so the annotation
    // must be in the file and have /QuadPoints.
    const auto& q = objects["obj:" + ref.to_string()]["value"]["/QuadPoints"];
    std::vector<Area> out;
    // Each area takes eight numbers, four x and y pairs. The bound leaves out an incomplete group
    // at the end instead of reading past the array.
    for (std::size_t i = 0; i + 8 <= q.size(); i += 8) {
        // The box is left, bottom, right, top. It starts as the first corner alone and grows over
        // the other three, so the order of the corners does not matter: (72, 700.5), (300.25,
        // 700.5), (72, 688), (300.25, 688) gives {72, 688, 300.25, 700.5}.
        Area a{q[i].get<double>(), q[i + 1].get<double>(), q[i].get<double>(),
               q[i + 1].get<double>()};
        for (std::size_t k = 2; k < 8; k += 2) {
            a[0] = std::min(a[0], q[i + k].get<double>());
            a[1] = std::min(a[1], q[i + k + 1].get<double>());
            a[2] = std::max(a[2], q[i + k].get<double>());
            a[3] = std::max(a[3], q[i + k + 1].get<double>());
        }
        out.push_back(a);
    }
    return out;
}

void expect_areas(const std::vector<Area>& got, const std::vector<Area>& want) {
    // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(got[i][k], want[i][k], 1e-9) << i << k;
}

TEST(CorpusMarks, MadeByAPeerTool) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("mutool") || !tk::tool_exists("qpdf")) GTEST_SKIP() << "peer tools";
    tk::TempDir dir;
    // MuPDF's scripts place points with y running down from the top of the page, so the numbers
    // here need not be those in the saved file. That is why the expected areas come from qpdf's
    // reading and not from this script.
    tk::write_file(dir.file("mark.js"), R"(var doc = new PDFDocument(scriptArgs[0]);
var page = doc.loadPage(2);
var a = page.createAnnotation("Redact");
a.setQuadPoints([[100.5, 700.25, 250, 700.25, 100.5, 680, 250, 680],
                 [300, 650, 400.125, 650, 300, 630, 400.125, 630]]);
a.update();
doc.save(scriptArgs[1], "");
)");
    const std::string src = (tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    const auto ran = tk::run_tool({"mutool", "run", dir.file("mark.js"), src, dir.file("m.pdf")});
    ASSERT_EQ(ran.exit_code, 0) << ran.err;
    const Doc doc = redact_test::open_bytes(redact_test::read(dir.file("m.pdf")));
    const auto got = quorvant_redact::marks_checked(doc);
    EXPECT_TRUE(got.no_area.empty());
    // This stops the test unless there is exactly one mark, since marks[0] is read next. The two
    // quads belong to one annotation and must come back as two areas of one mark.
    ASSERT_EQ(got.marks.size(), 1u);
    const auto& m = got.marks[0];
    // Both sides count pages from zero, so this is the page of loadPage(2).
    EXPECT_EQ(m.page, 2u);
    expect_areas(m.areas, qpdf_boxes(qpdf_objects(dir.file("m.pdf")), m.annot));
    EXPECT_EQ(m.areas.size(), 2u);
}

TEST(CorpusMarks, MadeByTheAnnotationLibrary) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    const std::string src = (tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    Doc doc = redact_test::open_bytes(redact_test::read(src));
    quorvant_annot::shape::Redaction shape;
    // The corners of each quad run upper left, upper right, lower left, lower right.
    shape.quads = {{72, 700.5, 300.25, 700.5, 72, 688, 300.25, 688},
                   {72, 640, 200, 640, 72, 620.75, 200, 620.75}};
    shape.overlay_text = "(b)(6)";
    shape.overlay.font_size = 9;
    shape.overlay.text_color = {0, 0, 1};
    shape.overlay.align = 2;
    // Times has to come back as font number 1 in the mark read below.
    shape.overlay.font = quorvant_annot::types::OverlayFont::Times;
    shape.overlay.repeat = true;
    quorvant_annot::NewAnnotation request;
    request.page = 1;
    request.shape = shape;
    request.fill = quorvant_annot::Rgb{0, 0, 0};
    auto added = quorvant_annot::create::add_annotation(doc, request, {});
    ASSERT_TRUE(added) << added.error().message();
    // A second mark with the defaults: automatic size, no fill.
    quorvant_annot::shape::Redaction plain;
    plain.quads = {{10, 20, 30, 20, 10, 5, 30, 5}};
    plain.overlay.font_size = 0;
    request.page = 3;
    request.shape = plain;
    // The request is reused, so without this reset the second mark would inherit the black fill of
    // the first.
    request.fill.reset();
    ASSERT_TRUE(quorvant_annot::create::add_annotation(doc, request, {}));

    tk::TempDir dir;
    // The document is written out and opened again so that the checks see what reached the file,
    // and so that qpdf can read the same bytes.
    auto bytes = quorvant_cos::writer::write_incremental(doc, {});
    ASSERT_TRUE(bytes);
    tk::write_file(dir.file("a.pdf"), std::string(bytes->begin(), bytes->end()));
    const Doc reread = redact_test::open_bytes(redact_test::read(dir.file("a.pdf")));
    const auto objects = qpdf_objects(dir.file("a.pdf"));
    const auto got = quorvant_redact::marks_checked(reread);
    ASSERT_EQ(got.marks.size(), 2u);
    // The mark on page 1 is expected before the one on page 3, which is both page order and the
    // order of creation.
    const auto& m = got.marks[0];
    EXPECT_EQ(m.page, 1u);
    expect_areas(m.areas, qpdf_boxes(objects, m.annot));
    EXPECT_EQ(m.areas.size(), 2u);
    EXPECT_EQ(m.overlay_text, "(b)(6)");
    EXPECT_EQ(m.font, 1);
    EXPECT_EQ(m.font_size, 9);
    EXPECT_EQ(m.text_color, (quorvant_redact::Rgb{0, 0, 1}));
    EXPECT_EQ(m.align, 2);
    EXPECT_TRUE(m.repeat);
    EXPECT_EQ(m.fill, (quorvant_redact::Rgb{0, 0, 0}));
    const auto& p = got.marks[1];
    EXPECT_EQ(p.page, 3u);
    expect_areas(p.areas, qpdf_boxes(objects, p.annot));
    // Zero must survive as zero: reading a mark does not turn the automatic size into a number of
    // points.
    EXPECT_EQ(p.font_size, 0);
    // A mark without a fill is written without /IC, so applying it paints no box.
    EXPECT_FALSE(objects["obj:" + p.annot.to_string()]["value"].contains("/IC"));
    EXPECT_FALSE(p.fill);
    EXPECT_FALSE(p.repeat);
}


// A page drawing the overlays of three marks, its fonts bound as the stamp placement binds them.
std::string overlay_page(const std::string& content) {
    // The font resource names have to match those the overlay content selects. The page height of
    // 792 points is the number the overlay test uses to turn y upside down.
    return redact_test::pdf_of({
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj",
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj",
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /QVHelv 5 0 R /QVTimes 6 0 R /QVCour 7 0 R >> >> >> endobj",
        "4 0 obj << /Length {{len}} >>\nstream\n" + content + "\nendstream\nendobj",
        "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> "
        "endobj",
        "6 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding "
        "/WinAnsiEncoding >> endobj",
        "7 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >> "
        "endobj",
    });
}

// A grey image with one byte per pixel, rows from the top down. Coordinates are not checked
// against the size, so the caller has to stay inside the image.
struct Gray {
    int width = 0, height = 0;
    std::string pixels;
    bool dark(int x, int y) const {
        return static_cast<unsigned char>(pixels[static_cast<std::size_t>(y * width + x)]) < 128;
    }
};

// Reads a binary PGM: the magic, then width, height and the largest value as decimal text, then
// the raw pixels. Comment lines in the header are not handled; a '#' would reach stoi as an empty
// string and throw.
Gray read_pgm(const std::string& bytes) {
    Gray g;
    std::size_t pos = 0;
    std::vector<int> fields;
    while (fields.size() < 4) {
        while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
        if (bytes[pos] == 'P') {
            // Skips the letter and its digit together, so the digit is not taken for a field. The
            // zero pushed for the magic puts width at index 1 and height at index 2.
            pos += 2;
            fields.push_back(0);
            continue;
        }
        std::size_t end = pos;
        while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end]))) ++end;
        fields.push_back(std::stoi(bytes.substr(pos, end - pos)));
        pos = end;
    }
    g.width = fields[1];
    g.height = fields[2];
    // Exactly one whitespace byte separates the header from the pixels. Skipping more would
    // swallow pixels whose value happens to be that of a space or a newline.
    g.pixels = bytes.substr(pos + 1);
    return g;
}

TEST(CorpusOverlay, DrawnWherePeerToolsSeeIt) {
    if (!tk::tool_exists("mutool") || !tk::tool_exists("pdftotext")) GTEST_SKIP() << "peer tools";
    // "HIH": capitals without overshoot, whose side bearings are alike, so the ink's box is the
    // line's box less one bearing on each side. Bearings and heights per 1000 units.
    struct Case {
        // A height of zero marks the clipped case, which gets looser checks of its own.
        quorvant_redact::Mark mark;
        double bearing, height;
    };
    auto make = [](Area area, std::uint8_t font, double size, std::uint8_t align) {
        quorvant_redact::Mark m;
        m.areas = {area};
        // The white fill leaves the black text as the only dark ink on the page.
        m.fill = quorvant_redact::Rgb{1, 1, 1};
        m.text_color = {0, 0, 0};
        m.overlay_text = "HIH";
        m.font = font;
        m.font_size = size;
        m.align = align;
        return m;
    };
    const std::vector<Case> cases = {
        {make({72, 600, 272, 620}, 0, 0, 1), 79, 718},    // Helvetica, automatic 12, centred
        {make({72, 500, 372, 530}, 1, 14, 2), 19, 662},   // Times-Roman 14, right
        {make({72, 400, 272, 410}, 2, 30, 0), 0, 0},      // Courier 30 in 10 points: clipped
    };
    std::uint64_t allowance = quorvant_redact::overlay::kAllowance;
    // One output collects all three overlays, so they are drawn by a single content stream in the
    // order of the cases, which the word search further down relies on.
    quorvant_redact::overlay::Output out(allowance);
    for (const auto& c : cases) ASSERT_TRUE(quorvant_redact::overlay::content(c.mark, out));

    tk::TempDir dir;
    tk::write_file(dir.file("o.pdf"), overlay_page(out.bytes()));
    // At 144 dots per inch a point is two pixels, so the 612 points of page width become 1224.
    const auto drawn = tk::run_tool({"mutool", "draw", "-q", "-r", "144", "-c", "gray", "-o",
                                     dir.file("o.pgm"), dir.file("o.pdf"), "1"});
    ASSERT_EQ(drawn.exit_code, 0) << drawn.err;
    const Gray g = read_pgm(tk::read_file(dir.file("o.pgm")));
    ASSERT_EQ(g.width, 1224);
    const auto words = tk::run_tool({"pdftotext", "-bbox", dir.file("o.pdf"), "-"});
    ASSERT_EQ(words.exit_code, 0) << words.err;

    // Indexed by the mark's font number, so the order has to stay Helvetica, Times, Courier.
    const quorvant_fonts::Std14::Face faces[] = {quorvant_fonts::Std14::Face::Helvetica,
                                                 quorvant_fonts::Std14::Face::TimesRoman,
                                                 quorvant_fonts::Std14::Face::Courier};
    std::size_t word_at = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& m = cases[i].mark;
        const Area& a = m.areas[0];
        const double w = a[2] - a[0], h = a[3] - a[1];
        double size = m.font_size;
        // The automatic size is 0.7 of the area's height, at most 12. The first case is 20 points
        // high, which gives 14 and is cut to 12.
        if (size == 0) size = std::min(0.7 * h, 12.0);
        const quorvant_fonts::Std14 face{faces[m.font]};
        const double width = face.text_width("HIH", size);
        // Left and right alignment keep one point from the edge, so the second case, with its
        // right edge at 372, ends its text at 371. Centred text has no such inset.
        const double x = m.align == 0 ? a[0] + 1 : m.align == 2 ? a[2] - 1 - width
                                                                : a[0] + (w - width) / 2;
        // A line box of 1.2 times the size is centred in the area, and the baseline lies 0.95
        // times the size below its top. In the first case that is 600 + (20 + 14.4) / 2 - 11.4 =
        // 605.8.
        const double base = a[1] + (h + 1.2 * size) / 2 - 0.95 * size;

        // The ink in and around the area, in pixels (two per point, y down).
        int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
        // The search reaches 40 pixels, or 20 points, past the area on each side, so that ink
        // spilling out is noticed. The areas are at least 70 points apart vertically, so no window
        // takes in a neighbour's text.
        const int left = static_cast<int>(a[0] * 2) - 40, right = static_cast<int>(a[2] * 2) + 40;
        const int top = static_cast<int>((792 - a[3]) * 2) - 40;
        const int bottom = static_cast<int>((792 - a[1]) * 2) + 40;
        for (int y = top; y < bottom; ++y)
            for (int px = left; px < right; ++px)
                if (g.dark(px, y)) {
                    x0 = std::min(x0, px);
                    // The right and lower bounds are one past the last dark pixel, making them
                    // edges that compare directly with computed positions.
                    x1 = std::max(x1, px + 1);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y + 1);
                }
        // x1 is still -1 when no pixel was dark, and the bounds would then mean nothing.
        ASSERT_GE(x1, 0) << "no ink";
        // Here the baseline works out at 400 + (10 + 36) / 2 - 28.5 = 394.5, below the area's
        // bottom at 400, so the feet of the letters must be cut off.
        if (cases[i].height == 0) {
            // Clipped to the area, which it overflows at this size.
            EXPECT_GE(y0, static_cast<int>((792 - a[3]) * 2) - 1);
            EXPECT_LE(y1, static_cast<int>((792 - a[1]) * 2) + 1);
            // The side bearing is not predicted in this case, so the tolerance of eight pixels,
            // four points, leaves room for it.
            EXPECT_NEAR(x0, (x + 0.0) * 2, 8);
            continue;
        }
        // Scales the bearing from thousandths to points: 79 at size 12 is 0.948.
        const double b = cases[i].bearing * size / 1000;
        EXPECT_NEAR(x0, (x + b) * 2, 1);
        EXPECT_NEAR(x1, (x + width - b) * 2, 1);
        // These capitals stand on the baseline, so the lowest ink marks it: (792 - 605.8) * 2 =
        // 372.4 in the first case.
        EXPECT_NEAR(y1, (792 - base) * 2, 1);
        // The rasteriser fits the cap height to the pixel grid: up to a pixel and a half.
        EXPECT_NEAR(y0, (792 - base - cases[i].height * size / 1000) * 2, 1.5);

        // pdftotext places the word on its advance box.
        const auto at = words.out.find("<word ", word_at);
        ASSERT_NE(at, std::string::npos);
        // The next search starts after this match, so each case is compared with its own word and
        // not with the first one again.
        word_at = at + 1;
        double xmin = 0, xmax = 0;
        // The starred conversion reads yMin without storing it and is not counted, which is why
        // two is the expected result.
        ASSERT_EQ(std::sscanf(words.out.c_str() + at, "<word xMin=\"%lf\" yMin=\"%*f\" xMax=\"%lf\"",
                              &xmin, &xmax),
                  2);
        // The advance box includes the side bearings, so it is compared with x and the full width,
        // unlike the ink above. These values are in points, not pixels.
        EXPECT_NEAR(xmin, x, 0.5);
        EXPECT_NEAR(xmax, x + width, 0.5);
        EXPECT_NE(words.out.find(">HIH</word>", at), std::string::npos);
    }
}

}  // namespace

}  // namespace corpus_test
