// Page exports: the resolution and worker rules, the three encoders read back by their own
// libraries and tools, text beside the page text layer, pixels beside mutool, and the parallel
// job's order, errors and crashes.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <jpeglib.h>
#include <png.h>

#include "quorvant_engine/export_job.hpp"
#include "quorvant_export/service.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace export_test {

namespace {

using namespace quorvant_engine::export_job;
namespace raster = quorvant_render::raster;
using Bytes = quorvant_engine::doc_state::Bytes;

// The buffer is shared and const, so the fixture, the source and a renderer can hold the same
// bytes at once.
Bytes read_bytes(const std::string& path) {
    auto text = quorvant_testkit::read_file(path);
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

std::string corpus(const std::string& rel) { return (quorvant_testkit::corpus_dir() / rel).string(); }

// Page sizes are stored by page index, counted from zero. When the file can't be inspected the
// test is marked as failed, but EXPECT does not stop it, so the early return hands back a source
// with bytes and no pages instead of reading an empty result.
ExportSource source_of(const Bytes& bytes) {
    auto info = quorvant_render::inspect::core::inspect(bytes, std::nullopt);
    EXPECT_TRUE(info.has_value());
    ExportSource s;
    s.bytes = bytes;
    if (!info) return s;
    for (const auto& p : info->pages) s.page_sizes.push_back(p.size);
    s.page_count = info->pages.size();
    return s;
}

// The pixels a side of `points` takes at `dpi`, as the page renderer rounds them.
std::uint32_t side(float points, double dpi) {
    // The scale is narrowed to float before the multiplication because the rounding has to follow
    // the same path as the renderer's. The 0.01 taken off absorbs float noise: 612 points at 150
    // dpi are 1275 pixels, and a product of 1275.0001 would otherwise be rounded up to 1276.
    const auto scale = static_cast<float>(dpi / 72.0);
    return static_cast<std::uint32_t>(std::ceil(static_cast<double>(points * scale) - 0.01));
}

// Any value of CI counts. There a missing tool is recorded as a failure, since a skip would hide
// that the check did not run; elsewhere it is recorded as a skip.
void require_tool(const std::string& name) {
    if (!quorvant_testkit::tool_exists(name)) {
        if (std::getenv("CI")) FAIL() << name << " missing";
        GTEST_SKIP() << name << " missing";
    }
}

std::vector<std::uint8_t> solid(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> px) {
    // Widening the first factor makes the whole product 64-bit on the usual platforms, so large
    // rasters don't wrap in 32 bits.
    std::vector<std::uint8_t> out(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < out.size(); i += 4) std::memcpy(&out[i], px.data(), 4);
    return out;
}

// ---- decoding with the codecs' own libraries ----

struct Png {
    std::uint32_t width = 0, height = 0;
    // No PNG colour type is -1, so a file whose header can't be read fails the comparison of
    // types.
    int color_type = -1;
    std::vector<std::uint8_t> rgba;  // straight
    bool has_phys = false;
};

// Uses libpng's simplified interface, which works in two steps: begin fills in the header's facts,
// finish decodes into the layout asked for in between.
Png read_png(const std::vector<std::uint8_t>& bytes) {
    Png out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return out;
    out.width = image.width;
    out.height = image.height;
    // Has to be read before the format is overwritten below: the requested RGBA layout always has
    // the alpha flag, and every file would then look like RGBA.
    out.color_type = (image.format & PNG_FORMAT_FLAG_ALPHA) ? PNG_COLOR_TYPE_RGBA
                                                            : PNG_COLOR_TYPE_RGB;
    // Asking for RGBA gives four bytes a pixel for files with and without alpha, so the tests can
    // index both alike. PNG_IMAGE_SIZE depends on this field, so the buffer is sized after it is
    // set.
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr);
    // pHYs: a resolution chunk would sit before IDAT.
    const std::string text(bytes.begin(), bytes.end());
    // The search ends at the first IDAT, so compressed data that happens to spell the chunk's name
    // does not count. Without an IDAT, find returns npos and the whole file is searched.
    const auto idat = text.find("IDAT");
    out.has_phys = text.substr(0, idat).find("pHYs") != std::string::npos;
    return out;
}

struct Jpeg {
    std::uint32_t width = 0, height = 0;
    int components = 0;
    // In JFIF a unit of 1 means dots per inch.
    unsigned density_unit = 0, x_density = 0, y_density = 0;
    std::vector<std::uint8_t> rgb;
};

// Follows libjpeg's fixed order of calls: error manager, create, source, header, start, rows,
// finish, destroy. Each step relies on the state the one before it left in cinfo.
Jpeg read_jpeg(const std::vector<std::uint8_t>& bytes) {
    Jpeg out;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // The density comes from the JFIF header, so it is known before any decoding starts.
    out.density_unit = cinfo.density_unit;
    out.x_density = cinfo.X_density;
    out.y_density = cinfo.Y_density;
    jpeg_start_decompress(&cinfo);
    // The output sizes are set by jpeg_start_decompress and hold nothing useful before it.
    out.width = cinfo.output_width;
    out.height = cinfo.output_height;
    out.components = cinfo.output_components;
    out.rgb.resize(std::size_t{out.width} * out.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // jpeg_read_scanlines moves output_scanline forward, which both ends the loop and picks
        // the next row's place. Rows are packed at three bytes a pixel with no padding.
        JSAMPROW row = out.rgb.data() + std::size_t{cinfo.output_scanline} * out.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// The tool reads from a path, so the bytes go through a temporary folder. It lives until the
// function returns, after the tool has finished and its output has been captured.
std::string tiffinfo(const std::vector<std::uint8_t>& bytes) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("p.tif"),
                                 std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                  bytes.size()));
    auto r = quorvant_testkit::run_tool({"tiffinfo", dir.file("p.tif")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

// ---- the rules ----

TEST(ExportRules, EffectiveResolution) {
    // The request is first held between 18 and 1200 dpi, then lowered until the page fits both
    // limits. A 612 × 792 page asked for 5000 goes to 1200, where its long side would be 13200
    // pixels, and then to 8192 × 72 / 792 = 744.7. A 600 × 600 page meets the pixel limit first:
    // at 960 dpi it is 8000 × 8000. With no size known, just the range applies.
    struct Row {
        std::optional<std::pair<float, float>> size;
        double dpi;
        double expected;
    } rows[] = {
        {std::pair{612.0f, 792.0f}, 150.0, 150.0},
        {std::pair{600.0f, 600.0f}, 1200.0, 960.0},        // 64 Mpx: 8000 × 8000
        {std::pair{612.0f, 792.0f}, 5000.0, 744.7},        // 8192 on the long side, after 1200
        {std::nullopt, 5000.0, 1200.0},
        {std::nullopt, 2.0, 18.0},
        {std::pair{0.0f, 0.0f}, 72.0, 72.0},               // sizes raised to 1 point
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.dpi);
        // The tolerance covers the table's rounding: the exact value of the third row is 744.727.
        EXPECT_NEAR(effective_dpi(r.size, r.dpi), r.expected, 0.1);
    }
}

// The smallest of several limits wins: the number of pages, the processors less one, eight, and
// what fits in memory. Letter pages at 150 dpi take 1275 × 1650 × 8 bytes, about 17 MB, so memory
// plays no part in the first six checks.
TEST(ExportRules, WorkerCounts) {
    std::vector<std::pair<float, float>> small(20, {612.0f, 792.0f});
    std::vector<std::uint64_t> pages(20);
    for (std::uint64_t i = 0; i < 20; ++i) pages[i] = i;
    const std::vector<std::uint64_t> one{0};
    EXPECT_EQ(image_workers_for(small, one, 150, 16), 1u);
    // One processor less one would leave none, but a job needs at least one worker.
    EXPECT_EQ(image_workers_for(small, pages, 150, 1), 1u);
    EXPECT_EQ(image_workers_for(small, pages, 150, 4), 3u);
    EXPECT_EQ(image_workers_for(small, pages, 150, 16), 8u);
    // An unknown number of processors is treated like a single one.
    EXPECT_EQ(image_workers_for(small, pages, 150, std::nullopt), 1u);
    EXPECT_EQ(image_workers_for(small, std::span(pages).first(2), 150, 16), 2u);
    // 8000 × 8000 × 8 bytes leaves room for two workers in 1 GiB.
    std::vector<std::pair<float, float>> big(20, {600.0f, 600.0f});
    // The count has to use the lowered resolution. At 960 dpi a page takes 512 MB and two fit; at
    // the requested 1200 it would be 10000 × 10000 × 8 = 800 MB and just one would.
    EXPECT_EQ(image_workers_for(big, pages, 1200, 16), 2u);
}

TEST(ExportRules, CheckRaster) {
    // The length of 0 does match 0 × 10 × 4, so the empty side has to be refused for itself.
    EXPECT_EQ(check_raster(0, 10, 0).error(), "a 0\u00d710 raster has no pixels");
    EXPECT_EQ(check_raster(2, 2, 15).error(), "a 2\u00d72 raster is 16 bytes of RGBA, got 15");
    // 2^31 × 2^31 × 4 is 2^64, which wraps to 0 in 64 bits. A plain product would therefore agree
    // with the length of 0 passed here, and the raster would be accepted.
    EXPECT_EQ(check_raster(1u << 31, 1u << 31, 0).error(),
              "a 2147483648\u00d72147483648 raster is too large");
    EXPECT_TRUE(check_raster(2, 2, 16).has_value());
    // The encoder applies the same check itself and passes its text on unchanged.
    EXPECT_EQ(encode_png(0, 10, {}).error(), "a 0\u00d710 raster has no pixels");
}

// ---- the encoders ----

TEST(ExportEncoders, PngDropsAlphaOnlyWhenOpaque) {
    auto opaque = solid(3, 2, {10, 20, 30, 255});
    auto png = read_png(*encode_png(3, 2, opaque));
    EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png.width, 3u);
    EXPECT_EQ(png.height, 2u);
    EXPECT_FALSE(png.has_phys);
    EXPECT_EQ(png.rgba[0], 10);

    // One half-covered pixel makes the file RGBA; its colour is un-premultiplied:
    // (64 × 255 + 64) / 128 = 128; alpha 0 keeps its (zero) colour.
    auto mixed = solid(2, 1, {10, 20, 30, 255});
    // Offset 4 is the second pixel, and the first stays opaque, so a single pixel is enough to
    // keep the alpha channel. The input is premultiplied: no colour exceeds the alpha of 128, and
    // blue, which equals it, comes back as full 255.
    mixed[4] = 64;
    mixed[5] = 100;
    mixed[6] = 128;
    mixed[7] = 128;
    auto back = read_png(*encode_png(2, 1, mixed));
    EXPECT_EQ(back.color_type, PNG_COLOR_TYPE_RGBA);
    EXPECT_EQ(back.rgba[4], 128);
    EXPECT_EQ(back.rgba[5], 199);  // (100 × 255 + 64) / 128
    EXPECT_EQ(back.rgba[6], 255);  // capped
    EXPECT_EQ(back.rgba[7], 128);
}

TEST(ExportEncoders, JpegCompositesOverWhiteWithQualityAndDensity) {
    // Premultiplied clear pixels are all zero. Dropping the alpha without compositing would turn
    // them black, which is what the check on the first sample rules out.
    auto clear = solid(16, 16, {0, 0, 0, 0});
    auto jpeg = read_jpeg(*encode_jpeg(16, 16, clear, 90, 150.4));
    EXPECT_EQ(jpeg.components, 3);
    EXPECT_EQ(jpeg.density_unit, 1u);
    // JFIF stores whole numbers, so 150.4 is written as 150.
    EXPECT_EQ(jpeg.x_density, 150u);
    EXPECT_EQ(jpeg.y_density, 150u);
    // JPEG is lossy, so white is accepted with a small margin.
    EXPECT_GE(jpeg.rgb[0], 250);  // transparent became white

    // Quality 0 is written as 1 and 255 as 100: the two ends of the scale.
    auto noisy = solid(64, 64, {0, 0, 0, 255});
    // The sizes can differ clearly with quality only when there is detail to throw away; a flat
    // picture would compress to nearly the same size at either end. Alpha is left at 255, so the
    // changed colours remain valid premultiplied values.
    for (std::size_t i = 0; i < noisy.size(); i += 4)
        noisy[i] = noisy[i + 1] = static_cast<std::uint8_t>((i * 7919) % 251);
    auto q0 = encode_jpeg(64, 64, noisy, 0, 72)->size();
    auto q1 = encode_jpeg(64, 64, noisy, 1, 72)->size();
    auto q100 = encode_jpeg(64, 64, noisy, 100, 72)->size();
    auto q255 = encode_jpeg(64, 64, noisy, 255, 72)->size();
    // Equal sizes stand for equal settings here, as the quality is not read back from the file.
    EXPECT_EQ(q0, q1);
    EXPECT_EQ(q100, q255);
    EXPECT_LT(q1, q100);
}

TEST(ExportEncoders, TiffIsLittleEndianLzwRgbWithItsTags) {
    require_tool("tiffinfo");
    // A row is 500 × 3 = 1500 bytes, so a strip holds 667 rows and the 700 rows need two strips,
    // of 667 and 33. A picture of 667 rows or fewer would not show the split.
    auto px = solid(500, 700, {0, 0, 0, 0});
    auto tif = encode_tiff(500, 700, px, 150.0);
    ASSERT_TRUE(tif.has_value()) << tif.error();
    ASSERT_GE(tif->size(), 4u);
    // "II" marks little-endian order and the next two bytes are the number 42, low byte first. The
    // explicit length keeps the zero byte, at which a string built from the bare literal would
    // end.
    EXPECT_EQ(std::string(tif->begin(), tif->begin() + 4), std::string("II*\0", 4));
    auto info = tiffinfo(*tif);
    EXPECT_NE(info.find("Image Width: 500 Image Length: 700"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 150, 150 pixels/inch"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
    EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos) << info;
    EXPECT_NE(info.find("Photometric Interpretation: RGB color"), std::string::npos) << info;
    // Three samples show that the alpha channel of the input was not written.
    EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
    EXPECT_NE(info.find("Rows/Strip: 667"), std::string::npos) << info;  // ⌈1e6 / 1500⌉
    EXPECT_NE(info.find("Planar Configuration: single image plane"), std::string::npos) << info;
}

TEST(ExportPages, LargePageIsLimitedByThePixelCount) {
    // The markers in double braces are filled in by build_pdf, so the stream can be edited without
    // counting lengths or offsets by hand.
    const auto pdf = quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Contents 4 0 R >> endobj
4 0 obj << /Length {{len}} >>
stream
0 0 1 rg 100 100 400 400 re f
endstream
endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
    auto exporter = Exporter::from_source(
        source_of(std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end())));
    EXPECT_NEAR(effective_dpi(exporter.page_size(0), 1200), 960.0, 1e-6);
    // The arguments are page, format, quality and resolution.
    auto bytes = exporter.image(0, 1, 75, 1200);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    auto jpeg = read_jpeg(*bytes);
    EXPECT_EQ(jpeg.width, 8000u);
    EXPECT_EQ(jpeg.height, 8000u);
    // The file has to state the resolution really used. 8000 pixels at 960 dpi are 8.33 inches,
    // the page's 600 points; with the requested 1200 the picture would claim to be 6.67 inches
    // wide.
    EXPECT_EQ(jpeg.x_density, 960u);
    EXPECT_EQ(jpeg.y_density, 960u);
}

// ---- on corpus pages ----

class ExportCorpus : public ::testing::Test {
protected:
    // The corpus check comes before the read, which needs the file to be there. GoogleTest builds
    // a new fixture for each test, so the bytes are loaded anew every time.
    void SetUp() override {
        QV_REQUIRE_CORPUS();
        bytes_ = read_bytes(corpus("pdfjs/tracemonkey.pdf"));
    }
    Bytes bytes_;
};

TEST_F(ExportCorpus, ImagesReadBackAtTheEffectiveSize) {
    require_tool("tiffinfo");
    auto exporter = Exporter::from_source(source_of(bytes_));
    ASSERT_EQ(exporter.page_count(), 14u);
    const auto size = *exporter.page_size(0);
    const auto expect_w = side(size.first, 100);
    const auto expect_h = side(size.second, 100);

    // The second argument picks the format: 0 is read back as PNG, 1 as JPEG and 7 as TIFF. The
    // same expected size has to hold for all three.
    auto png = read_png(*exporter.image(0, 0, 90, 100));
    EXPECT_EQ(png.width, expect_w);
    EXPECT_EQ(png.height, expect_h);
    EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_RGB);
    auto jpeg = read_jpeg(*exporter.image(0, 1, 90, 100));
    EXPECT_EQ(jpeg.width, expect_w);
    EXPECT_EQ(jpeg.height, expect_h);
    EXPECT_EQ(jpeg.x_density, 100u);
    auto info = tiffinfo(*exporter.image(0, 7, 90, 100));
    EXPECT_NE(info.find("Image Width: " + std::to_string(expect_w) +
                        " Image Length: " + std::to_string(expect_h)),
              std::string::npos)
        << info;
    // Index 14 is the first one past the end of 14 pages; the message counts from one.
    EXPECT_EQ(exporter.image(14, 0, 90, 100).error(), "page 15 does not exist");
}

