// Real documents against pdfimages: stored JPEGs byte for byte, decoded images pixel for pixel
// (colour and alpha), refusals per image, and the set of image objects a page range lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <filesystem>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <jpeglib.h>

#include "extract_support.hpp"
#include "quorvant_create/extract.hpp"
#include "quorvant_create/jpeg.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace {

using namespace extract_test;
namespace ex = quorvant_create::extract;
namespace tk = quorvant_testkit;

// One document and the part of it to compare. The same value drives both sides, open() for our
// extraction and range_args() for pdfimages, so the two see the same pages and password.
struct Source {
    std::string path;
    std::optional<std::string> password;
    std::uint64_t first = 1, last = 0;  // 1-based page range; last 0: every page
};

// The pages are zero-based, unlike those in Source. When the document can't be opened, doc stays
// empty and so does the page list.
struct Opened {
    std::optional<Doc> doc;
    std::vector<std::uint64_t> pages;
};

Opened open(const Source& s) {
    Opened o;
    const std::string bytes = tk::read_file((tk::corpus_dir() / s.path).string());
    // The document is opened over a shared, constant byte buffer, so the file's text is copied
    // into one first.
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    quorvant_cos::document::Credentials cred;
    cred.password = s.password;
    auto doc = Doc::open_as(buf, cred, Doc::kMaxDecodeLimit);
    if (!doc) return o;
    o.doc = std::move(*doc);
    // Without a last page the list runs up to 100000, beyond the end of an ordinary document, so
    // extract_images is handed indices of pages that don't exist. A range of 2 to 2 yields the
    // single index 1.
    const std::uint64_t last = s.last ? s.last : 100000;
    for (std::uint64_t p = s.first; p <= last; ++p) o.pages.push_back(p - 1);
    return o;
}

// One line of pdfimages' listing. Its position in the vector matters as much as its fields: it is
// the number pdfimages puts in the file name of that image.
struct Row {
    std::string type;
    std::uint32_t object = 0;
    std::string enc;
};

std::vector<std::string> range_args(const Source& s) {
    std::vector<std::string> a;
    if (s.password) a.insert(a.end(), {"-upw", *s.password});
    a.insert(a.end(), {"-f", std::to_string(s.first)});
    // Leaving out -l makes pdfimages run to the last page, which is what a last of 0 means.
    if (s.last) a.insert(a.end(), {"-l", std::to_string(s.last)});
    return a;
}

std::vector<Row> listing(const Source& s) {
    std::vector<std::string> argv{"pdfimages", "-list"};
    for (auto& a : range_args(s)) argv.push_back(a);
    argv.push_back((tk::corpus_dir() / s.path).string());
    const auto r = tk::run_tool(argv);
    std::vector<Row> rows;
    std::istringstream in(r.out);
    std::string line;
    // The first two lines are the column titles and a rule of dashes.
    for (int skip = 0; skip < 2 && std::getline(in, line); ++skip) {}
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string page, num, type, w, h, color, comp, bpc, enc, interp, object;
        // The object number is the eleventh column, so the ten before it have to be read even
        // though only the type and encoding are kept. Lines with fewer fields are passed over.
        if (!(f >> page >> num >> type >> w >> h >> color >> comp >> bpc >> enc >> interp >> object)) continue;
        rows.push_back(Row{type, static_cast<std::uint32_t>(std::stoul(object)), enc});
    }
    return rows;
}

// pdfimages' files for the range, written with `mode` ("-j" or "-png").
std::string run_pdfimages(const Source& s, const std::string& mode, const tk::TempDir& dir) {
    std::vector<std::string> argv{"pdfimages", mode};
    for (auto& a : range_args(s)) argv.push_back(a);
    argv.push_back((tk::corpus_dir() / s.path).string());
    argv.push_back(dir.file("p"));
    const auto r = tk::run_tool(argv);
    // An ASSERT can't be used in a function that returns a value, so a failed run is recorded here
    // and the caller goes on to compare.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return dir.file("p");
}

