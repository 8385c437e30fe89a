// Pictures used as signatures: decoded and re-encoded through the guarded decoder, their white
// background made transparent, their footprint on turned pages, and the stamp they become on a
// real page through the session.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_annot/lookup.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_create/picture.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_engine/signature_image.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace signature_image_test {

namespace {

using namespace quorvant_engine;
using signature_image::SignatureImage;
using Kind = signature_image::SignatureImageError::Kind;
using Bytes = std::vector<std::uint8_t>;
namespace tk = quorvant_testkit;

// A w × h RGBA picture of one colour, as a PNG.
Bytes png_of(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> colour) {
    Bytes rgba;
    rgba.reserve(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) rgba.insert(rgba.end(), colour.begin(), colour.end());
    return quorvant_create::picture::encode_rgba_png(rgba, w, h).value();
}

SignatureImage image_of(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> colour = {0, 0, 0, 255}) {
    auto r = SignatureImage::from_bytes(png_of(w, h, colour));
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    return *r;
}

TEST(SignatureImage, KeepsAnRgbaPngThatDecodesToItsPixels) {
    // A grey PNG: the stored form is RGBA whatever the source held.
    const Bytes grey = [] {
        Bytes rgba;
        for (int i = 0; i < 12; ++i) rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i * 20), 0, 0, 255});
        return quorvant_create::picture::encode_rgba_png(rgba, 4, 3).value();
    }();
    const auto image = SignatureImage::from_bytes(grey);
    ASSERT_TRUE(image.has_value()) << image.error().message();
    EXPECT_EQ(image->width(), 4u);
    EXPECT_EQ(image->height(), 3u);
    ASSERT_EQ(image->pixels()->size(), 48u);
    EXPECT_EQ((*image->png())[25], 6);  // colour type RGBA
    const auto again = SignatureImage::from_bytes(*image->png());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again->pixels(), *image->pixels());
    EXPECT_TRUE(*again == *image);
    const SignatureImage copy = *image;  // copies share the buffers
    EXPECT_EQ(copy.png().get(), image->png().get());
    EXPECT_FALSE(image_of(2, 2) == image_of(2, 3));
}

TEST(SignatureImage, RefusalsCarryTheirTexts) {
    Bytes truncated = png_of(40, 40, {10, 20, 30, 255});
    truncated.resize(truncated.size() / 2);
    struct Row {
        const char* what;
        Bytes bytes;
        Kind kind;
        std::string text_start;
    };
    const Row table[] = {
        {"GIF", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}, Kind::UnsupportedFormat, "Choose a PNG or JPEG image."},
        {"empty", Bytes{}, Kind::UnsupportedFormat, "Choose a PNG or JPEG image."},
        {"over 4 MiB", Bytes(4194305, 0x89), Kind::TooLarge, "Choose an image smaller than 4 MiB and 32 megapixels (at most 8192 pixels per side)."},
        {"truncated", truncated, Kind::Decode, "Couldn't decode the signature image: "},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        const auto r = SignatureImage::from_bytes(row.bytes);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, row.kind);
        EXPECT_EQ(r.error().message().rfind(row.text_start, 0), 0u) << r.error().message();
    }
    EXPECT_EQ((signature_image::SignatureImageError{Kind::Read, "No such file"}).message(),
              "Couldn't read the signature image: No such file");
}

TEST(SignatureImage, ReadStopsOnePastTheLimitAndClosesTheFile) {
    tk::TempDir dir;
    const Bytes small = png_of(3, 2, {1, 2, 3, 255});
    tk::write_file(dir.file("a.jpg"), std::string(small.begin(), small.end()));  // a PNG named .jpg
    const auto ok = SignatureImage::read(std::fopen(dir.file("a.jpg").c_str(), "rb"));
    ASSERT_TRUE(ok.has_value()) << ok.error().message();
    EXPECT_EQ(ok->width(), 3u);
    // Far longer than the limit: refused by its size, not read to its end.
    tk::write_file(dir.file("big.png"), std::string(small.begin(), small.end()) + std::string(6'000'000, '\0'));
    const auto big = SignatureImage::read(std::fopen(dir.file("big.png").c_str(), "rb"));
    ASSERT_FALSE(big.has_value());
    EXPECT_EQ(big.error().kind, Kind::TooLarge);
    const auto none = SignatureImage::read(nullptr);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().kind, Kind::Read);
}