TEST_F(ExportCorpus, PngMatchesMutool) {
    require_tool("mutool");
    auto exporter = Exporter::from_source(source_of(bytes_));
    quorvant_testkit::TempDir dir;
    for (std::uint64_t page : {0u, 5u}) {
        SCOPED_TRACE(page);
        auto ours = read_png(*exporter.image(page, 0, 90, 150));
        const auto out = dir.file("m.png");
        auto r = quorvant_testkit::run_tool({"mutool", "draw", "-q", "-r", "150", "-o", out,
                                             corpus("pdfjs/tracemonkey.pdf"),
                                             std::to_string(page + 1)});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        auto theirs = raster::read_image(out);
        ASSERT_TRUE(theirs.has_value());
        // One index runs through both pixel buffers below, so the sizes must be equal before the
        // loop starts.
        ASSERT_EQ(ours.width, theirs->width);
        ASSERT_EQ(ours.height, theirs->height);
        std::size_t close = 0;
        const std::size_t n = std::size_t{ours.width} * ours.height;
        for (std::size_t i = 0; i < n; ++i) {
            bool ok = true;
            // Two renderers smooth edges differently, so a pixel counts as equal when red, green
            // and blue each differ by at most 16 levels. One pixel in a hundred may miss even
            // that.
            for (int c = 0; c < 3; ++c)
                ok = ok && std::abs(int{ours.rgba[i * 4 + c]} - int{theirs->rgba[i * 4 + c]}) <= 16;
            close += ok ? 1 : 0;
        }
        EXPECT_GE(static_cast<double>(close) / static_cast<double>(n), 0.99);
    }
}

