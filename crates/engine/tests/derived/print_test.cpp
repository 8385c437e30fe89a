// Print documents with a stand-in for the print library's imposition: the permission rules of
// low-resolution printing, the image path's distinct pages, and the on-screen layer choices
// written into the copy, checked with qpdf and mutool.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_engine/print_doc.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_print/testing/fake.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace print_test_file {

namespace {

using namespace quorvant_engine;
using ::testing::_;
using ::testing::NiceMock;
using StoreDoc = quorvant_cos::document::Document;

// Copied by iterator range, so zero bytes inside a PDF's binary parts are kept.
doc_state::Bytes as_bytes(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// Three pages of 200, 300 and 400 points square, each showing its number.
std::string three_pages() {
    std::string kids, objects;
    for (int i = 0; i < 3; ++i) {
        // Objects 1 to 3 are the catalog, the page tree and the font, so page i takes number 4 +
        // 2i and its content the next one: 4 and 5, 6 and 7, 8 and 9. The sides differ so that an
        // image's width tells which page it was drawn from.
        const int page = 4 + 2 * i, content = page + 1, side = 200 + 100 * i;
        kids += std::to_string(page) + " 0 R ";
        objects += std::to_string(page) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                   std::to_string(side) + " " + std::to_string(side) +
                   "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                   std::to_string(content) + " 0 R >> endobj\n" + std::to_string(content) +
                   " 0 obj << /Length {{len}} >>\nstream\nBT /F1 24 Tf 20 20 Td (Page " +
                   std::to_string(i + 1) + ") Tj ET\nendstream\nendobj\n";
    }
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count 3 >> endobj\n"
        "3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n" + objects +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

// Places args before the two file names and returns the file qpdf writes. A failed run is recorded
// with EXPECT, since ASSERT can't be used in a function that returns a value.
std::string run_qpdf(const std::vector<std::string>& args, const std::string& input) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("in.pdf"), input);
    std::vector<std::string> argv{"qpdf"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(dir.file("in.pdf"));
    argv.push_back(dir.file("out.pdf"));
    auto r = quorvant_testkit::run_tool(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return quorvant_testkit::read_file(dir.file("out.pdf"));
}

// What the imposition was handed: the document written out, and the settings.
struct Imposed {
    std::string bytes;
    quorvant_print::Settings settings;
};

// A session with one open document, whose print service records what it is asked to impose. The
// mock's action holds this, so a Printing must stay where it was constructed; moving one would
// leave the action writing to the old object.
struct Printing {
    std::shared_ptr<NiceMock<quorvant_print::testing::FakeService>> print =
        std::make_shared<NiceMock<quorvant_print::testing::FakeService>>();
    std::unique_ptr<Session> session;
    doc_state::DocId id;
    // Gets an entry for each document the constructor's impose action could write. Empty means
    // that printing ended before the imposition, unless the test has set an action of its own.
    std::vector<Imposed> imposed;

    explicit Printing(const std::string& pdf, std::optional<std::string> password = {}) {
        auto services = Services::defaults();
        services.print = print;
        ON_CALL(*print, impose)
            .WillByDefault([this](const StoreDoc& doc, const quorvant_print::Settings& settings,
                                  const quorvant_print::Progress&)
                               -> quorvant_print::Result<std::vector<std::uint8_t>> {
                // doc is lent for the length of the call, so it is written out here for the test
                // to open later.
                quorvant_cos::writer::WriteOptions options;
                auto written = quorvant_cos::writer::write_full(doc, options);
                if (!written) return std::unexpected(quorvant_print::PrintError::impose("unwritable"));
                imposed.push_back({std::string(written->begin(), written->end()), settings});
                return std::vector<std::uint8_t>{'o', 'k'};
            });
        session = std::make_unique<Session>(services);
        auto opened = session->open("in.pdf", {}, as_bytes(pdf), std::move(password));
        // ASSERT can't be used in a constructor, so a failed open is recorded and id falls back to
        // a default DocId instead of value() throwing.
        EXPECT_TRUE(opened);
        id = opened.value_or(doc_state::DocId{});
    }
};

// The pixel width of the image on each page of an image-only document, or -1 for a page
// without one (a vector page).
std::vector<std::int64_t> image_widths(const std::string& pdf,
                                       std::optional<std::string> password = {}) {
    quorvant_cos::document::Credentials credentials;
    credentials.password = std::move(password);
    auto doc = StoreDoc::open_as(as_bytes(pdf), credentials, 1ULL << 30).value();
    std::vector<std::int64_t> out;
    // Goes one level deep through Kids, which fits the flat page trees of these documents; a
    // nested node would count as one page.
    auto pages = doc.dict(*doc.dict(quorvant_cos::Object(*doc.root()))->get("Pages")).value();
    for (const auto& kid : *pages.get("Kids")->as_array()) {
        auto page = doc.dict(kid).value();
        // Stays -1 unless the whole chain holds: Resources, XObject, an entry named Im0, and a
        // stream with an integer Width. It is pushed either way, so an index in out is a page
        // index in the copy.
        std::int64_t width = -1;
        if (auto res = page.get("Resources") ? doc.dict(*page.get("Resources")) : std::nullopt)
            if (auto xo = res->get("XObject") ? doc.dict(*res->get("XObject")) : std::nullopt)
                if (const auto* im = xo->get("Im0"))
                    if (auto obj = doc.resolve(*im); obj && obj->as_stream())
                        width = obj->as_stream()->dict.integer("Width").value_or(-1);
        out.push_back(width);
    }
    return out;
}

// User password u, owner password o, and low-resolution printing for the user. The string is
// static, so qpdf runs once however many rows ask for it; the bare -- ends qpdf's encryption
// options.
const std::string& low_only() {
    static const std::string pdf =
        run_qpdf({"--encrypt", "u", "o", "256", "--print=low", "--"}, three_pages());
    return pdf;
}

TEST(PrintPdf, LowResolutionOnlyPrintsAsImagesAtMost150Dpi) {
    struct Row {
        const char* password;
        // Empty asks for vector pages; true and false both ask for images, true for grey ones.
        std::optional<bool> image;
        double dpi;
        std::int64_t first_width;  // pixels of the 200-point page; -1: vector
    };
    // A width is points / 72 × dpi: 200 / 72 × 150 = 416.7 gives 417, and 200 / 72 × 100 = 277.8
    // gives 278. At an uncapped 300 dpi the page would be 833 pixels wide.
    const Row rows[] = {
        {"u", std::nullopt, 300, 417},  // vector asked: images at 150 dpi
        {"u", false, 300, 417},         // 300 is lowered to 150
        {"u", false, 100, 278},         // 100 is kept
        {"o", std::nullopt, 300, -1},   // owner access prints vector pages
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.password) + " " + std::to_string(row.dpi));
        Printing p(low_only(), row.password);
        quorvant_print::Settings settings;
        settings.pages = {0, 1};
        settings.as_image = row.image;
        settings.image_dpi = row.dpi;
        auto out = printing::print_pdf(*p.session, p.id, settings);
        ASSERT_TRUE(out) << out.error().message();
        ASSERT_EQ(p.imposed.size(), 1u);
        // A vector copy keeps the document's encryption.
        const auto widths = image_widths(p.imposed[0].bytes, "u");
        // The image copy holds just the two pages asked for, while the vector copy still has all
        // three.
        ASSERT_EQ(widths.size(), row.first_width < 0 ? 3u : 2u);
        EXPECT_NEAR(static_cast<double>(widths[0]), static_cast<double>(row.first_width), 1.0);
        if (row.first_width > 0) {
            // The pages are pictures by now, so the request for images must not reach the
            // imposition as well.
            EXPECT_FALSE(p.imposed[0].settings.as_image.has_value());
            // The list looks the same before and after renumbering here; the test with pages 2, 0,
            // 2 is the one that shows the remapping.
            EXPECT_EQ(p.imposed[0].settings.pages, (std::vector<std::uint64_t>{0, 1}));
        }
    }
}

TEST(PrintPdf, PrintingForbiddenIsRefused) {
    Printing p(run_qpdf({"--encrypt", "u", "o", "256", "--print=none", "--"}, three_pages()), "u");
    quorvant_print::Settings settings;
    settings.pages = {0};
    auto out = printing::print_pdf(*p.session, p.id, settings);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(),
              "the document's security settings don't allow printing; open it with the owner "
              "password to make this change");
    // The refusal comes before the imposition is called.
    EXPECT_TRUE(p.imposed.empty());
}

