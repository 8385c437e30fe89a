/*
 * Renders PDFs built in memory and checks the sizes, pixels, error texts and log notes that come
 * back. The usual path is bytes from one_page and a request from page_request, handed to a
 * PageRenderer whose result carries either pixels or an error. The cancellation test calls parse
 * and render_page itself, because it has to put its own flag into the interpreter settings. Pixels
 * are four bytes each, red, green, blue, alpha, in rows from the top, while PDF coordinates grow
 * upward, so expected positions are flipped vertically.
 */
#include "quorvant_render/page_renderer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "quorvant_core/log.hpp"
#include "quorvant_render/image_limits.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace page_renderer_test {

namespace {

using namespace quorvant_render::raster;

// A one-page document with the given page dictionary entries and content.
SharedBytes one_page(const std::string& page_entries, const std::string& content = "") {
    auto pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R " + page_entries + " /Contents 4 0 R >>\nendobj\n"
        "4 0 obj\n<< /Length {{len}} >>\nstream\n" + content + "\nendstream\nendobj\n"
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    return std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
}

// Leaves the page index and request kind at their defaults; the tests rely on those meaning a
// raster of the first page.
RenderRequest page_request(float scale) {
    RenderRequest r;
    r.scale = scale;
    return r;
}

// Pins how page boxes, scale and tile turn into a raster size. Fractions round up: 595.2756 x
// 841.8898 at scale 1 gives 596 x 842. A scale that is too large, NaN, zero or negative becomes
// the largest allowed, which brings the longer side to 8192: 8192 / 841.8898 is about 9.73049, and
// 595.2756 times that is about 5792.3, hence 5793. Tile sides are clamped to between 1 and 4096,
// each side on its own, so the height of 10 stays.
TEST(PageRenderer, RasterSizeRules) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        std::string entries;
        float scale;
        std::optional<Tile> tile;
        std::uint32_t width, height;
    };
    const std::string a4 = "/MediaBox [0 0 595.2756 841.8898]";
    const Row rows[] = {
        {"user unit 2", "/MediaBox [0 0 100 50] /UserUnit 2", 1.0f, {}, 200, 100},
        {"user unit 2 turned", "/MediaBox [0 0 100 50] /UserUnit 2 /Rotate 90", 1.0f, {}, 100, 200},
        {"crop outside media is A4", "/MediaBox [0 0 100 100] /CropBox [200 200 300 300]", 1.0f,
         {}, 596, 842},
        {"scale above the limit", a4, 1000.0f, {}, 5793, 8192},
        {"NaN scale", a4, nan, {}, 5793, 8192},
        {"zero scale", a4, 0.0f, {}, 5793, 8192},
        {"negative scale", a4, -1.0f, {}, 5793, 8192},
        {"tile width 0", a4, 1.0f, Tile{0, 0, 0, 10}, 1, 10},
        {"tile width 10000", a4, 1.0f, Tile{0, 0, 10000, 10}, 4096, 10},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PageRenderer renderer(one_page(row.entries), RenderConfig{});
        auto req = page_request(row.scale);
        req.tile = row.tile;
        auto page = renderer.render(req);
        // The streamed *page.error is evaluated only when the assertion fails, so an empty
        // optional is not dereferenced here.
        ASSERT_FALSE(page.error) << *page.error;
        EXPECT_EQ(page.width, row.width);
        EXPECT_EQ(page.height, row.height);
        // Widening the first factor makes the whole product a size_t; the largest rows come to
        // 5793 x 8192 x 4 = 189,825,024 bytes.
        EXPECT_EQ(page.pixels.size(), std::size_t{row.width} * row.height * 4);
    }
}

// With strict_scale set, a scale that would otherwise be clamped is an error, and the result holds
// no pixels and a width of 0.
TEST(PageRenderer, FailureMessages) {
    RenderConfig strict;
    strict.strict_scale = true;
    const std::string a4 = "/MediaBox [0 0 595.2756 841.8898]";
    {
        PageRenderer r(one_page(a4), strict);
        auto page = r.render(page_request(1000.0f));
        ASSERT_TRUE(page.error);
        // Page index 0 is reported as page 1, and the limit, 8192 / 841.8898, is printed to six
        // significant digits.
        EXPECT_EQ(*page.error, "requested page 1 raster scale 1000 exceeds renderer limits "
                               "(maximum scale 9.73049)");
        EXPECT_TRUE(page.pixels.empty());
        EXPECT_EQ(page.width, 0u);
        // Zero is worded as exceeding the limits too, matching the non-strict case where it also
        // ends up at the maximum scale.
        auto zero = r.render(page_request(0.0f));
        ASSERT_TRUE(zero.error);
        EXPECT_NE(zero.error->find("raster scale 0 exceeds"), std::string::npos);
    }
    {
        PageRenderer r(one_page(a4), RenderConfig{});
        RenderRequest text;
        // The page check covers text requests as well as raster ones.
        text.kind = RequestKind::Text;
        text.page_index = 5;
        EXPECT_EQ(*r.render(text).error, "page 6 does not exist");
        auto missing = page_request(1.0f);
        // Index 1 is the first one past the end of a one-page document.
        missing.page_index = 1;
        EXPECT_EQ(*r.render(missing).error, "page 2 does not exist");
    }
    {
        std::string junk = "this is not a PDF file at all";
        PageRenderer r(std::make_shared<const std::vector<std::uint8_t>>(junk.begin(), junk.end()),
                       RenderConfig{});
        // Constructing a renderer over unreadable bytes succeeds; the failure shows in parsed()
        // and then as the error of a render.
        EXPECT_FALSE(r.parsed());
        EXPECT_EQ(*r.render(page_request(1.0f)).error, "the document could not be parsed");
    }
}