TEST_F(ExportCorpus, TextIsEachPagesTextJoinedByFormFeeds) {
    auto exporter = Exporter::from_source(source_of(bytes_));
    // Builds the expected text from the renderer's own text layer, so the test covers how the
    // exporter trims and joins pages and not how text is recognised.
    raster::PageRenderer renderer(bytes_, {});
    std::string expected;
    for (std::uint32_t p : {0u, 1u, 2u}) {
        raster::RenderRequest req;
        req.page_index = p;
        req.kind = raster::RequestKind::Text;
        auto page = renderer.render(req);
        ASSERT_TRUE(page.text);
        auto t = page.text->text_of(0, page.text->size());
        while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
        // The form feed separates pages and does not end them. Each page loses its trailing white
        // space and gets one newline, so three pages A, B and C become "A\n\fB\n\fC\n".
        if (p > 0) expected += '\f';
        expected += t;
        expected += '\n';
    }
    const std::vector<std::uint64_t> pages{0, 1, 2};
    auto text = exporter.text_of(pages);
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text, expected);
    // Guards against both sides being equally empty or wrong, which the comparison above would let
    // pass.
    EXPECT_NE(text->find("Trace-based"), std::string::npos);
    const std::vector<std::uint64_t> beyond{0, 20};
    EXPECT_EQ(exporter.text_of(beyond).error(), "page 21 does not exist");
}