TEST(PrintPdf, ImagesRenderEachDistinctPageOnceAndRemapTheList) {
    Printing p(three_pages());
    quorvant_print::Settings settings;
    // Page 2 is wanted twice. Distinct pages are numbered by first use, so page 2 becomes 0 and
    // page 0 becomes 1: the copy has two images and the list turns into 0, 1, 0.
    settings.pages = {2, 0, 2};
    settings.as_image = true;  // grayscale
    // At 72 dpi a point is one pixel, so the widths checked below are the page sides, 400 and then
    // 200.
    settings.image_dpi = 72;
    settings.content = quorvant_print::settings::Content::DocumentAndMarkups;
    auto out = printing::print_pdf(*p.session, p.id, settings);
    ASSERT_TRUE(out) << out.error().message();
    ASSERT_EQ(p.imposed.size(), 1u);
    const auto& handed = p.imposed[0];
    EXPECT_EQ(image_widths(handed.bytes), (std::vector<std::int64_t>{400, 200}));
    EXPECT_EQ(handed.settings.pages, (std::vector<std::uint64_t>{0, 1, 0}));
    EXPECT_FALSE(handed.settings.as_image.has_value());
    // DocumentAndMarkups goes in and Document comes out: the wish for markups isn't passed on with
    // the pictures.
    EXPECT_EQ(handed.settings.content, quorvant_print::settings::Content::Document);
    // The grey pictures draw with equal red, green and blue in pdftoppm.
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("i.pdf"), handed.bytes);
    auto drawn = quorvant_testkit::run_tool(
        {"pdftoppm", "-r", "36", "-png", dir.file("i.pdf"), dir.file("p")});
    ASSERT_EQ(drawn.exit_code, 0) << drawn.err;
    for (const char* page : {"p-1.png", "p-2.png"}) {
        SCOPED_TRACE(page);
        const auto image = quorvant_render::raster::read_image(dir.file(page));
        ASSERT_TRUE(image);
        std::size_t unequal = 0;
        // Four bytes a pixel, and i + 3 < size stops before an incomplete one. Alpha is left out
        // of the comparison, and a single coloured pixel is enough to fail.
        for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4)
            unequal += image->rgba[i] != image->rgba[i + 1] || image->rgba[i] != image->rgba[i + 2];
        EXPECT_EQ(unequal, 0u);
    }
}

