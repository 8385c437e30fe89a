// The annotation walk: which annotations are drawn, where, and in which colours.

#include "quorvant_render/annotations.hpp"

#include <gtest/gtest.h>

#include "quorvant_render/page_renderer.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace annotations_test {

namespace {

using namespace quorvant_render::raster;

// A 200 x 200 page with the given content, /Annots array text, and extra objects from 10 on.
// Object 5 is a red 10 x 10 appearance; object 6 a blue one.
SharedBytes page_with(const std::string& annots, const std::string& objects,
                      const std::string& content = "", const std::string& page_extra = "") {
    // The objects text lands between object 6 and the cross-reference table, so it must consist of
    // whole objects, each ending in endobj. Numbers 1 to 6 are taken.
    auto pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
        "/Annots " + annots + " " + page_extra + " >>\nendobj\n"
        "4 0 obj\n<< /Length {{len}} >>\nstream\n" + content + "\nendstream\nendobj\n"
        "5 0 obj\n<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length {{len}} >>\n"
        "stream\n1 0 0 rg 0 0 10 10 re f\nendstream\nendobj\n"
        "6 0 obj\n<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length {{len}} >>\n"
        "stream\n0 0 1 rg 0 0 10 10 re f\nendstream\nendobj\n" +
        objects +
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    return std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
}

// An annotation object drawing appearance 5 over a 20 x 20 box at (x, y).
std::string annot(int num, const std::string& subtype, int x, int y, const std::string& extra = "",
                  const std::string& ap = "/AP << /N 5 0 R >>") {
    // The box is twice as wide and high as the 10 x 10 appearance, which is scaled to fill it.
    // Tests sample the middle, at (x + 10, y + 10). An empty subtype leaves the key out
    // altogether.
    return std::to_string(num) + " 0 obj\n<< /Type /Annot " +
           (subtype.empty() ? "" : "/Subtype /" + subtype) + " /Rect [" + std::to_string(x) + " " +
           std::to_string(y) + " " + std::to_string(x + 20) + " " + std::to_string(y + 20) +
           "] " + ap + " " + extra + " >>\nendobj\n";
}

// PDF heights run up from the bottom and pixel rows run down from the top, so the height is
// flipped. This holds for a page 200 pixels high at one pixel per unit, with pdf_y from 1 to 200.
// Point (60, 60) is row 140, which starts at byte (140 * 200 + 60) * 4 = 112240.
std::array<int, 4> pixel(const RenderedPage& p, int x, int pdf_y) {
    auto y = static_cast<std::uint32_t>(200 - pdf_y);
    auto i = (static_cast<std::size_t>(y) * p.width + static_cast<std::uint32_t>(x)) * 4;
    return {p.pixels[i], p.pixels[i + 1], p.pixels[i + 2], p.pixels[i + 3]};
}

const std::array<int, 4> kWhite{255, 255, 255, 255};
const std::array<int, 4> kRed{255, 0, 0, 255};
const std::array<int, 4> kBlue{0, 0, 255, 255};

RenderedPage render(SharedBytes bytes, RenderConfig config = {}) {
    PageRenderer r(std::move(bytes), std::move(config));
    RenderRequest req;
    auto page = r.render(req);
    // The message is evaluated only when the check fails, so an absent error is never
    // dereferenced.
    EXPECT_FALSE(page.error) << *page.error;
    return page;
}

TEST(Annotations, WhichAreDrawn) {
    struct Row {
        const char* name;
        std::string subtype, extra;
        bool drawn;
    };
    // /F is a set of bits: 1 invisible, 2 hidden, 4 print, 32 no view. Invisible counts only for
    // types that the PDF standard does not define, and a missing subtype is treated as one of
    // those.
    const Row rows[] = {
        {"plain square", "Square", "", true},
        {"hidden", "Square", "/F 2", false},
        {"no view", "Square", "/F 32", false},
        {"print changes nothing", "Square", "/F 4", true},
        {"popup", "Popup", "", false},
        {"invisible standard", "Square", "/F 1", true},
        {"invisible non-standard", "Custom", "/F 1", false},
        {"non-standard visible", "Custom", "", true},
        {"invisible without subtype", "", "/F 1", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto page = render(page_with("[10 0 R]", annot(10, row.subtype, 50, 50, row.extra)));
        EXPECT_EQ(pixel(page, 60, 60), row.drawn ? kRed : kWhite);
    }
}

TEST(Annotations, WalkStopsAtFirstEntryThatIsNotADictionary) {
    auto objs = annot(10, "Square", 20, 20) + annot(11, "Square", 120, 120);
    // Annotation 11 could be drawn by itself. It stays white only because the null before it ends
    // the walk, so entries after a bad one are not looked at.
    auto page = render(page_with("[10 0 R null 11 0 R]", objs));
    EXPECT_EQ(pixel(page, 30, 30), kRed);
    EXPECT_EQ(pixel(page, 130, 130), kWhite);
}

TEST(Annotations, AppearanceChoiceAndPlacement) {
    // States without /AS: no appearance. With /AS the named state is drawn; a stream /N wins.
    auto states = annot(10, "Square", 20, 20, "", "/AP << /N << /On 6 0 R >> >>") +
                  annot(11, "Square", 60, 20, "/AS /On", "/AP << /N << /On 6 0 R >> >>") +
                  annot(12, "Square", 100, 20, "/AS /On", "/AP << /N 5 0 R >>");
    auto page = render(page_with("[10 0 R 11 0 R 12 0 R]", states));
    // The three samples are the middles of the three boxes, in the order of the annotations. Blue
    // can come only from the named state, and red only from the stream.
    EXPECT_EQ(pixel(page, 30, 30), kWhite);
    EXPECT_EQ(pixel(page, 70, 30), kBlue);
    EXPECT_EQ(pixel(page, 110, 30), kRed);

    // /BBox [0 0 10 10] on /Rect [100 100 120 140]: scaled 2 x 4 from (100, 100).
    auto placed = "10 0 obj\n<< /Type /Annot /Subtype /Square /Rect [100 100 120 140] "
                  "/AP << /N 5 0 R >> >>\nendobj\n";
    auto p2 = render(page_with("[10 0 R]", placed));
    // The corner (10, 10) of the appearance lands at (100 + 10 * 2, 100 + 10 * 4) = (120, 140).
    // The first two samples lie just inside opposite corners and the last two just outside the
    // right and top edges, so a wrong scale or offset shows.
    EXPECT_EQ(pixel(p2, 101, 101), kRed);
    EXPECT_EQ(pixel(p2, 119, 139), kRed);
    EXPECT_EQ(pixel(p2, 121, 139), kWhite);
    EXPECT_EQ(pixel(p2, 110, 142), kWhite);

    // No /BBox: no appearance.
    auto no_bbox = annot(10, "Square", 50, 50, "", "/AP << /N 13 0 R >>") +
                   "13 0 obj\n<< /Type /XObject /Subtype /Form /Length 3 >>\nstream\n0 g\nendstream"
                   "\nendobj\n";
    // The annotation has a normal appearance stream and a proper /Rect. Without /BBox there is
    // nothing to map onto the rectangle, so the page stays white.
    EXPECT_EQ(pixel(render(page_with("[10 0 R]", no_bbox)), 60, 60), kWhite);
}

TEST(Annotations, HighlightWithoutAppearance) {
    // /Rect covers the whole page while the quad covers only 20 to 80 both ways. White at (90, 90)
    // therefore shows that the fill follows the quad and not the rectangle.
    auto hl = [](const std::string& extra) {
        return "10 0 obj\n<< /Type /Annot /Subtype /Highlight /Rect [0 0 200 200] " + extra +
               " >>\nendobj\n";
    };
    // The corners are given as top left, top right, bottom left, bottom right, in the order that
    // highlights commonly use. Read as an outline in that order, they would cross over.
    const std::string quad = "/QuadPoints [20 80 80 80 20 20 80 20]";
    auto drawn = render(page_with("[10 0 R]", hl(quad + " /C [1 1 0]")));
    EXPECT_EQ(pixel(drawn, 50, 50), (std::array<int, 4>{255, 255, 0, 255}));
    EXPECT_EQ(pixel(drawn, 90, 90), kWhite);
    // Twelve numbers, or a two-number colour: not drawn.
    EXPECT_EQ(pixel(render(page_with("[10 0 R]", hl("/QuadPoints [20 80 80 80 20 20 80 20 1 2 3 4] "
                                                    "/C [1 1 0]"))),
                    50, 50),
              kWhite);
    // PDF colours have one, three or four components, or none at all. Two match no colour space,
    // so the highlight is left out and not drawn in some default colour.
    EXPECT_EQ(pixel(render(page_with("[10 0 R]", hl(quad + " /C [1 0]"))), 50, 50), kWhite);
    // /CA -1 is fully transparent.
    EXPECT_EQ(pixel(render(page_with("[10 0 R]", hl(quad + " /C [1 1 0] /CA -1"))), 50, 50),
              kWhite);
}

TEST(Annotations, LinksAndWidgetsOnlyAndReadingColours) {
    auto objs = annot(10, "FreeText", 20, 20) + annot(11, "Widget", 60, 20) +
                "12 0 obj\n<< /Type /Annot /Subtype /Highlight /Rect [100 20 120 40] "
                "/QuadPoints [100 40 120 40 100 20 120 20] /C [1 0 0] >>\nendobj\n";
    // Hiding comments removes the free text and the highlight and keeps the widget. The highlight
    // has a valid quad and a colour, so white at its place comes from this setting alone.
    RenderConfig hide;
    hide.hide_comments = true;
    auto page = render(page_with("[10 0 R 11 0 R 12 0 R]", objs), hide);
    EXPECT_EQ(pixel(page, 30, 30), kWhite);
    EXPECT_EQ(pixel(page, 70, 30), kRed);
    EXPECT_EQ(pixel(page, 110, 30), kWhite);

    // With reading colours and line art, a red rectangle of the page turns dark grey on white
    // while the red annotation keeps its colour.
    RenderConfig reading;
    reading.reading = quorvant_render::reading::ReadingParams{{0, 0, 0}, {255, 255, 255}, false,
                                                              true};
    auto recoloured = render(page_with("[10 0 R]", annot(10, "Square", 120, 120),
                                       "1 0 0 rg 10 10 50 50 re f"),
                             reading);
    // The page's rectangle spans 10 to 60 and the annotation 120 to 140, so they do not overlap
    // and each sample shows one colour path only.
    EXPECT_EQ(pixel(recoloured, 30, 30), (std::array<int, 4>{54, 54, 54, 255}));
    EXPECT_EQ(pixel(recoloured, 130, 130), kRed);
}

// Links to named destinations, through the name tree and through the catalog's dictionary, are
// drawn from their appearances whatever becomes of their destinations, and the page around
// them too.
TEST(Annotations, LinksToNamedDestinationsAreDrawn) {
    // Written out in full because page_with has no way to add /Names and /Dests to the catalog.
    // Link 10 names its target by the string (a), found in the name tree, and link 11 by the name
    // /b, found in the catalog's /Dests.
    auto pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R /Names << /Dests 7 0 R >> /Dests 8 0 R >>\n"
        "endobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
        "/Annots [10 0 R 11 0 R] >>\nendobj\n"
        "4 0 obj\n<< /Length {{len}} >>\nstream\n0 g 10 10 20 20 re f\nendstream\nendobj\n"
        "5 0 obj\n<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length {{len}} >>\n"
        "stream\n1 0 0 rg 0 0 10 10 re f\nendstream\nendobj\n"
        "6 0 obj\n<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length {{len}} >>\n"
        "stream\n0 0 1 rg 0 0 10 10 re f\nendstream\nendobj\n"
        "7 0 obj\n<< /Names [(a) [3 0 R /Fit]] >>\nendobj\n"
        "8 0 obj\n<< /b [3 0 R /XYZ 0 200 0] >>\nendobj\n" +
        annot(10, "Link", 50, 50, "/Dest (a)") +
        annot(11, "Link", 120, 120, "/A << /S /GoTo /D /b >>", "/AP << /N 6 0 R >>") +
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    auto page = render(std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end()));
    EXPECT_EQ(pixel(page, 60, 60), kRed);
    EXPECT_EQ(pixel(page, 130, 130), kBlue);
    // The page's own black square spans 10 to 30, so this sample shows that the content around the
    // links was drawn as well.
    EXPECT_EQ(pixel(page, 20, 20), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(pixel(page, 100, 100), kWhite);
}

TEST(Annotations, CancelledRenderDrawsBackgroundAndAnnotations) {
    auto bytes = page_with("[10 0 R]", annot(10, "Square", 120, 120), "0 g 10 10 50 50 re f");
    PageRenderer r(bytes, RenderConfig{});
    // The flag is already set before rendering starts, so the outcome does not depend on timing.
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    // The one-off renderer has no cancel flag of its own: use the lower-level entry.
    auto parsed = parse(bytes, nullptr);
    ASSERT_TRUE(parsed);
    InterpSettings settings;
    settings.cancel = cancel;
    RenderRequest req;
    auto out = render_page(*parsed, settings, RenderConfig{}, req);
    // A cancelled render is not reported as an error. A caller that has to know must look at its
    // own flag.
    ASSERT_FALSE(out.error);
    // pixel() reads a RenderedPage, so the output of the lower-level call is moved into one.
    RenderedPage page;
    page.pixels = std::move(out.pixels);
    page.width = out.width;
    page.height = out.height;
    // The content would paint this point black. White shows that it was skipped, while the
    // annotation below was still drawn.
    EXPECT_EQ(pixel(page, 30, 30), kWhite);
    EXPECT_EQ(pixel(page, 130, 130), kRed);
}

TEST(Annotations, NoRotateTurn) {
    using namespace annotations;
    // The matrix turns the annotation about the upper left corner of its rectangle, here (100,
    // 120). With x' = a*x + c*y + e and y' = b*x + d*y + f, the 90-degree row gives x' = -120 +
    // 220 = 100 and y' = 100 + 20 = 120, so that corner stays put. The comparison is exact, so the
    // quarter turns must use whole 0, 1 and -1 and not rounded sines.
    EXPECT_EQ(no_rotate_turn(90, {100, 100, 120, 120}),
              (std::array<float, 6>{0, 1, -1, 0, 220, 20}));
    EXPECT_EQ(no_rotate_turn(0, {100, 100, 120, 120}), (std::array<float, 6>{1, 0, 0, 1, 0, 0}));
    // The same corner stays fixed here: -100 + 200 = 100 and -120 + 240 = 120.
    EXPECT_EQ(no_rotate_turn(180, {100, 100, 120, 120}),
              (std::array<float, 6>{-1, 0, 0, -1, 200, 240}));
    // Here x' = 120 - 20 = 100 and y' = -100 + 220 = 120, which is once more the upper left
    // corner.
    EXPECT_EQ(no_rotate_turn(270, {100, 100, 120, 120}),
              (std::array<float, 6>{0, -1, 1, 0, -20, 220}));
    // Links and widgets turn with the page whatever their flags say. An annotation without a
    // subtype is handled like the other types.
    EXPECT_FALSE(no_rotate_applies("Link"));
    EXPECT_FALSE(no_rotate_applies("Widget"));
    EXPECT_TRUE(no_rotate_applies("Text"));
    EXPECT_TRUE(no_rotate_applies(std::nullopt));
    EXPECT_TRUE(is_standard_annotation_type("3D"));
    // Type names are compared with their case, as PDF names are, so "text" is not the standard
    // type "Text".
    EXPECT_FALSE(is_standard_annotation_type("text"));
}

}  // namespace

}  // namespace annotations_test
