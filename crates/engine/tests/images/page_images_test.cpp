// The page-picture queries over corpus files, with the page list and the file export served by
// small fakes until the image libraries land: the placements are where `mutool draw -F trace`
// draws them, the objects those `pdfimages -list` names; the stored JPEG bytes are compared
// with qpdf's raw stream data and the pixels with `pdfimages -png`.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "quorvant_edit/testing/images.hpp"
#include "dispatch/edit_fake.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/page_images.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_export/service.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace page_images_test {

namespace {

namespace qe = quorvant_engine;
using quorvant_edit::PageImage;

// An image XObject with a single DCTDecode filter comes back as stored; anything else is not
// an image here.
class ExportFake : public quorvant_export::Service {
public:
    // When set, served in place of any image's bytes.
    std::optional<std::vector<std::uint8_t>> served;

    quorvant_export::ImageExport extract_images(const quorvant_export::Doc&, const quorvant_export::Pages&,
                                               std::uint32_t) override {
        return {};
    }
    quorvant_export::Result<quorvant_export::ImageFile> image_file(const quorvant_export::Doc& doc,
                                                                   std::uint32_t num,
                                                                   std::uint16_t) override {
        if (served) return quorvant_export::ImageFile{"jpg", *served};
        auto obj = doc.get(num);
        const auto* s = obj ? obj->as_stream() : nullptr;
        const auto filter = s ? s->dict.name("Filter") : std::nullopt;
        if (!s || !filter || *filter != "DCTDecode")
            return std::unexpected(quorvant_export::ExportError::message_of("not an image"));
        const auto raw = s->data.view();
        quorvant_export::ImageFile f;
        f.kind = "jpg";
        f.bytes.assign(raw.begin(), raw.end());
        return f;
    }
};

struct Opened {
    std::shared_ptr<dispatch_test::EditFake> edit = std::make_shared<dispatch_test::EditFake>();
    std::shared_ptr<ExportFake> exporting = std::make_shared<ExportFake>();
    std::unique_ptr<qe::Session> session;
    qe::doc_state::DocId id;

    explicit Opened(std::vector<std::uint8_t> bytes, std::optional<std::string> password = {}) {
        auto services = qe::Services::defaults();
        services.edit = edit;
        services.exporting = exporting;
        session = std::make_unique<qe::Session>(services);
        auto buf = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
        auto opened = session->open("file.pdf", std::nullopt, buf, std::move(password));
        if (!opened) throw std::runtime_error(opened.error().message());
        id = *opened;
    }
    const qe::document::Document& doc() { return **session->find(id); }
    const qe::Services& services() { return session->services(); }
};

std::vector<std::uint8_t> file_bytes(const std::string& path) {
    const std::string file_text = quorvant_testkit::read_file(path);
    return {file_text.begin(), file_text.end()};
}

struct CorpusImage {
    const char* file;
    std::uint32_t object;   // pdfimages -list
    std::uint32_t width, height;
    quorvant_edit::Rect box;    // mutool trace, turned into user space (page height 792)
};

const CorpusImage kImages[] = {
    {"pdfjs/bug854315.pdf", 4, 548, 121, {98, 792 - 153.22 - 18.55, 98 + 84, 792 - 153.22}},
    {"pdfjs/issue12706.pdf", 51, 164, 214, {495, 792 - 648 - 102.72, 495 + 78.806, 792 - 648}},
};

TEST(PageImages, CorpusPicturesAreFoundCopiedAndDecodedAsPeerToolsSeeThem) {
    QV_REQUIRE_CORPUS();
    for (const auto& row : kImages) {
        SCOPED_TRACE(row.file);
        const std::string path = (quorvant_testkit::corpus_dir() / row.file).string();
        Opened o(file_bytes(path));
        o.edit->images = {quorvant_edit::testing::placed_image(row.box, std::pair{row.object, std::uint16_t{0}}, false)};
        const auto& doc = o.doc();
        const double cx = (row.box[0] + row.box[2]) / 2, cy = (row.box[1] + row.box[3]) / 2;

        EXPECT_EQ(qe::document::page_image_at(doc, o.services(), 0, cx, cy), 0u);
        // Edges belong to the box; a point just outside, or NaN, misses.
        EXPECT_EQ(qe::document::page_image_at(doc, o.services(), 0, row.box[0], row.box[3]), 0u);
        EXPECT_EQ(qe::document::page_image_at(doc, o.services(), 0, row.box[2] + 0.01, cy),
                  std::nullopt);
        EXPECT_EQ(qe::document::page_image_at(doc, o.services(), 0,
                                              std::numeric_limits<double>::quiet_NaN(), cy),
                  std::nullopt);

        auto file = qe::document::page_image_copy_file(doc, o.services(), 0, 0);
        ASSERT_TRUE(file) << file.error();
        EXPECT_EQ(file->kind, "jpg");
        if (quorvant_testkit::tool_exists("qpdf")) {
            auto raw = quorvant_testkit::run_tool(
                {"qpdf", "--show-object=" + std::to_string(row.object), "--raw-stream-data", path});
            ASSERT_EQ(raw.exit_code, 0) << raw.err;
            EXPECT_EQ(std::string(file->bytes.begin(), file->bytes.end()), raw.out);
        }
        auto saved = qe::document::page_image_file(doc, o.services(), 0, 0);
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_EQ(saved->bytes, file->bytes);

        auto rgba = qe::document::page_image_rgba(doc, o.services(), 0, 0);
        ASSERT_TRUE(rgba) << rgba.error();
        ASSERT_EQ(rgba->width, row.width);
        ASSERT_EQ(rgba->height, row.height);
        if (!quorvant_testkit::tool_exists("pdfimages")) continue;
        quorvant_testkit::TempDir dir;
        auto r = quorvant_testkit::run_tool(
            {"pdfimages", "-f", "1", "-l", "1", "-png", path, dir.file("img")});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        auto png = quorvant_testkit::read_file(dir.file("img-000.png"));
        // Decoded by the same codec, compared against poppler's decode within ±2 a channel.
        std::vector<std::uint8_t> png_bytes(png.begin(), png.end());
        auto peer = qe::codec::decode(png_bytes, qe::codec::kCopyLimit);
        ASSERT_TRUE(peer) << peer.error();
        ASSERT_EQ(peer->pixels.size(), rgba->pixels.size());
        std::size_t off = 0;
        for (std::size_t i = 0; i < peer->pixels.size(); ++i)
            if (std::abs(int(peer->pixels[i]) - int(rgba->pixels[i])) > 2) ++off;
        EXPECT_EQ(off, 0u);
    }
}

// A page drawing two overlapping pictures, one inside a form with two images, one inline.
const char* kPage = R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj
4 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /A 5 0 R /B 6 0 R >> >> >> stream
endstream endobj
5 0 obj << /Type /XObject /Subtype /Image /Width 100 /Height 100 /BitsPerComponent 8 /ColorSpace /DeviceGray >> stream
endstream endobj
6 0 obj << /Type /XObject /Subtype /Image /Width 300 /Height 200 /BitsPerComponent 8 /ColorSpace /DeviceGray >> stream
endstream endobj
7 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 1 1] >> stream
endstream endobj
)";