// Label areas are kept by page index: drawn as images, the pages get new indices, and each
// area goes with its page (else the labels print blank).
TEST(PrintPdf, LabelAreasFollowTheirPagesOntoTheImages) {
    Printing p(three_pages());
    quorvant_print::Settings settings;
    settings.pages = {1, 0};
    settings.sheet_layout = quorvant_print::settings::Label{};
    settings.as_image = false;
    settings.image_dpi = 72;
    const quorvant_print::settings::LabelArea first{10, 10, 150, 60, false};
    const quorvant_print::settings::LabelArea second{20, 30, 280, 120, true};
    // Indexed by the document's pages: first belongs to page 0, second to page 1, and page 2 has
    // none.
    settings.label_areas = {first, second, std::nullopt};
    auto out = printing::print_pdf(*p.session, p.id, settings);
    ASSERT_TRUE(out) << out.error().message();
    ASSERT_EQ(p.imposed.size(), 1u);
    EXPECT_EQ(p.imposed[0].settings.pages, (std::vector<std::uint64_t>{0, 1}));
    // Page 1 was listed first and is index 0 of the copy, so its area leads. The entry of page 2
    // is gone because that page isn't in the copy.
    EXPECT_EQ(p.imposed[0].settings.label_areas,
              (std::vector<std::optional<quorvant_print::settings::LabelArea>>{second, first}));
}