// The visitor form hands over what the list form holds, in its order, and the first error its
// callback returns ends the listing there.
TEST_F(ExportCorpus, ImagesHandedOverOneAtATime) {
    auto service = quorvant_export::default_service();
    const auto source = source_of(bytes_);
    std::vector<std::uint64_t> pages(14);
    for (std::uint64_t i = 0; i < pages.size(); ++i) pages[i] = i;
    auto listed = extract_images(*service, source, pages, 0);
    ASSERT_TRUE(listed);
    // With three images or more, stopping at the second below leaves at least one that must not be
    // handed over.
    ASSERT_GE(listed->images.size(), 3u);
    std::vector<quorvant_export::ImageFile> seen;
    auto all = each_image(
        *service, source, pages, 0,
        [&](quorvant_export::ImageFile&& f) -> quorvant_core::Result<void, std::string> {
            seen.push_back(std::move(f));
            return {};
        },
        nullptr);
    ASSERT_TRUE(all);
    ASSERT_EQ(seen.size(), listed->images.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].num, listed->images[i].num);
        EXPECT_EQ(seen[i].page, listed->images[i].page);
        EXPECT_EQ(seen[i].bytes, listed->images[i].bytes);
    }
    int calls = 0;
    auto stopped = each_image(
        *service, source, pages, 0,
        [&](quorvant_export::ImageFile&&) -> quorvant_core::Result<void, std::string> {
            // The callback fails on its second call. A count of exactly 2 then proves that no
            // further image was offered after the error, and the error's text has to come back
            // unchanged.
            if (++calls == 2) return std::unexpected(std::string("disk full"));
            return {};
        },
        nullptr);
    EXPECT_EQ(stopped.error(), "disk full");
    EXPECT_EQ(calls, 2);
    ExportSource broken;
    // Five letters are no PDF, so the listing has to fail by itself, before it could have an image
    // for the callback, which is null here.
    broken.bytes = std::make_shared<const std::vector<std::uint8_t>>(5, 'x');
    EXPECT_FALSE(each_image(*service, broken, pages, 0, nullptr, nullptr));
}