TEST(PageImages, TopmostPictureWinsAndFormsAndErrorsAnswerInTheirWords) {
    auto built = quorvant_testkit::build_pdf(kPage);
    Opened o(std::vector<std::uint8_t>(built.begin(), built.end()));
    const auto& doc = o.doc();
    const auto& s = o.services();
    using R = std::pair<std::uint32_t, std::uint16_t>;
    o.edit->images = {
        quorvant_edit::testing::placed_image({0, 0, 100, 100}, R{5, 0}, false),   // 0: under the others
        quorvant_edit::testing::placed_image({50, 50, 150, 150}, R{4, 0}, true),  // 1: form with two pictures
        quorvant_edit::testing::placed_image({60, 60, 70, 70}, std::nullopt, false),  // 2: inline, never hit
        quorvant_edit::testing::placed_image({0, 0, 10, 10}, R{7, 0}, true),      // 3: form without pictures
    };
    struct Case {
        double x, y;
        std::optional<std::uint64_t> hit;
    };
    for (const Case& c : {Case{75, 75, 1}, Case{65, 65, 1}, Case{25, 25, 0}, Case{5, 5, 0},
                          Case{160, 160, std::nullopt}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(qe::document::page_image_at(doc, s, 0, c.x, c.y), c.hit);
    }

    // The form's copy is its larger picture, which the fake export refuses as no JPEG; the
    // error shows which object was asked for through the export's text.
    auto form = qe::document::page_image_copy_file(doc, s, 0, 1);
    ASSERT_FALSE(form);
    EXPECT_EQ(form.error(), "not an image");
    EXPECT_EQ(qe::document::page_image_copy_file(doc, s, 0, 2).error(), "the image has no object");
    EXPECT_EQ(qe::document::page_image_copy_file(doc, s, 0, 3).error(),
              "this artwork holds no picture");
    EXPECT_EQ(qe::document::page_image_copy_file(doc, s, 1, 5).error(), "page 2 has no image 6");
    EXPECT_EQ(qe::document::page_image_file(doc, s, 0, 1).error(),
              "grouped Form artwork is not a bitmap; Save Image As is only available for raster "
              "images");
    EXPECT_EQ(qe::document::page_image_file(doc, s, 0, 4).error(), "page 1 has no image 5");
    EXPECT_EQ(qe::document::page_image_rgba(doc, s, 0, 2).error(), "the image has no object");

    // Without the page list the library answers nothing.
    o.edit->images.clear();
    EXPECT_EQ(qe::document::page_image_at(doc, s, 0, 5, 5), std::nullopt);
    const auto defaults = qe::Services::defaults();
    EXPECT_TRUE(qe::document::page_images(doc, defaults, 0).empty());
}

TEST(PageImages, TheHitTestFollowsTheTurnedSquareAndTheClips) {
    auto built = quorvant_testkit::build_pdf(kPage);
    Opened o(std::vector<std::uint8_t>(built.begin(), built.end()));
    using R = std::pair<std::uint32_t, std::uint16_t>;
    // Under: a plain image over 0 0 100 100. Over it: a square of side 100 turned 45 degrees
    // about 50 50, seen through the box 0 0 100 100, and beside them an image whose clip keeps
    // its left half.
    auto turned = quorvant_edit::testing::placed_image({0, 0, 100, 100}, R{5, 0}, false);
    const double h = 50 * std::sqrt(2.0);
    turned.matrix = {h, h, -h, h, 50, 50 - h};
    auto clipped = quorvant_edit::testing::placed_image({200, 0, 300, 100}, R{5, 0}, false);
    quorvant_geom::path::Path left;
    left.move_to({200, 0});
    left.line_to({250, 0});
    left.line_to({250, 100});
    left.line_to({200, 100});
    left.close();
    clipped.clips = clipped.clips.with(
        std::make_shared<const quorvant_edit::images::ClipPath>(quorvant_edit::images::ClipPath{left, false}));
    o.edit->images = {quorvant_edit::testing::placed_image({0, 0, 100, 100}, R{4, 0}, false),
                      turned, clipped};
    struct Case {
        double x, y;
        std::optional<std::uint64_t> hit;
    };
    for (const Case& c : {Case{50, 50, 1}, Case{5, 5, 0}, Case{95, 95, 0}, Case{210, 50, 2},
                          Case{290, 50, std::nullopt}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(qe::document::page_image_at(o.doc(), o.services(), 0, c.x, c.y), c.hit);
    }
}

TEST(PageImages, TheCopyLimitIsStatedInPixels) {
    // A 9000 × 9000 JPEG header is enough: the dimensions are read before any pixel.
    QV_REQUIRE_CORPUS();
    const std::string path = (quorvant_testkit::corpus_dir() / "pdfjs/bug854315.pdf").string();
    Opened o(file_bytes(path));
    o.edit->images = {quorvant_edit::testing::placed_image({0, 0, 1, 1}, std::pair{4u, std::uint16_t{0}}, false)};
    auto file = qe::document::page_image_copy_file(o.doc(), o.services(), 0, 0);
    ASSERT_TRUE(file);
    // Rewrite the SOF0 frame's height and width (big-endian, after the precision byte).
    auto bytes = file->bytes;
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
            bytes[i + 5] = 0x23, bytes[i + 6] = 0x28, bytes[i + 7] = 0x23, bytes[i + 8] = 0x28;
            break;
        }
    }
    o.exporting->served = bytes;
    auto rgba = qe::document::page_image_rgba(o.doc(), o.services(), 0, 0);
    ASSERT_FALSE(rgba);
    EXPECT_EQ(rgba.error(),
              "the image is too large to copy (9000 × 9000 pixels); use Save Image As");
    // Something that is no picture fails with the codec's words.
    o.exporting->served = std::vector<std::uint8_t>{'n', 'o', 'p', 'e'};
    EXPECT_EQ(qe::document::page_image_rgba(o.doc(), o.services(), 0, 0).error(),
              "the file is not a picture this program can read");
}

}  // namespace