// A stop request ends the drawing before the next page: nothing more is drawn or imposed.
TEST(PrintPdf, AStoppedPrintEndsAtTheNextPage) {
    Printing p(three_pages());
    quorvant_print::Settings settings;
    settings.pages = {0, 1, 2};
    settings.as_image = false;
    settings.image_dpi = 72;
    std::atomic<bool> stop{false};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> steps;
    quorvant_print::Progress progress;
    progress.stop = &stop;
    // Asks for the stop from inside the report on the first page, so the request is there before
    // the second begins and the test needs no thread or timing.
    progress.step = [&](std::uint64_t done, std::uint64_t total) {
        steps.emplace_back(done, total);
        if (done == 1) stop = true;
    };
    auto out = printing::print_pdf(*p.session, p.id, settings, progress);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), quorvant_print::kStopped);
    // One report, 1 of 3: the total counts the pages to draw, and the page that was stopped
    // reports nothing.
    EXPECT_EQ(steps, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 3}}));
    EXPECT_TRUE(p.imposed.empty());

    // Without images the sheets are the steps, and a stop request is handed to the imposition.
    stop = false;
    // progress still refers to stop and steps, so both are reset before the second print.
    steps.clear();
    settings.as_image.reset();
    const std::atomic<bool>* handed = nullptr;
    // A later ON_CALL takes precedence over the one in the constructor, so imposed isn't filled by
    // this print.
    ON_CALL(*p.print, impose)
        .WillByDefault([&](const auto&, const auto&, const quorvant_print::Progress& given) {
            handed = given.stop;
            // Reaches the step callback above, which records {1, 1}. That callback also sets stop
            // again, but the one sheet is done and the print is still expected to succeed.
            given.report(1, 1);
            return quorvant_print::Result<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1});
        });
    ASSERT_TRUE(printing::print_pdf(*p.session, p.id, settings, progress));
    // The pointer itself has to arrive: with a copied flag, a stop requested during the imposition
    // would go unseen.
    EXPECT_EQ(handed, &stop);
    EXPECT_EQ(steps, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 1}}));
}

TEST(PrintPdf, ImpositionErrorsAndUnknownDocuments) {
    Printing p(three_pages());
    ON_CALL(*p.print, impose).WillByDefault([](const auto&, const auto&, const auto&) {
        return quorvant_print::Result<std::vector<std::uint8_t>>(
            std::unexpected(quorvant_print::PrintError::impose("no paper fits")));
    });
    quorvant_print::Settings settings;
    settings.pages = {0};
    auto out = printing::print_pdf(*p.session, p.id, settings);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind, EditError::Kind::Print);
    EXPECT_EQ(out.error().message(), "no paper fits");
    // An id this session hasn't given out is told apart from a failed print by its kind.
    EXPECT_EQ(printing::print_pdf(*p.session, doc_state::DocId{999}, settings).error().kind,
              EditError::Kind::NoSuchDocument);
    // The library behind the default services prints.
    Session plain;
    auto id = plain.open("in.pdf", {}, as_bytes(three_pages()), {}).value();
    auto printed = printing::print_pdf(plain, id, settings);
    ASSERT_TRUE(printed) << printed.error().message();
    const auto doc = StoreDoc::open_as(std::make_shared<const std::vector<std::uint8_t>>(*printed),
                                       {}, 1ULL << 30);
    ASSERT_TRUE(doc);
    // Used here just to count pages: one page asked for gives one sheet.
    EXPECT_EQ(image_widths(std::string(printed->begin(), printed->end())).size(), 1u);
}