TEST(SignatureImage, WhiteBackgroundBecomesTransparentByTheDarkestChannel) {
    struct Row {
        std::array<std::uint8_t, 4> in;
        std::uint8_t alpha;
    };
    const Row table[] = {
        {{255, 255, 255, 255}, 0},  {{245, 250, 255, 255}, 0},   {{200, 200, 200, 255}, 255},
        {{210, 230, 250, 255}, 255}, {{228, 240, 250, 255}, 124}, {{0, 0, 0, 0}, 0},
        {{228, 228, 228, 100}, 49},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(std::to_string(row.in[0]) + "," + std::to_string(row.in[1]) + "," +
                     std::to_string(row.in[2]) + "," + std::to_string(row.in[3]));
        const SignatureImage source = image_of(2, 1, row.in);
        const auto cleaned = source.remove_white_background(245, 35);
        ASSERT_TRUE(cleaned.has_value());
        const Bytes& px = *cleaned->pixels();
        EXPECT_EQ(px[3], row.alpha);
        EXPECT_EQ(px[0], row.in[0]);  // colours kept
        EXPECT_EQ((*source.pixels())[3], row.in[3]);  // the source untouched
    }
}

TEST(SignatureImage, FootprintStartsAtThePointOnTheDisplayedPage) {
    const SignatureImage image = image_of(300, 64);
    using R = std::array<double, 4>;
    struct Row {
        std::uint16_t rotation;
        bool initials;
        R rect;
    };
    const Row table[] = {
        {0, false, {100, 484, 250, 516}},   {0, true, {100, 488, 212.5, 512}},
        {90, false, {84, 500, 116, 650}},   {180, false, {-50, 484, 100, 516}},
        {270, false, {84, 350, 116, 500}},  {45, false, {100, 484, 250, 516}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(std::to_string(row.rotation) + (row.initials ? " initials" : ""));
        const auto r = image.rect(row.rotation, {100, 500}, row.initials);
        ASSERT_TRUE(r.has_value());
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR((*r)[k], row.rect[k], 1e-9);
    }
    // A tall picture is held to the height cap.
    const auto tall = image_of(10, 100).rect(0, {0, 0}, false);
    ASSERT_TRUE(tall.has_value());
    EXPECT_NEAR((*tall)[3] - (*tall)[1], 32, 1e-9);
    EXPECT_NEAR((*tall)[2] - (*tall)[0], 3.2, 1e-9);
    EXPECT_FALSE(image.rect(0, {NAN, 500}, false));
    EXPECT_FALSE(image.edit(0, 0, {100, INFINITY}, false, "Ann"));
}

TEST(SignatureImage, EditIsOneBatchHoldingTheSharedPicture) {
    const SignatureImage image = image_of(300, 64);
    const auto e = image.edit(3, 0, {100, 500}, true, "Ann");
    ASSERT_TRUE(e.has_value());
    const auto* batch = std::get_if<edit::Batch>(&e->value);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(e->label().text, "Add initials");
    ASSERT_EQ(batch->edits.size(), 1u);
    const auto* stamp = std::get_if<edit::AddPictureStamp>(&batch->edits[0].value);
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(stamp->title, "Initials");
    EXPECT_EQ(stamp->file.name, "signature.png");
    EXPECT_EQ(stamp->file.bytes.get(), image.png().get());
    EXPECT_EQ(stamp->author, "Ann");
    EXPECT_EQ(stamp->page, 3u);
    EXPECT_EQ(stamp->box, (std::array<double, 4>{100, 488, 212.5, 512}));
}

doc_state::Bytes read_bytes(const std::string& rel) {
    auto text = tk::read_file((tk::corpus_dir() / rel).string());
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

TEST(SignatureImage, PlacedOnARealPageItIsAFillAndSignPictureFoundAgain) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    const char* rel = "pdfjs/tracemonkey.pdf";
    Session session;
    const auto id = session.open(rel, {}, read_bytes(rel), {}).value();
    const auto& doc = [&]() -> const quorvant_cos::document::Document& { return (*session.find(id))->editor->doc; };
    const auto page = quorvant_annot::lookup::page_refs(doc()).value().at(0);
    const std::size_t before = quorvant_annot::lookup::annots(doc(), page).size();
    const auto e = image_of(300, 64, {20, 20, 120, 255}).edit(0, 0, {100, 500}, false, "Ann");
    ASSERT_TRUE(e.has_value());
    const auto applied = session.apply(id, *e);
    ASSERT_TRUE(applied) << applied.error().message();
    ASSERT_EQ(quorvant_annot::lookup::annots(doc(), page).size(), before + 1);
    const auto found = quorvant_annot::lookup::signature_image(doc(), 0, before);
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->has_value());
    auto saved = session.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().message();
    tk::TempDir dir;
    tk::write_file(dir.file("s.pdf"), std::string((*saved)->begin(), (*saved)->end()));
    const auto json = tk::run_tool({"qpdf", "--json=2", "--json-key=qpdf", dir.file("s.pdf")});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    EXPECT_NE(json.out.find("/QVCustomSignature"), std::string::npos);
    EXPECT_NE(json.out.find("\"/QVPicture\""), std::string::npos);
    EXPECT_NE(json.out.find("\"/QVFillSign\": true"), std::string::npos);
    ASSERT_TRUE(session.undo(id));
    EXPECT_EQ(quorvant_annot::lookup::annots(doc(), page).size(), before);
}

}  // namespace

}  // namespace signature_image_test
