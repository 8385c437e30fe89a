// Hostile files: page trees that lie about their pages, content streams that expand without
// bound, and encrypted files opened without their password.

#include "quorvant_render/page_renderer.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_render/image_limits.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_render/text_extract.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

#include <fstream>
#include <iterator>
#include "quorvant_render/page_rasteriser.hpp"
#include "quorvant_render/render_pool.hpp"
#include <thread>

namespace hostile_test {

namespace {

using namespace quorvant_render::raster;
using quorvant_render::OpenError;

SharedBytes shared(const std::string& pdf) {
    return std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
}

// Objects 1 (catalog) and 2 (page tree root) are the caller's; object 3 is a page with a red
// square as its content (object 4).
SharedBytes with_tree(const std::string& catalog_and_tree, const std::string& more = "") {
    return shared(quorvant_testkit::build_pdf(
        "%PDF-1.7\n" + catalog_and_tree +
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>\n"
        "endobj\n"
        "4 0 obj\n<< /Length {{len}} >>\nstream\n1 0 0 rg 0 0 100 100 re f\nendstream\nendobj\n" +
        more + "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
}

std::size_t store_page_count(const SharedBytes& bytes) {
    auto doc = quorvant_cos::document::Document::open_as(
        bytes, {}, quorvant_cos::document::Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc);
    return doc ? quorvant_model::pages(*doc).size() : 0;
}

RenderRequest request(std::uint32_t page, RequestKind kind = RequestKind::Page) {
    RenderRequest r;
    r.page_index = page;
    r.scale = 1.0f;
    r.kind = kind;
    return r;
}

bool has(const std::vector<RenderWarning>& list, RenderWarning w) {
    return std::find(list.begin(), list.end(), w) != list.end();
}

// The middle pixel, premultiplied RGBA.
std::array<std::uint8_t, 4> centre(const RenderedPage& page) {
    const std::size_t at = (std::size_t{page.height} / 2 * page.width + page.width / 2) * 4;
    return {page.pixels[at], page.pixels[at + 1], page.pixels[at + 2], page.pixels[at + 3]};
}

TEST(HostilePageTree, PagesAreThoseTheStoreWalkFinds) {
    std::string many_kids = "[";
    for (int i = 0; i < 200'000; ++i) many_kids += "3 0 R ";
    many_kids += "]";
    struct Row {
        const char* name;
        std::string tree;
    };
    const Row rows[] = {
        // Sized by /Count, the page tables alone asked for 170 GB.
        {"count of 2^31-1",
         "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
         "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>\nendobj\n"},
        {"count of 30 million",
         "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
         "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 30000000 >>\nendobj\n"},
        {"tree listing itself",
         "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
         "2 0 obj\n<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>\nendobj\n"},
        {"one page listed 200,000 times",
         "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
         "2 0 obj\n<< /Type /Pages /Kids " + many_kids + " /Count 200000 >>\nendobj\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto bytes = with_tree(row.tree);
        const std::size_t expected = store_page_count(bytes);
        EXPECT_EQ(expected, 1u);
        PageRenderer renderer(bytes, RenderConfig{});
        ASSERT_TRUE(renderer.parsed());
        EXPECT_EQ(renderer.page_count(), expected);
        for (std::uint32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            auto page = renderer.render(request(i));
            if (i < expected) {
                ASSERT_FALSE(page.error) << *page.error;
                EXPECT_EQ(centre(page), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
                auto text = renderer.render(request(i, RequestKind::Text));
                EXPECT_FALSE(text.error);
            } else {
                ASSERT_TRUE(page.error);
                EXPECT_EQ(*page.error, "page " + std::to_string(i + 1) + " does not exist");
            }
        }
    }
}

// Many pages under an uneven tree: every page is found at the store walk's index.
TEST(HostilePageTree, EveryPageIsAtTheWalksIndex) {
    constexpr int kPages = 70;  // more than one node's worth of kids
    // Pages 10 + i (content 200 + i) under two nodes: the first 5 pages, then the rest.
    std::string objects;
    std::string first_kids, rest_kids;
    for (int i = 0; i < kPages; ++i) {
        const int page = 10 + i, content = 200 + i, parent = i < 5 ? 3 : 4;
        (i < 5 ? first_kids : rest_kids) += std::to_string(page) + " 0 R ";
        objects += std::to_string(page) + " 0 obj\n<< /Type /Page /Parent " +
                   std::to_string(parent) + " 0 R /Contents " + std::to_string(content) +
                   " 0 R >>\nendobj\n" + std::to_string(content) +
                   " 0 obj\n<< /Length {{len}} >>\nstream\nBT /F1 12 Tf 10 40 Td (page" +
                   std::to_string(i + 1) + ") Tj ET\nendstream\nendobj\n";
    }
    auto bytes = shared(quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 7 /MediaBox [0 0 100 100] "
        "/Resources << /Font << /F1 5 0 R >> >> >>\nendobj\n"
        "3 0 obj\n<< /Type /Pages /Parent 2 0 R /Kids [" + first_kids + "] /Count 5 >>\nendobj\n"
        "4 0 obj\n<< /Type /Pages /Parent 2 0 R /Kids [" + rest_kids + "] /Count 2 >>\nendobj\n"
        "5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n" + objects +
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
    EXPECT_EQ(store_page_count(bytes), std::size_t{kPages});
    PageRenderer renderer(bytes, RenderConfig{});
    ASSERT_EQ(renderer.page_count(), std::uint32_t{kPages});
    for (std::uint32_t i : {0u, 4u, 5u, 31u, 32u, 33u, 64u, 69u}) {
        SCOPED_TRACE(i);
        auto text = renderer.render(request(i, RequestKind::Text));
        ASSERT_FALSE(text.error) << *text.error;
        EXPECT_EQ(text.text->text_of(0, text.text->size()), "page" + std::to_string(i + 1));
    }
}

TEST(HostilePageTree, PagesInheritFromTheirOwnAncestors) {
    // Two levels; the page takes its media box and rotation from the intermediate node.
    auto bytes = shared(quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [5 0 R] /Count 1 /MediaBox [0 0 10 10] >>\nendobj\n"
        "5 0 obj\n<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 100] "
        "/Rotate 90 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 5 0 R /Contents 4 0 R >>\nendobj\n"
        "4 0 obj\n<< /Length {{len}} >>\nstream\n1 0 0 rg 0 0 200 100 re f\nendstream\nendobj\n"
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
    PageRenderer renderer(bytes, RenderConfig{});
    ASSERT_EQ(renderer.page_count(), 1u);
    auto page = renderer.render(request(0));
    ASSERT_FALSE(page.error);
    EXPECT_EQ(page.width, 100u);
    EXPECT_EQ(page.height, 200u);
    EXPECT_EQ(centre(page), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}

// A page whose content is two streams: the first encoded with an image-only filter (a JBIG2
// stream is how a 123 KB file kept a render busy for minutes at gigabytes), the second painting
// a red square with text on it.
SharedBytes image_filtered_content(const std::string& filter) {
    return shared(quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [5 0 R 4 0 R] "
        "/Resources << /Font << /F1 6 0 R >> >> >>\nendobj\n"
        "4 0 obj\n<< /Length {{len}} >>\nstream\n1 0 0 rg 0 0 100 100 re f "
        "BT /F1 12 Tf 0 0 0 rg 10 40 Td (kept) Tj ET\nendstream\nendobj\n"
        "5 0 obj\n<< /Length {{len}} /Filter " + filter + " >>\nstream\n"
        "\x97JB2\r\n\x1a\n\x01\x01 0 0 rg 0 0 50 50 re f\nendstream\nendobj\n"
        "6 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n"
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
}

TEST(HostileContent, ImageOnlyFiltersAreRefusedOnContentStreams) {
    for (const std::string filter :
         {"/JBIG2Decode", "/DCTDecode", "/JPXDecode", "/CCITTFaxDecode", "[/FlateDecode /DCT]"}) {
        SCOPED_TRACE(filter);
        PageRenderer renderer(image_filtered_content(filter), RenderConfig{});
        auto page = renderer.render(request(0));
        ASSERT_FALSE(page.error) << *page.error;
        EXPECT_TRUE(has(page.warnings, RenderWarning::Truncated));
        // The other stream of the page is drawn.
        EXPECT_EQ(centre(page), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
        auto text = renderer.render(request(0, RequestKind::Text));
        ASSERT_FALSE(text.error);
        EXPECT_TRUE(has(text.warnings, RenderWarning::Truncated));
        ASSERT_TRUE(text.text);
        EXPECT_NE(text.text->text_of(0, text.text->size()).find("kept"), std::string::npos);
    }
    // The same page with a stream filter the content may use draws both and warns of nothing.
    PageRenderer plain(image_filtered_content("/ASCIIHexDecode"), RenderConfig{});
    EXPECT_FALSE(has(plain.render(request(0)).warnings, RenderWarning::Truncated));
}

TEST(HostileContent, MemoryBudgetEndsTheRenderWithAWarning) {
    // A 1000 x 1000 grey image: a megabyte decoded, four once drawn.
    std::string pixels(1000 * 1000, '\x80');
    auto bytes = shared(quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
        "/Resources << /XObject << /Im 5 0 R >> >> >>\nendobj\n"
        "4 0 obj\n<< /Length {{len}} >>\nstream\nq 100 0 0 100 0 0 cm /Im Do Q\nendstream\nendobj\n"
        "5 0 obj\n<< /Type /XObject /Subtype /Image /Width 1000 /Height 1000 /ColorSpace "
        "/DeviceGray /BitsPerComponent 8 /Length {{len}} >>\nstream\n" + pixels +
        "\nendstream\nendobj\n"
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
    auto parsed = parse(bytes, nullptr);
    ASSERT_TRUE(parsed);
    for (std::uint64_t budget : {std::uint64_t{256} << 10, std::uint64_t{1} << 30}) {
        SCOPED_TRACE(budget);
        for (auto kind : {RequestKind::Page, RequestKind::Text}) {
            auto warnings = std::make_shared<WarningList>();
            InterpSettings settings = warning_settings(settings_for(RenderConfig{}), warnings);
            settings.memory_budget = budget;
            auto out = render_page(*parsed, settings, RenderConfig{}, request(0, kind));
            EXPECT_FALSE(out.error);
            const bool cut = has(take_warnings(*warnings), RenderWarning::Truncated);
            // Text extraction never decodes the image.
            EXPECT_EQ(cut, kind == RequestKind::Page && budget < (std::uint64_t{1} << 20));
        }
    }
}

// A page the rasteriser cannot load is a failed page, not a blank one: with no memory at all
// for the render, loading the page is the first thing that fails. A text request answers its
// one failure text; the text extraction itself says the page could not be read.
TEST(HostileContent, PageThatCannotBeLoadedIsAnError) {
    auto parsed = parse(with_tree("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                                  "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"),
                        nullptr);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(page_count(*parsed), 1u);
    for (auto kind : {RequestKind::Page, RequestKind::Text}) {
        SCOPED_TRACE(static_cast<int>(kind));
        auto warnings = std::make_shared<WarningList>();
        InterpSettings settings = warning_settings(settings_for(RenderConfig{}), warnings);
        settings.memory_budget = 1;
        auto out = render_page(*parsed, settings, RenderConfig{}, request(0, kind));
        ASSERT_TRUE(out.error);
        EXPECT_EQ(*out.error, kind == RequestKind::Page ? "page 1 could not be read"
                                                        : "page 1 does not exist");
        EXPECT_TRUE(out.pixels.empty());
        EXPECT_TRUE(has(take_warnings(*warnings), RenderWarning::Truncated));
        // The same page renders once memory is there again.
        settings.memory_budget = std::uint64_t{1} << 30;
        EXPECT_FALSE(render_page(*parsed, settings, RenderConfig{}, request(0, kind)).error);
    }
    InterpSettings settings = settings_for(RenderConfig{});
    settings.memory_budget = 1;
    const auto text =
        quorvant_render::text::device::extract_page_filtered(*parsed, 0, settings, {});
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "the page could not be read");
}

TEST(EncryptedOpen, PasswordFailuresAreToldApartFromUnreadableBytes) {
    QV_REQUIRE_CORPUS();
    std::ifstream in(quorvant_testkit::corpus_dir() / "qpdf/20-pages.pdf", std::ios::binary);
    ASSERT_TRUE(in);
    const std::string file_text = quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / "qpdf/20-pages.pdf").string());
    auto bytes =
        std::make_shared<const std::vector<std::uint8_t>>(file_text.begin(), file_text.end());
    const std::string empty, wrong = "nope", right = "user";
    struct Row {
        const char* name;
        SharedBytes bytes;
        const std::string* password;
        std::optional<OpenError::Kind> kind;  // nullopt: opens
        const char* answer;                   // what a render answers
    };
    const Row rows[] = {
        {"no password", bytes, nullptr, OpenError::Kind::PasswordRequired,
         "the document is protected by a password"},
        {"empty password", bytes, &empty, OpenError::Kind::WrongPassword,
         "the password is incorrect"},
        {"wrong password", bytes, &wrong, OpenError::Kind::WrongPassword,
         "the password is incorrect"},
        {"user password", bytes, &right, std::nullopt, nullptr},
        {"not a PDF", shared("hello"), nullptr, OpenError::Kind::Unreadable,
         "the document could not be parsed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto opened = open(row.bytes, row.password);
        ASSERT_EQ(opened.has_value(), !row.kind);
        if (opened) {
            EXPECT_EQ(page_count(**opened), 20u);
            continue;
        }
        EXPECT_EQ(opened.error().kind, *row.kind);
        RenderConfig config;
        if (row.password) config.password = std::make_shared<const std::string>(*row.password);
        PageRenderer renderer(row.bytes, config);
        EXPECT_EQ(renderer.render(request(0)).error, row.answer);
        EXPECT_EQ(renderer.render(request(0, RequestKind::Text)).error, row.answer);
        // The render pool answers the same.
        auto pool = quorvant_render::raster::pool::RenderPool::with_mode(
            make_page_rasteriser(row.bytes, config), 1, false, {});
        std::vector<RenderRequest> want{request(0)};
        pool.set_queue(want);
        std::optional<RenderedPage> got;
        for (int i = 0; i < 10'000 && !got; ++i) {
            got = pool.try_recv();
            if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(got->error, row.answer);
    }
    EXPECT_EQ(OpenError::unreadable("no trailer").message(),
              "the file is not a readable PDF: no trailer");
}

// An image whose data is shorter than its size is never drawn, not even in part; data of the
// full length is.
TEST(HostileContent, ShortImageDataIsNotDrawn) {
    for (std::size_t length : {std::size_t{29'999}, std::size_t{30'000}}) {
        SCOPED_TRACE(length);
        const std::string samples(length, '\x00');  // black
        auto bytes = shared(quorvant_testkit::build_pdf(
            "%PDF-1.7\n"
            "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
            "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
            "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
            "/Resources << /XObject << /Im 5 0 R >> >> >>\nendobj\n"
            "4 0 obj\n<< /Length {{len}} >>\nstream\nq 100 0 0 100 0 0 cm /Im Do Q\nendstream\n"
            "endobj\n"
            "5 0 obj\n<< /Type /XObject /Subtype /Image /Width 100 /Height 100 /ColorSpace "
            "/DeviceRGB /BitsPerComponent 8 /Length {{len}} >>\nstream\n" + samples +
            "\nendstream\nendobj\n"
            "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
        quorvant_core::log::Capture log;
        PageRenderer renderer(bytes, RenderConfig{});
        auto page = renderer.render(request(0));
        ASSERT_FALSE(page.error);
        const bool whole = length == 30'000;
        EXPECT_EQ(log.contains(quorvant_render::raster::images::kInvalidSource), !whole);
        // The top-left pixel is the image's first: black when drawn, the white page when not.
        EXPECT_EQ(page.pixels[0], whole ? 0 : 255);
        EXPECT_EQ(centre(page)[0], whole ? 0 : 255);
    }
}

// A zlib stream inflating to `head` and then `mebibytes` MiB of spaces: one compressed MiB
// repeated, as a full flush makes each block independent of the data before it. Its checksum is
// never reached: readers stop at the cap.
std::string content_bomb(const std::string& head, std::size_t mebibytes) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    auto run = [&](const std::string& in) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        std::string got;
        char buf[1 << 16];
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, Z_FULL_FLUSH);
            got.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
        return got;
    };
    std::string out = run(head);
    const std::string spaces(std::size_t{1} << 20, ' ');
    const std::string block = run(spaces);
    EXPECT_EQ(run(spaces), block);
    deflateEnd(&z);
    for (std::size_t i = 0; i < mebibytes; ++i) out += block;
    return out;
}

// A 2 GiB page content ends at its cap with warning 2, in rendering and in text extraction,
// and what came before the cap is drawn and read.
TEST(HostileContent, PageContentStopsAtItsCap) {
    const std::string head =
        "1 0 0 rg 0 0 50 50 re f BT /F1 12 Tf 0 0 0 rg 10 80 Td (early) Tj ET\n";
    auto bytes = shared(quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>\nendobj\n"
        "4 0 obj\n<< /Length {{len}} /Filter /FlateDecode >>\nstream\n" +
        content_bomb(head, 2048) +
        "\nendstream\nendobj\n"
        "5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n"
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
    PageRenderer renderer(bytes, RenderConfig{});
    auto page = renderer.render(request(0));
    ASSERT_FALSE(page.error) << *page.error;
    EXPECT_TRUE(has(page.warnings, RenderWarning::Truncated));
    const std::size_t corner = (std::size_t{page.height - 1} * page.width) * 4;
    EXPECT_EQ(page.pixels[corner], 255);
    EXPECT_EQ(page.pixels[corner + 1], 0);
    auto text = renderer.render(request(0, RequestKind::Text));
    ASSERT_FALSE(text.error);
    EXPECT_TRUE(has(text.warnings, RenderWarning::Truncated));
    ASSERT_TRUE(text.text);
    EXPECT_NE(text.text->text_of(0, text.text->size()).find("early"), std::string::npos);
}

// The resampling budget of a wide image stretched tall is spent, but the rasteriser draws the
// image its own way: no note claims it kept the source resolution.
TEST(HostileContent, NoNoteOfAResamplingChoiceNotMade) {
    const std::string samples(65'535, '\x00');
    auto bytes = shared(quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 4200] /Contents 4 0 R "
        "/Resources << /XObject << /Im 5 0 R >> >> >>\nendobj\n"
        "4 0 obj\n<< /Length {{len}} >>\nstream\nq 100 0 0 4200 0 0 cm /Im Do Q\nendstream\n"
        "endobj\n"
        "5 0 obj\n<< /Type /XObject /Subtype /Image /Width 65535 /Height 1 /ColorSpace "
        "/DeviceGray /BitsPerComponent 8 /Interpolate true /Length {{len}} >>\nstream\n" +
        samples + "\nendstream\nendobj\n"
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
    quorvant_core::log::Capture log;
    PageRenderer renderer(bytes, RenderConfig{});
    auto page = renderer.render(request(0));
    ASSERT_FALSE(page.error);
    EXPECT_FALSE(log.contains(quorvant_render::raster::images::kRetainOriginal));
    EXPECT_FALSE(log.contains(quorvant_render::raster::images::kResampleFallback));
    EXPECT_EQ(centre(page)[0], 0);  // the image is drawn
}

}  // namespace

}  // namespace hostile_test