// Non-white pixels of page 1 drawn by mutool.
int inked_pixels(const std::string& pdf) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("d.pdf"), pdf);
    auto r = quorvant_testkit::run_tool(
        {"mutool", "draw", "-q", "-r", "36", "-o", dir.file("p.png"), dir.file("d.pdf"), "1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto image = quorvant_render::raster::read_image(dir.file("p.png"));
    // -1 and not 0 for an unreadable picture, so a check for no ink fails instead of passing
    // without a picture.
    if (!image) return -1;
    int inked = 0;
    // A pixel counts when at least one colour channel is under 200, which leaves out the very
    // light edges of drawn shapes.
    for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4)
        if (image->rgba[i] < 200 || image->rgba[i + 1] < 200 || image->rgba[i + 2] < 200) ++inked;
    return inked;
}

TEST(PrintPdf, HiddenLayerIsOffInTheCopy) {
    const auto file = quorvant_testkit::corpus_dir() / "pdfjs" / "personwithdog.pdf";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus";
    const std::string original = quorvant_testkit::read_file(file.string());
    Printing p(original);
    auto& doc = **p.session->find(p.id);
    // Replaces what the inspection found with one hidden layer, object 5 generation 0. The copy
    // must follow this list, not the defaults stored in the file.
    doc.info.layers.clear();
    quorvant_render::inspect::Layer layer;
    layer.id = {5, 0};
    layer.visible = false;
    doc.info.layers.push_back(layer);
    quorvant_print::Settings settings;
    settings.pages = {0};
    auto out = printing::print_pdf(*p.session, p.id, settings);
    ASSERT_TRUE(out) << out.error().message();
    ASSERT_EQ(p.imposed.size(), 1u);
    const auto& copy = p.imposed[0].bytes;

    auto root = StoreDoc::open_as(as_bytes(copy), {}, 1ULL << 30).value();
    auto catalog = root.dict(quorvant_cos::Object(*root.root())).value();
    auto properties = root.dict(*catalog.get("OCProperties")).value();
    auto d = root.dict(*properties.get("D")).value();
    // With a BaseState of ON, a layer missing from OFF is shown, so the one OFF entry is enough to
    // carry the choice.
    EXPECT_EQ(d.name("BaseState").value_or(""), "ON");
    ASSERT_NE(d.get("OFF"), nullptr);
    ASSERT_EQ(d.get("OFF")->as_array()->size(), 1u);
    auto off = root.dict(d.get("OFF")->as_array()->front());
    ASSERT_TRUE(off);
    EXPECT_EQ(off->get("Name")->as_string()->to_text(), "Layer 1");
    EXPECT_TRUE(d.get("ON")->as_array()->empty());
    EXPECT_NE(d.get("Order"), nullptr);  // the other entries are kept
    EXPECT_NE(d.get("RBGroups"), nullptr);
    // The layer's drawing is gone from the page as mutool draws it.
    EXPECT_GT(inked_pixels(original), 100);
    // Tells something because the original draws more than 100 such pixels: the page is blank on
    // account of the layer, not because mutool can't draw it.
    EXPECT_EQ(inked_pixels(copy), 0);
    // The open document is untouched.
    EXPECT_EQ(p.session->find(p.id).value()->changes, 0u);
}

TEST(PrintTextUp, OneEntryPerPageAskedOnlyForTheListed) {
    Printing p(three_pages());
    std::vector<std::uint64_t> asked;
    ON_CALL(*p.print, text_reads_up).WillByDefault([&](const StoreDoc&, std::uint64_t page) {
        asked.push_back(page);
        return true;
    });
    // The result is indexed by page, not by place in the list. It has three entries: 0 and 2 as
    // the service answered, 1 false because it wasn't listed, and 7 ignored as beyond the last
    // page.
    EXPECT_EQ(printing::print_text_up(*p.session, p.id, {2, 0, 7}),
              (std::vector<bool>{true, false, true}));
    EXPECT_EQ(asked, (std::vector<std::uint64_t>{2, 0}));
    EXPECT_TRUE(printing::print_text_up(*p.session, doc_state::DocId{999}, {0}).empty());
}

}  // namespace

}  // namespace print_test_file