namespace {

TEST(PageImages, SavingRespectsTheCopyPermissionWhileTheCopyLeavesItToTheWindow) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf") || !quorvant_testkit::tool_exists("pdfimages"))
        GTEST_SKIP() << "qpdf or pdfimages missing";
    const std::string path = (quorvant_testkit::corpus_dir() / "pdfjs/bug854315.pdf").string();
    quorvant_testkit::TempDir dir;
    auto r = quorvant_testkit::run_tool({"qpdf", "--encrypt", "u", "o", "256", "--extract=n", "--",
                                         path, dir.file("locked.pdf")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // qpdf renumbers the objects it writes: pdfimages names the picture's new number.
    auto list = quorvant_testkit::run_tool({"pdfimages", "-upw", "u", "-list", dir.file("locked.pdf")});
    ASSERT_EQ(list.exit_code, 0) << list.err;
    std::istringstream rows(list.out);
    std::string line, word;
    for (int i = 0; i < 3; ++i) std::getline(rows, line);
    std::istringstream cols(line);
    std::uint32_t object = 0;
    for (int i = 0; i < 11 && cols >> word; ++i)
        if (i == 10) object = static_cast<std::uint32_t>(std::stoul(word));
    ASSERT_NE(object, 0u) << list.out;
    Opened o(file_bytes(dir.file("locked.pdf")), "u");
    o.edit->images = {quorvant_edit::testing::placed_image(kImages[0].box, std::pair{object, std::uint16_t{0}}, false)};
    EXPECT_EQ(qe::document::page_image_file(o.doc(), o.services(), 0, 0).error(),
              "the document's security settings don't allow copying text and images; open it "
              "with the owner password to make this change");
    // The stored bytes come decrypted.
    auto file = qe::document::page_image_copy_file(o.doc(), o.services(), 0, 0);
    ASSERT_TRUE(file) << file.error();
    auto raw = quorvant_testkit::run_tool({"qpdf", "--show-object=4", "--raw-stream-data", path});
    EXPECT_EQ(std::string(file->bytes.begin(), file->bytes.end()), raw.out);
}

}  // namespace

}  // namespace page_images_test