// Rebuilds pdfimages' file name from its prefix and a row index: prefix p, index 7 and png give
// p-007.png. Three digits are a minimum, so index 1000 gives p-1000.png.
std::string numbered(const std::string& prefix, std::size_t i, std::string_view ext) {
    return fmt::format("{}-{:03d}.{}", prefix, i, ext);
}

Bytes file_bytes(const std::string& path) {
    const std::string s = tk::read_file(path);
    return Bytes(s.begin(), s.end());
}

// Any PNG read as 8-bit RGB or grey.
Bytes decode_as(const Bytes& file, bool gray) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
    // The format has to be chosen between the two libpng calls: PNG_IMAGE_SIZE depends on it, and
    // finish_read converts to it whatever the file's own depth or palette. An empty result means
    // that the file could not be read.
    image.format = gray ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    Bytes out(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
    return out;
}

bool skip_without_tools() { return !tk::corpus_available() || !tk::tool_exists("pdfimages"); }

// Finds where an object is first listed, which is also the index of its file. Mask rows don't
// count, so an object number seen only as a mask is not found. The row count stands for "not
// listed", and callers must test for it before indexing.
std::size_t first_row(const std::vector<Row>& rows, std::uint32_t object) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if ((rows[i].type == "image" || rows[i].type == "stencil") && rows[i].object == object) return i;
    return rows.size();
}

TEST(ExtractCorpus, StoredJpegsEqualPdfimagesFiles) {
    if (skip_without_tools()) GTEST_SKIP() << "no corpus or pdfimages";
    for (const Source& s : {Source{"qpdf/encrypted-with-images.pdf", std::string()}, Source{"pdfjs/issue269_2.pdf"},
                            Source{"pdfjs/freeculture.pdf", std::nullopt, 1, 40}}) {
        Opened o = open(s);
        ASSERT_TRUE(o.doc) << s.path;
        const auto out = ex::extract_images(*o.doc, o.pages, 0);
        const auto rows = listing(s);
        tk::TempDir dir;
        const std::string prefix = run_pdfimages(s, "-j", dir);
        std::size_t jpegs = 0;
        for (const auto& im : out.images) {
            // Named by resources but drawn nowhere: pdfimages does not list it.
            const std::size_t at = first_row(rows, im.id.num);
            if (at == rows.size()) continue;
            // pdfimages lists an image's mask in the row right after the image, so looking one row
            // ahead tells whether it has one.
            const bool masked = at + 1 < rows.size() && (rows[at + 1].type == "smask" || rows[at + 1].type == "mask");
            // An unmasked JPEG must come out as stored. A masked one is exempt, since JPEG has no
            // alpha channel and the image may have become a PNG.
            if (rows[at].enc == "jpeg" && !masked) {
                EXPECT_EQ(im.ext, "jpg") << s.path << " object " << im.id.num;
            }
            if (im.ext != "jpg") continue;
            ++jpegs;
            EXPECT_EQ(im.data, file_bytes(numbered(prefix, at, "jpg"))) << s.path << " object " << im.id.num;
        }
        // Guards against a hollow pass: if every image were skipped above, no comparison would
        // have run.
        EXPECT_GT(jpegs, 0u) << s.path;
    }
}

