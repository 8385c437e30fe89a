// Printing as pictures: the resolutions the pages are drawn at, the page sizes the pictures
// keep, the flattening onto white, the comments that print, and the permission rules, read back
// with poppler's pdfimages, pdfinfo and pdftoppm.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/print_doc.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_print/settings.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace print_raster_test {

namespace {

using namespace quorvant_engine;
namespace st = quorvant_print::settings;
using StoreDoc = quorvant_cos::document::Document;
using Bytes = std::vector<std::uint8_t>;

doc_state::Bytes as_bytes(const std::string& text) {
    return std::make_shared<const Bytes>(text.begin(), text.end());
}

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A file that is not there gives an empty string, which the tests take as the signal to skip.
std::string corpus(const char* name) {
    const auto file = quorvant_testkit::corpus_dir() / name;
    if (!std::filesystem::exists(file)) return {};
    return quorvant_testkit::read_file(file.string());
}

// Opens a file in a session with the default services, so printing runs through the real renderer.
// If opening fails, the failure is recorded and the id keeps its default value.
struct Opened {
    std::unique_ptr<Session> session = std::make_unique<Session>();
    doc_state::DocId id;
    explicit Opened(const std::string& pdf, std::optional<std::string> password = {}) {
        auto opened = session->open("in.pdf", {}, as_bytes(pdf), std::move(password));
        EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
        id = opened.value_or(doc_state::DocId{});
    }
    const document::Document& doc() const { return **session->find(id); }
};

// Pages of the given sizes in points, each with a black square at its lower left.
std::string sized_pages(const std::vector<std::pair<int, int>>& sizes) {
    // The objects 1 and 2 are the catalogue and the page tree. Each page then takes two numbers,
    // itself and its content, so two pages are the objects 3 and 5 with their contents in 4 and 6.
    std::string kids, objects;
    int num = 3;
    for (const auto& [w, h] : sizes) {
        kids += std::to_string(num) + " 0 R ";
        objects += std::to_string(num) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                   std::to_string(w) + " " + std::to_string(h) + "] /Contents " +
                   std::to_string(num + 1) + " 0 R >> endobj\n" + std::to_string(num + 1) +
                   " 0 obj << /Length {{len}} >>\nstream\n0 0 50 50 re f\nendstream\nendobj\n";
        num += 2;
    }
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sizes.size()) +
        " >> endobj\n" + objects +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

// One row of the listing: the page, the picture's size in pixels and the number of the object that
// holds it. Rows with the same object number draw the same stored picture.
struct Listed {
    int page;
    int width, height;
    int object;
};
// pdfimages -list: one row per image drawn on a page.
std::vector<Listed> list_images(const std::string& pdf) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("i.pdf"), pdf);
    auto r = quorvant_testkit::run_tool({"pdfimages", "-list", dir.file("i.pdf")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<Listed> out;
    std::istringstream lines(r.out);
    std::string line;
    // The first two lines are the column titles and a rule of dashes.
    std::getline(lines, line);
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream cols(line);
        Listed l{};
        std::string skip;
        // The fields are read by position: the running number and the type stand between the page
        // and the width. After the height, five more columns (colour, components, bits, encoding,
        // interpolation) are passed over to reach the object number.
        cols >> l.page >> skip >> skip >> l.width >> l.height;
        for (int i = 0; i < 5; ++i) cols >> skip;
        cols >> l.object;
        out.push_back(l);
    }
    return out;
}

// pdfinfo's size of each page, points.
std::vector<std::pair<double, double>> page_sizes(const std::string& pdf) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("i.pdf"), pdf);
    // Without a range pdfinfo gives only one size. The upper end may lie beyond the last page, but
    // a document of more than 999 pages would be listed in part.
    auto r = quorvant_testkit::run_tool({"pdfinfo", "-f", "1", "-l", "999", dir.file("i.pdf")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::pair<double, double>> out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto at = line.find(" size: ");
        // The wanted lines look like "Page    1 size: 612 x 792 pts". The prefix keeps out the
        // line with the file size, and the search for " size: " keeps out the line with each
        // page's rotation. The text searched for is seven characters long, so the numbers start at
        // + 7.
        if (line.rfind("Page ", 0) != 0 || at == std::string::npos) continue;
        std::istringstream cols(line.substr(at + 7));
        double w = 0, h = 0;
        std::string x;
        // The middle field is the "x" between the two numbers.
        cols >> w >> x >> h;
        out.emplace_back(w, h);
    }
    return out;
}