TEST_F(ExportCorpus, ParallelJobDeliversInPageOrder) {
    auto exporter = Exporter::from_source(source_of(bytes_));
    // The pages are neither sorted nor consecutive, so delivery has to follow the order of the
    // request. Three workers may finish them in another order, and seen must still equal this
    // list.
    const std::vector<std::uint64_t> pages{3, 0, 7, 1, 12, 5, 9, 2};
    std::vector<std::uint64_t> seen;
    auto ok = exporter.images_on_with(pages, 0, 90, 36, 3,
                                      [&](std::uint64_t page, std::vector<std::uint8_t> bytes)
                                          -> quorvant_core::Result<void, std::string> {
                                          // The width is compared with that of the page named in
                                          // the call, which ties the bytes to their page number
                                          // when the sizes differ.
                                          EXPECT_EQ(read_png(bytes).width,
                                                    side(exporter.page_size(page)->first, 36));
                                          seen.push_back(page);
                                          return {};
                                      });
    ASSERT_TRUE(ok.has_value()) << ok.error();
    EXPECT_EQ(seen, pages);
}

// ---- the job's errors, with renderers of our own ----

class FakeRenderer final : public ExportRenderer {
public:
    // The hook gets the zero-based page index and runs inside render, so whatever it throws leaves
    // render as a real renderer's exception would. A null hook is allowed and does nothing.
    explicit FakeRenderer(std::function<void(std::uint32_t)> hook) : hook_(std::move(hook)) {}
    raster::RenderedPage render(const raster::RenderRequest& request) override {
        if (hook_) hook_(request.page_index);
        raster::RenderedPage out;
        out.width = 4;
        out.height = 4;
        // The picture is 4 × 4 and white whatever was asked for. Its pixels match its stated size,
        // so the encoder's length check accepts it.
        out.pixels = solid(4, 4, {255, 255, 255, 255});
        return out;
    }

private:
    std::function<void(std::uint32_t)> hook_;
};