// Our PNG's colour equals pdfimages' image and its alpha pdfimages' soft or explicit mask.
void expect_pixels_equal(const Source& s, std::optional<std::uint32_t> only = std::nullopt) {
    Opened o = open(s);
    ASSERT_TRUE(o.doc) << s.path;
    const auto out = ex::extract_images(*o.doc, o.pages, 0);
    const auto rows = listing(s);
    tk::TempDir dir;
    const std::string prefix = run_pdfimages(s, "-png", dir);
    std::size_t compared = 0;
    for (const auto& im : out.images) {
        // With `only` set, the comparison is limited to that object number. Images handed out as
        // JPEG are left to the byte comparison in StoredJpegsEqualPdfimagesFiles.
        if (im.ext != "png" || (only && im.id.num != *only)) continue;
        const std::size_t at = first_row(rows, im.id.num);
        if (at == rows.size()) continue;  // named by resources but drawn nowhere
        const Png ours = read_png(im.data);
        // Reading the file as RGB turns a grey one into three equal channels, the layout our
        // pixels are expected to have.
        const Bytes theirs = decode_as(file_bytes(numbered(prefix, at, "png")), false);
        // A failed ASSERT leaves only this helper; the calling test goes on with its next
        // document.
        ASSERT_FALSE(theirs.empty()) << s.path << " object " << im.id.num;
        const std::size_t n = std::size_t{im.width} * im.height;
        Bytes rgb, alpha;
        // PNG colour type 6 is RGBA, so colour and alpha are split before comparing. Pixel 1 takes
        // up bytes 4 to 7: 4, 5 and 6 go to rgb and 7 to alpha. Without alpha the pixels are
        // compared as they are and must be plain RGB.
        if (ours.type == 6) {
            for (std::size_t i = 0; i < n; ++i) {
                rgb.insert(rgb.end(), ours.pixels.begin() + static_cast<std::ptrdiff_t>(4 * i),
                           ours.pixels.begin() + static_cast<std::ptrdiff_t>(4 * i + 3));
                alpha.push_back(ours.pixels[4 * i + 3]);
            }
        } else {
            rgb = ours.pixels;
        }
        EXPECT_EQ(rgb, theirs) << s.path << " object " << im.id.num;
        const bool masked = at + 1 < rows.size() && (rows[at + 1].type == "smask" || rows[at + 1].type == "mask");
        // Checked both ways: a listed mask must give an alpha channel, and an image without one
        // must not gain it.
        EXPECT_EQ(ours.type == 6, masked) << s.path << " object " << im.id.num;
        if (masked && ours.type == 6) {
            Bytes mask = decode_as(file_bytes(numbered(prefix, at + 1, "png")), true);
            // An explicit mask's alpha is 255 minus its plane; pdfimages writes a stencil mask
            // with its samples already flipped (raw 1, masked out, as 0), so its file is the alpha.
            // pdfimages writes a mask at its own size; ours is resampled to the image's.
            if (mask.size() == n) {
                EXPECT_EQ(alpha, mask) << s.path << " object " << im.id.num;
            }
        }
        ++compared;
    }
    EXPECT_GT(compared, 0u) << s.path;
}

TEST(ExtractCorpus, DecodedImagesEqualPdfimagesPixels) {
    if (skip_without_tools()) GTEST_SKIP() << "no corpus or pdfimages";
    expect_pixels_equal(Source{"pdfjs/tracemonkey.pdf", std::nullopt, 2, 2});
    expect_pixels_equal(Source{"pdfjs/160F-2019.pdf"});
    expect_pixels_equal(Source{"pdfjs/bug1815476.pdf", std::string()}, 49);
    expect_pixels_equal(Source{"pdfjs/bug1669099.pdf"});
    // The 1-bit palette image: pdfimages writes 1-bit images as 1-bit grey without the palette,
    // so the palette's colour is checked instead: every sample is 0, entry 0 is 3F 3E FF.
    Opened o = open(Source{"pdfjs/chrome-text-selection-markedContent.pdf"});
    ASSERT_TRUE(o.doc);
    // Fetches one object by its reference, generation 0, without going through a page range.
    auto file = ex::image_file(*o.doc, quorvant_cos::ObjRef{10, 0});
    ASSERT_TRUE(file) << file.error();
    const Png p = read_png(file->bytes);
    ASSERT_EQ(p.type, 6);
    // Sixteen bytes are four RGBA pixels. The loop checks the three colour bytes of each and
    // leaves alpha aside.
    ASSERT_EQ(p.pixels.size(), 16u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p.pixels[4 * i], 0x3F);
        EXPECT_EQ(p.pixels[4 * i + 1], 0x3E);
        EXPECT_EQ(p.pixels[4 * i + 2], 0xFF);
    }
    expect_pixels_equal(Source{"qpdf/name-pound-images.pdf"});
}