TEST(PrintAsImage, DistinctPagesBecomeSharedPicturesOnLetterSheets) {
    const std::string pdf = corpus("pdfjs/tracemonkey.pdf");
    if (pdf.empty()) GTEST_SKIP() << "no corpus";
    Opened o(pdf);
    st::Settings settings;
    // Three sheets from two different pages: the third page is asked for twice, with the first
    // page between.
    settings.pages = {2, 0, 2};
    settings.as_image = false;
    settings.image_dpi = 300;
    auto out = printing::print_pdf(*o.session, o.id, settings);
    ASSERT_TRUE(out) << out.error().message();
    const std::string printed = text_of(*out);
    const auto images = list_images(printed);
    ASSERT_EQ(images.size(), 3u);
    std::set<int> objects;
    for (const auto& image : images) {
        // At 300 dots per inch a Letter page of 612 by 792 points becomes 612 / 72 * 300 = 2550 by
        // 792 / 72 * 300 = 3300 pixels.
        EXPECT_EQ(image.width, 2550);
        EXPECT_EQ(image.height, 3300);
        objects.insert(image.object);
    }
    // The repeated page must be stored once and drawn twice, so three rows name only two objects,
    // and the first and the last sheet share one.
    EXPECT_EQ(objects.size(), 2u);
    EXPECT_EQ(images[0].object, images[2].object);
    const auto sizes = page_sizes(printed);
    ASSERT_EQ(sizes.size(), 3u);
    for (const auto& [w, h] : sizes) {
        EXPECT_NEAR(w, 612, 0.01);
        EXPECT_NEAR(h, 792, 0.01);
    }
}

TEST(PrintAsImage, ResolutionsAreClampedAndLimitedByThePixels) {
    // Letter, 2000 × 3000 points, Letter: the large page is held to 8192 pixels high and still
    // keeps its size beside the others.
    Opened o(sized_pages({{612, 792}, {2000, 3000}, {612, 792}}));
    struct Row {
        double asked;
        std::vector<std::uint64_t> pages;
        std::vector<std::pair<int, int>> pixels;
    };
    // The resolution is held between 72 and 600: 30 gives 612 pixels across, one per point, and
    // 1200 gives 612 / 72 * 600 = 5100. In the last row the large page would be 25000 pixels high;
    // held to 8192 it is 2000 * 8192 / 3000 = 5461 wide, while its neighbours keep the full 600.
    const Row rows[] = {
        {30, {0}, {{612, 792}}},
        {1200, {0}, {{5100, 6600}}},
        {300, {0}, {{2550, 3300}}},
        {600, {0, 1, 2}, {{5100, 6600}, {5461, 8192}, {5100, 6600}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.asked);
        auto out = print_raster::rasterize(*o.session, o.doc(), row.pages, row.asked, false,
                                           st::Content::Document);
        ASSERT_TRUE(out) << out.error();
        const std::string pdf = text_of(**out);
        const auto images = list_images(pdf);
        ASSERT_EQ(images.size(), row.pixels.size());
        for (std::size_t i = 0; i < images.size(); ++i) {
            EXPECT_NEAR(images[i].width, row.pixels[i].first, 1);
            EXPECT_NEAR(images[i].height, row.pixels[i].second, 1);
        }
        const auto sizes = page_sizes(pdf);
        ASSERT_EQ(sizes.size(), row.pages.size());
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            // Only index 1 is the large page. Its sheet keeps its size in points even though its
            // picture has fewer pixels per point than the others.
            const double w = row.pages[i] == 1 ? 2000 : 612, h = row.pages[i] == 1 ? 3000 : 792;
            EXPECT_NEAR(sizes[i].first, w, 0.5);
            EXPECT_NEAR(sizes[i].second, h, 0.5);
        }
    }
    // The scale is in pixels per point, so 600 / 72 = 8.33 is what was asked for, and the limit on
    // the height, 8192 / 3000 = 2.73, is the smaller and wins.
    EXPECT_FLOAT_EQ(print_raster::page_scale(600.0f / 72, 2000, 3000), 8192.0f / 3000);
    EXPECT_FLOAT_EQ(print_raster::page_scale(600.0f / 72, 2383.94f, 3370.39f), 8192.0f / 3370.39f);
    // A target that is not a number takes no part.
    EXPECT_FLOAT_EQ(print_raster::page_scale(NAN, 612, 792), 8192.0f / 792);
    // Here the limit on the total number of pixels wins: sqrt(64e6) / 7000 = 1.143 is below the
    // limit on the side, 8192 / 7000 = 1.170, and the picture would be 8000 by 8000.
    EXPECT_FLOAT_EQ(print_raster::page_scale(NAN, 7000, 7000), std::sqrt(64e6f / (7000.0f * 7000)));
    // The area of such a page is too large for a float and becomes infinite, and dividing the
    // pixel limit by it would give 0. The scale must stay above zero even then.
    EXPECT_GT(print_raster::page_scale(600.0f / 72, 1e30f, 1e30f), 0.0f);
}