ExportSource fake_source(std::uint64_t pages) {
    ExportSource s;
    s.page_count = pages;
    s.page_sizes.assign(pages, {100.0f, 100.0f});
    // The buffer is empty but not null. The fake factories ignore it, so these jobs need no PDF at
    // all.
    s.bytes = std::make_shared<const std::vector<std::uint8_t>>();
    return s;
}

TEST(ExportJob, FailingCallbackEndsTheJobWithEveryWorkerJoined) {
    // Atomic because the job's workers may call the factory from several threads at once.
    std::atomic<int> made{0};
    auto factory = [&](const Bytes&, const raster::RenderConfig&) -> std::unique_ptr<ExportRenderer> {
        ++made;
        return std::make_unique<FakeRenderer>(nullptr);
    };
    auto exporter = Exporter::from_source(fake_source(40), factory);
    std::vector<std::uint64_t> pages(40);
    for (std::uint64_t i = 0; i < 40; ++i) pages[i] = i;
    std::vector<std::uint64_t> seen;
    auto result = exporter.images_on_with(
        pages, 0, 0, 72, 4,
        [&](std::uint64_t page, std::vector<std::uint8_t>) -> quorvant_core::Result<void, std::string> {
            // The vector has no lock, so the test relies on deliveries not overlapping. The page
            // is recorded before the error is returned, which is why page 2 itself appears in the
            // expected list.
            seen.push_back(page);
            if (page == 2) return std::unexpected(std::string("disk full"));
            return {};
        });
    EXPECT_EQ(result.error(), "disk full");
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 1, 2}));
    // Workers run at most one picture each ahead of delivery: they made at most 4 renderers
    // and the job has returned, so every thread was joined (a running one would touch freed
    // state under ASan).
    EXPECT_LE(made.load(), 4);
}