// libjpeg's own CMYK output (YCCK converted by libjpeg), for a file that is known to decode.
struct CmykJpeg {
    // Four bytes a pixel, rows packed without padding. Empty when the JPEG is neither CMYK nor
    // YCCK.
    Bytes pixels;
};

CmykJpeg libjpeg_cmyk(const Bytes& file) {
    CmykJpeg out;
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    // The standard error manager ends the whole process on a fatal error, which is why this helper
    // suits only files known to decode.
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    if (d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK) {
        // The output space must be set after the header is read, which fills in the default, and
        // before decompression starts. libjpeg can convert YCCK to CMYK, but it has no conversion
        // from RGB or grey, hence the test above.
        d.out_color_space = JCS_CMYK;
        jpeg_start_decompress(&d);
        out.pixels.resize(std::size_t{d.output_width} * d.output_height * 4);
        while (d.output_scanline < d.output_height) {
            // jpeg_read_scanlines advances output_scanline, so the row address is worked out anew
            // on each pass. All rows must be read before jpeg_finish_decompress, which treats an
            // early end as an error.
            JSAMPROW row = out.pixels.data() + std::size_t{d.output_scanline} * d.output_width * 4;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
    }
    // Needed on both paths, because the header has been read even when no pixels were.
    jpeg_destroy_decompress(&d);
    return out;
}

TEST(ExtractCorpus, TheCmykJpegBecomesRgbByTheInkFormula) {
    if (skip_without_tools()) GTEST_SKIP() << "no corpus or pdfimages";
    const Source s{"verapdf/PDF_A-2b_6.2_Graphics_6.2.4.3_Uncalibrated_-Device_colour_spaces_veraPDF_test_suite_"
                   "6-2-4-3-t02-fail-d.pdf"};
    Opened o = open(s);
    ASSERT_TRUE(o.doc);
    const auto out = ex::extract_images(*o.doc, o.pages, 0);
    const auto rows = listing(s);
    tk::TempDir dir;
    const std::string prefix = run_pdfimages(s, "-j", dir);
    std::size_t checked = 0;
    for (const auto& im : out.images) {
        const std::size_t at = first_row(rows, im.id.num);
        // Stricter than the other tests: here each extracted image must appear in the listing.
        ASSERT_LT(at, rows.size());
        const std::string path = numbered(prefix, at, "jpg");
        // With -j pdfimages writes a .jpg only for images stored as JPEG; others get another
        // extension, so a missing file means there is nothing to compare.
        if (!std::filesystem::exists(path)) continue;
        const CmykJpeg cmyk = libjpeg_cmyk(file_bytes(path));
        if (cmyk.pixels.empty()) continue;
        ASSERT_EQ(im.ext, "png");
        const Png p = read_png(im.data);
        ASSERT_EQ(p.type, 2);
        // Four ink bytes become three colour bytes: 400 CMYK bytes must match 300 RGB bytes.
        ASSERT_EQ(p.pixels.size(), cmyk.pixels.size() / 4 * 3);
        int worst = 0;
        for (std::size_t i = 0; i < cmyk.pixels.size() / 4; ++i) {
            const int k = cmyk.pixels[4 * i + 3];
            for (int c = 0; c < 3; ++c) {
                // Each channel is (255 - ink) * (255 - black) / 255 in integer arithmetic. With
                // ink 128 and black 128 this is 127 * 127 / 255 = 16129 / 255, which truncates to
                // 63.
                const int want = (255 - cmyk.pixels[4 * i + static_cast<std::size_t>(c)]) * (255 - k) / 255;
                worst = std::max(worst, std::abs(want - p.pixels[3 * i + static_cast<std::size_t>(c)]));
            }
        }
        // The largest difference over all channels may be 1, which leaves room for rounding.
        EXPECT_LE(worst, 1);
        ++checked;
    }
    EXPECT_EQ(checked, 1u);
}

TEST(ExtractCorpus, RefusalsAreReportedPerImage) {
    if (skip_without_tools()) GTEST_SKIP() << "no corpus or pdfimages";
    for (const auto& [path, message] : std::vector<std::pair<std::string, std::string>>{
             {"pdfjs/issue19326.pdf", "JPEG 2000 images can't be exported yet"},
             {"pdfjs/jbig2_file_header.pdf", "JBIG2 images can't be exported yet"},
             {"pdfjs/issue1985.pdf", "CCITT fax images can't be exported yet"}}) {
        const Source s{path};
        Opened o = open(s);
        ASSERT_TRUE(o.doc) << path;
        const auto out = ex::extract_images(*o.doc, o.pages, 0);
        std::set<std::uint32_t> listed, refused;
        for (const auto& r : listing(s))
            if (r.type == "image" || r.type == "stencil") listed.insert(r.object);
        // Collects each object the extraction accounts for, whether as a file or as a failure.
        // Comparing it with the listing shows that a refused image is reported and not silently
        // dropped.
        std::set<std::uint32_t> got;
        for (const auto& f : out.failures) {
            got.insert(f.id.num);
            if (f.message == message) refused.insert(f.id.num);
        }
        for (const auto& i : out.images) got.insert(i.id.num);
        // One failure with the expected text is enough; other images of the document may succeed
        // or fail for another reason.
        EXPECT_FALSE(refused.empty()) << path;
        EXPECT_EQ(got, listed) << path;
    }
}

TEST(ExtractCorpus, ListedObjectsAreThoseOfPdfimages) {
    if (skip_without_tools()) GTEST_SKIP() << "no corpus or pdfimages";
    for (const Source& s : {Source{"pdfjs/tracemonkey.pdf"}, Source{"pdfjs/comments.pdf"},
                            Source{"pdfjs/freeculture.pdf", std::nullopt, 1, 20}}) {
        Opened o = open(s);
        ASSERT_TRUE(o.doc) << s.path;
        const auto out = ex::extract_images(*o.doc, o.pages, 0);
        // Sets, because pdfimages gives a row to each use of an image, while the question here is
        // only which objects occur.
        std::set<std::uint32_t> listed, got;
        for (const auto& r : listing(s))
            if (r.type == "image" || r.type == "stencil") listed.insert(r.object);
        // Drawn only by an annotation's appearance, which the listing does not search.
        if (s.path == "pdfjs/comments.pdf") listed.erase(712);
        for (const auto& i : out.images) got.insert(i.id.num);
        for (const auto& f : out.failures) got.insert(f.id.num);
        std::vector<std::uint32_t> only_ours, only_theirs;
        // set_difference needs sorted input, which std::set provides. The two lists serve only the
        // failure message, naming the objects that one side lacks.
        std::set_difference(got.begin(), got.end(), listed.begin(), listed.end(), std::back_inserter(only_ours));
        std::set_difference(listed.begin(), listed.end(), got.begin(), got.end(), std::back_inserter(only_theirs));
        EXPECT_EQ(got, listed) << s.path << " only ours: " << fmt::format("{}", fmt::join(only_ours, " "))
                               << " only pdfimages: " << fmt::format("{}", fmt::join(only_theirs, " "));
    }
    Opened o = open(Source{"qpdf/encrypted-with-images.pdf", std::string()});
    ASSERT_TRUE(o.doc);
    const auto out = ex::extract_images(*o.doc, o.pages, 0);
    std::size_t nines = 0;
    for (const auto& i : out.images)
        if (i.id.num == 9) {
            ++nines;
            // Page numbers in the results are zero-based, so 0 is the first page. The count after
            // the loop requires that object 9 comes out exactly once.
            EXPECT_EQ(i.page, 0u);
        }
    EXPECT_EQ(nines, 1u);
}

}  // namespace