// Reads one pixel as ints. The caller must have a successful render and keep x and y inside it, as
// nothing is checked: (10, 90) in a 100-wide page starts at byte (90 * 100 + 10) * 4 = 36040.
std::array<int, 4> pixel(const RenderedPage& p, std::uint32_t x, std::uint32_t y) {
    auto i = (static_cast<std::size_t>(y) * p.width + x) * 4;
    return {p.pixels[i], p.pixels[i + 1], p.pixels[i + 2], p.pixels[i + 3]};
}

TEST(PageRenderer, PaintsContentBackgroundAndTiles) {
    // A black square in the lower-left quarter of a 100 x 100 page (PDF y grows upward).
    auto bytes = one_page("/MediaBox [0 0 100 100]", "0 0 0 rg 0 0 50 50 re f");
    PageRenderer r(bytes, RenderConfig{});
    auto page = r.render(page_request(1.0f));
    ASSERT_FALSE(page.error);
    // Raster row 90 is near PDF y 10, inside the square; row 10 is near PDF y 90, where only the
    // background shows.
    EXPECT_EQ(pixel(page, 10, 90), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(pixel(page, 90, 10), (std::array<int, 4>{255, 255, 255, 255}));

    // A tile at (50, 50) of the page at scale 2 shows the square's upper-right quarter.
    auto tile_req = page_request(2.0f);
    // Tile positions are in scaled pixels from the top left. At scale 2 the page is 200 x 200 and
    // the square fills x 0 to 100 and y 100 to 200, so this tile lies wholly inside it, and its
    // pixel (5, 5) is (55, 105) of the page.
    tile_req.tile = Tile{50, 100, 20, 20};
    auto tile = r.render(tile_req);
    ASSERT_FALSE(tile.error);
    EXPECT_EQ(pixel(tile, 5, 5), (std::array<int, 4>{0, 0, 0, 255}));

    RenderConfig transparent;
    transparent.transparent = true;
    PageRenderer empty(one_page("/MediaBox [0 0 20 20]"), transparent);
    auto clear = empty.render(page_request(1.0f));
    ASSERT_FALSE(clear.error);
    // ASSERT stops at the first wrong byte instead of reporting up to 1600 of them. Alpha is 0
    // too, so no background was painted.
    for (auto b : clear.pixels) ASSERT_EQ(b, 0);
}

TEST(PageRenderer, ReadingBackgroundUnlessOwnColorsAsked) {
    RenderConfig config;
    // White text on black, with the only-black flag off and line art on. The page is empty, so the
    // pixel read is pure background.
    config.reading = quorvant_render::reading::ReadingParams{{255, 255, 255}, {0, 0, 0}, false, true};
    PageRenderer r(one_page("/MediaBox [0 0 20 20]"), config);
    auto dark = r.render(page_request(1.0f));
    EXPECT_EQ(pixel(dark, 5, 5), (std::array<int, 4>{0, 0, 0, 255}));
    auto own = page_request(1.0f);
    // The key travels with the single request, so one renderer can serve both the recoloured page
    // and the page in its own colours.
    own.scale_key = kScaleKeyOwnColors;
    EXPECT_EQ(pixel(r.render(own), 5, 5), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST(PageRenderer, WarningKindsAreCollectedOnce) {
    WarningList list;
    // Seven reports of five different numbers leave two warnings: a repeat adds nothing, and not
    // every number gets an entry of its own.
    for (int kind : {0, 1, 3, 2, 3, 7, 2}) report_warning(list, kind);
    auto taken = take_warnings(list);
    EXPECT_EQ(taken, (std::vector<RenderWarning>{RenderWarning::ColorFallback,
                                                 RenderWarning::Truncated}));
    // Taking the warnings also empties the list.
    EXPECT_TRUE(take_warnings(list).empty());
}

// The text has just enough digits to read back as the same float, with no trailing zeros or
// decimal point for whole numbers.
TEST(PageRenderer, FloatTextIsShortestRoundTrip) {
    EXPECT_EQ(float_text(595.2756f), "595.2756");
    EXPECT_EQ(float_text(0.25f), "0.25");
    EXPECT_EQ(float_text(1000.0f), "1000");
}

}  // namespace

namespace {

TEST(PageRenderer, CancelFromAnotherThreadStopsTheContent) {
    // Half a million small fills, then one that paints the top-left corner black.
    std::string content;
    // Each line appended below is 21 bytes, 10,500,000 in all, so the string does not have to grow
    // on the way.
    content.reserve(12'000'000);
    for (int i = 0; i < 500'000; ++i) content += "0.5 g 50 50 1 1 re f\n";
    content += "0 g 0 90 10 10 re f";
    auto bytes = one_page("/MediaBox [0 0 100 100]", content);
    // Parsing happens before the thread starts, so the worker has only the rendering to do.
    auto parsed = parse(bytes, nullptr);
    ASSERT_TRUE(parsed);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    InterpSettings settings;
    settings.cancel = cancel;
    PageOutcome out;
    std::thread worker([&] { out = render_page(*parsed, settings, RenderConfig{}, page_request(1.0f)); });
    // The flag may be set before the worker begins or while it is among the fills; the long run of
    // fills keeps the last one far away in either case.
    cancel->store(true);
    // The worker writes out, so it may be read only after the join.
    worker.join();
    // Cancelling is not an error: the pixels come back as far as they were painted.
    ASSERT_FALSE(out.error);
    // The last fill never ran: the corner keeps the background.
    EXPECT_EQ(out.pixels[0], 255);
    EXPECT_EQ(out.pixels[3], 255);
}

}  // namespace

namespace {

// Reading colours recolour the page's own paints but use a coloured tiling pattern as it is,
// cells included.
TEST(PageRenderer, ReadingColoursLeaveTilingPatternCellsAlone) {
    // Both halves are painted the same red, the left by a plain fill and the right through a
    // coloured pattern, so any difference comes from the recolouring.
    const std::string pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
        "/Resources << /Pattern << /P1 5 0 R >> >> >>\nendobj\n"
        "4 0 obj\n<< /Length {{len}} >>\nstream\n"
        "1 0 0 rg 0 0 50 100 re f /Pattern cs /P1 scn 50 0 50 100 re f\nendstream\nendobj\n"
        "5 0 obj\n<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
        "/BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >> /Length {{len}} >>\nstream\n"
        "1 0 0 rg 0 0 10 10 re f\nendstream\nendobj\n"
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    RenderConfig config;
    config.reading = quorvant_render::reading::ReadingParams{{255, 255, 0}, {0, 0, 0}, false, true};
    PageRenderer renderer(std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end()),
                          config);
    auto page = renderer.render(page_request(1.0f));
    ASSERT_FALSE(page.error) << *page.error;
    auto at = [&](std::uint32_t x, std::uint32_t y) {
        const auto* p = &page.pixels[(std::size_t{y} * page.width + x) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_NE(at(25, 50), (std::array<int, 3>{255, 0, 0}));  // a plain fill is recoloured
    EXPECT_EQ(at(75, 50), (std::array<int, 3>{255, 0, 0}));  // a pattern cell is not
}

// An image XObject whose declared size the rasteriser's loader refuses (200,000 pixels a side, a
// side of 0) is passed over with a note in the log, and what the content draws after it is
// painted. `mutool draw` fails such a page whole.
TEST(PageRenderer, AnImageTooLargeToLoadIsSkippedAndTheFillAfterItPaints) {
    const std::string samples(64, '\x80');
    struct Row {
        const char* name;
        const char* size;
    };
    // One oversized side is enough for a refusal, and a missing /Width counts as 0.
    const Row rows[] = {{"200,000 pixels a side", "/Width 200000 /Height 200000"},
                        {"wide only", "/Width 70000 /Height 10"},
                        {"no width", "/Height 8"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string pdf = quorvant_testkit::build_pdf(
            "%PDF-1.7\n"
            "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
            "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
            "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
            "/Resources << /XObject << /Im 5 0 R >> >> >>\nendobj\n"
            "4 0 obj\n<< /Length {{len}} >>\nstream\n"
            "q 100 0 0 100 0 0 cm /Im Do Q 0 0 1 rg 0 0 100 100 re f\nendstream\nendobj\n"
            "5 0 obj\n<< /Type /XObject /Subtype /Image " + std::string(r.size) +
            " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length {{len}} >>\nstream\n" +
            samples + "\nendstream\nendobj\n"
            "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
        // Set up before the renderer so that notes from opening and from rendering are both
        // caught, and anew for each row so that the counts do not add up.
        quorvant_core::log::Capture log;
        PageRenderer renderer(
            std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end()),
            RenderConfig{});
        auto page = renderer.render(page_request(1.0f));
        ASSERT_FALSE(page.error) << *page.error;
        const auto* p = &page.pixels[(std::size_t{50} * page.width + 50) * 4];
        // The image would cover the whole page and the blue fill comes after it, so blue in the
        // centre shows that the content went on past the image.
        EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{0, 0, 255}));
        int notes = 0;
        for (const auto& m : log.messages())
            notes += m.find(images::kInvalidSource) != std::string::npos;
        // Exactly one note: the skip is neither silent nor reported twice.
        EXPECT_EQ(notes, 1);
    }
}

}  // namespace

}  // namespace page_renderer_test