TEST(PrintAsImage, FlatteningOntoWhiteIsExact) {
    // Every alpha against a set of channel values, in one buffer long enough for any vector
    // loop, and a tail that is not a multiple of any vector width.
    const int channels[] = {0, 1, 2, 64, 127, 128, 129, 200, 254, 255};
    Bytes rgba;
    for (int a = 0; a < 256; ++a)
        for (int r : channels)
            for (int g : {0, 128, 255})
                for (int b : {255, 7}) {
                    rgba.push_back(static_cast<std::uint8_t>(r));
                    rgba.push_back(static_cast<std::uint8_t>(g));
                    rgba.push_back(static_cast<std::uint8_t>(b));
                    rgba.push_back(static_cast<std::uint8_t>(a));
                }
    // The loops above give 256 * 10 * 3 * 2 = 15360 pixels, and these three make it 15363, an odd
    // number, so a loop that takes several pixels at a time has some left over.
    rgba.insert(rgba.end(), {128, 0, 0, 128, 10, 20, 30, 0, 3, 3, 3, 255});
    for (const bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        // Flattening works in place, so the untouched source is kept to work out the expected
        // values from.
        Bytes flat = rgba;
        print_raster::flatten(flat, grey);
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            // The colours are already multiplied by their alpha, so white shows through by adding
            // 255 minus alpha to each channel. Some of the generated colours exceed their alpha,
            // where the sum would pass 255; it must stop there and not wrap around.
            const unsigned k = 255U - rgba[i + 3];
            unsigned c[3];
            for (int j = 0; j < 3; ++j) c[j] = std::min(255U, rgba[i + static_cast<std::size_t>(j)] + k);
            // The weights add up to 1000 and the division drops the fraction. The half-covered red
            // checked below flattens to (255, 127, 127), so its grey is 165272 / 1000 = 165.
            const unsigned y = (299 * c[0] + 587 * c[1] + 114 * c[2]) / 1000;
            for (int j = 0; j < 3; ++j)
                ASSERT_EQ(flat[i + static_cast<std::size_t>(j)], grey ? y : c[j]) << "pixel " << i / 4;
            ASSERT_EQ(flat[i + 3], 255);
        }
    }
    Bytes one{128, 0, 0, 128};
    print_raster::flatten(one, false);
    EXPECT_EQ(one, (Bytes{255, 127, 127, 255}));
    Bytes grey{128, 0, 0, 128};
    print_raster::flatten(grey, true);
    EXPECT_EQ(grey, (Bytes{165, 165, 165, 255}));
    // A fully clear pixel must turn white, also in the grey path: 0 + 255 in each channel, and the
    // weights leave 255 as it is.
    Bytes clear{0, 0, 0, 0};
    print_raster::flatten(clear, true);
    EXPECT_EQ(clear, (Bytes{255, 255, 255, 255}));
}

TEST(PrintAsImage, PicturesAreNamedByPageAndErrorsNameThePage) {
    Opened o(sized_pages({{100, 100}, {100, 100}, {100, 100}}));
    // The pages are given out of order, so the title tells whether a picture is named after its
    // page or after its place in the print. Index 2 comes first and is named counting from one,
    // "page-3".
    auto out = print_raster::rasterize(*o.session, o.doc(), {2, 0}, 72, false, st::Content::Document);
    ASSERT_TRUE(out) << out.error();
    // The builder titles the document after its first picture.
    const auto doc = StoreDoc::open_as(*out, {}, 1ULL << 30).value();
    const auto info = doc.dict(*doc.trailer().get("Info")).value();
    EXPECT_EQ(info.get("Title")->as_string()->to_text(), "page-3");

    // With three pages the index 3 is one past the end, and the message again counts from one. The
    // valid page before it does not save the call: there is no partial result.
    auto missing = print_raster::rasterize(*o.session, o.doc(), {0, 3}, 72, false, st::Content::Document);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "page 4 does not exist");
    // An empty list of pages is an error and not a PDF without pages.
    auto none = print_raster::rasterize(*o.session, o.doc(), {}, 72, false, st::Content::Document);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "no images");
}