TEST(ExportJob, ThrowingRendererBecomesThePagesError) {
    auto factory = [](const Bytes&, const raster::RenderConfig&) -> std::unique_ptr<ExportRenderer> {
        // The page's error names it from one and hides the exception's own text: index 4 throwing
        // "boom" becomes "page 5: the export crashed".
        return std::make_unique<FakeRenderer>([](std::uint32_t page) {
            if (page == 4) throw std::runtime_error("boom");
        });
    };
    auto exporter = Exporter::from_source(fake_source(8), factory);
    // Index 9 lies beyond the 8 pages, yet the crash is the error expected, as it comes earlier in
    // the list. Pages 5 to 7 may be rendered by then but must not be delivered.
    const std::vector<std::uint64_t> pages{0, 1, 2, 3, 4, 5, 6, 7, 9};
    std::vector<std::uint64_t> seen;
    auto on = [&](std::uint64_t page,
                  std::vector<std::uint8_t>) -> quorvant_core::Result<void, std::string> {
        seen.push_back(page);
        return {};
    };
    EXPECT_EQ(exporter.images_on_with(pages, 0, 0, 72, 3, on).error(),
              "page 5: the export crashed");
    // Compared before the last job, which uses the same callback and could add to the list.
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    const std::vector<std::uint64_t> beyond{0, 9};
    EXPECT_EQ(exporter.images_on_with(beyond, 0, 0, 72, 2, on).error(), "page 10 does not exist");
}

}  // namespace

}  // namespace export_test