// Pixels that differ between page 1 of two PDFs drawn by pdftoppm.
int different_pixels(const std::string& a, const std::string& b) {
    quorvant_testkit::TempDir dir;
    std::vector<quorvant_render::raster::Image> images;
    for (const auto& [name, pdf] : {std::pair{"a", &a}, std::pair{"b", &b}}) {
        quorvant_testkit::write_file(dir.file(std::string(name) + ".pdf"), *pdf);
        // With -singlefile only the first page is drawn and the name gets no page number, so the
        // picture can be read back under a known name.
        auto r = quorvant_testkit::run_tool({"pdftoppm", "-r", "36", "-png", "-singlefile",
                                             dir.file(std::string(name) + ".pdf"),
                                             dir.file(name)});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        auto image = quorvant_render::raster::read_image(dir.file(std::string(name) + ".png"));
        if (!image) return -1;
        images.push_back(std::move(*image));
    }
    if (images[0].rgba.size() != images[1].rgba.size()) return -1;
    int differ = 0;
    // A pixel counts once, however many of its channels differ, and only if one is off by more
    // than 32, so slight differences in drawing are ignored. Alpha is left out. The subtraction is
    // done in int and can go below zero.
    for (std::size_t i = 0; i < images[0].rgba.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(images[0].rgba[i + c] - images[1].rgba[i + c]) > 32) {
                ++differ;
                break;
            }
    return differ;
}

TEST(PrintAsImage, CommentsHiddenInTheViewStillPrint) {
    const std::string pdf = corpus("pdfjs/tracemonkey_with_annotations.pdf");
    if (pdf.empty()) GTEST_SKIP() << "no corpus";
    Opened o(pdf);
    (**o.session->find(o.id)).render_config.hide_comments = true;
    std::map<st::Content, std::string> printed;
    // The view hides comments for both runs. If printing simply took over the view's setting, the
    // two pictures would be the same and the count of differing pixels would stay near zero.
    for (const auto content : {st::Content::Document, st::Content::DocumentAndMarkups}) {
        auto out = print_raster::rasterize(*o.session, o.doc(), {0}, 72, false, content);
        ASSERT_TRUE(out) << out.error();
        printed[content] = text_of(**out);
    }
    EXPECT_GT(different_pixels(printed[st::Content::Document],
                               printed[st::Content::DocumentAndMarkups]),
              100);
    // The open document is untouched.
    EXPECT_TRUE(o.doc().render_config.hide_comments);
    // Printing must not count as an edit either.
    EXPECT_EQ(o.doc().changes, 0u);
}

TEST(PrintAsImage, LowResolutionPermissionAndNoPrinting) {
    const std::string view = corpus("qpdf/enc-XI-R6_V5_U_view_O_master.pdf");
    const std::string protectedpdf = corpus("pdfjs/print_protection.pdf");
    if (view.empty() || protectedpdf.empty()) GTEST_SKIP() << "no corpus";
    {
        // This password opens the file with its restrictions in force, which is what brings the
        // limit on the resolution into play.
        Opened o(view, "view");
        const auto size = o.doc().info.pages.at(0).size;
        struct Row {
            std::optional<bool> image;
            double dpi;
            double expected;
        };
        // The limit of 150 lowers a request for 300 but does not raise one for 100, and it holds
        // alike with as_image unset and with false.
        for (const Row row : {Row{std::nullopt, 300, 150}, Row{false, 300, 150}, Row{false, 100, 100}}) {
            SCOPED_TRACE(row.dpi);
            st::Settings settings;
            settings.pages = {0};
            settings.as_image = row.image;
            settings.image_dpi = row.dpi;
            auto out = printing::print_pdf(*o.session, o.id, settings);
            ASSERT_TRUE(out) << out.error().message();
            const auto images = list_images(text_of(*out));
            ASSERT_EQ(images.size(), 1u);
            // The width in points becomes pixels at the expected resolution, so a page 612 points
            // wide would give 612 * 150 / 72 = 1275 rather than the 2550 asked for. One pixel is
            // left for rounding.
            EXPECT_NEAR(images[0].width, static_cast<double>(size.first) * row.expected / 72, 1);
        }
    }
    // This file does not allow printing at all, so print_pdf has to return an error and not a
    // picture at a lower resolution.
    Opened p(protectedpdf, "password");
    st::Settings settings;
    settings.pages = {0};
    auto refused = printing::print_pdf(*p.session, p.id, settings);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, EditError::Kind::NotAllowed);
    // The kind alone doesn't say which permission is lacking, so the message has to name printing.
    EXPECT_NE(refused.error().message().find("printing"), std::string::npos);
}

}  // namespace

}  // namespace print_raster_test
